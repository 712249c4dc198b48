// The room left on the calling thread's stack, from the thread's attributes.
#include "platform/Platform.h"

#include <pthread.h>

namespace tesk::bridge::platform {

[[gnu::noinline]] std::size_t stackRoomBytes() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* low = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!known) return 0;
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const auto bottom = reinterpret_cast<std::uintptr_t>(low);
    return here > bottom && here <= bottom + size ? static_cast<std::size_t>(here - bottom) : 0;
}

} // namespace tesk::bridge::platform
