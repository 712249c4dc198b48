#pragma once
// The ask card "which object is the die line": up to four objects of the document summary as
// options that point at the canvas, or a notice when the summary holds no object. Pure.

#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop {

struct CanvasTargetCard {
    QVariantMap message;
    bool hasCandidates = false; // the card (true) or the empty-canvas notice (false)
};

// sceneObjects: the summary's list, in its own order; the first four are taken as they come.
CanvasTargetCard buildCanvasTargetCard(const QVariantList& sceneObjects);

} // namespace tesk::desktop
