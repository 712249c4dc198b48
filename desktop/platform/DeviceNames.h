#pragma once
// Names that open a device instead of a file on Windows, whatever folder or extension they
// carry ("NUL.png" writes nowhere and reads nothing). Every name the program takes from outside
// and makes a file or folder of is checked against them, on every system: the files travel.

#include <QString>

namespace tesk::platform {

// One component of a path (no separators): CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$,
// COM0–COM9 and LPT0–LPT9 in any letter case, alone or before a dot, blanks before the dot
// ignored as Windows ignores them.
bool isWindowsDeviceName(const QString& component);

} // namespace tesk::platform
