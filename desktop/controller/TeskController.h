#pragma once
// TeskController: the views' single door to the rest of the desktop program.
// It is split by concern over several files of this folder; this header holds the frame
// (members, hook tables, timers, toast) and the declarations each concern adds in its block.

#include "agent/AgentHostHooks.h"
#include "agent/AgentRetryContext.h"
#include "agent/AgentRuns.h"
#include "chat/ChatFeedModel.h"
#include "chat/ChatThreads.h"
#include "cloud/AccountFront.h"
#include "cloud/CloudAccountClient.h"
#include "cloud/LlmClient.h"
#include "controller/HostLinkHooks.h"
#include "controller/LegacyImport.h"
#include "controller/Onboarding.h"
#include "controller/ShelfCloudSync.h"
#include "deploy/AppVersion.h"
#include "imagegen/ImageGenHostHooks.h"
#include "platform/ControllerPlatform.h"
#include "platform/HostEvalOutcome.h"
#include "shelf/ShelfFront.h"
#include "shelf/ShelfStore.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tesk::desktop {

// Forward declarations are enough because this header only keeps these types behind pointers and
// references and calls nothing on them. AgentRuns, ChatThreads, ShelfFront, AccountFront and
// ShelfCloudSync do need their headers, since inline getters below call into them. An inline body
// that uses one of these six would need its full header here too.
class AgentHarness;
class AppUpdater;
class AdapterHosts;
class HostLink;
class ImageGenManager;
class SpotlightHotkey;

class TeskController : public QObject {
    Q_OBJECT

