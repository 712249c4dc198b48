// The live preview of a capsule with parameter values the designer is still editing: a real,
// undoable run in Illustrator that the next preview or a silent rollback takes back while it is
// still the document's last step.

#include "controller/HostLink.h"

#include "controller/HostLinkMessages.h"
#include "controller/HostReply.h"
#include "platform/HostScriptErrorText.h"

namespace tesk::desktop {

void HostLink::previewCapsuleById(const QString& capsuleId, const QVariantMap& overrideParams,
                                  bool undoPrevious) {
    const QVariantMap capsule = hooks_.capsuleById ? hooks_.capsuleById(capsuleId) : QVariantMap();
    if (capsule.isEmpty()) {
        // Nothing ran: a chain the caller continues keeps its preview; a new one has none yet.
        emit capsulePreviewFinished(capsuleId, false, QStringLiteral("未找到该胶囊"),
                                    undoPrevious && previews_.onCanvas);
        return;
    }
    previews_.waiting.append(capsuleId);
    if (previews_.inFlight) {
        // A run waits to take the running preview's place, or the preview was confirmed: the
        // canvas is to hold that, so this preview is answered as undone once it has landed.
        if (previews_.afterLanding || previews_.kept) return;
        // Values edited while a preview runs: only the newest are worth showing, after it.
        previews_.queued = std::make_pair(capsuleId, overrideParams);
        previews_.dropOnLanding = false;
        return;
    }
    // Without an undo a new chain starts: what an earlier one left was kept.
    previews_.onCanvas = undoPrevious;
    if (!undoPrevious) previews_.landed.reset();
    startCapsulePreview(capsuleId, overrideParams, undoPrevious);
}

void HostLink::startCapsulePreview(const QString& capsuleId, const QVariantMap& overrideParams,
                                   bool undoPrevious) {
    previews_.inFlight = true;
    if (!pipeConnected()) {
        // Illustrator restarted, say: the preview goes once a reconnect that can be made has
        // ended, as every other call. Meanwhile it counts as running, so that closing the form
        // or a run waits for it instead of undoing whatever is the document's last step.
        whenHostConnected([this, capsuleId, overrideParams, undoPrevious](bool connected) {
            if (!connected) {
                landCapsulePreview(false, false, kHostNotConnectedText);
                return;
            }
            if (previews_.dropOnLanding) {
                // Closed or replaced while it waited: it never runs.
                landCapsulePreview(false, false, QString());
                return;
            }
            startCapsulePreview(capsuleId, overrideParams, undoPrevious);
        });
        return;
    }
    if (!undoPrevious) {
        runCapsulePreview(capsuleId, overrideParams, false);
        return;
    }
    // The designer may have worked in Illustrator while the form stayed open: the previous
    // preview is undone only while it is still the last step, as when the form closes.
    checkLandedPreview([this, capsuleId, overrideParams, previous = previews_.landed](
                           PreviewStanding standing, const QString& stepName, const nlohmann::json& expect) {
        if (!connected_) {
            // The check found the pipe gone: nothing was undone or run. The previous preview is
            // still in the document as far as anyone knows: any later undo of it checks first.
            previews_.landed = previous;
            handleCapsulePreviewResult(capsuleId, std::nullopt, kPreviewCheckLostText, false, false);
            return;
        }
        if (standing == PreviewStanding::LastStep) {
            runCapsulePreview(capsuleId, overrideParams, true, previous,
                              UndoGuard{expect, previewKeptMessage(PreviewStanding::Covered, stepName)});
            return;
        }
        // Not undone, so not the chain's to take back any more: the new preview shows the values
        // asked for, and one covered by other work stays under it, the designer told how to remove it.
        previews_.onCanvas = false;
        if (standing != PreviewStanding::Undone) showToast(previewKeptMessage(standing, stepName), true);
        runCapsulePreview(capsuleId, overrideParams, false);
    });
}

void HostLink::runCapsulePreview(const QString& capsuleId, const QVariantMap& overrideParams,
                                 bool undoPrevious, std::optional<LandedStep> previous, UndoGuard guard) {
    const QVariantMap capsule = hooks_.capsuleById ? hooks_.capsuleById(capsuleId) : QVariantMap();
    nlohmann::json request = buildCapsulePreviewRequest(
        capsule, hooks_.effectiveParams ? hooks_.effectiveParams(capsuleId) : QVariantMap(), overrideParams);
    const std::string undoId = undoPrevious ? takeRequestId() : std::string();
    const std::string evalId = takeRequestId();
    const std::uint32_t scriptTimeout = request.value("timeoutMs", 0u);
    const auto replyTimeout =
        std::chrono::milliseconds(scriptTimeout == 0 ? 3000u : scriptTimeout) + std::chrono::seconds(60);

    startHostLinkWorker(makeTask(), [capsuleId, undoPrevious, previous = std::move(previous), undoId, evalId,
                                     request = std::move(request), replyTimeout,
                                     guard = std::move(guard)](HostLinkTask& task) mutable {
        if (const auto refused =
                undoPrevious ? undoBeforeEvaluation(task, undoId, nullptr, guard) : std::nullopt) {
            const bool lost = !refused->replied && !task.clientConnected();
            task.post([capsuleId, message = refused->message, lost, previous](HostLink* c) {
                // The previous preview is still in the document: any later undo of it checks first.
                c->previews_.landed = previous;
                c->handleCapsulePreviewResult(capsuleId, std::nullopt, message, lost, false);
            });
            return;
        }
        std::string error;
        const auto reply = task.call(evalId, "runtime.eval", std::move(request), &error, replyTimeout);
        const bool lost = !reply && !task.clientConnected();
        task.post([capsuleId, reply, error = hostTransportErrorText(error), lost, undoPrevious](HostLink* c) {
            c->handleCapsulePreviewResult(capsuleId, reply, error, lost, undoPrevious);
        });
    });
}

void HostLink::handleCapsulePreviewResult(const QString& capsuleId,
                                          const std::optional<nlohmann::json>& reply,
                                          const QString& transportError, bool lostConnection, bool undone) {
    Q_UNUSED(capsuleId);
    if (lostConnection) resetHostConnectionState();
    if (const auto* result = hostReplyResult(reply)) {
        const auto* summary = jsonAt(*result, "summary");
        if (summary) applyHostSnapshot(*summary);
        if (jsonBoolAt(*result, "ok", false)) {
            if (summary)
                previews_.landed = landedStepFromResult(*result, QStringLiteral("预览"));
            else
                previews_.landed.reset();
            landCapsulePreview(undone, true, QString());
            return;
        }
        if (undone) previews_.landed.reset();
        const QString message =
            hostScriptErrorShownText(jsonTextAt(*result, "error", QStringLiteral("预览脚本出错")));
        showToast(message, true);
        landCapsulePreview(undone, false, message);
        return;
    }
    if (undone) previews_.landed.reset();
    // A reply without "result" carries no transport error; its own message is not shown, but a
    // preview taken back unrun says so and what to do.
    const QString notStarted = notStartedInTimeText(reply);
    const QString message = !reply && !transportError.isEmpty() ? transportError
                            : !notStarted.isEmpty()             ? notStarted
                                                                : QStringLiteral("预览执行失败");
    showToast(message, true);
    landCapsulePreview(undone, false, message);
}

void HostLink::landCapsulePreview(bool undone, bool applied, const QString& error) {
    previews_.inFlight = false;
    // A failed run is rolled back by the plug-in: the canvas keeps what the undo left.
    previews_.onCanvas = applied || (previews_.onCanvas && !undone);
    if (previews_.dropOnLanding) {
        previews_.dropOnLanding = false;
        previews_.queued.reset();
        std::function<void()> after = std::move(previews_.afterLanding);
        previews_.afterLanding = nullptr;
        const QStringList waiting = std::exchange(previews_.waiting, {});
        for (const QString& id : waiting)
            emit capsulePreviewFinished(id, false, QStringLiteral("预览已撤销"), false);
        const bool onCanvas = std::exchange(previews_.onCanvas, false);
        if (onCanvas && !connected_ && previews_.landed) {
            // The pipe broke under the preview: its record is checked once reconnected, as for a
            // rollback asked for while disconnected, instead of staying as the designer's work.
            whenHostConnected([this, after = std::move(after)](bool connected) {
                if (connected)
                    undoLandedPreview(after);
                else if (after)
                    after();
            });
            return;
        }
        if (!onCanvas || !connected_) {
            if (after) after();
            return;
        }
        undoLandedPreview(std::move(after));
        return;
    }
    if (previews_.queued && connected_) {
        const auto [id, params] = *std::exchange(previews_.queued, std::nullopt);
        startCapsulePreview(id, params, previews_.onCanvas);
        return;
    }
    previews_.queued.reset();
    const bool kept = std::exchange(previews_.kept, false);
    if (kept) {
        // The chain ends as the designer's work: nothing of it is taken back any more.
        previews_.onCanvas = false;
        previews_.landed.reset();
    }
    std::function<void()> after = std::exchange(previews_.afterLanding, nullptr);
    const QStringList waiting = std::exchange(previews_.waiting, {});
    for (qsizetype i = 0; i < waiting.size(); ++i) {
        if (kept && i >= previews_.keptFrom)
            emit capsulePreviewFinished(waiting[i], false, QStringLiteral("预览已撤销"), false);
        else
            emit capsulePreviewFinished(waiting[i], applied, applied ? QString() : error, previews_.onCanvas);
    }
    if (after) after();
}

void HostLink::keepCapsulePreview() {
    // A run already taking the preview's place wins; a preview not running is kept as it is.
    if (!previews_.inFlight || previews_.dropOnLanding) return;
    previews_.kept = true;
    previews_.keptFrom = previews_.waiting.size();
}

void HostLink::undoLandedPreview(std::function<void()> after) {
    checkLandedPreview([this, after = std::move(after)](PreviewStanding standing, const QString& stepName,
                                                        const nlohmann::json& expect) {
        switch (standing) {
        case PreviewStanding::LastStep:
            if (connected_) {
                startPreviewUndo(after,
                                 UndoGuard{expect, previewKeptMessage(PreviewStanding::Covered, stepName)});
                return;
            }
            break;
        case PreviewStanding::Undone:
            break;
        case PreviewStanding::Covered:
        case PreviewStanding::Unread:
            // Nothing is undone blindly: the designer's own work outweighs a preview left behind.
            showToast(previewKeptMessage(standing, stepName), true);
            break;
        }
        if (after) after();
    });
}

void HostLink::checkLandedPreview(LandedStepDecided decided) {
    checkLandedStep(std::exchange(previews_.landed, std::nullopt), std::move(decided));
}

void HostLink::startPreviewUndo(std::function<void()> after, UndoGuard guard) {
    const std::string undoId = takeRequestId();
    nlohmann::json params = buildUndoParams(guard);
    startHostLinkWorker(makeTask(), [undoId, params = std::move(params), after = std::move(after),
                                     kept = guard.keptMessage](HostLinkTask& task) mutable {
        const auto reply = task.call(undoId, "runtime.undo", std::move(params));
        const bool lost = !reply && !task.clientConnected();
        task.post([reply, lost, after = std::move(after), kept](HostLink* c) {
            c->handleSilentRollbackResult(reply, lost);
            // Refused by the host: a step landed after the check, so the preview stays under it.
            if (const auto* result = hostReplyResult(reply);
                result && jsonBoolAt(*result, "changedSinceCheck", false) && !kept.isEmpty())
                c->showToast(kept, true);
            if (after) after();
        });
    });
}

void HostLink::replaceRunningPreview(std::function<void()> after) {
    // A confirmed preview is not replaced: a rollback leaves it, a run goes on top once it landed.
    if (!previews_.kept) {
        previews_.dropOnLanding = true;
        previews_.queued.reset();
    }
    if (!after) return;
    // Every run asked for while the preview runs is run after it, in the order asked: each is
    // something the designer started and expects to happen once.
    if (previews_.afterLanding)
        previews_.afterLanding = [first = std::move(previews_.afterLanding), next = std::move(after)] {
            first();
            next();
        };
    else
        previews_.afterLanding = std::move(after);
}

} // namespace tesk::desktop
