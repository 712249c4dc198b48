// The main window as start-up loads it, beside the real controller (no host; tesk-cloud only for
// the update banner): its frame, tabs, header, banners, toast and the chat tab's frame, driven
// by mouse and keys.

#include <QAccessible>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

#include "CloudServiceProcess.h"
#include "QuickPixelSupport.h"
#include "WindowFixture.h"
#include "app/WinWindowTracker.h"
#include "chat/ChatFeedModel.h"
#include "deploy/AppUpdater.h"
#include "imagegen/ImageGenManager.h"
#include "platform/FakeDesktop.h"
#include "platform/GlobalHotkeys.h"
#include "qml/context/IconTable.h"
#include "qml/context/Theme.h"

namespace tesk::desktop::testing {
namespace {

class MainWindowTest : public WindowTest {
protected:
    int currentTab() const { return ui_->root()->property("currentTab").toInt(); }
    // A function of the chat tab's root (made by a click on its tab first).
    QVariant callChat(const char* function, const QVariant& arg) const {
        QVariant result;
        QMetaObject::invokeMethod(ui_->object(QStringLiteral("chatTabRoot")), function,
                                  Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, arg));
        return result;
    }
    QVariant chatProperty(const char* name) const {
        return ui_->object(QStringLiteral("chatTabRoot"))->property(name);
    }
    QString composerText() const { return ui_->property("promptEdit", "text").toString(); }
    static qreal windowY(const QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); }
    static QColor colour(QObject* item) { return item->property("color").value<QColor>(); }
};

TEST_F(MainWindowTest, OpensOnTheShelfAsAFramelessTopmostPanel) {
    QQuickWindow* w = ui_->window();
    EXPECT_TRUE(w->flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->width(), 404);
    EXPECT_EQ(w->height(), 740);
    EXPECT_EQ(w->minimumWidth(), 350);
    EXPECT_EQ(w->minimumHeight(), 540);
    EXPECT_EQ(w->title(), QStringLiteral("岚舟胶囊"));
    EXPECT_EQ(currentTab(), 2);
    EXPECT_TRUE(ui_->shown(QStringLiteral("offlineShelfView")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("chatTabRoot")));
    ui_->screenshot(QStringLiteral("main-shelf-tab"));
    // The four tabs share the bar's width; the active one is underlined, at most 44 px wide.
    const qreal tabWidth = ui_->item(QStringLiteral("tabBtn0"))->width();
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(ui_->item(QStringLiteral("tabBtn%1").arg(i))->width(), tabWidth);
    EXPECT_EQ(ui_->shownItem(QStringLiteral("tabUnderline"))->width(), 44);
    EXPECT_EQ(ui_->shownCount(QStringLiteral("tabUnderline")), 1);

    // The panel is rounded at all four corners on every tab: just outside the shell's outline
    // the window does not carry the panel's colour, which it has a few pixels further in. (What
    // the grab holds outside the panel is whatever its buffer held: the offscreen grab does not
    // clear a transparent window, so the test compares with the panel, not with a fixed colour.)
    for (const char* tab : {"tabBtn2", "tabBtn0", "tabBtn1", "tabBtn3"}) {
        ASSERT_TRUE(ui_->click(QString::fromLatin1(tab)));
        ui_->hover(ui_->item(QStringLiteral("topNavBar")));
        const QImage picture = w->grabWindow();
        auto at = [&](int x, int y) { return picture.pixel(nearestDevicePixel(picture, QPointF(x, y))); };
        const int right = w->width() - 1;
        const int bottom = w->height() - 1;
        for (const QPoint& corner :
             {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
            const int dx = corner.x() == 0 ? 2 : -2;
            const int dy = corner.y() == 0 ? 2 : -2;
            EXPECT_NE(at(corner.x() + dx, corner.y() + dy), at(corner.x() + 7 * dx, corner.y() + 7 * dy))
                << tab << ": square corner at " << corner.x() << "," << corner.y();
        }
    }
}

// The header's buttons, the tabs and the disconnected banner draw their icons of the icon
// table from the first frame on.
TEST_F(MainWindowTest, TheFramesIconsAreTheTablesFromTheFirstFrame) {
    struct Part {
        const char* name;
        const char* icon;
    };
    const Part parts[] = {
        {"cmdBtn", "command"}, {"minBtn", "minimize"},
        {"closeBtn", "close"}, {"tabBtn0", "chat"},
        {"tabBtn1", "image"},  {"tabBtn2", "capsule"},
        {"tabBtn3", "home"},   {"disconnectedMessage", "alert"},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        const QString path = icons::builtInPath(QString::fromLatin1(p.icon));
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(ui_->property(QString::fromLatin1(p.name), "iconPath").toString(), path);
    }
}

// A close request hides the window to the tray until start-up allows quitting.
TEST_F(MainWindowTest, CloseHidesToTheTrayUntilQuittingIsAllowed) {
    QQuickWindow* w = ui_->window();
    ASSERT_TRUE(ui_->click(QStringLiteral("closeBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !w->isVisible(); }));
    EXPECT_TRUE(ui_->root()->property("hiddenToTray").toBool());
    w->close();
    EXPECT_FALSE(w->isVisible());

    w->setProperty("hiddenToTray", false);
    w->show();
    w->setProperty("allowQuit", true);
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(ui_->root()->property("hiddenToTray").toBool()) << "a real close is not a hide to the tray";
}

TEST_F(MainWindowTest, TabsSwitchOnClicksAndTheBannerStaysOffTheHomePage) {
    QQuickItem* banner = ui_->item(QStringLiteral("disconnectedBanner"));
    QQuickItem* chatTab = ui_->item(QStringLiteral("tabBtn0"));
    QQuickItem* homeTab = ui_->item(QStringLiteral("tabBtn3"));
    ASSERT_TRUE(banner && chatTab && homeTab);
    // On screen, not merely visible: laid out 38 px high under the tab bar.
    EXPECT_TRUE(MainWindowDriver::shown(banner));
    EXPECT_EQ(banner->height(), 38);
    ui_->click(chatTab);
    EXPECT_EQ(currentTab(), 0);
    EXPECT_TRUE(ui_->shown(QStringLiteral("chatTabRoot")));
    EXPECT_TRUE(ui_->shown(QStringLiteral("chatHero")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("chatList")));
    ui_->screenshot(QStringLiteral("main-chat-empty"));
    ui_->click(homeTab);
    EXPECT_EQ(currentTab(), 3);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !banner->isVisible(); })) << "never on the home page";
    ui_->screenshot(QStringLiteral("main-home-tab"));
    ui_->click(chatTab);
    EXPECT_EQ(currentTab(), 0);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return MainWindowDriver::shown(banner); }));
    EXPECT_EQ(banner->height(), 38);
    ui_->screenshot(QStringLiteral("main-chat-disconnected"));
}

