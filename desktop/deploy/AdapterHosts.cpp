/*
 * Joins the scan of Adobe installs with the deployment that acts on them. A rescan replaces the
 * records and their summary, then announces them; the deployment reads those records and asks for
 * new scans through callbacks set in the constructor, so both sides work on one list. The start-up
 * check and the connection advice turn the results into a toast, a dialog request or a text.
 */
#include "deploy/AdapterHosts.h"

#include "deploy/HostScan.h"

#include <QVariantMap>

namespace tesk::desktop {

AdapterHosts::AdapterHosts(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {
    // Built from hooks_ and not from the parameter, which the initializer list has already moved
    // from.
    AdapterDeployment::Hooks d;
    d.rescan = [this] { rescan(); };
    d.hosts = [this] { return hosts_; };
    d.illustratorRunning = [this] { return illustratorRunning(); };
    d.toast = [this](const QString& message, bool isError) {
        if (hooks_.toast) hooks_.toast(message, isError);
    };
    d.pickFolder = [this](const QString& title) {
        return hooks_.pickFolder ? hooks_.pickFolder(title) : QString();
    };
    d.fileModeProgram = hooks_.fileModeProgram;
    d.installWaitMs = hooks_.installWaitMs;
    d.removalWaitMs = hooks_.removalWaitMs;
    deployment_ = new AdapterDeployment(std::move(d), this);
    connect(deployment_, &AdapterDeployment::changed, this, &AdapterHosts::deployChanged);
}

AdapterHosts::~AdapterHosts() = default;

bool AdapterHosts::illustratorRunning() const {
    return hooks_.illustratorRunning ? hooks_.illustratorRunning() : !runningIllustratorPath().isEmpty();
}

void AdapterHosts::rescan() {
    hosts_ = scanAdobeHosts(hooks_.runningAdapterVersion ? hooks_.runningAdapterVersion() : QString());
    // Computed before the signal, so a slot on hostsChanged sees records and summary of the same
    // scan.
    summary_ = summarizeHosts(hosts_);
    emit hostsChanged();
}

void AdapterHosts::runStartupCheck(bool connectedToRealHost) {
    QString toast;
    const QString reason = deployment_->startupCheck(connectedToRealHost, &toast);
    if (!toast.isEmpty() && hooks_.toast) hooks_.toast(toast, false);
    if (!reason.isEmpty()) emit setupDialogRequested(reason);
}

QString AdapterHosts::connectionAdvice() {
    rescan();
    QString outdated, missing, installed;
    for (const QVariant& v : hosts_) {
        const QVariantMap h = v.toMap();
        if (h.value(QStringLiteral("hostType")).toString() != QStringLiteral("illustrator")) continue;
        const QString name = h.value(QStringLiteral("name")).toString();
        // The first name of a group is kept. A second outdated install fails this test and drops
        // to the branches below, without effect on the answer, since an outdated name is reported
        // first.
        if (h.value(QStringLiteral("updateAvailable")).toBool() && outdated.isEmpty())
            outdated = name;
        else if (!h.value(QStringLiteral("adapterInstalled")).toBool()) {
            if (missing.isEmpty()) missing = name;
        } else if (installed.isEmpty()) {
            installed = name;
        }
    }
    if (!outdated.isEmpty())
        return QStringLiteral("检测到 %1 的原生底座需要更新，请先关闭 Illustrator 并点击「更新」，再重启软件")
            .arg(outdated);
    if (!missing.isEmpty())
        return QStringLiteral("检测到 %1 尚未安装原生底座，请在下方点击「一键安装」后重启 Illustrator")
            .arg(missing);
    if (!installed.isEmpty())
        return QStringLiteral("底座已安装到 %1，但尚未收到连接；请完全退出并重新打开 Illustrator")
            .arg(installed);
    return QStringLiteral("未检测到已安装的 Adobe Illustrator，请点击「手动目录」选择安装路径");
}

} // namespace tesk::desktop
