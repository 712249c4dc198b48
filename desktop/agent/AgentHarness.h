#pragma once
// AgentHarness: runs one agent turn of the chat at a time. A run starts from a prompt, takes
// model steps on the streamed endpoint (or, once that endpoint proved missing, on the plain
// one), executes the model's tool calls against the document through the controller's hooks
// and ends with exactly one chat message or ask card.
//
// Where things live (one file per concern, all in this folder):
//   AgentHarness.cpp          construction, endRun, loop steps, finishRunWithResult, stop
//   AgentRunStart.cpp         startRun, stepLoop, the streamed step and its live callbacks
//   AgentStreamCompletion.cpp what the end of a streamed step leads to
//   AgentStreamDispatch.cpp   the tool-call queue of a streamed reply, the repeat guard
//   AgentStreamTools.cpp      the handler of each streamed tool (AgentTools.cpp: the tool table)
//                             there plus its member function below (tools/ holds the bodies)
//   AgentRunContext.*         the first messages of a run, the effective prompt
//   AgentStepContext.*        folding, image release, the plain path's loop notice, meta texts
//   AgentIntent.*             the prompt and script classifiers, the reasoning effort
//   AgentLoopSteps.*          tool labels
//   vision/                   snapshots, geometry checks, capture scripts, pictures, pixel tests;
//                             the baseline capture, sequential rollback and the plain path's
//                             post-execution check (AgentHostGlue.cpp, AgentPostVerify.cpp)
//   AgentLegacyLoop.cpp       the plain path's step, its request and the retries of bad replies
//   AgentLegacyReplies.cpp    what a good plain reply does by its mode, the repeat guard
//   AgentTerminalScript.cpp   the plain path's final script, its repair and its result
//   AgentAskCards.cpp         ask_user; AgentAskCardFormat.* the card format every producer uses
//   AgentDemoLoops.*          the two zero-token demo loops
//   AgentReplyClassifiers.*   empty, cut and image-refused plain replies
//   tools/LegacyToolDispatch.cpp  the frame around one tool call of the plain path
//
// Threads: everything runs on the GUI thread and nothing is locked. Every asynchronous
// continuation captures runId_ and does nothing when it differs from the current one or when
// no run is active; startRun, the demo starts and stop change the id.

#include "agent/AgentHostHooks.h"
#include "agent/AgentTools.h"
#include "agent/vision/SelectionGeometry.h"
#include "cloud/CloudRecords.h"
#include "ocr/OutlinedTextEngine.h"
#include "platform/HostEvalOutcome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>

namespace tesk::desktop {

class LlmClient;
struct LlmCompletionResult;
struct AgentToolInfo;

class AgentHarness : public QObject {
    Q_OBJECT

public:
    // The selection before and after a script, and the picture the pixel test judges against
    // (agent/vision/SelectionGeometry.h).
    using SelectionSnapshot = tesk::desktop::SelectionSnapshot;
    using BoundsMm = tesk::desktop::BoundsMm;
    using DiffBaseline = tesk::desktop::DiffBaseline;

    AgentHarness(LlmClient* llmClient, AgentHostHooks hooks, QObject* parent = nullptr);
    ~AgentHarness() override;

    // What the controller reads (and re-announces as its loop state).
    bool isRunning() const { return running_; }
    // The thread the running loop posts to ("" when none runs).
    QString runThreadId() const { return running_ ? run_.threadId : QString(); }
    int currentStep() const { return run_.step; }
    int stepLimit() const { return run_.maxSteps; }
    QString progressText() const { return run_.progressText; }
    QVariantList liveLoopSteps() const { return run_.loopSteps; }
    QVariantList agentPlan() const { return run_.plan; }
    QString streamingThinking() const { return run_.streamingThinking; }
    QString streamingContent() const { return run_.streamingContent; }
    QString streamingToolName() const { return run_.streamingToolName; }

