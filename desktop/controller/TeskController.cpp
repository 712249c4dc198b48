// The controller's frame: what it builds and in which order, the hook tables that give the agent
// loop and image generation their reach, how its signals are wired, its start-up timers, the
// global toast and its destruction.

#include "controller/TeskController.h"

#include "agent/AgentHarness.h"
#include "agent/UserPreferences.h"
#include "controller/HostLink.h"
#include "deploy/AdapterHosts.h"
#include "deploy/AppUpdater.h"
#include "imagegen/ImageGenManager.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace tesk::desktop {

// Builds the controller's parts in a fixed order and ties them together in two ways: signals carry
// news up from the chat, host link, cloud client and agent harness to the views, and tables of
// function hooks let those parts call back down without knowing this class. Both constructors end
// in buildFrame, which creates the parts, connects them and starts the timers last. Toasts and
// held notices share one display text: a passing toast may cover a notice, which returns when that
// toast is cleared. The destructor stops the runs first and then takes the parts down explicitly,
// because their hooks still reach into other members.
TeskController::TeskController(QObject* parent) : TeskController(ControllerPlatform::system(), parent) {}

// hostLink_ is declared before the shelf store and the cloud client, so makeHostLinkHooks runs
// while those members are not yet constructed: it may capture the controller but must not use
// them. llmClient_ takes a pointer to cloudClient_, which is why the client is declared before it.
TeskController::TeskController(ControllerPlatform platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)),
      hostLink_(std::make_unique<HostLink>(makeHostLinkHooks(), this)),
      preferencesPath_(userPreferencesPath(QString())), cloudClient_(this), llmClient_(&cloudClient_, this) {
    // Each facility is filled in on its own, so a caller may pass only a clock and get the
    // system's shell and auto-start entry. This has to come before buildFrame, which dereferences
    // the clock for the chat threads and again for the timers.
    if (!platform_.clock) platform_.clock = makeQtControllerClock();
    if (!platform_.shell) platform_.shell = makeSystemDesktopShell();
    if (!platform_.autoStart) platform_.autoStart = makeSystemAutoStartEntry();
    buildFrame();
}

// The steps depend on one another: the chat threads take the shelf store, the runs take the chat
// threads and the harness pointer, and connectSignals needs chat_ to exist. Moving a step up can
// hand a null pointer or an unread store to the next part.
void TeskController::buildFrame() {
    makeShelfFront();
    shelfStore_.initialize();
    makeOnboarding();
    loadUiPrefs();
    makeAccountFront();

    chat_ = std::make_unique<ChatThreads>(shelfStore_, *platform_.clock, makeChatThreadsHooks(), this);

    refreshShelfModels();
    // The view settings and the stored login are read before the shelf's notices are shown: one
    // toast tells them all, or a later one would hide where an earlier file was kept.
    showShelfNotices();
    // Empty notices are skipped here because showNotice would add one to a notice already held as
    // a blank line. Those that remain join the shelf's notices in the same held text.
    for (const QString& notice : {uiPrefsNotice_, cloudClient_.startNotice()})
        if (!notice.isEmpty()) showNotice(notice);
    rescanAdobeHosts();

    // Relaying starts only here, so whatever the chat, the host link or the cloud client emitted
    // during the steps above does not pass through these connections.
    connectSignals();

    // Without the agent loop agentHarness_ stays null for the whole life of the controller. The
    // runs then receive a null pointer, and busy and busyHint test for it before asking the
    // harness.
    if (platform_.agentLoop) {
        agentHarness_ = std::make_unique<AgentHarness>(&llmClient_, makeAgentHostHooks(), this);
        connectAgentSignals();
    }
    runs_ = std::make_unique<AgentRuns>(*chat_, shelfStore_, llmClient_, agentHarness_.get(),
                                        makeAgentRunsHooks(), this);

    // Created after the agent's hook table was filled, which is why the image hooks there look at
    // imageGen_ when they are called and not when they are made.
    imageGen_ = std::make_unique<ImageGenManager>(&cloudClient_, makeImageGenHostHooks(), this);
    makeLegacyImport();

    appUpdater_ = std::make_unique<AppUpdater>(cloudClient_.baseUrl(), this);
    connect(appUpdater_.get(), &AppUpdater::toastRequested, this,
            [this](const QString& message, bool isError) { showToast(message, isError); });
    connect(this, &TeskController::connectionChanged, appUpdater_.get(),
            [this] { appUpdater_->setConnectedAdapterVersion(runningAdapterVersion()); });
    // connectionChanged tells only of later changes, so the version known at this moment is handed
    // over once by hand.
    appUpdater_->setConnectedAdapterVersion(runningAdapterVersion());

    // Last, because the timer callbacks use the host link, the account, the onboarding and the
    // updater, which must all be in place.
    startTimers();
}

