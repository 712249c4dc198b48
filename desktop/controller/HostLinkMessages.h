#pragma once
// The requests the host link builds and the replies it reads, as plain functions of their inputs,
// so that every field rule can be checked without a running host.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tesk::desktop {

// ----- manifest --------------------------------------------------------------------------------
struct HostManifestInfo {
    bool isMock = false;
    QString hostName;       // the manifest's hostName, "TESK Host" when missing
    QString hostLabel;      // "模拟画板" for a mock, else hostName
    QString engineLabel;    // engine, "quickjs-ng" when missing
    QString adapterVersion; // empty for a mock
};
HostManifestInfo readHostManifest(const nlohmann::json& manifest);
inline const QString kMockHostLabel = QStringLiteral("模拟画板");
inline const QString kDisconnectedHostLabel = QStringLiteral("未连接");

// ----- script evaluation ---------------------------------------------------------------------
inline const char* const kReadOnlyMarker = "__teskReadOnly";
bool paramsAreReadOnly(const QVariantMap& params);
// The evaluation hook's runtime.eval params: code, params (marker kept), transactionName,
// timeoutMs and readOnly, and unless read-only contentSignature true (the plug-in adds the
// document's fingerprint to the reply only when asked, since it walks the whole document).
nlohmann::json buildEvalParams(const QString& code, const QVariantMap& params, const QString& transactionName,
                               std::uint32_t timeoutMs, bool readOnly);
// The chat's runs send the same keys without readOnly.
nlohmann::json buildScriptRunParams(const QString& code, const QVariantMap& params,
                                    const QString& transactionName, std::uint32_t timeoutMs);

// What the undo sent before a replacing evaluation came to. The evaluation goes out when the undo
// took a step back, or when the host says its history is empty (the designer already undid the
// result by hand, so there is nothing left to pile onto). An undo that failed with steps still on
// the stack, or no usable reply at all, stops it: the new result would otherwise land on the one
// it was meant to replace (two die-cut lines where the designer asked for one).
struct UndoFirstOutcome {
    bool mayRun = false;
    bool undone = false;  // the undo took a step back (not only found the history empty)
    bool replied = false; // false: no reply at all (pipe gone, time-out, reply not JSON)
    // The host refused the undo: the document changed after the check that found our step on top.
    bool changedSinceCheck = false;
    QString message; // for the designer; empty when the evaluation may run
};
// What an undo meant to take back one of our steps carries from the check that found the step on
// top. Checking and undoing are two requests: the designer (or another run) may land a step
// between them, so the host is told what the check saw and undoes only while it still holds.
struct UndoGuard {
    nlohmann::json expect; // null: nothing was checked, the undo goes as it always did
    QString keptMessage;   // for the designer when the host refuses: our step was kept
};
// The expectation of an undo from the fresh snapshot in which the step was found on top.
nlohmann::json undoExpectation(const nlohmann::json& snapshot);
// runtime.undo's params: {} without an expectation (what a host that checks nothing is sent too).
nlohmann::json buildUndoParams(const UndoGuard& guard);
// keptMessage is the message when the host refused the undo for a change after the check.
UndoFirstOutcome readUndoFirstReply(const std::optional<nlohmann::json>& reply,
                                    const std::string& transportError, const QString& keptMessage = {});

// What became of the step an undo first took back. An evaluation that then does not succeed
// (failed, timed out, refused or unanswered) leaves the document without that step, though the
// designer asked to replace it, not to lose it: it is redone, and only then is the run reported.
struct UndoneStep {
    bool undone = false;                   // the undo took a step back
    bool restored = false;                 // a redo after the evaluation brought it back
    bool redoFoundNothing = false;         // that redo was answered: nothing was left to redo
    std::optional<nlohmann::json> summary; // the redo's document snapshot
    bool lostAfter(bool evaluationSucceeded) const { return undone && !evaluationSucceeded && !restored; }
};
// Whether an evaluation reply is a result with ok true.
bool evaluationSucceeded(const std::optional<nlohmann::json>& reply);