// The views read the feed's two message rules from the feed model (whose own tests hold every
// pattern) and the recharge level colours from the theme's table, not from the window.
TEST_F(MainWindowTest, MetaCleaningAndExecutionRecordsFollowTheirRules) {
    const std::pair<QString, QString> metas[] = {
        {QStringLiteral("gpt-4o · 1.2k tok · 耗时 12.5 ms · 已选中 3 个对象 · 可撤销"),
         QStringLiteral("已选中 3 个对象")},
        {QStringLiteral(" ·  · "), QString()},
        {QStringLiteral("Stepwise · 2 步 · 自愈 1 次 · 余额 ¥3.20 · ¥0.02"), QString()},
        {QStringLiteral("TESK 云端 · 外扩完成"), QStringLiteral("外扩完成")},
    };
    for (const auto& [raw, cleaned] : metas)
        EXPECT_EQ(ChatFeedModel::cleanMetaText(raw), cleaned) << raw.toStdString();
    EXPECT_TRUE(ChatFeedModel::isExecutionRecord({{"role", "system"}}));
    EXPECT_TRUE(ChatFeedModel::isExecutionRecord({{"role", "user"}, {"meta", "耗时 3 ms · 离线原生执行"}}));
    EXPECT_TRUE(ChatFeedModel::isExecutionRecord({{"isExecutionLog", true}}));
    EXPECT_FALSE(ChatFeedModel::isExecutionRecord({}));
    EXPECT_FALSE(ChatFeedModel::isExecutionRecord({{"role", "assistant"}, {"body", "好的"}}));
    EXPECT_EQ(Theme::rechargeLevelFill(7), QColor(QStringLiteral("#18181B")));
    EXPECT_EQ(Theme::rechargeLevelFill(0), QColor(QStringLiteral("#F1F5F9")));
    EXPECT_EQ(Theme::rechargeLevelFill(-1), QColor(QStringLiteral("#F1F5F9")));
    EXPECT_EQ(Theme::rechargeLevelText(4), QColor(QStringLiteral("#6D28D9")));
    EXPECT_EQ(Theme::rechargeLevelBorder(6), QColor(QStringLiteral("#F59E0B")));
    EXPECT_EQ(Theme::rechargeLevelBar(1), QColor(QStringLiteral("#0284C7")));
    // The views ask the theme, not the window.
    const QMetaObject* window = ui_->root()->metaObject();
    for (const char* gone :
         {"cleanMetaText(QVariant)", "isExecutionRecord(QVariant)", "rechargeLevelBg(QVariant)"})
        EXPECT_EQ(window->indexOfMethod(gone), -1) << gone;
}

// The controller's toast floats above the tabs; the close button clears it in the controller.
TEST_F(MainWindowTest, TheToastShowsTheControllersMessageAndClosesOnItsButton) {
    ui_->root()->setProperty("currentTab", 0);
    c().clearCurrentThreadChat(); // reports through the toast
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("globalToastBar")); }));
    EXPECT_EQ(ui_->property("globalToastLbl", "text").toString(), c().lastToast());
    EXPECT_GE(ui_->item(QStringLiteral("globalToastBar"))->height(), 34);
    EXPECT_TRUE(ui_->property("globalToastTimer", "running").toBool());
    ui_->screenshot(QStringLiteral("main-toast"));
    ASSERT_TRUE(ui_->click(QStringLiteral("toastCloseBtn")));
    EXPECT_TRUE(c().lastToast().isEmpty());
    EXPECT_FALSE(ui_->shown(QStringLiteral("globalToastBar")));
}

