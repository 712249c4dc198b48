#pragma once
// The pixel test of a bleed extension or an in-place edit, judged like a unit test: it passes
// when the finished-size area (trim) is as it was and, in bleed mode, the band of the expected
// width around it is filled without visible seams; a printer would reject anything else. The heat
// map shows a failed test to the model: before and after side by side, changed trim pixels in
// red, failing bleed sides framed.

#include "agent/vision/SelectionGeometry.h"

#include <QImage>
#include <QJsonObject>
#include <QRectF>

namespace tesk::desktop {

QJsonObject runPixelDiffUnitTest(const DiffBaseline& baseline, const QImage& after, const QString& mode,
                                 double expectedBleedMm);

QImage composeBeforeAfterHeatmap(const DiffBaseline& baseline, const QImage& after,
                                 const QJsonObject& testResult, double expectedBleedMm);

// Millimetres of the baseline's roi onto pixels of its picture (Y down).
class RoiPixelMap {
public:
    RoiPixelMap(const RectMm& roi, int width, int height);
    int width() const { return w_; }
    int height() const { return h_; }
    // Rounded half away from zero and clamped to 0..width / 0..height.
    int column(double xMm) const;
    int row(double yMm) const;
    // Unrounded, clamped the same way.
    double columnF(double xMm) const;
    double rowF(double yMm) const;

private:
    RectMm roi_;
    int w_;
    int h_;
    double kx_;
    double ky_;
};

// Percentage of pixels with alpha ≥ 24 in the rectangle; emptyValue when it holds no pixel.
double bandCoveragePct(const QImage& image, const RoiPixelMap& map, const RectMm& rect, double emptyValue);

// Mean colour jump across a trim edge: vertical edges sit at x = edgeMm and are sampled from
// fromMm to toMm in y; horizontal ones the other way round. outward is -1 or +1 in pixels.
double edgeSeamDelta(const QImage& after, const RoiPixelMap& map, bool verticalEdge, double edgeMm,
                     double fromMm, double toMm, int outward);

// A bleed band of the heat map on its after panel.
QRectF heatmapBandRect(const RoiPixelMap& map, const RectMm& rect);

} // namespace tesk::desktop
