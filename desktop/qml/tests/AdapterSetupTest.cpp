// The plug-in setup dialog in the real window beside the real controller on a stand-in Windows
// machine: every opening reason shows the live state, the dialog rescans while open (its poll is
// driven here, never waited for), installs and updates with its primary button, reports a
// declined elevation, pauses while an elevated install waits, and closes once a real
// Illustrator (the simulated one with the real plug-in) connects with nothing left to do.

#include "AgentE2eFixture.h"
#include "OnboardingTestSupport.h"
#include "WindowFixture.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace tesk::desktop::testing {
namespace {

const QString kAi25 = QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator 2025");

class AdapterSetupTest : public StandInMachineTest {
protected:
    bool opened() const { return ui_->property(QStringLiteral("adapterSetupDialog"), "opened").toBool(); }
    bool openFor(const QString& reason) {
        emit c().requestOpenAdapterSetupDialog(reason);
        return MainWindowDriver::waitFor([&] { return opened(); });
    }
    bool closeWithEscape() {
        ui_->key(Qt::Key_Escape);
        return MainWindowDriver::waitFor([&] { return !opened(); });
    }
    QString text(const char* name) const {
        return ui_->property(QString::fromLatin1(name), "text").toString();
    }
    QString primary() const {
        auto* label = ui_->item(QStringLiteral("primaryBtn"))->property("contentItem").value<QQuickItem*>();
        return label ? label->property("text").toString() : QString();
    }
    QString later() const {
        auto* label = ui_->item(QStringLiteral("laterBtn"))->property("contentItem").value<QQuickItem*>();
        return label ? label->property("text").toString() : QString();
    }
    QStringList badges() const {
        QStringList out;
        for (QObject* o : ui_->objects(QStringLiteral("setupHostBadge")))
            if (MainWindowDriver::shown(qobject_cast<QQuickItem*>(o))) out << o->property("text").toString();
        return out;
    }
};

// Whatever the start-up check or the connect controls asked for, the dialog shows what the
// machine holds; while open it follows the machine on its own poll.
TEST_F(AdapterSetupTest, EveryReasonShowsTheLiveStateAndThePollFollowsTheMachine) {
    ASSERT_TRUE(openWindow());
    for (const char* reason : {"install", "update", "close_ai_to_update", "restart_after_install",
                               "restart_to_connect", "user_connect"}) {
        SCOPED_TRACE(reason);
        ASSERT_TRUE(openFor(QString::fromLatin1(reason)));
        EXPECT_EQ(text("setupTitle"), QStringLiteral("配置 Illustrator 原生底座"));
        EXPECT_EQ(text("setupHostsHeader"), QStringLiteral("检测到的 Adobe Illustrator（0）"));
        EXPECT_EQ(primary(), QStringLiteral("手动选择目录"));
        ASSERT_TRUE(closeWithEscape());
    }
    ASSERT_TRUE(openFor(QStringLiteral("install")));
    QObject* dialog = ui_->object(QStringLiteral("adapterSetupDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("width").toReal(), 372);
    EXPECT_EQ(dialog->property("height").toReal(), 320)
        << "the body scrolls; only the header and the footer count";

    // Nothing detected: the primary button asks for the folder; a cancelled picker changes nothing.
    ASSERT_TRUE(ui_->click(QStringLiteral("primaryBtn")));
    ASSERT_EQ(shell_->dialogs.size(), 1u);
    EXPECT_EQ(shell_->dialogs[0].caption, QStringLiteral("选择 Adobe Illustrator 安装目录或 Plug-ins 目录"));
    EXPECT_TRUE(opened());

    // Illustrator installed meanwhile: the next tick of the 1500 ms poll shows it.
    QObject* poll = ui_->object(QStringLiteral("livePollTimer"));
    ASSERT_NE(poll, nullptr);
    EXPECT_TRUE(poll->property("running").toBool());
    EXPECT_EQ(poll->property("interval").toInt(), 1500);
    machine_->addIllustrator(kAi25);
    machine_->shipPackage("0.9.4");
    EXPECT_EQ(text("setupHostsHeader"), QStringLiteral("检测到的 Adobe Illustrator（0）"));
    ASSERT_TRUE(fireTimer(*ui_, QStringLiteral("livePollTimer")));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return text("setupHostsHeader") == QStringLiteral("检测到的 Adobe Illustrator（1）"); }));
    EXPECT_EQ(text("setupTitle"), QStringLiteral("第一步：安装 Illustrator 原生底座"));
    EXPECT_EQ(text("setupHeadline"), QStringLiteral("点击下方按钮一键完成安装（自动匹配版本）"));
    EXPECT_EQ(badges(), QStringList{QStringLiteral("未安装底座")});
    EXPECT_EQ(primary(), QStringLiteral("一键安装底座"));
    EXPECT_EQ(later(), QStringLiteral("稍后再说"));
    ui_->screenshot(QStringLiteral("adapter-setup"));

    // The update popup is never covered: a request while it is open is dropped.
    ASSERT_TRUE(closeWithEscape());
    QObject* updatePopup = ui_->dialog(QStringLiteral("appUpdatePopup"));
    ASSERT_NE(updatePopup, nullptr);
    QMetaObject::invokeMethod(updatePopup, "open");
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->property("appUpdatePopup", "opened").toBool(); }));
    emit c().requestOpenAdapterSetupDialog(QStringLiteral("update"));
    EXPECT_FALSE(opened());
}

