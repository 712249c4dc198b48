#pragma once
// Outlines of the selected artwork as pixel masks, the test whether an outline is worth
// clipping to, and distances to a mask's edge in millimetres. Pure functions, so the window's
// thread and the local bleed worker can both call them.

#include <QImage>
#include <QVariantList>

#include <vector>

namespace tesk::desktop {

// Contours are lists of polygons of [xMm, yMm] points (y growing upward), mapped onto a
// widthPx × heightPx grey mask covering the document rectangle whose left edge is leftMm and
// top edge topMm. A strokeMm above zero grows every outline by that much on each side.
QImage rasterizeContourMask(const QVariantList& contours, int widthPx, int heightPx, double leftMm,
                            double topMm, double spanWidthMm, double spanHeightMm, double strokeMm);

// The document rectangle a bleed covers: the artwork grown by bleedMm on each side, widened to
// every point of the grown outline (y grows upward, top is the upper edge).
struct BleedCover {
    double leftMm = 0, topMm = 0, rightMm = 0, bottomMm = 0;
};
BleedCover bleedCoverRect(double origLeftMm, double origTopMm, double origWidthMm, double origHeightMm,
                          double bleedMm, const QVariantList& bleedContours);

// Whether clipping the bleed to the artwork's contour changes anything: a shaped or partly
// transparent artwork, not a full opaque box.
bool contourClipMeaningful(const QImage& artwork, const QVariantList& contours, double leftMm, double topMm,
                           double widthMm, double heightMm);

// Two-pass 3 × 3 chamfer distances in millimetres: mode 0 gives each pixel outside the shape
// (below 128) its distance to the shape, mode 1 each pixel inside its distance to the outside.
std::vector<float> chamferDistanceMm(const QImage& mask, double mmPerPxX, double mmPerPxY, int mode);

} // namespace tesk::desktop
