// Unloading the plug-in while desktop programs are still connected: no thread of the module may
// outlive it, since its code goes with the module. The connected clients see their connection end.
#include <gtest/gtest.h>

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/sim/Application.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

class PluginUnload : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(counter_++);
        tempDir_ = fs::temp_directory_path() / ("tesk-unload-" + suffix);
        fs::create_directories(tempDir_);
        ::setenv("TMPDIR", tempDir_.c_str(), 1);
        pipeName_ = "\\\\.\\pipe\\tesk-unload-" + suffix;
        ::setenv("TESK_PIPE_NAME", pipeName_.c_str(), 1);
        app_ = std::make_unique<tesk::sim::Application>();
        app_->setLogToStderr(false);
    }
    void TearDown() override {
        app_.reset();
        fs::remove_all(tempDir_);
    }

    // One request on `client` while this (the main) thread keeps Illustrator's loop turning.
    json call(tesk::ipc::NamedPipeClient& client, const std::string& method) {
        std::atomic<bool> finished{false};
        json reply;
        std::thread caller([&] {
            std::string error;
            auto r = client.call(tesk::ipc::makeRpcRequest("1", method, json::object()), &error);
            reply = r ? *r : json{{"transportError", error}};
            finished = true;
            app_->loop().wake();
        });
        app_->loop().runUntil([&] { return finished.load(); });
        caller.join();
        return reply;
    }

    static inline std::atomic<int> counter_{0};
    fs::path tempDir_;
    std::string pipeName_;
    std::unique_ptr<tesk::sim::Application> app_;
};

// With a shut-down first (as Illustrator does at exit) and without one (unloaded at once).
TEST_P(PluginUnload, NoThreadOfTheModuleOutlivesItAndClientsSeeTheEnd) {
    const bool shutDownFirst = GetParam();
    const std::size_t before = threadCount();

    std::string error;
    tesk::sim::LoadedPlugin* plugin = app_->loadPlugin(TESK_BRIDGE_MODULE_PATH, &error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_EQ(app_->startPlugin(*plugin), 0);

    // Clients that asked once and now wait idle, and one that never asked anything.
    std::vector<std::unique_ptr<tesk::ipc::NamedPipeClient>> clients;
    for (int i = 0; i < 4; ++i) {
        auto client = std::make_unique<tesk::ipc::NamedPipeClient>();
        ASSERT_TRUE(client->connect(pipeName_, 2000)) << pipeName_;
        if (i < 3) {
            const json reply = call(*client, "host.getManifest");
            ASSERT_TRUE(reply.contains("result")) << reply.dump();
        }
        clients.push_back(std::move(client));
    }
    EXPECT_GT(threadCount(), before); // their server threads

    if (shutDownFirst) {
        ASSERT_EQ(app_->shutdownPlugin(*plugin), 0);
    }
    app_->unloadPlugin(*plugin);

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
