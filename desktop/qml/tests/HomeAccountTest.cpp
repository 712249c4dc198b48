// The home tab's account card and the WeChat login popup against the real tesk-cloud: the QR
// code read from the screen and confirmed as a phone does, the wallet and level after top-ups
// made on the service's pricing page, the referral block and the logout.

#include "HomeTestSupport.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QTest>

namespace tesk::desktop::testing {
namespace {

using tesk::cloud::testing::httpRequest;

class HomeAccountTest : public HomeCloudTest {
protected:
    bool loginOpen() const {
        QObject* popup = ui_->object("wechatLoginPopup");
        return popup && popup->property("opened").toBool();
    }
};

TEST_F(HomeAccountTest, LoginByScanningTheShownCode) {
    ASSERT_TRUE(start());
    EXPECT_TRUE(ui_->shown("loggedOutView"));
    EXPECT_FALSE(ui_->shown("loggedInView"));
    EXPECT_FALSE(ui_->shown("homeAdapterUpdateBtn"));
    ui_->screenshot("home-logged-out");

    ASSERT_TRUE(ui_->click("wechatSignInBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return loginOpen(); }));
    const QString url = shownQrUrl();
    ASSERT_TRUE(url.startsWith(cloud_->baseUrl() + "/wechat/confirm/")) << url.toStdString();
    EXPECT_EQ(text("qrStatusLbl"), QString::fromUtf8("请使用微信扫一扫登录岚舟账号"));
    ui_->screenshot("home-login-qr");

    ASSERT_TRUE(cloud_->scanOnly(url));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return text("qrStatusLbl") == QString::fromUtf8("已扫码，请在手机微信中点击确认登录"); }));
    ui_->screenshot("home-login-scanned");

    ASSERT_TRUE(cloud_->approve(url, "designer", QString::fromUtf8("林设计")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !loginOpen(); }))
        << "the popup closes itself on the confirmation";
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown("loggedInView"); }));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return text("accountNameLbl") == QString::fromUtf8("林设计"); }));
    EXPECT_EQ(text("accountAvatarLetter"), QString::fromUtf8("林"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown("globalToastBar"); }));
    EXPECT_TRUE(c().lastToast().contains(QString::fromUtf8("欢迎使用岚舟胶囊")) ||
                c().lastToast().contains(QString::fromUtf8("已登录")))
        << c().lastToast().toStdString();
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !c().syncing(); }));
    EXPECT_EQ(text("balanceLbl"), QString::fromUtf8("¥2.00"));
    EXPECT_FALSE(ui_->shown("headerLevelPill")) << "no pill at level 0";
    EXPECT_TRUE(ui_->shown("homeUsageChart"));
    EXPECT_TRUE(text("syncHintLbl").startsWith(QString::fromUtf8("上次同步：")));
    ui_->screenshot("home-logged-in");

    ASSERT_TRUE(ui_->click("logoutIconBtn"));
    EXPECT_FALSE(c().loggedIn());
    EXPECT_TRUE(ui_->shown("loggedOutView"));
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("已退出岚舟账号（本地离线胶囊库不受影响）"));
}

// WeChat names often begin with an emoji or a rare ideograph, each two UTF-16 units: the avatar
// shows that whole character, not half of it.
TEST_F(HomeAccountTest, TheAvatarShowsTheNamesWholeFirstCharacter) {
    ASSERT_TRUE(start());
    const struct {
        const char* account;
        const char* name;
        const char* letter;
    } cases[] = {
        {"petal", "🌸小美", "🌸"},
        {"rare", "𠀋先生", "𠀋"},
        {"plain", "林设计", "林"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.account);
        ASSERT_TRUE(ui_->click("wechatSignInBtn"));
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return loginOpen(); }));
        const QString url = shownQrUrl();
        ASSERT_FALSE(url.isEmpty());
        ASSERT_TRUE(cloud_->approve(url, k.account, QString::fromUtf8(k.name)));
        ASSERT_TRUE(
            MainWindowDriver::waitFor([&] { return text("accountNameLbl") == QString::fromUtf8(k.name); }));
        EXPECT_EQ(text("accountAvatarLetter"), QString::fromUtf8(k.letter));
        EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !c().syncing(); }));
        ASSERT_TRUE(ui_->click("logoutIconBtn"));
        ASSERT_TRUE(ui_->shown("loggedOutView"));
    }
}

