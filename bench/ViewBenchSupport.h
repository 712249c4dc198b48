#pragma once
// What the window benchmarks share: the controller's scratch environment without a test runner
// around it, and the time from an action to the end of the next frame the window draws.

#include "BenchSupport.h"
#include "ControllerTestSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QQuickWindow>

#include <memory>

namespace tesk::bench {

// The offscreen platform, drawing a frame as soon as one is asked for. By default it holds every
// update request on a 5 ms timer, which a window that has little to do waits out (or not,
// depending on where the timer stands): small sides then read 2 or 5 ms from run to run and
// their ratios double. A desktop platform has no such timer.
inline void useOffscreenWindows() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

class Scratch : public tesk::desktop::testing::ControllerTest {
public:
    void start() { SetUp(); }
    void stop() { TearDown(); }
    std::unique_ptr<tesk::desktop::TeskController> controller() { return makeController(); }
    void TestBody() override {}
};

// Milliseconds from the start of `action` to the end of the first frame swapped after it. The
// window is asked for an update, so an action that changes nothing still ends at a frame.
template <typename F> double msToNextFrame(QQuickWindow* w, F&& action) {
    QEventLoop loop;
    bool drawn = false;
    const auto conn = QObject::connect(w, &QQuickWindow::frameSwapped, &loop, [&] {
        drawn = true;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    action();
    w->update();
    if (!drawn) loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    QObject::disconnect(conn);
    return ms;
}

} // namespace tesk::bench
