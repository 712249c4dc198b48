// The controller's account API against the real tesk-cloud: login through the QR modal's
// calls, the texts of the account, wallet, level and referral cards, binding, copying, the web
// pages and logout.

#include "CloudServiceProcess.h"
#include "ControllerTestSupport.h"

#include "platform/tests/PlatformTestSupport.h"

#include <sys/stat.h>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace tesk::desktop::testing {
namespace {

using tesk::cloud::testing::CloudServiceProcess;

// Each test here talks to a service process of its own, started by the fixture before the
// controller exists and found through an environment variable. Tests that need a session go
// through loginThroughTheModal, while the text and copy tests feed JSON straight into the cloud
// client's parse methods and read the controller's texts. Whatever the service answers arrives
// through the Qt event loop, so such results are awaited with waitUntil, which pumps that loop and
// gives false after 15 seconds by default.
template <class Pred> bool waitUntil(Pred pred, int timeoutMs = 15000) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds passes without
    // running any events, and one met during the last pump still counts.
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        // Signals, timers and replies are delivered on this thread, so without this call the
        // condition could not change. The 20 ms limit brings the loop back to look at the
        // condition and the deadline again.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class ControllerAccountTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        cloud_ = std::make_unique<CloudServiceProcess>(
            tesk::cloud::testing::CloudServiceOptions{.extraArgs = {"--qr-interval", "1"}});
        QString error;
        // A fatal failure here skips the test body, but TearDown still runs; controller_ is then
        // null, and reset() accepts that.
        ASSERT_TRUE(cloud_->start(&error)) << error.toStdString();
        // The address is known only once the service runs, and it has to be in place before
        // makeController, so that the controller finds this test's service whenever it looks the
        // address up.
        qputenv("TESK_CLOUD_BASE_URL", cloud_->baseUrl().toUtf8());
        controller_ = makeController();
    }
    void TearDown() override {
        // The controller goes first, so it never outlives the service it talks to.
        controller_.reset();
        cloud_.reset();
        // The environment belongs to the whole test process; left set, the address of a stopped
        // service would reach the tests that follow.
        qunsetenv("TESK_CLOUD_BASE_URL");
        ControllerTest::TearDown();
    }

    // A QR login as the modal runs it; returns once the login's own follow-ups (the welcome
    // toast and the shelf sync it starts) are over, so their toasts cannot land later.
    void loginThroughTheModal(const QString& account) {
        // Connected before the login starts, so the signal cannot be missed. The spy is local and
        // counts from zero on each call, which keeps the wait for exactly one signal right for a
        // second login too.
        QSignalSpy succeeded(controller_->cloud(), &CloudAccountClient::loginSucceeded);
        controller_->startWechatLogin();
        EXPECT_TRUE(controller_->qrActive());
        // A fatal assertion in this helper ends the helper only, and the calling test carries on
        // with its own checks.
        ASSERT_TRUE(cloud_->approveNextLogin(account));
        ASSERT_TRUE(waitUntil([&] { return succeeded.size() == 1; }));
        EXPECT_TRUE(controller_->loggedIn());
        EXPECT_EQ(controller_->qrStatus(), "登录成功");
        ASSERT_TRUE(waitUntil([&] { return !controller_->syncing(); }));
    }

    std::unique_ptr<CloudServiceProcess> cloud_;
    std::unique_ptr<TeskController> controller_;
};

