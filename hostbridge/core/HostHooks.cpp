/*
 * Holds one process-wide atomic pointer to the hooks, which it neither copies nor deletes.
 */
#include "core/HostHooks.h"

#include <atomic>

namespace tesk::bridge {
namespace {
std::atomic<HostHooks*> g_hooks{nullptr};
}

HostHooks* publishedHostHooks() {
    return g_hooks.load();
}
void publishHostHooks(HostHooks* hooks) {
    g_hooks.store(hooks);
}

} // namespace tesk::bridge