// "刷新二维码" replaces the code (the old one no longer signs in); closing while the code waits
// tells the service; the popup shows each phase's placeholder.
TEST_F(HomeAccountTest, RefreshReplacesTheCodeAndClosingCancelsIt) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(ui_->click("wechatSignInBtn"));
    const QString first = shownQrUrl();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(ui_->click("refreshQrBtn"));
    QString second;
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        second = shownQrUrl();
        return !second.isEmpty() && second != first;
    }));
    // The cancel may still be in flight, or noted by the service but not yet handled: wait
    // until the code itself is closed.
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !cloud_->scanOnly(first); }))
        << "the replaced code is gone";
    EXPECT_FALSE(cloud_->approve(first));
    EXPECT_FALSE(c().loggedIn());

    const int cancelsBefore = int(cloud_->recordedRequests("/wechat/cancel").size());
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !loginOpen(); }));
    EXPECT_FALSE(c().qrActive());
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return int(cloud_->recordedRequests("/wechat/cancel").size()) == cancelsBefore + 1; }));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !cloud_->scanOnly(second); }));
    EXPECT_FALSE(cloud_->approve(second));

    // Opened again: a new code; a press outside closes it as the button does.
    ASSERT_TRUE(ui_->click("wechatSignInBtn"));
    EXPECT_FALSE(shownQrUrl().isEmpty());
    ui_->pressOutside();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !loginOpen(); }));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return int(cloud_->recordedRequests("/wechat/cancel").size()) == cancelsBefore + 2; }));
}

// The popup is modal, so the keyboard is all a designer without the mouse has: Tab steps
// through its three buttons without leaving it, and Space presses the one reached.
TEST_F(HomeAccountTest, TabReachesEveryButtonOfThePopupAndSpacePressesIt) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(ui_->click("wechatSignInBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return loginOpen(); }));
    const QString first = shownQrUrl();
    ASSERT_FALSE(first.isEmpty());

    QStringList passed;
    ASSERT_TRUE(ui_->tabTo("accountCenterBtn", 6, &passed)) << passed.join(',').toStdString();
    EXPECT_TRUE(passed.contains("loginCloseBtn")) << passed.join(',').toStdString();
    EXPECT_TRUE(passed.contains("refreshQrBtn")) << passed.join(',').toStdString();
    passed.clear();
    ASSERT_TRUE(ui_->tabTo("refreshQrBtn", 6, &passed)) << passed.join(',').toStdString();
    for (const QString& name : passed)
        EXPECT_TRUE(name == "loginCloseBtn" || name == "refreshQrBtn" || name == "accountCenterBtn")
            << "Tab left the popup for " << name.toStdString();
    ui_->key(Qt::Key_Space);
    QString second;
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        second = shownQrUrl();
        return !second.isEmpty() && second != first;
    })) << "Space on the refresh button gives a new code";
    EXPECT_TRUE(loginOpen());

    ASSERT_TRUE(ui_->tabTo("loginCloseBtn"));
    ui_->key(Qt::Key_Space);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !loginOpen(); }));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !cloud_->scanOnly(second); }))
        << "closed by the keyboard, the waiting code is cancelled as by a click";
}

// A dialog opened again holds no keys left from its last opening: a control reached by Tab
// before Escape takes neither the first Space of the next opening nor its ring on a dialog
// the mouse opened.
TEST_F(HomeAccountTest, ADialogOpenedAgainKeepsNoKeysFromItsLastOpening) {
    ASSERT_TRUE(start());
    const struct {
        const char* popup;
        const char* opener;
        bool signedIn; // the opener is shown signed in (else signed out)
        const char* reached;
    } cases[] = {{"wechatLoginPopup", "wechatSignInBtn", false, "loginCloseBtn"},
                 {"usageStatsPopup", "usageDetailBtn", true, "rangeSeg7"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.popup);
        const QString popup = QString::fromLatin1(k.popup);
        const auto isOpen = [&] { return ui_->property(popup, "opened").toBool(); };
        const auto open = [&] {
            return scrollIntoView(*ui_, ui_->item(k.opener)) && ui_->click(k.opener) &&
                   MainWindowDriver::waitFor(isOpen);
        };
        if (k.signedIn && !c().loggedIn()) {
            ASSERT_TRUE(loginByScan());
        }
        ASSERT_TRUE(open());
        ASSERT_TRUE(ui_->tabTo(k.reached));
        ui_->key(Qt::Key_Escape);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !isOpen(); }));

        ASSERT_TRUE(open());
        EXPECT_FALSE(ui_->item(k.reached)->hasActiveFocus())
            << "the mouse opened it, yet a control holds the keys";
        const int days = ui_->property("usageStatsPopup", "rangeDays").toInt();
        ui_->key(Qt::Key_Space);
        EXPECT_TRUE(isOpen()) << "Space pressed a control the designer did not reach";
        EXPECT_EQ(ui_->property("usageStatsPopup", "rangeDays").toInt(), days);
        ui_->key(Qt::Key_Escape);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !isOpen(); }));
    }
}

