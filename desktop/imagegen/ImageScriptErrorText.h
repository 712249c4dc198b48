#pragma once
// How the failure of an image script reads in the image tab's toasts.

#include "platform/HostEvalOutcome.h"

#include <QString>

namespace tesk::desktop {

// The image scripts stop with a plain Error whose message is the Chinese text for the designer;
// the plug-in reports it with the engine's type name in front ("Error: "), which means nothing to
// the designer in a toast. Other error types are faults of a script and keep their name, and a
// plain Error without a message keeps its name too, so that something is shown.
QString imageScriptErrorText(const QString& error);

// What the designer reads of an image script that ran out of its time in Illustrator: the
// plug-in's own words are English and speak of its watchdog, while the designer needs to know
// whether the canvas is as it was and what to try.
inline const QString kImageScriptTimedOutText =
    QStringLiteral("Illustrator 处理超时，已自动中断并恢复画板原状；请等 Illustrator 空闲后重试");
inline const QString kImageScriptTimedOutKeptText = QStringLiteral(
    "Illustrator 处理超时，已自动中断，部分改动可能仍留在画板上；请检查画板，等 Illustrator 空闲后重试");

// The error of one outcome as the image tab shows it: a time-out in the texts above, any other
// failure as imageScriptErrorText words it.
QString imageScriptFailureText(const HostEvalOutcome& outcome);

// The evaluation hook whose outcomes carry the error as imageScriptErrorText words it; an empty
// hook stays empty, so that the manager still sees there is no host to reach.
EvalInHostFn withImageScriptErrorText(EvalInHostFn evalInHost);

} // namespace tesk::desktop
