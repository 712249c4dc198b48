#include "deploy/AppUpdater.h"

#include "deploy/AdapterPackages.h"
#include "platform/AppPaths.h"
#include "platform/NetworkErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <array>
#include <cmath>

namespace tesk::desktop {

namespace {

// The same deployment setting as the cloud client's origin.
const QString kDefaultOrigin = QString::fromUtf8(TESK_CLOUD_DEFAULT_URL);
const QString kDefaultArgs = QStringLiteral("/SILENT /CLOSEAPPLICATIONS /LAUNCHAFTERUPDATE=1");
const QString kDigestRefused = QStringLiteral("安装包 SHA-256 校验失败，已自动丢弃，请重试");
// An installer is named "<prefix><version as a file name can hold it><suffix>".
const QString kInstallerPrefix = QStringLiteral("TESK-Setup-");
const QString kInstallerSuffix = QStringLiteral("-win-x64.exe");

QString upToDate() {
    return QStringLiteral("当前已是最新版本 v%1").arg(AppUpdater::currentVersion());
}

QString mb(qint64 bytes) {
    // Divides by 1024 * 1024 and keeps one decimal: 5767168 bytes give "5.5".
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1);
}

// present tells a missing member from an empty string, so callers turn to a second member name
// only when the first is no string. With "notes" given as "", the notes stay empty and "changelog"
// is not read.
QString stringMember(const QJsonObject& o, const char* name, bool* present = nullptr) {
    const QJsonValue v = o.value(QLatin1String(name));
    if (present) *present = v.isString();
    return v.isString() ? v.toString().trimmed() : QString();
}

} // namespace

AppUpdater::AppUpdater(const QString& baseUrl, QObject* parent) : QObject(parent) {
    // Trailing slashes go because the paths appended below begin with their own.
    QString base = baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    baseUrl_ = base.isEmpty() ? kDefaultOrigin : base;
    const QString overrideUrl = qEnvironmentVariable("TESK_UPDATE_MANIFEST_URL").trimmed();
    // Goes first in the list; the regular addresses stay behind it as fallbacks.
    if (!overrideUrl.isEmpty()) manifestUrls_ << overrideUrl;
    manifestUrls_ << baseUrl_ +
                         QStringLiteral(
                             "/api/products/tesk/releases/latest?platform=win-x64&channel=stable&version=") +
                         currentVersion()
                  << baseUrl_ + QStringLiteral("/downloads/tesk/latest-win-x64.json");
    // Every change of state or progress reaches the banner's text through these two signals.
    connect(this, &AppUpdater::stateChanged, this, &AppUpdater::refreshBannerText);
    connect(this, &AppUpdater::progressChanged, this, &AppUpdater::refreshBannerText);
    // This text depends on the status text and the adapter version, not on the progress number, so
    // stateChanged is enough for it.
    connect(this, &AppUpdater::stateChanged, this, &AppUpdater::refreshAboutStatusText);
    connect(this, &AppUpdater::stateChanged, this, &AppUpdater::refreshAboutCardTexts);
    connect(this, &AppUpdater::progressChanged, this, &AppUpdater::refreshAboutCardTexts);
    // No signal has fired yet, so the four texts are computed here once; without this they would
    // be empty until the first change.
    bannerText_ =
        bannerTextFor(downloading_, downloadProgress_, downloadedReady_, latestVersion_, mandatory_);
    aboutStatusText_ = aboutStatusTextFor(statusText_, connectedAdapterVersion_);
    updateButtonText_ =
        updateButtonTextFor(checking_, downloading_, downloadProgress_, downloadedReady_, updateAvailable_);
    versionPillText_ = versionPillTextFor(updateAvailable_, latestVersion_);
}

AppUpdater::~AppUpdater() {
    // The reply is disconnected and aborted, so it calls no slot of this object any more. The
    // .part file stays on disk and is truncated when the same version is downloaded again.
    abortActiveDownload(false);
}

