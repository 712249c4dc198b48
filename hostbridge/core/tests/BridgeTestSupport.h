#pragma once
// The one way tests reach the real plug-in: the module loaded into the simulated Illustrator and
// called through the real pipe with the project's own client. Each host gets its own temporary
// folder (the plug-in's log) and its own pipe name, so test processes run in parallel without
// seeing each other. The server creates its pipe before start-up returns, so one connect is
// enough.
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/sim/Application.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tesk::bridge::test {

// A name part unique to this process and call, with the running test's name when there is one.
std::string uniqueSuffix();

class BridgeTestHost {
public:
    BridgeTestHost() = default;
    BridgeTestHost(const BridgeTestHost&) = delete;
    BridgeTestHost& operator=(const BridgeTestHost&) = delete;
    ~BridgeTestHost() { close(); }

    // A fresh temporary folder and pipe name, both handed to the plug-in through the environment
    // until close() gives the environment back as it found it.
    void prepare(const std::string& prefix);
    // The simulated Illustrator without the plug-in (load() creates it when this was not called).
    sim::Application& createApp();
    // Creates the simulated Illustrator unless it exists, lets `beforeLoad` put faults and documents in
    // place, and loads the module; the error text on failure.
    bool load(std::string* error, const std::function<void(sim::Application&)>& beforeLoad = {});
    // The plug-in's start-up answer (also kept in startupResult_).
    sdk::Err start();
    // Illustrator quits the plug-in and loads and starts it again (same folder and pipe name);
    // the error text when loading fails.
    bool restart(std::string* error);
    bool connect(ipc::NamedPipeClient& client, int timeoutMs = 2000);
    // One request through the pipe, while this (the main) thread keeps Illustrator's loop going.
    nlohmann::json sendOn(ipc::NamedPipeClient& client, const nlohmann::json& request,
                          std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    void shutdownNow();
    // Disconnects, shuts the plug-in down if it is still running, unloads it, removes the
    // temporary folder and puts back the TMPDIR and pipe name prepare() replaced. Safe to call twice.
    void close();
    std::string readLog() const;

    std::filesystem::path tempDir_;
    // The environment prepare() found (nullopt: the variable was not set).
    std::optional<std::string> previousTmpDir_;
    std::optional<std::string> previousPipeName_;
    bool environmentReplaced_ = false;
    std::string pipeName_;
    std::unique_ptr<sim::Application> app_;
    sim::LoadedPlugin* plugin_ = nullptr;
    sdk::Err startupResult_ = -1;
    bool shutDown_ = false;
    ipc::NamedPipeClient client_;
};

} // namespace tesk::bridge::test
