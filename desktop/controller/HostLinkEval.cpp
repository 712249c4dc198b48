// Script evaluation, undo and redo: the hooks of the agent loop and image generation, the chat's
// script runs, and the invokable undo, redo and silent rollback.

#include "controller/HostLink.h"

#include "controller/HostLinkMessages.h"
#include "controller/HostLinkScriptRun.h"
#include "controller/HostReply.h"
#include "controller/JsonVariant.h"

#include <tesk/ipc/NamedPipeClient.h>

#include <QDateTime>

#include <chrono>

namespace tesk::desktop {

namespace {
// How long a worker waits for a script's reply: the script's own time-out (the plug-in stops it
// then) plus a wide margin for the transaction, the redraw, the snapshot and Illustrator's queue.
// Only a host that is stuck goes past it; the client then closes the connection.
std::chrono::milliseconds scriptReplyTimeout(std::uint32_t scriptTimeoutMs) {
    const std::uint32_t applied = scriptTimeoutMs == 0 ? 3000u : scriptTimeoutMs;
    return std::chrono::milliseconds(applied) + ipc::NamedPipeClient::kDefaultCallTimeout;
}
} // namespace

std::optional<UndoFirstOutcome> undoBeforeEvaluation(HostLinkTask& task, const std::string& undoId,
                                                     bool* undone, const UndoGuard& guard) {
    std::string error;
    const auto reply = task.call(undoId, "runtime.undo", buildUndoParams(guard), &error);
    UndoFirstOutcome outcome = readUndoFirstReply(reply, error, guard.keptMessage);
    if (undone) *undone = outcome.undone;
    if (outcome.mayRun) return std::nullopt;
    return outcome;
}

void restoreUndoneStep(HostLinkTask& task, bool evaluationSucceeded, UndoneStep& step) {
    if (!step.undone || evaluationSucceeded) return;
    // A failed script's transaction is rolled back and a refused one never ran: either leaves
    // Illustrator's redo history as the undo left it. With the pipe gone there is nobody to ask.
    if (!task.clientConnected()) return;
    // The redo's snapshot becomes the record a later replacement checks the step against, so it
    // must carry the fingerprint as the step's own reply did.
    const auto reply =
        task.call(task.takeRequestId(), "runtime.redo", nlohmann::json{{"contentSignature", true}});
    if (const nlohmann::json* result = hostReplyResult(reply)) {
        step.restored = jsonBoolAt(*result, "ok", false);
        if (const auto* summary = jsonAt(*result, "summary")) {
            step.summary = *summary;
            // Nothing left to redo (a failed script that could not be rolled back leaves a step of
            // its own, which drops the redo history): the undone step cannot be got back that way.
            step.redoFoundNothing = !step.restored && jsonIntAt(*summary, "redoDepth", -1) == 0;
        }
    }
}

void HostLink::evalInHost(const QString& code, const QVariantMap& params, const QString& transactionName,
                          std::uint32_t timeoutMs, bool undoPrevious, HostEvalDone done, StepKind kind) {
    if (!pipeConnected()) {
        // Still shown as connected: the pipe broke under the caller, in another call, after it
        // made sure of the link, and the script was written for the plug-in that was there (the
        // item numbers it names are that plug-in's). It goes out on that connection or not at
        // all, never on the next one, also when a connect began over that broken pipe. A connect
        // begun on a live pipe (the watchdog moving from the mock host to Illustrator) counts the
        // pipe as down too; the evaluation waits for it.
        if (connected_ && (!connecting_ || connectAfterBreak_)) {
            resetHostConnectionState();
            if (done) done(notConnectedEvalOutcome());
            return;
        }
        // The evaluation goes out once a connect that can be made has connected.
        whenHostConnected([this, code, params, transactionName, timeoutMs, undoPrevious, kind,
                           done = std::move(done)](bool connected) mutable {
            if (connected)
                evalInHost(code, params, transactionName, timeoutMs, undoPrevious, std::move(done), kind);
            else if (done)
                done(notConnectedEvalOutcome());
        });
        return;
    }
    const bool readOnly = paramsAreReadOnly(params);
    decideUndoFirst(undoPrevious && !readOnly, [this, code, params, transactionName, timeoutMs, readOnly,
                                                kind, done](bool undoFirst, const QString& why,
                                                            const UndoGuard& guard, bool lost) {
        if (!why.isEmpty()) {
            // Nothing was sent: the caller learns why.
            if (done) done(replacementNotSentOutcome(why, lost));
            return;
        }
        const std::string undoId = undoFirst ? takeRequestId() : std::string();
        const std::string evalId = takeRequestId();
        nlohmann::json evalParams = buildEvalParams(code, params, transactionName, timeoutMs, readOnly);
        const auto replyTimeout = scriptReplyTimeout(timeoutMs);

        startHostLinkWorker(makeTask(), [undoFirst, readOnly, kind, transactionName, undoId, evalId,
                                         evalParams = std::move(evalParams), replyTimeout, done,
                                         guard](HostLinkTask& task) mutable {
            const auto start = std::chrono::steady_clock::now();
            HostEvalOutcome outcome;
            UndoneStep undoneStep;
            std::optional<LandedStep> landed;
            if (const auto refused = undoFirst ? undoBeforeEvaluation(task, undoId, &undoneStep.undone, guard)
                                               : std::nullopt) {
                // A refusal the host answered (our step changed since the check, or the undo
                // failed) keeps the previous step; no reply is a lost connection.
                outcome = replacementNotSentOutcome(refused->message, !refused->replied);
                outcome.roundTripMs = steadyMsSince(start);
            } else {
                std::string error;
                const auto reply =
                    task.call(evalId, "runtime.eval", std::move(evalParams), &error, replyTimeout);
                outcome = evalOutcomeFromReply(reply, error, steadyMsSince(start));
                restoreUndoneStep(task, outcome.replied && outcome.ok, undoneStep);
                outcome.undidPrevious = undoneStep.undone;
                outcome.previousRestored = undoneStep.restored;
                outcome.redoFoundNothing = undoneStep.redoFoundNothing;
                if (undoneStep.summary) outcome.summary = jsonToVariantMap(*undoneStep.summary);
                if (const nlohmann::json* result = hostReplyResult(reply); result && outcome.ok)
                    landed = landedStepFromResult(*result, transactionName);
            }
            task.post([outcome, done, readOnly, kind, landed, undoneStep](HostLink* c) {
                if (!outcome.replied && !outcome.previousKept) c->resetHostConnectionState();
                // A read-only run is rolled back in the host and leaves the history as it was.
                if (readOnly) {
                } else if (kind == StepKind::Replaceable) {
                    c->recordScriptStep(landed, outcome.replied && outcome.ok, undoneStep);
                } else if (outcome.replied && outcome.ok && landed && landed->madeStep) {
                    c->recordOtherWork();
                }
                if (done) done(outcome);
            });
        });
    });
}

HostLink::LandedStep HostLink::landedStepFromResult(const nlohmann::json& result, const QString& stepName) {
    const nlohmann::json* summary = jsonAt(result, "summary");
    return LandedStep{summary ? *summary : nlohmann::json::object(),
                      jsonTextAt(result, "transactionName", stepName), previewMadeStep(result)};
}

void HostLink::checkLandedStep(const std::optional<LandedStep>& landed, LandedStepDecided decided) {
    if (landed && !landed->madeStep) {
        decided(PreviewStanding::Undone, landed->stepName, nullptr);
        return;
    }
    if (!landed || !previewStepCounted(landed->summary)) {
        decided(PreviewStanding::LastStep, landed ? landed->stepName : QString(), nullptr);
        return;
    }
    // A fresh snapshot says whether an undo would still take back the step and nothing else.
    const std::string id = takeRequestId();
    startHostLinkWorker(makeTask(), [id, summary = landed->summary, step = landed->stepName,
                                     decided = std::move(decided)](HostLinkTask& task) mutable {
        const auto reply = task.call(id, "context.getSnapshot", nlohmann::json{{"contentSignature", true}});
        const bool lost = !reply && !task.clientConnected();
        task.post([reply, lost, summary, step, decided = std::move(decided)](HostLink* c) {
            c->finishLandedStepCheck(reply, lost, summary, step, decided);
        });
    });
}

void HostLink::finishLandedStepCheck(const std::optional<nlohmann::json>& reply, bool lostConnection,
                                     const nlohmann::json& stepSummary, const QString& stepName,
                                     const LandedStepDecided& decided) {
    if (lostConnection) resetHostConnectionState();
    const nlohmann::json* now = hostReplyResult(reply);
    if (now) applyHostSnapshot(*now);
    const PreviewStanding standing = previewStanding(stepSummary, now);
    // The undo is made only while the history and the document are as this snapshot shows them.
    decided(standing, stepName,
            standing == PreviewStanding::LastStep && now ? undoExpectation(*now) : nlohmann::json());
}

void HostLink::decideUndoFirst(bool undoFirst, UndoFirstDecided decided) {
    if (!undoFirst) {
        decided(false, QString(), {}, false);
        return;
    }
    // The designer may have worked in Illustrator since the previous script: its step is undone
    // only while it is still the last one, so the undo never takes back the designer's work.
    if (lastScriptStep_ && !lastScriptStep_->replaceable) {
        // The designer's own work lies on it: what is on top is not ours to undo.
        decided(false,
                replacedStepKeptMessage(PreviewStanding::Covered, lastScriptStep_->stepName.isEmpty()
                                                                      ? QStringLiteral("上一步")
                                                                      : lastScriptStep_->stepName),
                {}, false);
        return;
    }
    checkLandedStep(lastScriptStep_, [this, decided = std::move(decided)](PreviewStanding standing,
                                                                          const QString& stepName,
                                                                          const nlohmann::json& expect) {
        const QString name = stepName.isEmpty() ? QStringLiteral("上一步") : stepName;
        switch (standing) {
        case PreviewStanding::LastStep:
            decided(true, QString(),
                    UndoGuard{expect, replacedStepKeptMessage(PreviewStanding::Covered, name)}, false);
            return;
        case PreviewStanding::Undone:
            // Already gone (undone by hand, or it changed nothing): the new run has nothing to replace.
            decided(false, QString(), {}, false);
            return;
        case PreviewStanding::Covered:
        case PreviewStanding::Unread:
            // A check that lost the connection read nothing: a broken link, not a refusal.
            if (standing == PreviewStanding::Unread && !pipeConnected()) {
                decided(false, kReplacementCheckLostText, {}, true);
                return;
            }
            // Run on top, the new result would pile onto the one it was meant to replace.
            decided(false, replacedStepKeptMessage(standing, name), {}, false);
            return;
        }
    });
}

void HostLink::recordOtherWork() {
    // The previous script's name stays, for the message that keeps it.
    if (lastScriptStep_) lastScriptStep_->replaceable = false;
    // The designer's work lies on top of every step of ours now.
    ourSteps_.clear();
}

void HostLink::recordScriptStep(const std::optional<LandedStep>& landed, bool succeeded,
                                const UndoneStep& undoneStep) {
    if (succeeded) {
        if (landed) lastScriptStep_ = landed;
        // The step it replaced was undone first.
        if (undoneStep.undone && !ourSteps_.empty()) ourSteps_.pop_back();
        if (landed && landed->madeStep) {
            ourSteps_.push_back(*landed);
            // No history holds more; the oldest would be gone from it anyway.
            constexpr std::size_t kMostSteps = 100;
            if (ourSteps_.size() > kMostSteps) ourSteps_.erase(ourSteps_.begin());
        }
        return;
    }
    if (!undoneStep.undone) return; // a failed run was rolled back: the history is as before it
    if (undoneStep.restored) {
        // The redo brought the same step back, now as the redo's snapshot shows it.
        if (lastScriptStep_ && undoneStep.summary) lastScriptStep_->summary = *undoneStep.summary;
        if (!ourSteps_.empty() && undoneStep.summary) ourSteps_.back().summary = *undoneStep.summary;
        return;
    }
    if (!ourSteps_.empty()) ourSteps_.pop_back();
    // The previous step stays undone: nothing of ours is on top for a later replacement to undo.
    lastScriptStep_ =
        LandedStep{nlohmann::json::object(), lastScriptStep_ ? lastScriptStep_->stepName : QString(), false};
}

void HostLink::undoInHost(HostUndoDone done) {
    if (!pipeConnected()) {
        whenHostConnected([this, done = std::move(done)](bool connected) mutable {
            if (connected)
                undoInHost(std::move(done));
            else if (done)
                done(HostUndoOutcome{});
        });
        return;
    }
    undoOurStep(std::move(done));
}

void HostLink::undoOurStep(HostUndoDone done, std::optional<std::size_t> at) {
    if (ourSteps_.empty() || (at && *at >= ourSteps_.size())) {
        // Nothing of ours is known to be in the document (none made, all taken back, or the
        // desktop started again since): as far as we go, the history ends here, and the last
        // step may be the designer's.
        if (done) done(HostUndoOutcome{});
        return;
    }
    const std::size_t index = at ? *at : ourSteps_.size() - 1;
    const QString stepDocument = jsonTextAt(ourSteps_[index].summary, "documentName");
    // Taken out by place and document: a list that changed meanwhile leaves the others alone.
    const auto dropStep = [this, index, stepDocument] {
        if (index < ourSteps_.size() && jsonTextAt(ourSteps_[index].summary, "documentName") == stepDocument)
            ourSteps_.erase(ourSteps_.begin() + static_cast<std::ptrdiff_t>(index));
    };
    checkLandedStep(ourSteps_[index], [this, done = std::move(done), at, index, stepDocument,
                                       dropStep](PreviewStanding standing, const QString& stepName,
                                                 const nlohmann::json& expect) {
        const QString name = stepName.isEmpty() ? QStringLiteral("上一步") : stepName;
        const bool open = docSummary_.value(QStringLiteral("hasDocument")).toBool();
        const QString activeDocument = docSummary_.value(QStringLiteral("documentName")).toString();
        if (!at && standing == PreviewStanding::Covered && open && activeDocument != stepDocument) {
            // The designer went on in another document: the newest step of ours in that one is
            // what an undo there would take back.
            for (std::size_t i = index; i-- > 0;)
                if (jsonTextAt(ourSteps_[i].summary, "documentName") == activeDocument) {
                    undoOurStep(done, i);
                    return;
                }
            if (done) done(HostUndoOutcome{});
            return;
        }
        if (standing == PreviewStanding::Undone) {
            // Below the step's place in the history, with nothing to redo, the history itself was
            // lost (the document closed, or opened again after Illustrator started anew), not the
            // step undone by hand: its result may well still be in the document, so the model is
            // not told it was taken back.
            if (!open || docSummary_.value(QStringLiteral("redoDepth")).toInt() <= 0) {
                HostUndoOutcome refused;
                refused.refusal =
                    open ? QStringLiteral("「%1」已不在 Illustrator 的撤销记录中（文档重新打开过，或 "
                                          "Illustrator 重启过），无法确认它已撤回，未撤销；请在 Illustrator "
                                          "中检查文档，如需撤回请手动修改。")
                               .arg(name)
                         : QStringLiteral("「%1」所在的文档已关闭，撤销记录随之清空，未撤销。").arg(name);
                if (done) done(refused);
                return;
            }
            // Undone by hand: the step is no longer in the document.
            dropStep();
            if (done) done(HostUndoOutcome{true, name, {}, {}});
            return;
        }
        if (standing != PreviewStanding::LastStep) {
            HostUndoOutcome refused;
            refused.refusal =
                standing == PreviewStanding::Unread && !pipeConnected()
                    ? kHostNotConnectedText
                    : QStringLiteral(
                          "「%1」之后设计软件中已有其他改动，为免撤掉这些改动，未撤销；如需撤回，请在 "
                          "Illustrator 中按「编辑 > 还原」逐步撤回。")
                          .arg(name);
            if (done) done(refused);
            return;
        }
        const std::string id = takeRequestId();
        startHostLinkWorker(makeTask(), [id, name, params = buildUndoParams(UndoGuard{expect, {}}), done,
                                         dropStep](HostLinkTask& task) {
            const auto reply = task.call(id, "runtime.undo", params);
            const bool lost = !reply && !task.clientConnected();
            HostUndoOutcome outcome = undoOutcomeFromReply(reply);
            const nlohmann::json* result = hostReplyResult(reply);
            const bool changed = result && jsonBoolAt(*result, "changedSinceCheck", false);
            task.post([outcome, lost, changed, name, done, dropStep](HostLink* c) mutable {
                if (lost) c->resetHostConnectionState();
                if (outcome.ok) {
                    dropStep();
                    outcome.undoneTransaction = name;
                } else if (changed) {
                    outcome.refusal = QStringLiteral("「%1」之后设计软件中刚有其他改动，未撤销。").arg(name);
                }
                if (done) done(outcome);
            });
        });
    });
}

void HostLink::startUndoRedoWorker(const char* method, bool silentRollback) {
    if (!pipeConnected()) {
        // Nothing is reported when no host can be connected.
        whenHostConnected([this, method, silentRollback](bool connected) {
            if (connected) startUndoRedoWorker(method, silentRollback);
        });
        return;
    }
    const std::string id = takeRequestId();
    const bool redo = std::string(method) == "runtime.redo";
    startHostLinkWorker(makeTask(), [id, method, redo, silentRollback](HostLinkTask& task) {
        const auto reply = task.call(id, method, nlohmann::json::object());
        const bool lost = !reply && !task.clientConnected();
        task.post([reply, lost, redo, silentRollback](HostLink* c) {
            if (silentRollback)
                c->handleSilentRollbackResult(reply, lost);
            else
                c->handleUndoRedoResult(reply, lost, redo);
        });
    });
}

void HostLink::undoLast() {
    startUndoRedoWorker("runtime.undo", false);
}
void HostLink::redoLast() {
    startUndoRedoWorker("runtime.redo", false);
}
void HostLink::rollbackPreviewSilent() {
    // A preview still running is undone once it has landed; the undo now would take back the
    // designer's step before it.
    if (previews_.inFlight) {
        replaceRunningPreview(nullptr);
        return;
    }
    previews_.onCanvas = false;
    if (previews_.landed && (!previews_.landed->madeStep || previewStepCounted(previews_.landed->summary))) {
        if (pipeConnected()) {
            undoLandedPreview(nullptr);
            return;
        }
        whenHostConnected([this](bool connected) {
            if (connected) undoLandedPreview(nullptr);
        });
        return;
    }
    previews_.landed.reset();
    startUndoRedoWorker("runtime.undo", true);
}

void HostLink::executeScriptAsync(const QString& code, const QVariantMap& params,
                                  const QString& transactionName, unsigned timeoutMs, const QString& title,
                                  const QString& capsuleCode, const QVariantList& schema,
                                  const QString& capsuleId, const AgentRetryContext& retryContext,
                                  const QString& threadKey, bool undoFirst, bool promptParamsOnClick) {
    // The thread is fixed now: a reply that arrives after the designer switched threads still
    // lands where the run was asked for, and so does a run that waits for a preview below.
    const QString resolvedKey = threadKey == QLatin1String("__active__") && hooks_.activeThreadId
                                    ? hooks_.activeThreadId()
                                    : threadKey;
    // A run asked for while a capsule preview runs takes its place: once the preview has
    // landed it is undone, then the run starts, so the canvas holds the run alone.
    if (previews_.inFlight) {
        replaceRunningPreview([this, code, params, transactionName, timeoutMs, title, capsuleCode, schema,
                               capsuleId, retryContext, resolvedKey, undoFirst, promptParamsOnClick] {
            executeScriptAsync(code, params, transactionName, timeoutMs, title, capsuleCode, schema,
                               capsuleId, retryContext, resolvedKey, undoFirst, promptParamsOnClick);
        });
        return;
    }
    if (!pipeConnected()) {
        // The run goes once a connect that can be made has connected, and only then.
        whenHostConnected([this, code, params, transactionName, timeoutMs, title, capsuleCode, schema,
                           capsuleId, retryContext, resolvedKey, undoFirst,
                           promptParamsOnClick](bool connected) {
            if (!connected) {
                refuseScriptRunWithoutHost(resolvedKey, capsuleId);
                return;
            }
            executeScriptAsync(code, params, transactionName, timeoutMs, title, capsuleCode, schema,
                               capsuleId, retryContext, resolvedKey, undoFirst, promptParamsOnClick);
        });
        return;
    }
    if (hooks_.setBusy)
        hooks_.setBusy(true, undoFirst ? QStringLiteral("正在撤回上一步并重新执行：%1 ...").arg(title)
                                       : QStringLiteral("正在原生引擎执行：%1 ...").arg(title));

    ScriptRunContext context{code,      params,       title,       capsuleCode, schema,
                             capsuleId, retryContext, resolvedKey, undoFirst,   promptParamsOnClick};
    decideUndoFirst(undoFirst, [this, transactionName, timeoutMs, context](
                                   bool undo, const QString& refusal, const UndoGuard& guard, bool lost) {
        if (!refusal.isEmpty()) {
            // The designer asked to replace the previous result, not to add to it: nothing ran.
            handleScriptRunUndoRefused(refusal, lost, lastRoundTripMs_, context);
            return;
        }
        startScriptRun(context, transactionName, timeoutMs, undo, guard);
    });
}

void HostLink::startScriptRun(ScriptRunContext context, const QString& transactionName, unsigned timeoutMs,
                              bool undoFirst, UndoGuard guard) {
    context.undoFirst = undoFirst; // the card says a step was undone only when one is
    const std::string undoId = undoFirst ? takeRequestId() : std::string();
    const std::string evalId = takeRequestId();
    nlohmann::json evalParams =
        buildScriptRunParams(context.code, context.params, transactionName, timeoutMs);
    const auto replyTimeout = scriptReplyTimeout(timeoutMs);

    startHostLinkWorker(makeTask(), [undoFirst, undoId, evalId, evalParams = std::move(evalParams),
                                     transactionName, replyTimeout, context = std::move(context),
                                     guard = std::move(guard)](HostLinkTask& task) mutable {
        const auto start = std::chrono::steady_clock::now();
        UndoneStep undoneStep;
        if (const auto refused =
                undoFirst ? undoBeforeEvaluation(task, undoId, &undoneStep.undone, guard) : std::nullopt) {
            const double roundTripMs = steadyMsSince(start);
            task.post([refused = *refused, roundTripMs, context](HostLink* c) {
                c->handleScriptRunUndoRefused(refused.message, !refused.replied, roundTripMs, context);
            });
            return;
        }
        std::string error;
        const auto reply = task.call(evalId, "runtime.eval", std::move(evalParams), &error, replyTimeout);
        const double roundTripMs = steadyMsSince(start);
        const bool succeeded = evaluationSucceeded(reply);
        restoreUndoneStep(task, succeeded, undoneStep);
        std::optional<LandedStep> landed;
        if (succeeded) landed = landedStepFromResult(*hostReplyResult(reply), transactionName);
        task.post([reply, error = hostTransportErrorText(error), roundTripMs, context, undoneStep, succeeded,
                   landed](HostLink* c) {
            c->recordScriptStep(landed, succeeded, undoneStep);
            c->handleScriptRunResult(reply, error, roundTripMs, context, undoneStep);
        });
    });
}

void HostLink::refuseScriptRunWithoutHost(const QString& threadKey, const QString& capsuleId) {
    endScriptBusy();
    showToast(QStringLiteral("未连接设计软件，请先点击「立即连接」"), true);
    if (threadKey == QLatin1String("__silent__") || !hooks_.appendThreadMessage) return;
    hooks_.appendThreadMessage(
        {{QStringLiteral("role"), QStringLiteral("error")},
         {QStringLiteral("title"), QStringLiteral("未连接设计软件")},
         {QStringLiteral("body"), QStringLiteral("请先点击上方「立即连接」，或打开 Illustrator 后重试。")},
         {QStringLiteral("isExecutionLog"), !capsuleId.isEmpty()},
         {QStringLiteral("timestamp"), QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"))},
         {QStringLiteral("canSolidify"), false}},
        threadKey);
}

} // namespace tesk::desktop