TEST_F(ControllerAccountTest, LoginShowsTheAccountAndLogoutSignsOut) {
    loginThroughTheModal("rita");
    // The end of the login is not taken as proof that the balance is there, so it is awaited
    // before the account's values are read.
    ASSERT_TRUE(waitUntil([&] { return controller_->balanceText() == "¥2.00"; }));
    EXPECT_EQ(controller_->balanceYuan(), 2.0);
    EXPECT_FALSE(controller_->accountName().isEmpty());
    EXPECT_EQ(controller_->rechargeLevelLabel(), "V0");
    EXPECT_EQ(controller_->nextLevelHint(), "首充任意金额解锁 V1");
    EXPECT_EQ(controller_->dailyUsage().size(), 30);
    EXPECT_EQ(controller_->todaySpendText(), "¥0.00");
    EXPECT_FALSE(controller_->inviteCode().isEmpty());

    // Created after the login, so the single signal expected below belongs to the logout and not
    // to the sync that the login started.
    QSignalSpy sync(controller_.get(), &TeskController::syncChanged);
    controller_->logoutAccount();
    EXPECT_FALSE(controller_->loggedIn());
    EXPECT_EQ(controller_->balanceText(), "¥0.00");
    EXPECT_EQ(controller_->lastToast(), "已退出岚舟账号（本地离线胶囊库不受影响）");
    EXPECT_FALSE(controller_->lastToastIsError());
    EXPECT_TRUE(controller_->lastSyncText().isEmpty());
    EXPECT_EQ(sync.size(), 1);
}

// A login whose session file the disk refuses holds for this run only; its welcome must say so,
// or the designer learns it at the next start. A login that is stored is welcomed plainly.
TEST_F(ControllerAccountTest, ALoginThatCannotBeStoredSaysSo) {
    const QString session = controller_->cloud()->sessionFilePath();
    const QByteArray folder = QFile::encodeName(QFileInfo(session).absolutePath());
    struct Toast {
        QString text;
        bool error;
    };
    QList<Toast> toasts;
    QObject::connect(controller_.get(), &TeskController::toastChanged, controller_.get(),
                     [&] { toasts.append({controller_->lastToast(), controller_->lastToastIsError()}); });
    {
        tesk::testing::PermissionChecksEnforced checks;
        ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
        loginThroughTheModal("rita");
        ::chmod(folder.constData(), 0755);
    }
    EXPECT_FALSE(QFile::exists(session));
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_TRUE(toasts.first().error);
    EXPECT_TRUE(
        toasts.first().text.contains("\n登录状态未能保存（cloud_session.json），下次启动需要重新登录"))
        << toasts.first().text.toStdString();

    toasts.clear();
    loginThroughTheModal("sara");
    EXPECT_TRUE(QFile::exists(session));
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_FALSE(toasts.first().error) << toasts.first().text.toStdString();
    EXPECT_FALSE(toasts.first().text.contains("cloud_session.json"));
}

// A login whose token cannot be protected for this user is stored without it, so it too ends
// with the program; the file is written, but the welcome must not read as if the login were kept.
TEST_F(ControllerAccountTest, ALoginWhoseTokenCannotBeProtectedSaysSo) {
    // A key file that others may read is refused, and no other key is made in its place.
    QDir().mkpath(configPath("TESK"));
    writeFile(configPath("TESK/session.key"), QByteArray(32, 'k'));
    ASSERT_EQ(::chmod(QFile::encodeName(configPath("TESK/session.key")).constData(), 0644), 0);
    QStringList toasts;
    QObject::connect(controller_.get(), &TeskController::toastChanged, controller_.get(), [&] {
        if (controller_->lastToastIsError()) toasts.append(controller_->lastToast());
    });
    loginThroughTheModal("rita");
    const QJsonObject stored =
        QJsonDocument::fromJson(readFile(controller_->cloud()->sessionFilePath())).object();
    EXPECT_EQ(stored.value("refreshToken").toString(), "");
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_TRUE(toasts.first().contains("\n登录状态未能保存（cloud_session.json），下次启动需要重新登录："
                                        "登录凭据无法为当前用户加密"))
        << toasts.first().toStdString();
}

