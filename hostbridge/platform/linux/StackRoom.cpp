// The room left on the calling thread's stack, from the thread's attributes.
#include "platform/Platform.h"

#include <pthread.h>

namespace tesk::bridge::platform {
namespace {

// Where a thread's stack lies does not change while the thread lives, and asking is dear: for
// the process's first thread (Illustrator's main thread) the C library reads the whole memory
// map of the process each time, which cost more than the rest of an empty script run. So each
// thread asks once.
struct StackBounds {
    bool asked = false;
    std::uintptr_t bottom = 0;
    std::size_t size = 0; // 0 when unknown
};

StackBounds readStackBounds() {
    StackBounds bounds;
    bounds.asked = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return bounds;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
        bounds.bottom = reinterpret_cast<std::uintptr_t>(low);
        bounds.size = size;
    }
    pthread_attr_destroy(&attr);
    return bounds;
}

} // namespace

[[gnu::noinline]] std::size_t stackRoomBytes() {
    thread_local StackBounds bounds;
    if (!bounds.asked) bounds = readStackBounds();
    if (bounds.size == 0) return 0;
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return here > bounds.bottom && here <= bounds.bottom + bounds.size
               ? static_cast<std::size_t>(here - bounds.bottom)
               : 0;
}

} // namespace tesk::bridge::platform
