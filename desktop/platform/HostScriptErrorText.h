#pragma once
// A script error of the plug-in as the designer reads it. Every domain that runs scripts in
// Illustrator (the agent, the image tab, capsule runs from the shelf) shows it through this one
// text; it lives here, next to the outcome records, below all of them.

#include <QString>

namespace tesk::desktop {

// What the designer is told of a run the plug-in's watchdog stopped: the plug-in rolled it back.
inline const QString kHostScriptTimedOutText = QStringLiteral("执行超时，已自动中断并恢复画板原状。");

// The plug-in names a host interface Illustrator did not hand out in English ("InternalError:
// Art suite unavailable"); that one becomes a Chinese text that says what to do, with the
// plug-in's own words kept in brackets for the model and for support. Other errors are returned
// unchanged.
QString hostScriptErrorText(const QString& error);

// The same for a toast, a card or a step the designer reads, where the model is not the
// reader: the watchdog's English sentence ("Script execution timed out after 5000 ms
// (watchdog interrupted)"), wherever it stands in the text, becomes kHostScriptTimedOutText.
// The model keeps the plug-in's sentence, with the run's timedOut flag beside it. The plug-in's
// fixed English sentences that stand alone (no application context, an exception without a text)
// and a failure without any text are told in Chinese, their words kept in brackets.
QString hostScriptErrorShownText(const QString& error);

// The closing text of a script run that failed, as the chat's card and the toast show it: a
// run the watchdog stopped, one the plug-in rolled back (with its error), or the error alone.
QString hostScriptFailureText(bool timedOut, bool rolledBack, const QString& error);

} // namespace tesk::desktop