// Compares up to four parts as numbers, so 1.10 is above 1.9. A leading v and whatever follows a
// hyphen or plus sign are cut off: "v1.4.0-beta" becomes 1, 4, 0, 0 and equals "1.4". A part that
// is no number counts as 0, and parts after the fourth are ignored.
int AppUpdater::compareVersions(const QString& a, const QString& b) {
    auto parts = [](QString v) {
        v = v.trimmed();
        if (v.startsWith(QLatin1Char('v'), Qt::CaseInsensitive)) v.remove(0, 1);
        v = v.section(QLatin1Char('-'), 0, 0);
        v = v.section(QLatin1Char('+'), 0, 0);
        const QStringList pieces = v.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        std::array<int, 4> out{0, 0, 0, 0};
        for (int i = 0; i < 4 && i < pieces.size(); ++i) {
            bool ok = false;
            const int n = pieces[i].toInt(&ok, 10);
            out[static_cast<std::size_t>(i)] = ok ? n : 0;
        }
        return out;
    };
    const auto x = parts(a), y = parts(b);
    for (std::size_t i = 0; i < 4; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

// The version comes from the manifest and becomes part of a file name. Replacing path separators
// and other characters keeps the installer inside the updates folder: "1.4/2" becomes "1.4_2".
QString AppUpdater::sanitizeVersionForFileName(const QString& version) {
    QString out = version;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                        u == '.' || u == '_' || u == '-';
        if (!ok) c = QLatin1Char('_');
    }
    return out.isEmpty() ? QStringLiteral("latest") : out;
}

// Creates the folder on the way. Failure to create it is not reported here; it shows when
// startDownload cannot open its file.
QString AppUpdater::updatesDir() {
    QString base = appDataDir();
    if (base.isEmpty()) base = QDir::tempPath();
    const QString dir = QDir(base).filePath(QStringLiteral("updates"));
    QDir().mkpath(dir);
    return QFileInfo(dir).absoluteFilePath();
}

QString AppUpdater::bannerTextFor(bool downloading, double progress, bool ready, const QString& version,
                                  bool mandatory) {
    if (downloading) {
        // Rounds to the nearest whole percent: 0.426 gives 43.
        const int percent = static_cast<int>(std::floor(progress * 100 + 0.5));
        // Both values go in with one arg call, so a percent sign in the version is not taken for a
        // placeholder.
        return QStringLiteral("正在下载 v%1 (%2%)").arg(version, QString::number(percent));
    }
    if (ready) return QStringLiteral("v%1 已下载就绪，可立即升级").arg(version);
    return QStringLiteral("发现新版客户端 v%1").arg(version) +
           (mandatory ? QStringLiteral("（必需）") : QString());
}

// Lasts until a later check finds a newer release, when parseUpdateManifest clears the flag.
void AppUpdater::dismissBanner() {
    if (bannerDismissed_) return;
    bannerDismissed_ = true;
    emit stateChanged();
}

void AppUpdater::refreshBannerText() {
    const QString text =
        bannerTextFor(downloading_, downloadProgress_, downloadedReady_, latestVersion_, mandatory_);
    // Progress reports emit both signals this slot listens to, so the text is often unchanged;
    // comparing first keeps the views from being notified for nothing.
    if (text == bannerText_) return;
    bannerText_ = text;
    emit bannerTextChanged();
}

// A status text from a check or download takes precedence; the adapter version shows while there
// is none.
QString AppUpdater::aboutStatusTextFor(const QString& statusText, const QString& adapterVersion) {
    if (!statusText.isEmpty()) return statusText;
    if (!adapterVersion.isEmpty()) return QStringLiteral("当前已连底座 v") + adapterVersion;
    return QStringLiteral("支持自动检测新版并静默升级");
}

void AppUpdater::setConnectedAdapterVersion(const QString& version) {
    connectedAdapterVersion_ = version;
    // Called directly, since a new adapter version emits no stateChanged.
    refreshAboutStatusText();
}

void AppUpdater::refreshAboutStatusText() {
    const QString text = aboutStatusTextFor(statusText_, connectedAdapterVersion_);
    if (text == aboutStatusText_) return;
    aboutStatusText_ = text;
    emit aboutStatusTextChanged();
}

// The first state that applies wins: a ready installer also has updateAvailable_ set, so ready
// must be tested before available.
QString AppUpdater::updateButtonTextFor(bool checking, bool downloading, double progress, bool ready,
                                        bool available) {
    if (checking) return QStringLiteral("检查中...");
    if (downloading)
        return QString::number(static_cast<int>(std::floor(progress * 100 + 0.5))) + QLatin1Char('%');
    if (ready) return QStringLiteral("安装并重启");
    if (available) return QStringLiteral("查看更新");
    return QStringLiteral("检查更新");
}

QString AppUpdater::versionPillTextFor(bool available, const QString& latestVersion) {
    return available ? QStringLiteral("新版 v") + latestVersion : QStringLiteral("v") + currentVersion();
}

// The two texts are compared separately, so a progress step that alters the button's percentage
// does not signal the pill as well.
void AppUpdater::refreshAboutCardTexts() {
    const QString button =
        updateButtonTextFor(checking_, downloading_, downloadProgress_, downloadedReady_, updateAvailable_);
    if (button != updateButtonText_) {
        updateButtonText_ = button;
        emit updateButtonTextChanged();
    }
    const QString pill = versionPillTextFor(updateAvailable_, latestVersion_);
    if (pill != versionPillText_) {
        versionPillText_ = pill;
        emit versionPillTextChanged();
    }
}

QString AppUpdater::downloadSizeText() const {
    return downloadSizeBytes_ > 0 ? QStringLiteral("%1 MB").arg(mb(downloadSizeBytes_)) : QString();
}

QString AppUpdater::finalPathFor(const QString& version) const {
    return QDir(updatesDir())
        .filePath(kInstallerPrefix + sanitizeVersionForFileName(version) + kInstallerSuffix);
}

void AppUpdater::sweepUpdatesDir() {
    // A transfer cut short is never resumed, and an installer of a release below this program's
    // is never offered again. The running release's own installer stays: it may still be
    // finishing the update that started this program. Other files are not the updater's.
    const QString& prefix = kInstallerPrefix;
    const QString& suffix = kInstallerSuffix;
    const QDir dir(updatesDir());
    const QStringList names = dir.entryList(
        {prefix + QLatin1Char('*') + suffix, prefix + QLatin1Char('*') + suffix + QStringLiteral(".part")},
        QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        // The filters match without regard to case, so the kind of file is told the same way.
        if (!name.endsWith(suffix, Qt::CaseInsensitive)) {
            if (name.endsWith(QStringLiteral(".part"), Qt::CaseInsensitive))
                QFile::remove(dir.filePath(name));
            continue;
        }
        // The name holds "_" where the release's version had a character a file name cannot
        // (a "+" of a build suffix, a blank): the version is read up to there, as the manifest's
        // is read up to its "+", so that an installer of a newer release is never taken for an
        // older one's.
        const QString version = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size())
                                    .section(QLatin1Char('_'), 0, 0);
        if (compareVersions(currentVersion(), version) == 1) QFile::remove(dir.filePath(name));
    }
}

