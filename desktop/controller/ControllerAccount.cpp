// The controller's account members: the texts the views show for the login, wallet, level,
// usage and referral held by the cloud client, and the operations behind the account card,
// the referral card, the login modal and the usage pop-up.

#include "controller/TeskController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

namespace tesk::desktop {

namespace {

QString yuanText(double yuan) {
    return QStringLiteral("¥%1").arg(QString::number(yuan, 'f', 2));
}

// Only a GUI application has a clipboard; without one the toast is still shown.
void putOnClipboard(const QString& text) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

} // namespace

// ---- Texts ---------------------------------------------------------------------------------------

QString TeskController::formatYuan(int milliYuan) {
    if (milliYuan <= 0) return QStringLiteral("¥0.00");
    if (milliYuan < 10) return QStringLiteral("¥%1").arg(QString::number(milliYuan / 1000.0, 'f', 3));
    return yuanText(milliYuan / 1000.0);
}

QString TeskController::balanceText() const {
    return yuanText(cloudClient_.balanceMilliYuan() / 1000.0);
}

QString TeskController::totalPaidYuanText() const {
    return yuanText(cloudClient_.rechargeLevel().totalPaidCents / 100.0);
}

QString TeskController::nextLevelHint() const {
    const RechargeLevel& l = cloudClient_.rechargeLevel();
    if (l.isMaxLevel) return QStringLiteral("已达满级 %1").arg(l.label);
    if (l.level != 0)
        return QStringLiteral("再充 ¥%1 升 %2")
            .arg(QString::number(l.remainingToNextCents / 100.0, 'f', 2),
                 l.nextLabel.isEmpty() ? QStringLiteral("V%1").arg(l.level + 1) : l.nextLabel);
    return QStringLiteral("首充任意金额解锁 V1");
}

QString TeskController::referralTotalRewardText() const {
    return yuanText(cloudClient_.totalRewardMilliYuan() / 1000.0);
}

QString TeskController::referralRewardText() const {
    return yuanText(cloudClient_.rewardMilliYuan() / 1000.0);
}

QString TeskController::referralBoundStatusText() const {
    const QString status = cloudClient_.boundStatus();
    if (status == QStringLiteral("rewarded")) return QStringLiteral("好友奖励已发放");
    if (status == QStringLiteral("pending")) return QStringLiteral("完成首次 AI 对话后自动发奖");
    if (status != QStringLiteral("rejected")) return {};
    const QString reason = cloudClient_.boundRejectReason();
    if (reason == QStringLiteral("SAME_DEVICE_AS_INVITER")) return QStringLiteral("未生效：同设备不计入");
    if (reason == QStringLiteral("DEVICE_NOT_NEW")) return QStringLiteral("未生效：非全新设备");
    if (reason == QStringLiteral("DEVICE_ALREADY_CLAIMED")) return QStringLiteral("未生效：该设备已参与");
    if (reason == QStringLiteral("IP_DAILY_LIMIT")) return QStringLiteral("未生效：同网络单日上限");
    if (reason == QStringLiteral("INVITER_DAILY_LIMIT")) return QStringLiteral("未生效：好友今日达上限");
    if (reason == QStringLiteral("INVITER_TOTAL_CAP")) return QStringLiteral("未生效：好友累计达上限");
    return QStringLiteral("未满足防刷条件");
}

// ---- Operations ----------------------------------------------------------------------------------

void TeskController::startWechatLogin() {
    cloudClient_.startWechatLogin();
}

void TeskController::cancelWechatLogin() {
    cloudClient_.cancelWechatLogin();
}

void TeskController::logoutAccount() {
    cloudClient_.logout();
    lastSyncText_.clear();
    emit syncChanged();
    showToast(QStringLiteral("已退出岚舟账号（本地离线胶囊库不受影响）"), false);
}

void TeskController::refreshAccount() {
    if (!cloudClient_.isLoggedIn()) return;
    QPointer<TeskController> self(this);
    cloudClient_.fetchProfile([self](bool ok, const QString& message) {
        // A failed refresh is quiet: the stored wallet stays and the next refresh tries again.
        if (self && ok && !message.isEmpty()) self->showToast(message, false);
    });
}

void TeskController::refreshUsageStats() {
    if (!cloudClient_.isLoggedIn()) return;
    QPointer<TeskController> self(this);
    cloudClient_.fetchUsageStats(30, [self](bool ok, const QString& message) {
        if (self && !ok && !message.isEmpty()) self->showToast(message, true);
    });
}

void TeskController::openAccountCenter() {
    QPointer<TeskController> self(this);
    cloudClient_.createWebHandoffUrl(QStringLiteral("/account?product=tesk"), [self](const QString& url) {
        if (self) self->platform_.shell->openUrl(QUrl(url));
    });
}

void TeskController::openPricingPage() {
    lastWebVisitMs_ = platform_.clock->nowMs();
    QPointer<TeskController> self(this);
    cloudClient_.createWebHandoffUrl(QStringLiteral("/tesk/pricing"), [self](const QString& url) {
        if (self) self->platform_.shell->openUrl(QUrl(url));
    });
}

void TeskController::copyInviteCode() {
    const QString code = cloudClient_.inviteCode().trimmed();
    if (code.isEmpty()) {
        showToast(QStringLiteral("邀请码加载中，请点击刷新后重试"), true);
        return;
    }
    putOnClipboard(code);
    showToast(QStringLiteral("已复制专属邀请码：%1").arg(code), false);
}

void TeskController::copyInviteLink() {
    const QString link = cloudClient_.inviteLink().trimmed();
    if (link.isEmpty()) {
        showToast(QStringLiteral("邀请链接加载中，请点击刷新后重试"), true);
        return;
    }
    putOnClipboard(link);
    showToast(QStringLiteral("已复制邀请链接，发给好友即可赚 ¥%1 算力金")
                  .arg(QString::number(cloudClient_.rewardMilliYuan() / 1000.0, 'f', 2)),
              false);
}

void TeskController::copyText(const QString& text) {
    if (text.isEmpty()) return;
    putOnClipboard(text);
    showToast(QStringLiteral("已复制到剪贴板"), false);
}

void TeskController::bindInviteCode(const QString& rawCode) {
    if (referralBinding_) return;
    if (!cloudClient_.isLoggedIn()) {
        showToast(QStringLiteral("请先微信扫码登录岚舟账号"), true);
        emit requestOpenLoginModal();
        return;
    }
    const QString code = rawCode.trimmed().toUpper();
    if (code.isEmpty()) {
        showToast(QStringLiteral("请先输入好友的邀请码"), true);
        return;
    }
    referralBinding_ = true;
    emit referralBindingChanged();
    QPointer<TeskController> self(this);
    cloudClient_.bindInviteCode(code, [self](bool ok, const QString& message) {
        if (!self) return;
        self->referralBinding_ = false;
        emit self->referralBindingChanged();
        self->showToast(message, !ok);
        if (ok) emit self->referralBoundSucceeded();
    });
}

void TeskController::handleLoginSucceeded(const QString& welcomeNotice) {
    showToast(welcomeNotice, false);
    syncWithCloudNow();
    if (onboardingCompleted_) return;
    rescanAdobeHosts();
    platform_.clock->singleShot(QStringLiteral("onboardingAfterLogin"), 450, false, this, [this] {
        if (!onboardingCompleted_) emit requestOpenOnboarding();
    });
}

} // namespace tesk::desktop
