#pragma once
// The desktop program's self-update. So far it prepares its manifest address; a check that the
// user asks for reports that updates are not available in this build.

#include <QObject>
#include <QString>

namespace tesk::desktop {

class AppUpdater : public QObject {
    Q_OBJECT

public:
    AppUpdater(const QString& baseUrl, QObject* parent = nullptr);

    QString baseUrl() const { return baseUrl_; }
    QString manifestUrl() const { return manifestUrl_; }

    // A silent check reports no failure; a check the user asked for does, as a toast.
    Q_INVOKABLE void checkForUpdates(bool silent = false);

signals:
    void requestQuitForUpdate();
    void toastRequested(const QString& message, bool isError);

private:
    QString baseUrl_;
    QString manifestUrl_;
};

} // namespace tesk::desktop