// The toast lies 6 px under the tab bar, or under the disconnected banner while that is shown;
// a short text makes one 34 px line, a long one wraps and the card grows; every toast, a
// repeated text included, starts its 4 s again; it is drawn above an open dialog's dimming.
TEST_F(MainWindowTest, TheToastSitsUnderTheTabBarGrowsWithItsTextAndLiesAboveDialogs) {
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
    QQuickItem* toast = ui_->item(QStringLiteral("globalToastBar"));
    QQuickItem* tabBar = ui_->item(QStringLiteral("topNavBar"));
    QObject* timer = ui_->object(QStringLiteral("globalToastTimer"));
    ASSERT_TRUE(toast && tabBar && timer);
    const qreal tabBarBottom = windowY(tabBar) + tabBar->height();

    c().showToast(QStringLiteral("已复制到剪贴板"), false);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return MainWindowDriver::shown(toast); }));
    // The card is made with the first toast.
    QObject* card = ui_->object(QStringLiteral("globalToastCard"));
    QObject* label = ui_->object(QStringLiteral("globalToastLbl"));
    ASSERT_TRUE(card && label);
    ASSERT_TRUE(ui_->shown(QStringLiteral("disconnectedBanner")));
    EXPECT_EQ(windowY(toast), tabBarBottom + 38 + 6);
    EXPECT_EQ(toast->height(), 34);
    EXPECT_EQ(colour(card), QColor(QStringLiteral("#F21E293B")));
    EXPECT_EQ(colour(label), QColor(QStringLiteral("#F8FAFC")));
    // The driven part of the 4 s: stopped by hand, the same text set again starts it anew.
    timer->setProperty("running", false);
    c().showToast(QStringLiteral("已复制到剪贴板"), false);
    EXPECT_TRUE(timer->property("running").toBool());
    timer->setProperty("running", false);

    const QString failure =
        QStringLiteral("脚本执行出错（已自动回滚画板）：第 12 行引用了不存在的图层「刀线」，"
                       "请确认图层名称后重试，或在胶囊参数中改用当前选中的对象");
    c().showToast(failure, true);
    timer->setProperty("running", false);
    EXPECT_EQ(label->property("text").toString(), failure);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return label->property("lineCount").toInt() >= 2; }));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        return toast->height() == label->property("implicitHeight").toReal() + 12;
    })) << toast->height();
    EXPECT_GT(toast->height(), 34);
    EXPECT_EQ(colour(card), QColor(QStringLiteral("#FEF2F2")));
    EXPECT_EQ(colour(label), QColor(QStringLiteral("#B91C1C")));

    // A message of many lines grows the card only so far: twice as many lines cover no more.
    const auto heightFor = [&](int lines) {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text.append(
                QStringLiteral("无法保存「capsules/c%1.json」：请检查磁盘空间和胶囊库文件夹的写入权限")
                    .arg(i));
        c().showToast(text.join(QLatin1Char('\n')), true);
        timer->setProperty("running", false);
        EXPECT_TRUE(MainWindowDriver::waitFor([&] {
            return toast->height() == label->property("implicitHeight").toReal() + 12;
        })) << lines;
        EXPECT_TRUE(label->property("truncated").toBool()) << lines;
        return toast->height();
    };
    const qreal bounded = heightFor(10);
    EXPECT_EQ(heightFor(20), bounded);
    EXPECT_LT(bounded, ui_->window()->height() / 2);
    c().showToast(failure, true);
    timer->setProperty("running", false);

    // Over the thread switcher and its dimming the card keeps its own fill.
    const QImage before = ui_->window()->grabWindow();
    const QPointF cornerPoint(2, ui_->window()->height() - 3);
    const QRgb clearCorner = before.pixel(nearestDevicePixel(before, cornerPoint));
    // The toast keeps the clicks on it: the click closes it to reach the button, and it comes
    // back over the open dialog.
    ASSERT_TRUE(ui_->click(QStringLiteral("threadSwitchBtn")));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->property("threadSwitcherPopup", "opened").toBool(); }));
    c().showToast(failure, true);
    timer->setProperty("running", false);
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return MainWindowDriver::shown(qobject_cast<QQuickItem*>(card)); }));
    const QPoint inCard = toast->mapToScene(QPointF(4, toast->height() / 2)).toPoint();
    const QPoint dimmed = ui_->item(QStringLiteral("threadSwitchBtn"))->mapToScene(QPointF(2, 2)).toPoint();
    const QImage picture = ui_->window()->grabWindow();
    EXPECT_EQ(QColor(picture.pixel(nearestDevicePixel(picture, inCard))), QColor(QStringLiteral("#FEF2F2")));
    EXPECT_LT(QColor(picture.pixel(nearestDevicePixel(picture, dimmed))).red(), 0xF0)
        << "the window behind the dialog is dimmed";
    EXPECT_EQ(picture.pixel(nearestDevicePixel(picture, cornerPoint)), clearCorner)
        << "the dimming keeps the window's clear corners clear";
    ui_->screenshot(QStringLiteral("main-toast-over-dialog"));
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return !ui_->property("threadSwitcherPopup", "opened").toBool(); }));

    // On the home page the banner is gone and the toast moves up by its height.
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn3")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return windowY(toast) == tabBarBottom + 6; }))
        << windowY(toast);
}

// The window is a frameless panel with clear rounded corners: a dialog's dimming is rounded as
// the panel is, or the corners would show as dark squares over the desktop behind.
TEST_F(MainWindowTest, EveryDialogsDimmingLeavesTheClearCornersClear) {
    const QImage before = ui_->window()->grabWindow();
    const qreal w = ui_->window()->width();
    const qreal h = ui_->window()->height();
    const QList<QPointF> corners{{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}};
    const auto checkCorners = [&](QObject* popup) {
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->property("modal").toBool());
        if (!popup->property("opened").toBool()) QMetaObject::invokeMethod(popup, "open");
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return popup->property("opened").toBool(); }));
        const QImage dimmed = ui_->window()->grabWindow();
        for (const QPointF& corner : corners)
            EXPECT_EQ(QColor(dimmed.pixel(nearestDevicePixel(dimmed, corner))),
                      QColor(before.pixel(nearestDevicePixel(before, corner))))
                << "corner " << corner.x() << "," << corner.y();
        QMetaObject::invokeMethod(popup, "close");
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !popup->property("visible").toBool(); }));
    };
    for (const char* name : {"wechatLoginPopup", "usageStatsPopup", "onboardingDialog", "adapterSetupDialog",
                             "appUpdatePopup", "threadSwitcherPopup", "revisionsPopup",
                             "quickChipsSettingsPopup", "clearChatConfirmPopup", "execLogPopup"}) {
        SCOPED_TRACE(name);
        checkCorners(ui_->dialog(QString::fromLatin1(name)));
    }
    // The two a tab makes for itself: the script import of the shelf and the picture preview of
    // the image tab.
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn2")));
    ASSERT_TRUE(ui_->click(QStringLiteral("importJsxBtn")));
    {
        SCOPED_TRACE("jsxImportDialog");
        checkCorners(ui_->object(QStringLiteral("jsxImportDialog")));
    }
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn1")));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->object(QStringLiteral("previewPopup")) != nullptr; }));
    {
        SCOPED_TRACE("previewPopup");
        checkCorners(ui_->object(QStringLiteral("previewPopup")));
    }
}