TEST_F(HomeAccountTest, AnExpiredCodeAsksForARefreshAndSendsNoCancel) {
    ASSERT_TRUE(start({"--qr-ttl", "1"}));
    ASSERT_TRUE(ui_->click("wechatSignInBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return text("qrStatusLbl") == QString::fromUtf8("二维码已过期，请点击刷新重新扫码"); }));
    EXPECT_FALSE(ui_->shown("qrImage"));
    EXPECT_EQ(text("qrPlaceholderLbl"), QString::fromUtf8("二维码未就绪"));
    ui_->screenshot("home-login-expired");
    const int cancels = int(cloud_->recordedRequests("/wechat/cancel").size());
    ASSERT_TRUE(ui_->click("loginCloseBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !loginOpen(); }));
    // A later request proves the service has seen everything sent before it.
    httpRequest("GET", cloud_->url("/tesk/pricing"));
    EXPECT_EQ(int(cloud_->recordedRequests("/wechat/cancel").size()), cancels);
}

// Every line of the popup is drawn inside its card, the one-line offer under the title included.
TEST_F(HomeAccountTest, ThePopupsTextsStayInsideIt) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(ui_->click("wechatSignInBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return loginOpen(); }));
    QQuickItem* subtitle = ui_->waitShown(QStringLiteral("loginSubtitleLbl"));
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->property("text").toString(),
              QString::fromUtf8("免配置 API Key · 新机器首登立赠 ¥2.00 体验算力金（每机限领一次）"));
    auto* card =
        qobject_cast<QQuickItem*>(ui_->object("wechatLoginPopup")->property("background").value<QObject*>());
    ASSERT_TRUE(card);
    const QRectF inside = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    for (const char* name : {"loginSubtitleLbl", "qrStatusLbl"}) {
        QQuickItem* label = ui_->waitShown(QString::fromLatin1(name));
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->property("lineCount").toInt(), 1) << name;
        // The drawn text, centred in the label's box.
        const double drawn = label->property("contentWidth").toDouble();
        const QRectF text =
            label->mapRectToScene(QRectF((label->width() - drawn) / 2, 0, drawn, label->height()));
        EXPECT_GE(text.left(), inside.left()) << name;
        EXPECT_LE(text.right(), inside.right()) << name;
    }
    ui_->screenshot("home-login-popup");
}

TEST_F(HomeAccountTest, AStartTheServiceRefusesShowsItsMessage) {
    ASSERT_TRUE(start({"--login-closed", QString::fromUtf8("微信登录维护中，请稍后再试")}));
    ASSERT_TRUE(ui_->click("wechatSignInBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c().qrActive() && !c().qrStatus().isEmpty(); }));
    EXPECT_EQ(text("qrStatusLbl"), QString::fromUtf8("微信登录维护中，请稍后再试"));
    EXPECT_EQ(text("qrPlaceholderLbl"), QString::fromUtf8("二维码未就绪"));
    EXPECT_TRUE(c().lastToastIsError());
    EXPECT_EQ(c().lastToast(), text("qrStatusLbl"));
    ui_->screenshot("home-login-refused");
}

// V0, V2 after ¥66.00 of top-ups (the pill's tooltip), V6 and above: each reached through the
// service's pricing page and shown when the window becomes active again.
TEST_F(HomeAccountTest, TopUpsMoveTheLevelPillAndTheBar) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(loginByScan());
    EXPECT_EQ(text("levelPillLbl"), "V0");
    EXPECT_EQ(text("levelTitleLbl"), QString::fromUtf8("未充值 · 累计 ¥0.00"));
    EXPECT_EQ(text("nextLevelHintLbl"), QString::fromUtf8("首充任意金额解锁 V1"));
    EXPECT_EQ(ui_->item("xpBar")->width(), 0);
    ui_->screenshot("home-wallet-v0");

    ASSERT_TRUE(topUpThroughPricingPage("16.00"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c().rechargeLevel() == 1; }));
    ASSERT_TRUE(topUpThroughPricingPage("50"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c().rechargeLevel() == 2; }));
    EXPECT_EQ(text("balanceLbl"), QString::fromUtf8("¥68.00"));
    EXPECT_TRUE(ui_->shown("headerLevelPill"));
    EXPECT_EQ(ui_->shownItem("levelPillLbl")->property("text").toString(), "V2");
    const QString tip = QString::fromUtf8("充值等级 V2 · 进阶创作者\n累计充值 ¥66.00（再充 ¥34.00 升 V3）");
    auto* hover = ui_->item("headerLevelPillHover");
    ASSERT_TRUE(ui_->hover(hover));
    QObject* attached = hover->findChild<QObject*>("levelTip");
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->property("text").toString(), tip);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return attached->property("visible").toBool(); }));
    EXPECT_EQ(ui_->item("walletLevelPill")->property("color").value<QColor>(), QColor("#D1FAE5"));
    // 0.32 of the way from ¥50 to ¥100.
    auto* track = ui_->item("xpTrack");
    EXPECT_TRUE(MainWindowDriver::waitFor(
        [&] { return ui_->item("xpBar")->width() == qRound(track->width() * 0.32); }));
    ui_->screenshot("home-wallet-v2");

    ASSERT_TRUE(topUpThroughPricingPage("934"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c().rechargeLevel() == 6; }));
    EXPECT_EQ(text("nextLevelHintLbl"), QString::fromUtf8("已达满级 V6"));
    EXPECT_EQ(ui_->item("nextLevelHintLbl")->property("color").value<QColor>(), QColor("#D97706"));
    EXPECT_EQ(ui_->item("walletLevelPill")->property("color").value<QColor>(), QColor("#18181B"));
    ASSERT_TRUE(topUpThroughPricingPage("500"));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return c().totalPaidYuanText() == QString::fromUtf8("¥1500.00"); }));
    EXPECT_EQ(c().rechargeLevel(), 6);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return ui_->item("xpBar")->width() == track->width(); }));
    ui_->screenshot("home-wallet-v6");
}

