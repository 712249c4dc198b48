// The deployment as the controller holds it: the restart hint against the plug-in that the
// connected simulated Illustrator runs, an update while the simulated Illustrator holds the
// installed plug-in loaded, and a controller destroyed while the waiter of an elevated copy
// waits. This program is also the elevated file mode the controller starts (it
// starts itself, as the desktop program does), around the program's own file command.

#include "AgentE2eFixture.h"
#include "DeployTestSupport.h"
#include "HostLinkFixture.h"
#include "SimProcess.h"

#include "deploy/AdapterDeployment.h"
#include "deploy/AdapterFileCommand.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tesk::desktop::testing {
namespace {

const QString kAi = QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator 2025");
const QString kName = QStringLiteral("Adobe Illustrator 2025");

QVariantMap hostNamed(const TeskController& c, const QString& name) {
    for (const QVariant& v : c.installedHosts())
        if (v.toMap().value(QStringLiteral("name")).toString() == name) return v.toMap();
    return {};
}

// The real plug-in with another version in its marker, as a newer build would ship it.
QByteArray pluginWithVersion(const QByteArray& version) {
    QByteArray bytes = readAll(QStringLiteral(TESK_PLUGIN_FILE));
    const QByteArray marker = "TeskHostBridgeVersion=0.9.4";
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0 || version.size() != 5) return {};
    bytes.replace(at + marker.size() - 5, 5, version);
    return bytes;
}

class DeployControllerTest : public HostLinkTest {};

TEST_F(DeployControllerTest, ARedeployUnderTheConnectedIllustratorAsksForARestart) {
    WindowsRootFixture fx;
    const QByteArray running = readAll(QStringLiteral(TESK_PLUGIN_FILE));
    ASSERT_FALSE(running.isEmpty());
    const QString ai = fx.makeIllustrator(kAi);
    const QString plugins = ai + QStringLiteral("/Plug-ins");
    fx.makeFile(kAi + QStringLiteral("/Plug-ins/TeskHostBridge.aip"), running);

    tesk::e2e::SimProcess sim;
    ASSERT_TRUE(sim.start(simpleDocument(), tempPath({}))) << sim.output().toStdString();
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty());
    ASSERT_EQ(c->runningAdapterVersion(), QStringLiteral("0.9.4"));

    {
        DevelopmentPackages packages(fx, running);
        c->rescanAdobeHosts();
        const QVariantMap same = hostNamed(*c, kName);
        EXPECT_EQ(same.value(QStringLiteral("installedVersion")).toString(), QStringLiteral("0.9.4"));
        EXPECT_FALSE(same.value(QStringLiteral("needsRestart")).toBool());
        EXPECT_FALSE(same.value(QStringLiteral("updateAvailable")).toBool());
    }

    const QByteArray newer = pluginWithVersion("0.9.5");
    ASSERT_FALSE(newer.isEmpty());
    DevelopmentPackages packages(fx, newer);
    c->rescanAdobeHosts();
    const QVariantMap outdated = hostNamed(*c, kName);
    ASSERT_TRUE(outdated.value(QStringLiteral("updateAvailable")).toBool());
    ASSERT_TRUE(
        c->installAdapterForHost(plugins, outdated.value(QStringLiteral("packagePath")).toString(), kName));
    EXPECT_EQ(c->adapterDeployStatus(),
              QStringLiteral("已成功部署底座 v0.9.5 到 Adobe Illustrator 2025，请启动/重启软件生效"));
    EXPECT_EQ(readAll(plugins + QStringLiteral("/TeskHostBridge.aip")), newer);

    // The file is current; the running plug-in is not: a restart, not an update, is what helps.
    const QVariantMap redeployed = hostNamed(*c, kName);
    EXPECT_EQ(redeployed.value(QStringLiteral("installedVersion")).toString(), QStringLiteral("0.9.5"));
    EXPECT_FALSE(redeployed.value(QStringLiteral("updateAvailable")).toBool());
    EXPECT_TRUE(redeployed.value(QStringLiteral("needsRestart")).toBool());
    EXPECT_EQ(c->adapterUpdateCount(), 0);
}

