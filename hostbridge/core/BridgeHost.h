#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>
#include <tesk/ipc/JsonRpc.h>

#include "core/HostHooks.h"
#include "core/SdkTypes.h"
#include "platform/Platform.h"

namespace tesk::ipc {
class NamedPipeServer;
}

namespace tesk::bridge {

class HostSuites;

enum class UndoDirection { Undo, Redo };

// The reply of one script run: `ok`, `timedOut`, `rolledBack`, `elapsedMs`, `logs` and `summary`,
// with `transactionName` and `value` on success, `error` and `stack` on failure.
using ScriptEvalReply = nlohmann::json;

// Constants of the plug-in that the banner, the manifest and the log share.
inline constexpr const char* kPluginVersion = "0.9.4";
inline constexpr const char* kVersionMarker = "TeskHostBridgeVersion=0.9.4";
inline constexpr int kSdkYear = 2024;
inline constexpr const char* kDefaultPipeName = "\\\\.\\pipe\\tesk-host-default";
inline constexpr const char* kWindowClassName = "TESK_HostBridge_MainThreadMsgWnd";
inline constexpr const char* kWindowTitle = "TESK_Bridge";
inline constexpr const char* kAppContextFailure = "Failed to enter Adobe Illustrator AppContext";

// JSON-RPC error codes of the plug-in.
inline constexpr int kRpcHandlerException = -32000;
// What the pipe reads when a handler failed inside: what failed goes to the plug-in's log, not
// to the peer.
inline constexpr const char* kRpcHandlerFailureText =
    "Internal error in the plug-in (see TeskHostBridge.log)";
inline constexpr int kRpcNotRunning = -32001;
inline constexpr int kRpcPostFailed = -32002;
inline constexpr int kRpcNoAppContext = -32010;
inline constexpr int kRpcMethodNotFound = -32601;

// Thrown by a method that finds `params` or one of its members of another type than it reads;
// answered with the JSON-RPC invalid-params error and this text.
struct RpcInvalidParams : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The pipe name in use: TESK_PIPE_NAME when set (tests, parallel hosts), else the default.
std::string bridgePipeName();

// The plug-in's core: its life inside Illustrator, the hand-off of requests and tasks onto
// Illustrator's main thread, the JSON-RPC dispatcher and the script transactions.
class BridgeHost {
public:
    static BridgeHost& instance();

    bool startup(BasicSuitePtr basic, PluginRef plugin);
    void shutdown();
    // Before the module is released: shuts down when that has not happened yet, and ends every
    // thread of the module.
    void unload();

    // Main-thread hand-off.
    nlohmann::json submitRequest(const nlohmann::json& request);
    void postTask(std::function<void()> task);
    void drainQueues();
    void failPendingRequests(const std::string& message);
    // How long a request waits to be started on the main thread before it is taken back unrun
    // (ipc::kLongestStartWait unless a test shortens it).
    void setLongestStartWait(std::chrono::milliseconds wait) { longestStartWaitMs_.store(wait.count()); }

    // Dispatch and transactions (main thread). withSignature: the reply's snapshot carries the
    // document's fingerprint (documentContentSignature), which only a caller that may later check
    // an undo against this reply asks for, since it walks every object of the document.
    nlohmann::json handleRpcRequest(const nlohmann::json& request);
    ScriptEvalReply runScriptTransaction(HostSuites& suites, const std::string& code,
                                         const nlohmann::json& params, const std::string& transactionName,
                                         std::uint32_t timeoutMs, const nlohmann::json& controlBarValues,
                                         bool readOnly, bool withSignature = false);
    ScriptEvalReply runScriptInAppContext(const std::string& code, const nlohmann::json& params,
                                          const std::string& transactionName, std::uint32_t timeoutMs,
                                          const nlohmann::json& controlBarValues);
    // expect (an undo's, when not null): what the caller checked to be on top of the history,
    // any of `undoDepth`, `redoDepth` and `contentSignature`. The undo is made only while all it
    // names still hold, judged here on the main thread in the same go, so a step landed after the
    // caller's check is never taken back in place of the one it meant.
    nlohmann::json undoOrRedo(HostSuites& suites, UndoDirection direction,
                              const nlohmann::json& expect = nullptr, bool withSignature = false);

    BasicSuitePtr basicSuite() const { return basic_.load(); }
    PluginRef pluginRef() const { return plugin_.load(); }
    bool running() const { return window_.load() != nullptr && !shuttingDown_.load(); }

    BridgeHost(const BridgeHost&) = delete;
    BridgeHost& operator=(const BridgeHost&) = delete;
    ~BridgeHost();

private:
    BridgeHost();
    struct PendingRequest {
        nlohmann::json request;
        std::promise<nlohmann::json> reply;
        // Set once, by whichever comes first: the drain that starts the request, or the pipe
        // thread that takes it back unrun. A drain moves its requests out before it runs its
        // tasks, so one still waiting there is reached through this, not through the queue.
        std::shared_ptr<std::atomic<bool>> claimed = std::make_shared<std::atomic<bool>>(false);
    };
    static void drainFromWindow(void* owner);
    // Claims the request for its pipe thread when no drain has started it, and drops it from
    // the queue when it is still there; false when a drain has started it.
    bool takeBack(const std::shared_ptr<std::atomic<bool>>& claimed);

    // Fields in the order of their roles; destruction runs backwards, so at unload the task
    // queue goes first, then the request queue, a server still there, and the hooks.
    std::atomic<BasicSuitePtr> basic_{nullptr};
    std::atomic<PluginRef> plugin_{nullptr};
    std::atomic<platform::WindowHandle> window_{nullptr};
    HostHooks hooks_;
    std::unique_ptr<ipc::NamedPipeServer> server_;
    std::mutex queueMutex_;
    std::deque<PendingRequest> requests_;
    std::deque<std::function<void()>> tasks_;
    std::atomic<std::int64_t> longestStartWaitMs_{
        std::chrono::duration_cast<std::chrono::milliseconds>(ipc::kLongestStartWait).count()};
    std::atomic<bool> shuttingDown_{false};
};

} // namespace tesk::bridge