// A login that replaces another account: once the new account is signed in, the shelf's
// last-sync text says nothing of the previous account's sync; the new account's own sync fills it.
TEST_F(ControllerAccountTest, ALoginOverAnotherAccountClearsTheLastSyncText) {
    loginThroughTheModal("rita");
    // Guards the test's meaning: without a text left by the first account, finding it empty later
    // would prove nothing.
    ASSERT_FALSE(controller_->lastSyncText().isEmpty());
    const QString rita = controller_->cloud()->userId();
    // The text is captured inside the signal, because by the time a wait returns the new account's
    // sync may already have filled it again.
    QStringList shownAtLogin;
    QObject::connect(controller_->cloud(), &CloudAccountClient::loginSucceeded, controller_.get(),
                     [&] { shownAtLogin << controller_->lastSyncText(); });
    controller_->startWechatLogin();
    ASSERT_TRUE(cloud_->approveNextLogin("sara"));
    ASSERT_TRUE(waitUntil([&] { return shownAtLogin.size() == 1; }));
    // Shows that the account really changed; a repeated login of the same one would not exercise
    // the replacement.
    ASSERT_NE(controller_->cloud()->userId(), rita);
    EXPECT_EQ(shownAtLogin.first(), QString());
    ASSERT_TRUE(waitUntil([&] { return !controller_->syncing() && !controller_->lastSyncText().isEmpty(); }));
}

// No login is needed, since the parse calls take effect at once. Amounts are in cents: 5000 reads
// as ¥50.00 and 12345 as ¥123.45.
TEST_F(ControllerAccountTest, LevelAndReferralTexts) {
    CloudAccountClient* c = controller_->cloud();
    c->parseRechargeLevel(
        {{"level", 2}, {"remainingToNextCents", 5000}, {"nextLabel", "V3"}, {"totalPaidCents", 12345}});
    EXPECT_EQ(controller_->nextLevelHint(), "再充 ¥50.00 升 V3");
    EXPECT_EQ(controller_->totalPaidYuanText(), "¥123.45");
    // An empty nextLabel must not leave a gap in the hint: at level 2 it still names V3.
    c->parseRechargeLevel({{"level", 2}, {"remainingToNextCents", 5000}, {"nextLabel", ""}});
    EXPECT_EQ(controller_->nextLevelHint(), "再充 ¥50.00 升 V3");
    // Level 0 has a fixed hint, so the V9 sent along must not show up.
    c->parseRechargeLevel({{"level", 0}, {"nextLabel", "V9"}});
    EXPECT_EQ(controller_->nextLevelHint(), "首充任意金额解锁 V1");
    c->parseRechargeLevel({{"level", 6}, {"label", "V6"}, {"isMaxLevel", true}});
    EXPECT_EQ(controller_->nextLevelHint(), "已达满级 V6");

    // The status is decisive and the reason matters only for "rejected": a rewarded or pending
    // binding keeps its text whatever reason comes with it. An empty or unknown reason gives the
    // general text, and an empty status gives no text.
    const struct {
        const char* status;
        const char* reason;
        const char* text;
    } cases[] = {{"rewarded", "X", "好友奖励已发放"},
                 {"pending", "SAME_DEVICE_AS_INVITER", "完成首次 AI 对话后自动发奖"},
                 {"rejected", "SAME_DEVICE_AS_INVITER", "未生效：同设备不计入"},
                 {"rejected", "DEVICE_NOT_NEW", "未生效：非全新设备"},
                 {"rejected", "DEVICE_ALREADY_CLAIMED", "未生效：该设备已参与"},
                 {"rejected", "IP_DAILY_LIMIT", "未生效：同网络单日上限"},
                 {"rejected", "INVITER_DAILY_LIMIT", "未生效：好友今日达上限"},
                 {"rejected", "INVITER_TOTAL_CAP", "未生效：好友累计达上限"},
                 {"rejected", "", "未满足防刷条件"},
                 {"rejected", "SOMETHING_NEW", "未满足防刷条件"},
                 {"", "X", ""}};
    for (const auto& k : cases) {
        c->parseReferral(
            {{"inviteCode", "ME01"},
             {"bound", QJsonObject{{"inviteCode", "F1"}, {"status", k.status}, {"rejectReason", k.reason}}}});
        EXPECT_EQ(controller_->referralBoundStatusText(), QString::fromUtf8(k.text))
            << k.status << " " << k.reason;
    }
    // None of the replies above carried a reward amount, so ¥2.00 is what the text shows without
    // one.
    EXPECT_EQ(controller_->referralRewardText(), "¥2.00");
}

