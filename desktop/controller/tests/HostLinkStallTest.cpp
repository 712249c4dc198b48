// A host that stops answering must never freeze the GUI thread: while a call hangs in the host,
// every GUI-thread entry of the host link returns, and the connect attempt gives up on a manifest
// that does not come. Each stall in the test host ends when the test releases it; a stall that
// instead ran into the test host's own safety limit means the GUI thread had been held.

#include "HostLinkFixture.h"

#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <QTimer>

#include <optional>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

class HostLinkStall : public HostLinkTest {};

TEST_F(HostLinkStall, GuiThreadEntriesReturnWhileAScriptHangs) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty());

    host.stallMethod("runtime.eval", 30000);
    std::optional<HostEvalOutcome> outcome;
    c->hostLink()->evalInHost("while(true){}", {}, "T", 1000, false,
                              [&](const HostEvalOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return host.stalledCount() == 1; }));

    // The event loop keeps running: a timer fires while the call hangs.
    bool timerFired = false;
    QTimer::singleShot(0, c.get(), [&] { timerFired = true; });
    ASSERT_TRUE(waitFor([&] { return timerFired; }));

    // Every entry that the timers, the views and the hooks reach on this thread comes back.
    c->hostLink()->pollHostEvents();
    c->hostLink()->checkHostConnection();
    EXPECT_TRUE(c->hostLink()->ensureHostConnected());
    c->connectOrLaunchMockHost();
    c->refreshSnapshot();
    c->previewCanvasTarget({{"leftMm", 1}, {"rightMm", 2}}, "A", "");
    c->clearCanvasPreview();
    c->refreshHostFonts(true);
    c->hostLink()->resetHostConnectionState();
    EXPECT_TRUE(c->connected());
    EXPECT_FALSE(host.stallTimedOut());
    EXPECT_FALSE(outcome.has_value());

    host.release();
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    settle(*c);
    EXPECT_TRUE(outcome->replied);
    EXPECT_FALSE(host.stallTimedOut());
    // The calls queued behind the stalled one went out afterwards, on the same connection.
    EXPECT_GE(host.count("context.getSnapshot"), 2);
    EXPECT_TRUE(c->connected());
}