    // Frame
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString busyHint READ busyHint NOTIFY busyChanged)
    Q_PROPERTY(bool connectedToRealHost READ connectedToRealHostProperty NOTIFY connectionChanged)
    Q_PROPERTY(double lastRoundTripMs READ lastRoundTripMs NOTIFY metricsChanged)
    Q_PROPERTY(double lastEngineMs READ lastEngineMs NOTIFY metricsChanged)
    Q_PROPERTY(QVariantMap docSummary READ docSummary NOTIFY docSummaryChanged)
    Q_PROPERTY(QString lastToast READ lastToast NOTIFY toastChanged)
    Q_PROPERTY(bool lastToastIsError READ lastToastIsError NOTIFY toastChanged)
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY accountChanged)
    Q_PROPERTY(QString cloudBaseUrl READ cloudBaseUrl CONSTANT)

    // Agent loop (read from the harness, ControllerAgent.cpp)
    Q_PROPERTY(bool loopActive READ loopActive NOTIFY loopStateChanged)
    Q_PROPERTY(int loopStep READ loopStep NOTIFY loopStateChanged)
    Q_PROPERTY(int loopMaxSteps READ loopMaxSteps NOTIFY loopStateChanged)
    Q_PROPERTY(QVariantList liveLoopSteps READ liveLoopSteps NOTIFY loopStateChanged)
    Q_PROPERTY(QVariantList agentPlan READ agentPlan NOTIFY loopStateChanged)
    Q_PROPERTY(QString streamingThinking READ streamingThinking NOTIFY loopStateChanged)
    Q_PROPERTY(QString streamingContent READ streamingContent NOTIFY loopStateChanged)
    Q_PROPERTY(QString streamingToolName READ streamingToolName NOTIFY loopStateChanged)

    // Cloud account (ControllerAccount.cpp)
    Q_PROPERTY(QString accountName READ accountName NOTIFY accountChanged)
    Q_PROPERTY(QString accountAvatar READ accountAvatar NOTIFY accountChanged)
    Q_PROPERTY(double balanceYuan READ balanceYuan NOTIFY walletChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY walletChanged)
    Q_PROPERTY(int rechargeLevel READ rechargeLevel NOTIFY walletChanged)
    Q_PROPERTY(QString rechargeLevelLabel READ rechargeLevelLabel NOTIFY walletChanged)
    Q_PROPERTY(QString rechargeLevelTitle READ rechargeLevelTitle NOTIFY walletChanged)
    Q_PROPERTY(QString totalPaidYuanText READ totalPaidYuanText NOTIFY walletChanged)
    Q_PROPERTY(QString nextLevelHint READ nextLevelHint NOTIFY walletChanged)
    Q_PROPERTY(double rechargeProgress READ rechargeProgress NOTIFY walletChanged)
    Q_PROPERTY(bool isMaxRechargeLevel READ isMaxRechargeLevel NOTIFY walletChanged)
    Q_PROPERTY(QString hostedModel READ hostedModel NOTIFY walletChanged)
    Q_PROPERTY(QVariantList recentLedger READ recentLedger NOTIFY walletChanged)
    Q_PROPERTY(QVariantList dailyUsage READ dailyUsage NOTIFY walletChanged)
    Q_PROPERTY(double todaySpendYuan READ todaySpendYuan NOTIFY walletChanged)
    Q_PROPERTY(double yesterdaySpendYuan READ yesterdaySpendYuan NOTIFY walletChanged)
    Q_PROPERTY(QString todaySpendText READ todaySpendText NOTIFY walletChanged)
    Q_PROPERTY(QString yesterdaySpendText READ yesterdaySpendText NOTIFY walletChanged)
    Q_PROPERTY(bool usageLoading READ usageLoading NOTIFY usageLoadingChanged)
    Q_PROPERTY(QString inviteCode READ inviteCode NOTIFY walletChanged)
    Q_PROPERTY(QString inviteLink READ inviteLink NOTIFY walletChanged)
    Q_PROPERTY(int referralRewardedCount READ referralRewardedCount NOTIFY walletChanged)
    Q_PROPERTY(int referralPendingCount READ referralPendingCount NOTIFY walletChanged)
    Q_PROPERTY(QString referralTotalRewardText READ referralTotalRewardText NOTIFY walletChanged)
    Q_PROPERTY(QString referralRewardText READ referralRewardText NOTIFY walletChanged)
    Q_PROPERTY(bool referralCanBind READ referralCanBind NOTIFY walletChanged)
    Q_PROPERTY(QString referralBoundCode READ referralBoundCode NOTIFY walletChanged)
    Q_PROPERTY(QString referralBoundStatus READ referralBoundStatus NOTIFY walletChanged)
    Q_PROPERTY(QString referralBoundStatusText READ referralBoundStatusText NOTIFY walletChanged)
    Q_PROPERTY(bool referralBinding READ referralBinding NOTIFY referralBindingChanged)
    Q_PROPERTY(bool qrActive READ qrActive NOTIFY qrChanged)
    Q_PROPERTY(QString qrImage READ qrImage NOTIFY qrChanged)
    Q_PROPERTY(QString qrStatus READ qrStatus NOTIFY qrChanged)

    // Host link
    Q_PROPERTY(bool connected READ connected NOTIFY connectionChanged)
    Q_PROPERTY(QString hostLabel READ hostLabel NOTIFY connectionChanged)
    Q_PROPERTY(QString engineLabel READ engineLabel NOTIFY connectionChanged)
    Q_PROPERTY(QString runningAdapterVersion READ runningAdapterVersion NOTIFY connectionChanged)
    Q_PROPERTY(QVariantList hostFonts READ hostFonts NOTIFY hostFontsChanged)

    // UI preferences, quick chips, layout, start with the system
    Q_PROPERTY(
        bool quickChipsVisible READ quickChipsVisible WRITE setQuickChipsVisible NOTIFY quickChipsChanged)
    Q_PROPERTY(QStringList quickChips READ quickChips NOTIFY quickChipsChanged)
    Q_PROPERTY(
        QString shelfLayoutMode READ shelfLayoutMode WRITE setShelfLayoutMode NOTIFY shelfLayoutModeChanged)
    Q_PROPERTY(bool autoStartEnabled READ autoStartEnabled WRITE setAutoStartEnabled NOTIFY autoStartChanged)

    // Onboarding
    Q_PROPERTY(bool onboardingCompleted READ onboardingCompleted NOTIFY onboardingChanged)
    Q_PROPERTY(bool onboardingSampleOpened READ onboardingSampleOpened NOTIFY onboardingChanged)
    Q_PROPERTY(QString onboardingActiveMission READ onboardingActiveMission NOTIFY onboardingChanged)
    Q_PROPERTY(bool onboardingMissionAwaitsRun READ onboardingMissionAwaitsRun NOTIFY onboardingChanged)
    Q_PROPERTY(QString onboardingSamplePath READ onboardingSamplePath CONSTANT)

    // Utilities
    Q_PROPERTY(QString pastedImageDataUrl READ pastedImageDataUrl NOTIFY pastedImageChanged)
    Q_PROPERTY(bool illustratorRunning READ illustratorRunning NOTIFY installedHostsChanged)
    Q_PROPERTY(QVariantList installedHosts READ installedHosts NOTIFY installedHostsChanged)
    Q_PROPERTY(int adapterUpdateCount READ adapterUpdateCount NOTIFY installedHostsChanged)
    Q_PROPERTY(int adapterMissingCount READ adapterMissingCount NOTIFY installedHostsChanged)
    Q_PROPERTY(QString adapterUpdateSummary READ adapterUpdateSummary NOTIFY installedHostsChanged)
    Q_PROPERTY(QString adapterUpdateHostNames READ adapterUpdateHostNames NOTIFY installedHostsChanged)
    Q_PROPERTY(bool hasDetectedIllustrator READ hasDetectedIllustrator NOTIFY installedHostsChanged)
    Q_PROPERTY(
        bool hasInstalledIllustratorAdapter READ hasInstalledIllustratorAdapter NOTIFY installedHostsChanged)
    Q_PROPERTY(bool adapterDeploying READ adapterDeploying NOTIFY adapterDeployChanged)
    Q_PROPERTY(QString adapterDeployStatus READ adapterDeployStatus NOTIFY adapterDeployChanged)
    Q_PROPERTY(bool adapterDeployIsError READ adapterDeployIsError NOTIFY adapterDeployChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)

    // Capsule library and chat threads
    Q_PROPERTY(QVariantList messages READ messages NOTIFY messagesChanged)
    // The shown thread's feed rows, made into QML values only as rows ask for them.
    Q_PROPERTY(tesk::desktop::ChatFeedModel* feedModel READ feedModel CONSTANT)
    Q_PROPERTY(QVariantList capsules READ capsules NOTIFY capsulesChanged)
    Q_PROPERTY(QVariantList shelfGroups READ shelfGroups NOTIFY shelfChanged)
    // The same publications for the shelf tab's own row model (ShelfRowsModel).
    Q_PROPERTY(tesk::desktop::ShelfFront* shelfFront READ shelfFront CONSTANT)
    Q_PROPERTY(QString activeThreadCapsuleId READ activeThreadCapsuleId NOTIFY activeThreadChanged)
    Q_PROPERTY(QVariantMap activeThreadCapsule READ activeThreadCapsule NOTIFY activeThreadChanged)
    Q_PROPERTY(QVariantList capsuleThreads READ capsuleThreads NOTIFY activeThreadChanged)
    Q_PROPERTY(QString activeFreeChatId READ activeFreeChatId NOTIFY activeThreadChanged)
    Q_PROPERTY(QString activeFreeChatTitle READ activeFreeChatTitle NOTIFY activeThreadChanged)
    Q_PROPERTY(QVariantList freeChatSessions READ freeChatSessions NOTIFY activeThreadChanged)
    Q_PROPERTY(int shelfTotalCount READ shelfTotalCount NOTIFY shelfChanged)
    Q_PROPERTY(QString shelfRootPath READ shelfRootPath CONSTANT)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncChanged)
    Q_PROPERTY(QString lastSyncText READ lastSyncText NOTIFY syncChanged)
    Q_PROPERTY(QStringList iconGeneratingIds READ iconGeneratingIds NOTIFY iconGeneratingChanged FINAL)

    // Legacy script import (LegacyImport)
    Q_PROPERTY(bool aiTranspiling READ aiTranspiling NOTIFY aiTranspilingChanged)
    Q_PROPERTY(QString aiTranspileStatus READ aiTranspileStatus NOTIFY aiTranspilingChanged)

