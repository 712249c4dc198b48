// The controller frame: the start-up timers (which, when, how often, under which login and
// onboarding state), the hook tables, the forwarded signals, the global toast and the account
// refresh after a visit to the pricing page.

#include "ControllerTestSupport.h"
#include "controller/HostLink.h"

#include <ostream>

#include "agent/AgentHarness.h"
#include "deploy/AppUpdater.h"
#include "imagegen/ImageGenManager.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace tesk::desktop::testing {
namespace {

using Fired = ManualClock::Fired;

// Adds nothing to ControllerTest. Its own name lets the parameterized fixture below derive from it
// and groups the plain tests of the frame.
class FrameTest : public ControllerTest {};

// Drops the due times, so a schedule with a wrong order or a wrong set of timers fails on a short
// list of names before the times are compared.
std::vector<QString> names(const std::vector<Fired>& fired) {
    std::vector<QString> out;
    for (const Fired& f : fired)
        out.push_back(f.name);
    return out;
}

// Over the first 6.5 s the schedule is fully determined by the start-up state.
struct ScheduleCase {
    // Used in failure messages and by PrintTo. It holds spaces and commas, so it cannot serve as a
    // test name; the suite below builds those separately.
    const char* label;
    bool loggedIn;
    bool onboardingCompleted;
    // Lists the one-shot timers alone. withRepeating adds the poll and the watchdog, which run in
    // every start-up state.
    std::vector<Fired> expected;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const ScheduleCase& c, std::ostream* os) {
    *os << c.label;
}

// WithParamInterface hands each test its case through GetParam, and the fixture is built anew for
// each case, so a login stored for one is not carried over by the fixture object.
class FrameScheduleTest : public FrameTest, public ::testing::WithParamInterface<ScheduleCase> {};

// Builds the full expected schedule from the one-shots. Both bounds are inclusive: for 6500 the
// poll is due ten times (650 to 6500) and the watchdog three times (2000, 4000, 6000), so the
// signed-out case with its three one-shots expects 16 entries.
std::vector<Fired> withRepeating(std::vector<Fired> once, qint64 untilMs) {
    for (qint64 t = 650; t <= untilMs; t += 650)
        once.push_back({QStringLiteral("eventPoll"), t});
    for (qint64 t = 2000; t <= untilMs; t += 2000)
        once.push_back({QStringLiteral("reconnectWatchdog"), t});
    // Stability matters at 6000 ms, where silentUpdateCheck and the third watchdog are both due:
    // the one-shot was in the list first and stays first. Poll and watchdog would first meet at
    // 26000 ms, far beyond the range used here, so their order between themselves plays no part.
    std::stable_sort(once.begin(), once.end(),
                     [](const Fired& a, const Fired& b) { return a.atMs < b.atMs; });
    return once;
}

// Runs the start-up of one case on the manual clock and compares everything that fired with the
// computed schedule, then checks the visible effects: the onboarding request and the absence of a
// toast.
TEST_P(FrameScheduleTest, TimersFireAtTheirPeriodsInOrder) {
    const ScheduleCase& c = GetParam();
    // The login and the preference must be in place before makeController, because the start-up
    // state decides which one-shot timers are created.
    if (c.loggedIn) storeLogin();
    if (c.onboardingCompleted) writeFile(dataPath("ui_prefs.json"), R"({"onboardingCompleted": true})");
    auto controller = makeController();
    QSignalSpy onboarding(controller.get(), &TeskController::requestOpenOnboarding);

    // Time moves only through this call. 6500 ms takes in the last one-shot at 6000 and ends
    // exactly on the tenth poll, so the inclusive bound is tested too.
    clock_->advance(6500);

    // Timers due at the same moment fire in creation order; the two repeating timers were
    // created last, so at 2000 ms the watchdog follows nothing else and at 1300/2600/... the
    // poll is alone. The stable sort above keeps the one-shots before repeats at equal times,
    // which matches creation order: one-shots are created first.
    EXPECT_EQ(names(clock_->fired()), names(withRepeating(c.expected, 6500))) << c.label;
    // The same list again, now with the due times, so a timer in the right place but with a wrong
    // period still fails.
    EXPECT_EQ(clock_->fired(), withRepeating(c.expected, 6500)) << c.label;
    // The expected number of prompts comes from the case's own timer list, so the table needs no
    // extra column that could disagree with it. Of the present cases, only the one with a login
    // and open onboarding yields 1.
    const bool prompted = std::any_of(c.expected.begin(), c.expected.end(), [](const Fired& f) {
        return f.name == QStringLiteral("onboardingPrompt");
    });
    EXPECT_EQ(onboarding.count(), prompted ? 1 : 0) << c.label;
    // The start-up update check is the silent one, and nothing else of start-up speaks up here.
    EXPECT_TRUE(controller->lastToast().isEmpty())
        << c.label << ": " << controller->lastToast().toStdString();
}

// The cases differ only in two timers: accountRefresh needs a stored login, and onboardingPrompt
// needs a login with onboarding still open. The host connection, the adapter check and the update
// check appear in all three.
INSTANTIATE_TEST_SUITE_P(StartUpStates, FrameScheduleTest,
                         ::testing::Values(ScheduleCase{"signed out",
                                                        false,
                                                        false,
                                                        {{"hostConnect", 150},
                                                         {"startupAdapterCheck", 1400},
                                                         {"silentUpdateCheck", 6000}}},
                                           ScheduleCase{"stored login, onboarding open",
                                                        true,
                                                        false,
                                                        {{"hostConnect", 150},
                                                         {"accountRefresh", 400},
                                                         {"onboardingPrompt", 850},
                                                         {"startupAdapterCheck", 1400},
                                                         {"silentUpdateCheck", 6000}}},
                                           ScheduleCase{"stored login, onboarding done",
                                                        true,
                                                        true,
                                                        {{"hostConnect", 150},
                                                         {"accountRefresh", 400},
                                                         {"startupAdapterCheck", 1400},
                                                         {"silentUpdateCheck", 6000}}}),
                         [](const ::testing::TestParamInfo<ScheduleCase>& info) {
                             // GoogleTest wants unique names made of letters, digits and
                             // underscores. These depend on the position in the list above, and
                             // any index past 1 yields the last name, so reordering or adding a
                             // case means changing this mapping as well.
                             return std::string(info.index == 0   ? "SignedOut"
                                                : info.index == 1 ? "LoginOnboardingOpen"
                                                                  : "LoginOnboardingDone");
                         });

// Checks creation order, which differs from firing order: silentUpdateCheck is created first
// although it is due last of the one-shots. The order counts because timers due at the same moment
// fire in creation order.
TEST_F(FrameTest, TimersAreCreatedInTheFramesOrderWithTheirKinds) {
    storeLogin();
    auto controller = makeController();
    std::vector<std::tuple<QString, int, bool, bool>> got;
    // Reads the registrations without moving the clock, so the list is what makeController alone
    // has set up. The tuple holds name, period, repeat and coarse in that order.
    for (const auto& s : clock_->scheduled())
        got.emplace_back(s.name, s.ms, s.repeat, s.coarse);
    // With a login stored and onboarding open, every start-up timer is present. The two repeating
    // ones come last, and the update check is the only coarse one.
    const std::vector<std::tuple<QString, int, bool, bool>> expected = {
        {"silentUpdateCheck", 6000, false, true},
        {"accountRefresh", 400, false, false},
        {"onboardingPrompt", 850, false, false},
        {"hostConnect", 150, false, false},
        {"startupAdapterCheck", 1400, false, false},
        {"reconnectWatchdog", 2000, true, false},
        {"eventPoll", 650, true, false}};
    EXPECT_EQ(got, expected);
}

// The prompt's condition is tested twice: when the timer is created and again when it runs out.
// Here the first test passes and the second must not.
TEST_F(FrameTest, OnboardingPromptRetestsAtExpiry) {
    storeLogin();
    auto controller = makeController();
    QSignalSpy onboarding(controller.get(), &TeskController::requestOpenOnboarding);
    // The rescan of installed hosts goes together with the prompt, so this spy shows whether any
    // part of the expired timer's work was still done.
    QSignalSpy hosts(controller.get(), &TeskController::installedHostsChanged);
    controller->markOnboardingCompleted(true); // finished between start-up and 850 ms
    // 900 ms passes the 850 ms of the prompt, so the timer has run out and the zero counts below
    // do not merely mean that it is still waiting.
    clock_->advance(900);
    EXPECT_EQ(onboarding.count(), 0);
    EXPECT_EQ(hosts.count(), 0) << "no rescan when the prompt is dropped";
}

// A timer that outlived the controller would call into a destroyed object, so nothing may fire
// once it is gone, one-shots still pending included.
TEST_F(FrameTest, RepeatingTimersStopWithTheController) {
    auto controller = makeController();
    // Lets the poll run once at 650 ms, so the timers are stopped while in use and not just before
    // their first firing.
    clock_->advance(1000);
    controller.reset();
    // Forgets what fired while the controller was alive, so the check below sees only later
    // firings.
    clock_->clearFired();
    // Long enough to show any survivor: up to 11000 ms the poll would come due 15 more times and
    // the watchdog 5 times, and the one-shots at 1400 and 6000 would fall in the same span.
    clock_->advance(10000);
    EXPECT_TRUE(clock_->fired().empty());
}

// Counts the signals through a whole run: three toasts shown give 3, the first clear after them
// gives 4, and a clear with nothing shown adds none.
TEST_F(FrameTest, ToastEmitsEveryTimeAndClearOnlyWhenShown) {
    auto controller = makeController();
    QSignalSpy toast(controller.get(), &TeskController::toastChanged);
    controller->clearToast();
    EXPECT_EQ(toast.count(), 0);
    // The same text twice must give two signals. A comparison with the current toast would swallow
    // the second one, and a repeated action would then seem to have had no effect.
    controller->showToast("已保存", false);
    controller->showToast("已保存", false);
    EXPECT_EQ(toast.count(), 2);
    controller->showToast("出错了", true);
    EXPECT_EQ(controller->lastToast(), "出错了");
    EXPECT_TRUE(controller->lastToastIsError());
    // Clearing resets the error flag along with the text, so a later reader does not find an empty
    // toast that still counts as an error.
    controller->clearToast();
    EXPECT_EQ(toast.count(), 4);
    EXPECT_TRUE(controller->lastToast().isEmpty());
    EXPECT_FALSE(controller->lastToastIsError());
    controller->clearToast();
    EXPECT_EQ(toast.count(), 4);
}

// A view that reads the metrics when it hears actionExecuted must find the new values, so they are
// stored and announced first.
TEST_F(FrameTest, HostActionSetsMetricsBeforeActionExecuted) {
    auto controller = makeController();
    std::vector<std::string> order;
    // The values are checked inside the handler. Checked after the emit, they would also pass if
    // the controller announced the change before storing them.
    QObject::connect(controller.get(), &TeskController::metricsChanged, [&] {
        order.push_back("metrics");
        EXPECT_DOUBLE_EQ(controller->lastEngineMs(), 12.5);
        EXPECT_DOUBLE_EQ(controller->lastRoundTripMs(), 40.25);
    });
    QObject::connect(controller.get(), &TeskController::actionExecuted, [&] { order.push_back("action"); });
    // The connections run directly within the emit, so when it returns both handlers have been
    // called and the recorded order is complete.
    emit controller->agent()->hostActionExecuted(12.5, 40.25);
    EXPECT_EQ(order, (std::vector<std::string>{"metrics", "action"}));
}

// Emits the agent's and the cloud's signals by hand, so the forwarding is tested without an agent
// run or a network.
TEST_F(FrameTest, ForwardsAgentAndCloudSignals) {
    auto controller = makeController();
    QSignalSpy loop(controller.get(), &TeskController::loopStateChanged);
    QSignalSpy busy(controller.get(), &TeskController::busyChanged);
    QSignalSpy login(controller.get(), &TeskController::requestOpenLoginModal);
    QSignalSpy account(controller.get(), &TeskController::accountChanged);
    QSignalSpy wallet(controller.get(), &TeskController::walletChanged);
    QSignalSpy qr(controller.get(), &TeskController::qrChanged);
    QSignalSpy usage(controller.get(), &TeskController::usageLoadingChanged);

    // One agent signal feeds two of the controller's: loopStateChanged and busyChanged must each
    // arrive once.
    emit controller->agent()->stateChanged();
    emit controller->agent()->loginRequired();
    emit controller->agent()->toastRequested("步骤超限", true);
    EXPECT_EQ(loop.count(), 1);
    EXPECT_EQ(busy.count(), 1);
    EXPECT_EQ(login.count(), 1);
    EXPECT_EQ(controller->lastToast(), "步骤超限");
    EXPECT_TRUE(controller->lastToastIsError());

    // Each of these cloud signals has one counterpart on the controller. The counts are read after
    // all four, so a signal that also set off another's counterpart would show up as a 2.
    emit controller->cloud()->authStateChanged();
    emit controller->cloud()->walletChanged();
    emit controller->cloud()->qrStateChanged();
    emit controller->cloud()->usageLoadingChanged();
    EXPECT_EQ(account.count(), 1);
    EXPECT_EQ(wallet.count(), 1);
    EXPECT_EQ(qr.count(), 1);
    EXPECT_EQ(usage.count(), 1);

    // loginError carries only a text, so the error flag of the toast is the controller's own
    // doing, unlike toastRequested above, which passes the flag along.
    emit controller->cloud()->loginError("二维码已过期");
    EXPECT_EQ(controller->lastToast(), "二维码已过期");
    EXPECT_TRUE(controller->lastToastIsError());
}

// Two routes are compared: a message for a thread that is not on show is only stored, while an ask
// card for the active thread is stored, shown and then brought to the front.
TEST_F(FrameTest, AgentMessagesLandInTheirThreadsAndAskCardsFocusTheChat) {
    auto controller = makeController();
    std::vector<std::string> order;
    QObject::connect(controller.get(), &TeskController::messagesChanged,
                     [&] { order.push_back("messages"); });
    QObject::connect(controller.get(), &TeskController::requestFocusChatWindow,
                     [&] { order.push_back("focus"); });

    // Created on the shelf directly, so the free chat stays the active thread. The controller's
    // createBlankCapsuleThread would open the new capsule and spoil the first half of the test.
    const QString capsule = controller->shelf()->createBlankCapsule(QStringLiteral("刀线"), QString());
    ASSERT_FALSE(capsule.isEmpty());
    // The second argument names the thread the message belongs to. The controller must go by it
    // and not by the thread on show, since a run may end after the user has moved on.
    emit controller->agent()->messageReady({{"role", "assistant"}, {"body", "胶囊线程的结果"}}, capsule);
    ASSERT_EQ(controller->loadThreadMessages(capsule).size(), 1);
    EXPECT_TRUE(controller->messages().isEmpty()) << "another thread's message stays out of the feed";
    EXPECT_TRUE(order.empty());

    // Addressed to the active thread, so the feed changes as well. If the focus came first, the
    // chat window would come up without the card the user has to answer.
    emit controller->agent()->askCardReady({{"role", "assistant"}, {"body", "请选择目标"}},
                                           controller->activeThreadId());
    ASSERT_EQ(controller->messages().size(), 1);
    EXPECT_EQ(controller->messages().first().toMap().value("body").toString(), "请选择目标");
    EXPECT_EQ(controller->loadThreadMessages(controller->activeThreadId()).size(), 1)
        << "stored in the thread";
    EXPECT_EQ(order, (std::vector<std::string>{"messages", "focus"}))
        << "the card is in the feed before the focus";
}

// Covers the route twice: with a toast emitted by hand, and with a real check that fails.
TEST_F(FrameTest, UpdaterToastsBecomeTheGlobalToast) {
    // A service address on this machine where nothing listens: the manual check fails at once.
    const QByteArray saved = qgetenv("TESK_CLOUD_BASE_URL");
    // Set before makeController, so the address holds from the controller's first moment.
    qputenv("TESK_CLOUD_BASE_URL", "http://127.0.0.1:9");
    auto controller = makeController();
    emit controller->updater()->toastRequested("发现新版本 0.9.5", false);
    EXPECT_EQ(controller->lastToast(), "发现新版本 0.9.5");
    // This also prepares the wait below: the flag is false now, so a later true can only come from
    // the failed check.
    EXPECT_FALSE(controller->lastToastIsError());
    controller->updater()->checkForUpdates(false);
    // The network runs on real time and not on the manual clock. qWaitFor keeps the event loop
    // turning until the error toast arrives, and gives up after 20 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->lastToastIsError(); }, 20000))
        << controller->lastToast().toStdString();
    // Reached even when the wait fails, because EXPECT does not leave the test, so later tests in
    // this process do not inherit the dead address.
    qputenv("TESK_CLOUD_BASE_URL", saved);
}

// Follows a login made while the program runs: the welcome toast and a host rescan at once, the
// onboarding prompt after a delay, and no prompt if onboarding is finished by then.
TEST_F(FrameTest, LoginSucceededToastsAndPromptsOnboardingAfter450ms) {
    auto controller = makeController();
    QSignalSpy onboarding(controller.get(), &TeskController::requestOpenOnboarding);
    QSignalSpy hosts(controller.get(), &TeskController::installedHostsChanged);
    // lastToast keeps only the latest text, and the sync after a login may replace the welcome, so
    // each toast is noted as it is emitted.
    QList<QPair<QString, bool>> toasts;
    auto conn = QObject::connect(controller.get(), &TeskController::toastChanged, [&] {
        toasts.append({controller->lastToast(), controller->lastToastIsError()});
    });
    emit controller->cloud()->loginSucceeded("欢迎回来，设计师");
    // Recording ends here, so the second login further down does not add to the list.
    QObject::disconnect(conn);
    // The welcome comes first; the sync that follows it (here without a session) has its own say.
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.first().first, "欢迎回来，设计师");
    EXPECT_FALSE(toasts.first().second);
    EXPECT_EQ(hosts.count(), 1);
    // The two steps pin the delay to the millisecond: nothing at 449, the prompt at 450.
    clock_->advance(449);
    EXPECT_EQ(onboarding.count(), 0);
    clock_->advance(1);
    EXPECT_EQ(onboarding.count(), 1);

