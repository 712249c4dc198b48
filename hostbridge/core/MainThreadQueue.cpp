// The one road onto Illustrator's main thread: requests from pipe threads and tasks from the
// plug-in's own controls are queued under one mutex and drained by the hidden window whenever
// its drain message arrives.
#include "core/BridgeHost.h"

#include "core/Log.h"
#include "core/NativeGuard.h"
#include "core/Utf8.h"

#include <tesk/ipc/JsonRpc.h>

#include <exception>
#include <stdexcept>

namespace tesk::bridge {

void BridgeHost::drainFromWindow(void* owner) {
    static_cast<BridgeHost*>(owner)->drainQueues();
}

nlohmann::json BridgeHost::submitRequest(const nlohmann::json& request) {
    const platform::WindowHandle window = window_.load();
    if (shuttingDown_.load() || !window)
        return ipc::makeRpcError(ipc::rpcReplyId(request), kRpcNotRunning, "Illustrator bridge not running");

    std::future<nlohmann::json> future;
    std::shared_ptr<std::atomic<bool>> claimed;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Read the flag again under the lock: shut-down empties the queue under the same lock
        // after setting it, so a request is either answered by that or refused here, never
        // left waiting for ever.
        if (shuttingDown_.load())
            return ipc::makeRpcError(ipc::rpcReplyId(request), kRpcNotRunning,
                                     "Illustrator bridge not running");
        requests_.push_back(PendingRequest{request, {}});
        future = requests_.back().reply.get_future();
        claimed = requests_.back().claimed;
    }
    if (platform::postDrainMessage(window)) {
        // A main thread held by a modal dialog may not come back before the peer gives up on the
        // call. A request that has not started by then is taken back: run later, it would change
        // the document behind a reply that said it failed. One a drain has started runs to its
        // end, and its answer follows.
        if (future.wait_for(std::chrono::milliseconds(longestStartWaitMs_.load())) ==
            std::future_status::ready)
            return future.get();
        if (takeBack(claimed))
            return ipc::makeRpcError(
                ipc::rpcReplyId(request), ipc::kRpcNotStartedInTime,
                "Illustrator main thread did not take the request in time; it was not run");
        return future.get();
    }
    // The peer is told that the request failed, so it must never run: a script left in the
    // queue would change the document later, behind a reply that said it did not, and again
    // when the peer sends it once more. It is taken back unless a drain has started it
    // already; then that one's answer is the true one and follows.
    if (takeBack(claimed))
        return ipc::makeRpcError(ipc::rpcReplyId(request), kRpcPostFailed,
                                 "Failed to post task to Illustrator main thread");
    return future.get();
}

bool BridgeHost::takeBack(const std::shared_ptr<std::atomic<bool>>& claimed) {
    bool unclaimed = false;
    if (!claimed->compare_exchange_strong(unclaimed, true)) return false;
    std::lock_guard<std::mutex> lock(queueMutex_);
    for (auto it = requests_.begin(); it != requests_.end(); ++it) {
        if (it->claimed != claimed) continue;
        requests_.erase(it);
        break;
    }
    return true;
}

void BridgeHost::postTask(std::function<void()> task) {
    const platform::WindowHandle window = window_.load();
    if (shuttingDown_.load() || !window || !task) return;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (shuttingDown_.load()) return;
        tasks_.push_back(std::move(task));
    }
    // A failed post leaves the task for the next drain.
    (void)platform::postDrainMessage(window);
}

void BridgeHost::drainQueues() {
    std::deque<std::function<void()>> tasks;
    std::deque<PendingRequest> requests;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        tasks.swap(tasks_);
        requests.swap(requests_);
    }
    while (!tasks.empty()) {
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        try {
            task();
        } catch (const std::exception& e) {
            logLine(std::string("Async callback error: ") + e.what());
        } catch (...) {
            logLine("Async callback unknown exception");
        }
    }
    while (!requests.empty()) {
        PendingRequest pending = std::move(requests.front());
        requests.pop_front();
        // Its pipe thread took it back while it waited here: it is answered already.
        bool unclaimed = false;
        if (!pending.claimed->compare_exchange_strong(unclaimed, true)) continue;
        nlohmann::json reply;
        try {
            reply = handleRpcRequest(pending.request);
        } catch (const RpcInvalidParams& e) {
            reply = ipc::makeRpcError(ipc::rpcReplyId(pending.request), ipc::kRpcInvalidParams,
                                      std::string("Invalid params: ") + e.what());
        } catch (const std::invalid_argument& e) {
            // A handler's own words for `params` it cannot use ("…(spec) requires an object").
            reply = ipc::makeRpcError(ipc::rpcReplyId(pending.request), ipc::kRpcInvalidParams,
                                      "Invalid params: " + toValidUtf8(e.what()));
        } catch (const nlohmann::json::type_error& e) {
            // A member of `params` of another type than the method reads: the peer's mistake,
            // said without the library's tag.
            reply = ipc::makeRpcError(ipc::rpcReplyId(pending.request), ipc::kRpcInvalidParams,
                                      "Invalid params: " + toValidUtf8(withoutJsonTag(e.what())));
        } catch (const std::exception& e) {
            logLine("ERROR: request failed: " + toValidUtf8(e.what()));
            reply = ipc::makeRpcError(ipc::rpcReplyId(pending.request), kRpcHandlerException,
                                      kRpcHandlerFailureText);
        } catch (...) {
            logLine("ERROR: request failed: Unknown native exception");
            reply = ipc::makeRpcError(ipc::rpcReplyId(pending.request), kRpcHandlerException,
                                      kRpcHandlerFailureText);
        }
        pending.reply.set_value(std::move(reply));
    }
}

void BridgeHost::failPendingRequests(const std::string& message) {
    std::deque<std::function<void()>> tasks;
    std::deque<PendingRequest> requests;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        tasks.swap(tasks_);
        requests.swap(requests_);
    }
    for (PendingRequest& pending : requests)
        pending.reply.set_value(ipc::makeRpcError(ipc::rpcReplyId(pending.request), kRpcNotRunning, message));
    // The tasks are destroyed unrun when the local queue goes.
}

} // namespace tesk::bridge