// Copy code and link onto the clipboard, bind by Enter and by the button, the service's
// refusals as error toasts, the field emptied after success and cut at 16 characters.
TEST_F(HomeAccountTest, ReferralCopiesAndBinds) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(loginByScan("friend"));
    const QString friendCode = c().inviteCode();
    ASSERT_EQ(friendCode.size(), 8);
    ASSERT_TRUE(ui_->click("logoutIconBtn"));
    ASSERT_TRUE(loginByScan("designer"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown("inviteCodeLbl"); }));
    EXPECT_EQ(text("inviteCodeLbl"), c().inviteCode());
    EXPECT_EQ(text("referralCountersLbl"), QString::fromUtf8("已邀 0 人 · 获赠 ¥0.00"));

    ASSERT_TRUE(ui_->click("copyCodeBtn"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c().inviteCode());
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("已复制专属邀请码：") + c().inviteCode());
    ASSERT_TRUE(ui_->click("copyLinkBtn"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              cloud_->baseUrl() + "/tesk/download?invite=" + c().inviteCode());
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("已复制邀请链接，发给好友即可赚 ¥2.00 算力金"));

    // The user's own code is refused by the service; the field keeps its text.
    ASSERT_TRUE(ui_->click("inviteCodeInput"));
    ui_->type(c().inviteCode().toLower());
    EXPECT_TRUE(ui_->item("bindInviteBtn")->isEnabled());
    ui_->key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c().referralBinding() && c().lastToastIsError(); }));
    EXPECT_FALSE(c().lastToast().isEmpty());
    EXPECT_EQ(text("inviteCodeInput"), c().inviteCode().toLower());
    const QString ownRefusal = c().lastToast();

    // Unknown code, by the button.
    ui_->item("inviteCodeInput")->setProperty("text", QString());
    ASSERT_TRUE(ui_->click("inviteCodeInput"));
    ui_->type("ZZZZZZZZ");
    ASSERT_TRUE(ui_->click("bindInviteBtn"));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return !c().referralBinding() && c().lastToast() != ownRefusal; }));
    EXPECT_TRUE(c().lastToastIsError());

    // Short texts: the button stays disabled, Enter still asks; blanks send nothing.
    ui_->item("inviteCodeInput")->setProperty("text", QString());
    ASSERT_TRUE(ui_->click("inviteCodeInput"));
    ui_->type(" ABCDE");
    EXPECT_FALSE(ui_->item("bindInviteBtn")->isEnabled());
    ui_->item("inviteCodeInput")->setProperty("text", QString());
    ui_->type("   ");
    const int binds = int(cloud_->recordedRequests("/referral/bind").size());
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("请先输入好友的邀请码"));
    EXPECT_EQ(int(cloud_->recordedRequests("/referral/bind").size()), binds);

    // At most 16 characters.
    ui_->item("inviteCodeInput")->setProperty("text", QString());
    ui_->type("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(text("inviteCodeInput"), "ABCDEFGHIJKLMNOP");

    // The friend's code binds: the field empties, the bound row replaces the bind row.
    ui_->item("inviteCodeInput")->setProperty("text", QString());
    ui_->type(friendCode);
    ASSERT_TRUE(ui_->click("bindInviteBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown("boundCodeRow"); }))
        << c().lastToast().toStdString();
    EXPECT_FALSE(c().lastToastIsError()) << c().lastToast().toStdString();
    EXPECT_EQ(text("inviteCodeInput"), QString());
    EXPECT_FALSE(ui_->shown("bindRow"));
    EXPECT_EQ(text("boundCodeLbl"), QString::fromUtf8("已绑邀请码 ") + friendCode);
    EXPECT_EQ(text("boundStatusLbl"), c().referralBoundStatusText());
    ui_->screenshot("home-referral-bound");
}

// A code typed (and refused) for one account is gone when the next one signs in on this machine.
TEST_F(HomeAccountTest, TheNextAccountFindsTheInviteFieldEmpty) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(loginByScan("ann"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown("inviteCodeInput"); }));
    ASSERT_TRUE(ui_->click("inviteCodeInput"));
    ui_->type("ZZZZZZZZ");
    ui_->key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c().referralBinding() && c().lastToastIsError(); }));
    ASSERT_EQ(text("inviteCodeInput"), "ZZZZZZZZ");
    ASSERT_TRUE(ui_->click("logoutIconBtn"));
    ASSERT_TRUE(loginByScan("ben"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown("inviteCodeInput"); }));
    EXPECT_EQ(text("inviteCodeInput"), QString());
    EXPECT_FALSE(ui_->item("bindInviteBtn")->isEnabled());
}

