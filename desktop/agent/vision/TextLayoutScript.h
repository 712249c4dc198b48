#pragma once
// The JavaScript fragment that the inspection and post-run capture scripts share: rounding to
// 0.01 (r2) and the text layout analysis (analyzeTexts: rows, cells, columns) with the
// summary the inspection script reports (summarizeTexts).

#include <QString>

namespace tesk::desktop {

// r2 alone.
const QString& roundingScriptFragment();
// r2, analyzeTexts and summarizeTexts.
const QString& textLayoutScriptFragment();

} // namespace tesk::desktop