TEST_F(AdapterSetupTest, InstallsAndUpdatesWithItsPrimaryButton) {
    machine_->addIllustrator(kAi25);
    machine_->shipPackage("0.9.4");
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(openFor(QStringLiteral("install")));
    ASSERT_TRUE(ui_->click(QStringLiteral("primaryBtn")));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return text("setupTitle") == QStringLiteral("原生底座已就绪"); }));
    EXPECT_EQ(badges(), QStringList{QStringLiteral("已就绪 v0.9.4")});
    EXPECT_TRUE(ui_->shown(QStringLiteral("setupDeployStatus")));
    EXPECT_EQ(text("setupDeployStatus"), c().adapterDeployStatus());
    EXPECT_FALSE(c().adapterDeployIsError()) << c().adapterDeployStatus().toStdString();
    EXPECT_EQ(later(), QStringLiteral("关闭"));
    EXPECT_EQ(primary(), QStringLiteral("立即检测连接"));

    // A newer package shipped: the next tick offers the update, which the same button makes.
    machine_->shipPackage("0.9.5", "newer body");
    ASSERT_TRUE(fireTimer(*ui_, QStringLiteral("livePollTimer")));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return text("setupTitle") == QStringLiteral("更新 Illustrator 原生底座"); }));
    EXPECT_EQ(badges(), QStringList{QStringLiteral("待更新 v0.9.5")});
    EXPECT_EQ(primary(), QStringLiteral("一键更新底座"));
    ASSERT_TRUE(ui_->click(QStringLiteral("primaryBtn")));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return badges() == QStringList{QStringLiteral("已就绪 v0.9.5")}; }));
    EXPECT_EQ(text("setupTitle"), QStringLiteral("原生底座已就绪"));
}

// A protected Program Files: the copy needs the administrator; a declined prompt is shown in
// the danger colour and the button retries; while an accepted elevation is still at work the
// button waits and the poll pauses.
TEST_F(AdapterSetupTest, ADeclinedElevationIsReportedAndAWaitingOnePausesThePoll) {
    machine_->addIllustrator(kAi25);
    machine_->shipPackage("0.9.4");
    machine_->root().protect(QStringLiteral("C:/Program Files"));
    machine_->root().scriptPrompt({QStringLiteral("decline"), QStringLiteral("hang")});
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(openFor(QStringLiteral("install")));
    ASSERT_TRUE(ui_->click(QStringLiteral("primaryBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c().adapterDeployIsError(); }));
    EXPECT_TRUE(c().adapterDeployStatus().startsWith(QStringLiteral("已取消管理员授权")))
        << c().adapterDeployStatus().toStdString();
    EXPECT_EQ(ui_->property(QStringLiteral("setupDeployStatus"), "color").value<QColor>(), QColor("#B91C1C"));
    EXPECT_EQ(primary(), QStringLiteral("一键安装底座"));
    EXPECT_TRUE(ui_->item(QStringLiteral("primaryBtn"))->isEnabled());
    EXPECT_EQ(badges(), QStringList{QStringLiteral("未安装底座")});

    ASSERT_TRUE(ui_->click(QStringLiteral("primaryBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c().adapterDeploying(); }));
    EXPECT_EQ(primary(), QStringLiteral("正在安装底座..."));
    EXPECT_FALSE(ui_->item(QStringLiteral("primaryBtn"))->isEnabled());
    EXPECT_FALSE(ui_->object(QStringLiteral("livePollTimer"))->property("running").toBool());
    ui_->screenshot(QStringLiteral("adapter-setup-installing"));
    // Closing does not stop the installation.
    ASSERT_TRUE(ui_->click(QStringLiteral("laterBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !opened(); }));
    EXPECT_TRUE(c().adapterDeploying());
}

class AdapterSetupConnectTest : public OpenedWindowTest<AgentE2eTest> {};

// With the plug-in in place and the simulated Illustrator serving it, the dialog reads
// "connected"; it closes 950 ms after the next connection, which "立即检测连接" makes.
TEST_F(AdapterSetupConnectTest, ClosesAfterARealConnectionWithNothingLeftToDo) {
    StandInMachine machine;
    machine.addIllustrator(kAi25);
    machine.shipPackage("0.9.4");
    machine.installPlugin(kAi25, "0.9.4", "body");
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    ASSERT_TRUE(c.connectedToRealHostProperty());
    ASSERT_TRUE(openWindow());
    emit c.requestOpenAdapterSetupDialog(QStringLiteral("restart_to_connect"));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->property("adapterSetupDialog", "opened").toBool(); }));
    EXPECT_EQ(ui_->property("setupTitle", "text").toString(), QStringLiteral("已连接到 Adobe Illustrator"));
    EXPECT_EQ(ui_->property("setupHeadline", "text").toString(),
              QStringLiteral("连接成功！您可以立即开始使用岚舟胶囊"));
    QObject* autoClose = ui_->object(QStringLiteral("autoCloseTimer"));
    ASSERT_NE(autoClose, nullptr);
    EXPECT_FALSE(autoClose->property("running").toBool()) << "armed only by a connection while open";

    ASSERT_TRUE(ui_->click(QStringLiteral("primaryBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return autoClose->property("running").toBool(); }));
    EXPECT_EQ(autoClose->property("interval").toInt(), 950);
    EXPECT_TRUE(ui_->property("adapterSetupDialog", "opened").toBool());
    ASSERT_TRUE(fireTimer(*ui_, QStringLiteral("autoCloseTimer")));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return !ui_->property("adapterSetupDialog", "opened").toBool(); }));
}

} // namespace
} // namespace tesk::desktop::testing
