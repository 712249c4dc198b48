// The plug-in deployment members of the controller: the host scan and the deployment live in
// desktop/deploy; the controller keeps the scan's records and forwards the actions.

#include "controller/TeskController.h"

#include "controller/HostLink.h"
#include "deploy/AdapterDeployment.h"
#include "deploy/HostScan.h"

namespace tesk::desktop {

AdapterDeployment* TeskController::deployment() {
    if (!deployment_) {
        AdapterDeployment::Hooks hooks;
        hooks.rescan = [this] { rescanAdobeHosts(); };
        hooks.illustratorRunning = [] { return !runningIllustratorPath().isEmpty(); };
        hooks.toast = [this](const QString& message, bool isError) { showToast(message, isError); };
        hooks.pickFolder = [this](const QString& title) { return pickFolder(title, QString()); };
        deployment_ = new AdapterDeployment(std::move(hooks), this);
        connect(deployment_, &AdapterDeployment::changed, this, &TeskController::adapterDeployChanged);
    }
    return deployment_;
}

bool TeskController::adapterDeploying() const {
    return deployment_ && deployment_->deploying();
}
QString TeskController::adapterDeployStatus() const {
    return deployment_ ? deployment_->status() : QString();
}
bool TeskController::adapterDeployIsError() const {
    return deployment_ && deployment_->isError();
}

bool TeskController::installAdapterForHost(const QString& pluginsPath, const QString& packagePath,
                                           const QString& hostName) {
    return deployment()->installForHost(pluginsPath, packagePath, hostName);
}

bool TeskController::installAdapterToManualDir() {
    return deployment()->installToManualDir();
}

bool TeskController::uninstallAdapterForHost(const QString& pluginsPath, const QString& hostName) {
    return deployment()->uninstallForHost(pluginsPath, hostName);
}

void TeskController::rescanAdobeHosts() {
    installedHosts_ = scanAdobeHosts(runningAdapterVersion());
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
