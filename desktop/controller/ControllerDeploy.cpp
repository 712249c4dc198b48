// The plug-in deployment operations of the controller that the frame relies on. The scan of
// installed Adobe hosts and the plug-in installation are not in this build yet: the scan finds
// nothing rather than guessing, and the start-up check has nothing to check.

#include "controller/TeskController.h"

#include "controller/HostLink.h"

namespace tesk::desktop {

void TeskController::rescanAdobeHosts() {
    installedHosts_.clear();
    emit installedHostsChanged();
}

void TeskController::checkStartupAdapterState() {}

int TeskController::adapterUpdateCount() const {
    int count = 0;
    for (const QVariant& host : installedHosts_) {
        if (host.toMap().value(QStringLiteral("updateAvailable")).toBool()) ++count;
    }
    return count;
}

bool TeskController::requestUserConnect() {
    // The attempt ends later, off the window's thread; its outcome is the toast or, when no
    // Illustrator answered, the setup dialog, asked for as the views would.
    hostLink_->connectOrLaunchMockHost([this](bool) {
        if (connectedToRealHostProperty()) {
            showToast(QStringLiteral("已成功连接到 Adobe Illustrator"), false);
            return;
        }
        rescanAdobeHosts();
        emit requestOpenAdapterSetupDialog(QStringLiteral("user_connect"));
    });
    return true;
}

} // namespace tesk::desktop