    // Completed in the meantime: the timer runs out without a prompt.
    emit controller->cloud()->loginSucceeded("欢迎");
    controller->markOnboardingCompleted(true);
    // 500 ms is past the 450 ms of the second login's timer, so the count stays at 1 because of
    // the completed onboarding and not because time is short.
    clock_->advance(500);
    EXPECT_EQ(onboarding.count(), 1);
}

// Walks one visit to the pricing page along the wall clock. An activation refreshes the account
// only if the page was opened within ten minutes, the last refresh is at least four seconds back
// and a login is stored.
TEST_F(FrameTest, ActivationRefreshAfterPricingPage) {
    storeLogin();
    auto controller = makeController();
    const qint64 t0 = 1'750'000'000'000;
    // The wall clock is set apart from the timer clock: advance is not called in this test, and
    // the time limits are judged by these values alone.
    clock_->setWallClock(t0);
    controller->openPricingPage();
    ASSERT_EQ(controller->pricingPageOpenedAtMs(), t0);

    // 9 * 60000 is 540000 ms, inside the window of 600000.
    clock_->setWallClock(t0 + 9 * 60000);
    // Through the application's own signal, as the window system reports it.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(controller->lastActivationRefreshAtMs(), t0 + 9 * 60000) << "refreshes within ten minutes";

    clock_->setWallClock(t0 + 9 * 60000 + 2000);
    // Called directly from here on, since the emit above has already shown that the application's
    // signal is connected.
    controller->onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(controller->lastActivationRefreshAtMs(), t0 + 9 * 60000) << "at most every four seconds";

    // A full four seconds after the refresh at nine minutes, so the limit between refreshes no
    // longer explains why nothing happens; the inactive state does.
    clock_->setWallClock(t0 + 9 * 60000 + 4000);
    controller->onApplicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(controller->lastActivationRefreshAtMs(), t0 + 9 * 60000) << "only on activation";

    // Eleven minutes after the opening the window is over. This activation sets the mark to 0 and
    // does not refresh, although the last refresh is two minutes old.
    clock_->setWallClock(t0 + 11 * 60000);
    controller->onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(controller->pricingPageOpenedAtMs(), 0) << "the mark is dropped after ten minutes";
    EXPECT_EQ(controller->lastActivationRefreshAtMs(), t0 + 9 * 60000);

    // With the mark at 0, a further activation has no visit to follow up, and the time of the last
    // refresh stays as it was.
    clock_->setWallClock(t0 + 12 * 60000);
    controller->onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(controller->lastActivationRefreshAtMs(), t0 + 9 * 60000);
}