// Called only when the harness was created. The harness is the sender or the receiver of every
// connection made here, so Qt drops them all when it is deleted.
void TeskController::connectAgentSignals() {
    // Both signals are needed: the loop properties are notified by the first, while busy and
    // busyHint also draw on the harness and are notified by the second.
    connect(agentHarness_.get(), &AgentHarness::stateChanged, this, [this] {
        emit loopStateChanged();
        emit busyChanged();
    });
    connect(agentHarness_.get(), &AgentHarness::messageReady, this,
            [this](const QVariantMap& message, const QString& targetThreadId) {
                appendThreadMessage(message, targetThreadId);
            });
    connect(agentHarness_.get(), &AgentHarness::openRunChanged, this,
            [this](const QVariantMap& closingMessage, const QString& threadId) {
                chat_->recordOpenRun(closingMessage, threadId);
            });
    // The card is appended before the window is asked for, so the question is already in its
    // thread when the chat comes to the front.
    connect(agentHarness_.get(), &AgentHarness::askCardReady, this,
            [this](const QVariantMap& message, const QString& targetThreadId) {
                appendThreadMessage(message, targetThreadId);
                emit requestFocusChatWindow();
            });
    connect(agentHarness_.get(), &AgentHarness::toastRequested, this,
            [this](const QString& message, bool isError) { showToast(message, isError); });
    connect(agentHarness_.get(), &AgentHarness::loginRequired, this,
            [this] { emit requestOpenLoginModal(); });
    // The harness itself is the receiver here, not the controller. It is deleted before the host
    // link, and from then on a connection change no longer reaches it.
    connect(hostLink_.get(), &HostLink::connectionChanged, agentHarness_.get(),
            &AgentHarness::hostConnectionChanged);
    connect(
        agentHarness_.get(), &AgentHarness::hostActionExecuted, this,
        [this](double engineMs, double roundTripMs) { hostLink_->recordHostAction(engineMs, roundTripMs); });
}

// Most of these connect a signal straight to a signal of this class, since the views bind to the
// controller's properties and listen for its NOTIFY signals. One source signal can refresh several
// properties: accountChanged stands for loggedIn, accountName and accountAvatar together.
void TeskController::connectSignals() {
    connect(chat_.get(), &ChatThreads::messagesChanged, this, &TeskController::messagesChanged);
    connect(chat_.get(), &ChatThreads::activeThreadChanged, this, &TeskController::activeThreadChanged);
    connect(chat_.get(), &ChatThreads::pastedImageChanged, this, &TeskController::pastedImageChanged);
    connect(chat_.get(), &ChatThreads::requestSwitchToChatTab, this, &TeskController::requestSwitchToChatTab);
    connect(hostLink_.get(), &HostLink::connectionChanged, this, &TeskController::connectionChanged);
    connect(hostLink_.get(), &HostLink::docSummaryChanged, this, &TeskController::docSummaryChanged);
    connect(hostLink_.get(), &HostLink::metricsChanged, this, &TeskController::metricsChanged);
    connect(hostLink_.get(), &HostLink::actionExecuted, this, &TeskController::actionExecuted);
    connect(hostLink_.get(), &HostLink::capsulePreviewFinished, this,
            &TeskController::capsulePreviewFinished);
    connect(hostLink_.get(), &HostLink::hostFontsChanged, this, &TeskController::hostFontsChanged);
    connect(&cloudClient_, &CloudAccountClient::authStateChanged, this, &TeskController::accountChanged);
    connect(&cloudClient_, &CloudAccountClient::walletChanged, this, &TeskController::walletChanged);
    connect(&cloudClient_, &CloudAccountClient::usageLoadingChanged, this,
            &TeskController::usageLoadingChanged);
    connect(&cloudClient_, &CloudAccountClient::qrStateChanged, this, &TeskController::qrChanged);
    // The cast gives null when the program runs on a plain QCoreApplication or has no application
    // object. No activation changes are followed then, and the rest of the controller works as
    // before.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { onApplicationStateChanged(state); });
    }
}

