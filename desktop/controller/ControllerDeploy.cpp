// The plug-in deployment members of the controller: the detected hosts, their deployment and
// the start-up check live in desktop/deploy (AdapterHosts); the controller forwards to it.

#include "controller/TeskController.h"

#include "controller/HostLink.h"
#include "deploy/AdapterHosts.h"

namespace tesk::desktop {

// Gives the views the detected Illustrator hosts and the deployment of the plug-in, with
// AdapterHosts doing the work. The object is made and wired on first use: actions go through
// adapterHosts(), which creates it, while the read-only properties test the pointer and answer
// with empty values until then. Its three signals are relayed as the controller's own.
// requestUserConnect joins this side to the host link, turning a failed connection into advice and
// the setup dialog.
AdapterHosts& TeskController::adapterHosts() {
    if (!adapterHosts_) {
        AdapterHosts::Hooks hooks;
        // Asked through the host link at the time of the call, so it reflects the host connected
        // then and not the one present when this object was made.
        hooks.runningAdapterVersion = [this] { return runningAdapterVersion(); };
        hooks.toast = [this](const QString& message, bool isError) { showToast(message, isError); };
        hooks.pickFolder = [this](const QString& title) { return pickFolder(title, QString()); };
        adapterHosts_ = std::make_unique<AdapterHosts>(std::move(hooks));
        connect(adapterHosts_.get(), &AdapterHosts::hostsChanged, this,
                &TeskController::installedHostsChanged);
        connect(adapterHosts_.get(), &AdapterHosts::deployChanged, this,
                &TeskController::adapterDeployChanged);
        connect(adapterHosts_.get(), &AdapterHosts::setupDialogRequested, this,
                &TeskController::requestOpenAdapterSetupDialog);
    }
    return *adapterHosts_;
}

QVariantList TeskController::installedHosts() const {
    // Reads the pointer and does not call adapterHosts(), so a view that binds to the property
    // neither creates the object nor starts anything.
    return adapterHosts_ ? adapterHosts_->hosts() : QVariantList();
}
bool TeskController::adapterDeploying() const {
    return adapterHosts_ && adapterHosts_->deployment().deploying();
}
QString TeskController::adapterDeployStatus() const {
    return adapterHosts_ ? adapterHosts_->deployment().status() : QString();
}
bool TeskController::adapterDeployIsError() const {
    return adapterHosts_ && adapterHosts_->deployment().isError();
}

bool TeskController::installAdapterForHost(const QString& pluginsPath, const QString& packagePath,
                                           const QString& hostName) {
    // Actions use the creating accessor, so an install works even when no scan has been asked for
    // yet.
    return adapterHosts().deployment().installForHost(pluginsPath, packagePath, hostName);
}
bool TeskController::installAdapterToManualDir() {
    return adapterHosts().deployment().installToManualDir();
}
bool TeskController::uninstallAdapterForHost(const QString& pluginsPath, const QString& hostName) {
    return adapterHosts().deployment().uninstallForHost(pluginsPath, hostName);
}
bool TeskController::deployMissingOrOutdatedAdapters() {
    return adapterHosts().deployment().deployMissingOrOutdated();
}
bool TeskController::updateOutdatedAdapters() {
    return adapterHosts().deployment().updateOutdated();
}

void TeskController::rescanAdobeHosts() {
    adapterHosts().rescan();
}
void TeskController::checkStartupAdapterState() {
    // The connection state is read here and passed as a plain value; the check sees it as it was
    // at the start.
    adapterHosts().runStartupCheck(connectedToRealHostProperty());
}

// The summary of the last scan; every property is notified by installedHostsChanged.
int TeskController::adapterUpdateCount() const {
    // The counts and texts of the summary share one signal, so a new summary figure needs no
    // signal of its own but must change together with the host list.
    return adapterHosts_ ? adapterHosts_->summary().updateCount : 0;
}
int TeskController::adapterMissingCount() const {
    return adapterHosts_ ? adapterHosts_->summary().missingCount : 0;
}
QString TeskController::adapterUpdateSummary() const {
    return adapterHosts_ ? adapterHosts_->summary().updateSummary : QString();
}
QString TeskController::adapterUpdateHostNames() const {
    return adapterHosts_ ? adapterHosts_->summary().updateHostNames : QString();
}
bool TeskController::hasDetectedIllustrator() const {
    return adapterHosts_ && adapterHosts_->summary().hasDetectedIllustrator;
}
bool TeskController::hasInstalledIllustratorAdapter() const {
    return adapterHosts_ && adapterHosts_->summary().hasInstalledIllustratorAdapter;
}

bool TeskController::requestUserConnect() {
    // The attempt ends later, off the window's thread; its outcome is the toast or, when no
    // Illustrator answered, the setup dialog, asked for as the views would.
    hostLink_->connectOrLaunchMockHost([this](bool) {
        // The callback's own flag is ignored. Success is judged by the link being up and leading
        // to a real host, since the attempt may end on the mock host, which must not be announced
        // as Illustrator.
        if (connectedToRealHostProperty()) {
            showToast(QStringLiteral("已成功连接到 Adobe Illustrator"), false);
            return;
        }
        showToast(adapterHosts().connectionAdvice(), true);
        // The reason string travels with the request, so the dialog's receiver can tell a
        // connection the user asked for from other causes.
        emit requestOpenAdapterSetupDialog(QStringLiteral("user_connect"));
    });
    // Says only that the attempt was begun; the result comes through the callback above.
    return true;
}

} // namespace tesk::desktop
