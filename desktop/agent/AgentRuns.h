#pragma once
// The chat's runs: the one door through which a designer's prompt enters (the model, the agent
// loop or a local demonstration), the one-shot model request with the repairs of its script,
// runs of existing code again (a capsule, a script card, a failed request), and the agent
// loop's live state as the views read it. The messages go to the chat threads; the host is
// reached through the hooks. GUI thread only.

#include "agent/AgentRunsHooks.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop {

class AgentHarness;
class ChatThreads;
class LlmClient;
class ShelfStore;
struct LlmCompletionResult;

class AgentRuns : public QObject {
    Q_OBJECT

public:
    // harness may be null (a frame without the agent loop: prompts take the one-shot road);
    // every reference outlives the runs.
    AgentRuns(ChatThreads& chat, ShelfStore& shelf, LlmClient& llm, AgentHarness* harness,
              AgentRunsHooks hooks, QObject* parent = nullptr);

    // ---- The agent loop's live state, with the values of an idle loop when there is none -------
    bool loopActive() const;
    // The thread the running loop posts to ("" when none runs).
    QString loopThreadId() const;
    int loopStep() const;
    int loopMaxSteps() const;
    QVariantList liveLoopSteps() const;
    QVariantList agentPlan() const;
    QString streamingThinking() const;
    QString streamingContent() const;
    QString streamingToolName() const;
    // Stops the loop when one runs.
    void stop();

    // ---- Prompts (AgentRuns.cpp) ----------------------------------------------------------------
    // Records the prompt (with the waiting reference image) in the shown thread and routes it.
    void sendPrompt(const QString& promptText);
    // The same for the answer to an ask card, which always goes to the model that asked: the
    // answer quotes the model's own option texts, and a demonstration's word among them must not
    // turn the reply into that demonstration.
    void sendAskAnswer(const QString& answerText);
    // The watchdog demonstration and the canvas-target card, in the prompt's thread.
    void runLocalDemoPrompt(const QString& threadKey);
    void buildCanvasTargetAskCard(const QString& threadKey);
    // The agent run of a prompt once its snapshot is in; the one-shot request without a loop.
    void startAgentRun(const QString& prompt, const QString& threadId, const QString& pastedImageDataUrl);

    // ---- The one-shot model request (AgentRunsOneShot.cpp) ---------------------------------------
    // No agent loop, and every repair of its script: one reply, one outcome in threadKey.
    // replacePrevious: a repair whose script undoes the previous step first, as the failed one did.
    void requestAgentFromLlm(const QString& prompt, const QString& previousCode, const QString& previousError,
                             int attempt, const QString& threadKey, bool compactRetry,
                             bool replacePrevious = false);

    // ---- Runs of existing code (AgentRunsReruns.cpp) ---------------------------------------------
    // Every operation taking a message index does nothing for one outside the shown thread.
    void runCapsuleById(const QString& capsuleId, const QVariantMap& overrideParams, bool rememberParams);
    void runCapsule(int capsuleIndex, const QVariantMap& paramValues);
    bool triggerShelfShortcut(const QString& shortcut);
    void rerunMessageCode(int messageIndex);
    void rerunMessageCodeWithParams(int messageIndex, const QVariantMap& overrideParams, bool undoFirst);
    void retryErrorMessage(int messageIndex, bool textOnly);

private:
    void sendPromptRouted(const QString& promptText, bool demosMayTakeIt);
    void postScopeCard(const QString& threadKey);
    void runParamFormDemo(const QString& threadKey);
    void handleOneShotReply(const LlmCompletionResult& result, const QString& prompt,
                            const QString& previousCode, const QString& previousError, int attempt,
                            const QString& threadKey, bool compactRetry, bool replacePrevious);
    void endChatTurn();

    // The hooks, each tested before it is called.
    void showToast(const QString& message, bool isError);
    void requestOpenLoginModal();
    void requestFocusChatWindow();
    bool loggedIn() const;
    bool busy() const;
    void setBusy(bool busy, const QString& hint);
    QVariantMap docSummary() const;
    QVariantMap capsuleDetail(const QString& capsuleId) const;
    void executeScriptAsync(const QString& code, const QVariantMap& params, const QString& transactionName,
                            unsigned timeoutMs, const QString& title, const QString& capsuleCode,
                            const QVariantList& schema, const QString& capsuleId,
                            const AgentRetryContext& retryContext, const QString& threadKey, bool undoFirst,
                            bool promptParamsOnClick);
    void launchAgentForPrompt(const QString& prompt, const QString& threadId,
                              const QString& pastedImageDataUrl);

    ChatThreads& chat_;
    ShelfStore& shelf_;
    LlmClient& llm_;
    AgentHarness* harness_;
    AgentRunsHooks hooks_;
};

} // namespace tesk::desktop
