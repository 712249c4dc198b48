#pragma once
// Turns the service's outpainted canvas into print bleed. The returned picture is resampled so
// that its artwork lands on ours and its frame spans the artwork grown by the bleed; our own
// artwork pixels replace the generated middle, a blended seam hides any colour step between the
// two, and the bleed outline cuts the result. Two pictures come out: the full one (artwork and bleed) and the
// ring (the band alone, with a narrow overlap fading out inside the artwork's edge) to lay under the artwork.

#include <QImage>
#include <QVariantList>

namespace tesk::desktop {

struct OutpaintAlignment {
    QImage fullImage, ringImage; // RGBA8888, straight alpha; both null when the input was refused
    double ncc = 0;              // from the placement search
    bool aligned = false;
    bool contoured = false; // cut to the artwork's outline or transparency, not its rectangle
    double effectiveDpi = 0;
    // The document rectangle both pictures cover, top being the upper edge (y grows upward).
    double bleedLeftMm = 0, bleedTopMm = 0, bleedWidthMm = 0, bleedHeightMm = 0;
};

// `returned` is the service's picture, `artwork` the artwork sent (may be null). The artwork's
// rectangle and both outlines are in document millimetres; effectiveBleedMm is the margin the
// canvas sent had around the artwork.
OutpaintAlignment alignOutpaintedBleed(const QImage& returned, const QImage& artwork, double origLeftMm,
                                       double origTopMm, double origWidthMm, double origHeightMm,
                                       double bleedMm, double effectiveBleedMm,
                                       const QVariantList& origContours, const QVariantList& bleedContours);

} // namespace tesk::desktop
