/*
 * Turns the error of a script outcome into the text shown, without touching how the script runs.
 * withImageScriptErrorText wraps the evaluation hook, imageScriptFailureText words time-outs from
 * the two flags, and imageScriptErrorText handles the remaining errors.
 */
#include "imagegen/ImageScriptErrorText.h"

#include "platform/HostScriptErrorText.h"

#include <utility>

namespace tesk::desktop {

QString imageScriptErrorText(const QString& error) {
    static const QString kPlainErrorName = QStringLiteral("Error: ");
    // A host interface Illustrator withheld, and the plug-in's other fixed English sentences,
    // read as everywhere else a script runs.
    if (const QString told = hostScriptErrorShownText(error); told != error) return told;
    // The match is on the exact prefix: "Error: 画板为空" becomes "画板为空", while "TypeError: x" does
    // not start with it and comes back unchanged.
    if (!error.startsWith(kPlainErrorName)) return error;
    const QString message = error.mid(kPlainErrorName.size()).trimmed();
    return message.isEmpty() ? error : message;
}

QString imageScriptFailureText(const HostEvalOutcome& outcome) {
    if (outcome.timedOut) return outcome.rolledBack ? kImageScriptTimedOutText : kImageScriptTimedOutKeptText;
    return imageScriptErrorText(outcome.error);
}

EvalInHostFn withImageScriptErrorText(EvalInHostFn evalInHost) {
    if (!evalInHost) return evalInHost;
    return [evalInHost = std::move(evalInHost)](const QString& code, const QVariantMap& params,
                                                const QString& transactionName, std::uint32_t timeoutMs,
                                                bool undoPrevious, HostEvalDone done) {
        evalInHost(code, params, transactionName, timeoutMs, undoPrevious,
                   [done = std::move(done)](const HostEvalOutcome& outcome) {
                       if (!done) return;
                       // The outcome arrives const, so a copy takes the new text. The wording is
                       // worked out from the untouched original, and the other fields go on as
                       // they came.
                       HostEvalOutcome shown = outcome;
                       shown.error = imageScriptFailureText(outcome);
                       done(shown);
                   });
    };
}

} // namespace tesk::desktop
