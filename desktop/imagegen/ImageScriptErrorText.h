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

// The evaluation hook whose outcomes carry the error as imageScriptErrorText words it; an empty
// hook stays empty, so that the manager still sees there is no host to reach.
EvalInHostFn withImageScriptErrorText(EvalInHostFn evalInHost);

} // namespace tesk::desktop