    // Read-only views for the tests and the tool families.
    const AgentHostHooks& hooks() const { return hooks_; }
    LlmClient* llm() const { return llmClient_; }
    std::uint64_t currentRunId() const { return runId_; }
    const QJsonArray& conversation() const { return run_.conversation; }
    const QJsonArray& loopTrace() const { return run_.loopTrace; }
    bool usesLegacyEndpoint() const { return useLegacyEndpoint_; }

    // Run start and steps.
    void startRun(const QString& prompt, const QString& threadId, int requestedSteps,
                  const QString& pastedImageDataUrl);
    void stepLoop(std::uint64_t runId);
    void stepLoopStream(std::uint64_t runId);
    // The designer's stop: the run ends at once; nothing still on its way touches anything.
    void stop();
    // The link to the plug-in went down or came up: item numbers handed out before belong to a
    // plug-in that may be gone, and one started again hands the same numbers to other art, so a
    // kept recognition must not reach the host with them.
    void hostConnectionChanged();

    // Loop steps: beginLoopStep opens one (its index is loopSteps size − 1 right after),
    // finishLoopStep closes it and appends the result record to the loop trace.
    void beginLoopStep(const QString& tool, const QString& label, const QString& thought);
    void finishLoopStep(int index, bool ok, double elapsedMs, const QString& summary,
                        const QJsonObject& result);
    // A tool step that failed with error: its record names the tool and the error, and it
    // counts towards the failures that end the run.
    void failToolStep(int index, double elapsedMs, const QString& tool, const QString& error);
    // The run's closing message for a script that ran; a non-empty failureToast replaces the
    // "done" toast with that error toast (the script ran but its result was found wrong).
    void finishRunWithResult(const QString& title, const QString& body, const QString& changeSummary,
                             const QString& code, const QVariantMap& runParams,
                             const QVariantList& paramsSchema, bool autoUndone, bool promptParamsOnClick,
                             double elapsedMs, int selfHealCount, const QString& failureToast = QString());
    QString usageMetaText(int loopStepCount) const;
    // The end of a run whose model request failed, on both roads: the toast, the login prompt
    // on a lost login and the error card. A run that changed the document offers no retry (the
    // card's changesKept says so), as sending the request again would repeat those changes;
    // retryHint goes on the card only when nothing was changed.
    void endRunWithModelFailure(const QString& code, int httpStatus, const QString& message, double elapsedMs,
                                const QString& retryHint);
    // The script a closing message offers to keep as a capsule (empty code: none).
    struct ClosingScript {
        QString code;
        QVariantList schema;
        bool promptParamsOnClick = false;
        QVariantMap runParams;
    };
    // The run's last successful script.
    ClosingScript lastScript() const;
    // The one closing message of a run that ends with an answer, on every path: the answer, the
    // trace and plan, and the script it offers to keep as a capsule or as the capsule's update.
    QVariantMap closingMessage(const QString& title, const QString& body, const QString& meta,
                               const QString& changeSummary, const QVariantList& steps,
                               const ClosingScript& script) const;

    // Run context: the first conversation and the prompt completed by an earlier ask card.
    void buildInitialMessages(const QVariantMap& docSummary, const QVariantList& threadMessages,
                              const QVariantMap& capsuleDetail);
    void foldHistory();
    void releaseHistoryImages();
    QString effectivePrompt() const;

    // The stream tool dispatcher: every tool branch ends with exactly one submitStreamToolResult.
    void executeNextStreamToolCall(std::uint64_t runId);
    void submitStreamToolResult(std::uint64_t runId, const QString& toolCallId, const QJsonObject& result,
                                const QList<VisionAttachment>& images = {});

