// Unloading the plug-in while desktop programs are still connected: no thread of the module may
// outlive it, since its code goes with the module. The connected clients see their connection end.
#include <gtest/gtest.h>

#include "BridgeTestSupport.h"

#include <tesk/ipc/JsonRpc.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::size_t threadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

class PluginUnload : public ::testing::TestWithParam<bool>, protected tesk::bridge::test::BridgeTestHost {
protected:
    void SetUp() override {
        prepare("tesk-unload");
        createApp();
    }
    void TearDown() override { close(); }

    json call(tesk::ipc::NamedPipeClient& client, const std::string& method) {
        return sendOn(client, tesk::ipc::makeRpcRequest("1", method, json::object()));
    }
};

// With a shut-down first (as Illustrator does at exit) and without one (unloaded at once).
TEST_P(PluginUnload, NoThreadOfTheModuleOutlivesItAndClientsSeeTheEnd) {
    const bool shutDownFirst = GetParam();
    // A runtime may start a helper of its own with the process's first extra thread
    // (ThreadSanitizer's background thread does); one thread started and joined first makes
    // sure such a helper is already counted.
    // A joined thread still stands in /proc/self/task until the kernel has released it, which can
    // come after the join returns: count only once it is gone, or it is counted and then missed.
    pid_t helper = 0;
    std::thread([&helper] { helper = static_cast<pid_t>(::syscall(SYS_gettid)); }).join();
    const fs::path helperTask = fs::path("/proc/self/task") / std::to_string(helper);
    for (int i = 0; i < 2000 && fs::exists(helperTask); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(fs::exists(helperTask));
    const std::size_t before = threadCount();

    std::string error;
    ASSERT_TRUE(load(&error)) << error;
    ASSERT_EQ(start(), 0);

    // Clients that asked once and now wait idle, and one that never asked anything.
    std::vector<std::unique_ptr<tesk::ipc::NamedPipeClient>> clients;
    for (int i = 0; i < 4; ++i) {
        auto client = std::make_unique<tesk::ipc::NamedPipeClient>();
        ASSERT_TRUE(connect(*client)) << pipeName_;
        if (i < 3) {
            const json reply = call(*client, "host.getManifest");
            ASSERT_TRUE(reply.contains("result")) << reply.dump();
        }
        clients.push_back(std::move(client));
    }
    EXPECT_GT(threadCount(), before); // their server threads

    if (shutDownFirst) {
        ASSERT_EQ(app_->shutdownPlugin(*plugin_), 0);
        shutDown_ = true;
    }
    app_->unloadPlugin(*plugin_);
    plugin_ = nullptr;

    EXPECT_EQ(threadCount(), before);
    for (auto& client : clients) {
        std::string error;
        EXPECT_FALSE(
            client->call(tesk::ipc::makeRpcRequest("2", "host.getManifest", json::object()), &error));
        EXPECT_FALSE(client->isConnected()) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Both, PluginUnload, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "afterShutdown" : "withoutShutdown"; });

} // namespace
