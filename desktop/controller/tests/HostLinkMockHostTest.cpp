// Falling back to the mock host program: this test binary is built where the program looks for
// "adapters/mock-illustrator-host/tesk-mock-host.exe" two folders up, as the desktop program does.

#include "HostLinkFixture.h"

#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <tesk/ipc/PipeTransport.h>

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// Drives the controller's fallback to a real mock host process and watches it from both sides: the
// controller's connection state, and the process and pipe behind it. The tests share no state, so
// each one that needs the mock starts it through its own controller and settles before looking.
// Together they cover the start, the reuse of a running mock, the hand-over to a plug-in host and
// the stop with the controller.
class HostLinkMockHost : public HostLinkTest {};

TEST_F(HostLinkMockHost, StartsTheMockOnceWhenNoIllustratorAnswers) {
    // Checked first, because without the executable a connect has nothing to start and the later
    // checks would fail for an unrelated reason.
    ASSERT_FALSE(TeskController::findMockHostExecutable().isEmpty());
    auto c = makeController();
    c->connectOrLaunchMockHost();
    settle(*c);
    ASSERT_TRUE(c->connected());
    EXPECT_FALSE(c->connectedToRealHostProperty());
    EXPECT_EQ(c->hostLabel(), QStringLiteral("模拟画板"));
    EXPECT_TRUE(c->runningAdapterVersion().isEmpty());
    EXPECT_EQ(c->docSummary().value("hasDocument").toBool(), false);
    EXPECT_EQ(c->docSummary().value("documentName").toString(), QStringLiteral("(无打开文档)"));
    EXPECT_TRUE(tesk::ipc::pokePipe(kMockPipe));

    // A second connect finds the running mock's pipe and starts nothing new.
    auto* process = c->findChild<QProcess*>();
    ASSERT_NE(process, nullptr);
    const qint64 pid = process->processId();
    EXPECT_EQ(process->arguments(), QStringList{QStringLiteral("\\\\.\\pipe\\tesk-mock-host")});
    c->connectOrLaunchMockHost();
    settle(*c);
    EXPECT_TRUE(c->connected());
    // The count rules out a second process object, and the unchanged pid rules out a restart
    // inside the first one.
    EXPECT_EQ(c->findChildren<QProcess*>().size(), 1);
    EXPECT_EQ(process->processId(), pid);

    // The mock refuses scripts honestly: a reply, not a success.
    std::optional<HostEvalOutcome> outcome;
    c->hostLink()->evalInHost("return 1;", {}, "T", 1000, true,
                              [&](const HostEvalOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->replied);
    EXPECT_FALSE(outcome->ok);
    EXPECT_TRUE(outcome->error.contains(QStringLiteral("Illustrator")));
    // Pins need the real plug-in.
    c->pinCapsuleToControlBar(QStringLiteral("cap-1"));
    EXPECT_EQ(c->lastToast(), QStringLiteral("请先连接真实 Adobe Illustrator 后再钉到顶部控制条"));
}

TEST_F(HostLinkMockHost, EnsureConnectedNeverStartsTheMock) {
    auto c = makeController();
    EXPECT_FALSE(c->hostLink()->ensureHostConnected());
    c->hostLink()->checkHostConnection();
    EXPECT_TRUE(c->findChildren<QProcess*>().isEmpty());
    EXPECT_FALSE(tesk::ipc::pokePipe(kMockPipe));
}

TEST_F(HostLinkMockHost, IllustratorArrivingReplacesTheMock) {
    auto c = makeController();
    c->connectOrLaunchMockHost();
    settle(*c);
    ASSERT_TRUE(c->connected());
    auto* process = c->findChild<QProcess*>();
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(process->state(), QProcess::Running);

    // Listens from its constructor on, so it must come after the mock is connected; created
    // earlier, the plug-in pipe would be there for the first connect and no mock would be needed.
    TestHost plugin(kPluginPipe);
    c->hostLink()->checkHostConnection();
    settle(*c);
    EXPECT_TRUE(c->connectedToRealHostProperty());
    EXPECT_EQ(c->hostLabel(), "Adobe Illustrator");
    EXPECT_EQ(c->lastToast(), QStringLiteral("已自动连接到 Adobe Illustrator"));
    // The mock was stopped and its pipe is gone.
    ASSERT_TRUE(waitFor([&] { return process->state() == QProcess::NotRunning; }));
    EXPECT_FALSE(tesk::ipc::pokePipe(kMockPipe));
}

TEST_F(HostLinkMockHost, DestroyingTheControllerStopsTheMock) {
    auto c = makeController();
    c->connectOrLaunchMockHost();
    settle(*c);
    ASSERT_TRUE(tesk::ipc::pokePipe(kMockPipe));
    // Destroys the controller at once. The probe that follows does not wait, so the mock's pipe
    // has to be gone by the time the destructor returns.
    c.reset();
    EXPECT_FALSE(tesk::ipc::pokePipe(kMockPipe));
}

} // namespace