public:
    // With a parent the controller is deleted by that parent, following the usual QObject rule.
    // Its own members are destroyed before the QObject base, so code still running during teardown
    // must not count on them.
    explicit TeskController(QObject* parent = nullptr);
    // The same frame on the given facilities (tests hand in their clock and desktop shell).
    explicit TeskController(ControllerPlatform platform, QObject* parent = nullptr);
    // Declared here and defined out of line because several unique_ptr members point to types that
    // are incomplete in this header. Their deleters need the full type, so a defaulted destructor
    // written in the class would fail to compile wherever those types are unknown.
    ~TeskController() override;

    // A QObject cannot be copied in any case. Deleting both operations here makes a mistaken copy
    // report this class directly, and the unique_ptr parts below could have only one owner anyway.
    TeskController(const TeskController&) = delete;
    TeskController& operator=(const TeskController&) = delete;

    // ---- Legacy script import (forwarded to LegacyImport) ------------------------------------
    bool aiTranspiling() const;
    QString aiTranspileStatus() const;
    Q_INVOKABLE QVariantMap analyzeJsxCode(const QString& code, const QString& suggestedName,
                                           const QString& fileName) const;
    Q_INVOKABLE QVariantMap analyzeJsxFile(const QString& filePath) const;
    Q_INVOKABLE QVariantMap scanJsxCollection(const QString& path) const;
    Q_INVOKABLE QString defaultLegacyPoolPath() const;
    // Nothing is returned to the caller. A view follows the request through aiTranspiling and
    // aiTranspileStatus, which share one signal, and through aiTranspileFinished, which carries a
    // result map.
    Q_INVOKABLE void transpileJsxWithAi(const QString& code, const QString& suggestedName,
                                        const QString& fileName);
    Q_INVOKABLE QString saveTranspiledCapsule(const QString& groupId, const QString& name,
                                              const QString& code, const QVariantList& paramsSchema,
                                              const QString& originalJsx, const QVariantMap& meta);
    Q_INVOKABLE QString importFromJsonPool(const QString& jsonPath, int poolIndex,
                                           const QString& targetGroupId = QString());
    // The default argument also works from QML, because moc registers a shorter overload for it:
    // batchImportFromJsonPool(path) arrives here with maxCount 8. Changing the default therefore
    // changes the behaviour of views that leave the argument out.
    Q_INVOKABLE int batchImportFromJsonPool(const QString& jsonPath, int maxCount = 8);
    LegacyImport* legacyImport() const { return legacyImport_.get(); }

    // ---- Frame -------------------------------------------------------------------------------
    void showToast(const QString& message, bool isError);
    // An error toast telling of files lost, kept aside or not saved: a later toast shows over it,
    // and once that one is gone the notice comes back, until it is itself closed or times out.
    // A second notice before then is told with the first.
    void showNotice(const QString& message);
    // Takes back a notice that no longer holds (what it told was put right meanwhile): it does
    // not come back, and one shown now goes, the rest of its toast staying.
    void dropNotice(const QString& message);
    Q_INVOKABLE void clearToast();

    bool busy() const;
    QString busyHint() const;
    // The function name differs from the property name. QML sees connectedToRealHost, while C++
    // callers use this longer name; renaming it means changing the READ entry of the property as
    // well.
    bool connectedToRealHostProperty() const;
    double lastRoundTripMs() const;
    double lastEngineMs() const;
    QVariantMap docSummary() const;
    // The text and its error flag are two fields behind one toastChanged signal. Both have to be
    // set before the signal is emitted, otherwise a view could draw the new message in the style
    // of the previous one.
    QString lastToast() const { return lastToast_; }
    bool lastToastIsError() const { return lastToastIsError_; }
    // Asks the client on each read, with no copy kept here. Sign-in and sign-out therefore reach
    // the views only when accountChanged is emitted after the client has changed its answer.
    bool loggedIn() const { return cloudClient_.isLoggedIn(); }
    // The property is CONSTANT, so QML bindings read it once and are never told of a change. The
    // client's base address must be settled before a view first reads it.
    QString cloudBaseUrl() const { return cloudClient_.baseUrl(); }

    // ---- Agent loop (forwarded to AgentRuns) ---------------------------------------------------
    bool loopActive() const { return runs_->loopActive(); }
    // This getter and its neighbours read the live run through runs_, which has to exist by then.
    // They all notify through loopStateChanged, so the run's state must already be updated when
    // that signal goes out.
    int loopStep() const { return runs_->loopStep(); }
    int loopMaxSteps() const { return runs_->loopMaxSteps(); }
    QVariantList liveLoopSteps() const { return runs_->liveLoopSteps(); }
    QVariantList agentPlan() const { return runs_->agentPlan(); }
    QString streamingThinking() const { return runs_->streamingThinking(); }
    QString streamingContent() const { return runs_->streamingContent(); }
    QString streamingToolName() const { return runs_->streamingToolName(); }

    // This and the other accessors that call get() lend out a raw pointer while the controller
    // keeps ownership. Callers must not delete the part or use it after the controller is gone,
    // and they receive null if it has not been made yet.
    AgentHarness* agent() const { return agentHarness_.get(); }
    AgentRuns* runs() const { return runs_.get(); }
    ChatThreads* chat() const { return chat_.get(); }
    ImageGenManager* imageGenManager() const { return imageGen_.get(); }
    AppUpdater* updater() const { return appUpdater_.get(); }
    // Points at a member held by value, so unlike the accessors above the result is never null.
    // The function is not const because it gives out write access to the client.
    CloudAccountClient* cloud() { return &cloudClient_; }
    ShelfStore* shelf() { return &shelfStore_; }
    // The reference is to the controller's own copy of the facilities and stays valid for the
    // controller's lifetime. It is const, so the facilities cannot be swapped for others through
    // it.
    const ControllerPlatform& platform() const { return platform_; }
    AccountFront* account() const { return account_.get(); }
    qint64 pricingPageOpenedAtMs() const { return account_->pricingPageOpenedAtMs(); }
    qint64 lastActivationRefreshAtMs() const { return account_->lastActivationRefreshAtMs(); }

    // Coming back from the browser after paying should show the new balance without a click.
    void onApplicationStateChanged(Qt::ApplicationState state);

    // ---- UI preferences, quick chips, layout, start with the system ---------------------------
    static QStringList defaultQuickChips();
    QString uiPrefsPath() const;
    void loadUiPrefs();
    bool saveUiPrefs();

    // Shares quickChipsChanged with the chip list, so a view that binds to both re-reads both on
    // one emission. saveQuickChipsConfig takes the two values together for the same reason: they
    // form one setting.
    bool quickChipsVisible() const { return quickChipsVisible_; }
    void setQuickChipsVisible(bool visible);
    QStringList quickChips() const { return quickChips_; }
    Q_INVOKABLE void saveQuickChipsConfig(bool visible, const QStringList& items);
    Q_INVOKABLE void resetQuickChipsConfig();
    QString shelfLayoutMode() const { return shelfLayoutMode_; }
    // The mode is a plain string rather than an enum, and the member starts as "vertical". A view
    // that compares modes must use exactly the same spelling.
    void setShelfLayoutMode(const QString& mode);
    // No member of this class holds the start-with-the-system state, in contrast to
    // quickChipsVisible_ and shelfLayoutMode_. Do not look for a cached value to update: the
    // answer is worked out in the implementation, and autoStartChanged tells the views to ask
    // again.
    bool autoStartEnabled() const;
    void setAutoStartEnabled(bool enabled);

    // ---- Onboarding ---------------------------------------------------------------------------
    bool onboardingCompleted() const;
    bool onboardingSampleOpened() const;
    QString onboardingActiveMission() const;
    bool onboardingMissionAwaitsRun() const;
    QString onboardingSamplePath() const;
    QString onboardingSamplePdfPath() const;
    Onboarding* onboarding() const { return onboarding_.get(); }
    Q_INVOKABLE void markOnboardingCompleted(bool completed = true);
    Q_INVOKABLE void startOnboardingFirstCommand(const QString& promptText, const QString& missionTitle);
    Q_INVOKABLE void prefillOnboardingFirstCommand(const QString& promptText, const QString& missionTitle);
    Q_INVOKABLE void resetAndOpenOnboarding();
    Q_INVOKABLE void clearOnboardingActiveMission();
    Q_INVOKABLE bool openOnboardingSamplePdf();
    Q_INVOKABLE void revealOnboardingSamplePdf();

    // ---- Diagnostics --------------------------------------------------------------------------
    Q_INVOKABLE bool exportDiagnosticsZip();
    Q_INVOKABLE void openLogsFolder();
    // Copies one log into the staging folder under name, with the tokens blanked out.
    // False when the redacted copy could not be staged; a missing or unreadable log is no failure.
    bool redactSecrets(const QString& sourcePath, const QString& name, const QString& stagingDir);
    // The system description written as system-info.json.
    QJsonObject diagnosticsSystemInfo() const;

    // ---- Utilities ----------------------------------------------------------------------------
    Q_INVOKABLE QString pickFolder(const QString& title = QString(), const QString& initialDir = QString());
    // Arguments are positional, so a caller that wants a starting folder but no filter still has
    // to pass an empty filter: pickFile(title, "", dir). Calling pickFile(title, dir) would hand
    // the folder over as the filter.
    Q_INVOKABLE QString pickFile(const QString& title = QString(), const QString& filter = QString(),
                                 const QString& initialDir = QString());
    Q_INVOKABLE bool pasteClipboardImage(bool skipIfHasText = false);
    Q_INVOKABLE void clearPastedImage() { chat_->clearPastedImage(); }
    QString pastedImageDataUrl() const { return chat_->pastedImageDataUrl(); }

    // A plain C++ accessor with no property behind it, so QML cannot bind to it. Views work with
    // activeThreadCapsuleId and activeFreeChatId instead, which do have a NOTIFY signal.
    QString activeThreadId() const { return chat_->activeThreadId(); }
    QVariantList loadThreadMessages(const QString& id) const { return chat_->loadThreadMessages(id); }
    void saveThreadMessages(const QString& id, const QVariantList& messages) {
        chat_->saveThreadMessages(id, messages);
    }
    static QString findMockHostExecutable();
    // Takes the program folder as an argument where the overload-like function above takes none,
    // so the search can be pointed at any folder. Both are static and can run before a controller
    // exists.
    static QString findMockHostExecutableIn(const QString& programDir);
    // The open-source notices file, or empty when none of the places holds one.
    static QString findThirdPartyNotices();
    // Receives both starting folders from the caller instead of asking the running process for
    // them, which lets the lookup be exercised on a prepared directory tree.
    static QString findThirdPartyNoticesIn(const QString& programDir, const QString& workingDir);

    Q_INVOKABLE void openShelfFolder();
    Q_INVOKABLE void openOfficialWebsite();
    Q_INVOKABLE void openThirdPartyNotices();
    bool illustratorRunning() const;
    Q_INVOKABLE void stopAgentLoop();
    // The chat renderer for a view that shows a message outside the feed model.
    Q_INVOKABLE QString renderMarkdownHtml(const QString& markdown, bool isError = false) const;
    Q_INVOKABLE QString renderPlainPreviewHtml(const QString& text, bool isError = false) const;
    Q_INVOKABLE QString stripMarkdownPlainText(const QString& markdown) const;
    // Static, yet usable as the READ function of the appVersion property, because moc calls it
    // through the object like any other member. The value comes from the constant kAppVersion,
    // which fits the property being CONSTANT.
    static QString appVersion() { return kAppVersion; }

    // ---- Capsule library and chat threads ----------------------------------------------------
    // Every capsule operation is ShelfFront's (ControllerShelf.cpp forwards to it); the chat
    // threads are ChatThreads' and cloud sync is in ControllerCloudSync.cpp.
    QVariantList messages() const { return chat_->messages(); }
    // The property is CONSTANT, so the same model object has to serve for the controller's whole
    // life. Switching threads must change the rows inside the model; replacing the model would
    // leave views attached to the old pointer.
    ChatFeedModel* feedModel() { return chat_->feedModel(); }
    QVariantList capsules() const { return shelfFront_->capsules(); }
    QVariantList shelfGroups() const { return shelfFront_->shelfGroups(); }
    QString activeThreadCapsuleId() const { return chat_->activeThreadCapsuleId(); }
    QVariantMap activeThreadCapsule() const { return chat_->activeThreadCapsule(); }
    QVariantList capsuleThreads() const { return chat_->capsuleThreads(); }
    QString activeFreeChatId() const { return chat_->activeFreeChatId(); }
    QString activeFreeChatTitle() const { return chat_->activeFreeChatTitle(); }
    QVariantList freeChatSessions() const { return chat_->freeChatSessions(); }
    // Counts in the store itself, whereas capsules and shelfGroups return the rows published by
    // ShelfFront. The count is announced by shelfChanged only, so a change in the number of
    // capsules needs that signal and not just capsulesChanged.
    int shelfTotalCount() const { return shelfStore_.totalCapsuleCount(); }
    // Exposed as a CONSTANT property, so views assume the root never moves while the program runs.
    // A store that could change its root would need a NOTIFY signal here first.
    QString shelfRootPath() const { return shelfStore_.rootPath(); }
    bool syncing() const { return cloudSync_->syncing(); }
    QString lastSyncText() const { return cloudSync_->lastSyncText(); }
    QStringList iconGeneratingIds() const { return shelfFront_->iconGeneratingIds(); }
    // The unique_ptr below keeps ownership. QML leaves an object read from a property alone, but
    // it may take over and collect a parentless QObject returned from a Q_INVOKABLE method, so
    // this accessor should stay a plain READ function.
    ShelfFront* shelfFront() const { return shelfFront_.get(); }
    void refreshShelfModels();
    // Forwarded straight to the chat part, while its counterpart refreshShelfModels is defined out
    // of line. Both are plain C++ methods, so QML cannot trigger a refresh through them.
    void refreshThreadModels() { chat_->refreshThreadModels(); }
    Q_INVOKABLE QVariantMap getCapsuleDetail(const QString& capsuleId) const;

    Q_INVOKABLE void rememberCapsuleParams(const QString& capsuleId, const QVariantMap& params);
    Q_INVOKABLE QString createShelfGroup(const QString& name);
    Q_INVOKABLE bool renameShelfGroup(const QString& groupId, const QString& newName);
    Q_INVOKABLE bool deleteShelfGroup(const QString& groupId);
    Q_INVOKABLE bool toggleShelfGroup(const QString& groupId);
    Q_INVOKABLE bool renameCapsule(const QString& capsuleId, const QString& newName);
    Q_INVOKABLE bool moveCapsule(const QString& capsuleId, const QString& targetGroupId);
    // Both trailing arguments have defaults, so a call with just the two ids arrives with
    // targetIndex -1 and silent true. To name a position and also ask for the non-silent form, a
    // caller has to give all four arguments.
    Q_INVOKABLE bool moveCapsuleToGroupAt(const QString& capsuleId, const QString& targetGroupId,
                                          int targetIndex = -1, bool silent = true);
    // Here silent defaults to false, the opposite of moveCapsuleToGroupAt and moveCapsuleStep.
    // When one call is exchanged for another, pass the flag explicitly, or the move changes
    // between silent and not silent unnoticed.
    Q_INVOKABLE bool reorderCapsule(const QString& capsuleId, int targetIndex, bool silent = false);
    // Takes a relative delta where reorderCapsule takes a target index. The two integers are not
    // interchangeable: 1 means a step of one here, but position 1 there.
    Q_INVOKABLE bool moveCapsuleStep(const QString& capsuleId, int delta, bool silent = true);
    Q_INVOKABLE bool setCapsuleShortcut(const QString& capsuleId, const QString& shortcut);
    Q_INVOKABLE bool setCapsulePromptParamsOnClick(const QString& capsuleId, bool enabled);
    Q_INVOKABLE bool deleteCapsule(const QString& capsuleId);

    // The chat threads (forwarded to ChatThreads).
    void appendThreadMessage(const QVariantMap& message, const QString& threadKey) {
        // The thread key comes from the caller and is not read from the active thread. A message
        // can thus go to the thread it belongs to even if the user has switched to another one in
        // the meantime.
        chat_->appendThreadMessage(message, threadKey);
    }
    void enterFreeChatThread() { chat_->enterFreeChatThread(); }
    Q_INVOKABLE void switchToFreeChat() { chat_->switchToFreeChat(); }
    Q_INVOKABLE QString createNewFreeChat(const QString& title = QString()) {
        return chat_->createNewFreeChat(title);
    }
    Q_INVOKABLE void openFreeChatSession(const QString& sessionId) { chat_->openFreeChatSession(sessionId); }
    Q_INVOKABLE bool renameFreeChatSession(const QString& sessionId, const QString& newTitle) {
        return chat_->renameFreeChatSession(sessionId, newTitle);
    }
    Q_INVOKABLE bool deleteFreeChatSession(const QString& sessionId) {
        return chat_->deleteFreeChatSession(sessionId);
    }
    Q_INVOKABLE void clearCurrentThreadChat() { chat_->clearCurrentThreadChat(); }
    Q_INVOKABLE void clearExecutionLogs() { chat_->clearExecutionLogs(); }

    Q_INVOKABLE void openCapsuleThread(const QString& capsuleId);
    Q_INVOKABLE QString forkCapsuleAndOpenThread(const QString& capsuleId);
    Q_INVOKABLE QString createBlankCapsuleThread(const QString& name);
    // The index is a position in messages, not a lasting identity. A view should use the index
    // from the list it currently shows, because after messagesChanged the same number may stand
    // for a different message.
    Q_INVOKABLE void solidifyMessageAsCapsule(int messageIndex);

    Q_INVOKABLE bool saveManualCapsuleCode(const QString& capsuleId, const QString& code);
    Q_INVOKABLE bool applyMessageToActiveCapsule(int messageIndex);
    Q_INVOKABLE bool rollbackCapsule(const QString& capsuleId, int targetRevision);

    Q_INVOKABLE void regenerateCapsuleIcon(const QString& capsuleId);
    // One AI icon request for the capsule (signed in only, one at a time per capsule); failures
    // show a toast only with notifyFailure.
    void requestCapsuleIconGeneration(const QString& capsuleId, const QString& name,
                                      const QString& description, const QString& code, bool notifyFailure);

    Q_INVOKABLE void syncWithCloudNow();
    // The push reply of a sync (ok, message and the reply object).

    // ---- Cloud account (ControllerAccount.cpp) -------------------------------------------------
    QString accountName() const { return cloudClient_.displayName(); }
    QString accountAvatar() const { return cloudClient_.avatarUrl(); }
    // The client keeps money in thousandths of a yuan. Dividing by 1000.0 rather than 1000 forces
    // floating-point division, so 12500 becomes 12.5 and the fraction is not lost.
    double balanceYuan() const { return cloudClient_.balanceMilliYuan() / 1000.0; }
    QString balanceText() const;
    // Level, label, title, progress and the maximum flag are each read from a fresh
    // rechargeLevel() call on the client. They agree with one another because all of them notify
    // through walletChanged and are re-read together.
    int rechargeLevel() const { return cloudClient_.rechargeLevel().level; }
    QString rechargeLevelLabel() const { return cloudClient_.rechargeLevel().label; }
    QString rechargeLevelTitle() const { return cloudClient_.rechargeLevel().title; }
    QString totalPaidYuanText() const;
    QString nextLevelHint() const;
    double rechargeProgress() const { return cloudClient_.rechargeLevel().progress; }
    bool isMaxRechargeLevel() const { return cloudClient_.rechargeLevel().isMaxLevel; }
    QString hostedModel() const { return cloudClient_.hostedModel(); }
    QVariantList recentLedger() const { return cloudClient_.recentLedger(); }
    QVariantList dailyUsage() const { return cloudClient_.dailyUsage(); }
    double todaySpendYuan() const { return cloudClient_.todaySpendMilliYuan() / 1000.0; }
    double yesterdaySpendYuan() const { return cloudClient_.yesterdaySpendMilliYuan() / 1000.0; }
    // formatYuan receives the raw thousandths, not the value from todaySpendYuan. For a spend of
    // 2500 the number getter returns 2.5, while the formatter is handed 2500; passing it the
    // divided value would be wrong by a factor of a thousand.
    QString todaySpendText() const { return AccountFront::formatYuan(cloudClient_.todaySpendMilliYuan()); }
    QString yesterdaySpendText() const {
        return AccountFront::formatYuan(cloudClient_.yesterdaySpendMilliYuan());
    }
    // Has its own signal, so the start or end of a load does not make views re-evaluate every
    // wallet binding. The loaded figures themselves are announced by walletChanged.
    bool usageLoading() const { return cloudClient_.usageLoading(); }
    QString inviteCode() const { return cloudClient_.inviteCode(); }
    QString inviteLink() const { return cloudClient_.inviteLink(); }
    int referralRewardedCount() const { return cloudClient_.rewardedCount(); }
    int referralPendingCount() const { return cloudClient_.pendingCount(); }
    QString referralTotalRewardText() const;
    QString referralRewardText() const;
    bool referralCanBind() const { return cloudClient_.canBind(); }
    QString referralBoundCode() const { return cloudClient_.boundInviteCode(); }
    QString referralBoundStatus() const { return cloudClient_.boundStatus(); }
    QString referralBoundStatusText() const;
    // Comes from AccountFront, unlike the other referral values, which come from the client. It
    // also has a separate signal, referralBindingChanged, so emitting walletChanged alone does not
    // refresh it.
    bool referralBinding() const { return account_->referralBinding(); }
    bool qrActive() const { return cloudClient_.qrActive(); }
    QString qrImage() const { return cloudClient_.qrImage(); }
    QString qrStatus() const { return cloudClient_.qrStatus(); }

    // Returns nothing; the state of the sign-in shows in qrActive, qrImage and qrStatus, which
    // change together under qrChanged.
    Q_INVOKABLE void startWechatLogin();
    Q_INVOKABLE void cancelWechatLogin();
    Q_INVOKABLE void logoutAccount();
    Q_INVOKABLE void refreshAccount();
    Q_INVOKABLE void refreshUsageStats();
    Q_INVOKABLE void openAccountCenter();
    Q_INVOKABLE void openPricingPage();
    Q_INVOKABLE void copyInviteCode();
    Q_INVOKABLE void copyInviteLink();
    Q_INVOKABLE void bindInviteCode(const QString& code);
    Q_INVOKABLE void copyText(const QString& text);

    // ---- Chat front (forwarded to AgentRuns and ChatThreads) -----------------------------------
    // Prompts and their routes, the demonstrations, ask-card answers, runs of existing code and
    // retries. Every operation taking a message index does nothing for one outside messages.
    Q_INVOKABLE void sendPrompt(const QString& promptText) { runs_->sendPrompt(promptText); }
    Q_INVOKABLE void selectAiOption(int messageIndex, int optionIndex) {
        chat_->selectAiOption(messageIndex, optionIndex);
    }
    // Carries a list of indices and a free text in one call, where selectAiOption carries a single
    // index. Both forward to ChatThreads, which holds the card that is being answered.
    Q_INVOKABLE void submitAiAskSelection(int messageIndex, const QVariantList& selectedIndices,
                                          const QString& customText) {
        chat_->submitAiAskSelection(messageIndex, selectedIndices, customText);
    }
    Q_INVOKABLE void cancelAiAsk(int messageIndex) { chat_->cancelAiAsk(messageIndex); }
    // Addresses the capsule by id, which still fits after the shelf has been reordered. The
    // parameters default to an empty map and rememberParams to false, so a plain run does not ask
    // for its values to be kept.
    Q_INVOKABLE void runCapsuleById(const QString& capsuleId, const QVariantMap& overrideParams = {},
                                    bool rememberParams = false) {
        runs_->runCapsuleById(capsuleId, overrideParams, rememberParams);
    }
    // Addresses the capsule by position, so the result depends on the order at the moment of the
    // call. It also lacks the rememberParams choice; code that stores a reference for later should
    // keep the id and use runCapsuleById.
    Q_INVOKABLE void runCapsule(int capsuleIndex, const QVariantMap& paramValues = {}) {
        runs_->runCapsule(capsuleIndex, paramValues);
    }
    Q_INVOKABLE bool triggerShelfShortcut(const QString& shortcut) {
        return runs_->triggerShelfShortcut(shortcut);
    }
    Q_INVOKABLE void rerunMessageCode(int messageIndex) { runs_->rerunMessageCode(messageIndex); }
    // undoFirst has no default, so each caller has to decide whether the earlier result is undone
    // before the rerun. The index is a position in messages, as with rerunMessageCode.
    Q_INVOKABLE void rerunMessageCodeWithParams(int messageIndex, const QVariantMap& overrideParams,
                                                bool undoFirst) {
        runs_->rerunMessageCodeWithParams(messageIndex, overrideParams, undoFirst);
    }
    Q_INVOKABLE void retryErrorMessage(int messageIndex, bool textOnly) {
        runs_->retryErrorMessage(messageIndex, textOnly);
    }

    // ---- Plug-in deployment (operations the frame relies on) ----------------------------------
    Q_INVOKABLE void rescanAdobeHosts();
    Q_INVOKABLE void checkStartupAdapterState();
    Q_INVOKABLE bool requestUserConnect();
    // The list, the two counts, the summary texts and the Illustrator flags all notify through
    // installedHostsChanged. A scan should finish updating its results before that signal goes
    // out, so that a view never pairs a new list with old counts.
    QVariantList installedHosts() const;
    // Detected installs whose plug-in is older than the one this program carries.
    int adapterUpdateCount() const;
    Q_INVOKABLE bool installAdapterForHost(const QString& pluginsPath, const QString& packagePath,
                                           const QString& hostName);
    Q_INVOKABLE bool installAdapterToManualDir();
    Q_INVOKABLE bool deployMissingOrOutdatedAdapters();
    Q_INVOKABLE bool updateOutdatedAdapters();
    int adapterMissingCount() const;
    QString adapterUpdateSummary() const;
    QString adapterUpdateHostNames() const;
    bool hasDetectedIllustrator() const;
    bool hasInstalledIllustratorAdapter() const;
    Q_INVOKABLE bool uninstallAdapterForHost(const QString& pluginsPath, const QString& hostName);
    bool adapterDeploying() const;
    QString adapterDeployStatus() const;
    bool adapterDeployIsError() const;
    // The detected hosts and the plug-in deployment on them (desktop/deploy), made with the
    // frame's first scan.
    AdapterHosts& adapterHosts();

    // ---- Host link ----------------------------------------------------------------------------
    // HostLink owns the connection, the document summary and every plug-in call; the controller
    // forwards what the views and the chat use and relays its signals (ControllerHostLink.cpp).
    HostLink* hostLink() const { return hostLink_.get(); }
    Q_INVOKABLE void connectOrLaunchMockHost();
    // The host getters from here to runningAdapterVersion are defined out of line because HostLink
    // is only forward declared in this header. They share connectionChanged, so the labels must be
    // current when it fires.
    bool connected() const;
    QString hostLabel() const;
    QString engineLabel() const;
    QString runningAdapterVersion() const;
    QVariantList hostFonts() const;

    Q_INVOKABLE void refreshSnapshot();
    Q_INVOKABLE void undoLast();
    Q_INVOKABLE void redoLast();
    Q_INVOKABLE void rollbackPreviewSilent();
    Q_INVOKABLE void previewCanvasTarget(const QVariantMap& target, const QString& label,
                                         const QString& colorHex);
    Q_INVOKABLE void clearCanvasPreview();
    Q_INVOKABLE void clearHostOverlays();
    // Gives no result of its own. The outcome comes with capsulePreviewFinished, which names the
    // capsule, so a view that has moved on to another capsule can tell a late answer from its own.
    Q_INVOKABLE void previewCapsuleById(const QString& capsuleId, const QVariantMap& overrideParams,
                                        bool undoPrevious);
    // The parameter form was confirmed: its last preview stays, even while it still runs.
    Q_INVOKABLE void keepCapsulePreview();
    Q_INVOKABLE void pinCapsuleToControlBar(const QString& capsuleId);
    Q_INVOKABLE void toggleHostControlBar(bool visible);
    Q_INVOKABLE void registerCapsuleNativeMenu(const QString& capsuleId);
    // force has no default and must be given by each caller. The font list has its own signal,
    // hostFontsChanged, so connectionChanged alone does not make views re-read it.
    Q_INVOKABLE void refreshHostFonts(bool force);

    // The chat's host calls (HostLink has them all).
    void executeScriptAsync(const QString& code, const QVariantMap& params, const QString& transactionName,
                            unsigned timeoutMs, const QString& title, const QString& capsuleCode,
                            const QVariantList& schema, const QString& capsuleId,
                            const AgentRetryContext& retryContext, const QString& threadKey, bool undoFirst,
                            bool promptParamsOnClick);
    // Prompt, thread and picture all come in as arguments, so the run does not depend on what the
    // chat shows later. Inside the body the parameter pastedImageDataUrl hides the getter of the
    // same name; this-> is needed to reach the getter.
    void launchAgentForPrompt(const QString& prompt, const QString& threadId,
                              const QString& pastedImageDataUrl);
    // Takes the continuation as a callback, so the caller must not assume the snapshot is there
    // when this returns. What buildCard captures has to stay valid until it runs; capture values
    // rather than references to locals.
    void readCanvasTargetSnapshot(std::function<void()> buildCard);
    void clearAgentPreviewOverlayOnHost();

