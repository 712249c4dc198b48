#pragma once
// A script error of the plug-in as the designer reads it. Every domain that runs scripts in
// Illustrator (the agent, the image tab, capsule runs from the shelf) shows it through this one
// text; it lives here, next to the outcome records, below all of them.

#include <QString>

namespace tesk::desktop {

// The plug-in names a host interface Illustrator did not hand out in English ("InternalError:
// Art suite unavailable"); that one becomes a Chinese text that says what to do, with the
// plug-in's own words kept in brackets for the model and for support. Other errors are returned
// unchanged.
QString hostScriptErrorText(const QString& error);

} // namespace tesk::desktop
