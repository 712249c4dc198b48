#pragma once
// The desktop program's self-update. So far it prepares its manifest address; a check that the
// user asks for reports that updates are not available in this build, so the state the views
// show stays "no newer version" and updateFound is never emitted.

#include <QObject>
#include <QString>

namespace tesk::desktop {

class AppUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool mandatory READ mandatory NOTIFY stateChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY stateChanged)
    Q_PROPERTY(bool downloadedReady READ downloadedReady NOTIFY stateChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY stateChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY progressChanged)

public:
    AppUpdater(const QString& baseUrl, QObject* parent = nullptr);

    QString baseUrl() const { return baseUrl_; }
    QString manifestUrl() const { return manifestUrl_; }

    bool updateAvailable() const { return false; }
    bool mandatory() const { return false; }
    bool downloading() const { return false; }
    bool downloadedReady() const { return false; }
    QString latestVersion() const { return {}; }
    double downloadProgress() const { return 0.0; }

    // A silent check reports no failure; a check the user asked for does, as a toast.
    Q_INVOKABLE void checkForUpdates(bool silent = false);

signals:
    void stateChanged();
    void progressChanged();
    void updateFound(const QString& latestVersion, bool mandatory);
    void requestQuitForUpdate();
    void toastRequested(const QString& message, bool isError);

private:
    QString baseUrl_;
    QString manifestUrl_;
};

} // namespace tesk::desktop