QString AppUpdater::refusal(const QString& path, const QString& digest) const {
    // Neither of the manifest's faults is mended by downloading again; only a corrupted transfer is.
    if (expectedSha256_.isEmpty())
        return QStringLiteral("更新清单未提供安装包的 SHA-256，无法校验，已自动丢弃，请稍后重新检查更新");
    if (digest != expectedSha256_) return kDigestRefused;
    if (downloadSizeBytes_ > 0 && QFileInfo(path).size() != downloadSizeBytes_)
        return QStringLiteral("更新清单中的安装包大小与下载内容不符，已自动丢弃，请稍后重新检查更新");
    return {};
}

QNetworkRequest AppUpdater::request(const QUrl& url, int timeoutMs) const {
    QNetworkRequest r(url);
    r.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("TESK-Desktop/") + currentVersion());
    // Follows redirects, but not from https to http.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Limits the time without any data, not the whole transfer, so a slow download that keeps
    // moving goes on.
    r.setTransferTimeout(timeoutMs);
    return r;
}

// Callers clear checking_ or downloading_ first: stateChanged rebuilds the button and banner texts
// from those flags at once.
void AppUpdater::fail(const QString& text) {
    errorText_ = text;
    statusText_ = text;
    emit stateChanged();
    emit toastRequested(text, true);
}