private:
    // The three functions from here on build the callback tables through which the parts reach the
    // controller. A part thus depends on a small table and not on this class, and a new need of a
    // part is met by extending its table.
    HostLinkHooks makeHostLinkHooks();
    ChatThreadsHooks makeChatThreadsHooks();
    AgentRunsHooks makeAgentRunsHooks();
    // Sets flag and hint in one call because busy and busyHint share busyChanged. Writing the
    // fields separately elsewhere would risk a busy view with the hint of an earlier operation.
    void setFrameBusy(bool busy, const QString& hint);

public:
    // ---- end of Host link ---------------------------------------------------------------------

    // ---- Spotlight shortcut -------------------------------------------------------------------
    // The saved global shortcut, bound to the window tracker's hotkey. Implemented in
    // SpotlightShortcut.cpp.
    Q_PROPERTY(QString spotlightShortcut READ spotlightShortcut NOTIFY spotlightShortcutChanged)
    Q_PROPERTY(QString spotlightShortcutError READ spotlightShortcutError NOTIFY spotlightShortcutChanged)
    Q_PROPERTY(bool spotlightShortcutActive READ spotlightShortcutActive NOTIFY spotlightShortcutChanged)

    QString spotlightShortcut() const { return spotlightShortcut_; }
    // None of the three shortcut properties has a WRITE function, so assigning to them from QML
    // fails. Changes go through setSpotlightShortcut, whose return value tells the recorder
    // whether the shortcut was taken, with the reason held apart from the shortcut text.
    QString spotlightShortcutError() const { return spotlightShortcutError_; }
    // Separate from the text because a saved shortcut keeps its text even when binding it fails at
    // start. A non-empty spotlightShortcut is therefore no proof that the hotkey works; views
    // should check this flag.
    bool spotlightShortcutActive() const;
    // The recorder of the home tab; saves on success, keeps the previous shortcut on failure.
    Q_INVOKABLE bool setSpotlightShortcut(const QString& shortcut);
    Q_INVOKABLE void clearSpotlightShortcutError();
    // Called once by main; re-applies the saved shortcut, keeping its text when it fails.
    void attachWindowTracker(SpotlightHotkey* tracker);

