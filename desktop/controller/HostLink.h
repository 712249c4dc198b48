#pragma once
// The host link: the connection to a host (the Illustrator plug-in or the mock host program) and
// every call the program makes to it: the connect step and its watchdog, snapshots and the
// document summary, evaluations with undo and redo and what their results become, the event
// poll, overlays, the capsule preview, control-bar pins, menus and fonts. It owns its state; the
// controller forwards the views' host operations to it and relays its signals, and reaches the
// rest of the program for it through HostLinkHooks. Only the host link's own files see the
// threads, locks and atomics its workers need.

#include "agent/AgentHostHooks.h"
#include "agent/AgentRetryContext.h"
#include "controller/HostLinkHooks.h"
#include "controller/HostLinkMessages.h"
#include "controller/HostLinkWorker.h"
#include "platform/HostEvalOutcome.h"

#include <QJsonObject>
#include <QVariantMap>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QProcess;

namespace tesk::ipc {
class NamedPipeClient;
}

namespace tesk::desktop {

struct ScriptRunContext;

class HostLink : public QObject {
    Q_OBJECT

public:
    // The workers' outcomes arrive on this object's thread, the GUI thread.
    explicit HostLink(HostLinkHooks hooks, QObject* parent = nullptr);
    // Lets go of the workers and the pipe (see shutdown) and stops the mock host.
    ~HostLink() override;
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    // ---- Connection state, read and written on the GUI thread ---------------------------------
    bool connected() const { return connected_; }
    bool connectedToRealHost() const { return connectedToRealHost_; }
    QString hostLabel() const { return hostLabel_; }
    QString engineLabel() const { return engineLabel_; }
    QString runningAdapterVersion() const { return runningAdapterVersion_; }

    // Starts connecting to the plug-in's pipe or, when it does not answer, to the mock host
    // (started when it is not running) and reading the manifest. Every wait of it (the pipes'
    // busy-waits, the mock host's start, the manifest) runs on a worker or in the event loop, so
    // the window never waits for a host. done(connected) runs on the GUI thread once the attempt
    // has ended; a request while one runs joins it. Skipped (done(false) at once) while another
    // worker still holds the client.
    void connectToHost(std::function<void(bool connected)> done = {});
    // Whether a connect attempt is under way.
    bool connecting() const { return connecting_; }
    // connectToHost, then the rescan of the Adobe hosts and a snapshot after a connection;
    // then(connected) last. The views' connect and the constructor's first connect.
    void connectOrLaunchMockHost(std::function<void(bool connected)> then = {});
    // True when the pipe is connected now. Otherwise resets the state and, when the plug-in's
    // pipe exists, starts a connect whose connection serves the next call; false.
    bool ensureHostConnected();
    // For a call that can wait for its connection: then(true) at once when the pipe is connected.
    // Otherwise resets the state and, when a connect is under way or the plug-in's pipe exists,
    // runs then(connected) once that connect has ended; with nothing to connect to, then(false)
    // at once. The mock host is never started from here. The host check of the agent's and the
    // image tab's hooks, and the evaluation, undo and preview calls when disconnected.
    void whenHostConnected(std::function<void(bool connected)> then);
    // The reconnect watchdog (every 2 s): connects when the plug-in's pipe is up and Illustrator
    // is not connected, unless a turn is running, and says so when it connected Illustrator.
    void checkHostConnection();
    // Back to "not connected" unless the pipe is still up; emits connectionChanged on a change.
    void resetHostConnectionState();
    // The pipe's state without ever waiting behind a call in flight.
    bool pipeConnected();
    bool realHostConnected();
    // Whether the plug-in's pipe exists now (cheap, no connection made).
    bool probeHostPipe() const;
    // Automatic reconnects pause for a while after a manifest request that timed out.
    bool manifestBackoffActive() const;
    // Stops the mock host and waits for it (up to 2 s); for the controller's end.
    void stopMockHostProcess();
    // Ends the workers' access to this object and lets go of the pipe without waiting behind a
    // call in flight (the last worker to use the client closes it then).
    void shutdown();

    // ---- Document summary and metrics ---------------------------------------------------------
    QVariantMap docSummary() const { return docSummary_; }
    // The latest snapshot becomes the document summary (docSummaryChanged).
    void applyHostSnapshot(const nlohmann::json& snapshot);
    void setDocSummary(const QVariantMap& summary);
    double lastRoundTripMs() const { return lastRoundTripMs_; }
    double lastEngineMs() const { return lastEngineMs_; }
    // A host action of the agent: its figures (metricsChanged) and actionExecuted.
    void recordHostAction(double engineMs, double roundTripMs);
    void refreshSnapshot();
    // A prompt's agent run, after a fresh snapshot when the host can be reached.
    void launchAgentForPrompt(const QString& prompt, const QString& threadId,
                              const QString& pastedImageDataUrl);
    // Reads a snapshot when the pipe is connected, then runs buildCard whatever the reply was (at
    // once when not connected).
    void readCanvasTargetSnapshot(std::function<void()> buildCard);

