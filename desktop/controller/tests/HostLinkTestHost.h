#pragma once
// A host for the host link's tests, on the real pipe: it accepts clients on a pipe name, reads
// request frames and answers them through a handler that the test sets. Unlike a pipe server it
// can also stall a reply until released, close every connection (a host that was killed) and
// record the requests in the order they arrived.

#include <tesk/ipc/PipeStream.h>
#include <tesk/ipc/PipeTransport.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tesk::desktop::testing {

inline const std::string kPluginPipe = "\\\\.\\pipe\\tesk-host-default";
inline const std::string kMockPipe = "\\\\.\\pipe\\tesk-mock-host";

// What the designer reads when a host closes the pipe before it replies: the whole text, and the
// reason alone inside a sentence that already says what became of the step.
inline constexpr char kReadFailedText[] =
    "Illustrator 没有回复就断开了连接（Pipe read failed (host closed "
    "connection)）：这一步可能已经执行，也可能没有。"
    "请先在 Illustrator 中查看文档，待窗口顶部的「未连接」消失（也可点击它重新连接）后再决定是否重试。";
inline constexpr char kReadFailedReason[] =
    "Illustrator 没有回复就断开了连接：Pipe read failed (host closed connection)";

class TestHost {
public:
    // What the handler does with one request: answer with a full reply envelope, or close the
    // connection without answering.
    struct Answer {
        std::optional<nlohmann::json> reply; // nothing (and no raw text): close the connection
        std::optional<std::string> raw;      // a payload sent as it is, for replies that are not JSON
        static Answer result(const nlohmann::json& request, nlohmann::json result);
        static Answer error(const nlohmann::json& request, int code, const std::string& message);
        static Answer close() { return {}; }
        static Answer text(std::string payload) { return {std::nullopt, std::move(payload)}; }
    };
    using Handler = std::function<Answer(const nlohmann::json& request)>;

    // Starts serving at once. The default handler answers like the Illustrator plug-in with
    // no document (manifest, snapshot, undo/redo with nothing to do, empty event poll).
    explicit TestHost(std::string pipeName, Handler handler = {});
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Stops accepting and closes every connection, like a host process that ends.
    void kill();

    void setHandler(Handler handler);
    // Requests whose method is `method` wait in the handler until release() (or, as a safety net
    // against a test that hangs, until maxWaitMs passed). stalled() counts the waits begun.
    void stallMethod(const std::string& method, int maxWaitMs = 20000);
    void release();
    int stalledCount() const { return stalled_.load(); }
    // True when a stall ended because the safety limit passed rather than by release().
    bool stallTimedOut() const { return stallTimedOut_.load(); }

    std::vector<nlohmann::json> requests() const;
    std::vector<std::string> methods() const;
    int count(const std::string& method) const;
    void clearRequests();
    int connections() const { return connections_.load(); }

    // The Illustrator plug-in's manifest and the snapshot of a document named name.
    static nlohmann::json pluginManifest();
    static nlohmann::json snapshot(const std::string& name, int undoDepth = 0);
    static Answer defaultAnswer(const nlohmann::json& request);
    // The same, with a step to undo: runtime.undo takes it back.
    static Answer undoableAnswer(const nlohmann::json& request);

    // The ways the undo before a replacing run can fail, with the reason the designer is told
    // and whether the link survives it.
    struct UndoFailure {
        const char* what;
        std::function<Answer(const nlohmann::json&)> undo;
        const char* reason;
        bool staysConnected;
    };
    static std::vector<UndoFailure> undoFailures();

private:
    void acceptLoop();
    void serve(std::shared_ptr<ipc::PipeStream> stream);
    Answer handle(const nlohmann::json& request);

    const std::string pipeName_;
    std::unique_ptr<ipc::PipeListener> listener_;
    std::thread acceptThread_;
    std::atomic<bool> running_{true};

    mutable std::mutex lock_;
    std::condition_variable cv_;
    Handler handler_;
    std::string stallMethod_;
    int stallMaxMs_ = 0;
    bool released_ = false;
    std::atomic<int> stalled_{0};
    std::atomic<bool> stallTimedOut_{false};
    std::vector<nlohmann::json> requests_;
    std::vector<std::shared_ptr<ipc::PipeStream>> streams_;
    std::vector<std::thread> clientThreads_;
    std::atomic<int> connections_{0};
};

} // namespace tesk::desktop::testing
