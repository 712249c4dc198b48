#pragma once
// The worker side of every host call: a detached thread that holds its own copy of the shared
// pipe client, sends its requests and posts the outcome back to the GUI thread as a queued call.
//
// Two things are shared between the host link and its workers, both owned jointly so that a
// worker may outlive the host link:
// - the host link pointer, behind a mutex that the host link clears when it is destroyed, so
//   that no outcome is posted to (and no atomic written on) a host link that is gone;
// - the count of workers that may still use the client. The GUI thread never waits behind a call
//   in flight: while the count is not zero it does not touch the client's lock (see
//   HostLink::pipeConnected), so a host that stalls cannot freeze the window.

#include "controller/HostReply.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tesk::desktop {

class HostLink;

// Queues fn to run on the host link's thread; it is dropped if the host link is destroyed first.
void postToHostLink(HostLink* link, std::function<void()> fn);

struct HostLinkShared {
    explicit HostLinkShared(HostLink* l) : link(l) {}

    std::mutex lifeLock;
    HostLink* link; // null once the host link is being destroyed

    // Workers started and not yet done with the client; raised on the GUI thread before a worker
    // starts and lowered by the worker after its last use of the client.
    std::atomic<int> callsInFlight{0};
    // Whether the client held a connection when it was last looked at, by the GUI thread or by a
    // worker after its call; read by the GUI thread while calls are in flight.
    std::atomic<bool> pipeUp{false};
    // Outcomes posted and not yet run on the GUI thread.
    std::atomic<int> pendingPosts{0};
    // The next request id; taken on the GUI thread, and by the connect worker once it has opened
    // a pipe (a failed attempt takes none).
    std::atomic<std::int64_t> nextRequestId{1};

    // Runs fn(link) under the life lock when the host link still exists.
    template <class Fn> bool withLink(Fn&& fn) {
        std::lock_guard<std::mutex> guard(lifeLock);
        if (!link) return false;
        fn(link);
        return true;
    }

    void detach() {
        std::lock_guard<std::mutex> guard(lifeLock);
        link = nullptr;
    }
};

// Clears the shared host link pointer when its owner is destroyed.
class HostLinkAnchor {
public:
    explicit HostLinkAnchor(std::shared_ptr<HostLinkShared> shared) : shared_(std::move(shared)) {}
    ~HostLinkAnchor() {
        if (shared_) shared_->detach();
    }
    HostLinkAnchor(const HostLinkAnchor&) = delete;
    HostLinkAnchor& operator=(const HostLinkAnchor&) = delete;

private:
    std::shared_ptr<HostLinkShared> shared_;
};

// What one worker owns: its copy of the client, the shared state and its place in the count.
// Moved into the worker thread; the count is lowered once, by done() or at the latest when the
// task ends.
class HostLinkTask {
public:
    HostLinkTask(std::shared_ptr<ipc::NamedPipeClient> client, std::shared_ptr<HostLinkShared> shared)
        : client_(std::move(client)), shared_(std::move(shared)) {
        shared_->callsInFlight.fetch_add(1);
    }
    HostLinkTask(HostLinkTask&& other) noexcept
        : client_(std::move(other.client_)), shared_(std::move(other.shared_)), counted_(other.counted_) {
        other.counted_ = false;
    }
    HostLinkTask(const HostLinkTask&) = delete;
    HostLinkTask& operator=(const HostLinkTask&) = delete;
    HostLinkTask& operator=(HostLinkTask&&) = delete;
    ~HostLinkTask() { done(); }

    // One request; transportError receives call's reason when no reply came. A request that cannot
    // be encoded (text that is not UTF-8) counts as no reply rather than ending the process.
    std::optional<nlohmann::json> call(const std::string& id, const char* method, nlohmann::json params,
                                       std::string* transportError = nullptr,
                                       std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        std::string error;
        std::optional<nlohmann::json> reply;
        try {
            reply = client_->call(ipc::makeRpcRequest(id, method, std::move(params)), &error, timeout);
        } catch (const std::exception& e) {
            error = std::string("请求无法编码：") + e.what();
        }
        if (!reply && transportError) *transportError = error;
        return reply;
    }

    // Whether the client holds a connection now (a lost connection after a missing reply).
    bool clientConnected() const { return client_->isConnected(); }
    // The client itself, for the connect step, which opens and closes the connection.
    ipc::NamedPipeClient& client() { return *client_; }
    std::string takeRequestId() { return requestIdText(shared_->nextRequestId.fetch_add(1)); }

    // Ends this worker's use of the client: records the connection state for the GUI thread and
    // lowers the count. Call before posting, so the continuation sees the count without it.
    void done() {
        if (!counted_ || !shared_) return;
        counted_ = false;
        shared_->pipeUp.store(client_->isConnected());
        shared_->callsInFlight.fetch_sub(1);
    }

    // Posts fn to the GUI thread, where it runs as a queued call on the host link, unless the
    // host link is gone. fn takes the host link pointer.
    template <class Fn> void post(Fn&& fn) {
        auto shared = shared_;
        // Counted before the worker lets go of the client, so that "no call in flight and nothing
        // posted" really means that the host link is idle.
        shared->pendingPosts.fetch_add(1);
        done();
        const bool posted = shared->withLink([&](HostLink* link) {
            postToHostLink(link, [link, shared, f = std::forward<Fn>(fn)]() mutable {
                shared->pendingPosts.fetch_sub(1);
                f(link);
            });
        });
        if (!posted) shared->pendingPosts.fetch_sub(1);
    }

    // Runs fn(link) on this thread under the life lock (the event poll's atomics).
    template <class Fn> void touchLink(Fn&& fn) { shared_->withLink(std::forward<Fn>(fn)); }

private:
    std::shared_ptr<ipc::NamedPipeClient> client_;
    std::shared_ptr<HostLinkShared> shared_;
    bool counted_ = true;
};

// Starts the worker body on a detached thread; the GUI thread never waits for it.
template <class Body> void startHostLinkWorker(HostLinkTask task, Body&& body) {
    std::thread([t = std::move(task), b = std::forward<Body>(body)]() mutable { b(t); }).detach();
}

// Steady-clock milliseconds, fractional, for round-trip figures.
inline double steadyMsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace tesk::desktop
