// The live preview of a capsule with parameter values the designer is still editing: a real,
// undoable run in Illustrator that the next preview (or a silent rollback) takes back.

#include "controller/HostLink.h"

#include "controller/HostLinkMessages.h"
#include "controller/HostReply.h"

namespace tesk::desktop {

void HostLink::previewCapsuleById(const QString& capsuleId, const QVariantMap& overrideParams,
                                  bool undoPrevious) {
    const QVariantMap capsule = hooks_.capsuleById ? hooks_.capsuleById(capsuleId) : QVariantMap();
    if (capsule.isEmpty()) {
        emit capsulePreviewFinished(capsuleId, false, QStringLiteral("未找到该胶囊"));
        return;
    }
    if (!ensureHostConnected()) {
        emit capsulePreviewFinished(capsuleId, false, kHostNotConnectedText);
        return;
    }
    nlohmann::json request = buildCapsulePreviewRequest(
        capsule, hooks_.effectiveParams ? hooks_.effectiveParams(capsuleId) : QVariantMap(), overrideParams);
    const std::string undoId = undoPrevious ? takeRequestId() : std::string();
    const std::string evalId = takeRequestId();
    const std::uint32_t scriptTimeout = request.value("timeoutMs", 0u);
    const auto replyTimeout =
        std::chrono::milliseconds(scriptTimeout == 0 ? 3000u : scriptTimeout) + std::chrono::seconds(60);

    startHostLinkWorker(makeTask(), [capsuleId, undoPrevious, undoId, evalId, request = std::move(request),
                                     replyTimeout](HostLinkTask& task) mutable {
        if (const auto refused = undoPrevious ? undoBeforeEvaluation(task, undoId) : std::nullopt) {
            const bool lost = !refused->replied && !task.clientConnected();
            task.post([capsuleId, message = refused->message, lost](HostLink* c) {
                c->handleCapsulePreviewResult(capsuleId, std::nullopt, message, lost);
            });
            return;
        }
        std::string error;
        const auto reply = task.call(evalId, "runtime.eval", std::move(request), &error, replyTimeout);
        const bool lost = !reply && !task.clientConnected();
        task.post([capsuleId, reply, error = QString::fromStdString(error), lost](HostLink* c) {
            c->handleCapsulePreviewResult(capsuleId, reply, error, lost);
        });
    });
}

void HostLink::handleCapsulePreviewResult(const QString& capsuleId,
                                          const std::optional<nlohmann::json>& reply,
                                          const QString& transportError, bool lostConnection) {
    if (lostConnection) resetConnectionState();
    if (const auto* result = hostReplyResult(reply)) {
        if (const auto* summary = jsonAt(*result, "summary")) applyHostSnapshot(*summary);
        if (jsonBoolAt(*result, "ok", false)) {
            emit capsulePreviewFinished(capsuleId, true, QString());
            return;
        }
        const QString message = jsonTextAt(*result, "error", QStringLiteral("预览脚本出错"));
        showToast(message, true);
        emit capsulePreviewFinished(capsuleId, false, message);
        return;
    }
    // A reply without "result" carries no transport error; its own message is not shown.
    const QString message =
        !reply && !transportError.isEmpty() ? transportError : QStringLiteral("预览执行失败");
    showToast(message, true);
    emit capsulePreviewFinished(capsuleId, false, message);
}

} // namespace tesk::desktop
