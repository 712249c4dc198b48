// The event poll: what happens inside Illustrator reaches the desktop program only when it asks.

#include "controller/HostLink.h"
#include "controller/HostLinkMessages.h"
#include "controller/HostReply.h"

namespace tesk::desktop {

void HostLink::pollHostEvents() {
    // The mock host is never polled, nor while a turn runs.
    if (!connected() || !connectedToRealHost() || turnRunning() || !pipeConnected()) return;
    if (!beginEventPoll()) return; // the previous poll has not returned

    const EventPlace place = lastEventPlace();
    const std::string id = takeRequestId();
    startHostLinkWorker(makeTask(), [id, place](HostLinkTask& task) {
        const auto reply = task.call(id, "event.poll", buildEventPollParams(place.seq, place.queueId));
        if (const auto* result = hostReplyResult(reply)) {
            const HostEventBatch batch = readEventPollResult(*result, place.seq);
            if (!place.queueId.empty() && batch.queueId.empty()) {
                // An older plug-in has taken the pipe and counted our place as one in its own
                // queue: what it gave is dropped and its queue is read from the start.
                task.touchLink([](HostLink* c) { c->endEventPollAt({}); });
                return;
            }
            task.touchLink([&](HostLink* c) { c->endEventPollAt({batch.latestSeq, batch.queueId}); });
            if (!batch.hasEvents) return;
            task.post([batch](HostLink* c) {
                if (batch.refresh) c->refreshSnapshot();
                if (!batch.notice.isEmpty()) c->showNotice(batch.notice);
                if (!batch.toast.isEmpty()) c->showToast(batch.toast, batch.toastIsError);
            });
            return;
        }
        task.touchLink([](HostLink* c) { c->endEventPoll(); });
        if (!task.clientConnected()) task.post([](HostLink* c) { c->resetHostConnectionState(); });
    });
}

} // namespace tesk::desktop
