#include "controller/HostLinkWorker.h"

#include "controller/TeskController.h"
#include "platform/QueuedHandOver.h"

namespace tesk::desktop {

void postToController(TeskController* controller, std::function<void()> fn) {
    // Posted events of a destroyed receiver are discarded by Qt, so a continuation never runs on a
    // controller that went away after the post.
    postQueued(controller, std::move(fn));
}

} // namespace tesk::desktop
