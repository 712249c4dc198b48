// Destroying the controller ends the mock host program it started: with a termination request,
// and by force when the program does not end within its grace time.

#include "ControllerTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <ostream>

#include <sys/types.h>

namespace tesk::desktop::testing {
namespace {

struct TeardownCase {
    const char* label;
    bool ignoresTermination;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const TeardownCase& c, std::ostream* os) {
    *os << c.label;
}

class TeardownTest : public ControllerTest, public ::testing::WithParamInterface<TeardownCase> {
protected:
    void TearDown() override {
        qunsetenv("MOCK_HOST_IGNORES_TERM");
        // Never leave a stand-in behind, whatever failed above.
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        ControllerTest::TearDown();
    }

    // Waits for a condition the stand-in brings about, with the event loop turning (the connect
    // attempt starts the program from it); the limit only keeps a broken run finite.
    template <typename Pred> static bool eventually(Pred pred) {
        QDeadlineTimer limit(20000);
        while (!pred()) {
            if (limit.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    qint64 readPid() const { return readFile(tempPath("mock-host.pid")).trimmed().toLongLong(); }
    int terminationRequests() const { return readFile(tempPath("mock-host.log")).count("asked"); }
    bool alive() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }

    pid_t pid_ = 0;
};

TEST_P(TeardownTest, DestroyingTheControllerEndsTheMockHost) {
    const TeardownCase& c = GetParam();
    qputenv("MOCK_HOST_IGNORES_TERM", c.ignoresTermination ? "1" : "0");
    auto controller = makeController();

    // No host answers on either pipe, so the controller starts the program next to it.
    controller->connectOrLaunchMockHost();
    ASSERT_TRUE(eventually([&] { return readPid() > 0; })) << "the mock host program was not started";
    pid_ = static_cast<pid_t>(readPid());
    ASSERT_TRUE(alive());
    EXPECT_FALSE(controller->connected()) << "the stand-in serves no pipe";

    int requestsBefore = 0;
    if (c.ignoresTermination) {
        // The stand-in really outlives a termination request.
        ASSERT_EQ(::kill(pid_, SIGTERM), 0);
        ASSERT_TRUE(eventually([&] { return terminationRequests() == 1; }));
        EXPECT_TRUE(alive());
        requestsBefore = 1;
    }

    controller.reset();

    // Asked to end once; the one that ignores it may be forced before it has noted the request.
    if (c.ignoresTermination)
        EXPECT_LE(terminationRequests(), requestsBefore + 1);
    else
        EXPECT_EQ(terminationRequests(), 1) << "ended by the termination request";
    EXPECT_FALSE(alive()) << c.label << ": still running after the controller was destroyed";
}

INSTANTIATE_TEST_SUITE_P(MockHosts, TeardownTest,
                         ::testing::Values(TeardownCase{"ends when asked", false},
                                           TeardownCase{"ignores termination", true}),
                         [](const ::testing::TestParamInfo<TeardownCase>& info) {
                             return std::string(info.param.ignoresTermination ? "IgnoresTermination"
                                                                              : "EndsWhenAsked");
                         });

} // namespace
} // namespace tesk::desktop::testing
