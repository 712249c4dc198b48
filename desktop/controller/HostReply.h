#pragma once
// How a worker reads what NamedPipeClient::call gave back: the three reply classes and typed
// lookups with defaults, so that a reply of an unexpected shape never ends the process.

#include "platform/HostEvalOutcome.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tesk::desktop {

enum class HostReplyClass {
    Result,   // a JSON object with "result"
    NoResult, // a reply without "result" (a JSON-RPC error, or any other shape)
    NoReply,  // call returned nothing: not connected, write or read failed, reply not JSON
};

HostReplyClass classifyHostReply(const std::optional<nlohmann::json>& reply);

// The value of "result", or nullptr when the reply is not of the Result class.
const nlohmann::json* hostReplyResult(const std::optional<nlohmann::json>& reply);

// Typed lookups on an object: a missing key, a value of another type or a holder that is not an
// object all give the default.
bool jsonBoolAt(const nlohmann::json& object, const char* key, bool fallback);
double jsonDoubleAt(const nlohmann::json& object, const char* key, double fallback);
std::int64_t jsonIntAt(const nlohmann::json& object, const char* key, std::int64_t fallback);
QString jsonTextAt(const nlohmann::json& object, const char* key, const QString& fallback = {});
bool jsonHas(const nlohmann::json& object, const char* key);
// The member itself, or nullptr.
const nlohmann::json* jsonAt(const nlohmann::json& object, const char* key);

// The entries of a "logs" array as texts, in order; an entry that is not a string keeps its
// compact JSON text so that nothing the script logged is dropped. Not an array: empty.
QStringList jsonTextList(const nlohmann::json* array);

// What the designer reads when the plug-in took a request back unrun because Illustrator's main
// thread did not take it in time (a dialog left open); empty for any other reply.
QString notStartedInTimeText(const std::optional<nlohmann::json>& reply);

// What the designer reads when a call got no reply: the client's own texts are for the log, so
// each is told in Chinese with what became of the step and what to do, the client's text kept in
// brackets. Any other text (the time-out's, already the designer's) comes back as it is.
QString hostTransportErrorText(const std::string& transportError);
// The same cut down to why, for a sentence that already says what became of the step.
QString hostTransportReason(const std::string& transportError);

// Fills an outcome from what call returned; transportError is call's error text for a missing reply.
HostEvalOutcome evalOutcomeFromReply(const std::optional<nlohmann::json>& reply,
                                     const std::string& transportError, double roundTripMs);

HostUndoOutcome undoOutcomeFromReply(const std::optional<nlohmann::json>& reply);

// The outcome handed at once to a caller whose host cannot be connected.
HostEvalOutcome notConnectedEvalOutcome();

// A replacing evaluation that never went out. While the host answers (it refused the undo, or the
// check found other work on the previous step) the connection stands and the previous step is
// kept: the caller may go on without the undo. A connection lost on the way is a transport
// failure, as a reply that never came.
HostEvalOutcome replacementNotSentOutcome(const QString& message, bool connectionLost);

// Why a replacement did not go out when the check before its undo lost the connection.
inline const QString kReplacementCheckLostText =
    QStringLiteral("与 Illustrator 的连接在撤回上一步之前中断：上一步没有被撤回，新的脚本没有执行。");
// Why a preview did not go when the check before the undo of the previous one lost the connection.
inline const QString kPreviewCheckLostText = QStringLiteral(
    "与 Illustrator "
    "的连接在撤销上一次预览之前中断：上一次预览没有被撤销，新的预览没有执行。请重新连接后再调整参数。");

// Decimal text of a request id, as the JSON-RPC id of the desktop program's requests.
std::string requestIdText(std::int64_t id);

} // namespace tesk::desktop
