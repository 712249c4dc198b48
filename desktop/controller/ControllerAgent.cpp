// The agent loop's live state as the views read it: straight from the harness, with the
// values of an idle loop when there is none.

#include "controller/TeskController.h"

#include "agent/AgentHarness.h"

namespace tesk::desktop {

bool TeskController::loopActive() const {
    return agentHarness_ && agentHarness_->isRunning();
}

int TeskController::loopStep() const {
    return agentHarness_ ? agentHarness_->currentStep() : 0;
}

int TeskController::loopMaxSteps() const {
    return agentHarness_ ? agentHarness_->stepLimit() : 6;
}

QVariantList TeskController::liveLoopSteps() const {
    return agentHarness_ ? agentHarness_->liveLoopSteps() : QVariantList();
}

QVariantList TeskController::agentPlan() const {
    return agentHarness_ ? agentHarness_->agentPlan() : QVariantList();
}

QString TeskController::streamingThinking() const {
    return agentHarness_ ? agentHarness_->streamingThinking() : QString();
}

QString TeskController::streamingContent() const {
    return agentHarness_ ? agentHarness_->streamingContent() : QString();
}

QString TeskController::streamingToolName() const {
    return agentHarness_ ? agentHarness_->streamingToolName() : QString();
}

} // namespace tesk::desktop
