// Connecting to a host over the real pipe, the reset after a lost connection, the reconnect
// watchdog and the request ids. No mock host program is found from this test binary's folder.

#include "HostLinkFixture.h"

#include "agent/AgentHarness.h"
#include "controller/HostLink.h"
#include "controller/TeskController.h"
#include "deploy/AppUpdater.h"

#include <QSignalSpy>

#include <atomic>
#include <memory>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

class HostLinkConnection : public HostLinkTest {};

TEST_F(HostLinkConnection, ConnectsToIllustratorAndReadsItsSummary) {
    TestHost host(kPluginPipe);
    auto c = makeController();
    QSignalSpy changed(c.get(), &TeskController::connectionChanged);
    c->connectOrLaunchMockHost();
    settle(*c);

    EXPECT_TRUE(c->connected());
    EXPECT_TRUE(c->connectedToRealHostProperty());
    EXPECT_EQ(c->hostLabel(), "Adobe Illustrator");
    EXPECT_EQ(c->runningAdapterVersion(), "0.9.4");
    EXPECT_EQ(c->engineLabel(), "quickjs-ng-0.9.4 + clipper2 + ate + native-ui");
    EXPECT_EQ(changed.count(), 1);
    // The connect reads the manifest (id 1) and then refreshes the snapshot (id 2).
    const auto requests = host.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "host.getManifest");
    EXPECT_EQ(requests[0]["id"], "1");
    EXPECT_EQ(requests[0]["params"], json::object());
    EXPECT_EQ(requests[1]["method"], "context.getSnapshot");
    EXPECT_EQ(requests[1]["id"], "2");
    EXPECT_EQ(c->docSummary().value("documentName").toString(), QStringLiteral("测试.ai"));
    EXPECT_TRUE(hostIpcLog().contains(
        QStringLiteral("[HostIPC] Connected to host= \"Adobe Illustrator\" real= true adapter= \"0.9.4\"")));
}

TEST_F(HostLinkConnection, ManifestDecidesMockOrReal) {
    struct Case {
        const char* what;
        std::string pipe;
        json manifest;
        bool real;
        const char* label;
    };
    const Case cases[] = {
        {"a plug-in pipe host calling itself a mock",
         kPluginPipe,
         {{"hostName", "my mock illustrator"}, {"adapterVersion", "9.9"}},
         false,
         "模拟画板"},
        {"a mock pipe host without a name", kMockPipe, json::object(), false, "TESK Host"},
        {"a mock pipe host naming itself Illustrator is still not real",
         kMockPipe,
         {{"hostName", "Adobe Illustrator"}},
         false,
         "Adobe Illustrator"},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        TestHost host(cs.pipe, [m = cs.manifest](const json& r) {
            if (r["method"] == "host.getManifest") return TestHost::Answer::result(r, m);
            return TestHost::defaultAnswer(r);
        });
        auto c = connectedController();
        EXPECT_TRUE(c->connected());
        EXPECT_EQ(c->connectedToRealHostProperty(), cs.real);
        EXPECT_EQ(c->hostLabel(), QString::fromUtf8(cs.label));
        EXPECT_TRUE(c->runningAdapterVersion().isEmpty());
    }
}