// Returns whether a ready installer was dropped. Progress has then gone back to 0, and the caller
// must emit progressChanged besides stateChanged.
bool AppUpdater::withdrawOffer() {
    updateAvailable_ = false;
    mandatory_ = false;
    // An installer downloaded for a release the service no longer offers is not installed: the
    // release may have been taken back. Its file stays, and is verified again should the release
    // be offered once more.
    if (!downloadedReady_) return false;
    downloadedReady_ = false;
    installerPath_.clear();
    downloadProgress_ = 0.0;
    return true;
}

void AppUpdater::checkForUpdates(bool silent) {
    if (checking_ || downloading_) return;
    // No transfer runs now, so no ".part" file is in use.
    sweepUpdatesDir();
    checking_ = true;
    errorText_.clear();
    if (!silent) statusText_ = QStringLiteral("正在检查新版本...");
    emit stateChanged();
    fetchManifestCandidate(0, silent);
}

void AppUpdater::fetchManifestCandidate(int index, bool silent) {
    // Past the end of the list the check is over. This is reached after a local file, tried last,
    // could not be opened; network failures on the last address are settled in onManifestReply.
    if (index < 0 || index >= manifestUrls_.size()) {
        checking_ = false;
        if (!silent) {
            fail(QStringLiteral("暂未连接到更新服务，请稍后重试"));
            return;
        }
        emit stateChanged();
        return;
    }
    // fromUserInput turns an absolute path into a file URL, so the override may also name a
    // manifest on disk.
    const QUrl url = QUrl::fromUserInput(manifestUrls_[index]);
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            fetchManifestCandidate(index + 1, silent);
            return;
        }
        parseUpdateManifest(file.readAll(), silent);
        return;
    }
    QNetworkRequest r = request(url, 12000);
    r.setRawHeader("Accept", "application/json");
    // One request runs at a time; the next address is asked after this one has failed, with index
    // and silent carried along in the slot.
    QNetworkReply* reply = networkManager_.get(r);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, index, silent] { onManifestReply(reply, index, silent); });
}

void AppUpdater::onManifestReply(QNetworkReply* reply, int index, bool silent) {
    // The status is 0 when no HTTP answer came, so the test below needs the network error as well.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    // The first body that arrives is final: if it does not parse, the remaining addresses are not
    // tried.
    if (error == QNetworkReply::NoError && status < 400 && !body.trimmed().isEmpty()) {
        parseUpdateManifest(body, silent);
        return;
    }
    // While addresses remain, a failure moves on to the next, so the status judged below is the
    // last one's.
    if (index + 1 < manifestUrls_.size()) {
        fetchManifestCandidate(index + 1, silent);
        return;
    }
    checking_ = false;
    // The service's own answer when it holds no release above this program's version: as much a
    // "nothing newer" as a manifest naming an older release.
    const bool withdrawn = status == 404 && withdrawOffer();
    if (silent) {
        emit stateChanged();
        if (withdrawn) emit progressChanged();
        return;
    }
    const QString text = status == 404 ? upToDate() : QStringLiteral("检查更新失败，请检查网络连接");
    errorText_ = text;
    statusText_ = text;
    emit stateChanged();
    if (withdrawn) emit progressChanged();
    // After a 404 the text says the program is up to date, so the toast is not an error.
    emit toastRequested(text, status != 404);
}

