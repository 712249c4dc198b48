#pragma once
// What the rest of the program asks about installed and running Illustrators.

#include <QString>
#include <QVariantList>

namespace tesk::desktop {

// An Illustrator.exe process is running.
bool isIllustratorRunning();

// The executable image of a running Illustrator.exe process, or empty.
QString runningIllustratorImagePath();

// The Illustrator executable to open a file with (see the rule in the implementation);
// native separators; empty when there is none.
QString preferredIllustratorExecutable(const QVariantList& hosts);
// The same rule with the running process's image path given (empty: none runs).
QString preferredIllustratorExecutable(const QVariantList& hosts, const QString& runningImagePath);

} // namespace tesk::desktop
