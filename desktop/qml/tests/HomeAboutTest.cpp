// The home tab's updates and about card and the update popup against tesk-cloud's releases:
// check, found, download with progress, cancel, a cut transfer, ready, and the installation that
// hands over to the release's installer; a mandatory update that nothing dismisses; start with
// the system and the diagnostics archive read back by a real ZIP reader.

#include "HomeTestSupport.h"

#include "deploy/AppUpdater.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStandardPaths>

namespace tesk::desktop::testing {
namespace {

class HomeAboutTest : public HomeCloudTest {
protected:
    // A release whose installer is a script that writes its arguments into `marker`, padded to
    // `size` bytes; `extra` is its release.json.
    void release(const QString& version, qint64 size, const QJsonObject& extra = {}) {
        const QString folder = tempPath("cloud/releases/" + version);
        QDir().mkpath(folder);
        const QByteArray script = "#!/bin/sh\necho \"$@\" > '" + marker().toUtf8() + "'\nexit 0\n#";
        writeFile(folder + "/TESK-Setup-" + version + "-win-x64.exe",
                  script + QByteArray(size - script.size(), '#'));
        if (!extra.isEmpty()) writeFile(folder + "/release.json", QJsonDocument(extra).toJson());
    }
    QString marker() const { return tempPath("installer-ran.txt"); }
    AppUpdater& updater() { return *c().updater(); }
    bool popupOpen() const {
        QObject* popup = ui_->object("appUpdatePopup");
        return popup && popup->property("opened").toBool();
    }
    // The update button, brought into view first: the update banner that a finding shows
    // moves the tab down.
    bool pressUpdateButton() const {
        QQuickItem* button = ui_->item("checkUpdateBtn");
        return scrollIntoView(*ui_, button) && ui_->click(button);
    }
    bool openAbout(const QStringList& cloudArgs = {}) {
        cloudDataDir_ = tempPath("cloud");
        if (!start(cloudArgs)) return false;
        return scrollIntoView(*ui_, ui_->item("checkUpdateBtn"));
    }
};

TEST_F(HomeAboutTest, CheckDownloadCancelAndInstall) {
    release("1.0.0", 600000, {{"notes", QString::fromUtf8("修复出血计算；新增批量导出")}});
    ASSERT_TRUE(openAbout({"--release-transfer", "slow:100000"}));
    EXPECT_EQ(text("appVerPillLbl"), "v0.9.4");
    EXPECT_EQ(text("checkUpdateBtn"), QString::fromUtf8("检查更新"));
    EXPECT_EQ(text("updateStatusLine"), QString::fromUtf8("支持自动检测新版并静默升级"));

    ASSERT_TRUE(pressUpdateButton());
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return updater().updateAvailable() && !updater().checking(); }));
    EXPECT_EQ(text("appVerPillLbl"), "新版 v1.0.0");
    EXPECT_EQ(text("checkUpdateBtn"), QString::fromUtf8("查看更新"));
    EXPECT_EQ(text("updateStatusLine"), QString::fromUtf8("发现新版本 v1.0.0"));
    EXPECT_FALSE(popupOpen()) << "an update that is not required waits for the click";
    ui_->screenshot("home-update-found");

    ASSERT_TRUE(pressUpdateButton());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return popupOpen(); }));
    EXPECT_EQ(text("updateTitleLbl"), QString::fromUtf8("发现新版本"));
    EXPECT_EQ(text("updateVersionLbl"), QString::fromUtf8("v0.9.4 → v1.0.0 · 0.6 MB"));
    EXPECT_EQ(text("notesLbl"), QString::fromUtf8("修复出血计算；新增批量导出"));
    EXPECT_EQ(text("updateSecondaryBtn"), QString::fromUtf8("稍后提醒"));
    ui_->screenshot("home-update-popup");

    ASSERT_TRUE(ui_->click("updatePrimaryBtn"));
    // A paced transfer of six seconds: the checks below run well within it.
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return updater().downloadProgress() > 0.02; }));
    EXPECT_TRUE(text("updatePrimaryBtn").startsWith(QString::fromUtf8("下载中 ")));
    EXPECT_FALSE(ui_->item("updatePrimaryBtn")->isEnabled());
    EXPECT_EQ(text("updateSecondaryBtn"), QString::fromUtf8("取消下载"));
    EXPECT_TRUE(ui_->shown("updateProgressBar"));
    ui_->screenshot("home-update-downloading");
    ASSERT_TRUE(ui_->click("updateSecondaryBtn"));
    EXPECT_FALSE(updater().downloading());
    EXPECT_TRUE(popupOpen()) << "cancelling keeps the popup";
    EXPECT_EQ(text("updatePopupStatusLbl"), QString::fromUtf8("已取消下载"));
    EXPECT_EQ(text("updatePrimaryBtn"), QString::fromUtf8("立即下载并更新"));

    // Closed while downloading, the download goes on and the card shows its progress.
    ASSERT_TRUE(ui_->click("updatePrimaryBtn"));
    ASSERT_TRUE(updater().downloading());
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !popupOpen(); }));
    EXPECT_TRUE(updater().downloading());
    EXPECT_TRUE(ui_->shown("inlineDownloadBar"));
    EXPECT_TRUE(text("checkUpdateBtn").endsWith("%"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return updater().downloadedReady(); }, 30000));
    EXPECT_EQ(text("checkUpdateBtn"), QString::fromUtf8("安装并重启"));
    EXPECT_EQ(text("updateStatusLine"),
              QString::fromUtf8("v1.0.0 下载并校验完成，点击「立即安装并重启」完成升级"));
    ui_->screenshot("home-update-ready");

    QSignalSpy quit(&updater(), &AppUpdater::requestQuitForUpdate);
    ASSERT_TRUE(pressUpdateButton());
    ASSERT_EQ(quit.count(), 1);
    EXPECT_EQ(updater().statusText(), QString::fromUtf8("正在退出并安装 v1.0.0 ..."));
    // The shell makes the file before it writes the line: wait for the line, not the file.
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return readFile(marker()).endsWith('\n'); }));
    EXPECT_EQ(readFile(marker()).trimmed(), "/SILENT /CLOSEAPPLICATIONS /LAUNCHAFTERUPDATE=1");
}

