#pragma once
// One open end of a pipe connection, as the frame code and the client and server see it.
// Each platform's transport supplies the implementation (see PipeTransport.h).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tesk::ipc {

// When a blocking call must give up; no value means wait as long as it takes.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// The outcome of one read or write call on a pipe.
struct PipeIo {
    std::size_t bytes = 0; // bytes moved; 0 when the call failed or the stream ended
    bool timedOut = false; // the deadline passed before anything moved
};

class PipeStream {
public:
    virtual ~PipeStream() = default;

    // One read call (ReadFile on Windows): up to `size` bytes, blocking until some arrive.
    virtual PipeIo readSome(std::uint8_t* dst, std::size_t size, const Deadline& deadline) = 0;
    // One write call (WriteFile on Windows): up to `size` bytes.
    virtual PipeIo writeSome(const std::uint8_t* src, std::size_t size, const Deadline& deadline) = 0;
    // Ends the connection. The server's end flushes what it wrote before letting go.
    virtual void close() = 0;
    // Makes a read or write blocked on this connection in another thread give up, and every
    // later one fail at once; close still has to be called. Safe to call from another thread
    // while the connection is open.
    virtual void interrupt() = 0;
};

} // namespace tesk::ipc
