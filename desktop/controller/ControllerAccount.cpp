// The cloud-account operations of the controller that the frame relies on: the account
// refresh, the visit to the pricing page and the handler of a successful login.

#include "controller/TeskController.h"

namespace tesk::desktop {

void TeskController::refreshAccount() {
    if (!cloudClient_.isLoggedIn()) return;
    cloudClient_.fetchProfile([this](bool ok, const QString& message) {
        // A failed refresh is quiet: the stored wallet stays and the next refresh tries again.
        if (ok && !message.isEmpty()) showToast(message, false);
    });
}

void TeskController::openPricingPage() {
    pricingPageOpenedAtMs_ = platform_.clock->nowMs();
    QString error;
    if (!cloudClient_.openWebPage(QStringLiteral("/tesk/pricing"), &error)) showToast(error, true);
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
