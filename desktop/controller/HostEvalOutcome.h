#pragma once
// The records in which script evaluations and host undos reach the agent loop and image
// generation, and how a worker fills them from a reply.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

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
};

struct HostUndoOutcome {
    bool ok = false;
    QString undoneTransaction;
    QVariantMap summary;
};

// Texts of the outcomes that did not come from the script.
inline const QString kHostInvalidReplyText = QStringLiteral("宿主返回了无效响应");
inline const QString kHostNotConnectedText = QStringLiteral("未连接设计软件");

// Fills an outcome from what call returned; transportError is call's error text for a missing reply.
HostEvalOutcome evalOutcomeFromReply(const std::optional<nlohmann::json>& reply,
                                     const std::string& transportError, double roundTripMs);

HostUndoOutcome undoOutcomeFromReply(const std::optional<nlohmann::json>& reply);

// The outcome handed at once to a caller whose host cannot be connected.
HostEvalOutcome notConnectedEvalOutcome();

} // namespace tesk::desktop

Q_DECLARE_METATYPE(tesk::desktop::HostEvalOutcome)
Q_DECLARE_METATYPE(tesk::desktop::HostUndoOutcome)