    // Zero-token demo loops (no cloud call).
    void startLocalDemoLoop(const QString& threadId);
    void startVisualDemoLoop(const QString& threadId);

signals:
    void stateChanged();
    void messageReady(const QVariantMap& message, const QString& targetThreadId);
    void askCardReady(const QVariantMap& message, const QString& targetThreadId);
    void toastRequested(const QString& message, bool isError);
    void loginRequired();
    void hostActionExecuted(double engineMs, double roundTripMs);
    // The message a stop would post now, for the thread's record of the run, so a run the
    // program's end cuts short without a stop still closes with its done steps. Sent as a loop
    // step opens or closes (never for streamed text); an empty message once the run has ended.
    void openRunChanged(const QVariantMap& stopMessage, const QString& threadId);

private:
    friend QString pickReasoningEffort(const AgentHarness& harness, bool capsuleThread, bool capsuleImages);
    friend QJsonObject buildLoopStateNotice(const AgentHarness& harness, bool capsuleThread,
                                            bool nativeUiNotes);
    friend QJsonArray buildCapsuleCatalogForPrompt(const AgentHarness& harness);

    // A tool branch of the streamed path: the call, its trimmed thought and its loop step.
    using StreamToolHandler = void (AgentHarness::*)(std::uint64_t runId, const AgentStreamToolCall& call,
                                                     const QString& thought, int stepIndex);
    // The branch of a streamed tool; null when it has none in this build.
    static StreamToolHandler streamToolHandler(AgentTool tool);

    void endRun();
    // The message that closes the run at a stop, its running steps marked as stopped.
    QVariantMap stoppedRunMessage() const;
    void announceOpenRun();
    // The common ending of the terminal paths: image job and recognition dropped, then endRun.
    void endRunCancellingWork();
    // The ending of a run cut short by a stop or a failed model request: the boxes it drew over
    // the canvas belong to no card and no later step that would take them down, and left there
    // they would stay over the artwork until some other run starts. A run that answers or asks
    // keeps them: its reply or its card may point at them.
    void endRunCutShort();
    // Takes the agent's preview layer off the canvas.
    void clearAgentPreview();
    bool isCurrentRun(std::uint64_t runId) const { return running_ && runId == runId_; }
    bool isCapsuleThread() const;

    // One model step of the streamed path, and what its end leads to.
    void takeStreamStep(std::uint64_t runId);
    void endRunAtStepLimit();
    void onStreamThinkingDelta(std::uint64_t runId, const QString& text);
    void onStreamContentDelta(std::uint64_t runId, const QString& text);
    void refreshStreamedText(qint64 windowMs);
    void onStreamToolCallStart(std::uint64_t runId, const QString& callId, const QString& toolName);
    void onStreamStepComplete(std::uint64_t runId, const HostedAiStreamResult& result);
    void runOneStreamToolCall(std::uint64_t runId);
    // The call once the host check passed (or was not needed): its handler, or the answer for an
    // unknown name.
    void runStreamToolCall(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                           int stepIndex, const AgentToolInfo* tool);
    // A tool the table names but this build does not carry: a plain refusal to the model.
    void answerToolNotAvailable(std::uint64_t runId, const AgentStreamToolCall& call, int stepIndex);

