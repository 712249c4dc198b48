// A host that stops answering must never freeze the GUI thread: while a call hangs in the host,
// every GUI-thread entry of the host link returns, and the connect attempt gives up on a manifest
// that does not come. Each stall in the test host ends when the test releases it; a stall that
// instead ran into the test host's own safety limit means the GUI thread had been held.

#include "HostLinkFixture.h"

#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <QTimer>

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
