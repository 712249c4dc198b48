#pragma once
// A test per fresh plug-in: the shared host (BridgeTestSupport.h) loaded, started and connected
// before every test and taken down after it.
#include <gtest/gtest.h>

#include "BridgeTestSupport.h"

#include <tesk/ipc/JsonRpc.h>

#include <filesystem>
#include <string>

namespace tesk::bridge::test {

namespace fs = std::filesystem;
using nlohmann::json;

class BridgeFixture : public ::testing::Test, protected BridgeTestHost {
protected:
    void SetUp() override {
        prepare("tesk-bridge");
        std::string error;
        ASSERT_TRUE(load(&error, [this](sim::Application& app) { beforeStartup(app); })) << error;
        start();
        if (expectStarted_) {
            ASSERT_EQ(startupResult_, 0) << readLog();
            ASSERT_TRUE(connect(client_)) << "pipe " << pipeName_;
        }
    }

    void TearDown() override { close(); }

    // Hook for faults and documents that must be in place before the plug-in starts.
    virtual void beforeStartup(sim::Application&) {}

    // One request through the pipe, while this (the main) thread keeps Illustrator's loop going.
    json call(const std::string& method, json params = json::object()) {
        return send(ipc::makeRpcRequest(std::to_string(++nextId_), method, std::move(params)));
    }

    json send(const json& request) { return sendOn(client_, request); }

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

    // The document as the simulator sees it, without what changes on every read.
    json documentState() const { return app_->dumpDocument(); }

    sim::Document& doc() { return *app_->currentDocument(); }

    bool expectStarted_ = true;
    int nextId_ = 0;
};

} // namespace tesk::bridge::test