// ----- capsule preview ---------------------------------------------------------------------
// Where the last preview stands when the parameter form closes, read from the snapshot of its
// own reply and a fresh one. Illustrator names no entry of its undo history, so the preview is
// taken to be the last step only when the history is as deep as the preview left it (or, full,
// one fewer with nothing to redo) and the document still looks as it did then; anything else (a step of the
// designer's, an agent's script, the preview undone and another step made, another document) means an undo
// would take back work that is not the preview's.
enum class PreviewStanding {
    LastStep, // the undo takes back the preview
    Undone,   // no longer in the document (undone by hand, or its document closed)
    Covered,  // other work came after it (or another document is current): it stays
    Unread,   // no snapshot came: it stays, since nothing says what the undo would take back
};
// Whether the preview's snapshot carries the history depth the check needs (a host that does not
// count its undo steps leaves nothing to compare: the undo is then sent as before).
bool previewStepCounted(const nlohmann::json& previewSummary);
PreviewStanding previewStanding(const nlohmann::json& previewSummary, const nlohmann::json* now);
// Whether a successful preview's reply shows it made an undo step: a run that changes nothing
// leaves none, so undoing "it" would take back the step before. True unless the plug-in told the
// history's depth before the run and the depth after is no greater.
bool previewMadeStep(const nlohmann::json& evalResult);
// What the designer reads when a closing form leaves its preview in the document (Covered or Unread).
QString previewKeptMessage(PreviewStanding standing, const QString& stepName);
// Why a run meant to replace the previous script's step did not go (Covered or Unread): that step
// was kept, since an undo would take back work done after it; for the designer and the model.
QString replacedStepKeptMessage(PreviewStanding standing, const QString& stepName);

// ----- event poll ------------------------------------------------------------------------------
inline constexpr int kEventPollMaxCount = 16;
// queueId goes along only when known: an older plug-in reads no more than afterSeq.
nlohmann::json buildEventPollParams(std::int64_t afterSeq, const std::string& queueId = {});

struct HostEventBatch {
    std::int64_t latestSeq = 0;
    std::string queueId;    // the plug-in's name for its queue; empty from an older plug-in
    bool hasEvents = false; // a batch without events posts nothing
    bool refresh = false;
    QString toast;
    bool toastIsError = false;
    // What stays on view until the designer has seen it: a later toast of the same batch or of
    // another part of the program does not take its place.
    QString notice;
};
HostEventBatch readEventPollResult(const nlohmann::json& result, std::int64_t afterSeq);

// ----- overlays and highlight -----------------------------------------------------------------
inline const char* const kAgentPreviewLayerId = "__tesk_agent_preview";
nlohmann::json buildHighlightRequest(const QVariantMap& target, const QString& label,
                                     const QString& colorHex);
nlohmann::json buildHighlightClearRequest();
nlohmann::json buildOverlayClearRequest(const QString& layerId);

struct HostPreviewOutcome {
    bool ok = false;
    QString message;
};
HostPreviewOutcome readOverlaySetReply(const std::optional<nlohmann::json>& reply,
                                       const std::string& transportError);

// ----- capsule preview ------------------------------------------------------------------------
inline constexpr unsigned kCapsulePreviewDefaultTimeoutMs = 5000;
nlohmann::json buildCapsulePreviewRequest(const QVariantMap& capsule, const QVariantMap& effectiveParams,
                                          const QVariantMap& overrideParams);

// ----- control bar and menus ------------------------------------------------------------------
// The title a pin or a menu entry shows: displayName when the detail has that key, else name.
QString capsuleTitle(const QVariantMap& detail);
nlohmann::json buildControlBarGroup(const QString& capsuleId, const QVariantMap& detail);
nlohmann::json buildMenuItem(const QString& capsuleId, const QVariantMap& detail);
// True only for a "result" object whose ok is true.
bool replyResultOk(const std::optional<nlohmann::json>& reply);

// ----- fonts ----------------------------------------------------------------------------------
nlohmann::json buildFontListRequest();
QVariantList readFontListReply(const std::optional<nlohmann::json>& reply);

} // namespace tesk::desktop