TEST_F(ControllerAccountTest, BindingIsGuardedAndReportsTheServiceAnswer) {
    QSignalSpy modal(controller_.get(), &TeskController::requestOpenLoginModal);
    controller_->bindInviteCode("ABC");
    EXPECT_EQ(controller_->lastToast(), "请先微信扫码登录岚舟账号");
    EXPECT_TRUE(controller_->lastToastIsError());
    EXPECT_EQ(modal.size(), 1);

    loginThroughTheModal("sam");
    // Blanks alone count as no code: the call ends with a toast and no binding begins.
    controller_->bindInviteCode("   ");
    EXPECT_EQ(controller_->lastToast(), "请先输入好友的邀请码");
    EXPECT_FALSE(controller_->referralBinding());

    // Both spies start after the refused attempts, so they count the real request only.
    QSignalSpy binding(controller_.get(), &TeskController::referralBindingChanged);
    QSignalSpy bound(controller_.get(), &TeskController::referralBoundSucceeded);
    controller_->bindInviteCode("nosuchcode");
    EXPECT_TRUE(controller_->referralBinding());
    controller_->bindInviteCode("other"); // ignored while the first runs
    ASSERT_TRUE(waitUntil([&] { return !controller_->referralBinding(); }));
    // One signal for the start and one for the end; the ignored second call adds none.
    EXPECT_EQ(binding.size(), 2);
    EXPECT_EQ(bound.size(), 0);
    EXPECT_EQ(controller_->lastToast(), "邀请码不存在，请核对后重试");
    EXPECT_TRUE(controller_->lastToastIsError());
    const auto sent = cloud_->recordedRequests("/api/products/tesk/referral/bind");
    // A single recorded request shows that "other" never left the program. The code typed in lower
    // case arrives in upper case.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).value("body").toObject().value("code").toString(), "NOSUCHCODE");
}

TEST_F(ControllerAccountTest, CopyOperations) {
    // Empty text is passed over silently, without even an error toast.
    controller_->copyText({});
    EXPECT_TRUE(controller_->lastToast().isEmpty());
    controller_->copyInviteCode();
    EXPECT_EQ(controller_->lastToast(), "邀请码加载中，请点击刷新后重试");
    EXPECT_TRUE(controller_->lastToastIsError());
    controller_->copyInviteLink();
    EXPECT_EQ(controller_->lastToast(), "邀请链接加载中，请点击刷新后重试");

    // The blanks around the code must be gone from the toast, the clipboard and the link, where
    // they would spoil the address.
    controller_->cloud()->parseReferral({{"inviteCode", " ME01 "}});
    controller_->copyInviteCode();
    EXPECT_EQ(controller_->lastToast(), "已复制专属邀请码：ME01");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ME01");
    controller_->copyInviteLink();
    EXPECT_EQ(controller_->lastToast(), "已复制邀请链接，发给好友即可赚 ¥2.00 算力金");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), cloud_->baseUrl() + "/tesk/download?invite=ME01");
    controller_->copyText("复制我");
    EXPECT_EQ(controller_->lastToast(), "已复制到剪贴板");
}