    // ---- legacy loop, ask cards, demo loops (plain endpoint) ----------------------------------
    void stepLoopLegacy(std::uint64_t runId);
    void handleLegacyReply(std::uint64_t runId, const LlmCompletionResult& result);
    void dispatchToolCall(std::uint64_t runId, const QString& tool, const QJsonObject& args,
                          const QString& thought);
    void showAskCard(const QJsonObject& arguments);
    void continueLocalDemoLoop(const QString& firstSummary, bool live);
    void executeTerminalScript(std::uint64_t runId, const QString& title, const QString& reply,
                               const QString& changeSummary, const QString& code, const QVariantMap& params,
                               const QVariantList& paramsSchema, int timeoutMs, bool undoPrevious,
                               bool promptParamsOnClick, bool verifyVisual);
    // One of the plain path's ten tools, after the frame opened its loop step (tools/).
    void runPlainPathTool(std::uint64_t runId, int index, const QString& tool, const QJsonObject& args);
    // The plain path's own helpers (AgentLegacyLoop.cpp, AgentLegacyReplies.cpp).
    QString legacyStepMeta() const;
    void dispatchLegacyReply(std::uint64_t runId, const QJsonObject& reply);
    void retryWithoutImages(std::uint64_t runId, const LlmCompletionResult& result, bool charged);
    void retryCompact(std::uint64_t runId, const LlmCompletionResult& result, bool truncated);
    void resendSameStep(std::uint64_t runId);
    void endLegacyRunWithError(const LlmCompletionResult& result);
    // The terminal script's context between the request and the outcome (AgentTerminalScript.cpp).
    struct TerminalScript {
        QString title;
        QString reply;
        QString changeSummary;
        QString code;
        QVariantMap params;
        QVariantList paramsSchema;
        bool undoPrevious = false; // as the model asked
        bool undoMade = false;     // whether an undo really went first
        bool promptParamsOnClick = false;
        bool verifyVisual = false;
        SelectionSnapshot before;
    };
    void finishTerminalScript(std::uint64_t runId, int index, const HostEvalOutcome& outcome,
                              const TerminalScript& script);
    void endTerminalRunWithError(const QString& toast, const QVariantMap& fields);
    // The demo loops (AgentDemoLoops.cpp).
    void beginDemoRun(const QString& prompt, const QString& threadId, int maxSteps);
    void endDemoWithError(const QString& title, const QString& body);

