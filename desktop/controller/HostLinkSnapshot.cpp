// The document summary: snapshots read from the host, and the prompt launch that reads a fresh
// one before the agent starts.

#include "controller/HostLink.h"

#include "controller/HostReply.h"
#include "controller/JsonVariant.h"

namespace tesk::desktop {

void HostLink::applyHostSnapshot(const nlohmann::json& snapshot) {
    setDocSummary(jsonToVariantMap(snapshot));
}

// Replaces the whole summary rather than merging: a key the new snapshot lacks is gone afterwards.
// The signal goes out even when nothing differs.
void HostLink::setDocSummary(const QVariantMap& summary) {
    docSummary_ = summary;
    emit docSummaryChanged();
}

// Both figures are stored before either signal, so a directly connected slot reads the pair of one
// and the same action.
void HostLink::recordHostAction(double engineMs, double roundTripMs) {
    lastEngineMs_ = engineMs;
    lastRoundTripMs_ = roundTripMs;
    emit metricsChanged();
    emit actionExecuted();
}

// Does nothing while disconnected; unlike launchAgentForPrompt it makes no attempt to connect.
void HostLink::refreshSnapshot() {
    if (!pipeConnected()) return;
    const std::string id = takeRequestId();
    startHostLinkWorker(makeTask(), [id](HostLinkTask& task) {
        const auto reply = task.call(id, "context.getSnapshot", nlohmann::json::object());
        if (const auto* result = hostReplyResult(reply)) {
            // The snapshot is copied into the continuation because result points into reply, which
            // ends with this worker body.
            task.post([snapshot = *result](HostLink* c) { c->applyHostSnapshot(snapshot); });
            return;
        }
        // An error reply leaves the summary and the connection state alone. So does a missing
        // reply while the pipe still stands, for example a request that could not be encoded. The
        // client is asked here because post() gives up this worker's use of it.
        if (!reply && !task.clientConnected()) task.post([](HostLink* c) { c->resetHostConnectionState(); });
    });
}

void HostLink::startAgentRun(const QString& prompt, const QString& threadId,
                             const QString& pastedImageDataUrl) {
    if (hooks_.startAgentRun) hooks_.startAgentRun(prompt, threadId, pastedImageDataUrl);
}

void HostLink::launchAgentForPrompt(const QString& prompt, const QString& threadId,
                                    const QString& pastedImageDataUrl) {
    if (!pipeConnected()) {
        // The snapshot is read on the connection made for it; without one the run starts at once.
        whenHostConnected([this, prompt, threadId, pastedImageDataUrl](bool connected) {
            // The second pass gets beyond the check above and reads the snapshot. If the pipe has
            // dropped again by then, it waits for another connection.
            if (connected)
                launchAgentForPrompt(prompt, threadId, pastedImageDataUrl);
            else
                startAgentRun(prompt, threadId, pastedImageDataUrl);
        });
        return;
    }
    // Stays set while the worker reads; finishPromptSnapshot clears it first, whatever the
    // outcome.
    if (hooks_.setBusy) hooks_.setBusy(true, QStringLiteral("正在读取当前画布对象上下文..."));
    const std::string id = takeRequestId();
    startHostLinkWorker(makeTask(), [id, prompt, threadId, pastedImageDataUrl](HostLinkTask& task) {
        const auto reply = task.call(id, "context.getSnapshot", nlohmann::json::object());
        const bool lost = !reply && !task.clientConnected();
        task.post([reply, lost, prompt, threadId, pastedImageDataUrl](HostLink* c) {
            c->finishPromptSnapshot(reply, lost, prompt, threadId, pastedImageDataUrl);
        });
    });
}

void HostLink::finishPromptSnapshot(const std::optional<nlohmann::json>& reply, bool lostConnection,
                                    const QString& prompt, const QString& threadId,
                                    const QString& pastedImageDataUrl) {
    // Cleared before the run starts, so a busy state set by the run itself is not wiped here.
    if (hooks_.setBusy) hooks_.setBusy(false, QString());
    if (const auto* result = hostReplyResult(reply)) {
        applyHostSnapshot(*result);
    } else if (lostConnection) {
        resetHostConnectionState();
        // One reconnection attempt; the run starts once it has ended.
        whenHostConnected([this, prompt, threadId, pastedImageDataUrl](bool) {
            startAgentRun(prompt, threadId, pastedImageDataUrl);
        });
        // Without this return the run would start twice: now, and again when the reconnection
        // attempt ends.
        return;
    }
    // The agent starts in every case, with the freshest summary there is.
    startAgentRun(prompt, threadId, pastedImageDataUrl);
}

// Calls buildCard directly when disconnected, otherwise later from a posted call, so a caller must
// not count on the card being there on return.
void HostLink::readCanvasTargetSnapshot(std::function<void()> buildCard) {
    if (!pipeConnected()) {
        if (buildCard) buildCard();
        return;
    }
    const std::string id = takeRequestId();
    startHostLinkWorker(makeTask(), [id, buildCard = std::move(buildCard)](HostLinkTask& task) {
        const auto reply = task.call(id, "context.getSnapshot", nlohmann::json::object());
        std::optional<nlohmann::json> snapshot;
        if (const auto* result = hostReplyResult(reply)) snapshot = *result;
        // This step never resets the connection state: the card is built whatever happened.
        task.post([snapshot, buildCard](HostLink* c) {
            // The summary goes first, so the card is built with the fresh one in place.
            if (snapshot) c->applyHostSnapshot(*snapshot);
            if (buildCard) buildCard();
        });
    });
}

} // namespace tesk::desktop