Q_SIGNALS:
    // Covers the text, the error and the active flag together. Clearing just the error still has
    // to emit it, or the message would stay on screen.
    void spotlightShortcutChanged();

public:
    // ---- end of Spotlight shortcut ------------------------------------------------------------

signals:
    // Frame
    void busyChanged();
    // One emission makes QML re-evaluate its bindings on all eight loop properties, including the
    // lists. While text is streaming this can happen often, so the getters behind it should stay
    // cheap.
    void loopStateChanged();
    void metricsChanged();
    void docSummaryChanged();
    void toastChanged();
    void accountChanged();
    // Covers balance, recharge level, ledger, spending and most referral values at once. Sign-in
    // state, name and avatar belong to accountChanged, so switching accounts needs both signals.
    void walletChanged();
    void usageLoadingChanged();
    void qrChanged();
    void referralBindingChanged();
    void referralBoundSucceeded();
    // A request to the views and not a property change. It is delivered to whoever is connected at
    // that moment and is not repeated for a view created later, so the receiving view has to exist
    // before it is emitted.
    void requestOpenLoginModal();
    void aiTranspilingChanged();
    void aiTranspileFinished(const QVariantMap& result);
    void requestOpenOnboarding();
    void requestFocusChatWindow();
    void actionExecuted();
    void connectionChanged();

    // Host link
    void capsulePreviewFinished(const QString& capsuleId, bool ok, const QString& error, bool onCanvas);
    void hostFontsChanged();

    // UI preferences, onboarding, utilities
    void quickChipsChanged();
    void shelfLayoutModeChanged();
    void autoStartChanged();
    void onboardingChanged();
    void requestSwitchToChatTab();
    void requestPrefillChatPrompt(const QString& promptText);
    void pastedImageChanged();
    // Also the signal for illustratorRunning. Illustrator starting or closing therefore has to
    // emit it even when the list of installed hosts is unchanged.
    void installedHostsChanged();
    void adapterDeployChanged();
    void requestOpenAdapterSetupDialog(const QString& reason);

    // Capsule library and chat threads
    void messagesChanged();
    void capsulesChanged();
    void shelfChanged();
    // Covers the lists of capsule threads and free chats as well as the active ids. Renaming or
    // deleting a session that is not on screen must emit it too, or the list keeps the old entry.
    void activeThreadChanged();
    void syncChanged();
    void iconGeneratingChanged();

