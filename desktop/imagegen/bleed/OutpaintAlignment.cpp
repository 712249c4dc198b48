/*
 * Estimates where an artwork sits in a returned picture by template matching on a thumbnail, then
 * measures their colour difference. The expected centred rectangle is computed first and stays the
 * answer when the search cannot run or scores too low. Luminance samples of the artwork are
 * correlated with the grey thumbnail in three passes: coarse over place and scale, fine around the
 * coarse winner, then width and height separately. The winner is converted back to full-size
 * pixels, and a strong enough match also yields the channel shifts.
 */
#include "imagegen/bleed/OutpaintAlignment.h"

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

namespace {

// Below this many opaque samples a template cannot be correlated.
constexpr size_t kMinFeatures = 24;
constexpr double kAccepted = 0.55;   // correlation from which the search's result is taken
constexpr double kShiftFrom = 0.65;  // correlation from which the colours are compared too
constexpr double kThumbSide = 160.0; // longer side of the grey search picture

int roundHalfAway(double v) {
    return int(std::round(v));
}

// The fixed RGBA8888 format lets callers read four bytes per pixel in the order red, green, blue,
// alpha. The aspect ratio is ignored, so the picture is stretched to exactly w × h.
QImage scaledRgba(const QImage& image, int w, int h) {
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

TemplateFeatures sampleTemplateFeatures(const QImage& templIn, int n) {
    TemplateFeatures out;
    if (templIn.isNull() || n <= 0) return out;
    const QImage templ = templIn.format() == QImage::Format_RGBA8888
                             ? templIn
                             : templIn.convertToFormat(QImage::Format_RGBA8888);
    const int tw = templ.width(), th = templ.height();
    out.features.reserve(size_t(n) * size_t(n));
    for (int i = 0; i < n; ++i) {
        // Cell centres squeezed into the middle 94 %: with n = 18 the first is 0.5 * 0.94 / 18 +
        // 0.03 = 0.056 and the last 0.944, which keeps samples off the artwork's rim.
        const double v = (i + 0.5) * 0.94 / n + 0.03;
        const int row = std::clamp(roundHalfAway(v * (th - 1)), 0, th - 1);
        const uchar* line = templ.constScanLine(row);
        for (int j = 0; j < n; ++j) {
            const double u = (j + 0.5) * 0.94 / n + 0.03;
            const int col = std::clamp(roundHalfAway(u * (tw - 1)), 0, tw - 1);
            const uchar* p = line + col * 4;
            if (p[3] >= 200) out.features.push_back({u, v, 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]});
        }
    }
    // Here norm is still 0 and z is uncentred luminance; scoreTemplateNcc refuses such a set.
    if (out.features.size() < kMinFeatures) return out;
    double mean = 0;
    for (const TemplateFeature& f : out.features)
        mean += f.z;
    mean /= double(out.features.size());
    double sum2 = 0;
    for (TemplateFeature& f : out.features) {
        f.z -= mean;
        sum2 += f.z * f.z;
    }
    out.norm = std::sqrt(sum2);
    return out;
}

double scoreTemplateNcc(const QImage& grey, const TemplateFeatures& features, double cx, double cy, double w,
                        double h) {
    // The norm and sd checks also keep the final division away from zero.
    if (w < 6 || h < 6 || features.norm < 0.001 || features.features.size() < kMinFeatures) return -1;
    const int gw = grey.width(), gh = grey.height();
    const double left = cx - w / 2, top = cy - h / 2;
    // The candidate may reach out of the picture by a tenth of its size on each side.
    if (left < -0.1 * w || top < -0.1 * h || left + w > gw + 0.1 * w || top + h > gh + 0.1 * h) return -1;
    const uchar* bits = grey.constBits();
    const qsizetype stride = grey.bytesPerLine();
    double sg = 0, sg2 = 0, sgz = 0;
    for (const TemplateFeature& f : features.features) {
        // Samples of a candidate that overhangs the picture read the nearest edge pixel.
        const double x = std::clamp(left + w * f.u, 0.0, double(gw - 1));
        const double y = std::clamp(top + h * f.v, 0.0, double(gh - 1));
        const int x0 = int(x), y0 = int(y);
        // In the last column or row the second neighbour falls back to the first, so the bilinear
        // read stays inside the image.
        const int x1 = std::min(x0 + 1, gw - 1), y1 = std::min(y0 + 1, gh - 1);
        const double wx = x - x0, wy = y - y0;
        const uchar* r0 = bits + y0 * stride;
        const uchar* r1 = bits + y1 * stride;
        const double g =
            (r0[x0] * (1 - wx) + r0[x1] * wx) * (1 - wy) + (r1[x0] * (1 - wx) + r1[x1] * wx) * wy;
        sg += g;
        sg2 += g * g;
        sgz += g * f.z;
    }
    const double count = double(features.features.size());
    // This is the root of the summed squared deviations, not divided by count, because norm is
    // built the same way. Rounding can push the difference slightly below zero, hence the max.
    const double sd = std::sqrt(std::max(sg2 - sg * sg / count, 0.0));
    if (sd < 0.001) return -1;
    // The mean of g need not be subtracted from sgz: the z values sum to zero, so a constant added
    // to g cancels out. This relies on the centring in sampleTemplateFeatures.
    return sgz / (features.norm * sd);
}

OutpaintPlacement estimateOutpaintPlacement(const QImage& returnedIn, const QImage& artwork,
                                            double origWidthMm, double origHeightMm,
                                            double effectiveBleedMm) {
    OutpaintPlacement out;
    if (returnedIn.isNull()) return out;
    const QImage returned = returnedIn.format() == QImage::Format_RGBA8888
                                ? returnedIn
                                : returnedIn.convertToFormat(QImage::Format_RGBA8888);
    const int W = returned.width(), H = returned.height();
    // Where the artwork should be: the middle of the canvas that was sent.
    const double k =
        std::min(H / (origHeightMm + 2 * effectiveBleedMm), W / (origWidthMm + 2 * effectiveBleedMm));
    // Filled in before any search, so each later early return still hands back a usable rectangle.
    out.artworkWidthPx = origWidthMm * k;
    out.artworkHeightPx = origHeightMm * k;
    out.artworkXPx = (W - out.artworkWidthPx) / 2;
    out.artworkYPx = (H - out.artworkHeightPx) / 2;
    if (artwork.isNull() || artwork.width() < 8 || artwork.height() < 8) return out;

    // For a 1536 × 1024 picture q is 160 / 1536 = 0.104, which gives a thumbnail of 160 × 107.
    const double q = kThumbSide / std::max(W, H);
    const int tw = std::max(16, roundHalfAway(W * q)), th = std::max(16, roundHalfAway(H * q));
    const QImage grey = returned.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    const double gw = out.artworkWidthPx * q, gh = out.artworkHeightPx * q;
    const QImage templ =
        scaledRgba(artwork, std::max(16, roundHalfAway(gw)), std::max(16, roundHalfAway(gh)));
    // At most 324 coarse and 1156 fine samples. The coarse norm divided by the root of its count
    // is the standard deviation in grey levels, which must reach 2.5 below.
    const TemplateFeatures coarse = sampleTemplateFeatures(templ, 18);
    const TemplateFeatures fine = sampleTemplateFeatures(templ, 34);
    // A template of nearly one grey level matches anywhere: keep the expected place.
    if (coarse.features.size() < kMinFeatures ||
        coarse.norm / std::sqrt(double(coarse.features.size())) < 2.5)
        return out;

    double best = -1, bestScale = 1, bestX = tw / 2.0, bestY = th / 2.0;
    // On a 160 × 107 thumbnail the centre may move by 24 and 16.05 pixels; with 23 scales from
    // 0.78 to 1.22 that makes 23 * 17 * 25 = 9775 candidates, which is why this pass uses the
    // smaller sample set.
    const double rx = std::max(8.0, 0.15 * tw), ry = std::max(8.0, 0.15 * th);
    for (int i = 0; i <= 22; ++i) {
        const double s = 0.78 + 0.02 * i;
        for (double dy = -ry; dy <= ry; dy += 2)
            for (double dx = -rx; dx <= rx; dx += 2) {
                const double score =
                    scoreTemplateNcc(grey, coarse, tw / 2.0 + dx, th / 2.0 + dy, gw * s, gh * s);
                if (score > best) {
                    best = score;
                    bestScale = s;
                    bestX = tw / 2.0 + dx;
                    bestY = th / 2.0 + dy;
                }
            }
    }

    // The best score starts over, since scores from the fine samples are not comparable with the
    // coarse ones.
    double best2 = -1, s2 = bestScale, x2 = bestX, y2 = bestY;
    // The window reaches just past one coarse step (0.02 in scale, 2 pixels in place). The upper
    // ends carry a little slack so that rounding does not lose the last step, +0.024 or +2.5.
    const double sFrom = bestScale - 0.024, sTo = bestScale + 0.025;
    const double yFrom = bestY - 2.5, yTo = bestY + 2.55, xFrom = bestX - 2.5, xTo = bestX + 2.55;
    for (int a = 0; sFrom + 0.004 * a <= sTo; ++a) {
        const double s = sFrom + 0.004 * a;
        for (int b = 0; yFrom + 0.5 * b <= yTo; ++b) {
            const double y = yFrom + 0.5 * b;
            for (int c = 0; xFrom + 0.5 * c <= xTo; ++c) {
                const double x = xFrom + 0.5 * c;
                const double score = scoreTemplateNcc(grey, fine, x, y, gw * s, gh * s);
                if (score > best2) {
                    best2 = score;
                    s2 = s;
                    x2 = x;
                    y2 = y;
                }
            }
        }
    }

    // Width and height may end with scales of their own, each close to the common one.
    double sxBest = s2, syBest = s2;
    // The centre stays fixed and best2 carries over, so the common scale stands unless an unequal
    // pair scores strictly higher.
    for (int a = 0; a <= 8; ++a) {
        const double sx = s2 - 0.016 + 0.004 * a;
        for (int b = 0; b <= 8; ++b) {
            const double sy = s2 - 0.016 + 0.004 * b;
            const double score = scoreTemplateNcc(grey, fine, x2, y2, gw * sx, gh * sy);
            if (score > best2) {
                best2 = score;
                sxBest = sx;
                syBest = sy;
            }
        }
    }

    // Reported even when the match is refused below; the max turns an unscorable -1 into 0.
    out.ncc = std::max(best2, 0.0);
    if (best2 < kAccepted) return out;
    out.aligned = true;
    // Dividing by q returns to full-size pixels, where a fine step of 0.5 is 4.8 pixels at a width
    // of 1536. The search tracks centres, so half the size is taken off to get the corner.
    out.artworkWidthPx = gw * sxBest / q;
    out.artworkHeightPx = gh * syBest / q;
    out.artworkXPx = x2 / q - out.artworkWidthPx / 2;
    out.artworkYPx = y2 / q - out.artworkHeightPx / 2;
    // Between the two thresholds the place is accepted but the shifts stay 0.
    if (out.ncc < kShiftFrom) return out;

    // The colour offset between the artwork and what the service made of it.
    const QImage sized = scaledRgba(artwork, std::max(16, roundHalfAway(out.artworkWidthPx)),
                                    std::max(16, roundHalfAway(out.artworkHeightPx)));
    const int ox = roundHalfAway(out.artworkXPx), oy = roundHalfAway(out.artworkYPx);
    double sumR = 0, sumG = 0, sumB = 0;
    int count = 0;
    // Every third pixel is enough for an average, and the two-pixel border is left out because
    // small placement errors show most at the edges.
    for (int r = 2; r < sized.height() - 2; r += 3) {
        const int y = oy + r;
        if (y < 0 || y >= H) continue;
        const uchar* a = sized.constScanLine(r);
        const uchar* line = returned.constScanLine(y);
        for (int c = 2; c < sized.width() - 2; c += 3) {
            const int x = ox + c;
            if (x < 0 || x >= W) continue;
            const uchar* pa = a + c * 4;
            if (pa[3] < 220) continue;
            const uchar* pr = line + x * 4;
            // Artwork minus returned, so a positive sum means the returned picture is too dark and
            // its channel must be raised.
            sumR += int(pa[0]) - int(pr[0]);
            sumG += int(pa[1]) - int(pr[1]);
            sumB += int(pa[2]) - int(pr[2]);
            ++count;
        }
    }
    // Fewer than 50 compared pixels leave the shifts at 0. Otherwise 70 % of the mean difference
    // is used: a mean of 10 gives 7, while 20 gives 14 and is held at 12.
    if (count >= 50) {
        out.shiftR = std::clamp(0.7 * sumR / count, -12.0, 12.0);
        out.shiftG = std::clamp(0.7 * sumG / count, -12.0, 12.0);
        out.shiftB = std::clamp(0.7 * sumB / count, -12.0, 12.0);
    }
    return out;
}

} // namespace tesk::desktop
