// The room left on the calling thread's stack, from the limits Windows keeps for it.
#include "platform/Platform.h"

#include <windows.h>

namespace tesk::bridge::platform {

[[gnu::noinline]] std::size_t stackRoomBytes() {
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    const auto here = reinterpret_cast<ULONG_PTR>(__builtin_frame_address(0));
    // The lowest pages are the guard that grows the stack: not usable.
    constexpr ULONG_PTR kGuardBytes = 3 * 4096;
    return here > low + kGuardBytes && here <= high ? static_cast<std::size_t>(here - low - kGuardBytes) : 0;
}

} // namespace tesk::bridge::platform