// A prompt put into the composer from elsewhere (the onboarding guide) switches to the chat,
// replaces what was typed there and stays unsent with the cursor at its end; the mission
// banner then stands above the conversation until "完成", hidden while a capsule thread shows.
TEST_F(MainWindowTest, APrefilledPromptOpensTheChatAndItsMissionBannerStaysUntilDone) {
    // From the shelf, before the chat tab was ever shown.
    ASSERT_EQ(currentTab(), 2);
    c().prefillOnboardingFirstCommand(QStringLiteral("替换专色 185C"), QStringLiteral("换色"));
    EXPECT_EQ(currentTab(), 0);
    ASSERT_NE(ui_->waitShown(QStringLiteral("promptEdit")), nullptr);
    EXPECT_EQ(composerText(), QStringLiteral("替换专色 185C"));

    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral(" typed after"));
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn3")));
    ASSERT_EQ(currentTab(), 3);

    c().prefillOnboardingFirstCommand(QStringLiteral("  外扩 3mm 刀线 "), QStringLiteral(" 第一次外扩 "));
    EXPECT_EQ(currentTab(), 0);
    QQuickItem* edit = ui_->waitShown(QStringLiteral("promptEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(composerText(), QStringLiteral("外扩 3mm 刀线"));
    EXPECT_EQ(edit->property("cursorPosition").toInt(), composerText().size());
    EXPECT_TRUE(edit->hasActiveFocus());
    EXPECT_TRUE(c().messages().isEmpty()) << "nothing is sent";
    QQuickItem* banner = ui_->waitShown(QStringLiteral("missionBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(ui_->property("missionLbl", "text").toString(),
              QStringLiteral("首条印前指令体验：「第一次外扩」· 可一键撤销对比，或点「固化为胶囊」复用"));
    EXPECT_EQ(colour(banner), QColor(QStringLiteral("#F0FDF4")));
    EXPECT_TRUE(ui_->shown(QStringLiteral("missionDoneBtn")));
    ui_->screenshot(QStringLiteral("main-chat-mission-banner"));

    ASSERT_FALSE(c().createBlankCapsuleThread(QStringLiteral("标尺胶囊")).isEmpty());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !MainWindowDriver::shown(banner); }));
    c().switchToFreeChat();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return MainWindowDriver::shown(banner); }));
    ASSERT_TRUE(ui_->click(QStringLiteral("missionDoneBtn")));
    EXPECT_TRUE(c().property("onboardingActiveMission").toString().isEmpty());
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !MainWindowDriver::shown(banner); }));
}

// The first command sent while logged out starts no run: the chat asks for the login, and the
// mission banner shows no success for it; a prefill afterwards shows its note at once.
TEST_F(MainWindowTest, AFirstCommandThatStartsNoRunShowsNoSuccessBanner) {
    ASSERT_FALSE(c().property("loggedIn").toBool());
    c().startOnboardingFirstCommand(QStringLiteral("外扩 3mm 刀线"), QStringLiteral("第一次外扩"));
    EXPECT_EQ(currentTab(), 0);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        for (const QVariant& m : c().messages())
            if (m.toMap().value("title").toString() == QStringLiteral("请先微信扫码登录")) return true;
        return false;
    }));
    ASSERT_NE(ui_->waitShown(QStringLiteral("promptEdit")), nullptr);
    EXPECT_EQ(c().property("onboardingActiveMission").toString(), QStringLiteral("第一次外扩"));
    EXPECT_FALSE(c().busy());
    EXPECT_FALSE(ui_->shown(QStringLiteral("missionBanner")))
        << ui_->property("missionLbl", "text").toString().toStdString();

    c().prefillOnboardingFirstCommand(QStringLiteral("替换专色 185C"), QStringLiteral("换色"));
    ASSERT_NE(ui_->waitShown(QStringLiteral("missionBanner")), nullptr);
    EXPECT_EQ(ui_->property("missionLbl", "text").toString(),
              QStringLiteral("首条印前指令体验：「换色」· 可一键撤销对比，或点「固化为胶囊」复用"));
}

// With auto-hide on and a host found, the window is shown while the host is in front and
// hidden while another program is; sent to the tray it stays hidden whatever comes to the
// front, until a show path brings it back.
TEST_F(MainWindowTest, TheWindowFollowsTheHostUntilItIsSentToTheTray) {
    QQuickWindow* w = ui_->window();
    tesk::platform::FakeDesktop& desktop = ui_->desktop();
    auto program = [&](int pid, const char* image) {
        tesk::platform::FakeDesktop::WindowSpec spec;
        spec.processId = pid;
        spec.imagePath = image;
        spec.rect = {0, 0, 1600, 1000};
        return desktop.createWindow(spec);
    };
    const auto host =
        program(4100, "C:\\Program Files\\Adobe\\Adobe Illustrator 2025\\Support Files\\Contents\\"
                      "Windows\\Illustrator.exe");
    const auto other = program(4200, "C:\\Windows\\System32\\notepad.exe");

    desktop.activate(other);
    EXPECT_TRUE(w->isVisible()) << "auto-hide is off";
    ui_->tracker().setAutoHideEnabled(true);
    desktop.activate(other);
    EXPECT_TRUE(w->isVisible()) << "no host found yet";
    desktop.activate(host);
    EXPECT_TRUE(w->isVisible());
    desktop.activate(other);
    EXPECT_FALSE(w->isVisible());
    desktop.activate(host);
    EXPECT_TRUE(w->isVisible());

    ASSERT_TRUE(ui_->click(QStringLiteral("closeBtn")));
    EXPECT_FALSE(w->isVisible());
    desktop.activate(other);
    desktop.activate(host);
    EXPECT_FALSE(w->isVisible()) << "the tray keeps it hidden";

    // The controller asking for the chat brings it back on the chat tab, and following resumes.
    emit c().requestFocusChatWindow();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(ui_->root()->property("hiddenToTray").toBool());
    EXPECT_EQ(currentTab(), 0);
    desktop.activate(other);
    EXPECT_FALSE(w->isVisible());
    desktop.activate(host);
    EXPECT_TRUE(w->isVisible());
}

