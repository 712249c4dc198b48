#pragma once
// The prompt and code classifiers the checks of this folder consult.

#include <QString>

namespace tesk::desktop {

bool isScaleOrArrayIntent(const QString& prompt);

} // namespace tesk::desktop
