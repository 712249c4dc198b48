/*
 * Gives the pipe tests their moving parts: names that do not collide, connection attempts that are
 * repeated while a server starts, a scripted peer on its own thread, an in-memory stream and a
 * capture of standard error. Raw exchanges go through sendJson and receiveJson, which wrap a JSON
 * value in a frame and unwrap it again. The waiting helpers poll every 5 ms against a steady-clock
 * deadline.
 */
#include "IpcTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

namespace tesk::ipc::test {

std::string uniquePipeName(const std::string& tag) {
    // Worked out once per process, while the counter tells calls apart: with a token of 123, tags
    // "a" and "b" give tesk-t-123-0-a and then tesk-t-123-1-b.
    static const unsigned long long processToken = [] {
        std::random_device rd;
        return (static_cast<unsigned long long>(rd()) << 20) ^
               static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    static std::atomic<int> counter{0};
    return "\\\\.\\pipe\\tesk-t-" + std::to_string(processToken % 1000000007ULL) + "-" +
           std::to_string(counter++) + "-" + tag;
}

bool connectClient(NamedPipeClient& client, const std::string& pipeName) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline is checked between attempts, so one begun just before 20 s still runs to its
    // end.
    while (std::chrono::steady_clock::now() < until) {
        if (client.connect(pipeName, 2000)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::unique_ptr<PipeStream> openRaw(const std::string& pipeName) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (auto pipe = openPipeClient(pipeName, 2000)) return pipe;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

StderrTap::StderrTap() {
    const std::string name = uniquePipeName("stderr");
    // Backslashes cannot be part of a file name, so only the text after the last one is kept.
    path_ = (std::filesystem::temp_directory_path() / (name.substr(name.rfind('\\') + 1) + ".txt")).string();
    std::fflush(stderr);
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) return;
    // The duplicate keeps the old target reachable after dup2. When the file cannot be opened,
    // saved_ stays -1 and the destructor restores nothing.
    saved_ = dup(fileno(stderr));
    dup2(fileno(file_), fileno(stderr));
}

StderrTap::~StderrTap() {
    // Flushed while the descriptor still leads to the scratch file, so that pending text does not
    // end up in the restored stream.
    std::fflush(stderr);
    if (saved_ >= 0) {
        dup2(saved_, fileno(stderr));
        close(saved_);
    }
    if (file_) std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::string StderrTap::text() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool StderrTap::waitFor(const std::function<bool(const std::string&)>& pred,
                        std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The predicate runs before the clock is looked at, so even a limit of zero gets one check.
    while (!pred(text())) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

MemoryStream::MemoryStream(std::vector<std::uint8_t> data, std::vector<std::size_t> chunks)
    : data_(std::move(data)), chunks_(std::move(chunks)) {}

PipeIo MemoryStream::readSome(std::uint8_t* dst, std::size_t size, const Deadline&) {
    readRequests.push_back(size);
    std::size_t n = std::min(size, data_.size() - pos_);
    // With 10 bytes and chunks {3, 4}, three reads of 12 return 3, 4 and 3 bytes. Each call uses
    // up one entry, even when the request is smaller.
    if (nextChunk_ < chunks_.size()) n = std::min(n, chunks_[nextChunk_++]);
    if (n == 0) return {};
    std::memcpy(dst, data_.data() + pos_, n);
    pos_ += n;
    return {n, false};
}

PipeIo MemoryStream::writeSome(const std::uint8_t* src, std::size_t size, const Deadline&) {
    writeCalls.push_back(size);
    written.insert(written.end(), src, src + size);
    return {size, false};
}

RawServer::RawServer(std::string pipeName, std::function<void(PipeStream&)> behaviour)
    : pipeName_(std::move(pipeName)) {
    // The instance exists before the constructor returns, so clients may connect at once.
    auto listener = std::make_shared<PipeListener>(pipeName_);
    unsigned long error = 0;
    if (!listener->createInstance(error))
        throw std::runtime_error("cannot create pipe: " + std::to_string(error));
    // The thread shares ownership of the listener and captures no `this`.
    thread_ = std::thread([listener, behaviour = std::move(behaviour)] {
        std::unique_ptr<PipeStream> pipe = listener->waitForClient();
        if (pipe) {
            behaviour(*pipe);
            pipe->close();
        }
    });
}

RawServer::~RawServer() {
    join();
}

void RawServer::join() {
    // Destroying a joinable std::thread ends the process, so the destructor comes through here
    // too; a second call does nothing.
    if (thread_.joinable()) thread_.join();
}

bool sendJson(PipeStream& pipe, const nlohmann::json& value) {
    const auto frame = encodeJsonFrame(value);
    return writeAll(pipe, frame.data(), frame.size());
}

std::optional<nlohmann::json> receiveJson(PipeStream& pipe) {
    FrameReadResult frame = readFrame(pipe);
    if (!frame.ok) return std::nullopt;
    return parseJsonPayload(frame.payload);
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace tesk::ipc::test