    // ---- Evaluation, undo and redo ------------------------------------------------------------
    // A step the designer asked for outside the agent and the chat (an image placed from the
    // image tab) is not one a later "undo first, then replace" may take back: it counts as other
    // work on top of the previous script.
    enum class StepKind { Replaceable, OtherWork };
    void evalInHost(const QString& code, const QVariantMap& params, const QString& transactionName,
                    std::uint32_t timeoutMs, bool undoPrevious, HostEvalDone done,
                    StepKind kind = StepKind::Replaceable);
    void undoInHost(HostUndoDone done);
    void undoLast();
    void redoLast();
    void rollbackPreviewSilent();
    // Runs a script from the chat; the result becomes a toast and a chat message.
    void executeScriptAsync(const QString& code, const QVariantMap& params, const QString& transactionName,
                            unsigned timeoutMs, const QString& title, const QString& capsuleCode,
                            const QVariantList& schema, const QString& capsuleId,
                            const AgentRetryContext& retryContext, const QString& threadKey, bool undoFirst,
                            bool promptParamsOnClick);

    // ---- Events, overlays, capsules in Illustrator, fonts ---------------------------------------
    void pollHostEvents();
    void showAgentPreview(const QString& layerId, const QJsonObject& spec,
                          std::function<void(bool, const QString&)> done);
    void clearOverlayLayer(const QString& layerId);
    void previewCanvasTarget(const QVariantMap& target, const QString& label, const QString& colorHex);
    void clearCanvasPreview();
    void clearHostOverlays();
    // The ask-card clean-up: wipes the agent's preview layer, only on the real plug-in.
    void clearAgentPreviewOverlayOnHost();
    void previewCapsuleById(const QString& capsuleId, const QVariantMap& overrideParams, bool undoPrevious);
    // The designer confirmed the form: the preview that runs (or waits) for it stays as their
    // work once it lands, whatever is asked for meanwhile.
    void keepCapsulePreview();
    void pinCapsuleToControlBar(const QString& capsuleId);
    void toggleHostControlBar(bool visible);
    void registerCapsuleNativeMenu(const QString& capsuleId);
    void refreshHostFonts(bool force);

    // ---- Workers ------------------------------------------------------------------------------
    HostLinkTask makeTask();
    std::string takeRequestId();
    // Whether a worker may still be using the pipe client (its outcome not yet posted).
    bool callsInFlight() const;
    // No worker uses the client and no outcome waits to run on the GUI thread.
    bool idle() const;
    bool hasClient() const { return pipeClient_ != nullptr; }

    // The event poll: one at a time, and where the last one ended: the sequence number of the
    // last event seen and the plug-in's name for the queue it counts in (empty while unknown: an
    // older plug-in tells none). The two are read and written together, by the poll's worker too:
    // a number from one queue sent with the name of another replays or skips notices.
    struct EventPlace {
        std::int64_t seq = 0;
        std::string queueId;
    };
    bool beginEventPoll();
    void endEventPoll() { eventPollInFlight_.store(false); }
    EventPlace lastEventPlace() const;
    // Stores where the poll ended before it lets the next one start, which would otherwise ask
    // from the old place and be given the same notices again.
    void endEventPollAt(EventPlace place);
    void forgetEventPlaceUnlessNamed();

    // The host's font list, fetched one request at a time.
    QVariantList hostFonts() const { return hostFonts_; }
    bool beginFontsRequest();
    // Ends the request; a non-empty list replaces the one there is (true then).
    bool finishFontsRequest(const QVariantList& fonts);

    // Canvas hover previews: a newer one supersedes an older one not yet sent.
    std::int64_t nextPreviewGeneration() { return canvasPreviewGeneration_.fetch_add(1) + 1; }
    bool isCurrentPreview(std::int64_t generation) const {
        return canvasPreviewGeneration_.load() == generation;
    }

signals:
    void connectionChanged();
    void docSummaryChanged();
    void metricsChanged();
    // A chat script run or an agent host action ended with a reply.
    void actionExecuted();
    // onCanvas: a preview of the chain is still in the document, the earlier one when this one
    // failed before its undo; the next preview and the closing form take it back.
    void capsulePreviewFinished(const QString& capsuleId, bool ok, const QString& error, bool onCanvas);
    void hostFontsChanged();

private:
    struct ConnectOutcome;
    // The connect attempt's steps on the GUI thread, between its workers.
    void startConnectWorker(bool retryMockPipe);
    // On the connect worker: opens a pipe (the plug-in's, else the mock's; or, once the mock host
    // was started, the mock's with retries while it comes up) and asks for the manifest.
    static ConnectOutcome openPipeAndReadManifest(HostLinkTask& task, bool retryMockPipe, bool mockFound);
    void handleConnectOutcome(const ConnectOutcome& outcome);
    void startMockHostThenRetry();
    void finishConnect(bool connected);
    // Asks the mock host to end and kills it a second later if it has not, without waiting.
    void retireMockHostProcess();

