#pragma once
// What the rest of the program asks about installed and running Illustrators.

#include "platform/IllustratorProcess.h"

#include <QString>
#include <QVariantList>

namespace tesk::desktop {

// The Illustrator executable to open a file with (see the rule in the implementation);
// native separators; empty when there is none.
QString preferredIllustratorExecutable(const QVariantList& hosts);
// The same rule with the running process's image path given (empty: none runs).
QString preferredIllustratorExecutable(const QVariantList& hosts, const QString& runningImagePath);

} // namespace tesk::desktop
