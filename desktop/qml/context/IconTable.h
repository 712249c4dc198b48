#pragma once
// The built-in icons' path data by name, for the items that draw them in C++: a view binding
// its icon to the script table's function ran in the engine's interpreter at every window
// start, where an item given the icon's name looks it up itself with no binding at all. The
// names and paths are read from that script when the program is configured (the build writes
// them into a table here), so the two cannot differ.

#include <QString>
#include <QStringView>

namespace tesk::desktop::icons {

// The path data of the built-in icon of that name, "" for a name the table lacks (compared
// whole, letter case significant), as the script's pathOf gives it. The text is the table's
// own, not a copy.
QString builtInPath(QStringView name);
// How many icons the table holds.
int builtInCount();

} // namespace tesk::desktop::icons
