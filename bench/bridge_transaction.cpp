// What the bridge adds around a script, in one run:
//  - bridge_txn: an empty script transaction in process (application context, the 37 suites,
//    a fresh engine with the guarded built-ins and the script API, whose natives are made on
//    first use, the undo set-up and the document snapshot) against a bare QuickJS-NG runtime +
//    context + eval of `0`;
//  - bridge_eval_rtt: `runtime.eval` of an empty script through the real pipe to the plug-in
//    loaded in the simulated Illustrator, against a raw Unix-socket echo of the same bytes;
//  - bridge_handoff: the same calls timed one by one, as medians, which the scheduling stalls of
//    a loaded machine do not move the way they move a mean.

#include "core/AppContextScope.h"
#include "core/BaseSuites.h"
#include "core/BridgeHost.h"
#include "core/HostSuites.h"

#include <quickjs.h>
#include <tesk/ipc/Frame.h>
#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/sim/Application.h>

#include "PluginBenchSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using nlohmann::json;

using namespace tesk::bench;

// Each call timed on its own: on a shared machine a few calls that lose their processor for
// milliseconds dominate a mean, while the median shows what one hand-off costs.
template <typename F> void perCall(int count, F&& once, std::vector<double>& out) {
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        once();
        out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
}

void bareEngine() {
    JSRuntime* rt = JS_NewRuntime();
    JSContext* ctx = JS_NewContext(rt);
    JSValue v = JS_Eval(ctx, "0", 1, "<bench>", JS_EVAL_TYPE_GLOBAL);
    JS_FreeValue(ctx, v);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
}

// A small but real document: a few layers with paths, one of them selected.
void buildDocument(tesk::sim::Application& app) {
    tesk::sim::Document& d = app.newDocument("bench.ai");
    for (int i = 0; i < 12; ++i) {
        tesk::sim::Id id = 0;
        d.newArt(tesk::sdk::art_type::path, tesk::sdk::paint_order::above_all, 0, &id);
        d.setSegmentCount(id, 4);
        const double x = i * 20.0;
        auto seg = [](double px, double py) {
            return tesk::sdk::PathSegment{{px, py}, {px, py}, {px, py}, true};
        };
        d.setSegments(id, 0, {seg(x, 10), seg(x + 10, 10), seg(x + 10, 0), seg(x, 0)});
        d.setClosed(id, true);
        if (i == 0) app.userSelect({id});
    }
}

} // namespace

int main(int argc, char** argv) {
    const char* modulePath = argc > 1 ? argv[1] : TESK_BRIDGE_MODULE_PATH;
    const std::string pipeName = tesk::bench::isolatePluginRun("bridge");

    tesk::sim::Application app;
    app.setLogToStderr(false);
    buildDocument(app);
    tesk::sim::LoadedPlugin& plugin = tesk::bench::loadPluginOrExit(app, modulePath, "bridge");
    const tesk::sdk::PluginRef ref = app.messageData(plugin).self;
    const tesk::sdk::BasicSuite* basic = app.basicSuite();

    // ---- In process ---------------------------------------------------------------------------
    tesk::bridge::acquireBaseSuites(basic);
    auto& bridge = tesk::bridge::BridgeHost::instance();
    const auto transaction = [&] {
        tesk::bridge::AppContextScope context(basic, ref);
        tesk::bridge::HostSuites suites(basic);
        const json reply =
            bridge.runScriptTransaction(suites, "", json::object(), "Bench", 3000, json::object(), false);
        if (!reply.value("ok", false)) std::abort();
    };
    micros(20, transaction);
    micros(20, bareEngine);
    std::vector<double> txTimes, bareTimes, ratios;
    for (int r = 0; r < 7; ++r) {
        txTimes.push_back(micros(100, transaction));
        bareTimes.push_back(micros(100, bareEngine));
        ratios.push_back(txTimes.back() / bareTimes.back());
    }
    std::printf(
        "bridge_txn: ratio %.2f (empty script transaction %.1f us: context, 37 suites, fresh engine with "
        "the script API, snapshot of a 12-path document; bare QuickJS-NG runtime+context+eval of 0 %.1f us; "
        "median of 7 rounds of 100; goal <= 3)\n",
        median(ratios), median(txTimes), median(bareTimes));
    std::fflush(stdout);
    tesk::bridge::releaseBaseSuites(basic);

    // ---- Through the pipe -------------------------------------------------------------------------
    tesk::bench::startPluginOrExit(app, plugin, "bridge");
    const json request = tesk::ipc::makeRpcRequest("1", "runtime.eval", json{{"code", ""}});
    std::vector<double> pipeTimes, echoTimes, manifestTimes, rttRatios;
    std::vector<double> manifestCalls, echoCalls, evalCalls;
    const json manifestRequest = tesk::ipc::makeRpcRequest("2", "host.getManifest", json::object());
    callFromThread(app, pipeName, std::chrono::minutes(10), [&](tesk::ipc::NamedPipeClient& client) {
        RawEcho echo;
        const std::vector<std::uint8_t> frame = tesk::ipc::encodeJsonFrame(request);
        std::vector<std::uint8_t> reply;
        const auto viaPipe = [&] {
            if (!client.call(request)) std::abort();
        };
        const auto viaEcho = [&] { echo.roundTrip(frame, reply); };
        // The hand-off to the main thread and back without any script, to tell the two apart.
        const auto manifest = [&] {
            if (!client.call(manifestRequest)) std::abort();
        };
        micros(20, viaPipe);
        micros(20, viaEcho);
        for (int r = 0; r < 7; ++r) {
            pipeTimes.push_back(micros(100, viaPipe));
            echoTimes.push_back(micros(100, viaEcho));
            manifestTimes.push_back(micros(100, manifest));
            rttRatios.push_back(pipeTimes.back() / echoTimes.back());
        }
        // Interleaved, so that the three see the same load.
        for (int i = 0; i < 700; ++i) {
            perCall(1, manifest, manifestCalls);
            perCall(1, viaEcho, echoCalls);
            perCall(1, viaPipe, evalCalls);
        }
    });
    std::printf(
        "bridge_eval_rtt: ratio %.2f (runtime.eval of an empty script through the pipe to the plug-in in "
        "the simulated Illustrator %.1f us, raw Unix-socket echo of the same %zu-byte request %.1f us; "
        "host.getManifest through the same main-thread hand-off %.1f us; median of 7 rounds of 100)\n",
        median(rttRatios), median(pipeTimes), tesk::ipc::encodeJsonFrame(request).size(), median(echoTimes),
        median(manifestTimes));
    std::fflush(stdout);
    std::printf(
        "bridge_handoff: ratio %.2f (per-call medians of 700 interleaved calls: host.getManifest through the "
        "plug-in's main-thread hand-off %.1f us, raw Unix-socket echo %.1f us, runtime.eval of an empty "
        "script "
        "%.1f us)\n",
        median(manifestCalls) / median(echoCalls), median(manifestCalls), median(echoCalls),
        median(evalCalls));
    std::fflush(stdout);
    app.shutdownPlugin(plugin);
    app.unloadPlugin(plugin);
    return 0;
}