TEST_F(HostLinkConnection, AManifestWithoutResultDisconnects) {
    TestHost host(kPluginPipe, [](const json& r) {
        if (r["method"] == "host.getManifest")
            return TestHost::Answer::error(r, -32001, "Illustrator is shutting down");
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(c->hostLabel(), QStringLiteral("未连接"));
    EXPECT_FALSE(c->hostLink()->callsInFlight());
    EXPECT_EQ(host.count("context.getSnapshot"), 0);
}

TEST_F(HostLinkConnection, NothingToConnectToStaysDisconnectedQuietly) {
    auto c = makeController();
    QSignalSpy changed(c.get(), &TeskController::connectionChanged);
    c->connectOrLaunchMockHost();
    settle(*c);
    EXPECT_FALSE(c->connected());
    EXPECT_FALSE(c->hostLink()->ensureHostConnected());
    c->hostLink()->resetHostConnectionState();
    c->hostLink()->checkHostConnection();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(hostIpcLog().isEmpty());
    // A guard that fails takes no request id: the first request later is still id 1.
    c->refreshSnapshot();
    c->undoLast();
    TestHost host(kPluginPipe);
    c->connectOrLaunchMockHost();
    settle(*c);
    ASSERT_FALSE(host.requests().empty());
    EXPECT_EQ(host.requests()[0]["id"], "1");
}

TEST_F(HostLinkConnection, ReconnectsAfterTheHostIsKilledAndRestarted) {
    auto host = std::make_unique<TestHost>(kPluginPipe);
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty());
    QSignalSpy changed(c.get(), &TeskController::connectionChanged);
    QSignalSpy toasts(c.get(), &TeskController::toastChanged);
    // The about card's status line names the connected plug-in while it is connected.
    EXPECT_EQ(c->updater()->aboutStatusText(), QStringLiteral("当前已连底座 v0.9.4"));

    host->kill();
    host.reset();
    // Two calls find the pipe closed; the first reset turns the state off and logs, the second is silent.
    c->refreshSnapshot();
    settle(*c);
    c->refreshSnapshot();
    settle(*c);
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(c->hostLabel(), QStringLiteral("未连接"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(c->updater()->aboutStatusText(), QStringLiteral("支持自动检测新版并静默升级"));
    EXPECT_EQ(hostIpcLog().count(
                  QStringLiteral("[HostIPC] Host pipe disconnected; UI state reset to disconnected.")),
              1);

    // Nothing answers: the watchdog changes nothing.
    c->hostLink()->checkHostConnection();
    EXPECT_FALSE(c->connected());

    // The host comes back: the watchdog connects within one tick and says so.
    TestHost restarted(kPluginPipe);
    c->hostLink()->checkHostConnection();
    settle(*c);
    EXPECT_TRUE(c->connectedToRealHostProperty());
    EXPECT_EQ(c->lastToast(), QStringLiteral("已自动连接到 Adobe Illustrator"));
    EXPECT_FALSE(c->lastToastIsError());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(c->updater()->aboutStatusText(), QStringLiteral("当前已连底座 v0.9.4"));
    // Connected to Illustrator the watchdog does nothing, busy or not.
    restarted.clearRequests();
    c->hostLink()->checkHostConnection();
    settle(*c);
    EXPECT_TRUE(restarted.requests().empty());
}

TEST_F(HostLinkConnection, TwoCallsWaitingWhenTheHostGoesAwayResetOnce) {
    auto host = std::make_unique<TestHost>(kPluginPipe);
    auto c = connectedController();
    QSignalSpy changed(c.get(), &TeskController::connectionChanged);
    // The first snapshot request hangs in the host; the second waits behind it for the client.
    host->stallMethod("context.getSnapshot");
    c->refreshSnapshot();
    c->refreshSnapshot();
    ASSERT_TRUE(waitFor([&] { return host->stalledCount() == 1; }));
    ASSERT_TRUE(c->hostLink()->callsInFlight());
    host->kill();
    settle(*c);
    // Both get no reply; the first reset turns the state off and logs, the second finds nothing.
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(hostIpcLog().count(
                  QStringLiteral("[HostIPC] Host pipe disconnected; UI state reset to disconnected.")),
              1);
    EXPECT_FALSE(host->stallTimedOut());
}

TEST_F(HostLinkConnection, EnsureConnectedReconnectsOnlyWhenThePluginPipeExists) {
    auto host = std::make_unique<TestHost>(kPluginPipe);
    auto c = connectedController();
    host->kill();
    host.reset();
    // The client is not probed: it still counts as connected until a call finds the pipe closed.
    EXPECT_TRUE(c->hostLink()->ensureHostConnected());
    c->refreshSnapshot();
    settle(*c);
    EXPECT_FALSE(c->hostLink()->ensureHostConnected()); // the plug-in's pipe is gone: no reconnection
    EXPECT_FALSE(c->connected());
    TestHost again(kPluginPipe);
    // The pipe is back: the call goes without the host (the window never waits for a connect)
    // and the connect it started serves the next one.
    EXPECT_FALSE(c->hostLink()->ensureHostConnected());
    EXPECT_FALSE(c->hostLink()->ensureHostConnected()); // joins the attempt under way
    settle(*c);
    EXPECT_TRUE(c->connectedToRealHostProperty());
    EXPECT_EQ(again.count("host.getManifest"), 1);
    EXPECT_TRUE(c->hostLink()->ensureHostConnected());
}

TEST_F(HostLinkConnection, WatchdogMovesFromTheMockToIllustratorButNotUnderARunningTurn) {
    TestHost mock(kMockPipe, [](const json& r) {
        if (r["method"] == "host.getManifest")
            return TestHost::Answer::result(r, {{"hostName", "TESK Mock Host"}});
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    ASSERT_TRUE(c->connected());
    ASSERT_FALSE(c->connectedToRealHostProperty());
    EXPECT_EQ(c->hostLabel(), QStringLiteral("模拟画板"));

    TestHost plugin(kPluginPipe);
    // A prompt launch waiting for its snapshot keeps the controller busy: no switch under it.
    mock.stallMethod("context.getSnapshot");
    c->launchAgentForPrompt(QStringLiteral("外扩 3mm 刀线"), QString(), QString());
    ASSERT_TRUE(c->busy());
    EXPECT_EQ(c->busyHint(), QStringLiteral("正在读取当前画布对象上下文..."));
    ASSERT_TRUE(waitFor([&] { return mock.stalledCount() == 1; }));
    c->hostLink()->checkHostConnection();
    EXPECT_FALSE(c->connectedToRealHostProperty());
    EXPECT_EQ(plugin.connections(), 0);
    mock.release();
    settle(*c);
    ASSERT_FALSE(c->busy());

    c->hostLink()->checkHostConnection();
    settle(*c);
    EXPECT_TRUE(c->connectedToRealHostProperty());
    EXPECT_EQ(c->lastToast(), QStringLiteral("已自动连接到 Adobe Illustrator"));
}

TEST_F(HostLinkConnection, RepliesWithoutResultKeepTheConnectionAndTheSummary) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    const QVariantMap before = c->docSummary();
    struct Case {
        const char* what;
        TestHost::Answer (*answer)(const json&);
    };
    const Case cases[] = {
        {"a JSON-RPC error",
         [](const json& r) { return TestHost::Answer::error(r, -32010, "Failed to enter AppContext"); }},
        {"a reply that is not JSON", [](const json&) { return TestHost::Answer::text("{not json"); }},
        {"a result-less object",
         [](const json& r) { return TestHost::Answer{json{{"id", r["id"]}}, std::nullopt}; }},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        host.setHandler([&cs](const json& r) {
            if (r["method"] == "context.getSnapshot") return cs.answer(r);
            return TestHost::defaultAnswer(r);
        });
        QSignalSpy changed(c.get(), &TeskController::connectionChanged);
        QSignalSpy summary(c.get(), &TeskController::docSummaryChanged);
        c->refreshSnapshot();
        settle(*c);
        EXPECT_TRUE(c->connected());
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(summary.count(), 0);
        EXPECT_EQ(c->docSummary(), before);
    }
}

} // namespace

namespace {

TEST_F(HostLinkConnection, TheControllersTimersDriveTheLink) {
    TestHost host(kPluginPipe);
    auto c = makeController();
    EXPECT_FALSE(c->connected());
    clock_->advance(150); // the start-up connect
    settle(*c);
    ASSERT_TRUE(c->connectedToRealHostProperty());
    host.clearRequests();
    clock_->advance(650); // one event poll
    settle(*c);
    EXPECT_EQ(host.count("event.poll"), 1);
    host.kill();
    // The next poll finds the pipe closed and resets the state; the watchdog then finds nothing.
    clock_->advance(650);
    settle(*c);
    clock_->advance(2000);
    settle(*c);
    EXPECT_FALSE(c->connected());
}

} // namespace

namespace {

// The agent run's start, with the document summary it starts from.
struct RunStarts {
    explicit RunStarts(TeskController& c) {
        QObject::connect(c.agent(), &AgentHarness::messageReady, &c,
                         [this, &c](const QVariantMap&, const QString&) {
                             summaries.append(c.docSummary().value("documentName").toString());
                         });
    }
    QStringList summaries;
};

TEST_F(HostLinkConnection, PromptLaunchReadsAFreshSummaryWhenItCan) {
    // Disconnected and no plug-in pipe: the run starts at once and nothing is sent (without a
    // login it also ends inside the call).
    {
        auto c = makeController();
        RunStarts runs(*c);
        c->launchAgentForPrompt(QStringLiteral("外扩 3mm 刀线"), QString(), QString());
        EXPECT_EQ(runs.summaries.size(), 1); // inside the call
        EXPECT_FALSE(c->busy());
        EXPECT_TRUE(c->hostLink()->idle());
    }
    // Disconnected while the plug-in's pipe is there: the run waits for the connect it starts
    // and for the snapshot read on it.
    {
        auto c = makeController();
        TestHost plugin(kPluginPipe, [](const json& r) {
            if (r["method"] == "context.getSnapshot")
                return TestHost::Answer::result(r, TestHost::snapshot("重连.ai"));
            return TestHost::defaultAnswer(r);
        });
        RunStarts runs(*c);
        c->launchAgentForPrompt(QStringLiteral("外扩 3mm 刀线"), QString(), QString());
        EXPECT_TRUE(runs.summaries.isEmpty());
        settle(*c);
        EXPECT_TRUE(c->connectedToRealHostProperty());
        EXPECT_EQ(runs.summaries, QStringList{QStringLiteral("重连.ai")});
    }
    TestHost host(kPluginPipe);
    auto c = connectedController();
    const QVariantMap before = c->docSummary();
    host.setHandler([](const json& r) {
        if (r["method"] == "context.getSnapshot")
            return TestHost::Answer::error(r, -32010, "Failed to enter AppContext");
        return TestHost::defaultAnswer(r);
    });
    host.clearRequests();
    QSignalSpy changed(c.get(), &TeskController::connectionChanged);
    RunStarts runs(*c);
    c->launchAgentForPrompt(QStringLiteral("外扩 3mm 刀线"), QString(), QString());
    EXPECT_TRUE(runs.summaries.isEmpty()); // not before the snapshot step has ended
    EXPECT_TRUE(c->busy());
    EXPECT_EQ(c->busyHint(), QStringLiteral("正在读取当前画布对象上下文..."));
    settle(*c);
    EXPECT_FALSE(c->busy());
    EXPECT_TRUE(c->busyHint().isEmpty());
    // An error reply neither resets nor reconnects, and the old summary stays; the run that
    // follows clears the agent's canvas preview of the run before, and again when it ends for
    // want of a model (a run cut short leaves no boxes over the artwork).
    EXPECT_EQ(host.methods(),
              (std::vector<std::string>{"context.getSnapshot", "ui.overlay.clear", "ui.overlay.clear"}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(c->docSummary(), before);

    // A snapshot that comes replaces the summary before the run starts.
    host.setHandler([](const json& r) {
        if (r["method"] == "context.getSnapshot")
            return TestHost::Answer::result(r, TestHost::snapshot("新.ai"));
        return TestHost::defaultAnswer(r);
    });
    c->launchAgentForPrompt(QStringLiteral("再来"), QString(), QString());
    settle(*c);
    EXPECT_EQ(c->docSummary().value("documentName").toString(), QStringLiteral("新.ai"));
    // One run per launch, each after its snapshot step: the old summary, then the fresh one.
    EXPECT_EQ(runs.summaries, (QStringList{QStringLiteral("测试.ai"), QStringLiteral("新.ai")}));
}

TEST_F(HostLinkConnection, PromptLaunchOnALostConnectionReconnectsOnceThenRuns) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    // The prompt's snapshot finds the pipe closed; the host is back for the reconnection.
    auto closedOnce = std::make_shared<std::atomic<bool>>(false);
    host.setHandler([closedOnce](const json& r) {
        if (r["method"] == "context.getSnapshot" && !closedOnce->exchange(true))
            return TestHost::Answer::close();
        return TestHost::defaultAnswer(r);
    });
    host.clearRequests();
    QSignalSpy changed(c.get(), &TeskController::connectionChanged);
    RunStarts runs(*c);
    c->launchAgentForPrompt(QStringLiteral("外扩 3mm 刀线"), QString(), QString());
    settle(*c);
    // The reset, then one reconnection (the plug-in's pipe is there), then the run.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(c->connectedToRealHostProperty());
    EXPECT_EQ(host.count("host.getManifest"), 1);
    EXPECT_EQ(runs.summaries.size(), 1);
    EXPECT_FALSE(c->busy());
}

} // namespace

namespace {

// The host link on its own, without a controller: what it needs of the program arrives through
// its hooks, on the GUI thread, and nothing else is touched.
TEST_F(HostLinkConnection, StandsAloneAndReachesTheProgramOnlyThroughItsHooks) {
    TestHost host(kPluginPipe);
    QStringList calls;
    bool busyNow = false;
    QVariantMap appended;
    HostLinkHooks hooks;
    hooks.busy = [&] { return busyNow; };
    hooks.setBusy = [&](bool busy, const QString& hint) {
        busyNow = busy;
        calls << (busy ? QStringLiteral("busy:") + hint : QStringLiteral("idle"));
    };
    hooks.showToast = [&](const QString& message, bool) { calls << QStringLiteral("toast:") + message; };
    hooks.rescanHosts = [&] { calls << QStringLiteral("rescan"); };
    hooks.activeThreadId = [] { return QStringLiteral("t-1"); };
    hooks.appendThreadMessage = [&](const QVariantMap& message, const QString& threadKey) {
        appended = message;
        calls << QStringLiteral("message:") + threadKey;
    };
    HostLink link(hooks);
    QSignalSpy changed(&link, &HostLink::connectionChanged);
    QSignalSpy summary(&link, &HostLink::docSummaryChanged);
    QSignalSpy executed(&link, &HostLink::actionExecuted);

    link.connectOrLaunchMockHost();
    ASSERT_TRUE(waitFor([&] { return link.idle(); }));
    EXPECT_TRUE(link.connected() && link.connectedToRealHost());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(summary.count(), 1); // the snapshot after the connect
    EXPECT_EQ(link.docSummary().value("documentName").toString(), QStringLiteral("测试.ai"));

    link.executeScriptAsync("return 1;", {}, "T", 1000, "标题", QString(), {}, QString(), AgentRetryContext{},
                            QStringLiteral("__active__"), false, false);
    EXPECT_TRUE(busyNow);
    ASSERT_TRUE(waitFor([&] { return link.idle(); }));
    EXPECT_FALSE(busyNow);
    EXPECT_EQ(executed.count(), 1);
    ASSERT_GE(calls.size(), 4);
    EXPECT_EQ(calls.mid(0, 2),
              (QStringList{QStringLiteral("rescan"), QStringLiteral("busy:正在原生引擎执行：标题 ...")}));
    EXPECT_TRUE(calls.contains(QStringLiteral("idle")));
    EXPECT_EQ(calls.last(), QStringLiteral("message:t-1")); // "__active__" as the hook names it
    EXPECT_EQ(appended.value("title").toString(), QStringLiteral("标题"));

    // A turn running (as the busy hook says) keeps the event poll away from the host.
    busyNow = true;
    host.clearRequests();
    link.pollHostEvents();
    EXPECT_TRUE(link.idle());
    EXPECT_TRUE(host.requests().empty());
}

} // namespace
