/*
 * Plays the host end of the pipe for tests: it reads framed JSON-RPC requests, logs them and
 * answers from a replaceable handler or from canned replies. One thread accepts connections and
 * starts a further thread per client, which reads a frame, gets an answer through handle() and
 * writes it back, one request at a time. The handler, the request log and the stall settings are
 * shared by these threads and the test thread under lock_. Clearing running_ ends the loops, and
 * kill() then joins the threads in an order that cannot deadlock.
 */
#include "HostLinkTestHost.h"

#include <tesk/ipc/Frame.h>
#include <tesk/ipc/JsonRpc.h>

#include <chrono>

namespace tesk::desktop::testing {

using nlohmann::json;

// Echoes the request's id so that the reply can be matched to its call; a request without one gets
// an empty id.
TestHost::Answer TestHost::Answer::result(const json& request, json result) {
    return {ipc::makeRpcResult(request.value("id", std::string()), std::move(result)), std::nullopt};
}

TestHost::Answer TestHost::Answer::error(const json& request, int code, const std::string& message) {
    return {ipc::makeRpcError(request.value("id", std::string()), code, message), std::nullopt};
}

json TestHost::pluginManifest() {
    return {{"hostId", "adobe-illustrator"},
            {"hostName", "Adobe Illustrator"},
            {"hostVersion", "sdk-2024"},
            {"adapterVersion", "0.9.4"},
            {"engine", "quickjs-ng-0.9.4 + clipper2 + ate + native-ui"},
            {"apiCount", 85}};
}

json TestHost::snapshot(const std::string& name, int undoDepth) {
    return {{"hasDocument", true},
            {"documentName", name},
            {"totalPaths", 3},
            {"selectedCount", 1},
            {"pantone185Count", 0},
            {"dieCutPaths", 0},
            {"layerCount", 1},
            {"artboardCount", 1},
            {"spotColorCount", 0},
            {"undoDepth", undoDepth},
            {"redoDepth", 0},
            {"layers", {"图层 1"}},
            {"spotColors", json::array()},
            {"sceneObjects", json::array()}};
}

TestHost::Answer TestHost::defaultAnswer(const json& request) {
    const std::string method = request.value("method", std::string());
    if (method == "host.getManifest") return Answer::result(request, pluginManifest());
    if (method == "context.getSnapshot") return Answer::result(request, snapshot("测试.ai"));
    if (method == "event.poll") {
        // Echoing afterSeq keeps the caller's place: a poll after 7 gets latestSeq 7 and no
        // events.
        const auto after = request["params"].value("afterSeq", std::uint64_t{0});
        return Answer::result(request, {{"ok", true}, {"latestSeq", after}, {"events", json::array()}});
    }
    if (method == "runtime.undo")
        return Answer::result(request,
                              {{"ok", false}, {"undoneTransaction", ""}, {"summary", snapshot("测试.ai")}});
    if (method == "runtime.redo")
        return Answer::result(request,
                              {{"ok", false}, {"redoneTransaction", ""}, {"summary", snapshot("测试.ai")}});
    if (method == "runtime.eval")
        return Answer::result(request, {{"ok", true},
                                        {"timedOut", false},
                                        {"rolledBack", false},
                                        {"elapsedMs", 1.5},
                                        {"transactionName", "T"},
                                        {"value", nullptr},
                                        {"logs", json::array()},
                                        {"summary", snapshot("测试.ai", 1)}});
    return Answer::result(request, {{"ok", true}});
}

// Keeps no state between calls: a snapshot asked for after the undo still reports a depth of 1.
TestHost::Answer TestHost::undoableAnswer(const json& request) {
    // The document as the last run left it: that run is the one step on the history.
    if (request.value("method", std::string()) == "context.getSnapshot")
        return Answer::result(request, snapshot("测试.ai", 1));
    if (request.value("method", std::string()) == "runtime.undo")
        return Answer::result(request, {{"ok", true},
                                        {"undoneTransaction", "Illustrator 上一步操作"},
                                        {"summary", snapshot("测试.ai")}});
    return defaultAnswer(request);
}

// These handlers ignore the method and fail whatever request they get, so a caller has to route
// only the undo to them.
std::vector<TestHost::UndoFailure> TestHost::undoFailures() {
    return {
        {"the undo fails with steps on the stack",
         [](const json& r) {
             // Depth 3 beside ok=false tells a failed undo apart from an empty history.
             return Answer::result(
                 r, {{"ok", false}, {"undoneTransaction", ""}, {"summary", snapshot("测试.ai", 3)}});
         },
         "Illustrator 未能撤销上一步", true},
        {"a JSON-RPC error",
         [](const json& r) { return Answer::error(r, -32010, "Failed to enter AppContext"); },
         "宿主返回了无效响应", true},
        {"the pipe breaks", [](const json&) { return Answer::close(); }, kReadFailedReason, false},
    };
}

TestHost::TestHost(std::string pipeName, Handler handler)
    : pipeName_(std::move(pipeName)), listener_(std::make_unique<ipc::PipeListener>(pipeName_)),
      handler_(std::move(handler)) {
    unsigned long error = 0;
    // The first pipe instance exists before the constructor returns, so a client can connect at
    // once. A failure throws before any thread has started, leaving nothing to join.
    if (!listener_->createInstance(error))
        throw std::runtime_error("test host cannot listen: " + std::to_string(error));
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

TestHost::~TestHost() {
    kill();
}

void TestHost::acceptLoop() {
    while (running_.load()) {
        auto stream = listener_->waitForClient();
        // The connection made by kill() to wake this thread ends here and is never served.
        if (!running_.load()) break;
        unsigned long error = 0;
        // Opens the next instance before this client is served, so that a reconnect finds a
        // listening pipe while the old connection is still open.
        listener_->createInstance(error);
        if (!stream) continue;
        std::shared_ptr<ipc::PipeStream> shared(std::move(stream));
        std::lock_guard<std::mutex> guard(lock_);
        streams_.push_back(shared);
        connections_.fetch_add(1);
        clientThreads_.emplace_back([this, shared] { serve(shared); });
    }
}

// Only the first call does the work; the destructor's call after an explicit kill() returns at
// once.
void TestHost::kill() {
    if (!running_.exchange(false)) return;
    ipc::pokePipe(pipeName_); // wakes the accept loop
    // The accept thread uses listener_ and adds to clientThreads_, so it must be gone before
    // either is taken apart.
    if (acceptThread_.joinable()) acceptThread_.join();
    listener_.reset();
    {
        // running_ changes outside the lock. Taking it here means a stalled handle() has either
        // seen the change or is already waiting, so the wake-up cannot be missed.
        std::lock_guard<std::mutex> guard(lock_);
        cv_.notify_all();
    }
    std::vector<std::thread> threads;
    {
        // The threads are moved out and joined without the lock, because handle() needs it to
        // finish; joining under it would deadlock.
        std::lock_guard<std::mutex> guard(lock_);
        threads.swap(clientThreads_);
    }
    for (auto& t : threads)
        t.join();
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& s : streams_)
        s->close();
    streams_.clear();
}

void TestHost::serve(std::shared_ptr<ipc::PipeStream> stream) {
    using namespace std::chrono;
    while (running_.load()) {
        // Wait for the first byte of a frame in short slices, so that kill() is noticed.
        std::uint8_t header[ipc::kFrameHeaderSize];
        bool timedOut = false;
        const ipc::Deadline slice = steady_clock::now() + milliseconds(50);
        // Only this single byte has a deadline. A slice that runs out has therefore consumed
        // nothing, and the next pass still starts at a frame boundary.
        if (!ipc::readExact(*stream, header, 1, slice, &timedOut)) {
            if (timedOut) continue;
            break; // the client went away
        }
        if (!ipc::readExact(*stream, header + 1, ipc::kFrameHeaderSize - 1)) break;
        const ipc::FrameHeader h = ipc::parseFrameHeader(header);
        if (!h.ok) break;
        std::vector<std::uint8_t> payload(h.length);
        if (h.length > 0 && !ipc::readExact(*stream, payload.data(), payload.size())) break;
        json request;
        try {
            request = ipc::parseJsonPayload(payload);
        } catch (const std::exception&) {
            break;
        }
        Answer answer = handle(request);
        // An answer with neither reply nor raw drops the connection without a response, as does a
        // request that was still stalled when kill() came.
        if (!running_.load() || (!answer.reply && !answer.raw)) break;
        // Raw text goes out in a well-formed frame, so the client reads it whole and fails only
        // when parsing the JSON.
        const auto frame = answer.raw ? ipc::encodeFrame(1, answer.raw->data(), answer.raw->size())
                                      : ipc::encodeJsonFrame(*answer.reply);
        if (!ipc::writeAll(*stream, frame.data(), frame.size())) break;
    }
    stream->close();
}

TestHost::Answer TestHost::handle(const json& request) {
    Handler handler;
    {
        std::unique_lock<std::mutex> guard(lock_);
        // Logged before the stall, so a test can count a request that is still hanging.
        requests_.push_back(request);
        // Copied before the wait: a setHandler() during a stall applies from the next request on.
        // The copy also runs outside the lock, so a slow handler does not block the test's own
        // calls.
        handler = handler_;
        if (!stallMethod_.empty() && request.value("method", std::string()) == stallMethod_) {
            stalled_.fetch_add(1);
            // The wait gives up the lock, so release(), kill() and other clients can go on
            // meanwhile.
            const bool released = cv_.wait_for(guard, std::chrono::milliseconds(stallMaxMs_),
                                               [this] { return released_ || !running_.load(); });
            // Set only when the time ran out; an end through release() or kill() does not count.
            if (!released) stallTimedOut_.store(true);
        }
    }
    return handler ? handler(request) : defaultAnswer(request);
}

void TestHost::setHandler(Handler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    handler_ = std::move(handler);
}

void TestHost::stallMethod(const std::string& method, int maxWaitMs) {
    std::lock_guard<std::mutex> guard(lock_);
    stallMethod_ = method;
    stallMaxMs_ = maxWaitMs;
    // Without this, an earlier release() would let the next stalled request through at once.
    released_ = false;
}

void TestHost::release() {
    std::lock_guard<std::mutex> guard(lock_);
    released_ = true;
    // Later requests for the method are answered normally until stallMethod() is called again.
    stallMethod_.clear();
    cv_.notify_all();
}

// Returns a copy, so the caller can walk it while client threads append.
std::vector<json> TestHost::requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

std::vector<std::string> TestHost::methods() const {
    std::vector<std::string> out;
    for (const auto& r : requests())
        out.push_back(r.value("method", std::string()));
    return out;
}

int TestHost::count(const std::string& method) const {
    int n = 0;
    for (const auto& m : methods())
        n += m == method ? 1 : 0;
    return n;
}

// Clears the log alone; the stall count runs on, so a test that stalls repeatedly compares it with
// an earlier reading.
void TestHost::clearRequests() {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.clear();
}

} // namespace tesk::desktop::testing