private:
    void buildFrame();
    // Moves an unreadable ui_prefs.json out of the way and words what the designer is told at
    // the end of the start; `opened` tells a damaged file from one that would not open.
    void setUiPrefsFileAside(const QString& path, bool opened);
    AgentHostHooks makeAgentHostHooks();
    ImageGenHostHooks makeImageGenHostHooks();
    void connectSignals();
    void connectAgentSignals();
    void startTimers();
    void makeAccountFront();
    void handleLoginSucceeded(const QString& welcomeNotice);
    // The shelf's file troubles (kept-aside files, refused saves) as one error toast; true when
    // there were any.
    bool showShelfNotices();
    // The seams to the cloud client for the sync requests and the icon request; each answers
    // done exactly once on the GUI thread.
    using CloudJsonDone = std::function<void(bool ok, const QString& message, const QJsonObject& json)>;
    void requestIconFromModel(const QString& name, const QString& description, const QString& code,
                              CloudJsonDone done);
    void showShelfToast(const QString& message);
    void makeShelfFront();
    void makeLegacyImport();
    void makeOnboarding();

    // The facilities this controller runs on; first, so they outlive everything below.
    ControllerPlatform platform_;

    // Members in construction order; destruction runs in the reverse order. Every concern of the
    // controller reads and writes them on the GUI thread, except where noted.
    // The connection to the host and what its workers share; destroyed last, after every part
    // that may still call the host through it.
    std::unique_ptr<HostLink> hostLink_;
    ShelfStore shelfStore_;
    // The shelf's operations and published rows, on the store above.
    std::unique_ptr<ShelfFront> shelfFront_;
    QString preferencesPath_;
    CloudAccountClient cloudClient_;
    LlmClient llmClient_;
    std::unique_ptr<AccountFront> account_;
    std::unique_ptr<ShelfCloudSync> cloudSync_;
    std::unique_ptr<AgentHarness> agentHarness_;
    std::unique_ptr<ImageGenManager> imageGen_;
    std::unique_ptr<AppUpdater> appUpdater_;
    std::unique_ptr<LegacyImport> legacyImport_;
    // The chat threads, made once the shelf is read; the runs, once the agent loop exists.
    std::unique_ptr<ChatThreads> chat_;
    std::unique_ptr<AgentRuns> runs_;
    bool busy_ = false;
    QString busyHint_;
    QString lastToast_;
    bool lastToastIsError_ = false;
    // The notice not yet closed or timed out, empty when none.
    QString heldNotice_;
    // The held notice as its toast tells it: its first lines and how many more there are.
    QString heldNoticeText() const;
    // The held notice, when one is left, takes the toast's place; otherwise the toast goes.
    void showHeldNoticeOrClearToast();
    std::unique_ptr<AdapterHosts> adapterHosts_;
    bool quickChipsVisible_ = true;
    QStringList quickChips_ = defaultQuickChips();
    QString shelfLayoutMode_ = QStringLiteral("vertical");
    QString spotlightShortcut_;
    // False when ui_prefs.json could not be read nor moved aside: a save would replace the
    // designer's settings with what this run holds.
    bool uiPrefsSavable_ = true;
    // What the start tells of a ui_prefs.json set aside or left unread; empty when nothing.
    QString uiPrefsNotice_;
    // The object last read from the file. Saves start from it, so keys this build does not know
    // (a newer version's settings) outlive a run of an older build.
    QJsonObject uiPrefsStored_;
    QString spotlightShortcutError_;
    SpotlightHotkey* windowTracker_ = nullptr; // not owned; set by attachWindowTracker
    std::unique_ptr<Onboarding> onboarding_;
};

} // namespace tesk::desktop
