#pragma once
// The records in which script evaluations and host undos reach the agent loop, image
// generation and the other domains that run scripts in the host. Illustrator with the plug-in
// is one of the platforms the program runs against; the host link above implements the calls
// and fills these records, and the domains below it take them through the call types here.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>

namespace tesk::desktop {

struct HostEvalOutcome {
    bool replied = false; // the plug-in answered with a "result" object
    QString ipcError;     // why there is no result; empty when replied
    bool ok = false;
    bool timedOut = false;
    bool rolledBack = false;
    double elapsedMs = 0;   // engine time inside the plug-in
    double roundTripMs = 0; // measured here, an undo sent before the evaluation included
    QString error;
    QStringList logs;
    QVariant value;
    QVariantMap summary;
    // Undo first only. Whether the undo took a step back, and, when the evaluation then did not
    // succeed, whether a redo brought that step back, so that the document is as it was before the
    // request (summary is then the redo's).
    bool undidPrevious = false;
    bool previousRestored = false;
    // The redo that was to bring the step back found nothing to redo: Illustrator's history no
    // longer holds it, so pressing redo there cannot bring it back either.
    bool redoFoundNothing = false;
    // Undo first only: nothing ran and the previous step is still in the document, while the host
    // answers (other work came after the step, so the undo would take that back, or Illustrator
    // answered without undoing it); ipcError says so and what to do. A lost connection leaves it
    // false: that is a reply that never came.
    bool previousKept = false;
};

// The step undone to make room for an evaluation that did not succeed is still missing.
inline bool previousStepLost(const HostEvalOutcome& o) {
    return o.undidPrevious && !(o.replied && o.ok) && !o.previousRestored;
}

struct HostUndoOutcome {
    bool ok = false;
    QString undoneTransaction;
    QVariantMap summary;
    // Why nothing was undone, when the undo was withheld because the last step is not ours.
    QString refusal;
};

// Texts of the outcomes that did not come from the script.
inline const QString kHostInvalidReplyText = QStringLiteral("宿主返回了无效响应");
inline const QString kHostNotConnectedText = QStringLiteral("未连接设计软件");
// Added to the failure of a replacing run whose undone step could not be redone.
inline const QString kPreviousStepLostText =
    QStringLiteral("注意：执行前为替换而撤回的上一步结果未能自动恢复，画板上现已没有它；可在 Illustrator "
                   "中按「编辑 > 重做」（Ctrl+Shift+Z）尝试找回。");
// The same when Illustrator said there was nothing left to redo: sending the designer to redo
// would be a dead end.
inline const QString kPreviousStepGoneText =
    QStringLiteral("注意：执行前为替换而撤回的上一步结果未能自动恢复，画板上现已没有它，Illustrator "
                   "的重做记录中也已没有它；如仍需要，请重新执行上一步。");

inline const QString& previousStepLostNote(bool redoFoundNothing) {
    return redoFoundNothing ? kPreviousStepGoneText : kPreviousStepLostText;
}

// Added, for the model, to the failure of a replacing run whose undone step was brought back: the
// earlier result is on the board again, so a fix made without the undo would pile up on it.
inline const QString kPreviousStepRestoredText = QStringLiteral(
    "替换前撤回的上一步结果已自动恢复，仍在画板上；修正后如仍要替换它，请再次设置 undoPrevious: true。");

using HostEvalDone = std::function<void(const HostEvalOutcome&)>;
using HostUndoDone = std::function<void(const HostUndoOutcome&)>;

// Asked before a host call, whether the host can be reached: then(true) at once while it is
// connected; while a reconnect to the plug-in is under way or can be started, then(connected)
// once it has ended; then(false) at once when there is no host to reach. The window never waits
// for the connect, so the caller goes on in then.
using EnsureHostConnectedFn = std::function<void(std::function<void(bool connected)> then)>;

// One script evaluation in the host; every domain that runs scripts takes this type.
using EvalInHostFn =
    std::function<void(const QString& code, const QVariantMap& params, const QString& transactionName,
                       std::uint32_t timeoutMs, bool undoPrevious, HostEvalDone done)>;

} // namespace tesk::desktop

Q_DECLARE_METATYPE(tesk::desktop::HostEvalOutcome)
Q_DECLARE_METATYPE(tesk::desktop::HostUndoOutcome)
