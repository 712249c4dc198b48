// The controller's side of the host link: the hooks it hands to HostLink, and the host link's
// surface as the views and the chat reach it.

#include "controller/TeskController.h"

#include "controller/HostLink.h"

namespace tesk::desktop {

// Members such as shelfStore_, shelfFront_ and runs_ are looked up when a hook is called, so
// making the hooks touches none of them. Each must exist by the time the host link first calls a
// hook that uses it.
HostLinkHooks TeskController::makeHostLinkHooks() {
    // Each hook captures the controller alone: the host link is the controller's first member
    // and goes last, after its shutdown in the controller's destructor, and it calls its hooks
    // only from the GUI thread's event loop or from the controller's own calls.
    TeskController* self = this;
    HostLinkHooks h;
    h.busy = [self] { return self->busy(); };
    h.setBusy = [self](bool busy, const QString& hint) { self->setFrameBusy(busy, hint); };
    h.showToast = [self](const QString& message, bool isError) { self->showToast(message, isError); };
    h.showNotice = [self](const QString& message) { self->showNotice(message); };
    h.rescanHosts = [self] { self->rescanAdobeHosts(); };
    h.activeThreadId = [self] { return self->activeThreadId(); };
    h.appendThreadMessage = [self](const QVariantMap& message, const QString& threadKey) {
        self->appendThreadMessage(message, threadKey);
    };
    h.capsuleById = [self](const QString& capsuleId) { return self->shelfStore_.capsuleById(capsuleId); };
    h.effectiveParams = [self](const QString& capsuleId) {
        return self->shelfStore_.effectiveParams(capsuleId);
    };
    h.capsuleDetail = [self](const QString& capsuleId) { return self->getCapsuleDetail(capsuleId); };
    // The measured time is recorded through shelfFront_, whereas the two capsule reads above go
    // straight to shelfStore_.
    h.recordCapsuleEngineMs = [self](const QString& capsuleId, double engineMs) {
        self->shelfFront_->recordEngineMs(capsuleId, engineMs);
    };
    h.retryWithModel = [self](const AgentRetryContext& retry, const QString& failedCode,
                              const QString& error) {
        self->runs_->requestAgentFromLlm(retry.prompt, failedCode, error, retry.attempt + 1, retry.threadKey,
                                         false, retry.replacesPrevious);
    };
    // The way back from the host link to runs_. The controller's own launchAgentForPrompt takes
    // the same three values but hands them to the host link instead of starting the run itself.
    h.startAgentRun = [self](const QString& prompt, const QString& threadId,
                             const QString& pastedImageDataUrl) {
        self->runs_->startAgentRun(prompt, threadId, pastedImageDataUrl);
    };
    return h;
}

// Both fields are set before busyChanged goes out, so a directly connected listener reads a
// matching pair. The hint is kept only while busy: setFrameBusy(false, "x") leaves busyHint_
// empty. The signal is sent even when the flag stays the same, which is how a new hint during a
// busy stretch is announced.
void TeskController::setFrameBusy(bool busy, const QString& hint) {
    busy_ = busy;
    busyHint_ = busy ? hint : QString();
    emit busyChanged();
}

// This and the getters below ask hostLink_ on each read and keep no copy here, so the controller
// cannot hold a stale value. They need hostLink_ to be set.
bool TeskController::connected() const {
    return hostLink_->connected();
}
// The connection is tested first, so the answer is false while disconnected, whatever the host
// link would say about the kind of host.
bool TeskController::connectedToRealHostProperty() const {
    return hostLink_->connected() && hostLink_->connectedToRealHost();
}
QString TeskController::hostLabel() const {
    return hostLink_->hostLabel();
}
QString TeskController::engineLabel() const {
    return hostLink_->engineLabel();
}
QString TeskController::runningAdapterVersion() const {
    return hostLink_->runningAdapterVersion();
}
QVariantList TeskController::hostFonts() const {
    return hostLink_->hostFonts();
}
// Callers rely on QVariant's defaults for keys that are absent: with an empty map, postScopeCard
// reads 0 selected and 0 paths, and buildCanvasTargetAskCard gets an empty list of scene objects.
QVariantMap TeskController::docSummary() const {
    return hostLink_->docSummary();
}
double TeskController::lastRoundTripMs() const {
    return hostLink_->lastRoundTripMs();
}
double TeskController::lastEngineMs() const {
    return hostLink_->lastEngineMs();
}

void TeskController::connectOrLaunchMockHost() {
    hostLink_->connectOrLaunchMockHost();
}
void TeskController::refreshSnapshot() {
    hostLink_->refreshSnapshot();
}
void TeskController::undoLast() {
    hostLink_->undoLast();
}
void TeskController::redoLast() {
    hostLink_->redoLast();
}
void TeskController::rollbackPreviewSilent() {
    hostLink_->rollbackPreviewSilent();
}
void TeskController::previewCanvasTarget(const QVariantMap& target, const QString& label,
                                         const QString& colorHex) {
    hostLink_->previewCanvasTarget(target, label, colorHex);
}
void TeskController::clearCanvasPreview() {
    hostLink_->clearCanvasPreview();
}
void TeskController::clearHostOverlays() {
    hostLink_->clearHostOverlays();
}
void TeskController::previewCapsuleById(const QString& capsuleId, const QVariantMap& overrideParams,
                                        bool undoPrevious) {
    hostLink_->previewCapsuleById(capsuleId, overrideParams, undoPrevious);
}
void TeskController::keepCapsulePreview() {
    hostLink_->keepCapsulePreview();
}
void TeskController::pinCapsuleToControlBar(const QString& capsuleId) {
    hostLink_->pinCapsuleToControlBar(capsuleId);
}
void TeskController::toggleHostControlBar(bool visible) {
    hostLink_->toggleHostControlBar(visible);
}
void TeskController::registerCapsuleNativeMenu(const QString& capsuleId) {
    hostLink_->registerCapsuleNativeMenu(capsuleId);
}
void TeskController::refreshHostFonts(bool force) {
    hostLink_->refreshHostFonts(force);
}

// threadKey and promptParamsOnClick are passed apart from the fields of retryContext and may
// differ from them: runParamFormDemo passes its thread and true beside a default context, whose
// threadId is empty and whose flag is false. The last two arguments are both bool, so swapping
// them still compiles; that demo passes false, then true.
void TeskController::executeScriptAsync(const QString& code, const QVariantMap& params,
                                        const QString& transactionName, unsigned timeoutMs,
                                        const QString& title, const QString& capsuleCode,
                                        const QVariantList& schema, const QString& capsuleId,
                                        const AgentRetryContext& retryContext, const QString& threadKey,
                                        bool undoFirst, bool promptParamsOnClick) {
    hostLink_->executeScriptAsync(code, params, transactionName, timeoutMs, title, capsuleCode, schema,
                                  capsuleId, retryContext, threadKey, undoFirst, promptParamsOnClick);
}
// sendPrompt comes here only when signed in and when no local demonstration took the prompt. The
// image is empty if none was pasted; otherwise it is the copy sendPrompt took before clearing its
// own field.
void TeskController::launchAgentForPrompt(const QString& prompt, const QString& threadId,
                                          const QString& pastedImageDataUrl) {
    hostLink_->launchAgentForPrompt(prompt, threadId, pastedImageDataUrl);
}
// buildCard is moved on, so its captures are not copied again. The one sendPrompt passes holds the
// thread key by value and reads docSummary() only when it runs, so the card goes to the thread
// where the prompt was asked and shows the summary of that moment.
void TeskController::readCanvasTargetSnapshot(std::function<void()> buildCard) {
    hostLink_->readCanvasTargetSnapshot(std::move(buildCard));
}
void TeskController::clearAgentPreviewOverlayOnHost() {
    hostLink_->clearAgentPreviewOverlayOnHost();
}

} // namespace tesk::desktop
