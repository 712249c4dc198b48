// The one door through which a designer's text enters the chat, the local demonstrations that
// some keywords lead to instead of the model, and the agent loop's live state as the views read
// it: straight from the harness, with the values of an idle loop when there is none.

#include "agent/AgentRuns.h"

#include "agent/AgentHarness.h"
#include "chat/CanvasTargetCard.h"
#include "chat/ChatDemos.h"
#include "chat/ChatMessage.h"
#include "chat/ChatThreads.h"

namespace tesk::desktop {

// Each prompt is written to the shown thread first and then routed, either to a local
// demonstration or to the model, which needs a login. The thread key is read once at that moment
// and handed down every path, callbacks included, so a late result lands where the prompt was
// asked. The loop getters forward to the harness and keep no copy of its state. Calls to the host
// go through small wrappers that turn an empty hook into a no-op, false or an empty map.
AgentRuns::AgentRuns(ChatThreads& chat, ShelfStore& shelf, LlmClient& llm, AgentHarness* harness,
                     AgentRunsHooks hooks, QObject* parent)
    : QObject(parent), chat_(chat), shelf_(shelf), llm_(llm), harness_(harness), hooks_(std::move(hooks)) {}

bool AgentRuns::loopActive() const {
    return harness_ && harness_->isRunning();
}

QString AgentRuns::loopThreadId() const {
    return harness_ ? harness_->runThreadId() : QString();
}

int AgentRuns::loopStep() const {
    return harness_ ? harness_->currentStep() : 0;
}

int AgentRuns::loopMaxSteps() const {
    return harness_ ? harness_->stepLimit() : 6;
}

QVariantList AgentRuns::liveLoopSteps() const {
    return harness_ ? harness_->liveLoopSteps() : QVariantList();
}

QVariantList AgentRuns::agentPlan() const {
    return harness_ ? harness_->agentPlan() : QVariantList();
}

QString AgentRuns::streamingThinking() const {
    return harness_ ? harness_->streamingThinking() : QString();
}

QString AgentRuns::streamingContent() const {
    return harness_ ? harness_->streamingContent() : QString();
}

QString AgentRuns::streamingToolName() const {
    return harness_ ? harness_->streamingToolName() : QString();
}

// An idle harness gets no stop call; without a running loop this does nothing.
void AgentRuns::stop() {
    if (harness_ && harness_->isRunning()) harness_->stop();
}

// With a harness the loop takes the prompt, and only this branch passes the image on. Without one
// the prompt becomes a first one-shot request: no previous code or error, attempt 1 and not
// compact, which is where the repair count of requestAgentFromLlm starts.
void AgentRuns::startAgentRun(const QString& prompt, const QString& threadId,
                              const QString& pastedImageDataUrl) {
    if (harness_) {
        harness_->startRun(prompt, threadId, 8, pastedImageDataUrl);
        return;
    }
    requestAgentFromLlm(prompt, QString(), QString(), 1, threadId, false);
}

void AgentRuns::showToast(const QString& message, bool isError) {
    if (hooks_.showToast) hooks_.showToast(message, isError);
}

void AgentRuns::requestOpenLoginModal() {
    if (hooks_.requestOpenLoginModal) hooks_.requestOpenLoginModal();
}

void AgentRuns::requestFocusChatWindow() {
    if (hooks_.requestFocusChatWindow) hooks_.requestFocusChatWindow();
}

// An empty slot reads as logged out: model prompts then end in the login notice, while the
// demonstrations still run.
bool AgentRuns::loggedIn() const {
    return hooks_.loggedIn && hooks_.loggedIn();
}

bool AgentRuns::busy() const {
    return hooks_.busy && hooks_.busy();
}

void AgentRuns::setBusy(bool busy, const QString& hint) {
    if (hooks_.setBusy) hooks_.setBusy(busy, hint);
}

// Callers read keys straight from the result. An empty map yields 0 for the counts and an empty
// list for the scene objects, so they need no test of their own.
QVariantMap AgentRuns::docSummary() const {
    return hooks_.docSummary ? hooks_.docSummary() : QVariantMap();
}

QVariantMap AgentRuns::capsuleDetail(const QString& capsuleId) const {
    return hooks_.capsuleDetail ? hooks_.capsuleDetail(capsuleId) : QVariantMap();
}

// Demonstrations, model scripts, capsules and reruns all start their script here. The last two
// arguments are neighbouring booleans, undoFirst and then promptParamsOnClick, so swapping them at
// a call site still compiles.
void AgentRuns::executeScriptAsync(const QString& code, const QVariantMap& params,
                                   const QString& transactionName, unsigned timeoutMs, const QString& title,
                                   const QString& capsuleCode, const QVariantList& schema,
                                   const QString& capsuleId, const AgentRetryContext& retryContext,
                                   const QString& threadKey, bool undoFirst, bool promptParamsOnClick) {
    if (hooks_.executeScript)
        hooks_.executeScript(code, params, transactionName, timeoutMs, title, capsuleCode, schema, capsuleId,
                             retryContext, threadKey, undoFirst, promptParamsOnClick);
}

void AgentRuns::launchAgentForPrompt(const QString& prompt, const QString& threadId,
                                     const QString& pastedImageDataUrl) {
    if (hooks_.launchAgentForPrompt) hooks_.launchAgentForPrompt(prompt, threadId, pastedImageDataUrl);
}

void AgentRuns::sendPrompt(const QString& promptText) {
    sendPromptRouted(promptText, true);
}

void AgentRuns::sendAskAnswer(const QString& answerText) {
    sendPromptRouted(answerText, false);
}

// Blank text returns before anything is recorded or the pasted image is cleared. The user's
// message is appended ahead of the login test, so a refused prompt stays in the thread with the
// notice below it.
void AgentRuns::sendPromptRouted(const QString& promptText, bool demosMayTakeIt) {
    const QString prompt = promptText.trimmed();
    if (prompt.isEmpty()) return;
    // The thread is fixed now: every answer goes where the prompt was asked, even when the
    // designer opens another thread before it arrives.
    const QString threadKey = chat_.activeThreadId();
    // Copied before clearPastedImage, because both the recorded message and the model run need it.
    // Clearing keeps the same image from going along with the next prompt.
    const QString image = chat_.pastedImageDataUrl();
    chat_.appendThreadMessage(makeUserPromptMessage(prompt, image), threadKey);
    chat_.clearPastedImage();

    // No busy test here: a chip, a starter card or an ask-card answer sent while a turn runs
    // is recorded and routed like any other prompt, never dropped. Only the hosted model needs
    // the login; the demos run without it.
    const PromptRoute route = demosMayTakeIt ? routePrompt(prompt, harness_ != nullptr) : PromptRoute::Model;
    if (route == PromptRoute::Model && !loggedIn()) {
        showToast(QStringLiteral("请先微信扫码登录岚舟账号（新机器首登即送 ¥2.00 体验算力，每机限一次）"),
                  false);
        requestOpenLoginModal();
        chat_.appendThreadMessage(
            makeNoticeMessage(QStringLiteral("assistant"), QStringLiteral("请先微信扫码登录"),
                              QStringLiteral("AI 对话与胶囊改写由岚舟胶囊云端引擎驱动，无需配置 API "
                                             "Key。扫码登录后新机器首登立赠 ¥2.00 "
                                             "体验算力金（每台机器限领一次）。")),
            threadKey);
        return;
    }
    // Comes after the login refusal has returned, so a refused prompt does not count as taken,
    // while a demonstration does.
    if (hooks_.promptTaken) hooks_.promptTaken();
    switch (route) {
    case PromptRoute::WatchdogDemo:
        runLocalDemoPrompt(threadKey);
        return;
    case PromptRoute::CanvasTargetDemo:
        // The card is built inside the callback because it reads docSummary, which should reflect
        // the fresh snapshot. The thread key is copied into the callback, since this call may have
        // returned by then.
        if (hooks_.readCanvasTargetSnapshot)
            hooks_.readCanvasTargetSnapshot([this, threadKey] { buildCanvasTargetAskCard(threadKey); });
        return;
    case PromptRoute::ScopeCardDemo:
        postScopeCard(threadKey);
        return;
    case PromptRoute::ParamFormDemo:
        runParamFormDemo(threadKey);
        return;
    case PromptRoute::AgentDemo:
        // No null test here or in the next case: both rely on routePrompt, which was told whether
        // a harness exists, to pick them only when one does.
        harness_->startLocalDemoLoop(threadKey);
        return;
    case PromptRoute::VisualDemo:
        harness_->startVisualDemoLoop(threadKey);
        return;
    case PromptRoute::Model:
        launchAgentForPrompt(prompt, threadKey, image);
        return;
    }
}

// The title doubles as the transaction name. The capsule id is empty because the script comes from
// the demo table, not the shelf.
void AgentRuns::runLocalDemoPrompt(const QString& threadKey) {
    const ScriptDemo& demo = watchdogDemo();
    executeScriptAsync(demo.code, demo.params, demo.title, demo.timeoutMs, demo.title, demo.code, demo.schema,
                       QString(), AgentRetryContext{}, threadKey, false, false);
}

// Differs from the watchdog run only in its demo record and in the final true, which sets
// promptParamsOnClick.
void AgentRuns::runParamFormDemo(const QString& threadKey) {
    const ScriptDemo& demo = paramFormDemo();
    executeScriptAsync(demo.code, demo.params, demo.title, demo.timeoutMs, demo.title, demo.code, demo.schema,
                       QString(), AgentRetryContext{}, threadKey, false, true);
}

// Needs no snapshot callback: the counts come from the summary as it stands, and a missing key
// counts as 0.
void AgentRuns::postScopeCard(const QString& threadKey) {
    const int selected = docSummary().value(QStringLiteral("selectedCount")).toInt();
    const int paths = docSummary().value(QStringLiteral("totalPaths")).toInt();
    chat_.appendThreadMessage(buildScopeCard(selected, paths), threadKey);
    requestFocusChatWindow();
}

// The card's message is posted even when there are no candidates; the window takes focus only when
// there is something to choose.
void AgentRuns::buildCanvasTargetAskCard(const QString& threadKey) {
    const CanvasTargetCard card =
        buildCanvasTargetCard(docSummary().value(QStringLiteral("sceneObjects")).toList());
    chat_.appendThreadMessage(card.message, threadKey);
    if (card.hasCandidates) requestFocusChatWindow();
}

} // namespace tesk::desktop