    // ---- tool families — desktop/agent/tools/ -------------------------------------------------
    // One handler per streamed tool; wire each into AgentStreamTools.cpp when it is defined.
    void toolUpdatePlan(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                        int stepIndex);
    void toolManagePreferences(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                               int stepIndex);
    void toolReadLocalFile(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                           int stepIndex);
    void toolListLocalDir(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                          int stepIndex);
    void toolLoadSkill(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                       int stepIndex);
    void toolSearchCapsules(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                            int stepIndex);
    void toolRollbackLast(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                          int stepIndex);
    void toolRollbackToCheckpoint(std::uint64_t runId, const AgentStreamToolCall& call,
                                  const QString& thought, int stepIndex);
    void toolInspectDocument(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                             int stepIndex);
    void toolRunCapsule(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                        int stepIndex);
    void toolCaptureVisual(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                           int stepIndex);
    void toolPreviewOverlay(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                            int stepIndex);
    void toolSampleEdgeColors(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                              int stepIndex);
    void toolVerifyVisualDiff(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                              int stepIndex);
    void toolOutpaintBleed(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                           int stepIndex);
    void toolEditSelection(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                           int stepIndex);
    void toolGenerateImage(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                           int stepIndex);
    void toolRecognizeOutlinedText(std::uint64_t runId, const AgentStreamToolCall& call,
                                   const QString& thought, int stepIndex);
    void toolReplaceOutlinedText(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                                 int stepIndex);
    void toolExecuteScript(std::uint64_t runId, const AgentStreamToolCall& call, const QString& thought,
                           int stepIndex);
    // What the tool families share and their plain-path branches (bodies in tools/).
    struct ScriptCallContext {
        std::uint64_t runId = 0;
        int stepIndex = -1;
        QString callId;
        QString toolName;
        QString title;
        QString changeSummary;
        QString code;
        QVariantMap params;
        QVariantList paramsSchema;
        std::uint32_t timeoutMs = 5000;
        bool undoPrevious = false;
        bool undoFirst = false;
        bool promptParamsOnClick = false;
        bool verifyVisual = false;
        SelectionSnapshot before;
    };
    struct VerificationContext {
        ScriptCallContext script;
        HostEvalOutcome outcome;
        SelectionSnapshot after;
        QString anomalyText;
        bool needsVisual = false;
        int stepIndex = -1;
    };

public:
    // The plain path's tool branches (false: no tool of these families). Each ends in exactly
    // one continuation of the plain loop.
    bool runLegacyTool(std::uint64_t runId, int stepIndex, const QString& tool, const QJsonObject& args);
    // Fixed host scripts of the tools, for the tests that run them in the simulated host.
    static const QString& edgeSampleScript();
    static const QString& layoutAuditScript();
    static const QString& preflightAuditScript();

private:
    void runImageTool(std::uint64_t runId, int stepIndex, const AgentStreamToolCall& call);
    QJsonArray searchCapsuleMatches(const QJsonObject& args, int limit) const;
    void runSearchCapsulesToolLegacy(std::uint64_t runId, int stepIndex, const QString& tool,
                                     const QJsonObject& args);
    void runRunCapsuleToolLegacy(std::uint64_t runId, int stepIndex, const QString& tool,
                                 const QJsonObject& args);
    void recordCapsuleWrite(const QString& capsuleId, double engineMs);
    // The step summary of an inspection's value as the path reads it; keeps its live-text facts
    // for the later tools.
    QString noteInspection(const QVariantMap& value, bool legacy);
    // The read-only document inspection of both paths: a failure finishes and counts the step,
    // then `failed` continues the path; a success hands the outcome to `inspected`. Neither runs
    // once the run is over.
    void runInspectScript(std::uint64_t runId, int stepIndex, const QString& tool, const QJsonObject& args,
                          std::function<void(const QString& error)> failed,
                          std::function<void(const HostEvalOutcome& outcome)> inspected);
    void runInspectContextToolLegacy(std::uint64_t runId, int stepIndex, const QString& tool,
                                     const QJsonObject& args);
    void runInspectPdfToolLegacy(std::uint64_t runId, int stepIndex, const QString& tool,
                                 const QJsonObject& args);
    void runCaptureVisualTool(std::uint64_t runId, int stepIndex, const QString& tool,
                              const QJsonObject& args, const QString& callId, bool legacy);
    void handleCaptureVisual(std::uint64_t runId, int stepIndex, const QString& tool, const QJsonObject& args,
                             const QString& callId, bool legacy, bool annotate, int maxSide, int quality,
                             bool closeup, const HostEvalOutcome& outcome);
    void runPreviewOverlayTool(std::uint64_t runId, int stepIndex, const QString& tool,
                               const QJsonObject& args, const QString& callId, bool legacy);
    void runRollbackLastTool(std::uint64_t runId, int stepIndex, const QString& tool, const QString& callId,
                             bool legacy);
    // The two halves of rollback_last once the host check has answered.
    void undoLastAgentStep(std::uint64_t runId, int stepIndex, const QString& tool, const QString& callId,
                           bool legacy);
    void refuseRollbackWithoutHost(std::uint64_t runId, int stepIndex, const QString& tool,
                                   const QString& callId, bool legacy);
    // rollback_to_checkpoint once the host check has passed: steps as the model asked (0: all).
    void rollbackToCheckpoint(std::uint64_t runId, int stepIndex, const QString& tool, const QString& callId,
                              int steps);
    void applyScriptChangeBookkeeping(const QString& code, bool undoFirst);
    void handleScriptOutcome(const ScriptCallContext& ctx, const HostEvalOutcome& outcome);
    void runExecuteScriptToolLegacy(std::uint64_t runId, int stepIndex, const QString& tool,
                                    const QJsonObject& args);
    // The check that follows a successful streamed script, ending in its tool result.
    void beginPostExecutionChecks(const ScriptCallContext& ctx, const HostEvalOutcome& outcome,
                                  QJsonObject result);
    void handleVerificationCapture(const VerificationContext& v, QJsonObject result,
                                   const HostEvalOutcome& capture);
    void verifyExecution(const VerificationContext& v, double captureMs, QJsonObject result,
                         const QStringList& actualTexts, const QJsonArray& actualRows,
                         const VisionAttachment& attachment, bool hasImage);
    void handleExecutionReview(const VerificationContext& v, double elapsedMs, QJsonObject result,
                               const QStringList& warnings, bool mismatch,
                               const QList<VisionAttachment>& images, const LlmCompletionResult& reply);
    void runRecognizeOutlinedTextTool(std::uint64_t runId, int stepIndex, const QString& tool,
                                      const QJsonObject& args, const QString& callId, bool legacy);
    void runReplaceOutlinedTextTool(std::uint64_t runId, int stepIndex, const QString& tool,
                                    const QJsonObject& args, const QString& callId, bool legacy);
    void setLoopStepPreview(int stepIndex, const QString& dataUrl);

