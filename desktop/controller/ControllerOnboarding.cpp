// The onboarding guide's members of the controller: each forwards to Onboarding, which reaches
// the rest of the program through the hooks made here.

#include "controller/TeskController.h"

#include "controller/Onboarding.h"

namespace tesk::desktop {

// Has to run before any forward below is called, since those dereference onboarding_ without a
// null check. All hooks are filled before the struct is moved into the constructor; a hook
// assigned to the local struct after that would never reach Onboarding. They capture this, so they
// act on the controller as it is when the guide calls them, not on values copied here.
void TeskController::makeOnboarding() {
    Onboarding::Hooks hooks;
    hooks.toast = [this](const QString& text, bool isError) { showToast(text, isError); };
    hooks.rescanHosts = [this] { rescanAdobeHosts(); };
    hooks.installedHosts = [this] { return installedHosts(); };
    hooks.savePrefs = [this] { saveUiPrefs(); };
    // The id is asked for at the moment of the call. An empty id means that no capsule's thread is
    // active, so the chat is left alone instead of being switched again.
    hooks.leaveCapsuleThread = [this] {
        if (!chat_->activeThreadCapsuleId().isEmpty()) switchToFreeChat();
    };
    hooks.sendPrompt = [this](const QString& prompt) { sendPrompt(prompt); };
    onboarding_ = std::make_unique<Onboarding>(platform_.clock, platform_.shell, std::move(hooks), this);
    connect(onboarding_.get(), &Onboarding::changed, this, &TeskController::onboardingChanged);
    connect(onboarding_.get(), &Onboarding::requestOpen, this, &TeskController::requestOpenOnboarding);
    connect(onboarding_.get(), &Onboarding::requestSwitchToChatTab, this,
            &TeskController::requestSwitchToChatTab);
    connect(onboarding_.get(), &Onboarding::requestPrefillChatPrompt, this,
            &TeskController::requestPrefillChatPrompt);
    // busyChanged carries no state here, so busy() is read again: only a change that leaves the
    // controller busy counts as a started run, and the one at the end of a run is ignored.
    // Onboarding is the context object, so Qt drops the connection when it is destroyed and the
    // lambda cannot reach it afterwards.
    connect(this, &TeskController::busyChanged, onboarding_.get(), [this] {
        if (busy()) onboarding_->noteRunStarted();
    });
}

bool TeskController::onboardingCompleted() const {
    return onboarding_->completed();
}
bool TeskController::onboardingSampleOpened() const {
    return onboarding_->sampleOpened();
}
QString TeskController::onboardingActiveMission() const {
    return onboarding_->activeMission();
}
bool TeskController::onboardingMissionAwaitsRun() const {
    return onboarding_->missionAwaitsRun();
}
QString TeskController::onboardingSamplePath() const {
    return onboarding_->samplePath();
}
QString TeskController::onboardingSamplePdfPath() const {
    return onboarding_->samplePdfPath();
}
void TeskController::markOnboardingCompleted(bool completed) {
    onboarding_->markCompleted(completed);
}
void TeskController::resetAndOpenOnboarding() {
    onboarding_->resetAndOpen();
}
void TeskController::clearOnboardingActiveMission() {
    onboarding_->clearActiveMission();
}
void TeskController::startOnboardingFirstCommand(const QString& promptText, const QString& missionTitle) {
    onboarding_->startFirstCommand(promptText, missionTitle);
}
void TeskController::prefillOnboardingFirstCommand(const QString& promptText, const QString& missionTitle) {
    onboarding_->prefillFirstCommand(promptText, missionTitle);
}
bool TeskController::openOnboardingSamplePdf() {
    return onboarding_->openSamplePdf();
}
void TeskController::revealOnboardingSamplePdf() {
    onboarding_->revealSamplePdf();
}

} // namespace tesk::desktop
