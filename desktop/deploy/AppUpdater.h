#pragma once
// The desktop program's self-update: finds the newest release in an update manifest, downloads
// its installer into a ".part" file while hashing it, keeps it only when its SHA-256 and length
// match the manifest, and hands over to it. An installer is never started unverified.

#include "deploy/AppVersion.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace tesk::desktop {

class AppUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool mandatory READ mandatory NOTIFY stateChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY stateChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY stateChanged)
    Q_PROPERTY(QString installerUrl READ installerUrl NOTIFY stateChanged)
    Q_PROPERTY(QString expectedSha256 READ expectedSha256 NOTIFY stateChanged)
    Q_PROPERTY(qlonglong downloadSizeBytes READ downloadSizeBytes NOTIFY stateChanged)
    Q_PROPERTY(QString downloadSizeText READ downloadSizeText NOTIFY stateChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY stateChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY progressChanged)
    Q_PROPERTY(bool downloadedReady READ downloadedReady NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY bannerTextChanged)
    // The window's update banner shows while an update is available, unless the designer put it
    // away; a required update keeps it, and each update found brings it back.
    Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY stateChanged)
    Q_PROPERTY(QString aboutStatusText READ aboutStatusText NOTIFY aboutStatusTextChanged)
    Q_PROPERTY(QString updateButtonText READ updateButtonText NOTIFY updateButtonTextChanged)
    Q_PROPERTY(QString versionPillText READ versionPillText NOTIFY versionPillTextChanged)

public:
    AppUpdater(const QString& baseUrl, QObject* parent = nullptr);
    ~AppUpdater() override;

    static QString currentVersion() { return kAppVersion; }
    // Sign of a − b by numeric parts; a pre-release or build tag is ignored.
    static int compareVersions(const QString& a, const QString& b);
    static QString sanitizeVersionForFileName(const QString& version);
    // The data folder's "updates", created when missing.
    static QString updatesDir();
    // What the update banner says of these states: the running download's rounded percentage,
    // else a downloaded installer, else the finding (marked when it is required).
    static QString bannerTextFor(bool downloading, double progress, bool ready, const QString& version,
                                 bool mandatory);
    // What the about card's status line says: the update's own status, else the version of the
    // connected plug-in (empty: none is connected), else what the updater does.
    static QString aboutStatusTextFor(const QString& statusText, const QString& adapterVersion);
    // What the about card's update button says: a check under way, else the running download's
    // rounded percentage, else a downloaded installer, else a finding, else the offer to check.
    static QString updateButtonTextFor(bool checking, bool downloading, double progress, bool ready,
                                       bool available);
    // The about card's version pill: the newer release once one is found, else this version.
    static QString versionPillTextFor(bool available, const QString& latestVersion);

    QString baseUrl() const { return baseUrl_; }
    QStringList manifestUrls() const { return manifestUrls_; }
    QString manifestUrl() const { return manifestUrls_.value(0); }

    bool checking() const { return checking_; }
    bool updateAvailable() const { return updateAvailable_; }
    bool mandatory() const { return mandatory_; }
    QString latestVersion() const { return latestVersion_; }
    QString releaseNotes() const { return releaseNotes_; }
    QString installerUrl() const { return installerUrl_; }
    QString expectedSha256() const { return expectedSha256_; }
    qlonglong downloadSizeBytes() const { return downloadSizeBytes_; }
    QString downloadSizeText() const;
    bool downloading() const { return downloading_; }
    double downloadProgress() const { return downloadProgress_; }
    bool downloadedReady() const { return downloadedReady_; }
    QString statusText() const { return statusText_; }
    QString errorText() const { return errorText_; }
    QString bannerText() const { return bannerText_; }
    bool bannerShown() const { return updateAvailable_ && (!bannerDismissed_ || mandatory_); }
    QString aboutStatusText() const { return aboutStatusText_; }
    QString updateButtonText() const { return updateButtonText_; }
    QString versionPillText() const { return versionPillText_; }
    // The version the connected plug-in reported; empty when none is connected.
    void setConnectedAdapterVersion(const QString& version);
    QString installerPath() const { return installerPath_; }
    QString installerArgs() const { return installerArgs_; }
    // How long a download may go without receiving anything before it is given up.
    void setDownloadStallTimeout(int ms) { downloadStallTimeoutMs_ = ms; }

    // A silent check reports no failure; a check the user asked for does, as a toast.
    Q_INVOKABLE void checkForUpdates(bool silent = false);
    Q_INVOKABLE void startDownload();
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE bool installAndRestart();
    // "暂不提醒" on the banner: hidden until the next update found (a required one stays).
    Q_INVOKABLE void dismissBanner();

signals:
    void stateChanged();
    void progressChanged();
    // Only when the text itself changes: most progress steps leave the rounded percentage alone.
    void bannerTextChanged();
    void aboutStatusTextChanged();
    void updateButtonTextChanged();
    void versionPillTextChanged();
    void updateFound(const QString& latestVersion, bool mandatory);
    void toastRequested(const QString& message, bool isError);
    void requestQuitForUpdate();

private:
    void fetchManifestCandidate(int index, bool silent);
    void onManifestReply(QNetworkReply* reply, int index, bool silent);
    void parseUpdateManifest(const QByteArray& bytes, bool silent);
    void abortActiveDownload(bool removePartFile);
    void onDownloadReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onDownloadFinished(const QString& finalPath);
    void fail(const QString& text);
    // The service offers nothing newer than this program: no update, and no installer downloaded
    // earlier is offered for install. True when such an offer was taken back.
    bool withdrawOffer();
    void refreshBannerText();
    void refreshAboutStatusText();
    void refreshAboutCardTexts();
    QNetworkRequest request(const QUrl& url, int timeoutMs) const;
    QString finalPathFor(const QString& version) const;
    // Removes what earlier runs left in the updates folder that no check can use again.
    static void sweepUpdatesDir();
    // Why the installer is not the release's, for the designer; empty when it is: its digest is
    // known and matches, its length too when known.
    QString refusal(const QString& path, const QString& digest) const;
    bool verified(const QString& path, const QString& digest) const {
        return refusal(path, digest).isEmpty();
    }

    QString baseUrl_;
    QStringList manifestUrls_;
    QNetworkAccessManager networkManager_;
    QPointer<QNetworkReply> activeReply_;
    std::unique_ptr<QFile> downloadFile_;
    std::unique_ptr<QCryptographicHash> downloadHash_;
    // Some received bytes did not reach the ".part" file (a full disk): the download is lost.
    bool downloadWriteFailed_ = false;
    int downloadStallTimeoutMs_ = 180000;
    QString partPath_;
    QString installerPath_;
    QString installerArgs_;
    bool checking_ = false;
    bool updateAvailable_ = false;
    bool mandatory_ = false;
    QString latestVersion_;
    QString releaseNotes_;
    QString installerUrl_;
    QString expectedSha256_;
    qint64 downloadSizeBytes_ = 0;
    bool downloading_ = false;
    double downloadProgress_ = 0.0;
    bool downloadedReady_ = false;
    QString statusText_;
    QString errorText_;
    QString bannerText_;
    bool bannerDismissed_ = false;
    QString connectedAdapterVersion_;
    QString aboutStatusText_;
    QString updateButtonText_;
    QString versionPillText_;
};

} // namespace tesk::desktop