    void startUndoRedoWorker(const char* method, bool silentRollback);
    void finishPromptSnapshot(const std::optional<nlohmann::json>& reply, bool lostConnection,
                              const QString& prompt, const QString& threadId,
                              const QString& pastedImageDataUrl);
    void startAgentRun(const QString& prompt, const QString& threadId, const QString& pastedImageDataUrl);
    // A chat run with no host to run it: the designer is told how to connect.
    void refuseScriptRunWithoutHost(const QString& threadKey, const QString& capsuleId);
    void handleScriptRunResult(const std::optional<nlohmann::json>& reply, const QString& transportError,
                               double roundTripMs, const ScriptRunContext& context,
                               const UndoneStep& undoneStep = {});
    // The chat's script run once it is known whether the previous step is undone first.
    void startScriptRun(ScriptRunContext context, const QString& transactionName, unsigned timeoutMs,
                        bool undoFirst, UndoGuard guard = {});
    // The undo before a rerun that replaces its previous result was refused: nothing ran.
    // A replacing chat run that never went out: refused by the host, or ended by a lost connection.
    void handleScriptRunUndoRefused(const QString& message, bool connectionLost, double roundTripMs,
                                    const ScriptRunContext& ctx);
    // The error card of a script run that did not change the document, in the run's thread (none
    // in the silent one); meta only when given.
    void appendScriptRunError(const ScriptRunContext& ctx, const QString& title, const QString& body,
                              const QString& meta = {});
    void handleUndoRedoResult(const std::optional<nlohmann::json>& reply, bool lostConnection, bool redo);
    void handleSilentRollbackResult(const std::optional<nlohmann::json>& reply, bool lostConnection);
    void handleCapsulePreviewResult(const QString& capsuleId, const std::optional<nlohmann::json>& reply,
                                    const QString& transportError, bool lostConnection, bool undone);
    // A step an evaluation made in the document, from its reply: what an undo meant to take it
    // back checks first.
    struct LandedStep {
        nlohmann::json summary; // the document's snapshot just after the step
        QString stepName;
        bool madeStep = true;    // a run that changed nothing left no step to undo
        bool replaceable = true; // false: other work of the designer's lies on top of it
    };
    // The step of a successful evaluation, from its reply's result (stepName when it names none).
    static LandedStep landedStepFromResult(const nlohmann::json& result, const QString& stepName);
    // The capsule previews of the parameter form, one at a time on the canvas: a preview asked
    // for while one runs waits (the newest values win) and continues its chain, every call is
    // answered once the chain lands with what the canvas then shows, and a rollback or a run
    // asked for meanwhile waits until the preview has landed, which is then undone first.
    struct PreviewChain {
        bool inFlight = false;
        bool onCanvas = false; // a preview of the chain is in the document, not undone
        bool dropOnLanding = false;
        std::optional<std::pair<QString, QVariantMap>> queued;
        QStringList waiting;
        std::function<void()> afterLanding;
        // Confirmed while running: the calls from waiting[keptFrom] on came from a later opening
        // and are answered as undone; no rollback, run or preview takes the confirmed one back.
        bool kept = false;
        qsizetype keptFrom = 0;
        // The chain's preview in the document, from its reply: what the undo that takes it back
        // (on closing, or before the next preview) checks first.
        std::optional<LandedStep> landed;
    };
    void startCapsulePreview(const QString& capsuleId, const QVariantMap& overrideParams, bool undoPrevious);
    // previous: the chain's record of the preview the undo takes back, the chain's again when
    // that undo is refused.
    void runCapsulePreview(const QString& capsuleId, const QVariantMap& overrideParams, bool undoPrevious,
                           std::optional<LandedStep> previous = std::nullopt, UndoGuard guard = {});
    void landCapsulePreview(bool undone, bool applied, const QString& error);
    // The run or rollback that takes a running preview's place, after it has landed.
    void replaceRunningPreview(std::function<void()> after);
    // Takes the chain's preview back, when it is still the document's last step, then runs after.
    void undoLandedPreview(std::function<void()> after);
    // Where a landed step stands now, told to decided on the GUI thread (LastStep also when there
    // is no record or the host does not count its undo steps, Undone when the run left no step);
    // every undo that is meant to take back one of our steps, and nothing else, goes by it, and
    // sends the expectation it is given (null when nothing was read to check against).
    using LandedStepDecided =
        std::function<void(PreviewStanding standing, const QString& stepName, const nlohmann::json& expect)>;
    void checkLandedStep(const std::optional<LandedStep>& landed, LandedStepDecided decided);
    // The same for the chain's preview, whose record is used up.
    void checkLandedPreview(LandedStepDecided decided);
    void finishLandedStepCheck(const std::optional<nlohmann::json>& reply, bool lostConnection,
                               const nlohmann::json& stepSummary, const QString& stepName,
                               const LandedStepDecided& decided);
    // Before a run that replaces the previous evaluation's step: undo tells whether to undo it
    // first (it is still the document's last step, or nothing says otherwise); refusal, when not
    // empty, that the run must not go: the step is kept under other work, or (lost) the check lost
    // the connection; guard, what the undo carries.
    using UndoFirstDecided =
        std::function<void(bool undo, const QString& refusal, const UndoGuard& guard, bool lost)>;
    void decideUndoFirst(bool undoFirst, UndoFirstDecided decided);
    // After a replacing (or plain) evaluation: what the record of the last step becomes.
    void recordOtherWork();
    void recordScriptStep(const std::optional<LandedStep>& landed, bool succeeded,
                          const UndoneStep& undoneStep);
    // The step of the last successful evaluation of a script (agent, chat or image), not previews.
    std::optional<LandedStep> lastScriptStep_;
    // The steps of our successful evaluations still believed in the document, oldest first: an
    // undo asked for by the agent takes back the newest only while it is still the document's
    // last step, so neither the designer's work nor anything we cannot vouch for is undone.
    std::vector<LandedStep> ourSteps_;
    // at: the step to take back, the newest by default; Illustrator undoes in the active
    // document, so a step of ours in another document on top does not stand in the way.
    void undoOurStep(HostUndoDone done, std::optional<std::size_t> at = std::nullopt);
    void startPreviewUndo(std::function<void()> after, UndoGuard guard = {});
    PreviewChain previews_;
    void endScriptBusy();
    void sendHighlight(nlohmann::json params);
    void sendFireAndForget(const char* method, nlohmann::json params);
    void showToast(const QString& message, bool isError);
    void showNotice(const QString& message);
    bool turnRunning() const { return hooks_.busy && hooks_.busy(); }

