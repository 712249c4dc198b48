#pragma once
// The account as the views show it: the texts of the login, wallet, level, usage and referral
// cards read from the cloud client, and the operations behind the account card, the referral
// card, the login modal and the usage pop-up. It owns what the account's views add to the
// client's state (a bind in flight, the visit to the pricing page); the controller forwards its
// members and relays its signals.

#include "cloud/CloudAccountClient.h"
#include "platform/ControllerPlatform.h"

#include <QObject>
#include <QString>

#include <functional>

namespace tesk::desktop {

class AccountFront : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        std::function<void(const QString& message, bool isError)> toast;
        // What the stored login's troubles are told through: an error toast that a later toast
        // must not drop unread, and the taking back of one that no longer holds. Either may stay
        // empty (the toast hook then stands in, and nothing is taken back).
        std::function<void(const QString& message)> notice;
        std::function<void(const QString& message)> dropNotice;
    };

    AccountFront(CloudAccountClient& cloud, std::shared_ptr<ControllerClock> clock,
                 std::shared_ptr<DesktopShell> shell, Hooks hooks, QObject* parent = nullptr);

    // Milli-yuan as the spend texts show them: three decimals below one cent.
    static QString formatYuan(int milliYuan);

    QString balanceText() const;
    QString totalPaidYuanText() const;
    QString nextLevelHint() const;
    QString referralTotalRewardText() const;
    QString referralRewardText() const;
    QString referralBoundStatusText() const;
    bool referralBinding() const { return referralBinding_; }
    qint64 pricingPageOpenedAtMs() const { return pricingPageOpenedAtMs_; }
    qint64 lastActivationRefreshAtMs() const { return lastActivationRefreshAtMs_; }

    void startWechatLogin();
    void cancelWechatLogin();
    void logout();
    void refreshAccount();
    void refreshUsageStats();
    void openAccountCenter();
    void openPricingPage();
    void copyInviteCode();
    void copyInviteLink();
    void copyText(const QString& text);
    void bindInviteCode(const QString& code);

    // Coming back from the browser after paying should show the new balance without a click.
    void onApplicationStateChanged(Qt::ApplicationState state);

signals:
    void referralBindingChanged();
    void referralBoundSucceeded();
    void requestOpenLoginModal();
    void loggedOut();

private:
    void openHandoffPage(const QString& path);

    CloudAccountClient& cloud_;
    std::shared_ptr<ControllerClock> clock_;
    std::shared_ptr<DesktopShell> shell_;
    Hooks hooks_;
    // The notice of a session the service ended, while no login has followed it.
    QString endedSessionNotice_;
    bool referralBinding_ = false;
    qint64 pricingPageOpenedAtMs_ = 0; // 0: no visit to the pricing page pending
    qint64 lastActivationRefreshAtMs_ = 0;
};

} // namespace tesk::desktop