// The recall keeps the prompts sent from the composer without repeated neighbours and at most
// 50 of them; recording a send ends a walk through the recall, a repeat of the newest included,
// while a blank one changes nothing.
TEST_F(MainWindowTest, TheRecallKeepsFiftySentPromptsAndASendEndsItsWalk) {
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("promptEdit")));
    auto history = [&] {
        const QVariant v = chatProperty("promptHistory");
        return v.metaType() == QMetaType::fromType<QJSValue>()
                   ? v.value<QJSValue>().toVariant().toStringList()
                   : v.toStringList();
    };
    callChat("recordSentPrompt", QStringLiteral("外扩 3mm 刀线"));
    callChat("recordSentPrompt", QStringLiteral(" 外扩 3mm 刀线 "));
    EXPECT_EQ(history(), QStringList{QStringLiteral("外扩 3mm 刀线")});
    for (int i = 1; i <= 51; ++i)
        callChat("recordSentPrompt", QStringLiteral("第 %1 条").arg(i));
    const QStringList kept = history();
    ASSERT_EQ(kept.size(), 50);
    EXPECT_EQ(kept.first(), QStringLiteral("第 2 条"));
    EXPECT_EQ(kept.last(), QStringLiteral("第 51 条"));

    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->key(Qt::Key_Up);
    ui_->key(Qt::Key_Up);
    EXPECT_EQ(composerText(), QStringLiteral("第 50 条"));
    EXPECT_EQ(chatProperty("promptHistoryIdx").toInt(), 48);
    callChat("recordSentPrompt", QStringLiteral("   "));
    EXPECT_EQ(chatProperty("promptHistoryIdx").toInt(), 48) << "a blank record changes nothing";
    callChat("recordSentPrompt", QStringLiteral("第 51 条"));
    EXPECT_EQ(chatProperty("promptHistoryIdx").toInt(), -1);
    EXPECT_EQ(history().size(), 50);
    EXPECT_EQ(
        callChat("cleanPromptForHistory", QStringLiteral("配色\n[已附带 1 张剪贴板参考图]  ")).toString(),
        QStringLiteral("配色"));
}

// Ctrl+V of a copied web page (text and an image) inserts the text and attaches nothing; the
// paste button takes the image; Ctrl+Shift+V inserts the text alone.
TEST_F(MainWindowTest, CtrlVPastesTheTextOfTextWithAnImageAndThePasteButtonTakesTheImage) {
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(37, 99, 235));
    auto copyPage = [&] {
        auto* mime = new QMimeData;
        mime->setText(QStringLiteral("专色 185C"));
        mime->setImageData(picture);
        QGuiApplication::clipboard()->setMimeData(mime);
    };
    copyPage();
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(composerText(), QStringLiteral("专色 185C"));
    EXPECT_TRUE(c().pastedImageDataUrl().isEmpty());

    ASSERT_TRUE(ui_->click(QStringLiteral("pasteImgBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("pastedImageStrip")));
    EXPECT_TRUE(c().pastedImageDataUrl().startsWith(QStringLiteral("data:image/jpeg;base64,")));
    EXPECT_EQ(composerText(), QStringLiteral("专色 185C"));
    ui_->screenshot(QStringLiteral("main-composer-pasted-page"));

    c().clearPastedImage();
    copyPage();
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->key(Qt::Key_A, Qt::ControlModifier);
    ui_->key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(composerText(), QStringLiteral("专色 185C"));
    EXPECT_TRUE(c().pastedImageDataUrl().isEmpty());
}

// The command button opens the spotlight bar and never closes it; the global hotkey toggles
// it; sending the window to the tray hides the bar too.
TEST_F(MainWindowTest, TheCommandButtonOpensTheSpotlightBarAndTheHotkeyTogglesIt) {
    ASSERT_TRUE(ui_->click(QStringLiteral("cmdBtn")));
    auto* bar = qobject_cast<QWindow*>(ui_->object(QStringLiteral("spotlight")));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_TRUE(ui_->click(QStringLiteral("cmdBtn")));
    EXPECT_TRUE(bar->isVisible()) << "a second click leaves it open";

    ASSERT_TRUE(ui_->tracker().setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K")));
    const auto keys = tesk::platform::kModControl | tesk::platform::kModAlt;
    ASSERT_TRUE(ui_->desktop().press(keys, 'K'));
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(ui_->desktop().press(keys, 'K'));
    EXPECT_TRUE(bar->isVisible());

    ASSERT_TRUE(ui_->click(QStringLiteral("closeBtn")));
    EXPECT_FALSE(ui_->window()->isVisible());
    EXPECT_FALSE(bar->isVisible());
}

// The onboarding guide closes the plug-in setup dialog; a request for the setup dialog while
// the guide is open is dropped, and nothing opens when the guide closes afterwards.
TEST_F(MainWindowTest, ASetupRequestWhileTheGuideIsOpenIsDropped) {
    auto open = [&](const char* name) { return ui_->property(QString::fromLatin1(name), "opened").toBool(); };
    emit c().requestOpenAdapterSetupDialog(QStringLiteral("install"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return open("adapterSetupDialog"); }));
    EXPECT_EQ(ui_->property("adapterSetupDialog", "reason").toString(), QStringLiteral("install"));
    emit c().requestOpenOnboarding();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return open("onboardingDialog"); }));
    EXPECT_FALSE(open("adapterSetupDialog"));

    emit c().requestOpenAdapterSetupDialog(QStringLiteral("update"));
    EXPECT_FALSE(open("adapterSetupDialog"));
    ui_->screenshot(QStringLiteral("main-onboarding-open"));
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !open("onboardingDialog"); }));
    EXPECT_FALSE(open("adapterSetupDialog")) << "dropped, not deferred";
    EXPECT_EQ(ui_->property("adapterSetupDialog", "reason").toString(), QStringLiteral("install"));
}