    HostLinkHooks hooks_;
    std::shared_ptr<ipc::NamedPipeClient> pipeClient_; // worker threads hold copies
    std::shared_ptr<HostLinkShared> shared_;
    HostLinkAnchor anchor_;
    std::unique_ptr<QProcess> mockHostProcess_;
    std::atomic<std::int64_t> canvasPreviewGeneration_{0};
    mutable std::mutex lastEventPlaceLock_;
    EventPlace lastEventPlace_;
    std::atomic<bool> eventPollInFlight_{false};
    std::atomic<bool> hostFontsRequestInFlight_{false};
    bool connected_ = false;
    bool connectedToRealHost_ = false;
    QString hostLabel_;
    QString engineLabel_ = QStringLiteral("QuickJS-NG");
    QString runningAdapterVersion_;
    QVariantList hostFonts_;
    QVariantMap docSummary_;
    double lastRoundTripMs_ = 0;
    double lastEngineMs_ = 0;
    qint64 manifestBackoffUntilMs_ = 0;
    bool connecting_ = false;
    // The connect under way began while the link still showed connected over a pipe already
    // broken: an evaluation asked for meanwhile was written for the plug-in that was there.
    bool connectAfterBreak_ = false;
    std::vector<std::function<void(bool)>> connectWaiters_;
};

// On a worker: sends the undo that precedes a replacing evaluation. Nothing when it took a step
// back; otherwise what the worker reports instead of sending the evaluation.
// undone, when given, learns whether the undo took a step back.
std::optional<UndoFirstOutcome> undoBeforeEvaluation(HostLinkTask& task, const std::string& undoId,
                                                     bool* undone = nullptr, const UndoGuard& guard = {});
// On a worker, after an evaluation that followed an undo which took a step back: when the
// evaluation did not succeed, redoes that step and records in step whether it came back.
void restoreUndoneStep(HostLinkTask& task, bool evaluationSucceeded, UndoneStep& step);

} // namespace tesk::desktop
