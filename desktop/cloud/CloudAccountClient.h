#pragma once
// The desktop program's client of the hosted cloud service. Only what the controller frame
// relies on is here so far: the base URL, the stored session read at construction and the
// signals the controller forwards. Requests that need the service answer with a clear failure
// until they are built.

#include <QObject>
#include <QString>

#include <functional>

namespace tesk::desktop {

class CloudAccountClient : public QObject {
    Q_OBJECT

public:
    explicit CloudAccountClient(QObject* parent = nullptr);

    bool isLoggedIn() const { return !refreshToken_.isEmpty(); }
    QString baseUrl() const { return baseUrl_; }
    QString sessionFilePath() const { return sessionFilePath_; }
    QString userId() const { return userId_; }
    QString displayName() const { return displayName_; }

    // Fetches the profile and wallet; the callback receives (ok, message) exactly once.
    void fetchProfile(std::function<void(bool, const QString&)> done);

    // Opens a page of the service in the browser, logged in through the web hand-off.
    // Returns false with a user-facing reason when that cannot be done.
    bool openWebPage(const QString& path, QString* error);

    // The service origin used when TESK_CLOUD_BASE_URL is not set.
    static QString defaultBaseUrl();

signals:
    void authStateChanged();
    void walletChanged();
    void usageLoadingChanged();
    void qrStateChanged();
    void loginSucceeded(const QString& welcomeNotice);
    void loginError(const QString& message);

private:
    void loadSession();

    QString baseUrl_;
    QString sessionFilePath_;
    QString refreshToken_;
    QString userId_;
    QString displayName_;
    QString avatarUrl_;
};

} // namespace tesk::desktop