AgentHostHooks TeskController::makeAgentHostHooks() {
    // Each hook captures the controller alone: the harness is deleted before the controller, so
    // the pointer is valid whenever a hook runs.
    TeskController* self = this;
    // The hooks look their members up at the time of the call. That lets this table be filled
    // before imageGen_ exists, and lets a hook notice when it is gone.
    AgentHostHooks h;
    h.docSummary = [self] { return self->hostLink_->docSummary(); };
    h.threadMessages = [self](const QString& threadId) { return self->chat_->threadMessages(threadId); };
    h.capsuleDetail = [self](const QString& capsuleId) { return self->getCapsuleDetail(capsuleId); };
    h.capsules = [self] { return self->capsules(); };
    h.ensureHostConnected = [self](std::function<void(bool)> then) {
        self->hostLink_->whenHostConnected(std::move(then));
    };
    h.setDocSummary = [self](const QVariantMap& summary) { self->hostLink_->setDocSummary(summary); };
    h.recordCapsuleEngineMs = [self](const QString& capsuleId, double engineMs) {
        self->shelfFront_->recordEngineMs(capsuleId, engineMs);
    };
    h.evalInHost = [self](const QString& code, const QVariantMap& params, const QString& transactionName,
                          std::uint32_t timeoutMs, bool undoPrevious, HostEvalDone done) {
        self->hostLink_->evalInHost(code, params, transactionName, timeoutMs, undoPrevious, std::move(done));
    };
    h.undoInHost = [self](HostUndoDone done) { self->hostLink_->undoInHost(std::move(done)); };
    h.showAgentPreview = [self](const QString& layerId, const QJsonObject& spec,
                                std::function<void(bool, const QString&)> done) {
        self->hostLink_->showAgentPreview(layerId, spec, std::move(done));
    };
    h.clearOverlayLayer = [self](const QString& layerId) { self->hostLink_->clearOverlayLayer(layerId); };
    // Without an image manager the agent's image tools are answered at once.
    const auto noImageEngine = [](const JsonObjectDone& done) {
        // Calling an empty std::function throws, so a caller that passed no callback is simply not
        // answered.
        if (done)
            done(QJsonObject{{QStringLiteral("ok"), false},
                             {QStringLiteral("error"), QStringLiteral("图像引擎未初始化")}});
    };
    h.requestBleed = [self, noImageEngine](double bleedMm, const QString& hint, bool keepOriginal,
                                           bool cropMarks, JsonObjectDone done) {
        // The test comes before the move, so done still holds the caller's callback when the
        // refusal is sent through it. The two image hooks below keep the same order.
        if (!self->imageGen_) return noImageEngine(done);
        self->imageGen_->generateBleedForAgent(bleedMm, hint, keepOriginal, cropMarks, std::move(done));
    };
    h.requestImageEdit = [self, noImageEngine](const QString& instruction, bool replaceOriginal,
                                               JsonObjectDone done) {
        if (!self->imageGen_) return noImageEngine(done);
        self->imageGen_->editSelectionForAgent(instruction, replaceOriginal, std::move(done));
    };
    h.requestImageCreate = [self, noImageEngine](const QString& prompt, double widthMm, double heightMm,
                                                 bool transparent, const QString& placeMode,
                                                 JsonObjectDone done) {
        if (!self->imageGen_) return noImageEngine(done);
        self->imageGen_->generateForAgent(prompt, widthMm, heightMm, transparent, placeMode, std::move(done));
    };
    h.cancelImageRequest = [self] {
        if (self->imageGen_) self->imageGen_->cancelAgentRequest();
    };
    // A cost of 0.0 here can mean that there is no image manager, not that images are free.
    h.imageUnitCost = [self] { return self->imageGen_ ? self->imageGen_->unitCostYuan() : 0.0; };
    h.preferences = [self] { return preferencesForAgent(self->preferencesPath_); };
    // A preferences file set aside as corrupt, or a change that did not reach the disk, is
    // told to the designer; the report tells the agent whether the change was kept.
    const auto told = [self](const PreferencesWriteReport& report) {
        // The toast is an error only when the change was not saved. A change that was kept while
        // the report still carries a notice gives an ordinary toast, and an empty notice gives
        // none. It goes through showToast, so unlike a held notice it does not come back once
        // covered.
        if (!report.notice.isEmpty()) self->showToast(report.notice, !report.saved);
    };
    h.patchPreferences = [self, told](const QJsonObject& patch, PreferencesWriteReport* report) {
        PreferencesWriteReport own;
        // The caller may pass no report. The local one then takes its place, so a notice still
        // reaches the designer. The two note hooks below do the same.
        PreferencesWriteReport& r = report ? *report : own;
        const QJsonObject merged = patchUserPreferences(self->preferencesPath_, patch, &r);
        told(r);
        return merged;
    };
    h.addPreferenceNote = [self, told](const QString& note, PreferencesWriteReport* report) {
        PreferencesWriteReport own;
        PreferencesWriteReport& r = report ? *report : own;
        const QJsonObject merged = addPreferenceNote(self->preferencesPath_, note, &r);
        told(r);
        return merged;
    };
    h.removePreferenceNote = [self, told](const QString& query, PreferencesWriteReport* report) {
        PreferencesWriteReport own;
        PreferencesWriteReport& r = report ? *report : own;
        const QJsonObject merged = removePreferenceNote(self->preferencesPath_, query, &r);
        told(r);
        return merged;
    };
    return h;
}