void AppUpdater::parseUpdateManifest(const QByteArray& bytes, bool silent) {
    checking_ = false;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (silent) {
            emit stateChanged();
            return;
        }
        fail(QStringLiteral("更新清单格式无效"));
        return;
    }
    const QJsonObject top = doc.object();
    QJsonObject rec = top;
    if (top.value(QStringLiteral("release")).isObject())
        rec = top.value(QStringLiteral("release")).toObject();
    else if (top.value(QStringLiteral("data")).isObject())
        rec = top.value(QStringLiteral("data")).toObject();

    const QString version = stringMember(rec, "version");
    bool hasInstaller = false;
    QString url = stringMember(rec, "installerUrl", &hasInstaller);
    if (!hasInstaller) url = stringMember(rec, "downloadUrl");
    // The service names every release it offers with its installer; a record without a version,
    // or one naming a newer release with no installer, is damaged and says nothing about being
    // up to date, which the designer would otherwise be told.
    const bool newer = !version.isEmpty() && compareVersions(currentVersion(), version) == -1;
    if (version.isEmpty() || (newer && url.isEmpty())) {
        if (silent) {
            emit stateChanged();
            return;
        }
        fail(QStringLiteral("更新清单格式无效"));
        return;
    }
    if (!newer) {
        const bool wasReady = withdrawOffer();
        latestVersion_ = version;
        errorText_.clear();
        statusText_ = upToDate();
        emit stateChanged();
        if (wasReady) emit progressChanged();
        if (!silent) emit toastRequested(statusText_, false);
        return;
    }
    const QString minRequired = stringMember(rec, "minRequiredVersion");
    mandatory_ = !minRequired.isEmpty() && compareVersions(currentVersion(), minRequired) == -1;
    updateAvailable_ = true;
    latestVersion_ = version;
    installerUrl_ = url;
    expectedSha256_ = stringMember(rec, "sha256").toLower();
    const QJsonValue size = rec.value(QStringLiteral("sizeBytes"));
    // Converting a number no 64-bit count can hold is undefined; such a size is no size at all.
    const double sizeValue = size.isDouble() ? size.toDouble() : 0.0;
    downloadSizeBytes_ = sizeValue >= -9223372036854775808.0 && sizeValue < 9223372036854775808.0
                             ? static_cast<qint64>(sizeValue)
                             : 0;
    bool hasNotes = false;
    releaseNotes_ = stringMember(rec, "notes", &hasNotes);
    if (!hasNotes) releaseNotes_ = stringMember(rec, "changelog");
    bool hasArgs = false;
    installerArgs_ = stringMember(rec, "silentArgs", &hasArgs);
    if (!hasArgs) installerArgs_ = kDefaultArgs;

    // A stored installer is reused only when it is this release's, checked like a download.
    const QString stored = finalPathFor(version);
    bool ready = false;
    if (QFileInfo::exists(stored)) {
        if (verified(stored, sha256OfFile(stored)))
            ready = true;
        else
            QFile::remove(stored);
    }
    downloadedReady_ = ready;
    if (ready) {
        installerPath_ = stored;
        downloadProgress_ = 1.0;
        statusText_ = QStringLiteral("新版本 v%1 已下载就绪，点击即可安装").arg(version);
    } else {
        installerPath_.clear();
        statusText_ = QStringLiteral("发现新版本 v%1").arg(version);
    }
    errorText_.clear();
    bannerDismissed_ = false;
    emit stateChanged();
    emit progressChanged();
    emit updateFound(version, mandatory_);
    if (!silent) emit toastRequested(QStringLiteral("发现新版本 v%1，可立即下载更新").arg(version), false);
}

