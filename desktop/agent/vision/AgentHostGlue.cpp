// The harness's host calls on behalf of the tools: the pixel baseline taken before a change,
// the deferred host steps that wait for it, and undoing transactions strictly one after another.
// Every continuation drops its result when its run is no longer the current, running one.

#include "agent/AgentHarness.h"
#include "agent/AgentIntent.h"
#include "agent/vision/CaptureScripts.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace tesk::desktop {

// Answers through `then` whether the host can be called. With no connect hook the answer false
// comes at once, before this function returns. Otherwise it comes when the hook replies, and is
// dropped if the run has changed, so a caller can't count on `then` being called.
void AgentHarness::whenHostUsable(std::uint64_t runId, bool callHookSet, std::function<void(bool)> then) {
    if (!callHookSet || !hooks_.ensureHostConnected) {
        then(false);
        return;
    }
    // The pointer turns null when the harness is destroyed, so a late reply is tested against it
    // before any member is touched.
    QPointer<AgentHarness> self(this);
    hooks_.ensureHostConnected([self, runId, then = std::move(then)](bool connected) {
        if (self && self->isCurrentRun(runId)) then(connected);
    });
}

// Calls `next` directly when there is nothing to capture, otherwise after the capture attempt,
// whether or not that worked. `next` may therefore run before this function returns. A failed
// attempt leaves `captured` unset, so the next deferred step tries again.
void AgentHarness::ensureDiffBaselineCaptured(std::uint64_t runId, std::function<void()> next) {
    const bool pastedImage = !run_.pastedImageDataUrl.isEmpty();
    // A pure text or data task has nothing for the pixel test to judge.
    if (run_.diffBaseline.captured || !hooks_.evalInHost ||
        (!pastedImage && isNonVisualRequest(run_.prompt, pastedImage))) {
        if (next) next();
        return;
    }
    // The flag is true because evalInHost was tested just above. An unusable host still leads to
    // `next`, which leaves it to the tool's own call to report the failure.
    whenHostUsable(runId, true, [this, runId, next = std::move(next)](bool usable) {
        if (!usable) {
            if (next) next();
            return;
        }
        // The undo argument is false: taking the baseline must not revert the change that an
        // earlier script made.
        hooks_.evalInHost(diffBaselineCaptureScript(), {{QStringLiteral("__teskReadOnly"), true}},
                          QStringLiteral("捕获变更前基准像素快照"), 5000, false,
                          [this, runId, next](const HostEvalOutcome& outcome) {
                              onDiffBaselineCaptured(runId, outcome, next);
                          });
    });
}

void AgentHarness::onDiffBaselineCaptured(std::uint64_t runId, const HostEvalOutcome& outcome,
                                          const std::function<void()>& next) {
    // Checked before anything is stored, since run_ may by now belong to a newer run and must not
    // receive this baseline.
    if (!isCurrentRun(runId)) return;
    if (hooks_.setDocSummary && !outcome.summary.isEmpty()) hooks_.setDocSummary(outcome.summary);
    // A failed, skipped or undecodable capture leaves the baseline un-captured; the pixel test
    // then says it has nothing to compare, and the tool call goes on either way.
    if (outcome.replied && outcome.ok) diffBaselineFromCapture(outcome.value.toMap(), run_.diffBaseline);
    if (next) next();
}

// Recurses once per confirmed undo, moving one from `count` to `doneSoFar`. From (3, 0), two
// successes give (2, 1) and (1, 2); if the third is refused, `done` gets 2 and the refusal text.
void AgentHarness::rollbackSequential(std::uint64_t runId, int count, int doneSoFar,
                                      std::function<void(int undone, const QString& warning)> done) {
    if (!isCurrentRun(runId)) return;
    // A missing undo hook also ends with an empty warning, so the undone count is what tells it
    // from a full rollback.
    if (count <= 0 || !hooks_.undoInHost) {
        if (done) done(doneSoFar, QString());
        return;
    }
    // The next undo goes out only once the previous outcome is back on this thread.
    hooks_.undoInHost(
        [this, runId, count, doneSoFar, done = std::move(done)](const HostUndoOutcome& outcome) mutable {
            if (!isCurrentRun(runId)) return;
            if (hooks_.setDocSummary && !outcome.summary.isEmpty()) hooks_.setDocSummary(outcome.summary);
            if (!outcome.ok) {
                if (done)
                    done(doneSoFar,
                         outcome.refusal.isEmpty() ? QStringLiteral("撤销栈已到达顶部") : outcome.refusal);
                return;
            }
            // Lowered only after the host confirms the undo and held at zero, so hasAgentChange_
            // turns false when the last counted transaction is gone.
            if (run_.agentTxCount > 0) --run_.agentTxCount;
            hasAgentChange_ = run_.agentTxCount > 0;
            rollbackSequential(runId, count - 1, doneSoFar + 1, std::move(done));
        });
}