// The chat threads are created before the runs, so the hooks that need runs_ test it on each call.
// Until it exists, stopping and sending do nothing, and the run's thread id is an empty string.
ChatThreadsHooks TeskController::makeChatThreadsHooks() {
    // Each hook captures the controller alone: the threads are its member and go before it.
    TeskController* self = this;
    ChatThreadsHooks h;
    h.showToast = [self](const QString& message, bool isError) { self->showToast(message, isError); };
    h.showShelfToast = [self](const QString& message) { self->showShelfToast(message); };
    h.showShelfNotices = [self] { return self->showShelfNotices(); };
    h.capsuleDetail = [self](const QString& capsuleId) { return self->getCapsuleDetail(capsuleId); };
    h.stopAgentRun = [self] {
        if (self->runs_) self->runs_->stop();
    };
    h.agentRunThreadId = [self] { return self->runs_ ? self->runs_->loopThreadId() : QString(); };
    h.clearAskCardHighlights = [self] {
        // The hover highlight, then the agent's highlight layer (only the real plug-in draws one).
        self->hostLink_->clearCanvasPreview();
        self->hostLink_->clearAgentPreviewOverlayOnHost();
    };
    h.sendPrompt = [self](const QString& prompt) {
        if (self->runs_) self->runs_->sendAskAnswer(prompt);
    };
    return h;
}

AgentRunsHooks TeskController::makeAgentRunsHooks() {
    // Each hook captures the controller alone: the runs are its member and go before it.
    TeskController* self = this;
    AgentRunsHooks h;
    h.showToast = [self](const QString& message, bool isError) { self->showToast(message, isError); };
    h.requestOpenLoginModal = [self] { emit self->requestOpenLoginModal(); };
    h.requestFocusChatWindow = [self] { emit self->requestFocusChatWindow(); };
    h.loggedIn = [self] { return self->loggedIn(); };
    // Asks the combined state, so the runs see the program as busy both when the frame's own flag
    // is set and when the harness is running.
    h.busy = [self] { return self->busy(); };
    h.setBusy = [self](bool busy, const QString& hint) { self->setFrameBusy(busy, hint); };
    h.docSummary = [self] { return self->hostLink_->docSummary(); };
    h.executeScript = [self](const QString& code, const QVariantMap& params, const QString& transactionName,
                             unsigned timeoutMs, const QString& title, const QString& capsuleCode,
                             const QVariantList& schema, const QString& capsuleId,
                             const AgentRetryContext& retry, const QString& threadKey, bool undoFirst,
                             bool promptParamsOnClick) {
        // The arguments are passed on by position, and several neighbours share a type: title with
        // capsuleCode, and undoFirst with promptParamsOnClick. Swapping two of those would still
        // compile, so a change to the hook's signature has to be checked against HostLink's by
        // eye.
        self->hostLink_->executeScriptAsync(code, params, transactionName, timeoutMs, title, capsuleCode,
                                            schema, capsuleId, retry, threadKey, undoFirst,
                                            promptParamsOnClick);
    };
    h.launchAgentForPrompt = [self](const QString& prompt, const QString& threadId, const QString& image) {
        self->hostLink_->launchAgentForPrompt(prompt, threadId, image);
    };
    h.promptTaken = [self] { self->onboarding_->notePromptTaken(); };
    h.readCanvasTargetSnapshot = [self](std::function<void()> buildCard) {
        self->hostLink_->readCanvasTargetSnapshot(std::move(buildCard));
    };
    h.capsuleDetail = [self](const QString& capsuleId) { return self->getCapsuleDetail(capsuleId); };
    h.capsules = [self] { return self->capsules(); };
    h.refreshShelfModels = [self] { self->refreshShelfModels(); };
    return h;
}

