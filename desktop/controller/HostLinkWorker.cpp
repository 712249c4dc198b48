#include "controller/HostLinkWorker.h"

#include "controller/HostLink.h"
#include "platform/QueuedHandOver.h"

namespace tesk::desktop {

void postToHostLink(HostLink* link, std::function<void()> fn) {
    // Posted events of a destroyed receiver are discarded by Qt, so a continuation never runs on a
    // host link that went away after the post.
    postQueued(link, std::move(fn));
}

} // namespace tesk::desktop
