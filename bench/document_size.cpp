// How the plug-in's work grows with the document, through the real pipe into the real plug-in
// in the simulated Illustrator. Two documents of one layer of small closed paths, 2,000 and
// 20,000, every path selected; for each of three requests the time at 20,000 per path against
// the time at 2,000 per path (1.0: linear in the document; a quadratic cost shows as 10):
//  - docsize_empty: `runtime.eval` of an empty script (the transaction and its snapshot);
//  - docsize_empty_checked: the same as the desktop sends a step it may replace later, asking
//    for the document's fingerprint (a walk of every object);
//  - docsize_selection: `doc.getSelectionItems()` with every path selected;
//  - docsize_add_path: one `doc.addPath` (the transaction's journal and one new object);
//  - docsize_thread_checked: the fingerprint of a document whose one story runs through 200 and
//    2,000 area text frames threaded one after the other (each frame's part of the story moves
//    as the text reflows).
// Both documents live in the same run, and the calls alternate between them round by round, so
// the load of a shared machine falls on both sides alike.

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/sim/Application.h>

#include "PluginBenchSupport.h"
#include "SimShapes.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using nlohmann::json;
using namespace tesk::bench;

constexpr int kSmall = 2000;
constexpr int kLarge = 20000;
constexpr int kRounds = 7;
constexpr int kThreadSmall = 200;
constexpr int kThreadLarge = 2000;

// One layer of `count` 4-point closed paths on a grid, all selected.
tesk::sim::Document& buildDocument(tesk::sim::Application& app, int count) {
    tesk::sim::Document& d = app.newDocument("docsize-" + std::to_string(count) + ".ai");
    std::vector<tesk::sim::Id> ids;
    ids.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        ids.push_back(
            addSquarePath(d, tesk::sdk::paint_order::above_all, 0, (i % 200) * 3.0, (i / 200) * 3.0, 2));
    app.userSelect(ids);
    return d;
}

// One story threaded through `count` area text frames, each in a small square of the grid.
tesk::sim::Document& buildThread(tesk::sim::Application& app, int count) {
    tesk::sim::Document& d = app.newDocument("docsize-thread-" + std::to_string(count) + ".ai");
    tesk::sim::Id first = 0;
    for (int i = 0; i < count; ++i) {
        const tesk::sim::Id path =
            addSquarePath(d, tesk::sdk::paint_order::above_all, 0, (i % 50) * 30.0, (i / 50) * 30.0, 20);
        tesk::sim::Id frame = 0;
        d.newInPathText(tesk::sdk::paint_order::above_all, 0, tesk::sdk::text_orientation::horizontal, path,
                        0, false, &frame);
        d.setText(frame, "stop words ");
        if (i == 0)
            first = frame;
        else
            d.threadFrames(first, frame);
    }
    return d;
}

struct Line {
    const char* name;
    const char* what;
    std::string code;
    std::vector<double> small, large, ratios;
    bool withSignature = false;
    bool threaded = false; // on the threaded documents
};

} // namespace

int main(int argc, char** argv) {
    const char* modulePath = argc > 1 ? argv[1] : TESK_BRIDGE_MODULE_PATH;
    const std::string pipeName = tesk::bench::isolatePluginRun("docsize");

    tesk::sim::Application app;
    app.setLogToStderr(false);
    tesk::sim::Document& small = buildDocument(app, kSmall);
    tesk::sim::Document& large = buildDocument(app, kLarge);
    tesk::sim::Document& threadSmall = buildThread(app, kThreadSmall);
    tesk::sim::Document& threadLarge = buildThread(app, kThreadLarge);
    tesk::sim::LoadedPlugin& plugin = tesk::bench::loadPluginOrExit(app, modulePath, "docsize");
    tesk::bench::startPluginOrExit(app, plugin, "docsize");

    std::vector<Line> lines;
    lines.push_back({"docsize_empty", "runtime.eval of an empty script", "", {}, {}, {}});
    lines.push_back({"docsize_empty_checked",
                     "runtime.eval of an empty script with the fingerprint",
                     "",
                     {},
                     {},
                     {},
                     true});
    lines.push_back({"docsize_selection",
                     "doc.getSelectionItems() with every path selected",
                     "return doc.getSelectionItems().length",
                     {},
                     {},
                     {}});
    lines.push_back({"docsize_add_path",
                     "one doc.addPath",
                     "doc.addPath([[0, 0], [10, 0], [10, 10]], {}); return 0",
                     {},
                     {},
                     {}});
    lines.push_back({"docsize_thread_checked",
                     "runtime.eval of an empty script with the fingerprint, one story through every frame",
                     "",
                     {},
                     {},
                     {},
                     true,
                     true});

    // The document a call goes to is switched on the main thread, between calls.
    std::atomic<int> wanted{0};
    bool failed = false;
    callFromThread(app, pipeName, std::chrono::minutes(20), [&](tesk::ipc::NamedPipeClient& client) {
        int next = 1;
        const auto use = [&](tesk::sim::Document& d) {
            std::atomic<bool> done{false};
            app.loop().postTask([&] {
                app.switchToDocument(d);
                done = true;
            });
            while (!done)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        };
        const auto timeOne = [&](const Line& line, int calls) {
            json params = json::object();
            params["code"] = line.code;
            if (line.withSignature) params["contentSignature"] = true;
            const json request = tesk::ipc::makeRpcRequest(std::to_string(next++), "runtime.eval", params);
            std::vector<double> times;
            for (int i = 0; i < calls; ++i) {
                const auto t0 = Clock::now();
                const auto reply = client.call(request);
                times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!reply || !reply->contains("result")) {
                    std::fprintf(stderr, "docsize bench: call failed: %s\n",
                                 reply ? reply->dump().c_str() : "(no reply)");
                    failed = true;
                }
            }
            return median(times);
        };
        // Warm both documents (the plug-in's first run in a document sets up its state).
        for (tesk::sim::Document* d : {&small, &large, &threadSmall, &threadLarge}) {
            use(*d);
            for (const Line& l : lines)
                timeOne(l, 2);
        }
        for (int r = 0; r < kRounds && !failed; ++r) {
            for (Line& l : lines) {
                use(l.threaded ? threadSmall : small);
                l.small.push_back(timeOne(l, 5));
                use(l.threaded ? threadLarge : large);
                l.large.push_back(timeOne(l, 3));
                const double counts =
                    l.threaded ? double(kThreadLarge) / kThreadSmall : double(kLarge) / kSmall;
                l.ratios.push_back(l.large.back() / l.small.back() / counts);
            }
        }
    });
    if (failed) return 1;
    for (const Line& l : lines) {
        const int large = l.threaded ? kThreadLarge : kLarge;
        const int small = l.threaded ? kThreadSmall : kSmall;
        const char* what = l.threaded ? "frames" : "paths";
        std::printf("%s: ratio %.2f (%s through the pipe: %.2f ms at %d %s, %.2f ms at %d %s; per object "
                    "at %d against %d, median of %d rounds; goal <= 1.3)\n",
                    l.name, median(l.ratios), l.what, median(l.large), large, what, median(l.small), small,
                    what, large, small, kRounds);
    }
    std::fflush(stdout);
    app.shutdownPlugin(plugin);
    app.unloadPlugin(plugin);
    return 0;
}