void AppUpdater::startDownload() {
    // Nor while a check runs: its answer may name another version and would drop this download.
    if (downloading_ || checking_) return;
    if (!updateAvailable_ || installerUrl_.isEmpty()) {
        emit toastRequested(QStringLiteral("暂无可下载的新版本"), true);
        return;
    }
    // With a verified installer at hand the same call installs instead of downloading again.
    if (downloadedReady_ && QFileInfo::exists(installerPath_)) {
        installAndRestart();
        return;
    }
    // Clears what an earlier transfer may have left, so that one reply at most feeds the file and
    // the hash.
    abortActiveDownload(true);
    const QString finalPath = finalPathFor(latestVersion_);
    partPath_ = finalPath + QStringLiteral(".part");
    downloadFile_ = std::make_unique<QFile>(partPath_);
    if (!downloadFile_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        downloadFile_.reset();
        fail(QStringLiteral("无法创建本地更新缓存文件"));
        return;
    }
    downloadHash_ = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    // A failed write is only noted while data arrives; onDownloadFinished turns it into the error.
    downloadWriteFailed_ = false;
    downloading_ = true;
    downloadedReady_ = false;
    downloadProgress_ = 0.0;
    errorText_.clear();
    statusText_ = QStringLiteral("正在下载 v%1 ...").arg(latestVersion_);
    emit stateChanged();
    emit progressChanged();
    QNetworkReply* reply =
        networkManager_.get(request(QUrl::fromUserInput(installerUrl_), downloadStallTimeoutMs_));
    // Set before connecting, as the read and finish handlers take the reply from here and do
    // nothing while it is empty.
    activeReply_ = reply;
    connect(reply, &QNetworkReply::readyRead, this, &AppUpdater::onDownloadReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &AppUpdater::onDownloadProgress);
    connect(reply, &QNetworkReply::finished, this, [this, finalPath] { onDownloadFinished(finalPath); });
}

// File and hash are fed from the same chunk, so the digest is ready at the end without reading the
// file again or holding the installer in memory.
void AppUpdater::onDownloadReadyRead() {
    if (!downloadFile_ || !downloadHash_ || !activeReply_) return;
    const QByteArray bytes = activeReply_->readAll();
    if (bytes.isEmpty()) return;
    if (downloadFile_->write(bytes) != bytes.size()) downloadWriteFailed_ = true;
    downloadHash_->addData(bytes);
}

void AppUpdater::onDownloadProgress(qint64 received, qint64 total) {
    // The total is not positive when the server announces no length; the manifest's size then
    // stands in. With neither, the progress stays where it is. 26214400 of 52428800 bytes give 0.5
    // and "25.0 / 50.0 MB".
    const qint64 whole = total > 0 ? total : downloadSizeBytes_;
    if (whole <= 0) return;
    downloadProgress_ = qBound(0.0, static_cast<double>(received) / static_cast<double>(whole), 1.0);
    statusText_ = QStringLiteral("正在下载 v%1 (%2 / %3 MB)").arg(latestVersion_, mb(received), mb(whole));
    emit progressChanged();
    // Needed besides progressChanged, since the about card's status text is refreshed by
    // stateChanged alone.
    emit stateChanged();
}

void AppUpdater::onDownloadFinished(const QString& finalPath) {
    QNetworkReply* reply = activeReply_.data();
    if (!reply) return;
    const QNetworkReply::NetworkError error = reply->error();
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool written = !downloadWriteFailed_;
    if (downloadFile_ && downloadHash_) {
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty()) {
            if (downloadFile_->write(rest) != rest.size()) written = false;
            downloadHash_->addData(rest);
        }
        if (!downloadFile_->flush()) written = false;
        downloadFile_->close();
    }
    const QString digest = downloadHash_ ? QString::fromLatin1(downloadHash_->result().toHex()) : QString();
    activeReply_.clear();
    downloadFile_.reset();
    downloadHash_.reset();
    reply->deleteLater();
    downloading_ = false;
    if (error != QNetworkReply::NoError) {
        QFile::remove(partPath_);
        partPath_.clear();
        // A cancel disconnects the reply before aborting it, so a cancelled reply ends here only
        // when the transfer went quiet for too long: a failure the designer must hear of.
        if (error == QNetworkReply::OperationCanceledError) {
            fail(QStringLiteral("下载更新失败：网络长时间没有传来数据，请检查网络连接后重试"));
            return;
        }
        // A refusal of the server: the cloud requests' texts for it speak of signing in again
        // and of updating the program, neither of which helps the download of the update.
        if (httpStatus >= 400) {
            fail(QStringLiteral("下载更新失败：更新服务器暂时无法提供安装包（HTTP %1），请稍后重新检查更新")
                     .arg(httpStatus));
            return;
        }
        fail(QStringLiteral("下载更新失败：") + networkErrorText(error, httpStatus).left(90));
        return;
    }
    // The digest is of the bytes received: a file that did not take them all is no installer,
    // whatever the digest says.
    if (!written) {
        QFile::remove(partPath_);
        partPath_.clear();
        fail(QStringLiteral("保存安装包失败，请检查磁盘空间"));
        return;
    }
    // Without a known digest, or with a length other than announced, nothing is kept: only a
    // verified installer may ever be started.
    if (const QString refused = refusal(partPath_, digest); !refused.isEmpty()) {
        QFile::remove(partPath_);
        partPath_.clear();
        fail(refused);
        return;
    }
    QFile::remove(finalPath);
    if (!QFile::rename(partPath_, finalPath)) {
        QFile::remove(partPath_);
        partPath_.clear();
        fail(QStringLiteral("保存安装包失败，请检查磁盘空间"));
        return;
    }
    partPath_.clear();
    installerPath_ = finalPath;
    downloadedReady_ = true;
    downloadProgress_ = 1.0;
    errorText_.clear();
    statusText_ = QStringLiteral("v%1 下载并校验完成，点击「立即安装并重启」完成升级").arg(latestVersion_);
    emit progressChanged();
    emit stateChanged();
    emit toastRequested(statusText_, false);
}