    // ---- context and verification -------------------------------------------------------------
    // The host check before a host call of the run: then(usable) once the host link has answered,
    // at once while it is connected, after the reconnect when one is under way or can be made.
    // Usable: the host is connected and callHookSet (the hook of the call to be made is there).
    // then is dropped when the run is no longer the current one by that time.
    void whenHostUsable(std::uint64_t runId, bool callHookSet, std::function<void(bool usable)> then);
    // Records the run's pixel baseline when a visual task has none yet, then calls next once.
    void ensureDiffBaselineCaptured(std::uint64_t runId, std::function<void()> next);
    // Undoes count transactions one by one; done(undone, warning) once unless the run ends first.
    void rollbackSequential(std::uint64_t runId, int count, int doneSoFar,
                            std::function<void(int undone, const QString& warning)> done);
    // The deferred host steps of the tools that change the canvas: each first makes sure the
    // run's pixel baseline exists (or that none is needed), then, while the run is still current,
    // starts its host work; the result goes to done exactly once, unless the run ended first.
    void deferHostEval(std::uint64_t runId, const QString& code, const QVariantMap& params,
                       const QString& transactionName, std::uint32_t timeoutMs, bool undoPrevious,
                       HostEvalDone done);
    void deferOutlinedTextReplacement(std::uint64_t runId, const QString& script, HostEvalDone done);
    void deferBleed(std::uint64_t runId, double bleedMm, const QString& hint, bool keepOriginal,
                    bool cropMarks, std::function<void(const QJsonObject& result, qint64 elapsedMs)> done);
    void deferImageEdit(std::uint64_t runId, const QString& instruction, bool replaceOriginal,
                        std::function<void(const QJsonObject& result, qint64 elapsedMs)> done);
    // The time-out of an execute_script call: 5000 ms when absent, held to 1000..15000 ms.
    static std::uint32_t executeScriptTimeoutMs(const QJsonValue& requested);
    // The baseline capture's outcome: kept as the run's baseline when usable; next runs in any
    // case unless the run is over.
    void onDiffBaselineCaptured(std::uint64_t runId, const HostEvalOutcome& outcome,
                                const std::function<void()>& next);

    // The plain path's check of a terminal script that ran (vision/AgentPostVerify.cpp): an
    // optional read-only capture of the canvas, the program's own findings, then the model's
    // second check, whose verdict finishes the run or sends the model back with a fix order.
    struct PostVerifyContext {
        std::uint64_t runId = 0;
        int stepIndex = -1;
        QString tool; // the loop step's tool name
        SelectionSnapshot before;
        QString title;
        QString resultText;
        QString changeSummary;
        QString code;
        QVariantMap params;
        QVariantList paramsSchema;
        bool undoPrevious = false;
        bool promptParamsOnClick = false;
        bool visual = false;
        HostEvalOutcome outcome;
        int repairCount = 0;
    };
    // What the capture (or its absence) gave the review.
    struct PostVerifyFindings {
        double captureMs = 0;
        SelectionSnapshot after;
        QVariantMap bounds;
        QVariantMap textSummary;
        QStringList actualTexts;
        QJsonArray actualTextRows;
        QString findings; // joined with "；"
        VisionAttachment shot;
        bool hasImage = false;
        QString prompt; // the effective prompt, set by the review
    };
    void runPostExecutionVerify(std::uint64_t runId, const SelectionSnapshot& before,
                                const QString& anomalyText, const QString& title, const QString& resultText,
                                const QString& changeSummary, const QString& code, const QVariantMap& params,
                                const QVariantList& paramsSchema, bool undoPrevious, bool promptParamsOnClick,
                                bool visual, bool textEdit, const HostEvalOutcome& outcome, int repairCount);
    void onPostVerifyCapture(const PostVerifyContext& context, const QString& anomalyText,
                             const HostEvalOutcome& capture);
    void reviewExecution(const PostVerifyContext& context, PostVerifyFindings found);
    void onExecutionVerdict(const PostVerifyContext& context, const PostVerifyFindings& found,
                            const QStringList& warnings, bool mismatch, const LlmCompletionResult& result);
    void buildFixInstruction(const PostVerifyContext& context, const PostVerifyFindings& found,
                             double elapsedMs, const QStringList& problems, const QString& fixInstruction);
    // Tests reach the members above through this probe (desktop/agent/vision/tests).
    friend class AgentVerificationProbe;

