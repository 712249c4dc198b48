/*
 * Connects itself, once QML has completed it, to the tracker, the controller and the updater that
 * the engine's AppContext holds. Most connections run from signal to signal, so a request passes
 * on with no code between; only actionExecuted runs a function. Each source may be absent, which
 * silences its own signals and leaves the others working.
 */
#include "WindowRequests.h"

#include "AppContext.h"

#include <QPointer>
#include <QQmlEngine>

namespace tesk::desktop {

void WindowRequests::componentComplete() {
    QQmlEngine* engine = qmlEngine(this);
    auto* app =
        engine != nullptr ? engine->singletonInstance<AppContext*>("TeskDesktop", "AppContext") : nullptr;
    // Without an engine or its AppContext nothing is connected, and the object stays silent for
    // its whole life.
    if (app == nullptr) return;
    HostWindowTracker* tracker = app->windowTracker();
    if (tracker != nullptr) {
        connect(tracker, &HostWindowTracker::spotlightHotkeyPressed, this,
                &WindowRequests::spotlightHotkeyPressed);
        connect(tracker, &HostWindowTracker::hostStateChanged, this, &WindowRequests::hostStateChanged);
    }
    if (TeskController* tesk = app->tesk()) {
        connect(tesk, &TeskController::toastChanged, this, &WindowRequests::toastChanged);
        connect(tesk, &TeskController::requestSwitchToChatTab, this, &WindowRequests::requestSwitchToChatTab);
        connect(tesk, &TeskController::requestFocusChatWindow, this, &WindowRequests::requestFocusChatWindow);
        connect(tesk, &TeskController::requestOpenLoginModal, this, &WindowRequests::requestOpenLoginModal);
        connect(tesk, &TeskController::accountChanged, this, &WindowRequests::accountChanged);
        connect(tesk, &TeskController::requestOpenOnboarding, this, &WindowRequests::requestOpenOnboarding);
        connect(tesk, &TeskController::requestOpenAdapterSetupDialog, this,
                &WindowRequests::requestOpenAdapterSetupDialog);
        connect(tesk, &TeskController::requestPrefillChatPrompt, this,
                &WindowRequests::requestPrefillChatPrompt);
        if (tracker != nullptr) {
            // The connection ends with this object, but the tracker may go first: the QPointer is
            // then null and the run's end does nothing.
            connect(tesk, &TeskController::actionExecuted, this,
                    [host = QPointer<HostWindowTracker>(tracker)] {
                        if (host) host->returnFocusToHost();
                    });
        }
    }
    if (AppUpdater* updater = app->appUpdater())
        connect(updater, &AppUpdater::updateFound, this, &WindowRequests::updateFound);
}

} // namespace tesk::desktop