void AppUpdater::cancelDownload() {
    if (!downloading_) return;
    // Aborting disconnects the reply, so onDownloadFinished does not run and reports no failure;
    // the flags it would have reset are therefore reset here.
    abortActiveDownload(true);
    downloading_ = false;
    downloadProgress_ = 0.0;
    statusText_ = QStringLiteral("已取消下载");
    errorText_.clear();
    emit progressChanged();
    emit stateChanged();
}

void AppUpdater::abortActiveDownload(bool removePartFile) {
    if (QNetworkReply* reply = activeReply_.data()) {
        // Must precede abort, which emits finished: onDownloadFinished would otherwise run in the
        // middle of this method and show a timeout error.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
        activeReply_.clear();
    }
    // Closed before the removal below, as Windows does not delete a file that is held open this
    // way.
    if (downloadFile_) downloadFile_->close();
    downloadFile_.reset();
    downloadHash_.reset();
    // Without removal, partPath_ keeps its value along with the file.
    if (removePartFile && !partPath_.isEmpty()) {
        QFile::remove(partPath_);
        partPath_.clear();
    }
}

// Returns true once the installer has started. Quitting is left to whoever receives
// requestQuitForUpdate.
bool AppUpdater::installAndRestart() {
    if (!downloadedReady_ || installerPath_.isEmpty() || !QFileInfo::exists(installerPath_)) {
        emit toastRequested(QStringLiteral("安装包尚未下载完成"), true);
        return false;
    }
    // The digest is computed again from the disk, because the file may have changed or been cut
    // short since it was downloaded or last checked.
    if (!verified(installerPath_, sha256OfFile(installerPath_))) {
        QFile::remove(installerPath_);
        // The offer itself stays, so the next startDownload fetches the installer anew instead of
        // coming back here.
        downloadedReady_ = false;
        installerPath_.clear();
        fail(QStringLiteral("安装包完整性校验失败，请重新下载"));
        return false;
    }
    // splitCommand keeps a quoted argument with blanks together as one.
    const QStringList args = QProcess::splitCommand(installerArgs_.isEmpty() ? kDefaultArgs : installerArgs_);
    // A download carries no execute permission where the file system keeps one.
    QFile::setPermissions(installerPath_, QFile::permissions(installerPath_) | QFileDevice::ExeOwner);
    // Detached, so the installer goes on after this program has quit. If the start fails, the
    // ready state remains and the call can be repeated.
    if (!QProcess::startDetached(installerPath_, args, QString())) {
        fail(QStringLiteral("启动安装程序失败，请手动运行安装包"));
        return false;
    }
    statusText_ = QStringLiteral("正在退出并安装 v%1 ...").arg(latestVersion_);
    emit stateChanged();
    emit requestQuitForUpdate();
    return true;
}

} // namespace tesk::desktop
