// The geometry globals as scripts really meet them: the plug-in module loaded into the
// simulated Illustrator and runtime.eval sent through the real pipe.

#include <gtest/gtest.h>
#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/sim/Application.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace tesk::geom {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class GeomPipe : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // The plug-in's log goes to the temporary folder and its pipe name comes from the
        // environment: both unique, so parallel test processes never meet.
        tempDir_ = fs::temp_directory_path() / ("tesk-geom-" + suffix);
        fs::create_directories(tempDir_);
        ::setenv("TMPDIR", tempDir_.c_str(), 1);
        pipeName_ = "\\\\.\\pipe\\tesk-geom-" + suffix;
        ::setenv("TESK_PIPE_NAME", pipeName_.c_str(), 1);

        app_ = std::make_unique<sim::Application>();
        app_->setLogToStderr(false);
        std::string error;
        plugin_ = app_->loadPlugin(TESK_BRIDGE_MODULE_PATH, &error);
        ASSERT_NE(plugin_, nullptr) << error;
        ASSERT_EQ(app_->startPlugin(*plugin_), 0);
        started_ = true;
        // The server creates its pipe on its listener thread, so the name may appear a moment
        // after start-up returns.
        bool connected = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(connected = client_.connect(pipeName_, 2000)) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(connected) << pipeName_;
    }

    void TearDown() override {
        client_.disconnect();
        if (app_ && plugin_) {
            if (started_) app_->shutdownPlugin(*plugin_);
            app_->unloadPlugin(*plugin_);
        }
        app_.reset();
        fs::remove_all(tempDir_);
    }

    // One runtime.eval while this thread keeps the simulated main loop turning.
    json eval(const std::string& code, json params = json::object()) {
        params["code"] = code;
        const json request = ipc::makeRpcRequest(std::to_string(++nextId_), "runtime.eval", params);
        std::promise<json> promise;
        std::future<json> reply = promise.get_future();
        std::thread caller([this, request, &promise] {
            std::string error;
            auto r = client_.call(request, &error);
            promise.set_value(r ? *r : json{{"transportError", error}});
            app_->loop().wake(); // the answer is no event of the loop's own
        });
        app_->loop().runUntil(
            [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        caller.join();
        const json r = reply.get();
        EXPECT_TRUE(r.contains("result")) << r.dump();
        return r.value("result", json());
    }

    fs::path tempDir_;
    std::string pipeName_;
    std::unique_ptr<sim::Application> app_;
    sim::LoadedPlugin* plugin_ = nullptr;
    bool started_ = false;
    ipc::NamedPipeClient client_;
    int nextId_ = 0;
};

TEST_F(GeomPipe, WorksWithoutADocumentAndFreshOnEveryRun) {
    const json first = eval("const r = geom.offset([[0,0],[10,0],[10,10],[0,10]], 2, {joinType: 'miter'});"
                            "geom.offset = null; pdf.inspect = null;"
                            "return [r.ok, r.widthMm, r.contours[0].length, r.curves.length]");
    ASSERT_EQ(first["ok"], true) << first.dump();
    EXPECT_EQ(first["value"], json({true, 14, 4, 1}));
    // What one script did to the globals is gone in the next.
    const json second = eval("return [typeof geom.offset, typeof pdf.inspect, geom.offset.length]");
    EXPECT_EQ(second["value"], json({"function", "function", 3}));
}

TEST_F(GeomPipe, UsageErrorsFailTheRun) {
    const json reply = eval("return geom.dividePath()");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], "TypeError: geom.dividePath(anchorsOrPointsMm, opts?) requires path");
}

TEST_F(GeomPipe, ResultsArePlainJson) {
    const json reply =
        eval("const pts = []; for (let i = 0; i < 72; i++) {"
             "  const a = i * Math.PI / 36; pts.push([5 * Math.cos(a), 5 * Math.sin(a)]); }"
             "return {fit: geom.fitBezier(pts, {toleranceMm: 0.05}),"
             "        samples: geom.dividePath(pts, {closed: true, count: 4}),"
             "        union: geom.boolean([[0,0],[4,0],[4,4],[0,4]], [[2,0],[6,0],[6,4],[2,4]])}");
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    const json& v = reply["value"];
    ASSERT_EQ(v["fit"].size(), 4u);
    EXPECT_EQ(v["fit"][0]["corner"], false);
    EXPECT_EQ(v["samples"].size(), 4u);
    EXPECT_DOUBLE_EQ(v["samples"][0]["x"].get<double>(), 5);
    // One outline from 0 to 6; the clipper keeps the collinear points where the squares met.
    ASSERT_EQ(v["union"].size(), 1u);
    double minX = 1e9, maxX = -1e9;
    for (const json& p : v["union"][0]) {
        minX = std::min(minX, p[0].get<double>());
        maxX = std::max(maxX, p[0].get<double>());
    }
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxX, 6);
}

TEST_F(GeomPipe, WatchdogStopsAScriptStuckInsideAConversion) {
    const json reply =
        eval("geom.measure([[0,0], [{valueOf() { for (;;) {} }}, 0], [1,1]]); return 'finished'",
             {{"timeoutMs", 300}});
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_EQ(reply["timedOut"], true) << reply.dump();
}

} // namespace
} // namespace tesk::geom
