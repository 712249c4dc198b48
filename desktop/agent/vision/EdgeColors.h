#pragma once
// Whether the edges of a picture are a plain background that a solid fill can continue, or carry
// texture or several colours: per-side colour statistics of thin bands just inside the edges.

#include <QImage>
#include <QJsonObject>

namespace tesk::desktop {

struct EdgeBandStats {
    int r = 255;
    int g = 255;
    int b = 255;
    double uniformity = 0;  // share of opaque pixels close to the mean colour
    double opaqueRatio = 0; // opaque pixels / pixels scanned
};

// Statistics of the half-open pixel box [x0, x1) × [y0, y1), cut to the image's own size.
EdgeBandStats scanEdgeBand(const QImage& image, int x0, int y0, int x1, int y1);

// {"rgb", "hex", "cmykApprox", "uniformity", "opaqueRatio"} of one band.
QJsonObject imageColorStats(const EdgeBandStats& stats);

QJsonObject sampleEdgeColors(const QImage& image);

} // namespace tesk::desktop