ImageGenHostHooks TeskController::makeImageGenHostHooks() {
    TeskController* self = this;
    ImageGenHostHooks h;
    h.ensureHostConnected = [self](std::function<void(bool)> then) {
        self->hostLink_->whenHostConnected(std::move(then));
    };
    h.evalInHost = [self](const QString& code, const QVariantMap& params, const QString& transactionName,
                          std::uint32_t timeoutMs, bool undoPrevious, HostEvalDone done) {
        // The same host call as the agent's evalInHost hook, except that it names the step kind.
        // The agent's hook leaves that argument to its default, so the two tables are not
        // interchangeable.
        self->hostLink_->evalInHost(code, params, transactionName, timeoutMs, undoPrevious, std::move(done),
                                    HostLink::StepKind::OtherWork);
    };
    h.toast = [self](const QString& message, bool isError) { self->showToast(message, isError); };
    h.requestOpenLoginModal = [self] { emit self->requestOpenLoginModal(); };
    // Emits the same signal that HostLink's actionExecuted is relayed to, so a listener hears of
    // image work and of other host actions in one place.
    h.actionExecuted = [self] { emit self->actionExecuted(); };
    return h;
}

// The delays set the order of the start: the host connection at 150 ms, the account refresh at 400
// ms, the adapter check at 1400 ms and the update check at 6000 ms. The two repeating timers run
// at their own pace, with about three event polls (650 ms) to each connection check (2000 ms).
void TeskController::startTimers() {
    ControllerClock& clock = *platform_.clock;
    clock.singleShot(QStringLiteral("silentUpdateCheck"), 6000, true, this, [this] {
        if (appUpdater_) appUpdater_->checkForUpdates(true);
    });
    // Tested once, at the start: a login made later gets no refresh from this timer. The
    // onboarding receives a function instead of the value, so it can ask for the login state again
    // when it needs it.
    if (cloudClient_.isLoggedIn()) {
        clock.singleShot(QStringLiteral("accountRefresh"), 400, false, this, [this] { refreshAccount(); });
        onboarding_->promptAtStart([this] { return cloudClient_.isLoggedIn(); });
    }
    clock.singleShot(QStringLiteral("hostConnect"), 150, false, this, [this] { connectOrLaunchMockHost(); });
    clock.singleShot(QStringLiteral("startupAdapterCheck"), 1400, false, this,
                     [this] { checkStartupAdapterState(); });
    clock.repeating(QStringLiteral("reconnectWatchdog"), 2000, this,
                    [this] { hostLink_->checkHostConnection(); });
    clock.repeating(QStringLiteral("eventPoll"), 650, this, [this] { hostLink_->pollHostEvents(); });
}

TeskController::~TeskController() {
    // A run the program's end cuts short closes as a stop closes it, so that the steps it already
    // made in the document are in its chat at the next start.
    if (runs_) runs_->stop();
    // Disconnects the pipe unless a worker still waits on it (that wait must not hold the exit).
    hostLink_->shutdown();
    hostLink_->stopMockHostProcess();
    // The components go first, in the reverse order of their creation, while every member they
    // may reach through their hooks still exists.
    appUpdater_.reset();
    // These resets are needed despite the smart pointers. Members are destroyed in reverse order
    // of declaration, which would take chat_ away before agentHarness_ and imageGen_, and the
    // harness's hooks use chat_.
    imageGen_.reset();
    agentHarness_.reset();
    runs_.reset();
}

