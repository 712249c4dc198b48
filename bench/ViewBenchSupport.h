#pragma once
// What the window benchmarks share: the controller's scratch environment without a test runner
// around it, and the time from an action to the end of the next frame the window draws.

#include "BenchSupport.h"
#include "ControllerTestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QQuickWindow>

#include <memory>

namespace tesk::bench {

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
