#include "imagegen/ImageGenManager.h"
#include "imagegen/ImageScriptErrorText.h"

#include "cloud/CloudAccountClient.h"
#include "cloud/YuanText.h"
#include "imagegen/ImageProbe.h"
#include "imagegen/bleed/LocalBleedWorker.h"
#include "platform/AppPaths.h"
#include "platform/SaveFile.h"

#include <QClipboard>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <utility>

namespace tesk::desktop {

namespace {

// Rounds halves away from zero at one decimal.
double roundTenth(double v) {
    // 3.26 becomes 32.6, rounds to 33 and comes back as 3.3.
    return std::round(v * 10.0) / 10.0;
}

// True when path names a file inside folder (after resolving "." and ".." and links), so that
// a history entry edited by hand cannot make a delete reach outside the image folder.
bool isInside(const QString& path, const QString& folder) {
    // Both sides are made canonical, so a link inside the folder that leads elsewhere is judged by
    // its target.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    // A canonical path is empty when the file does not exist, so a missing picture counts as
    // outside and the caller skips it.
    if (root.isEmpty() || file.isEmpty()) return false;
    // The added slash stops a sibling folder from matching: with root "/d/image-gen", the file
    // "/d/image-gen-old/a.png" shares the prefix but is refused.
    return file.startsWith(root + QLatin1Char('/'));
}

} // namespace

ImageGenManager::ImageGenManager(CloudAccountClient* cloud, ImageGenHostHooks hooks, QObject* parent,
                                 const QString& storageDir)
    : QObject(parent), cloud_(cloud), hooks_(std::move(hooks)),
      nowMs_([] { return QDeadlineTimer::current().deadline(); }) {
    // Every image script's failure reaches the toasts as the designer should read it.
    hooks_.evalInHost = withImageScriptErrorText(std::move(hooks_.evalInHost));
    storageDir_ = storageDir.isEmpty() ? QDir(appDataDir()).absoluteFilePath(QStringLiteral("image-gen"))
                                       : QDir(storageDir).absolutePath();
    assetsDir_ = QDir(storageDir_).absoluteFilePath(QStringLiteral("assets"));
    refsDir_ = QDir(storageDir_).absoluteFilePath(QStringLiteral("refs"));
    historyPath_ = QDir(storageDir_).absoluteFilePath(QStringLiteral("history.json"));
    QDir().mkpath(assetsDir_);
    QDir().mkpath(refsDir_);

    jobPollTimer_.setInterval(2500);
    connect(&jobPollTimer_, &QTimer::timeout, this, &ImageGenManager::pollActiveJobs);
    agentTimer_.setSingleShot(true);
    if (cloud_) {
        connect(cloud_, &CloudAccountClient::walletChanged, this, &ImageGenManager::pricingChanged);
        connect(cloud_, &CloudAccountClient::authStateChanged, this, &ImageGenManager::pricingChanged);
        // Polling stops while nobody (or another account) is signed in; the jobs still running,
        // and pictures made but not fetched yet, are taken up once a sign-in comes, or they
        // would wait for the next start.
        connect(cloud_, &CloudAccountClient::authStateChanged, this, [this] {
            if (!signedIn()) forgetDownloadRetries();
            if (signedIn() && (hasActiveJobs() || hasUnfetchedPictures()) && !jobPollTimer_.isActive())
                jobPollTimer_.start();
        });
    }
    // The rows follow every change, before the views hear of it.
    connect(this, &ImageGenManager::historyChanged, this, [this] { historyModel_.update(history_); });
    loadHistory();
    forgetDownloadRetries();
    historyModel_.update(history_);
    if (hasActiveJobs() || hasUnfetchedPictures()) jobPollTimer_.start();
}

// The timers stop as they are destroyed; a waiting agent callback is dropped unanswered and the
// history needs no saving (it is written after every change).
ImageGenManager::~ImageGenManager() {
    // A bleed still being computed posts to the application object when it is done: the
    // manager ends (before the application does) only once none runs.
    waitForLocalBleedWorkers();
}

// ---- hooks ---------------------------------------------------------------------------------

bool ImageGenManager::signedIn() const {
    return cloud_ && cloud_->isLoggedIn();
}

void ImageGenManager::whenHostConnected(std::function<void(bool connected)> then) {
    // Without both hooks no script could run, so the caller gets its false before this method
    // returns; callers must be ready for then() to run inside the call.
    if (!hooks_.ensureHostConnected || !hooks_.evalInHost) {
        then(false);
        return;
    }
    // The host may answer after this object is destroyed. The QPointer turns null by then, where a
    // captured this would dangle.
    QPointer<ImageGenManager> self(this);
    hooks_.ensureHostConnected([self, then = std::move(then)](bool connected) {
        if (self) then(connected);
    });
}

// The hook is optional: without it the message is dropped, so a failure that must reach the caller
// needs another way as well.
void ImageGenManager::toast(const QString& message, bool isError) const {
    if (hooks_.toast) hooks_.toast(message, isError);
}

void ImageGenManager::requestLogin() const {
    if (hooks_.requestOpenLoginModal) hooks_.requestOpenLoginModal();
}

// submitting, polishing, capturing and placing share busyChanged, so views bound to one of them
// re-read it when another changes.
void ImageGenManager::setSubmitting(bool value) {
    submitting_ = value;
    emit busyChanged();
}

void ImageGenManager::setPlacing(bool value) {
    placing_ = value;
    emit busyChanged();
}

// ---- options -------------------------------------------------------------------------------

void ImageGenManager::setUseCanvasPalette(bool value) {
    if (useCanvasPalette_ == value) return;
    useCanvasPalette_ = value;
    emit canvasContextChanged();
}

void ImageGenManager::setRatioMode(const QString& value) {
    // Any unknown text falls back to "auto", so ratioMode_ holds one of three known values
    // whatever a view passes in.
    const QString mode = (value == QLatin1String("selection") || value == QLatin1String("artboard"))
                             ? value
                             : QStringLiteral("auto");
    if (mode == ratioMode_) return;
    ratioMode_ = mode;
    // The ratio must be recomputed before the signal, because its label and range flag are
    // announced by canvasContextChanged as well.
    updateCanvasRatio();
    emit canvasContextChanged();
}

void ImageGenManager::setWorkMode(const QString& value) {
    const QString mode = (value == QLatin1String("bleed") || value == QLatin1String("edit"))
                             ? value
                             : QStringLiteral("create");
    if (mode == workMode_) return;
    workMode_ = mode;
    emit optionsChanged();
    if (!heldPrompt_.text.isEmpty() && heldPrompt_.workMode == mode)
        emit promptReturned(std::exchange(heldPrompt_, SentPrompt{}).text);
    if (mode != QLatin1String("create")) refreshCanvasContext();
}

void ImageGenManager::setBleedMm(double value) {
    // Rounding comes before the clamp, so the result keeps to tenths and to the limits: 0.04
    // rounds to 0.0 and is raised to 0.5, while 72.38 rounds to 72.4 and is cut to 50.0.
    const double v = std::clamp(roundTenth(value), 0.5, 50.0);
    // Values are a tenth apart at least, so this tolerance absorbs floating-point noise without
    // hiding a real step.
    if (std::abs(v - options_.bleedMm) < 0.0001) return;
    options_.bleedMm = v;
    emit optionsChanged();
    // The estimated resolution and the target summary are announced by this second signal, not by
    // optionsChanged.
    emit bleedPreviewChanged();
}

// Defines one setter per flag. The equality test keeps a two-way binding from bouncing the same
// value back and forth as new changes.
#define TESK_BOOL_OPTION(setter, field)                                                                      \
    void ImageGenManager::setter(bool value) {                                                               \
        if (field == value) return;                                                                          \
        field = value;                                                                                       \
        emit optionsChanged();                                                                               \
    }
// The first four flags live in options_, which an agent request saves and restores as a unit;
// transparentBackground_ lies outside it and is not part of that.
TESK_BOOL_OPTION(setBleedKeepOriginal, options_.bleedKeepOriginal)
TESK_BOOL_OPTION(setBleedCropMarks, options_.bleedCropMarks)
TESK_BOOL_OPTION(setBleedAutoPlace, options_.bleedAutoPlace)
TESK_BOOL_OPTION(setEditAutoReplace, options_.editAutoReplace)
TESK_BOOL_OPTION(setTransparentBackground, transparentBackground_)
#undef TESK_BOOL_OPTION

void ImageGenManager::setGenerateCount(int value) {
    // std::clamp needs its upper bound to be no lower than its lower one, so a reported maximum of
    // 0 is raised to 1. Without a client the limit is 4, and a request for 9 becomes 4.
    const int limit = cloud_ ? std::max(1, cloud_->imageMaxCount()) : 4;
    const int v = std::clamp(value, 1, limit);
    if (v == options_.generateCount) return;
    options_.generateCount = v;
    emit optionsChanged();
}

// ---- pricing -------------------------------------------------------------------------------

double ImageGenManager::unitCostYuan() const {
    // The client reports thousandths of a yuan: 80 gives 0.08. Dividing by 1000.0 keeps the
    // fraction even for an integer amount.
    return cloud_ ? cloud_->imageUnitCostMilliYuan() / 1000.0 : 0.08;
}
double ImageGenManager::baseUnitCostYuan() const {
    return cloud_ ? cloud_->imageBaseCostMilliYuan() / 1000.0 : 0.08;
}
QString ImageGenManager::modelLabel() const {
    return cloud_ ? cloud_->imageModel() : QStringLiteral("gpt-image-2.6-flare");
}
bool ImageGenManager::serviceEnabled() const {
    return cloud_ ? cloud_->imageGenEnabled() : true;
}
int ImageGenManager::maxReferences() const {
    return cloud_ ? cloud_->imageMaxReferences() : 6;
}

QString ImageGenManager::formatYuanText(double yuan) {
    return yuanAmountText(yuan);
}

QString ImageGenManager::formatCostText(int count) const {
    // A count below 1 is priced as one picture.
    return formatYuanText(std::max(1, count) * unitCostYuan());
}

bool ImageGenManager::hasActiveJobs() const {
    // The list is scanned anew on each call, so the answer follows history_ with no separate
    // counter to keep in step.
    for (const QVariant& v : history_)
        if (v.toMap().value(QStringLiteral("status")).toString() == QLatin1String("running")) return true;
    return false;
}

// ---- history -------------------------------------------------------------------------------

void ImageGenManager::loadHistory() {
    history_.clear();
    historySavable_ = true;
    QFile file(historyPath_);
    // A file that does not exist is the normal first start: the history is empty and saving stays
    // allowed.
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that is there but cannot be read still holds the designer's records.
        if (file.exists()) {
            historySavable_ = false;
            qWarning("[ImageGen] %s cannot be read (%s); the history is not saved this session",
                     qUtf8Printable(QDir::toNativeSeparators(historyPath_)),
                     qUtf8Printable(file.errorString()));
        }
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Only the outer array is checked. An entry that is not an object reads as an empty map later,
    // so lookups find no id or status in it.
    if (doc.isArray()) {
        history_ = doc.array().toVariantList();
        return;
    }
    // A blank file holds no records worth keeping, so the next save may replace it.
    if (bytes.trimmed().isEmpty()) return;
    // The history starts empty, and its next save would replace the file for good: the designer's
    // records of the images already paid for (a file damaged on disk or edited by hand) are moved
    // aside first, where they can still be read back.
    const QString aside = setFileAside(historyPath_);
    // Once the old file is out of the way historySavable_ stays true, and the next save starts a
    // fresh history.json.
    if (!aside.isEmpty())
        qWarning("[ImageGen] %s is not a job list; kept as %s",
                 qUtf8Printable(QDir::toNativeSeparators(historyPath_)),
                 qUtf8Printable(QDir::toNativeSeparators(aside)));
    else {
        historySavable_ = false;
        qWarning("[ImageGen] %s is not a job list and could not be moved aside; the history is not "
                 "saved this session",
                 qUtf8Printable(QDir::toNativeSeparators(historyPath_)));
    }
}

// Written through an atomic save: a crash while writing leaves the previous history whole.
void ImageGenManager::saveHistory() {
    // Returning without a toast is deliberate here: loadHistory has already logged why this
    // session is not saved.
    if (!historySavable_) return;
    const QByteArray bytes =
        QJsonDocument(QJsonArray::fromVariantList(history_)).toJson(QJsonDocument::Compact);
    QString reason;
    if (saveFileWhole(historyPath_, bytes, {}, &reason)) {
        historySaveFailureShown_ = false;
        return;
    }
    // The previous file is kept whole; what changed since lives only in this run, which the
    // designer must know before closing the program on images already paid for.
    qWarning("[ImageGen] could not save %s: %s", qUtf8Printable(QDir::toNativeSeparators(historyPath_)),
             qUtf8Printable(reason));
    if (historySaveFailureShown_) return;
    historySaveFailureShown_ = true;
    toast(QStringLiteral("图片生成记录未能保存（history.json）：请检查磁盘空间和文件夹「%1」的写入权限，"
                         "本次的记录只在这次运行中有效")
              .arg(QDir::toNativeSeparators(QFileInfo(historyPath_).absolutePath())),
          true);
}

// A linear search returning the first match, or -1. The index holds only until the list next
// changes, so look it up again after any removal.
int ImageGenManager::historyIndexOf(const QString& jobId) const {
    for (int i = 0; i < history_.size(); ++i)
        if (history_.at(i).toMap().value(QStringLiteral("id")).toString() == jobId) return i;
    return -1;
}

// An index outside the list, or a job without items, gives an empty map, whose fields then read as
// empty strings.
QVariantMap ImageGenManager::jobItem(const QVariantMap& job, int itemIndex) {
    const QVariantList items = job.value(QStringLiteral("items")).toList();
    return itemIndex >= 0 && itemIndex < items.size() ? items.at(itemIndex).toMap() : QVariantMap{};
}

// Only the name is made here; the caller writes the file. The random UUID keeps pictures with the
// same prefix from overwriting each other.
QString ImageGenManager::newRefsPicturePath(const QString& prefix) const {
    return QDir(refsDir_).absoluteFilePath(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                           QStringLiteral(".png"));
}

void ImageGenManager::deleteJobFiles(const QVariantMap& job, const QString& storageDir) {
    // The paths come from the stored history, so each one must pass isInside before it is removed.
    // A removal that fails is ignored and the file stays on disk.
    auto remove = [&](const QString& path) {
        if (!path.isEmpty() && isInside(path, storageDir)) QFile::remove(path);
    };
    remove(job.value(QStringLiteral("sourceLocalPath")).toString());
    for (const QVariant& v : job.value(QStringLiteral("items")).toList()) {
        const QVariantMap item = v.toMap();
        // One item can own up to four files: the displayed picture, its raw form and two bleed
        // pictures. A new path field must be added here, or its file outlives the job.
        for (const char* key : {"localPath", "rawLocalPath", "bleedFullPath", "bleedRingPath"})
            remove(item.value(QLatin1String(key)).toString());
    }
}

void ImageGenManager::deleteHistoryJob(const QString& jobId) {
    const int index = historyIndexOf(jobId);
    if (index < 0) return;
    // The files go first, while the entry still names them; after removeAt their paths would be
    // lost.
    deleteJobFiles(history_.at(index).toMap(), storageDir_);
    history_.removeAt(index);
    saveHistory();
    emit historyChanged();
}

void ImageGenManager::clearHistory() {
    for (const QVariant& v : history_)
        deleteJobFiles(v.toMap(), storageDir_);
    history_.clear();
    // Writes an empty array. When historySavable_ is false nothing is written, and the file on
    // disk keeps its records.
    saveHistory();
    emit historyChanged();
}

// ---- finished results ------------------------------------------------------------------------

QString ImageGenManager::localPathFromUrlOrPath(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return QUrl(t, QUrl::TolerantMode).toLocalFile();
    return t;
}

void ImageGenManager::saveImageAs(const QString& localPath) {
    const QString path = localPathFromUrlOrPath(localPath);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        toast(QStringLiteral("图片文件不存在"), true);
        return;
    }
    // The proposed name takes the source's suffix because the bytes are copied unchanged; picking
    // another extension in the dialog does not convert the picture.
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty()) suffix = QStringLiteral("png");
    const QString name =
        QStringLiteral("tesk-image-%1.%2")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix);
    const QString proposed =
        QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).absoluteFilePath(name);
    const QString target = QFileDialog::getSaveFileName(nullptr, QStringLiteral("另存为图片"), proposed,
                                                        QStringLiteral("图片文件 (*.png *.jpg *.webp)"));
    // An empty name means the dialog was cancelled, which is no failure and shows no toast.
    if (target.isEmpty()) return;
    // Saving onto the source itself keeps it: removing the target first would delete the only copy.
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(path).canonicalFilePath()) {
        toast(QStringLiteral("已保存到：%1").arg(QFileInfo(target).fileName()), false);
        return;
    }
    QFile source(path);
    // The source is read whole into memory before the target is written, and a source that cannot
    // be opened leaves the target untouched.
    const bool ok = source.open(QIODevice::ReadOnly) && saveFileWhole(target, source.readAll());
    if (ok)
        toast(QStringLiteral("已保存到：%1").arg(QFileInfo(target).fileName()), false);
    else
        toast(QStringLiteral("保存图片失败"), true);
}

void ImageGenManager::copyImageToClipboard(const QString& localPath) {
    // The clipboard receives decoded pixels, so a file that exists but cannot be decoded ends in
    // the failure toast below.
    const ProbedImage probed = probeAndDecodeImageFile(localPathFromUrlOrPath(localPath));
    if (probed.image.isNull()) {
        toast(QStringLiteral("复制图片失败"), true);
        return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setImage(probed.image, QClipboard::Clipboard);
        toast(QStringLiteral("已复制图片到剪贴板"), false);
    }
}

} // namespace tesk::desktop