TEST_F(ControllerAccountTest, WebPagesOpenSignedInAndOnlyPricingIsRemembered) {
    controller_->openAccountCenter(); // signed out: the plain page at once
    ASSERT_EQ(shell_->opened.size(), 1);
    EXPECT_EQ(shell_->opened.at(0).toString(), cloud_->baseUrl() + "/account?product=tesk");
    EXPECT_EQ(controller_->pricingPageOpenedAtMs(), 0);

    loginThroughTheModal("tom");
    controller_->openPricingPage();
    // Checked before the page has opened: the call itself notes the time, taken from the fixture's
    // clock. The account page above left the value at 0.
    EXPECT_EQ(controller_->pricingPageOpenedAtMs(), clock_->nowMs());
    ASSERT_TRUE(waitUntil([&] { return shell_->opened.size() == 2; }));
    // Signed in, the address opened is not the plain pricing page, yet it still has to lie on the
    // same service.
    EXPECT_NE(shell_->opened.at(1).toString(), cloud_->baseUrl() + "/tesk/pricing");
    EXPECT_TRUE(shell_->opened.at(1).toString().startsWith(cloud_->baseUrl()));
}

// A stored login that cannot be read signs the designer out; the start says so and names where
// the file was kept.
TEST_F(ControllerAccountTest, ADamagedSessionFileIsToldAtTheStart) {
    controller_.reset();
    writeFile(dataPath("cloud_session.json"), R"({"refreshToken": "dpapi:AAAA", "userId": )");
    controller_ = makeController();
    EXPECT_FALSE(controller_->loggedIn());
    EXPECT_TRUE(controller_->lastToastIsError());
    EXPECT_TRUE(controller_->lastToast().contains("cloud_session.corrupt-"))
        << controller_->lastToast().toStdString();
    EXPECT_TRUE(controller_->lastToast().contains("请重新微信扫码登录岚舟账号"));
}

// An account switch in a folder that refuses every new file: the new login holds for this run
// only, and the account before must not come back at the next start without the designer
// knowing. A session file the folder still lets be overwritten no longer holds it; one that is
// read-only too does, and the designer is told so, at a switch as at a logout.
TEST_F(ControllerAccountTest, ASwitchThatCannotBeStoredNeverBringsTheOldAccountBackSilently) {
    const QString session = controller_->cloud()->sessionFilePath();
    const QByteArray file = QFile::encodeName(session);
    const QByteArray folder = QFile::encodeName(QFileInfo(session).absolutePath());
    for (const bool fileReadOnly : {false, true}) {
        SCOPED_TRACE(fileReadOnly ? "file read-only" : "file writable");
        loginThroughTheModal("rita");
        const QString rita = controller_->cloud()->userId();
        QStringList errors;
        const auto connection =
            QObject::connect(controller_.get(), &TeskController::toastChanged, controller_.get(), [&] {
                if (controller_->lastToastIsError()) errors << controller_->lastToast();
            });
        {
            tesk::testing::PermissionChecksEnforced checks;
            if (fileReadOnly) {
                ASSERT_EQ(::chmod(file.constData(), 0400), 0);
            }
            ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
            loginThroughTheModal("sara");
            ::chmod(folder.constData(), 0755);
            ::chmod(file.constData(), 0600);
        }
        QObject::disconnect(connection);
        ASSERT_FALSE(errors.isEmpty());
        const CloudAccountClient restarted;
        if (fileReadOnly) {
            EXPECT_TRUE(errors.first().contains(kEndedLoginLeftText)) << errors.first().toStdString();
            EXPECT_EQ(restarted.userId(), rita); // what the designer was told
        } else {
            EXPECT_TRUE(errors.first().contains("下次启动需要重新登录")) << errors.first().toStdString();
            EXPECT_FALSE(restarted.isLoggedIn());
            EXPECT_TRUE(restarted.userId().isEmpty());
        }
        controller_->logoutAccount();
        QFile::remove(session);
    }

    loginThroughTheModal("rita");
    {
        tesk::testing::PermissionChecksEnforced checks;
        ASSERT_EQ(::chmod(file.constData(), 0400), 0);
        ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
        controller_->logoutAccount();
        ::chmod(folder.constData(), 0755);
        ::chmod(file.constData(), 0600);
    }
    EXPECT_FALSE(controller_->loggedIn());
    EXPECT_TRUE(controller_->lastToastIsError());
    EXPECT_TRUE(controller_->lastToast().startsWith("已退出岚舟账号（本地离线胶囊库不受影响）\n"));
    EXPECT_TRUE(controller_->lastToast().contains(kEndedLoginLeftText));
}

