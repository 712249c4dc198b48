// The controller's account members: each forwards to AccountFront, which owns the account's
// texts and operations; the controller relays its signals and runs what a login starts
// elsewhere (the shelf sync, the onboarding).

#include "controller/TeskController.h"

namespace tesk::desktop {

// Builds account_ and cloudSync_, gives each its hooks and joins their signals to the
// controller's. It has to run once, before the members below that use either pointer, since they
// do not test for null. A second run would connect cloudClient_'s login signals again, and one
// login would then call handleLoginSucceeded twice.
void TeskController::makeAccountFront() {
    AccountFront::Hooks hooks;
    hooks.toast = [this](const QString& message, bool isError) { showToast(message, isError); };
    hooks.notice = [this](const QString& message) { showNotice(message); };
    hooks.dropNotice = [this](const QString& message) { dropNotice(message); };
    account_ =
        std::make_unique<AccountFront>(cloudClient_, platform_.clock, platform_.shell, std::move(hooks));
    connect(account_.get(), &AccountFront::referralBindingChanged, this,
            &TeskController::referralBindingChanged);
    connect(account_.get(), &AccountFront::referralBoundSucceeded, this,
            &TeskController::referralBoundSucceeded);
    connect(account_.get(), &AccountFront::requestOpenLoginModal, this,
            &TeskController::requestOpenLoginModal);
    ShelfCloudSync::Hooks syncHooks;
    syncHooks.toast = [this](const QString& message, bool isError) { showToast(message, isError); };
    syncHooks.shelfToast = [this](const QString& message) { showShelfToast(message); };
    syncHooks.shelfChanged = [this] { refreshShelfModels(); };
    // chat_ is looked up when the hook runs, not when it is made, so it may be set later than this
    // but must exist before a sync reports replaced threads.
    syncHooks.threadsReplaced = [this](const QStringList& capsuleIds) {
        chat_->reloadReplacedThreads(capsuleIds);
    };
    // Ends in the same signal that account_'s own login request is relayed to above, so a listener
    // cannot tell which of the two asked.
    syncHooks.requestLogin = [this] { emit requestOpenLoginModal(); };
    cloudSync_ = std::make_unique<ShelfCloudSync>(cloudClient_, shelfStore_, std::move(syncHooks));
    connect(cloudSync_.get(), &ShelfCloudSync::changed, this, &TeskController::syncChanged);
    // Connected after cloudSync_ is built, because handleLoginSucceeded starts a sync through it.
    connect(&cloudClient_, &CloudAccountClient::loginSucceeded, this,
            [this](const QString& welcomeNotice) { handleLoginSucceeded(welcomeNotice); });
    connect(&cloudClient_, &CloudAccountClient::loginError, this,
            [this](const QString& message) { showToast(message, true); });
}

QString TeskController::balanceText() const {
    return account_->balanceText();
}
QString TeskController::totalPaidYuanText() const {
    return account_->totalPaidYuanText();
}
QString TeskController::nextLevelHint() const {
    return account_->nextLevelHint();
}
QString TeskController::referralTotalRewardText() const {
    return account_->referralTotalRewardText();
}
QString TeskController::referralRewardText() const {
    return account_->referralRewardText();
}
QString TeskController::referralBoundStatusText() const {
    return account_->referralBoundStatusText();
}

// Returns nothing to the caller: how a login ended reaches the controller through cloudClient_'s
// loginSucceeded and loginError, connected in makeAccountFront.
void TeskController::startWechatLogin() {
    account_->startWechatLogin();
}
void TeskController::cancelWechatLogin() {
    account_->cancelWechatLogin();
}
void TeskController::logoutAccount() {
    account_->logout();
}
void TeskController::refreshAccount() {
    account_->refreshAccount();
}
void TeskController::refreshUsageStats() {
    account_->refreshUsageStats();
}
void TeskController::openAccountCenter() {
    account_->openAccountCenter();
}
void TeskController::openPricingPage() {
    account_->openPricingPage();
}
void TeskController::copyInviteCode() {
    account_->copyInviteCode();
}
void TeskController::copyInviteLink() {
    account_->copyInviteLink();
}
void TeskController::copyText(const QString& text) {
    account_->copyText(text);
}
void TeskController::bindInviteCode(const QString& code) {
    account_->bindInviteCode(code);
}

// The order of the tests matters: the second condition also holds in the first one's case, and the
// token is looked at only once the file is known to be saved. With sessionFileSaved() true and
// sessionTokenProtected() false, the third text is shown as an error. The two-argument arg() fills
// both places in one pass, so a %2 inside the welcome notice stays as it is.
void TeskController::handleLoginSucceeded(const QString& welcomeNotice) {
    // Signed in for this run only: the designer must not learn it at the next start. When the
    // account signed in before could not be cleared from the file either, the next start shows
    // that account, not a signed-out window.
    if (!cloudClient_.sessionFileSaved() && cloudClient_.endedLoginLeftOnDisk())
        showToast(QStringLiteral("%1\n登录状态未能保存，%2").arg(welcomeNotice, kEndedLoginLeftText), true);
    else if (!cloudClient_.sessionFileSaved())
        showToast(QStringLiteral("%1\n登录状态未能保存（cloud_session.json），下次启动需要重新登录："
                                 "请检查磁盘空间和数据文件夹的写入权限")
                      .arg(welcomeNotice),
                  true);
    else if (!cloudClient_.sessionTokenProtected())
        showToast(QStringLiteral("%1\n登录状态未能保存（cloud_session.json），下次启动需要重新登录："
                                 "登录凭据无法为当前用户加密，为安全起见不以明文写入")
                      .arg(welcomeNotice),
                  true);
    else
        showToast(welcomeNotice, false);
    // Reached after each of the four toasts: a login that could not be stored still holds for this
    // run, so the sync and the onboarding go ahead.
    syncWithCloudNow();
    onboarding_->promptAfterLogin();
}

} // namespace tesk::desktop
