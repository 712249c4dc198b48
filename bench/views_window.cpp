// The main window's start: from a fresh engine loading the window (every tab, dialog and the
// chat tab's frame, beside the real controller) to its first frame on screen, against a bare
// window with one Text taking the same road in the same process.

#include "ViewBenchSupport.h"
#include "app/DesktopShell.h"

#include "MainWindowDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <vector>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

const char* const kBareWindow = R"(import QtQuick
Window { width: 404; height: 740; visible: true; Text { text: "岚舟胶囊" } }
)";

// Milliseconds from creating the engine to the end of the window's first frame.
double bareToFirstFrame() {
    QElapsedTimer t;
    t.start();
    QQmlApplicationEngine engine;
    engine.loadData(kBareWindow);
    auto* w = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (w == nullptr) {
        std::fprintf(stderr, "the bare window did not load\n");
        std::exit(1);
    }
    QEventLoop loop;
    bool drawn = false;
    QObject::connect(w, &QQuickWindow::frameSwapped, &loop, [&] {
        drawn = true;
        loop.quit();
    });
    if (!drawn) loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    w->close();
    return ms;
}

double mainToFirstFrame(TeskController& c) {
    QElapsedTimer t;
    t.start();
    MainWindowDriver ui(c); // a fresh engine with the four context properties
    if (!ui.load()) {       // returns after the first frame
        std::fprintf(stderr, "%s\n", qPrintable(ui.warnings().join('\n')));
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    // The style the program runs with, so that both sides load what the designer's start does.
    tesk::bench::WindowBench bench(argc, argv);
    {
        auto controller = bench.controller();
        // One of each first, so neither side pays for loading the Qt Quick libraries.
        bareToFirstFrame();
        mainToFirstFrame(*controller);
        std::vector<double> mainMs, bareMs;
        for (int round = 0; round < 9; ++round) {
            mainMs.push_back(mainToFirstFrame(*controller));
            bareMs.push_back(bareToFirstFrame());
        }
        const double a = tesk::bench::median(mainMs);
        const double b = tesk::bench::median(bareMs);
        std::printf(
            "views window: ratio %.2f (main window start to first frame %.1f ms, bare window with one "
            "Text %.1f ms; goal <= 3)\n",
            a / b, a, b);
    }
    return 0;
}
