/*
 * Sorts a host reply by class first and reads its fields only when it holds a result. An
 * evaluation without one returns with replied false and the reason in ipcError, which keeps a
 * failed exchange apart from a script that ran and reported its own error. Nothing is shared
 * between calls, so each outcome depends on its arguments alone.
 */
#include "controller/HostReply.h"
#include "controller/JsonVariant.h"

namespace tesk::desktop {

HostEvalOutcome evalOutcomeFromReply(const std::optional<nlohmann::json>& reply,
                                     const std::string& transportError, double roundTripMs) {
    HostEvalOutcome out;
    out.roundTripMs = roundTripMs;
    switch (classifyHostReply(reply)) {
    case HostReplyClass::NoReply:
        out.ipcError = hostTransportErrorText(transportError);
        return out;
    // A reply did arrive, so the transport error is not used. The more exact not-started text
    // wins; the general invalid-reply text fills in when that is empty.
    case HostReplyClass::NoResult: {
        const QString notStarted = notStartedInTimeText(reply);
        out.ipcError = notStarted.isEmpty() ? kHostInvalidReplyText : notStarted;
        return out;
    }
    case HostReplyClass::Result:
        break;
    }
    // The dereference relies on the switch: both other classes have returned by now.
    const nlohmann::json& r = *hostReplyResult(reply);
    out.replied = true;
    out.ok = jsonBoolAt(r, "ok", false);
    out.timedOut = jsonBoolAt(r, "timedOut", false);
    out.rolledBack = jsonBoolAt(r, "rolledBack", false);
    out.elapsedMs = jsonDoubleAt(r, "elapsedMs", 0);
    out.error = jsonTextAt(r, "error");
    out.logs = jsonTextList(jsonAt(r, "logs"));
    if (const auto* v = jsonAt(r, "value")) out.value = jsonToVariant(*v);
    if (const auto* s = jsonAt(r, "summary")) out.summary = jsonToVariantMap(*s);
    return out;
}

HostUndoOutcome undoOutcomeFromReply(const std::optional<nlohmann::json>& reply) {
    HostUndoOutcome out;
    const auto* r = hostReplyResult(reply);
    // A missing result gives the default record, with ok false and no text saying why.
    if (!r) return out;
    out.ok = jsonBoolAt(*r, "ok", false);
    out.undoneTransaction = jsonTextAt(*r, "undoneTransaction");
    if (const auto* s = jsonAt(*r, "summary")) out.summary = jsonToVariantMap(*s);
    return out;
}

HostEvalOutcome notConnectedEvalOutcome() {
    HostEvalOutcome out;
    out.ipcError = kHostNotConnectedText;
    return out;
}

HostEvalOutcome replacementNotSentOutcome(const QString& message, bool connectionLost) {
    HostEvalOutcome out;
    out.ipcError = message;
    out.previousKept = !connectionLost;
    return out;
}

} // namespace tesk::desktop
