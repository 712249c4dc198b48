#pragma once
// How the plain path reads a failed or odd model reply so that it can recover instead of
// showing an error: an empty answer, an answer cut at the output limit, and a gateway that
// refused or emptied the images of the request. Pure functions of the reply.

#include "cloud/LlmClient.h"

namespace tesk::desktop {

// The service says the model gave nothing back (the client's "EMPTY_CONTENT" counts).
bool looksEmptyReply(const LlmCompletionResult& result);

// The answer was cut at the output limit.
bool looksTruncatedReply(const LlmCompletionResult& result);

// A failed reply: the gateway refused the image parts. A successful one: a chat answer in
// which the model complains that it received an empty object, which is what image parts
// turn into when a gateway strips them.
bool analyzeLegacyReply(const LlmCompletionResult& result);

// The title of the error message a failed model call ends with, by the service's code: an
// exhausted balance and a prompt longer than the model reads each have their own, every other
// failure is a cloud notice (which the chat feed always offers to retry).
QString modelFailureTitle(const QString& code);

// Whether sending the same request again may succeed: not with an exhausted balance, and not
// with a prompt longer than the model reads, which the service refuses every time.
bool modelFailureMayPassOnRetry(const QString& code);

// The reviewer's verdict on a change, as both paths read its "passed": a missing key passes, a
// boolean is itself, anything else passes only when its text is "true". A reviewer that writes
// "false", "no" or 0 has not passed the change, on either path.
bool reviewVerdictPassed(const QJsonObject& verdict);

} // namespace tesk::desktop
