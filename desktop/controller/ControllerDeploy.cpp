// The plug-in deployment members of the controller: the host scan and the deployment live in
// desktop/deploy; the controller keeps the scan's records and forwards the actions.

#include "controller/TeskController.h"

#include "controller/HostLink.h"
#include "deploy/AdapterDeployment.h"
#include "deploy/HostScan.h"

#include <QVariantMap>

namespace tesk::desktop {

AdapterDeployment* TeskController::deployment() {
    if (!deployment_) {
        AdapterDeployment::Hooks hooks;
        hooks.rescan = [this] { rescanAdobeHosts(); };
        hooks.hosts = [this] { return installedHosts_; };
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

bool TeskController::deployMissingOrOutdatedAdapters() {
    return deployment()->deployMissingOrOutdated();
}

bool TeskController::updateOutdatedAdapters() {
    return deployment()->updateOutdated();
}

void TeskController::checkStartupAdapterState() {
    QString toast;
    const QString reason = deployment()->startupCheck(connectedToRealHostProperty(), &toast);
    if (!toast.isEmpty()) showToast(toast, false);
    if (!reason.isEmpty()) emit requestOpenAdapterSetupDialog(reason);
}

int TeskController::adapterUpdateCount() const {
    return summarizeHosts(installedHosts_).updateCount;
}
int TeskController::adapterMissingCount() const {
    return summarizeHosts(installedHosts_).missingCount;
}
QString TeskController::adapterUpdateSummary() const {
    return summarizeHosts(installedHosts_).updateSummary;
}
QString TeskController::adapterUpdateHostNames() const {
    return summarizeHosts(installedHosts_).updateHostNames;
}
bool TeskController::hasDetectedIllustrator() const {
    return summarizeHosts(installedHosts_).hasDetectedIllustrator;
}
bool TeskController::hasInstalledIllustratorAdapter() const {
    return summarizeHosts(installedHosts_).hasInstalledIllustratorAdapter;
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
        // One toast says what stands between the designer and a connection.
        QString outdated, missing, installed;
        for (const QVariant& v : installedHosts_) {
            const QVariantMap h = v.toMap();
            if (h.value(QStringLiteral("hostType")).toString() != QStringLiteral("illustrator")) continue;
            const QString name = h.value(QStringLiteral("name")).toString();
            if (h.value(QStringLiteral("updateAvailable")).toBool() && outdated.isEmpty())
                outdated = name;
            else if (!h.value(QStringLiteral("adapterInstalled")).toBool()) {
                if (missing.isEmpty()) missing = name;
            } else if (installed.isEmpty()) {
                installed = name;
            }
        }
        if (!outdated.isEmpty())
            showToast(QStringLiteral(
                          "检测到 %1 的原生底座需要更新，请先关闭 Illustrator 并点击「更新」，再重启软件")
                          .arg(outdated),
                      true);
        else if (!missing.isEmpty())
            showToast(QStringLiteral("检测到 %1 尚未安装原生底座，请在下方点击「一键安装」后重启 Illustrator")
                          .arg(missing),
                      true);
        else if (!installed.isEmpty())
            showToast(QStringLiteral("底座已安装到 %1，但尚未收到连接；请完全退出并重新打开 Illustrator")
                          .arg(installed),
                      true);
        else
            showToast(QStringLiteral("未检测到已安装的 Adobe Illustrator，请点击「手动目录」选择安装路径"),
                      true);
        emit requestOpenAdapterSetupDialog(QStringLiteral("user_connect"));
    });
    return true;
}

} // namespace tesk::desktop
