#pragma once
// What the rest of the program asks about installed and running Illustrators.

#include <QString>
#include <QVariantList>

namespace tesk::desktop {

// The Illustrator executable to open a file with (see the rule in the implementation), given
// the running Illustrator's image path (empty: none runs); native separators; empty when there
// is none.
QString preferredIllustratorExecutable(const QVariantList& hosts, const QString& runningImagePath);

} // namespace tesk::desktop
