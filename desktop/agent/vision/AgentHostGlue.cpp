// The harness's host calls on behalf of the tools: the pixel baseline taken before a change,
// and undoing transactions strictly one after another.

#include "agent/AgentHarness.h"
#include "agent/AgentIntent.h"
#include "agent/vision/CaptureScripts.h"

#include <utility>

namespace tesk::desktop {

void AgentHarness::ensureDiffBaselineCaptured(std::uint64_t runId, std::function<void()> next) {
    const bool pastedImage = !pastedImageDataUrl_.isEmpty();
    // A pure text or data task has nothing for the pixel test to judge.
    if (!diffBaseline_.captured && hooks_.evalInHost && hooks_.ensureHostConnected &&
        hooks_.ensureHostConnected() && (pastedImage || !isNonVisualTask(prompt_, pastedImage))) {
        hooks_.evalInHost(diffBaselineCaptureScript(), {{QStringLiteral("__teskReadOnly"), true}},
                          QStringLiteral("捕获变更前基准像素快照"), 5000, false,
                          [this, runId, next = std::move(next)](const HostEvalOutcome& outcome) {
                              onDiffBaselineCaptured(runId, outcome, next);
                          });
        return;
    }
    if (next) next();
}

void AgentHarness::onDiffBaselineCaptured(std::uint64_t runId, const HostEvalOutcome& outcome,
                                          const std::function<void()>& next) {
    if (!isCurrentRun(runId)) return;
    if (hooks_.setDocSummary && !outcome.summary.isEmpty()) hooks_.setDocSummary(outcome.summary);
    // A failed, skipped or undecodable capture leaves the baseline un-captured; the pixel test
    // then says it has nothing to compare, and the tool call goes on either way.
    if (outcome.replied && outcome.ok) diffBaselineFromCapture(outcome.value.toMap(), diffBaseline_);
    if (next) next();
}

void AgentHarness::rollbackSequential(std::uint64_t runId, int count, int doneSoFar,
                                      std::function<void(int undone, const QString& warning)> done) {
    if (!isCurrentRun(runId)) return;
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
                if (done) done(doneSoFar, QStringLiteral("撤销栈已到达顶部"));
                return;
            }
            if (agentTxCount_ > 0) --agentTxCount_;
            hasAgentChange_ = agentTxCount_ > 0;
            rollbackSequential(runId, count - 1, doneSoFar + 1, std::move(done));
        });
}

} // namespace tesk::desktop