// The 7/30 switch sets the window's range, which the chart shows and the detail button hands
// to the usage popup.
TEST_F(HomeAccountTest, TheRangeSwitchDrivesTheChartAndThePopup) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(loginByScan());
    QQuickItem* chart = ui_->item("homeUsageChart");
    EXPECT_EQ(chart->property("days").toInt(), 7);
    EXPECT_EQ(ui_->shownCount("usageBarColumn"), 7);
    ASSERT_TRUE(scrollIntoView(*ui_, ui_->shownItem("dayToggleBtn", 1)));
    ASSERT_TRUE(ui_->click(ui_->shownItem("dayToggleBtn", 1)));
    EXPECT_EQ(ui_->root()->property("homeUsageDays").toInt(), 30);
    EXPECT_EQ(chart->property("days").toInt(), 30);
    EXPECT_EQ(ui_->shownCount("usageBarColumn"), 30);
    EXPECT_TRUE(ui_->shownItem("dayToggleBtn", 1)->property("active").toBool());
    ASSERT_TRUE(ui_->click("usageDetailBtn"));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->property("usageStatsPopup", "opened").toBool(); }));
    EXPECT_EQ(ui_->property("usageStatsPopup", "rangeDays").toInt(), 30);
    ui_->screenshot("home-usage-popup-30");

    // The popup's ranges are reached by Tab like its buttons; Space or Enter picks one.
    const struct {
        const char* segment;
        int key;
        int days;
    } picks[] = {{"rangeSeg7", Qt::Key_Space, 7}, {"rangeSeg14", Qt::Key_Return, 14}};
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.segment);
        ASSERT_TRUE(ui_->tabTo(pick.segment));
        ui_->key(pick.key);
        EXPECT_EQ(ui_->property("usageStatsPopup", "rangeDays").toInt(), pick.days);
        EXPECT_TRUE(ui_->property("usageStatsPopup", "opened").toBool());
    }
}