// A session the service ended (a logout on another device, an expired login) still signs the
// designer out, but not in silence: whether a request or the refresh of the token learns it.
TEST_F(ControllerAccountTest, ASessionEndedOnTheServiceSaysWhyTheDesignerIsSignedOut) {
    for (const bool restartFirst : {false, true}) {
        SCOPED_TRACE(restartFirst ? "refresh refused at the next start" : "request refused");
        loginThroughTheModal("rita");
        const auto ended = tesk::cloud::testing::postJson(
            cloud_->url("/api/platform/desktop/logout"),
            {{"client_id", "tesk-desktop"}, {"refresh_token", controller_->cloud()->refreshToken()}});
        ASSERT_EQ(ended.status, 200);
        if (restartFirst) {
            controller_.reset();
            controller_ = makeController();
            ASSERT_TRUE(controller_->loggedIn());
        }
        controller_->clearToast();
        controller_->refreshAccount();
        ASSERT_TRUE(waitUntil([&] { return !controller_->loggedIn(); }));
        EXPECT_TRUE(controller_->lastToastIsError());
        EXPECT_EQ(controller_->lastToast(), "登录已过期，请重新微信扫码");
    }
}

// Why the designer was signed out is not lost to the failure the refused request reports next
// (the usage pop-up's own toast): once that toast is gone, the reason shows again. Signed in
// anew, the reason no longer holds and does not come back.
TEST_F(ControllerAccountTest, TheReasonForASignOutOutlastsTheToastThatFollowsIt) {
    loginThroughTheModal("rita");
    const auto ended = tesk::cloud::testing::postJson(
        cloud_->url("/api/platform/desktop/logout"),
        {{"client_id", "tesk-desktop"}, {"refresh_token", controller_->cloud()->refreshToken()}});
    ASSERT_EQ(ended.status, 200);
    controller_->clearToast();
    controller_->refreshUsageStats();
    ASSERT_TRUE(waitUntil([&] { return !controller_->loggedIn() && !controller_->usageLoading(); }));
    const QString reason = "登录已过期，请重新微信扫码";
    ASSERT_FALSE(controller_->lastToast().isEmpty());
    EXPECT_NE(controller_->lastToast(), reason) << "the usage refresh tells its own failure";
    controller_->clearToast();
    EXPECT_EQ(controller_->lastToast(), reason);
    EXPECT_TRUE(controller_->lastToastIsError());

    // A toast over the reason, then a login again before either is gone.
    controller_->copyText("邀请码");
    loginThroughTheModal("rita");
    for (int closed = 0; closed < 3 && !controller_->lastToast().isEmpty(); ++closed) {
        EXPECT_NE(controller_->lastToast(), reason);
        controller_->clearToast();
    }
    EXPECT_TRUE(controller_->lastToast().isEmpty());
}

TEST_F(ControllerAccountTest, SignedOutRefreshesSendNothing) {
    controller_->refreshAccount();
    controller_->refreshUsageStats();
    // Gives work queued by the two refreshes a chance to run before the request lists are checked
    // for being empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cloud_->recordedRequests("/api/products/tesk/me").isEmpty());
    EXPECT_TRUE(cloud_->recordedRequests("/api/products/tesk/usage/daily").isEmpty());
    EXPECT_TRUE(controller_->lastToast().isEmpty());
}

} // namespace
} // namespace tesk::desktop::testing
