// The hand-off onto Illustrator's main thread, driven in process on the simulated host's real
// window system and main loop: drain order, work queued during a drain, failed posts, throwing
// tasks, the hooks, and the art handle registry across runs.
#include "core/AppContextScope.h"
#include "core/ArtHandleRegistry.h"
#include "core/ArtTraversal.h"
#include "core/BaseSuites.h"
#include "core/BridgeHost.h"
#include "core/HostHooks.h"
#include "core/HostSuites.h"
#include "ui/NotifierHub.h"

#include <gtest/gtest.h>
#include <tesk/ipc/JsonRpc.h>
#include <tesk/sim/Application.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tesk::bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class InProcessBridge : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(counter_++);
        tempDir_ = fs::temp_directory_path() / ("tesk-queue-" + suffix);
        fs::create_directories(tempDir_);
        ::setenv("TMPDIR", tempDir_.c_str(), 1);
        ::setenv("TESK_PIPE_NAME", ("\\\\.\\pipe\\tesk-queue-" + suffix).c_str(), 1);
        app_ = std::make_unique<sim::Application>();
        app_->setLogToStderr(false);
        // The plug-in module gives the host a plug-in reference; this test drives its own copy
        // of the core in process with that reference.
        std::string error;
        plugin_ = app_->loadPlugin(TESK_BRIDGE_MODULE_PATH, &error);
        ASSERT_NE(plugin_, nullptr) << error;
        ref_ = app_->messageData(*plugin_).self;
        ASSERT_EQ(acquireBaseSuites(app_->basicSuite()), 0);
        ASSERT_TRUE(host().startup(app_->basicSuite(), ref_));
    }
    void TearDown() override {
        if (host().running() || !stopped_) host().shutdown();
        releaseBaseSuites(app_->basicSuite());
        app_->unloadPlugin(*plugin_);
        app_.reset();
        fs::remove_all(tempDir_);
    }

    static BridgeHost& host() { return BridgeHost::instance(); }

    json request(const std::string& id, const std::string& method, json params = json::object()) {
        return ipc::makeRpcRequest(id, method, std::move(params));
    }

    std::string readLog() const {
        std::ifstream in(tempDir_ / "TeskHostBridge.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // While the host holds dispatch nothing is delivered, so this only watches the queue fill.
    void waitForPostedMessages(std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (app_->loop().pendingWindowMessages() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(app_->loop().pendingWindowMessages(), n);
    }

    static inline int counter_ = 0;
    fs::path tempDir_;
    std::unique_ptr<sim::Application> app_;
    sim::LoadedPlugin* plugin_ = nullptr;
    sdk::PluginRef ref_ = nullptr;
    bool stopped_ = false;
};

TEST_F(InProcessBridge, TasksOfADrainRunBeforeItsRequests) {
    std::mutex m;
    std::vector<std::string> order;
    std::atomic<bool> answered{false};
    app_->loop().setHold(true);
    auto reply = std::async(std::launch::async, [&] {
        json r = host().submitRequest(request("1", "host.getManifest"));
        {
            std::lock_guard<std::mutex> lock(m);
            order.push_back("request");
        }
        answered = true;
        app_->loop().postTask([] {}); // wakes the loop that waits for this reply
        return r;
    });
    waitForPostedMessages(1);
    host().postTask([&] {
        std::lock_guard<std::mutex> lock(m);
        order.push_back("task");
    });
    app_->loop().setHold(false);
    ASSERT_TRUE(app_->loop().runUntil([&] { return answered.load(); }));
    EXPECT_TRUE(reply.get().contains("result"));
    EXPECT_EQ(order, (std::vector<std::string>{"task", "request"}));
}

TEST_F(InProcessBridge, WorkQueuedDuringADrainWaitsForTheNext) {
    bool second = false;
    host().postTask([&] { host().postTask([&] { second = true; }); });
    app_->loop().runOnce();
    EXPECT_FALSE(second);
    app_->loop().runUntil([&] { return second; });
    EXPECT_TRUE(second);
}

TEST_F(InProcessBridge, ThrowingTaskIsLoggedAndTheDrainGoesOn) {
    std::vector<int> ran;
    host().postTask([] { throw std::runtime_error("bad state"); });
    host().postTask([] { throw 7; });
    host().postTask([&] { ran.push_back(3); });
    app_->loop().runUntil([&] { return !ran.empty(); });
    EXPECT_EQ(ran, std::vector<int>{3});
    const std::string log = readLog();
    EXPECT_NE(log.find("] Async callback error: bad state\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Async callback unknown exception\r\n"), std::string::npos) << log;
}

TEST_F(InProcessBridge, RequestWhosePostFailedNeverRunsLater) {
    app_->newDocument("post.ai");
    app_->faults().refusePosts = true;
    const json refused =
        host().submitRequest(request("9", "runtime.eval", {{"code", "doc.addPath([[0, 0], [5, 5]], {})"}}));
    EXPECT_EQ(refused["error"]["code"], -32002);
    EXPECT_EQ(refused["error"]["message"], "Failed to post task to Illustrator main thread");
    EXPECT_EQ(refused["id"], "9");
    app_->faults().refusePosts = false;
    // The next drain (brought by any later message) must not run the script the peer was told
    // had failed; the requests after it are served as usual.
    bool later = false;
    host().postTask([&] { later = true; });
    app_->loop().runUntil([&] { return later; });
    EXPECT_TRUE(app_->currentDocument()->undoStack().empty());
    std::atomic<bool> answered{false};
    auto next = std::async(std::launch::async, [&] {
        json r = host().submitRequest(request("10", "runtime.eval", {{"code", "return 1"}}));
        answered = true;
        app_->loop().postTask([] {}); // wakes the loop that waits for this reply
        return r;
    });
    ASSERT_TRUE(app_->loop().runUntil([&] { return answered.load(); }));
    const json served = next.get();
    EXPECT_EQ(served["id"], "10");
    EXPECT_EQ(served["result"]["value"], 1) << served.dump();
    EXPECT_TRUE(app_->currentDocument()->undoStack().empty());
}

// A modal dialog holds Illustrator's main thread past the time the desktop program waits: the
// request is taken back and never runs when the dialog closes. One that a drain has taken in time
// runs to its end, however long that takes.
TEST_F(InProcessBridge, RequestNotStartedInTimeIsTakenBackUnrunAndOneStartedInTimeEnds) {
    app_->newDocument("held.ai");
    host().setLongestStartWait(std::chrono::milliseconds(50));
    app_->loop().setHold(true);
    const json refused =
        host().submitRequest(request("7", "runtime.eval", {{"code", "doc.addPath([[0, 0], [5, 5]], {})"}}));
    EXPECT_EQ(refused["error"]["code"], -32003);
    EXPECT_EQ(refused["id"], "7");
    app_->loop().setHold(false);
    app_->loop().runUntilIdle();
    EXPECT_TRUE(app_->currentDocument()->undoStack().empty());

    // Taken at once by the running loop, the script then outlasts the wait.
    // The wait is far longer than the idle loop needs to start the request, even on a loaded
    // machine; the script outlasts it.
    host().setLongestStartWait(std::chrono::milliseconds(2000));
    std::atomic<bool> answered{false};
    auto slow = std::async(std::launch::async, [&] {
        json r = host().submitRequest(request(
            "8", "runtime.eval",
            {{"code",
              "const t = Date.now(); while (Date.now() - t < 2300) {} doc.addPath([[0, 0], [5, 5]], {}); "
              "return 2"},
             {"timeoutMs", 10000}}));
        answered = true;
        app_->loop().postTask([] {}); // wakes the loop that waits for this reply
        return r;
    });
    ASSERT_TRUE(app_->loop().runUntil([&] { return answered.load(); }));
    const json served = slow.get();
    EXPECT_EQ(served["result"]["value"], 2) << served.dump();
    EXPECT_EQ(app_->currentDocument()->undoStack().size(), 1u);
}

// A drain moves its requests out at once, then runs its tasks first: a request waiting there behind
// a task that does not end (a dialog opened from the plug-in's own panel) has not started either,
// and is taken back all the same.
TEST_F(InProcessBridge, RequestWaitingInADrainBehindALongTaskIsTakenBackUnrun) {
    app_->newDocument("behind.ai");
    host().setLongestStartWait(std::chrono::milliseconds(1000));
    app_->loop().setHold(true);
    std::promise<void> answered;
    std::shared_future<void> whenAnswered = answered.get_future().share();
    // Holds the drain until the request has its reply; the limit only ends a failing run.
    host().postTask([whenAnswered] { whenAnswered.wait_for(std::chrono::seconds(20)); });
    auto reply = std::async(std::launch::async, [&] {
        json r = host().submitRequest(
            request("12", "runtime.eval", {{"code", "doc.addPath([[0, 0], [5, 5]], {})"}}));
        answered.set_value();
        return r;
    });
    waitForPostedMessages(2);
    app_->loop().setHold(false);
    app_->loop().runOnce(); // one drain takes the task and the request
    const json r = reply.get();
    ASSERT_TRUE(r.contains("error")) << r.dump();
    EXPECT_EQ(r["error"]["code"], -32003) << r.dump();
    EXPECT_EQ(r["id"], "12");
    app_->loop().runUntilIdle();
    EXPECT_TRUE(app_->currentDocument()->undoStack().empty()) << "the request never ran";
}

TEST_F(InProcessBridge, ShutdownAnswersQueuedRequestsAndDropsTasks) {
    app_->loop().setHold(true);
    bool taskRan = false;
    host().postTask([&] { taskRan = true; });
    auto reply = std::async(std::launch::async,
                            [&] { return host().submitRequest(request("5", "context.getSnapshot")); });
    waitForPostedMessages(2);
    host().shutdown();
    stopped_ = true;
    const json r = reply.get();
    EXPECT_EQ(r["error"]["code"], -32001);
    EXPECT_EQ(r["error"]["message"], "Illustrator is shutting down");
    app_->loop().setHold(false);
    app_->loop().runUntilIdle();
    EXPECT_FALSE(taskRan);
    const json after = host().submitRequest(request("6", "host.getManifest"));
    EXPECT_EQ(after["error"]["message"], "Illustrator bridge not running");
}

TEST_F(InProcessBridge, HooksReachTheCoreAndDegradeAfterShutdown) {
    app_->newDocument("hooks.ai");
    HostHooks* hooks = publishedHostHooks();
    ASSERT_NE(hooks, nullptr);
    EXPECT_EQ(hooks->basic, app_->basicSuite());
    EXPECT_NE(hooks->hostWindow(), nullptr);
    const int focusBefore = app_->counters().focusCalls;
    hooks->focusHost();
    EXPECT_EQ(app_->counters().focusCalls, focusBefore + 1);

    json menuRun;
    hooks->postTask([&] {
        menuRun = hooks->runScript("doc.addPath([[0, 0], [5, 5]], {}); return params.k", {{"k", 3}},
                                   "Menu Item", 0, json::object());
    });
    app_->loop().runUntil([&] { return !menuRun.is_null(); });
    EXPECT_EQ(menuRun["ok"], true) << menuRun.dump();
    EXPECT_EQ(menuRun["value"], 3);
    ASSERT_EQ(app_->currentDocument()->undoStack().size(), 1u);
    EXPECT_EQ(app_->currentDocument()->undoStack().back().undoText, "撤消 TESK: Menu Item");

    host().shutdown();
    stopped_ = true;
    EXPECT_EQ(publishedHostHooks(), nullptr);
    bool ran = false;
    hooks->postTask([&] { ran = true; });
    app_->loop().runUntilIdle();
    EXPECT_FALSE(ran);
    EXPECT_EQ(hooks->runScript("return 1", json::object(), "x", 0, json::object()),
              json({{"ok", false}, {"error", "Failed to enter Adobe Illustrator AppContext"}}));
    EXPECT_EQ(hooks->hostWindow(), nullptr);
    hooks->focusHost();
    EXPECT_EQ(app_->counters().focusCalls, focusBefore + 1);
}

TEST_F(InProcessBridge, EventQueueKeepsTheNewest128AndPollsWithoutRemoving) {
    HostHooks* hooks = publishedHostHooks();
    ASSERT_NE(hooks, nullptr);
    const json before = ui::NotifierHub::instance().poll(0, 1000);
    const std::uint64_t base = before["latestSeq"].get<std::uint64_t>();
    for (int i = 0; i < 130; ++i)
        hooks->emitEvent("event.selectionChanged", {{"i", i}});
    const json all = ui::NotifierHub::instance().poll(base, 1000);
    ASSERT_EQ(all["events"].size(), 128u);
    EXPECT_EQ(all["events"][0]["payload"]["i"], 2) << "the two oldest were dropped";
    EXPECT_EQ(all["events"][0]["seq"], base + 3);
    EXPECT_EQ(all["latestSeq"], base + 130);
    const json two = ui::NotifierHub::instance().poll(base + 100, 2);
    ASSERT_EQ(two["events"].size(), 2u);
    EXPECT_EQ(two["events"][0]["seq"], base + 101);
    EXPECT_EQ(two["latestSeq"], base + 102);
    EXPECT_EQ(ui::NotifierHub::instance().poll(base, 1000)["events"].size(), 128u)
        << "polling removes nothing";
}

TEST_F(InProcessBridge, NestedSuiteSetsLeaveTheOuterSetsPointersAndNoneAfterwards) {
    struct Pointer {
        const char* name;
        const void* const* global;
        HostSuites::Index index;
    };
    const Pointer pointers[] = {{"artboard", &g_artboardSuite, HostSuites::Artboard},
                                {"filePath", &g_filePathSuite, HostSuites::FilePath},
                                {"colorSpace", &g_colorSpaceSuite, HostSuites::ColorSpace}};
    bool ran = false;
    host().postTask([&] {
        AppContextScope context(app_->basicSuite(), ref_);
        ASSERT_TRUE(context.entered());
        {
            HostSuites outer(app_->basicSuite());
            {
                HostSuites inner(app_->basicSuite());
            }
            for (const Pointer& p : pointers) {
                ASSERT_NE(outer.raw(p.index), nullptr) << p.name;
                EXPECT_EQ(*p.global, outer.raw(p.index)) << p.name << " after an inner set ended";
            }
        }
        for (const Pointer& p : pointers)
            EXPECT_EQ(*p.global, nullptr) << p.name << " after the last set ended";
        ran = true;
    });
    app_->loop().runUntil([&] { return ran; });
    EXPECT_TRUE(ran);
}

// ---- Art handles -----------------------------------------------------------------------------

class ArtHandles : public InProcessBridge {
protected:
    // One run's worth of suites, bound to the registry while `body` runs.
    template <class F> void inRun(F body) {
        host().postTask([&] {
            AppContextScope context(app_->basicSuite(), ref_);
            ASSERT_TRUE(context.entered());
            HostSuites suites(app_->basicSuite());
            ArtHandleRunScope run(suites);
            body(suites);
        });
        app_->loop().runUntilIdle();
    }
    sim::Id addPath(sim::Document& d) {
        sim::Id id = 0;
        EXPECT_EQ(d.newArt(sdk::art_type::path, sdk::paint_order::above_all, 0, &id), 0);
        return id;
    }
};

TEST_F(ArtHandles, StableAcrossRunsOfOneDocument) {
    sim::Document& d = app_->newDocument("h.ai");
    addPath(d);
    addPath(d);
    std::int32_t first = 0, second = 0;
    ArtHandle art = nullptr;
    inRun([&](HostSuites& s) {
        const ArtList paths = getAllPathArt(s);
        ASSERT_EQ(paths.size(), 2u);
        art = paths[0];
        first = artToId(paths[0]);
        second = artToId(paths[1]);
        EXPECT_EQ(artToId(paths[0]), first);
        EXPECT_EQ(artToId(nullptr), 0);
        EXPECT_EQ(idToArt(0), nullptr);
        EXPECT_EQ(idToArt(999999), nullptr);
    });
    EXPECT_GE(first, 1);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(currentHostSuites(), nullptr);
    EXPECT_EQ(idToArt(first), nullptr) << "no lookups outside a run";
    inRun([&](HostSuites&) { EXPECT_EQ(idToArt(first), art); });
}

TEST_F(ArtHandles, DeletedArtAndOtherDocumentsResolveToNothing) {
    sim::Document& d = app_->newDocument("a.ai");
    const sim::Id doomed = addPath(d);
    addPath(d);
    std::int32_t doomedId = 0, keptId = 0;
    inRun([&](HostSuites& s) {
        // Document order lists the topmost first: the path made last comes first.
        const ArtList paths = getAllPathArt(s);
        ASSERT_EQ(paths.size(), 2u);
        keptId = artToId(paths[0]);
        doomedId = artToId(paths[1]);
    });
    app_->userEdit("delete", [&](sim::Document& doc) { ASSERT_EQ(doc.dispose(doomed), 0); });
    std::int32_t fresh = 0;
    inRun([&](HostSuites& s) {
        EXPECT_EQ(idToArt(doomedId), nullptr);
        EXPECT_NE(idToArt(keptId), nullptr);
        sim::Document& cur = *app_->currentDocument();
        addPath(cur);
        for (ArtHandle a : getAllPathArt(s))
            fresh = std::max(fresh, artToId(a));
    });
    EXPECT_GT(fresh, keptId);

    app_->newDocument("b.ai");
    addPath(*app_->currentDocument());
    inRun([&](HostSuites& s) {
        EXPECT_EQ(idToArt(keptId), nullptr);
        const ArtList paths = getAllPathArt(s);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_GT(artToId(paths[0]), fresh) << "numbers are not handed out again after a switch";
    });
}

} // namespace
} // namespace tesk::bridge