// Without a host, "立即连接" and the header pill first ask the controller to connect and, when
// that fails, open the plug-in setup dialog with the reason "user_connect".
TEST_F(MainWindowTest, TheConnectButtonsOpenThePlugInSetupWhenNoHostAnswers) {
    EXPECT_EQ(ui_->property("statusPill", "text").toString(), QStringLiteral("未连接"));
    EXPECT_EQ(ui_->property("statusPill", "iconColor").value<QColor>(), QColor(QStringLiteral("#D97706")))
        << "the dot";
    for (const char* button : {"quickConnectBtn", "statusPill"}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(ui_->click(QString::fromLatin1(button)));
        ASSERT_TRUE(MainWindowDriver::waitFor(
            [&] { return ui_->property("adapterSetupDialog", "opened").toBool(); }));
        EXPECT_EQ(ui_->property("adapterSetupDialog", "reason").toString(), QStringLiteral("user_connect"));
        EXPECT_EQ(currentTab(), 2) << "the pill leads home only while connected";
        ui_->key(Qt::Key_Escape);
        ASSERT_TRUE(MainWindowDriver::waitFor(
            [&] { return !ui_->property("adapterSetupDialog", "opened").toBool(); }));
    }
}

// The frame's labels are drawn by their buttons' faces, not Texts: each still reads out as what it
// shows.
TEST_F(MainWindowTest, TheFramesDrawnLabelsReadOutAsTheirWords) {
    const auto nameOf = [&](const char* objectName) {
        QAccessibleInterface* access =
            QAccessible::queryAccessibleInterface(ui_->item(QString::fromLatin1(objectName)));
        return access != nullptr ? access->text(QAccessible::Name) : QStringLiteral("(none)");
    };
    const std::pair<const char*, QString> buttons[] = {
        {"tabBtn0", QStringLiteral("对话")},      {"tabBtn1", QStringLiteral("生图")},
        {"tabBtn3", QStringLiteral("首页")},      {"cmdBtn", QStringLiteral("指令")},
        {"statusPill", QStringLiteral("未连接")}, {"quickConnectBtn", QStringLiteral("立即连接")},
    };
    for (const auto& [objectName, words] : buttons)
        EXPECT_EQ(nameOf(objectName), words) << objectName;
    // The shelf's tab carries its count badge.
    const QString badge = ui_->property("tabBtn2", "badge").toString();
    EXPECT_EQ(nameOf("tabBtn2"), badge.isEmpty() ? QStringLiteral("胶囊") : QStringLiteral("胶囊 ") + badge);
    QAccessibleInterface* message =
        QAccessible::queryAccessibleInterface(ui_->item(QStringLiteral("disconnectedMessage")));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->role(), QAccessible::StaticText);
    EXPECT_EQ(message->text(QAccessible::Name), QStringLiteral("未连接设计软件"));
    // The shelf search's field describes itself with the hint its box draws, as a text field
    // does with its placeholder.
    QAccessibleInterface* field =
        QAccessible::queryAccessibleInterface(ui_->item(QStringLiteral("searchField")));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(field->text(QAccessible::Description), QStringLiteral("搜索胶囊..."));
}

// The strip counts what the thread holds: the records button is 26 px wide and says so while
// there are none, wider with the count in its badge and tooltip once there are; records alone
// leave the conversation empty (hero, no clear button, no chips); the thread button counts the
// free chats.
TEST_F(MainWindowTest, TheThreadStripCountsRecordsAndSessions) {
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
    QQuickItem* records = ui_->waitShown(QStringLiteral("execLogBtn"));
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->width(), 26);
    EXPECT_FALSE(ui_->shown(QStringLiteral("execCountLbl")));
    EXPECT_EQ(records->property("toolTipText").toString(), QStringLiteral("脚本执行记录"));
    EXPECT_EQ(ui_->property("threadSwitchBtn", "toolTipText").toString(),
              QStringLiteral("切换对话（共 1 个）"));

    for (int i = 0; i < 3; ++i)
        c().appendThreadMessage({{"role", "system"}, {"title", QStringLiteral("运行 %1").arg(i)}},
                                "__active__");
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("execCountLbl")); }));
    EXPECT_EQ(ui_->property("execCountLbl", "text").toString(), QStringLiteral("3"));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return records->width() > 26; }));
    EXPECT_EQ(records->property("toolTipText").toString(), QStringLiteral("脚本执行记录（3 条）"));
    EXPECT_TRUE(ui_->shown(QStringLiteral("chatHero")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("clearChatBtn")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("quickChipsRow")));
    ASSERT_TRUE(ui_->hover(records));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] {
        return colour(ui_->object(QStringLiteral("execCountBadge"))) == QColor(QStringLiteral("#2563EB"));
    }));
    ui_->screenshot(QStringLiteral("main-strip-records-only"));

    c().appendThreadMessage({{"role", "user"}, {"body", QStringLiteral("外扩 3mm 刀线")}}, "__active__");
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("clearChatBtn")));
    EXPECT_EQ(ui_->property("clearChatBtn", "toolTipText").toString(), QStringLiteral("清空当前对话"));
    EXPECT_TRUE(ui_->shown(QStringLiteral("quickChipsRow")));
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(c().createNewFreeChat().isEmpty());
        c().appendThreadMessage({{"role", "user"}, {"body", QStringLiteral("第 %1 个").arg(i)}},
                                "__active__");
    }
    EXPECT_EQ(ui_->property("threadSwitchBtn", "toolTipText").toString(),
              QStringLiteral("切换对话（共 3 个）"));
}

