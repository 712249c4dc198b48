#pragma once
// The read-only scripts that rasterise part of the canvas inside Illustrator: the capture of the
// capture tool (with the numbered marks), the capture after a script run for its verification
// (with text statistics), and the picture taken before a change for the pixel test. Each reads
// its inputs from the plug-in's `params` and returns one JSON object.

#include <QString>

namespace tesk::desktop {

const QString& captureVisualScript();
const QString& resultCaptureScript();
const QString& diffBaselineCaptureScript();

} // namespace tesk::desktop
