#pragma once
// The real plug-in loaded into the simulated Illustrator, reached through the real pipe with the
// project's own client. Every test gets its own temporary folder (the plug-in's log) and its
// own pipe name, so tests run in parallel without seeing each other.
#include <gtest/gtest.h>

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/sim/Application.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace tesk::bridge::test {

namespace fs = std::filesystem;
using nlohmann::json;

inline std::string uniqueSuffix() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "t";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name.substr(0, 24);
}

class BridgeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string suffix = uniqueSuffix();
        tempDir_ = fs::temp_directory_path() / ("tesk-bridge-" + suffix);
        fs::remove_all(tempDir_);
        fs::create_directories(tempDir_);
        ::setenv("TMPDIR", tempDir_.c_str(), 1);
        pipeName_ = "\\\\.\\pipe\\tesk-bridge-" + suffix;
        ::setenv("TESK_PIPE_NAME", pipeName_.c_str(), 1);

        app_ = std::make_unique<sim::Application>();
        app_->setLogToStderr(false);
        beforeStartup(*app_);
        std::string error;
        plugin_ = app_->loadPlugin(TESK_BRIDGE_MODULE_PATH, &error);
        ASSERT_NE(plugin_, nullptr) << error;
        startupResult_ = app_->startPlugin(*plugin_);
        if (expectStarted_) {
            ASSERT_EQ(startupResult_, 0) << readLog();
            ASSERT_TRUE(connectWhenListening(client_)) << "pipe " << pipeName_;
        }
    }

    void TearDown() override {
        client_.disconnect();
        if (app_ && plugin_) {
            if (startupResult_ == 0 && !shutDown_) app_->shutdownPlugin(*plugin_);
            app_->unloadPlugin(*plugin_);
        }
        app_.reset();
        fs::remove_all(tempDir_);
    }

    // The server starts listening on its own thread just after start-up returns; a name that
    // is not there yet fails at once, so connecting is retried for a while.
    bool connectWhenListening(ipc::NamedPipeClient& client) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!client.connect(pipeName_, 1000)) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Hook for faults and documents that must be in place before the plug-in starts.
    virtual void beforeStartup(sim::Application&) {}

    // One request through the pipe, while this (the main) thread keeps Illustrator's loop going.
    json call(const std::string& method, json params = json::object()) {
        return send(ipc::makeRpcRequest(std::to_string(++nextId_), method, std::move(params)));
    }

    json send(const json& request) { return sendOn(client_, request); }

    json sendOn(ipc::NamedPipeClient& client, const json& request) {
        std::atomic<bool> finished{false};
        json reply;
        std::thread caller([&] {
            std::string error;
            auto r = client.call(request, &error);
            reply = r ? *r : json{{"transportError", error}};
            finished = true;
            app_->loop().postTask([] {}); // wakes the loop that waits for this reply
        });
        app_->loop().runUntil([&] { return finished.load(); });
        caller.join();
        return reply;
    }

    // The result of a call that must succeed.
    json result(const std::string& method, json params = json::object()) {
        const json reply = call(method, std::move(params));
        EXPECT_TRUE(reply.contains("result")) << reply.dump();
        return reply.value("result", json());
    }

    json eval(const std::string& code, json extra = json::object()) {
        extra["code"] = code;
        return result("runtime.eval", std::move(extra));
    }

    void shutdownNow() {
        app_->shutdownPlugin(*plugin_);
        shutDown_ = true;
    }

    std::string readLog() const {
        std::ifstream in(tempDir_ / "TeskHostBridge.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The document as the simulator sees it, without what changes on every read.
    json documentState() const { return app_->dumpDocument(); }

    sim::Document& doc() { return *app_->currentDocument(); }

    fs::path tempDir_;
    std::string pipeName_;
    std::unique_ptr<sim::Application> app_;
    sim::LoadedPlugin* plugin_ = nullptr;
    sdk::Err startupResult_ = -1;
    bool expectStarted_ = true;
    bool shutDown_ = false;
    ipc::NamedPipeClient client_;
    int nextId_ = 0;
};

} // namespace tesk::bridge::test
