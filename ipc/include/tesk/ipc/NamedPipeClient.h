#pragma once
// The desktop program's end of the pipe: one JSON-RPC request at a time, reply by order.

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/PipeStream.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tesk::ipc {

class NamedPipeClient {
public:
    // How long one call may take, from sending the request to the last byte of the reply.
    // A plug-in busy with a script answers within the script's watchdog (3 to 5 s by default,
    // far less than a minute even for long capsules); a plug-in that has not answered after a
    // minute is stuck, typically behind a modal dialog or hung. Without a bound such a host
    // would hold the caller and, through the lock, every later user of the client, the GUI
    // thread's connect step included, for ever. After the time-out the connection is closed,
    // since a late reply would otherwise be taken for the answer to the next request.
    static constexpr std::chrono::milliseconds kDefaultCallTimeout{60000};
    // The plug-in takes back a request not started by then, before the caller gives up on it.
    static_assert(kLongestStartWait < kDefaultCallTimeout);

    NamedPipeClient();
    ~NamedPipeClient();
    NamedPipeClient(const NamedPipeClient&) = delete;
    NamedPipeClient& operator=(const NamedPipeClient&) = delete;

    // Opens the pipe (closing a held connection first). A missing pipe fails at once; a busy
    // one is waited for once, up to waitMs.
    bool connect(const std::string& pipeName, std::uint32_t waitMs);
    void disconnect();
    // Whether a connection is held; the pipe itself is not probed.
    bool isConnected() const;

    // Sends the request and returns the parsed reply, or nothing with the reason in *error.
    // `timeout` overrides the client's call time-out for this call (0: no limit).
    // Throws the JSON library's type_error, before anything is written, for a request with
    // text that is not valid UTF-8.
    std::optional<nlohmann::json> call(const nlohmann::json& request, std::string* error = nullptr,
                                       std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // The time-out of calls that give none; 0 waits without limit. Takes effect with the next
    // call and never waits for a call in progress.
    void setCallTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds callTimeout() const;

private:
    void dropConnection();

    mutable std::mutex lock_;
    std::unique_ptr<PipeStream> pipe_;
    std::atomic<std::int64_t> callTimeoutMs_;
};

// The error texts of a call that got no reply for a reason other than its time-out; a reader that
// shows them to the designer tells them apart by these.
inline constexpr char kNotConnectedError[] = "Not connected to host pipe";
inline constexpr char kWriteFailedError[] = "Pipe write failed (host disconnected)";
inline constexpr char kReadFailedError[] = "Pipe read failed (host closed connection)";
inline constexpr char kInvalidReplyErrorPrefix[] = "Invalid JSON response: ";

// The error text of a call that timed out after `timeout`.
std::string callTimeoutMessage(std::chrono::milliseconds timeout);

} // namespace tesk::ipc