// A run that gets no reply is told to the designer in Chinese, with what became of it and what to
// do; the pipe client's own words stay in brackets. The first case is the common one: a poll that
// Illustrator leaves hanging (a dialog open) holds the pipe, the designer's run waits behind it,
// and the connection is gone when its turn comes.
TEST_F(HostLinkStall, ARunWithoutAReplyTellsTheDesignerWhatBecameOfItAndWhatToDo) {
    struct Case {
        const char* what;
        bool behindHangingPoll;
        std::function<TestHost::Answer(const json&)> eval;
        bool sent; // the run reached the host
        QString bodyStart;
        QString bodyEnd;
    };
    const auto answer = [](const json& r) { return TestHost::Answer::result(r, {{"ok", true}}); };
    const QString notConnected = QStringLiteral(
        "与 Illustrator 的连接已断开（Not connected to host pipe）：这一步没有发出，文档没有改动。请先关闭 "
        "Illustrator 中打开的对话框（Illustrator 已无响应或已关闭时请重新打开它），待窗口顶部的「未连接」消失"
        "（也可点击它重新连接）后重试。");
    const QString mayHaveRun =
        QStringLiteral("：这一步可能已经执行，也可能没有。请先在 Illustrator 中查看文档");
    const Case cases[] = {
        {"queued behind a poll whose connection breaks", true, answer, false, notConnected, notConnected},
        {"the host closes the pipe under the run", false,
         [](const json&) { return TestHost::Answer::close(); }, true,
         QStringLiteral("Illustrator 没有回复就断开了连接（Pipe read failed (host closed connection)）") +
             mayHaveRun,
         QStringLiteral("（也可点击它重新连接）后再决定是否重试。")},
        {"a reply that is not JSON", false, [](const json&) { return TestHost::Answer::text("oops"); }, true,
         QStringLiteral("Illustrator 插件的回复无法读取（Invalid JSON response: "),
         mayHaveRun + QStringLiteral("，再决定是否重试。")},
    };
    TestHost host(kPluginPipe);
    auto c = connectedController();
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        host.setHandler([&cs](const json& r) {
            if (r["method"] == "event.poll" && cs.behindHangingPoll) return TestHost::Answer::close();
            if (r["method"] == "runtime.eval") return cs.eval(r);
            return TestHost::defaultAnswer(r);
        });
        // Both the chat card of a run and the outcome that the agent and image generation show.
        const auto noReply = [&](const std::function<void()>& start, const std::function<bool()>& arrived) {
            if (!c->connected()) {
                c->connectOrLaunchMockHost();
                settle(*c);
            }
            ASSERT_TRUE(c->connectedToRealHostProperty());
            host.clearRequests();
            if (cs.behindHangingPoll) {
                const int stalled = host.stalledCount();
                host.stallMethod("event.poll");
                c->hostLink()->pollHostEvents();
                ASSERT_TRUE(waitFor([&] { return host.stalledCount() == stalled + 1; }));
            }
            start();
            host.release();
            ASSERT_TRUE(waitFor(arrived));
            settle(*c);
            EXPECT_FALSE(host.stallTimedOut());
            EXPECT_EQ(host.count("runtime.eval") > 0, cs.sent);
        };
        const auto cards = c->messages().size();
        noReply(
            [&] {
                c->executeScriptAsync("code", {}, "T", 3000, "运行", {}, {}, {}, AgentRetryContext{},
                                      "__active__", false, false);
            },
            [&] { return c->messages().size() > cards; });
        EXPECT_EQ(c->lastToast(), QStringLiteral("IPC 通信中断"));
        const QVariantMap card = c->messages().last().toMap();
        EXPECT_EQ(card.value("title").toString(), QStringLiteral("IPC 通信中断"));
        std::optional<HostEvalOutcome> outcome;
        noReply(
            [&] {
                c->hostLink()->evalInHost("x", {}, "T", 1000, false,
                                          [&](const HostEvalOutcome& o) { outcome = o; });
            },
            [&] { return outcome.has_value(); });
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->replied);
        const QString ipcError = outcome->ipcError;
        for (const QString& got : {card.value("body").toString(), ipcError}) {
            EXPECT_TRUE(got.startsWith(cs.bodyStart)) << got.toStdString();
            EXPECT_TRUE(got.endsWith(cs.bodyEnd)) << got.toStdString();
        }
    }
}

TEST_F(HostLinkStall, TheConnectStepGivesUpOnAManifestThatDoesNotCome) {
    TestHost host(kPluginPipe);
    host.stallMethod("host.getManifest", 30000);
    auto c = makeController();
    c->connectOrLaunchMockHost();
    // The attempt ends after the manifest's own time-out, on its worker.
    ASSERT_TRUE(waitFor([&] { return c->hostLink()->idle(); }));
    EXPECT_FALSE(host.stallTimedOut());
    EXPECT_EQ(host.stalledCount(), 1);
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(c->hostLabel(), QStringLiteral("未连接"));
    // The automatic reconnects leave the stalled host alone for a while instead of holding the
    // window again at every watchdog tick.
    c->hostLink()->checkHostConnection();
    EXPECT_FALSE(c->hostLink()->ensureHostConnected());
    EXPECT_EQ(host.stalledCount(), 1);
    host.release();

    // A connect the user asks for still tries at once, and succeeds once the host answers.
    c->connectOrLaunchMockHost();
    settle(*c);
    EXPECT_TRUE(c->connectedToRealHostProperty());
}

TEST_F(HostLinkStall, DestroyingTheControllerDoesNotWaitForAHangingCall) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    host.stallMethod("runtime.eval", 30000);
    bool called = false;
    c->hostLink()->evalInHost("x", {}, "T", 1000, false, [&](const HostEvalOutcome&) { called = true; });
    ASSERT_TRUE(waitFor([&] { return host.stalledCount() == 1; }));
    c.reset();
    EXPECT_FALSE(host.stallTimedOut());
    host.release();
    // The worker finishes later; its outcome is dropped instead of reaching a destroyed controller.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(called);
}

} // namespace