// One minute after the opening, well inside the window, but without a login. The activation
// neither refreshes nor uses up the mark, so it is still there for a later activation.
TEST_F(FrameTest, ActivationWhileSignedOutKeepsTheMark) {
    auto controller = makeController();
    const qint64 t0 = 1'750'000'000'000;
    clock_->setWallClock(t0);
    controller->openPricingPage();
    clock_->setWallClock(t0 + 60000);
    controller->onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(controller->pricingPageOpenedAtMs(), t0);
    // Zero means that no refresh has taken place since the controller was made.
    EXPECT_EQ(controller->lastActivationRefreshAtMs(), 0);
}

// Goes through the hook table the agent gets from the controller: first that every entry is set,
// then that the entries act on the controller's own threads, preferences, image manager and shelf.
TEST_F(FrameTest, AgentHooksReachTheController) {
    // Laid down before the controller starts, so it takes s1 as the active free chat, known to the
    // hooks as "free:s1". The texts differ by place, so each answer shows where it came from.
    writeFile(dataPath("shelf/free_chats/index.json"),
              R"({"schemaVersion":1,"activeSessionId":"s1","sessions":[{"id":"s1","title":"样稿"}]})");
    writeFile(dataPath("shelf/free_chats/s1.json"), R"({"messages":[{"role":"user","body":"磁盘上的"}]})");
    writeFile(dataPath("shelf/capsules/cap-9/chat.json"),
              R"({"messages":[{"role":"user","body":"胶囊线程"}]})");
    auto controller = makeController();
    const AgentHostHooks& hooks = controller->agent()->hooks();

    // An empty std::function converts to false. Some entries, such as undoInHost and
    // patchPreferences, are checked here and not called below, so a new hook needs a row in this
    // list.
    const std::vector<std::pair<const char*, bool>> present = {
        {"docSummary", bool(hooks.docSummary)},
        {"threadMessages", bool(hooks.threadMessages)},
        {"capsuleDetail", bool(hooks.capsuleDetail)},
        {"capsules", bool(hooks.capsules)},
        {"ensureHostConnected", bool(hooks.ensureHostConnected)},
        {"setDocSummary", bool(hooks.setDocSummary)},
        {"recordCapsuleEngineMs", bool(hooks.recordCapsuleEngineMs)},
        {"evalInHost", bool(hooks.evalInHost)},
        {"undoInHost", bool(hooks.undoInHost)},
        {"showAgentPreview", bool(hooks.showAgentPreview)},
        {"clearOverlayLayer", bool(hooks.clearOverlayLayer)},
        {"requestBleed", bool(hooks.requestBleed)},
        {"requestImageEdit", bool(hooks.requestImageEdit)},
        {"requestImageCreate", bool(hooks.requestImageCreate)},
        {"cancelImageRequest", bool(hooks.cancelImageRequest)},
        {"imageUnitCost", bool(hooks.imageUnitCost)},
        {"preferences", bool(hooks.preferences)},
        {"patchPreferences", bool(hooks.patchPreferences)},
        {"addPreferenceNote", bool(hooks.addPreferenceNote)},
        {"removePreferenceNote", bool(hooks.removePreferenceNote)},
    };
    for (const auto& [name, set] : present)
        EXPECT_TRUE(set) << name;

    // The active thread is served from memory, another thread from its file.
    QVariantMap mine{{"role", "user"}, {"body", "内存中的"}};
    // "__active__" stands for the thread on show, here s1. One message from the file and this one
    // give the size of 2 expected below.
    controller->appendThreadMessage(mine, "__active__");
    const QVariantList active = hooks.threadMessages("free:s1");
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active.last().toMap().value("body").toString(), "内存中的");
    // cap-9 has a chat file but no manifest. Its thread is read all the same, and the message just
    // added to s1 must not appear in it.
    const QVariantList other = hooks.threadMessages("cap-9");
    ASSERT_EQ(other.size(), 1);
    EXPECT_EQ(other.first().toMap().value("body").toString(), "胶囊线程");

    QSignalSpy summary(controller.get(), &TeskController::docSummaryChanged);
    const QVariantMap doc{{"hasDocument", true}, {"documentName", "盒型.ai"}};
    hooks.setDocSummary(doc);
    // The same map a second time: each call emits docSummaryChanged, so listeners must bear
    // repeated signals without a change.
    hooks.setDocSummary(doc);
    EXPECT_EQ(summary.count(), 2) << "stored without comparing";
    EXPECT_EQ(hooks.docSummary(), doc);

    // Without a host, evaluation answers at once and only once, as not connected.
    int calls = 0;
    // The count is read right after the call, so the answer must come before evalInHost returns.
    // An agent step would otherwise wait for a host that is not there.
    hooks.evalInHost("doc.getStats()", {}, "读取", 3000, false, [&](const HostEvalOutcome& o) {
        ++calls;
        EXPECT_FALSE(o.replied);
        EXPECT_EQ(o.ipcError, "未连接设计软件");
    });
    EXPECT_EQ(calls, 1);

    // Preferences go to the controller's preferences file.
    const QJsonObject after = hooks.addPreferenceNote("  出血默认 3mm  ", nullptr);
    EXPECT_EQ(after.value("customNotes").toArray().first().toString(), "出血默认 3mm");
    EXPECT_EQ(hooks.preferences().value("customNotes").toArray().size(), 1);
    EXPECT_TRUE(readFile(dataPath("user_preferences.json")).contains("出血默认 3mm"));
    // Removal goes by part of the text: "出血" is enough to remove "出血默认 3mm".
    EXPECT_EQ(hooks.removePreferenceNote("出血", nullptr).value("customNotes").toArray().size(), 0);
    EXPECT_TRUE(controller->lastToast().isEmpty()) << "a sound file changes without a word";
    // A file broken by hand is kept aside, and the designer is told where.
    {
        // The inner scope closes the file and so flushes it before the next hook reads it. The
        // doubled comma makes the content invalid JSON.
        QFile broken(dataPath("user_preferences.json"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{\"defaultBleedMm\": 2,,}");
    }
    // This change is the first to meet the broken file. The toast that follows is a notice and not
    // an error, because the note can still be taken.
    hooks.addPreferenceNote("刀线 CutContour", nullptr);
    EXPECT_TRUE(controller->lastToast().contains("已另存为")) << controller->lastToast().toStdString();
    EXPECT_FALSE(controller->lastToastIsError());

    EXPECT_DOUBLE_EQ(hooks.imageUnitCost(), controller->imageGenManager()->unitCostYuan());

    // The image requests reach the image manager, which answers each exactly once.
    using Request = std::function<void(JsonObjectDone)>;
    // The three hooks take different arguments. Wrapping each one in a function that takes only
    // the callback lets a single loop make the same checks on all.
    const std::vector<std::pair<const char*, Request>> requests = {
        {"requestBleed",
         [&](JsonObjectDone done) { hooks.requestBleed(3.0, "延展背景", true, false, std::move(done)); }},
        {"requestImageEdit",
         [&](JsonObjectDone done) { hooks.requestImageEdit("去掉水印", true, std::move(done)); }},
        {"requestImageCreate",
         [&](JsonObjectDone done) {
             hooks.requestImageCreate("咖啡豆插画", 80, 60, true, "selection", std::move(done));
         }},
    };
    for (const auto& [name, request] : requests) {
        std::vector<QJsonObject> answers;
        request([&](const QJsonObject& answer) { answers.push_back(answer); });
        // Checked before the loop moves on: the answer must arrive within the call, since the
        // callback refers to a list that ends with this round.
        ASSERT_EQ(answers.size(), 1u) << name;
        // toBool gets true as its default, so an answer without an "ok" field fails here as well.
        EXPECT_FALSE(answers[0].value("ok").toBool(true)) << name;
        EXPECT_FALSE(answers[0].value("error").toString().isEmpty()) << name;
    }
    // Each request above has been answered, so nothing is waiting, and the call only has to
    // return.
    hooks.cancelImageRequest();

    // Recording a capsule's engine time rebuilds the shelf models the views show.
    QSignalSpy capsules(controller.get(), &TeskController::capsulesChanged);
    QSignalSpy shelf(controller.get(), &TeskController::shelfChanged);
    QSignalSpy threads(controller.get(), &TeskController::activeThreadChanged);
    hooks.recordCapsuleEngineMs("cap-9", 12.5);
    EXPECT_EQ(capsules.count(), 1);
    EXPECT_EQ(shelf.count(), 1);
    EXPECT_EQ(threads.count(), 1);
}

// The same check for the image manager's own hook table, which is separate from the agent's.
TEST_F(FrameTest, ImageHooksReachTheController) {
    auto controller = makeController();
    const ImageGenHostHooks& hooks = controller->imageGenManager()->hooks();
    // Calling an empty std::function throws, so the test stops here if one is unset.
    ASSERT_TRUE(hooks.ensureHostConnected && hooks.evalInHost && hooks.toast && hooks.requestOpenLoginModal &&
                hooks.actionExecuted);
    QSignalSpy login(controller.get(), &TeskController::requestOpenLoginModal);
    QSignalSpy action(controller.get(), &TeskController::actionExecuted);
    hooks.toast("图片已放置", false);
    hooks.requestOpenLoginModal();
    hooks.actionExecuted();
    EXPECT_EQ(controller->lastToast(), "图片已放置");
    EXPECT_EQ(login.count(), 1);
    EXPECT_EQ(action.count(), 1);
    // With no host to reach the check answers at once, as not connected.
    std::vector<bool> answers;
    // The list records both how often and with what the callback is called: exactly one answer,
    // false, before the hook returns.
    hooks.ensureHostConnected([&](bool connected) { answers.push_back(connected); });
    EXPECT_EQ(answers, std::vector<bool>{false});
}

// What a view finds before any user action, on an empty data folder and without a login.
TEST_F(FrameTest, InitialStateOfTheFrame) {
    auto controller = makeController();
    EXPECT_FALSE(controller->busy());
    EXPECT_TRUE(controller->busyHint().isEmpty());
    EXPECT_FALSE(controller->connectedToRealHostProperty());
    EXPECT_FALSE(controller->loggedIn());
    // Compared with the function that supplies the defaults, so a change to the default chips
    // needs no change here.
    EXPECT_EQ(controller->quickChips(), TeskController::defaultQuickChips());
    EXPECT_EQ(controller->shelfLayoutMode(), "vertical");
    // A literal on purpose of the check: it has to move together with the application's version.
    EXPECT_EQ(controller->appVersion(), "0.9.4");
    EXPECT_EQ(controller->activeFreeChatTitle(), "新对话");
    const QJsonObject info = controller->diagnosticsSystemInfo();
    EXPECT_EQ(info.value("hostLabel").toString(), "未连接");
    EXPECT_EQ(info.value("engineLabel").toString(), "QuickJS-NG");
}

// Runs several kinds of write while the data folder cannot exist. If a failed folder turned into
// an empty path, file names would become relative and land in the working folder.
TEST_F(FrameTest, AnUnusableDataFolderLeavesTheWorkingFolderAlone) {
    // A file where the data folder belongs: nothing can be stored, and nothing may go elsewhere.
    writeFile(tempPath("blocked"), "not a folder");
    qputenv("TESK_DATA_DIR", tempPath("blocked").toUtf8());
    const QString work = tempPath("work");
    QDir().mkpath(work);
    const QString previous = QDir::currentPath();
    // An empty folder becomes the working folder, so anything written to a relative path shows up
    // there. The test stops if the change fails, because the final check would then look in the
    // wrong place.
    ASSERT_TRUE(QDir::setCurrent(work));
    {
        // The controller ends with this scope, so whatever it writes while closing is covered by
        // the check as well.
        auto controller = makeController();
        // Each call writes to a different store: the chips, the onboarding mark, the free chat, a
        // capsule thread and the preferences.
        controller->saveQuickChipsConfig(false, {"出血"});
        controller->markOnboardingCompleted(true);
        controller->appendThreadMessage({{"role", "user"}, {"body", "第一句"}}, "__active__");
        controller->appendThreadMessage({{"role", "assistant"}, {"body", "胶囊"}}, "cap-1");
        controller->agent()->hooks().addPreferenceNote("出血默认 3mm", nullptr);
        // The sample PDF is the one operation here whose failure is checked in full: it returns
        // false and tells the user.
        EXPECT_FALSE(controller->openOnboardingSamplePdf());
        EXPECT_EQ(controller->lastToast(), "无法写入示例 PDF 文件，请检查磁盘权限");
    }
    // Put back before the result is checked, so later tests do not run in this test's temporary
    // folder.
    QDir::setCurrent(previous);
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Start-up without any chat creates one session, and that session must be found again at the next
// start instead of a new one being created.
TEST_F(FrameTest, FirstStartGetsOneEmptyChatThatKeepsMessages) {
    QString sessionId;
    {
        // The first controller is gone before the second starts, so what the second shows has come
        // from the disk.
        auto controller = makeController();
        sessionId = controller->activeFreeChatId();
        ASSERT_TRUE(sessionId.startsWith("chat-")) << sessionId.toStdString();
        EXPECT_EQ(controller->freeChatSessions().size(), 1);
        EXPECT_EQ(controller->activeFreeChatTitle(), "新对话");
        controller->appendThreadMessage({{"role", "user"}, {"body", "第一句"}}, "__active__");
    }
    auto again = makeController();
    EXPECT_EQ(again->activeFreeChatId(), sessionId);
    ASSERT_EQ(again->messages().size(), 1);
    EXPECT_EQ(again->messages().first().toMap().value("body").toString(), "第一句");
}

} // namespace
} // namespace tesk::desktop::testing