// The sync bar with real shelf capsules: what another machine of the account pushed is pulled
// into this shelf, this machine's own capsule is pushed, and the bar and the toast say so.
TEST_F(HomeAccountTest, SyncPullsTheOtherMachinesCapsulesAndPushesOurs) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(loginByScan());
    EXPECT_TRUE(text("syncHintLbl").endsWith(QString::fromUtf8("· 拉取 0 / 推送 0")))
        << text("syncHintLbl").toStdString();
    const QString own = c().createBlankCapsuleThread(QString::fromUtf8("本机刀线"));
    ASSERT_FALSE(own.isEmpty());
    ASSERT_TRUE(c().saveManualCapsuleCode(own, "doc.selection();"));

    const tesk::cloud::testing::Login other = cloud_->login("designer");
    ASSERT_TRUE(other.ok);
    const QJsonObject remote{
        {"id", "c-remote-1"},
        {"revision", 2},
        {"contentHash", "h-remote"},
        {"manifest", QJsonObject{{"name", QString::fromUtf8("另一台的出血")}, {"sourceType", "ai-chat"}}},
        {"code", "return 2;"},
        {"paramsSchema", QJsonArray{}},
        {"chat", QJsonArray{}}};
    const auto pushed =
        tesk::cloud::testing::postJson(cloud_->url("/api/products/tesk/sync/push"),
                                       {{"shelfState", QJsonObject{}}, {"capsules", QJsonArray{remote}}},
                                       other.accessToken, QString(64, 'd'));
    ASSERT_EQ(pushed.status, 200);

    c().clearToast();
    ASSERT_TRUE(ui_->click("tabBtn3"));
    ASSERT_TRUE(scrollIntoView(*ui_, ui_->waitShown("syncNowBtn")));
    ASSERT_TRUE(ui_->click("syncNowBtn"));
    EXPECT_TRUE(c().syncing());
    EXPECT_EQ(text("syncNowBtn"), QString::fromUtf8("同步中..."));
    EXPECT_FALSE(ui_->item("syncNowBtn")->isEnabled());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c().syncing(); }));
    EXPECT_TRUE(c().lastToast().startsWith(QString::fromUtf8("☁️ 云同步完成（拉取 1 · 推送 ")))
        << c().lastToast().toStdString();
    EXPECT_TRUE(text("syncHintLbl").contains(QString::fromUtf8("· 拉取 1 / 推送 ")))
        << text("syncHintLbl").toStdString();
    EXPECT_EQ(text("syncNowBtn"), QString::fromUtf8("立即云同步"));
    bool found = false;
    for (const QVariant& v : c().capsules())
        found = found || v.toMap().value("id").toString() == "c-remote-1";
    EXPECT_TRUE(found) << "the other machine's capsule is on this shelf";
    bool ours = false;
    for (const QJsonValue& v : tesk::cloud::testing::postJson(cloud_->url("/api/products/tesk/sync/pull"), {},
                                                              other.accessToken, QString(64, 'd'))
                                   .json.value("capsules")
                                   .toArray())
        ours = ours || v.toObject().value("id").toString() == own;
    EXPECT_TRUE(ours) << "this machine's capsule reached the cloud";
    ui_->screenshot("home-sync-done");

    // Logged out, the sync button is gone with the card; the stored capsules stay.
    ASSERT_TRUE(scrollIntoView(*ui_, ui_->item("logoutIconBtn")));
    ASSERT_TRUE(ui_->click("logoutIconBtn"));
    EXPECT_FALSE(ui_->shown("syncNowBtn"));
    EXPECT_TRUE(c().lastSyncText().isEmpty());
}

} // namespace
} // namespace tesk::desktop::testing
