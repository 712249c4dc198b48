#pragma once
// Whether an Illustrator process runs, and which executable it was started from. One
// implementation per platform reads the process list.

#include <QString>

namespace tesk::desktop {

// An Illustrator.exe process is running.
bool isIllustratorRunning();

// The executable image of a running Illustrator.exe process, or empty.
QString runningIllustratorImagePath();

} // namespace tesk::desktop
