// The window keeps turning while a connect attempt waits for a host: a host whose pipe accepts
// but which never answers the manifest, and a mock host program that is slow to come up. A 10 ms
// timer on the GUI thread measures how late its ticks come while the attempt runs; the controller
// meanwhile reports the state it is in. This binary has a folder of its own, where the program's
// first candidate for the mock host is a stand-in that holds the real mock host back until the
// test lets it start.

#include "HostLinkFixture.h"

#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// Ticks every 10 ms on the GUI thread and keeps the longest gap between two ticks beyond the
// interval, including the gap still open when it is read.
class TickLateness {
public:
    TickLateness() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            note();
            ++ticks_;
        });
        clock_.start();
        timer_.start();
    }
    qint64 maxLatenessMs() {
        note();
        return maxLateMs_;
    }
    int ticks() const { return ticks_; }

private:
    static constexpr int kIntervalMs = 10;
    void note() {
        const qint64 now = clock_.elapsed();
        maxLateMs_ = std::max(maxLateMs_, now - lastTickMs_ - kIntervalMs);
        lastTickMs_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastTickMs_ = 0;
    qint64 maxLateMs_ = 0;
    int ticks_ = 0;
};

// The bound for the window: never late by more than this.
constexpr qint64 kMaxLatenessMs = 100;

class HostLinkResponsiveness : public HostLinkTest {};

TEST_F(HostLinkResponsiveness, AHostThatAcceptsAndNeverAnswersDoesNotHoldTheWindow) {
    TestHost host(kPluginPipe);
    host.stallMethod("host.getManifest", 30000);
    auto c = makeController();
    QSignalSpy changed(c.get(), &TeskController::connectionChanged);
    TickLateness ticks;

    c->connectOrLaunchMockHost();
    ASSERT_TRUE(waitFor([&] { return host.stalledCount() == 1; }));
    // While the host holds the manifest the controller is disconnected, and every entry of the
    // timers and the hooks returns without touching the host.
    EXPECT_FALSE(c->connected());
    EXPECT_FALSE(c->connectedToRealHostProperty());
    EXPECT_EQ(c->hostLabel(), QStringLiteral("未连接"));
    EXPECT_FALSE(c->hostLink()->idle());
    EXPECT_FALSE(c->hostLink()->ensureHostConnected());
    c->hostLink()->checkHostConnection();
    c->connectOrLaunchMockHost(); // joins the attempt under way
    EXPECT_TRUE(c->requestUserConnect());

    // The manifest's own time-out ends the attempt.
    ASSERT_TRUE(waitFor([&] { return c->hostLink()->idle(); }));
    EXPECT_EQ(host.stalledCount(), 1);
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(c->hostLabel(), QStringLiteral("未连接"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_LE(ticks.maxLatenessMs(), kMaxLatenessMs);
    EXPECT_FALSE(host.stallTimedOut());
    host.release();
}

TEST_F(HostLinkResponsiveness, AMockHostThatStartsSlowlyDoesNotHoldTheWindow) {
    ASSERT_TRUE(TeskController::findMockHostExecutable().endsWith(
        QStringLiteral("hostlink-slow-mock/tesk-mock-host.exe")));
    auto c = makeController();
    QSignalSpy changed(c.get(), &TeskController::connectionChanged);
    TickLateness ticks;

    c->connectOrLaunchMockHost();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(tempPath(QStringLiteral("slow-mock.started"))); }));
    // The program runs but serves no pipe yet: still disconnected, the attempt still under way.
    const int ticksAtStart = ticks.ticks();
    ASSERT_TRUE(waitFor([&] { return ticks.ticks() >= ticksAtStart + 10; }));
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(c->hostLabel(), QStringLiteral("未连接"));
    EXPECT_FALSE(c->hostLink()->idle());
    EXPECT_FALSE(c->hostLink()->ensureHostConnected());

    QFile go(tempPath(QStringLiteral("slow-mock.go")));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    ASSERT_TRUE(waitFor([&] { return c->connected() && c->hostLink()->idle(); }));
    EXPECT_FALSE(c->connectedToRealHostProperty());
    EXPECT_EQ(c->hostLabel(), QStringLiteral("模拟画板"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(c->hostLink()->ensureHostConnected());
    EXPECT_LE(ticks.maxLatenessMs(), kMaxLatenessMs);
}

} // namespace
