// The document summary: snapshots read from the host, and the prompt launch that reads a fresh
// one before the agent starts.

#include "controller/TeskController.h"

#include "controller/HostLink.h"

#include "agent/AgentHarness.h"
#include "controller/HostReply.h"
#include "controller/JsonVariant.h"

namespace tesk::desktop {

void TeskController::applyHostSnapshot(const nlohmann::json& snapshot) {
    docSummary_ = jsonToVariantMap(snapshot);
    emit docSummaryChanged();
}

void TeskController::refreshSnapshot() {
    if (!hostPipeConnected()) return;
    const std::string id = takeRequestId();
    startHostLinkWorker(makeHostTask(), [id](HostLinkTask& task) {
        const auto reply = task.call(id, "context.getSnapshot", nlohmann::json::object());
        if (const auto* result = hostReplyResult(reply)) {
            task.post([snapshot = *result](TeskController* c) { c->applyHostSnapshot(snapshot); });
            return;
        }
        if (!reply && !task.clientConnected())
            task.post([](TeskController* c) { c->resetHostConnectionState(); });
    });
}

void TeskController::startAgentRun(const QString& prompt, const QString& threadId,
                                   const QString& pastedImageDataUrl) {
    if (agentHarness_) {
        agentHarness_->startRun(prompt, threadId, 8, pastedImageDataUrl);
        return;
    }
    requestAgentFromLlm(prompt, QString(), QString(), 1, threadId, false);
}

void TeskController::launchAgentForPrompt(const QString& prompt, const QString& threadId,
                                          const QString& pastedImageDataUrl) {
    if (!ensureHostConnected()) {
        startAgentRun(prompt, threadId, pastedImageDataUrl);
        return;
    }
    busy_ = true;
    busyHint_ = QStringLiteral("正在读取当前画布对象上下文...");
    emit busyChanged();
    const std::string id = takeRequestId();
    startHostLinkWorker(makeHostTask(), [id, prompt, threadId, pastedImageDataUrl](HostLinkTask& task) {
        const auto reply = task.call(id, "context.getSnapshot", nlohmann::json::object());
        const bool lost = !reply && !task.clientConnected();
        task.post([reply, lost, prompt, threadId, pastedImageDataUrl](TeskController* c) {
            c->finishPromptSnapshot(reply, lost, prompt, threadId, pastedImageDataUrl);
        });
    });
}

void TeskController::finishPromptSnapshot(const std::optional<nlohmann::json>& reply, bool lostConnection,
                                          const QString& prompt, const QString& threadId,
                                          const QString& pastedImageDataUrl) {
    busy_ = false;
    if (!busyHint_.isEmpty()) busyHint_.clear();
    emit busyChanged();
    if (const auto* result = hostReplyResult(reply)) {
        applyHostSnapshot(*result);
    } else if (lostConnection) {
        resetHostConnectionState();
        ensureHostConnected();
    }
    // The agent starts in every case, with the freshest summary there is.
    startAgentRun(prompt, threadId, pastedImageDataUrl);
}

void TeskController::readCanvasTargetSnapshot(std::function<void()> buildCard) {
    if (!hostPipeConnected()) {
        if (buildCard) buildCard();
        return;
    }
    const std::string id = takeRequestId();
    startHostLinkWorker(makeHostTask(), [id, buildCard = std::move(buildCard)](HostLinkTask& task) {
        const auto reply = task.call(id, "context.getSnapshot", nlohmann::json::object());
        std::optional<nlohmann::json> snapshot;
        if (const auto* result = hostReplyResult(reply)) snapshot = *result;
        // This step never resets the connection state: the card is built whatever happened.
        task.post([snapshot, buildCard](TeskController* c) {
            if (snapshot) c->applyHostSnapshot(*snapshot);
            if (buildCard) buildCard();
        });
    });
}

} // namespace tesk::desktop