TEST_F(HomeAboutTest, ACutTransferShowsTheFailureInTheDangerColour) {
    release("1.0.0", 600000);
    ASSERT_TRUE(openAbout({"--release-transfer", "cut"}));
    ASSERT_TRUE(pressUpdateButton());
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return updater().updateAvailable() && !updater().checking(); }));
    ASSERT_TRUE(pressUpdateButton());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return popupOpen(); }));
    ASSERT_TRUE(ui_->click("updatePrimaryBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return !updater().downloading() && !updater().errorText().isEmpty(); }));
    EXPECT_TRUE(text("updatePopupStatusLbl").startsWith(QString::fromUtf8("下载更新失败：")))
        << text("updatePopupStatusLbl").toStdString();
    EXPECT_EQ(ui_->item("updatePopupStatusLbl")->property("color").value<QColor>(), QColor("#B91C1C"));
    EXPECT_EQ(text("updatePrimaryBtn"), QString::fromUtf8("立即下载并更新"));
    ui_->screenshot("home-update-failed");
}

// A required update opens at once and cannot be dismissed: no close button, no "稍后提醒",
// Escape and a press outside leave it open.
TEST_F(HomeAboutTest, AMandatoryUpdateCannotBeDismissed) {
    release("1.1.0", 2000, {{"minRequiredVersion", "1.0.0"}});
    ASSERT_TRUE(openAbout());
    ASSERT_TRUE(pressUpdateButton());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return popupOpen(); }));
    EXPECT_EQ(text("updateTitleLbl"), QString::fromUtf8("发现必需安全更新"));
    EXPECT_FALSE(ui_->shown("updateCloseBtn"));
    EXPECT_FALSE(ui_->shown("updateSecondaryBtn"));
    EXPECT_EQ(text("notesLbl"),
              QString::fromUtf8("本次更新包含稳定性改进与原生底座升级，建议立即更新以获得最佳体验。"));
    ui_->key(Qt::Key_Escape);
    ui_->pressOutside();
    // The popup answered both and is still open; its one button is reached by Tab and pressed
    // by Space, as a designer without the mouse must be able to.
    ASSERT_TRUE(ui_->tabTo("updatePrimaryBtn"));
    ui_->key(Qt::Key_Space);
    EXPECT_TRUE(popupOpen());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return updater().downloadedReady(); }));
    EXPECT_EQ(text("updatePrimaryBtn"), QString::fromUtf8("立即安装并重启"));
    EXPECT_TRUE(popupOpen());
    ui_->screenshot("home-update-mandatory");
}

TEST_F(HomeAboutTest, AutostartAndTheDiagnosticsArchive) {
    ASSERT_TRUE(openAbout());
    const QString entry = configPath("autostart/TESKDesktop.desktop");
    ASSERT_TRUE(scrollIntoView(*ui_, ui_->item("autoStartSwitch")));
    ASSERT_TRUE(ui_->click("autoStartSwitch"));
    EXPECT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(ui_->item("autoStartSwitch")->property("checked").toBool());
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("已开启 Windows 开机自动启动"));
    ASSERT_TRUE(ui_->click("autoStartSwitch"));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("已关闭开机自动启动"));

    // A place the entry cannot be written to (here a folder of that name, as a guard program
    // refusing the write leaves it): the switch shows what is stored and the toast says so.
    ASSERT_TRUE(QDir().mkpath(entry));
    ASSERT_TRUE(ui_->click("autoStartSwitch"));
    EXPECT_FALSE(c().autoStartEnabled());
    EXPECT_FALSE(ui_->item("autoStartSwitch")->property("checked").toBool());
    EXPECT_TRUE(c().lastToastIsError());
    EXPECT_EQ(c().lastToast(),
              QString::fromUtf8("开机自动启动未能开启，请检查系统权限或安全软件是否拦截后重试"));
    ASSERT_TRUE(QDir(entry).removeRecursively());

    shell_->dialogAnswer = tempPath("diag.zip");
    c().clearToast();
    ASSERT_TRUE(scrollIntoView(*ui_, ui_->item("exportDiagBtn")));
    ASSERT_TRUE(ui_->click("exportDiagBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return QFileInfo::exists(tempPath("diag.zip")); }));
    QProcess list;
    list.start(QStandardPaths::findExecutable("unzip"), {"-l", tempPath("diag.zip")});
    ASSERT_TRUE(list.waitForFinished(15000));
    EXPECT_EQ(list.exitCode(), 0) << list.readAllStandardError().toStdString();
    EXPECT_FALSE(list.readAllStandardOutput().trimmed().isEmpty());
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("诊断包已导出（已自动脱敏）"));
    ASSERT_TRUE(ui_->click("openLogsBtn"));
    ASSERT_TRUE(ui_->click("openLicensesBtn"));
    EXPECT_GE(shell_->opened.size(), 2);
}

} // namespace
} // namespace tesk::desktop::testing
