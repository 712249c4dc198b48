// The event poll: what happens inside Illustrator reaches the desktop program only when it asks.

#include "controller/TeskController.h"

#include "controller/HostLink.h"
#include "controller/HostLinkMessages.h"
#include "controller/HostReply.h"

namespace tesk::desktop {

void TeskController::pollHostEvents() {
    // The mock host is never polled, nor a busy controller.
    if (!hostLink_->connected() || !hostLink_->connectedToRealHost() || busy() || !hostPipeConnected())
        return;
    if (!hostLink_->beginEventPoll()) return; // the previous poll has not returned

    const std::int64_t afterSeq = hostLink_->lastEventSeq();
    const std::string id = takeRequestId();
    startHostLinkWorker(makeHostTask(), [id, afterSeq](HostLinkTask& task) {
        const auto reply = task.call(id, "event.poll", buildEventPollParams(afterSeq));
        task.touchController([](TeskController* c) { c->hostLink_->endEventPoll(); });
        if (const auto* result = hostReplyResult(reply)) {
            const HostEventBatch batch = readEventPollResult(*result, afterSeq);
            task.touchController([&](TeskController* c) { c->hostLink_->setLastEventSeq(batch.latestSeq); });
            if (!batch.hasEvents) return;
            task.post([batch](TeskController* c) {
                if (batch.refresh) c->refreshSnapshot();
                if (!batch.toast.isEmpty()) c->showToast(batch.toast, batch.toastIsError);
            });
            return;
        }
        if (!task.clientConnected()) task.post([](TeskController* c) { c->resetHostConnectionState(); });
    });
}

} // namespace tesk::desktop
