#pragma once
// Helpers shared by the pipe tests: unique pipe names, connecting to a server that is still
// starting, in-memory streams that show how the frame code calls the pipe, a raw server that
// plays a misbehaving host, and standard error read back while it is being written.

#include <tesk/ipc/Frame.h>
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/ipc/PipeStream.h>
#include <tesk/ipc/PipeTransport.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tesk::ipc::test {

// "\\.\pipe\tesk-t-<random>-<n>-<tag>", different for every call and every process.
std::string uniquePipeName(const std::string& tag);

// A Windows pipe can be briefly absent while the server makes its next instance, after the
// last one was let go; these retry until it is there.
bool connectClient(NamedPipeClient& client, const std::string& pipeName);
std::unique_ptr<PipeStream> openRaw(const std::string& pipeName);

// Serves bytes from memory, handing out at most the next entry of `chunks` per call (then
// whatever is asked for), and records the size of every request.
class MemoryStream : public PipeStream {
public:
    explicit MemoryStream(std::vector<std::uint8_t> data, std::vector<std::size_t> chunks = {});
    PipeIo readSome(std::uint8_t* dst, std::size_t size, const Deadline& deadline) override;
    PipeIo writeSome(const std::uint8_t* src, std::size_t size, const Deadline& deadline) override;
    void close() override {}
    void interrupt() override {} // never blocks

    std::vector<std::size_t> readRequests;
    std::vector<std::size_t> writeCalls;
    std::vector<std::uint8_t> written;
    std::size_t consumed() const { return pos_; }

private:
    std::vector<std::uint8_t> data_;
    std::vector<std::size_t> chunks_;
    std::size_t pos_ = 0;
    std::size_t nextChunk_ = 0;
};

// A host stand-in on the raw transport: accepts one client and runs `behaviour` on it.
class RawServer {
public:
    RawServer(std::string pipeName, std::function<void(PipeStream&)> behaviour);
    ~RawServer(); // waits for the behaviour to finish
    const std::string& pipeName() const { return pipeName_; }
    void join();

private:
    std::string pipeName_;
    std::thread thread_;
};

// Standard error goes into a scratch file for the tap's life, so that a test can watch for what
// the library reports as it is reported; it is restored when the tap ends.
class StderrTap {
public:
    StderrTap();
    ~StderrTap();
    StderrTap(const StderrTap&) = delete;
    StderrTap& operator=(const StderrTap&) = delete;

    // Everything written so far.
    std::string text() const;
    // Waits until pred(text()) holds; false when `limit` passed first.
    bool waitFor(const std::function<bool(const std::string&)>& pred,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// Frame helpers for raw exchanges.
bool sendJson(PipeStream& pipe, const nlohmann::json& value);
std::optional<nlohmann::json> receiveJson(PipeStream& pipe);
std::vector<std::uint8_t> bytesOf(const std::string& text);

} // namespace tesk::ipc::test
