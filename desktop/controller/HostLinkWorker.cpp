#include "controller/HostLinkWorker.h"

#include "controller/TeskController.h"

namespace tesk::desktop {

void postToController(TeskController* controller, std::function<void()> fn) {
    // Posted events of a destroyed receiver are discarded by Qt, so a continuation never runs on a
    // controller that went away after the post.
    QMetaObject::invokeMethod(controller, std::move(fn), Qt::QueuedConnection);
}

} // namespace tesk::desktop
