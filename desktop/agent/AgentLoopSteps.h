#pragma once
// The Chinese label of each tool as the live banner and the closing message show it.

#include <QString>

namespace tesk::desktop {

// The label of a tool name (exact, case-sensitive); any other name is its own label.
QString toolDisplayLabel(const QString& toolName);

} // namespace tesk::desktop