// The simulated Illustrator started as an install's own Illustrator.exe (a hard link, so the
// process list names it so), holding that install's plug-in loaded.
class InstalledIllustrator {
public:
    bool start(const QString& exe, const QString& plugin, const QString& workDir) {
        QFile::remove(exe);
        if (::link(TESK_SIM_PROGRAM, exe.toLocal8Bit().constData()) != 0 &&
            !QFile::copy(QStringLiteral(TESK_SIM_PROGRAM), exe))
            return false;
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(exe, {QStringLiteral("--no-document"), QStringLiteral("--plugin"), plugin,
                             QStringLiteral("--tmpdir"), workDir, QStringLiteral("--pipe"),
                             QStringLiteral("\\\\.\\pipe\\tesk-deploy-held")});
        if (!process_.waitForStarted(10000)) return false;
        while (!output_.contains(QStringLiteral("tesk-illustrator-sim ready"))) {
            if (!process_.waitForReadyRead(20000)) break;
            output_ += QString::fromUtf8(process_.readAll());
        }
        return output_.contains(QStringLiteral("tesk-illustrator-sim ready"));
    }
    ~InstalledIllustrator() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(10000);
    }
    QString output() const { return output_; }

private:
    QProcess process_;
    QString output_;
};

TEST_F(DeployControllerTest, AnUpdateWhileTheSimulatedIllustratorHoldsThePluginLeavesItWhole) {
    WindowsRootFixture fx;
    const QString dir = QStringLiteral("D:/Tools/AI");
    const QString ai = fx.makeIllustrator(dir);
    const QString plugin = ai + QStringLiteral("/Plug-ins/TeskHostBridge.aip");
    const QByteArray old = readAll(QStringLiteral(TESK_PLUGIN_FILE));
    fx.makeFile(dir + QStringLiteral("/Plug-ins/TeskHostBridge.aip"), old);
    fx.protect(dir);
    fx.scriptPrompt({QStringLiteral("accept")});
    InstalledIllustrator illustrator;
    ASSERT_TRUE(illustrator.start(ai + QStringLiteral("/Support Files/Contents/Windows/Illustrator.exe"),
                                  plugin, tempPath({})))
        << illustrator.output().toStdString();
    DevelopmentPackages packages(fx, pluginWithVersion("0.9.5"));

    auto c = makeController();
    const QVariantMap host = hostNamed(*c, QStringLiteral("AI"));
    ASSERT_TRUE(host.value(QStringLiteral("updateAvailable")).toBool());
    ASSERT_TRUE(host.value(QStringLiteral("hostRunning")).toBool());
    // The name does not say Illustrator, so the copy is tried: refused directly (protected),
    // then by the elevated file mode (the file is loaded).
    ASSERT_TRUE(c->updateOutdatedAdapters());
    ASSERT_TRUE(waitFor([&] { return !c->adapterDeploying(); }, 60000));
    EXPECT_EQ(c->adapterDeployStatus(),
              QStringLiteral("更新失败：Adobe Illustrator 仍在运行占用底座文件，请完全退出后重试"));
    EXPECT_TRUE(c->adapterDeployIsError());
    EXPECT_EQ(readAll(plugin), old);
    for (const QString& f : QDir(ai + QStringLiteral("/Plug-ins")).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(f != QStringLiteral("TeskHostBridge.aip") && f.endsWith(QStringLiteral(".aip")))
            << f.toStdString();
}

TEST_F(DeployControllerTest, DestroyedWhileTheWaiterOfAnElevatedCopyWaits) {
    WindowsRootFixture fx;
    const QString ai = fx.makeIllustrator(kAi);
    fx.protect(kAi);
    fx.scriptPrompt({QStringLiteral("accept")});
    const QByteArray plugin = pluginBytes("0.9.4");
    DevelopmentPackages packages(fx, plugin);

    auto c = makeController();
    const QVariantMap host = hostNamed(*c, kName);
    ASSERT_FALSE(host.isEmpty());
    const QString plugins = host.value(QStringLiteral("pluginsPath")).toString();
    ASSERT_TRUE(
        c->installAdapterForHost(plugins, host.value(QStringLiteral("packagePath")).toString(), kName));
    ASSERT_TRUE(c->adapterDeploying());
    ASSERT_GE(AdapterDeployment::activeWaiters(), 1);
    c.reset();

    // The waiter sees the elevated copy end and posts its result into nothing: no toast, no
    // rescan, no deployment state of a controller that is gone.
    ASSERT_TRUE(waitFor([] { return AdapterDeployment::activeWaiters() == 0; }, 60000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The copy itself was the elevated program's and went through.
    EXPECT_EQ(readAll(plugins + QStringLiteral("/TeskHostBridge.aip")), plugin);
}

} // namespace
} // namespace tesk::desktop::testing

int main(int argc, char** argv) {
    // Started through the elevation prompt by the deployment under test: the file mode.
    const int fileMode = tesk::desktop::handleAdapterFileCommand(argc, argv);
    if (fileMode != tesk::desktop::kNotFileMode) return fileMode;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TESK"));
    QCoreApplication::setApplicationName(QStringLiteral("TESK Studio"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