    // ---- run state (all touched on the GUI thread only) ---------------------------------------
    // Everything one run owns, replaced whole when a run (or a demo) starts, so that nothing of
    // an earlier run leaks into the next one.
    struct Run {
        QString prompt;
        QString threadId;
        int step = 0;
        bool complexTask = false;
        int maxSteps = 6;
        int agentTxCount = 0;
        DiffBaseline diffBaseline;
        int toolFailureCount = 0;
        int plainRetryCount = 0;
        int compactRetryCount = 0;
        bool plainCompactMode = false;
        bool plainRequestHasImages = false;
        bool plainVisionFallbackUsed = false;
        QString pastedImageDataUrl;
        QList<VisionAttachment> plainRequestImages;
        double costYuan = 0;
        int promptTokens = 0;
        int completionTokens = 0;
        int cacheHitTokens = 0;
        int reasoningTokens = 0;
        QString modelName;
        QVariantList loopSteps;
        QVariantList plan;
        QJsonArray loopTrace;
        QString repeatSignature;
        int repeatCount = 0;
        QString plainHint;
        QString plainLastError;
        QString plainLastCode;
        QList<VisionAttachment> pendingImages;
        QString lastScriptTitle;
        QString lastScriptCode;
        QString lastChangeSummary;
        QVariantList lastParamsSchema;
        QVariantMap lastRunParams;
        bool lastPromptParamsOnClick = false;
        int autoVisualCheckCount = 0;
        int executionReviewCount = 0;
        int editableTextCount = -1;
        bool textsFragmented = false;
        bool forceHighEffort = false;
        QJsonArray conversation;
        QJsonArray toolSchemas;
        QList<AgentStreamToolCall> pendingToolCalls;
        QList<VisionAttachment> stepImages;
        QString streamingThinking;
        QString streamingContent;
        QString streamingToolName;
        qint64 lastStreamRefreshMs = 0;
        // The tool queue runs as a loop rather than by recursion: a synchronous tool submits
        // its result while the dispatcher is still on the stack, which then only marks the
        // queue for the loop to continue (a reply of many quick calls cannot exhaust it).
        bool dispatchingStreamTools = false;
        bool streamDispatchResume = false;
        SelectionSnapshot runStartSelection;
        QString progressText;
    };
    Run run_;
    LlmClient* llmClient_ = nullptr;
    AgentHostHooks hooks_;
    std::uint64_t runId_ = 0;
    bool running_ = false;
    // Whether openRunChanged has told of the current run since it began.
    bool openRunAnnounced_ = false;
    bool hasAgentChange_ = false;
    QString agentTxThreadId_;
    OutlinedTextEngine* outlinedTextEngine_ = nullptr; // a QObject child
    OutlinedTextEngine::RecognitionSession recognitionSession_;
    QString recognitionThreadId_;
    // Counts the changes of the host link; a recognition whose outlines were read before the
    // latest change names the glyphs by another plug-in's item numbers.
    std::uint64_t hostLinkChanges_ = 0;
    bool useLegacyEndpoint_ = false;
    std::function<void()> streamAbort_;
    bool streamRefreshPending_ = false;
};

} // namespace tesk::desktop
