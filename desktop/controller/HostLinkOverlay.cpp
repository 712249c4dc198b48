// Drawing on and wiping Illustrator's canvas without touching the document: the agent's preview
// overlays, the hover highlight of canvas targets, and the clearing of overlay layers.

#include "controller/HostLink.h"

#include "controller/HostLinkMessages.h"
#include "controller/HostReply.h"

#include <QJsonDocument>

namespace tesk::desktop {

// Highlights and clears both pass through here and share one generation count, so a clear also
// supersedes a hover still waiting to be sent. For example, if hover A is followed by a clear
// before A's worker makes its check, A sends nothing and cannot be drawn after the clear.
void HostLink::sendHighlight(nlohmann::json params) {
    // Taken before the worker starts, so that generations follow the order of the calls and not
    // the order in which workers happen to run.
    const std::int64_t generation = nextPreviewGeneration();
    const std::string id = takeRequestId();
    startHostLinkWorker(makeTask(), [id, generation, params = std::move(params)](HostLinkTask& task) mutable {
        // A hover superseded by a later one before this worker ran sends nothing.
        bool current = false;
        // If the callback is not run, current stays false and nothing is sent.
        task.touchLink([&](HostLink* c) { current = c->isCurrentPreview(generation); });
        if (!current) return;
        const auto reply = task.call(id, "context.highlightTarget", std::move(params));
        if (!reply && !task.clientConnected()) task.post([](HostLink* c) { c->resetHostConnectionState(); });
    });
}

void HostLink::previewCanvasTarget(const QVariantMap& target, const QString& label, const QString& colorHex) {
    if (!pipeConnected()) return;
    sendHighlight(buildHighlightRequest(target, label, colorHex));
}

void HostLink::clearCanvasPreview() {
    if (!pipeConnected()) return;
    sendHighlight(buildHighlightClearRequest());
}

// The worker keeps method as a bare pointer and uses it after this call may have returned, so pass
// a string literal or other text that lives as long. The reply serves only to notice a lost link;
// an error in it is dropped.
void HostLink::sendFireAndForget(const char* method, nlohmann::json params) {
    const std::string id = takeRequestId();
    startHostLinkWorker(makeTask(), [id, method, params = std::move(params)](HostLinkTask& task) mutable {
        const auto reply = task.call(id, method, std::move(params));
        if (!reply && !task.clientConnected()) task.post([](HostLink* c) { c->resetHostConnectionState(); });
    });
}

void HostLink::clearHostOverlays() {
    if (!connected() || !pipeConnected()) return;
    // The empty object names no layer, whereas clearOverlayLayer sends the one to clear.
    sendFireAndForget("ui.overlay.clear", nlohmann::json::object());
}

void HostLink::clearOverlayLayer(const QString& layerId) {
    if (!realHostConnected()) return;
    sendFireAndForget("ui.overlay.clear", buildOverlayClearRequest(layerId));
}

void HostLink::clearAgentPreviewOverlayOnHost() {
    if (!realHostConnected()) return;
    const std::string id = takeRequestId();
    // Nothing is posted back, not even a reset: the next call or the watchdog notices a break.
    startHostLinkWorker(makeTask(), [id](HostLinkTask& task) {
        task.call(id, "ui.overlay.clear", nlohmann::json{{"layerId", kAgentPreviewLayerId}});
    });
}

// done may be empty. It can run before this returns, when the data is invalid, or later from the
// worker's post.
void HostLink::showAgentPreview(const QString& layerId, const QJsonObject& spec,
                                std::function<void(bool, const QString&)> done) {
    if (!pipeConnected()) {
        // Layer and spec are captured by copy because the caller's references may be gone when the
        // connection comes. The retry starts from the top and so checks the pipe again.
        whenHostConnected([this, layerId, spec, done = std::move(done)](bool connected) mutable {
            if (connected)
                showAgentPreview(layerId, spec, std::move(done));
            else if (done)
                done(false, kHostNotConnectedText);
        });
        return;
    }
    const std::string id = takeRequestId();
    QJsonObject layer = spec;
    const QString trimmed = layerId.trimmed();
    // Replaces any layerId already in spec. A blank id such as "  " becomes kAgentPreviewLayerId,
    // the one layer clearAgentPreviewOverlayOnHost wipes; a preview under another id is not
    // removed by it.
    layer.insert(QStringLiteral("layerId"),
                 trimmed.isEmpty() ? QString::fromLatin1(kAgentPreviewLayerId) : trimmed);
    const QByteArray text = QJsonDocument(layer).toJson(QJsonDocument::Compact);
    // With exceptions turned off, a parse failure yields a discarded value, which is not an
    // object, so the one test below covers it too.
    auto value = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!value.is_object()) {
        if (done) done(false, QStringLiteral("无效的画布预览数据"));
        return;
    }
    startHostLinkWorker(makeTask(),
                        [id, value = std::move(value), done = std::move(done)](HostLinkTask& task) mutable {
                            std::string error;
                            const auto reply = task.call(id, "ui.overlay.set", std::move(value), &error);
                            const HostPreviewOutcome outcome = readOverlaySetReply(reply, error);
                            const bool lost = !reply && !task.clientConnected();
                            task.post([outcome, lost, done](HostLink* c) {
                                // The reset comes first, so done already finds the link state
                                // updated.
                                if (lost) c->resetHostConnectionState();
                                if (done) done(outcome.ok, outcome.message);
                            });
                        });
}

} // namespace tesk::desktop
