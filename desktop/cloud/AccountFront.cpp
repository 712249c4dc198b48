// The account's texts and operations (see AccountFront.h).

#include "cloud/AccountFront.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

namespace tesk::desktop {

namespace {

// Turns the cloud client's numbers and states into the texts of the account views, and runs the
// account operations, telling their outcome through hooks and signals. Amounts arrive as integers,
// in milli-yuan (1000 to the yuan) or cents (100), and are divided just before they are formatted.
// Replies come through callbacks that hold a QPointer, so one that arrives after this object is
// gone does nothing. Two things are remembered between calls: the notice of an ended session,
// until the next login, and the time the pricing page was opened, which decides whether a return
// to the application refreshes the wallet.
QString yuanText(double yuan) {
    return QStringLiteral("¥%1").arg(QString::number(yuan, 'f', 2));
}

// Only a GUI application has a clipboard; without one the toast is still shown.
void putOnClipboard(const QString& text) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

} // namespace

// The client is held by reference and must outlive this object. The toast hook is called
// unchecked, so it has to be set.
AccountFront::AccountFront(CloudAccountClient& cloud, std::shared_ptr<ControllerClock> clock,
                           std::shared_ptr<DesktopShell> shell, Hooks hooks, QObject* parent)
    : QObject(parent), cloud_(cloud), clock_(std::move(clock)), shell_(std::move(shell)),
      hooks_(std::move(hooks)) {
    // Told while signed out, the reason is often followed at once by the failure of the request
    // that learnt it (or of one sent with it), which must not hide it.
    connect(&cloud_, &CloudAccountClient::sessionNotice, this, [this](const QString& message) {
        // A notice told while still signed in is shown but not remembered, so a later login does
        // not take it back. A newer one replaces the older.
        if (!cloud_.isLoggedIn()) endedSessionNotice_ = message;
        if (hooks_.notice)
            hooks_.notice(message);
        else
            hooks_.toast(message, true);
    });
    // Signed in again, the designer has done what the notice asked: it must not come back.
    connect(&cloud_, &CloudAccountClient::authStateChanged, this, [this] {
        // The signal comes for signing out as well; the notice must survive that.
        if (!cloud_.isLoggedIn() || endedSessionNotice_.isEmpty()) return;
        // The notice is identified by its text, so the same string that was shown is handed back.
        if (hooks_.dropNotice) hooks_.dropNotice(endedSessionNotice_);
        endedSessionNotice_.clear();
    });
}

// ---- Texts ---------------------------------------------------------------------------------------

QString AccountFront::formatYuan(int milliYuan) {
    // Zero and negative amounts look the same here.
    if (milliYuan <= 0) return QStringLiteral("¥0.00");
    // Under 10 milli-yuan two decimals would lose the amount: 4 becomes ¥0.004 and not ¥0.00,
    // while 1234 goes on to the next line and becomes ¥1.23.
    if (milliYuan < 10) return QStringLiteral("¥%1").arg(QString::number(milliYuan / 1000.0, 'f', 3));
    return yuanText(milliYuan / 1000.0);
}

QString AccountFront::balanceText() const {
    // Unlike formatYuan this keeps the sign: -500 gives ¥-0.50.
    return yuanText(cloud_.balanceMilliYuan() / 1000.0);
}

QString AccountFront::totalPaidYuanText() const {
    // This one counts in cents, so 12345 gives ¥123.45.
    return yuanText(cloud_.rechargeLevel().totalPaidCents / 100.0);
}

QString AccountFront::nextLevelHint() const {
    const RechargeLevel& l = cloud_.rechargeLevel();
    // Tested first, because at the top there is no next level to name.
    if (l.isMaxLevel) return QStringLiteral("已达满级 %1").arg(l.label);
    // At level 2 with 1500 cents to go and no label for the next level, the text names ¥15.00 and
    // V3.
    if (l.level != 0)
        return QStringLiteral("再充 ¥%1 升 %2")
            .arg(QString::number(l.remainingToNextCents / 100.0, 'f', 2),
                 l.nextLabel.isEmpty() ? QStringLiteral("V%1").arg(l.level + 1) : l.nextLabel);
    return QStringLiteral("首充任意金额解锁 V1");
}

QString AccountFront::referralTotalRewardText() const {
    return yuanText(cloud_.totalRewardMilliYuan() / 1000.0);
}

QString AccountFront::referralRewardText() const {
    return yuanText(cloud_.rewardMilliYuan() / 1000.0);
}

QString AccountFront::referralBoundStatusText() const {
    const QString status = cloud_.boundStatus();
    if (status == QStringLiteral("rewarded")) return QStringLiteral("好友奖励已发放");
    if (status == QStringLiteral("pending")) return QStringLiteral("完成首次 AI 对话后自动发奖");
    // Any other status gives an empty text, and the reason is read for a rejected binding only.
    if (status != QStringLiteral("rejected")) return {};
    const QString reason = cloud_.boundRejectReason();
    if (reason == QStringLiteral("SAME_DEVICE_AS_INVITER")) return QStringLiteral("未生效：同设备不计入");
    if (reason == QStringLiteral("DEVICE_NOT_NEW")) return QStringLiteral("未生效：非全新设备");
    if (reason == QStringLiteral("DEVICE_ALREADY_CLAIMED")) return QStringLiteral("未生效：该设备已参与");
    if (reason == QStringLiteral("IP_DAILY_LIMIT")) return QStringLiteral("未生效：同网络单日上限");
    if (reason == QStringLiteral("INVITER_DAILY_LIMIT")) return QStringLiteral("未生效：好友今日达上限");
    if (reason == QStringLiteral("INVITER_TOTAL_CAP")) return QStringLiteral("未生效：好友累计达上限");
    // A reason code not listed above still gets a general text.
    return QStringLiteral("未满足防刷条件");
}

// ---- Operations ----------------------------------------------------------------------------------

void AccountFront::startWechatLogin() {
    cloud_.startWechatLogin();
}

void AccountFront::cancelWechatLogin() {
    cloud_.cancelWechatLogin();
}

void AccountFront::logout() {
    cloud_.logout();
    // Sent after the client's logout and before the toast, so directly connected slots run before
    // the toast is shown.
    emit loggedOut();
    const QString done = QStringLiteral("已退出岚舟账号（本地离线胶囊库不受影响）");
    // Signed out here, yet the file would sign the account in again at the next start.
    if (cloud_.endedLoginLeftOnDisk())
        hooks_.toast(done + QStringLiteral("\n") + kEndedLoginLeftText, true);
    else
        hooks_.toast(done, false);
}

void AccountFront::refreshAccount() {
    if (!cloud_.isLoggedIn()) return;
    // The reply may come after this object is destroyed; the pointer is null by then, where a
    // captured this would dangle.
    QPointer<AccountFront> self(this);
    cloud_.fetchProfile([self](bool ok, const QString& message) {
        // A failed refresh is quiet: the stored wallet stays and the next refresh tries again.
        if (self && ok && !message.isEmpty()) self->hooks_.toast(message, false);
    });
}

void AccountFront::refreshUsageStats() {
    if (!cloud_.isLoggedIn()) return;
    QPointer<AccountFront> self(this);
    // The reverse of refreshAccount: a failure is told and a success stays silent.
    cloud_.fetchUsageStats(30, [self](bool ok, const QString& message) {
        if (self && !ok && !message.isEmpty()) self->hooks_.toast(message, true);
    });
}

void AccountFront::openHandoffPage(const QString& path) {
    QPointer<AccountFront> self(this);
    cloud_.createWebHandoffUrl(path, [self](const QString& url) {
        if (self) self->shell_->openUrl(QUrl(url));
    });
}

void AccountFront::openAccountCenter() {
    openHandoffPage(QStringLiteral("/account?product=tesk"));
}

void AccountFront::openPricingPage() {
    // Stamped before the link is requested, so the ten minutes run from the click and not from the
    // page's arrival.
    pricingPageOpenedAtMs_ = clock_->nowMs();
    openHandoffPage(QStringLiteral("/tesk/pricing"));
}

void AccountFront::copyInviteCode() {
    const QString code = cloud_.inviteCode().trimmed();
    // A code that is empty or blank counts as not loaded yet, and the clipboard keeps what it had.
    if (code.isEmpty()) {
        hooks_.toast(QStringLiteral("邀请码加载中，请点击刷新后重试"), true);
        return;
    }
    putOnClipboard(code);
    hooks_.toast(QStringLiteral("已复制专属邀请码：%1").arg(code), false);
}

void AccountFront::copyInviteLink() {
    const QString link = cloud_.inviteLink().trimmed();
    if (link.isEmpty()) {
        hooks_.toast(QStringLiteral("邀请链接加载中，请点击刷新后重试"), true);
        return;
    }
    putOnClipboard(link);
    // The text already carries the ¥, so the bare number is formatted here: 5000 milli-yuan gives
    // 5.00.
    hooks_.toast(QStringLiteral("已复制邀请链接，发给好友即可赚 ¥%1 算力金")
                     .arg(QString::number(cloud_.rewardMilliYuan() / 1000.0, 'f', 2)),
                 false);
}

void AccountFront::copyText(const QString& text) {
    if (text.isEmpty()) return;
    putOnClipboard(text);
    hooks_.toast(QStringLiteral("已复制到剪贴板"), false);
}

void AccountFront::bindInviteCode(const QString& rawCode) {
    // One bind at a time: a second call is dropped without a word until the reply clears the flag.
    if (referralBinding_) return;
    if (!cloud_.isLoggedIn()) {
        hooks_.toast(QStringLiteral("请先微信扫码登录岚舟账号"), true);
        emit requestOpenLoginModal();
        return;
    }
    // Typed or pasted codes are evened out, so " ab12 " is sent as "AB12".
    const QString code = rawCode.trimmed().toUpper();
    if (code.isEmpty()) {
        hooks_.toast(QStringLiteral("请先输入好友的邀请码"), true);
        return;
    }
    // Raised before the request goes out, so that even a reply delivered at once finds it set and
    // its clearing is the last word.
    referralBinding_ = true;
    emit referralBindingChanged();
    QPointer<AccountFront> self(this);
    cloud_.bindInviteCode(code, [self](bool ok, const QString& message) {
        if (!self) return;
        // Cleared on success and failure alike, and before the signals, so their receivers already
        // read the new state.
        self->referralBinding_ = false;
        emit self->referralBindingChanged();
        self->hooks_.toast(message, !ok);
        if (ok) emit self->referralBoundSucceeded();
    });
}

void AccountFront::onApplicationStateChanged(Qt::ApplicationState state) {
    // A mark of 0 means that no visit is pending, and then activations cost no request.
    if (state != Qt::ApplicationActive || !cloud_.isLoggedIn() || pricingPageOpenedAtMs_ <= 0) return;
    const qint64 now = clock_->nowMs();
    // Coming back within ten minutes of opening the pricing page most likely means a top-up:
    // refresh the wallet then, at most once every four seconds; later activations drop the mark.
    if (now - pricingPageOpenedAtMs_ > 600000) {
        pricingPageOpenedAtMs_ = 0;
        return;
    }
    // The mark stays after a refresh, so further returns within the window refresh again: after
    // one at 0 s, a return at 3 s is skipped and one at 4 s is not. The time is noted before the
    // reply, so a failed refresh counts too.
    if (now - lastActivationRefreshAtMs_ >= 4000) {
        lastActivationRefreshAtMs_ = now;
        refreshAccount();
    }
}

} // namespace tesk::desktop