// Each switch to the image tab refreshes its canvas context once; other switches and a click
// on the tab already shown do not.
TEST_F(MainWindowTest, SwitchingToTheImageTabRefreshesItsCanvasContextOnce) {
    QSignalSpy refreshed(c().imageGenManager(), &ImageGenManager::canvasContextChanged);
    const std::pair<const char*, int> clicks[] = {
        {"tabBtn0", 0}, {"tabBtn1", 1}, {"tabBtn1", 1}, {"tabBtn3", 1},
        {"tabBtn2", 1}, {"tabBtn1", 2}, {"tabBtn0", 2},
    };
    for (const auto& [tab, count] : clicks) {
        ASSERT_TRUE(ui_->click(QString::fromLatin1(tab)));
        EXPECT_EQ(refreshed.count(), count) << tab;
    }
}

// The update banner beside the real updater and tesk-cloud's releases: the finding of a check,
// the dismissal until the next finding, its texts while the installer downloads and once it is
// ready, the home tab's warning badge, and a required release that cannot be dismissed and
// opens the update dialog at once.
TEST_F(MainWindowTest, TheUpdateBannerFollowsTheUpdaterUntilDismissed) {
    auto release = [&](const QString& version, const QByteArray& releaseJson) {
        const QString folder = tempPath("cloud/releases/" + version);
        QDir().mkpath(folder);
        writeFile(folder + "/TESK-Setup-" + version + "-win-x64.exe",
                  "#!/bin/sh\nexit 0\n" + QByteArray(600000, '#'));
        if (!releaseJson.isEmpty()) writeFile(folder + "/release.json", releaseJson);
    };
    release("2.4.0", {});
    // A paced transfer of six seconds, so the banner is seen while it downloads.
    cloud::testing::CloudServiceProcess cloud(cloud::testing::CloudServiceOptions{
        .dataDir = tempPath("cloud"), .extraArgs = {"--release-transfer", "slow:100000"}});
    QString error;
    ASSERT_TRUE(cloud.start(&error)) << error.toStdString();
    // The updater takes the service's address when the controller is made.
    ui_.reset();
    controller_.reset();
    qputenv("TESK_CLOUD_BASE_URL", cloud.baseUrl().toUtf8());
    controller_ = makeController();
    qunsetenv("TESK_CLOUD_BASE_URL");
    ui_ = std::make_unique<MainWindowDriver>(c());
    ASSERT_TRUE(ui_->load()) << ui_->warnings().join('\n').toStdString();
    AppUpdater& updater = *c().updater();
    // The silent check the controller makes after its start.
    auto check = [&] {
        updater.checkForUpdates(true);
        return MainWindowDriver::waitFor([&] { return !updater.checking(); });
    };
    auto status = [&] { return ui_->property("updateStatusLbl", "text").toString(); };
    auto dialogOpen = [&] { return ui_->property("appUpdatePopup", "opened").toBool(); };

    ASSERT_TRUE(check());
    QQuickItem* banner = ui_->waitShown(QStringLiteral("updateBanner"));
    ASSERT_NE(banner, nullptr) << updater.statusText().toStdString();
    EXPECT_EQ(banner->height(), 36);
    EXPECT_EQ(status(), QStringLiteral("发现新版客户端 v2.4.0"));
    // The version is the service's text: shown as written, never laid out as markup.
    EXPECT_EQ(ui_->property("updateStatusLbl", "textFormat").toInt(), int(Qt::PlainText));
    // The seeded shelf: seven starters and the 31 built-ins, the die-cut line counted once.
    EXPECT_EQ(ui_->property("badgeLbl", "text").toString(), QStringLiteral("37"));
    EXPECT_EQ(ui_->objects(QStringLiteral("badgeLbl")).last()->property("text").toString(),
              QStringLiteral("更新"));
    ui_->screenshot(QStringLiteral("main-update-banner"));

    ASSERT_TRUE(ui_->click(QStringLiteral("dismissUpdateBtn")));
    EXPECT_FALSE(MainWindowDriver::shown(banner));
    ASSERT_TRUE(check());
    EXPECT_TRUE(MainWindowDriver::shown(banner)) << "the next finding brings it back";
    EXPECT_FALSE(dialogOpen()) << "an update that is not required waits for the click";

    updater.startDownload();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return updater.downloadProgress() > 0.02; }));
    const int percent = int(std::floor(updater.downloadProgress() * 100 + 0.5));
    EXPECT_EQ(status(), QStringLiteral("正在下载 v2.4.0 (%1%)").arg(percent));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return updater.downloadedReady(); }, 30000))
        << updater.statusText().toStdString();
    EXPECT_EQ(status(), QStringLiteral("v2.4.0 已下载就绪，可立即升级"));
    // Opened from the banner while typing a prompt; after Escape the typing goes on there.
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
    QQuickItem* composer = ui_->waitShown(QStringLiteral("promptEdit"));
    ASSERT_NE(composer, nullptr);
    ASSERT_TRUE(ui_->click(composer));
    ui_->type(QStringLiteral("abc"));
    // A button reached by Tab before Escape neither keeps the composer from its keys nor
    // takes the first Space of the next opening.
    ASSERT_TRUE(ui_->click(QStringLiteral("openAppUpdateBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor(dialogOpen));
    ASSERT_TRUE(ui_->tabTo(QStringLiteral("updateCloseBtn")));
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !dialogOpen(); }));
    ui_->type(QStringLiteral("d"));
    EXPECT_EQ(composer->property("text").toString(), QStringLiteral("abcd"));
    ASSERT_TRUE(ui_->click(QStringLiteral("openAppUpdateBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor(dialogOpen));
    ui_->key(Qt::Key_Space);
    EXPECT_TRUE(dialogOpen()) << "Space closed the popup by the button reached at its last opening";
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !dialogOpen(); }));
    ui_->type(QStringLiteral("e"));
    EXPECT_EQ(composer->property("text").toString(), QStringLiteral("abcde"));

    ASSERT_TRUE(ui_->click(QStringLiteral("dismissUpdateBtn")));
    EXPECT_FALSE(MainWindowDriver::shown(banner));
    release("2.5.0", R"({"minRequiredVersion": "2.0.0"})");
    ASSERT_TRUE(check());
    ASSERT_TRUE(updater.mandatory()) << updater.statusText().toStdString();
    EXPECT_TRUE(MainWindowDriver::shown(banner)) << "a required update cannot be dismissed";
    EXPECT_EQ(status(), QStringLiteral("发现新版客户端 v2.5.0（必需）"));
    EXPECT_FALSE(ui_->shown(QStringLiteral("dismissUpdateBtn")));
    EXPECT_TRUE(MainWindowDriver::waitFor(dialogOpen)) << "a required update opens the update dialog";
}