// Leaves heldNotice_ alone, so any toast may cover a notice without closing it. Text and error
// flag are both set before the signal, because the views read them in answer to it.
void TeskController::showToast(const QString& message, bool isError) {
    lastToast_ = message;
    lastToastIsError_ = isError;
    // Emitted also for a repeated text: the main window restarts its display timer on each toast.
    emit toastChanged();
}

// Held notices are the lines of one string. With "A" held, a notice "B" makes it "A", newline,
// "B"; a second "A" adds no line, but the toast is still shown again.
void TeskController::showNotice(const QString& message) {
    if (heldNotice_.isEmpty())
        heldNotice_ = message;
    else if (!heldNotice_.split(QLatin1Char('\n')).contains(message))
        heldNotice_ += QLatin1Char('\n') + message;
    showToast(heldNoticeText(), true);
}

QString TeskController::heldNoticeText() const {
    // A notice held through a long session of refused saves would otherwise grow a line each
    // time and the card over the window with it: the first few tell what to look at.
    constexpr qsizetype shownLines = 3;
    // With five lines held, the first three are shown and the last line gives the number 2. With
    // exactly three, the text is shown whole. clearToast and dropNotice compare lastToast_ with
    // this result, so it must depend on heldNotice_ alone.
    const QStringList lines = heldNotice_.split(QLatin1Char('\n'));
    if (lines.size() <= shownLines) return heldNotice_;
    return lines.first(shownLines).join(QLatin1Char('\n')) + QLatin1Char('\n') +
           QStringLiteral("另有 %1 条提示未列出").arg(lines.size() - shownLines);
}

// Removes the message only where it fills whole lines. The newline put on both ends lets the first
// and last line match like the others, and keeps "B" from being cut out of a line "AB".
void TeskController::dropNotice(const QString& message) {
    if (heldNotice_.isEmpty() || message.isEmpty()) return;
    const QString held = QLatin1Char('\n') + heldNotice_ + QLatin1Char('\n');
    const QString kept =
        QString(held).replace(QLatin1Char('\n') + message + QLatin1Char('\n'), QStringLiteral("\n"));
    // Nothing was replaced, so this message is not held. The toast on show stays as it is.
    if (kept == held) return;
    // Has to be worked out before heldNotice_ changes, since the text it compares with is made
    // from it. If another toast covers the notice, that toast stays and the shortened notice
    // appears after it.
    const bool shown = lastToast_ == heldNoticeText();
    // Takes the added newlines off again. With A, B and C held, dropping B leaves A and C between
    // the two outer newlines, and mid cuts those away. Dropping the only line leaves a single
    // newline, which becomes an empty string.
    heldNotice_ = kept.size() > 1 ? kept.mid(1, kept.size() - 2) : QString();
    if (shown) showHeldNoticeOrClearToast();
}

void TeskController::clearToast() {
    if (lastToast_.isEmpty()) return;
    // The text tells which toast is being closed. If it is the notice, all its lines are dropped,
    // also those that were only counted, and the call below then empties the toast. If it is
    // another toast, the notice stays held.
    if (lastToast_ == heldNoticeText()) heldNotice_.clear();
    // A toast shown over the notice is gone: the notice, still unread, comes back.
    showHeldNoticeOrClearToast();
}

// Expects heldNotice_ to be up to date already. A returning notice goes through showToast as an
// error, whatever kind of toast covered it.
void TeskController::showHeldNoticeOrClearToast() {
    if (!heldNotice_.isEmpty()) {
        showToast(heldNoticeText(), true);
        return;
    }
    lastToast_.clear();
    lastToastIsError_ = false;
    emit toastChanged();
}

// Two independent sources: the frame's own flag and a running harness. Clearing busy_ alone
// therefore does not end the busy state while the agent still works.
bool TeskController::busy() const {
    if (busy_) return true;
    return agentHarness_ && agentHarness_->isRunning();
}

// The harness's progress text wins while it runs and has something to say. Otherwise the frame's
// hint is given, which may be empty.
QString TeskController::busyHint() const {
    if (agentHarness_ && agentHarness_->isRunning() && !agentHarness_->progressText().isEmpty())
        return agentHarness_->progressText();
    return busyHint_;
}

void TeskController::onApplicationStateChanged(Qt::ApplicationState state) {
    // account_ is used without a test, so it has to be made before connectSignals subscribes to
    // the application's state. buildFrame keeps that order.
    account_->onApplicationStateChanged(state);
}

} // namespace tesk::desktop
