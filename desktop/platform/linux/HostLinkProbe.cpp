// Elsewhere a pipe is a Unix socket, and only a connection tells whether a server listens on it
// (a socket file outlives a server that was killed), so the look is an open that is closed at
// once. The listening socket stays while the server serves that client, so the connect step
// right after finds the pipe at worst busy, which it waits for.

#include "platform/HostLinkProbe.h"

#include <tesk/ipc/PipeTransport.h>

namespace tesk::desktop {

bool probeHostPipeInstance(const std::string& pipeName) {
    return ipc::pokePipe(pipeName);
}

} // namespace tesk::desktop