// Every message Qt prints while it lives (the engine's warnings included, also once the engine
// is gone); the handler before it is put back after.
class PrintedMessages {
public:
    PrintedMessages() : previous_(qInstallMessageHandler(&PrintedMessages::keep)) { current_ = this; }
    ~PrintedMessages() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    PrintedMessages(const PrintedMessages&) = delete;
    PrintedMessages& operator=(const PrintedMessages&) = delete;
    const QStringList& lines() const { return lines_; }

private:
    static void keep(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (current_ != nullptr) current_->lines_ << message;
    }
    static inline PrintedMessages* current_ = nullptr;
    QtMessageHandler previous_;
    QStringList lines_;
};

// Everything the program asks of a main window: the controller's requests, the updater's news
// and, while the tracker is there, the host tracker's.
void askEverythingOfTheWindow(TeskController& c, HostWindowTracker* tracker) {
    c.showToast(QStringLiteral("已复制到剪贴板"), false);
    emit c.actionExecuted();
    emit c.requestSwitchToChatTab();
    emit c.requestFocusChatWindow();
    emit c.requestOpenLoginModal();
    emit c.accountChanged();
    emit c.requestOpenOnboarding();
    emit c.requestOpenAdapterSetupDialog(QStringLiteral("user_connect"));
    emit c.requestPrefillChatPrompt(QStringLiteral("外扩 3mm 刀线"));
    emit c.updater()->updateFound(QStringLiteral("9.9.9"), true);
    if (tracker != nullptr) {
        emit tracker->spotlightHotkeyPressed();
        emit tracker->hostStateChanged();
    }
    QCoreApplication::processEvents();
}

// The window's connections to the program end with the window: once it is gone (its engine
// still there, or gone with it), what the program asks reaches nothing of it and prints nothing,
// and a new window beside the same controller hears each request once.
TEST_F(MainWindowTest, AGoneWindowHearsNothingMoreOfTheProgram) {
    PrintedMessages printed;
    delete ui_->window();
    ASSERT_EQ(ui_->window(), nullptr);
    askEverythingOfTheWindow(c(), &ui_->tracker());
    EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();

    auto second = std::make_unique<MainWindowDriver>(c());
    ASSERT_TRUE(second->load()) << second->warnings().join('\n').toStdString();
    second.reset();
    askEverythingOfTheWindow(c(), nullptr);
    EXPECT_TRUE(printed.lines().isEmpty()) << printed.lines().join('\n').toStdString();

    // A window made after both hears the controller as the only window would.
    MainWindowDriver third(c());
    ASSERT_TRUE(third.load()) << third.warnings().join('\n').toStdString();
    third.root()->setProperty("currentTab", 2);
    emit c().requestSwitchToChatTab();
    EXPECT_EQ(third.root()->property("currentTab").toInt(), 0);
    EXPECT_TRUE(third.warnings().isEmpty()) << third.warnings().join('\n').toStdString();
    EXPECT_TRUE(printed.lines().isEmpty()) << printed.lines().join('\n').toStdString();
}

// The shelf shortcuts run their capsule from the window, but not while the home page records a
// new spotlight shortcut: only the second of two presses runs it.
TEST_F(MainWindowTest, ShelfShortcutsRunTheirCapsuleUnlessAShortcutIsBeingRecorded) {
    ASSERT_FALSE(c().shelf()
                     ->upsertCapsule({{"id", "k4"}, {"name", "刀线"}, {"code", "1;"}}, "grp-local", QString())
                     .isEmpty());
    ASSERT_TRUE(c().setCapsuleShortcut("k4", "Ctrl+Shift+4"));
    const qsizetype before = c().messages().size();
    ui_->root()->setProperty("recordingSpotlightShortcut", true);
    ui_->key(Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier);
    ui_->root()->setProperty("recordingSpotlightShortcut", false);
    ui_->key(Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier);
    // Without a host the run ends at once with its error record in the shown thread.
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c().messages().size() > before; }));
    EXPECT_EQ(c().messages().size(), before + 1);
    EXPECT_EQ(c().lastToast(), QStringLiteral("未连接设计软件，请先点击「立即连接」"));
}

} // namespace
} // namespace tesk::desktop::testing
