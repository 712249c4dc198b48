// The core's hand-off onto Illustrator's main thread on the real Win32 message calls (run
// under Wine): the hidden message-only window, the drain message posted from other threads,
// tasks and pipe requests drained on the main thread in the order posted, and the answers
// every waiting request gets when the plug-in shuts down. The host offers no suites here, so
// only what needs none of Illustrator runs.
#include "core/BridgeHost.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/sdk/basic_suite.h>
#include <tesk/sdk/errors.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace tesk::bridge {
namespace {

using nlohmann::json;

sdk::Err acquireNothing(const char*, std::int32_t, const void** suite) {
    if (suite) *suite = nullptr;
    return sdk::err::suite_not_found;
}
sdk::Err releaseNothing(const char*, std::int32_t) {
    return sdk::err::bad_parameter;
}
const sdk::BasicSuite kNoSuites{&acquireNothing, &releaseNothing, {}};

class MessageWindowQueue : public ::testing::Test {
protected:
    void SetUp() override {
        pipeName_ = "\\\\.\\pipe\\tesk-win-queue-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(counter_++);
        _putenv(("TESK_PIPE_NAME=" + pipeName_).c_str());
        mainThread_ = GetCurrentThreadId();
        ASSERT_TRUE(host().startup(&kNoSuites, reinterpret_cast<PluginRef>(&pluginToken_)));
        ASSERT_TRUE(host().running());
    }
    void TearDown() override {
        if (host().running()) host().shutdown();
    }

    static BridgeHost& host() { return BridgeHost::instance(); }

    // The host's main loop: dispatches this thread's messages until `done` holds (false after
    // 20 s without it). Waiting blocks on the message queue itself, not on a timer.
    template <class Done> bool runMainLoopUntil(Done done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        MSG msg;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            if (done()) break;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        return true;
    }

    // Takes `n` posted messages off the queue without dispatching them: the work they announce
    // stays queued in the core.
    bool swallowPostedMessages(int n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        MSG msg;
        int seen = 0;
        while (seen < n) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == platform::kDrainMessage) ++seen;
                continue;
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
        }
        return true;
    }

    static inline int counter_ = 0;
    std::string pipeName_;
    DWORD mainThread_ = 0;
    int pluginToken_ = 0;
};

TEST_F(MessageWindowQueue, TasksPostedFromAnotherThreadRunOnTheMainThreadInOrder) {
    constexpr int kTasks = 300;
    std::vector<int> order;
    std::vector<DWORD> threads;
    std::thread poster([&] {
        for (int i = 0; i < kTasks; ++i)
            host().postTask([&, i] {
                order.push_back(i);
                threads.push_back(GetCurrentThreadId());
            });
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return order.size() == kTasks; }));
    poster.join();
    for (int i = 0; i < kTasks; ++i) {
        ASSERT_EQ(order[i], i);
        ASSERT_EQ(threads[i], mainThread_);
    }
}

TEST_F(MessageWindowQueue, PipeRequestsAreAnsweredFromTheMainThread) {
    std::promise<std::vector<json>> replies;
    auto future = replies.get_future();
    std::thread client([&] {
        ipc::NamedPipeClient pipe;
        std::vector<json> got;
        if (pipe.connect(pipeName_, 5000)) {
            for (const char* method : {"host.getManifest", "runtime.eval", "no.such.method"}) {
                std::string error;
                auto reply = pipe.call(ipc::makeRpcRequest(method, method, json::object()), &error);
                got.push_back(reply ? *reply : json{{"clientError", error}});
            }
        }
        replies.set_value(std::move(got));
    });
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    client.join();
    const std::vector<json> got = future.get();
    ASSERT_EQ(got.size(), 3u) << "the client could not connect to " << pipeName_;
    EXPECT_EQ(got[0].value("id", ""), "host.getManifest");
    EXPECT_TRUE(got[0].contains("result")) << got[0].dump();
    // Without Illustrator's application context a script cannot run: a clear error, no crash.
    EXPECT_EQ(got[1]["error"].value("code", 0), kRpcNoAppContext) << got[1].dump();
    EXPECT_EQ(got[1]["error"].value("message", ""), kAppContextFailure);
    EXPECT_TRUE(got[2].contains("error")) << got[2].dump();
}

TEST_F(MessageWindowQueue, TasksQueuedDuringADrainRunInTheNextOne) {
    std::vector<int> order;
    host().postTask([&] {
        order.push_back(1);
        host().postTask([&] { order.push_back(3); });
    });
    host().postTask([&] { order.push_back(2); });
    ASSERT_TRUE(runMainLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(MessageWindowQueue, ShutDownAnswersEveryWaitingRequestAndRefusesLaterOnes) {
    constexpr int kWaiting = 3;
    std::vector<std::future<json>> waiting;
    for (int i = 0; i < kWaiting; ++i)
        waiting.push_back(std::async(std::launch::async, [i] {
            return host().submitRequest(
                ipc::makeRpcRequest(std::to_string(i), "host.getManifest", json::object()));
        }));
    // Every request is queued once its drain message is here; none is dispatched.
    ASSERT_TRUE(swallowPostedMessages(kWaiting));
    host().shutdown();
    for (int i = 0; i < kWaiting; ++i) {
        ASSERT_EQ(waiting[i].wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const json reply = waiting[i].get();
        EXPECT_EQ(reply.value("id", ""), std::to_string(i));
        EXPECT_EQ(reply["error"].value("code", 0), kRpcNotRunning) << reply.dump();
        EXPECT_EQ(reply["error"].value("message", ""), "Illustrator is shutting down");
    }
    const json late = host().submitRequest(ipc::makeRpcRequest("late", "host.getManifest", json::object()));
    EXPECT_EQ(late["error"].value("code", 0), kRpcNotRunning);
    EXPECT_EQ(late["error"].value("message", ""), "Illustrator bridge not running");
    // A task posted after shut-down is dropped: the window is gone and nothing is delivered.
    bool ran = false;
    host().postTask([&] { ran = true; });
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, platform::kDrainMessage, platform::kDrainMessage, PM_REMOVE));
    EXPECT_FALSE(ran);
}

std::atomic<int> g_staleProcedureCalls{0};
LRESULT CALLBACK staleProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ++g_staleProcedureCalls;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(MessageWindowQueue, AClassLeftByAnEarlierCopyOfThePlugInIsReplaced) {
    const std::string name = kWindowClassName;
    const std::wstring className(name.begin(), name.end());
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    host().shutdown();
    // Shut-down takes the class with the window: Windows would keep it past the DLL's unload.
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    EXPECT_FALSE(GetClassInfoExW(instance, className.c_str(), &info));

    // A copy that ended without its shut-down left its class, with its own window procedure.
    WNDCLASSW stale{};
    stale.lpfnWndProc = &staleProcedure;
    stale.hInstance = instance;
    stale.lpszClassName = className.c_str();
    ASSERT_NE(RegisterClassW(&stale), 0);
    g_staleProcedureCalls = 0;

    ASSERT_TRUE(host().startup(&kNoSuites, reinterpret_cast<PluginRef>(&pluginToken_)));
    bool ran = false;
    host().postTask([&] { ran = true; });
    EXPECT_TRUE(runMainLoopUntil([&] { return ran; }));
    EXPECT_EQ(g_staleProcedureCalls.load(), 0);
}

} // namespace
} // namespace tesk::bridge
