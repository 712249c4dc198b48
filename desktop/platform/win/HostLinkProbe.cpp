// Windows: asks the pipe system whether an instance is free, without opening one. Opening a
// connection just to look would hand the plug-in a client that leaves at once; while the
// plug-in's server lets that one go and makes its next instance, the pipe can briefly have no
// instance at all, and the connect step right after the look would then fail at once (a pipe
// without instances is not waited for) and fall back to the mock host.

#include "platform/HostLinkProbe.h"

#include <windows.h>

namespace tesk::desktop {

bool probeHostPipeInstance(const std::string& pipeName) {
    constexpr DWORD kNoWaitMs = 1; // NMPWAIT_NOWAIT
    return WaitNamedPipeA(pipeName.c_str(), kNoWaitMs) != FALSE;
}

} // namespace tesk::desktop
