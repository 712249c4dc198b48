#pragma once
// The platform's named pipes, reduced to what the client and server need. Windows uses its
// named pipes; elsewhere "\\.\pipe\NAME" is a Unix domain socket NAME in a private per-user
// folder, with the same open, busy-wait and per-client behaviour.

#include <tesk/ipc/PipeStream.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tesk::ipc {

// Opens the client end of a pipe. A name that does not exist fails at once; only a pipe whose
// instances are all busy is waited for, once, up to waitMs, and then opened once more.
// Returns nothing when the pipe could not be opened.
std::unique_ptr<PipeStream> openPipeClient(const std::string& pipeName, std::uint32_t waitMs);

// Opens the pipe as a client and closes it at once. It wakes a listener waiting for a client;
// false when the pipe could not be opened.
bool pokePipe(const std::string& pipeName);

// The serving side of one pipe name: instances are created one at a time and each waits for
// one client.
class PipeListener {
public:
    explicit PipeListener(std::string pipeName);
    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // Makes one instance ready for the next client (CreateNamedPipeA). On failure returns
    // false with the system's error number.
    bool createInstance(unsigned long& systemError);
    // Waits for a client on the instance made last (ConnectNamedPipe). Returns the connection,
    // or nothing when no client connected; the instance is used up either way.
    std::unique_ptr<PipeStream> waitForClient();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tesk::ipc
