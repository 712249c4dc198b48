/*
 * Turns outlines in document millimetres into pixel masks, and masks into distances in
 * millimetres. The outlines are lists of polygons, each a list of x, y points, with y growing
 * upward while mask rows run downward. contourClipMeaningful() draws its mask through
 * rasterizeContourMask() and measures how much is covered; chamferDistanceMm() takes any such mask
 * and splits it at 128. The functions share no state, so they can be called in any order.
 */
#include "imagegen/bleed/BleedMasks.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

QImage rasterizeContourMask(const QVariantList& contours, int widthPx, int heightPx, double leftMm,
                            double topMm, double spanWidthMm, double spanHeightMm, double strokeMm) {
    // No pixel area gives a null image, while missing outlines or an empty span give a mask that
    // is all black.
    if (widthPx <= 0 || heightPx <= 0) return QImage();
    QImage mask(widthPx, heightPx, QImage::Format_Grayscale8);
    mask.fill(0);
    if (contours.isEmpty() || spanWidthMm <= 0.0001 || spanHeightMm <= 0.0001) return mask;
    const double sx = widthPx / spanWidthMm;
    const double sy = heightPx / spanHeightMm;
    QPainterPath path;
    // Overlapping polygons drawn in the same direction merge; one running the opposite way inside
    // another cuts a hole.
    path.setFillRule(Qt::WindingFill);
    bool any = false;
    for (const QVariant& polyValue : contours) {
        const QVariantList poly = polyValue.toList();
        if (poly.size() < 3) continue;
        bool started = false;
        for (const QVariant& pointValue : poly) {
            const QVariantList p = pointValue.toList();
            if (p.size() < 2) continue;
            // With left 0, top 50 and 10 px/mm, the point (10, 45) lands at pixel (100, 50).
            const QPointF px(sx * (p.at(0).toDouble() - leftMm), sy * (topMm - p.at(1).toDouble()));
            if (!started) {
                path.moveTo(px);
                started = true;
            } else {
                path.lineTo(px);
            }
        }
        if (started) {
            path.closeSubpath();
            any = true;
        }
    }
    if (!any) return mask;
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The pen is centred on the outline, so its width is twice the stroke at the mean scale: 1 mm
    // at 10 px/mm gives a 20 px pen that widens the shape by 10 px.
    if (strokeMm > 0.0001)
        painter.setPen(QPen(Qt::white, strokeMm * (sx + sy), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(path);
    painter.end();
    return mask;
}

BleedCover bleedCoverRect(double origLeftMm, double origTopMm, double origWidthMm, double origHeightMm,
                          double bleedMm, const QVariantList& bleedContours) {
    // Outline points can only push these edges outward, so the cover is never smaller than the
    // artwork plus its bleed.
    BleedCover c{origLeftMm - bleedMm, origTopMm + bleedMm, origLeftMm + origWidthMm + bleedMm,
                 origTopMm - origHeightMm - bleedMm};
    for (const QVariant& poly : bleedContours)
        for (const QVariant& pv : poly.toList()) {
            const QVariantList p = pv.toList();
            if (p.size() < 2) continue;
            const double x = p.at(0).toDouble(), y = p.at(1).toDouble();
            c.leftMm = std::min(c.leftMm, x);
            c.rightMm = std::max(c.rightMm, x);
            c.topMm = std::max(c.topMm, y);
            c.bottomMm = std::min(c.bottomMm, y);
        }
    return c;
}

bool contourClipMeaningful(const QImage& artwork, const QVariantList& contours, double leftMm, double topMm,
                           double widthMm, double heightMm) {
    if (artwork.isNull() || artwork.width() <= 3 || artwork.height() <= 3) return false;
    if (artwork.hasAlphaChannel()) {
        const QImage rgba = artwork.convertToFormat(QImage::Format_RGBA8888);
        const int w = rgba.width(), h = rgba.height();
        // Larger pictures skip a two-pixel border, so that a soft rim alone does not make the
        // artwork look shaped.
        const int m = (w > 15 && h > 15) ? 2 : 0;
        const int step = std::min(w, h) < 256 ? 1 : std::min(w, h) / 128;
        qint64 samples = 0, opaque = 0;
        for (int y = m; y < h - m; y += step) {
            const uchar* row = rgba.constScanLine(y);
            for (int x = m; x < w - m; x += step) {
                ++samples;
                if (row[x * 4 + 3] >= 200) ++opaque;
            }
        }
        // Less than 96 % nearly opaque samples is enough by itself; the outlines are not consulted
        // then.
        if (samples > 0 && double(opaque) / double(samples) < 0.96) return true;
    }
    if (!contours.isEmpty() && widthMm > 0.1 && heightMm > 0.1) {
        // The grid spans the artwork's rectangle whatever its proportions, so covered out of 128 ×
        // 128 = 16384 is a share of its area.
        const QImage mask = rasterizeContourMask(contours, 128, 128, leftMm, topMm, widthMm, heightMm, 0);
        int covered = 0;
        for (int y = 0; y < 128; ++y) {
            const uchar* row = mask.constScanLine(y);
            for (int x = 0; x < 128; ++x)
                if (row[x] >= 128) ++covered;
        }
        const double coverage = covered / 16384.0;
        // A circle filling a square covers about 0.785 and counts; a full rectangle near 1.0 does
        // not, nor does an outline covering almost nothing.
        if (coverage > 0.02 && coverage < 0.95) return true;
    }
    return false;
}

// Mode 0 measures from each outside pixel to the shape; any other mode measures from each inside
// pixel to the outside. Pixels on the other side get 0.
std::vector<float> chamferDistanceMm(const QImage& maskIn, double mmPerPxX, double mmPerPxY, int mode) {
    if (maskIn.isNull()) return {};
    const QImage mask = maskIn.format() == QImage::Format_Grayscale8
                            ? maskIn
                            : maskIn.convertToFormat(QImage::Format_Grayscale8);
    const int w = mask.width(), h = mask.height();
    // The large start value stays where the mask holds no pixel to measure from, such as mode 0 on
    // an all-black mask.
    std::vector<float> d(size_t(w) * size_t(h), 1000000.0f);
    for (int y = 0; y < h; ++y) {
        const uchar* row = mask.constScanLine(y);
        float* out = d.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const bool inside = row[x] >= 128;
            if (mode == 0 ? inside : !inside) out[x] = 0.0f;
        }
    }
    const float sh = float(mmPerPxX), sv = float(mmPerPxY);
    // Paths go in straight and diagonal steps, so results are approximate: two pixels across and
    // one down at 0.1 mm gives 0.241 instead of 0.224.
    const float sd = std::sqrt(sh * sh + sv * sv);
    // This pass carries distances down and right, the next one up and left. Both are needed, in
    // place and in these directions, for each pixel to be reached from all sides.
    for (int y = 0; y < h; ++y) {
        float* row = d.data() + size_t(y) * w;
        const float* up = y > 0 ? row - w : nullptr;
        for (int x = 0; x < w; ++x) {
            float v = row[x];
            if (v == 0.0f) continue;
            if (x > 0) v = std::min(v, row[x - 1] + sh);
            if (up) {
                v = std::min(v, up[x] + sv);
                if (x > 0) v = std::min(v, up[x - 1] + sd);
                if (x + 1 < w) v = std::min(v, up[x + 1] + sd);
            }
            row[x] = v;
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        float* row = d.data() + size_t(y) * w;
        const float* down = y + 1 < h ? row + w : nullptr;
        for (int x = w - 1; x >= 0; --x) {
            float v = row[x];
            if (v == 0.0f) continue;
            if (x + 1 < w) v = std::min(v, row[x + 1] + sh);
            if (down) {
                v = std::min(v, down[x] + sv);
                if (x + 1 < w) v = std::min(v, down[x + 1] + sd);
                if (x > 0) v = std::min(v, down[x - 1] + sd);
            }
            row[x] = v;
        }
    }
    return d;
}

} // namespace tesk::desktop
