#pragma once
// What the window benchmarks share: the controller's scratch environment without a test runner
// around it, and the time from an action to the end of the next frame the window draws.

#include "BenchSupport.h"
#include "ControllerTestSupport.h"
#include "app/DesktopShell.h"

#include <QApplication>

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>

#include <functional>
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

// A controller on scratch folders of its own, for a benchmark whose sides each stand beside a
// controller of their own: made while its folders are the environment's (after `lay` wrote what
// the controller reads when it is made), ended before its folders. Several stand at once when
// they end in the reverse order of their making, as locals do: a later one's folders were set
// over an earlier one's.
class ScratchController {
public:
    explicit ScratchController(const std::function<void()>& lay = {}) {
        env_.start();
        if (lay) lay();
        controller_ = env_.controller();
    }
    ScratchController(const ScratchController&) = delete;
    ScratchController& operator=(const ScratchController&) = delete;
    ~ScratchController() {
        controller_.reset();
        env_.stop();
    }
    tesk::desktop::TeskController& operator*() const { return *controller_; }
    tesk::desktop::TeskController* operator->() const { return controller_.get(); }

private:
    Scratch env_;
    std::unique_ptr<tesk::desktop::TeskController> controller_;
};

// The application every window benchmark runs in: the offscreen platform as above and the style
// the program runs with, so both sides load what the designer's start does.
class WindowBenchApp {
public:
    WindowBenchApp(int& argc, char** argv) : app_(argc, argv) { tesk::desktop::applyProgramStyle(); }

private:
    struct Platform {
        Platform() { useOffscreenWindows(); }
    } platform_; // before the application, which reads it
    QApplication app_;
};

// The application with one started scratch environment for the controller; ended after the
// controllers made from it are gone.
class WindowBench : public WindowBenchApp {
public:
    WindowBench(int& argc, char** argv) : WindowBenchApp(argc, argv) { env_.start(); }
    ~WindowBench() { env_.stop(); }
    std::unique_ptr<tesk::desktop::TeskController> controller() { return env_.controller(); }

private:
    Scratch env_;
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

// Milliseconds from creating the component's object in the holder to the end of the first frame
// after it, the object sized to the holder when asked; the object is destroyed again.
inline double msToCreateInHolder(QQuickWindow* w, QQmlComponent& component, QQuickItem* holder, bool fill) {
    QObject* obj = nullptr;
    const double ms = msToNextFrame(w, [&] {
        obj = component.create();
        auto* item = qobject_cast<QQuickItem*>(obj);
        if (item == nullptr) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        item->setParentItem(holder);
        if (fill) item->setSize(holder->size());
    });
    delete obj;
    return ms;
}

} // namespace tesk::bench
