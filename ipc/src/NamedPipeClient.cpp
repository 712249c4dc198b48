#include <tesk/ipc/NamedPipeClient.h>

#include <tesk/ipc/Frame.h>
#include <tesk/ipc/PipeTransport.h>

#include <exception>

namespace tesk::ipc {

NamedPipeClient::NamedPipeClient() : callTimeoutMs_(kDefaultCallTimeout.count()) {}

NamedPipeClient::~NamedPipeClient() {
    disconnect();
}

void NamedPipeClient::dropConnection() {
    if (pipe_) {
        pipe_->close();
        pipe_.reset();
    }
}

bool NamedPipeClient::connect(const std::string& pipeName, std::uint32_t waitMs) {
    std::lock_guard<std::mutex> guard(lock_);
    // The old connection goes first, so a failed connect leaves none open.
    dropConnection();
    pipe_ = openPipeClient(pipeName, waitMs);
    return pipe_ != nullptr;
}

void NamedPipeClient::disconnect() {
    std::lock_guard<std::mutex> guard(lock_);
    dropConnection();
}

bool NamedPipeClient::isConnected() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pipe_ != nullptr;
}

void NamedPipeClient::setCallTimeout(std::chrono::milliseconds timeout) {
    // Zero means no limit, and negative values are stored as zero. The lock is not taken, so this
    // does not wait for a running call, which keeps the limit it started with.
    callTimeoutMs_.store(timeout.count() < 0 ? 0 : timeout.count());
}

std::chrono::milliseconds NamedPipeClient::callTimeout() const {
    return std::chrono::milliseconds(callTimeoutMs_.load());
}

std::string callTimeoutMessage(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    // Whole seconds are shown as seconds: 30000 gives "30 秒", 1500 gives "1500 毫秒".
    const std::string span =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + " 秒" : std::to_string(ms) + " 毫秒";
    return "设计软件在 " + span +
           "内没有响应，连接已断开；请检查 Illustrator 是否被对话框挡住或已无响应，然后重新连接";
}

std::optional<nlohmann::json> NamedPipeClient::call(const nlohmann::json& request, std::string* error,
                                                    std::optional<std::chrono::milliseconds> timeout) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto fail = [&](std::string text) -> std::optional<nlohmann::json> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    if (!pipe_) return fail(kNotConnectedError);

    // Encoding may throw; nothing has been written then and the connection is untouched.
    const std::vector<std::uint8_t> frame = encodeJsonFrame(request);

    const std::chrono::milliseconds limit = timeout ? *timeout : callTimeout();
    Deadline deadline;
    if (limit.count() > 0) deadline = std::chrono::steady_clock::now() + limit;

    bool timedOut = false;
    if (!writeAll(*pipe_, frame.data(), frame.size(), deadline, &timedOut)) {
        dropConnection();
        return fail(timedOut ? callTimeoutMessage(limit) : kWriteFailedError);
    }
    FrameReadResult reply = readFrame(*pipe_, deadline, &timedOut);
    if (!reply.ok) {
        dropConnection();
        return fail(timedOut ? callTimeoutMessage(limit) : kReadFailedError);
    }
    try {
        return parseJsonPayload(reply.payload);
    } catch (const std::exception& e) {
        return fail(std::string(kInvalidReplyErrorPrefix) + e.what());
    }
}

} // namespace tesk::ipc