// Arguments are captured by value because the baseline reply can arrive after the caller's
// references have ended. `done` is not called if the run changes or the hook is missing.
void AgentHarness::deferHostEval(std::uint64_t runId, const QString& code, const QVariantMap& params,
                                 const QString& transactionName, std::uint32_t timeoutMs, bool undoPrevious,
                                 HostEvalDone done) {
    ensureDiffBaselineCaptured(runId, [this, runId, code, params, transactionName, timeoutMs, undoPrevious,
                                       done = std::move(done)]() mutable {
        if (!isCurrentRun(runId) || !hooks_.evalInHost) return;
        hooks_.evalInHost(code, params, transactionName, timeoutMs, undoPrevious,
                          [this, runId, done = std::move(done)](const HostEvalOutcome& outcome) {
                              if (isCurrentRun(runId) && done) done(outcome);
                          });
    });
}

void AgentHarness::deferOutlinedTextReplacement(std::uint64_t runId, const QString& script,
                                                HostEvalDone done) {
    ensureDiffBaselineCaptured(runId, [this, runId, script, done = std::move(done)]() mutable {
        if (!isCurrentRun(runId) || !hooks_.evalInHost) return;
        // Set after the baseline wait, so the text appears when the replacement itself is about to
        // be sent.
        run_.progressText = QStringLiteral("正在原位还原可编辑文字并清理原转曲路径…");
        emit stateChanged();
        hooks_.evalInHost(script, {}, QStringLiteral("转曲文字反转曲 / 原位改字"), 10000, false,
                          [this, runId, done = std::move(done)](const HostEvalOutcome& outcome) {
                              if (isCurrentRun(runId) && done) done(outcome);
                          });
    });
}

void AgentHarness::deferBleed(std::uint64_t runId, double bleedMm, const QString& hint, bool keepOriginal,
                              bool cropMarks,
                              std::function<void(const QJsonObject& result, qint64 elapsedMs)> done) {
    ensureDiffBaselineCaptured(
        runId, [this, runId, bleedMm, hint, keepOriginal, cropMarks, done = std::move(done)]() mutable {
            if (!isCurrentRun(runId) || !hooks_.requestBleed) return;
            // Started after the baseline, so the reported time covers the bleed request alone.
            // Shared ownership keeps the timer alive until the reply.
            auto timer = std::make_shared<QElapsedTimer>();
            timer->start();
            hooks_.requestBleed(bleedMm, hint, keepOriginal, cropMarks,
                                [this, runId, timer, done = std::move(done)](const QJsonObject& result) {
                                    if (isCurrentRun(runId) && done) done(result, timer->elapsed());
                                });
        });
}

void AgentHarness::deferImageEdit(std::uint64_t runId, const QString& instruction, bool replaceOriginal,
                                  std::function<void(const QJsonObject& result, qint64 elapsedMs)> done) {
    ensureDiffBaselineCaptured(
        runId, [this, runId, instruction, replaceOriginal, done = std::move(done)]() mutable {
            if (!isCurrentRun(runId) || !hooks_.requestImageEdit) return;
            // As with the bleed request, the baseline wait is left out of the elapsed time.
            auto timer = std::make_shared<QElapsedTimer>();
            timer->start();
            hooks_.requestImageEdit(instruction, replaceOriginal,
                                    [this, runId, timer, done = std::move(done)](const QJsonObject& result) {
                                        if (isCurrentRun(runId) && done) done(result, timer->elapsed());
                                    });
        });
}

// Accepts a number or a numeric string, then limits it: " 8000 " gives 8000, 200 gives 1000 and
// 60000 gives 15000. A missing value, a boolean or "abc" gives 5000.
std::uint32_t AgentHarness::executeScriptTimeoutMs(const QJsonValue& requested) {
    bool ok = requested.isDouble();
    double ms = requested.toDouble();
    if (requested.isString()) ms = requested.toString().trimmed().toDouble(&ok);
    // Must come before the clamp: NaN would pass through std::clamp unchanged, and converting it
    // to an integer is undefined.
    if (!ok || !std::isfinite(ms)) ms = 5000;
    return static_cast<std::uint32_t>(std::clamp(ms, 1000.0, 15000.0));
}

} // namespace tesk::desktop
