#pragma once

#include <QString>

namespace tesk::desktop {

// The program's own version: the update check compares releases with it, the start-up toast,
// the log's first line, the tray's tooltip and the diagnostics name it. One place, so that a
// release changes it once.
inline const QString kAppVersion = QStringLiteral("0.9.4");

} // namespace tesk::desktop
