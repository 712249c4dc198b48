/*
 * Builds the two bleed pictures on one canvas that covers the artwork and its bleed. The placement
 * found in the returned picture sets the canvas resolution and the mapping for resampling; the
 * artwork is then drawn over the middle and the colour step at its rim fades outward. Last, the
 * alpha is cut by outlines, by the artwork's transparency or not at all, and the ring is copied
 * from that result before its inside is faded. The order matters: the ring takes its colours and
 * outer edge from the finished full picture.
 */
#include "imagegen/bleed/BleedComposition.h"

#include "imagegen/bleed/BleedMasks.h"
#include "imagegen/bleed/NearestSeed.h"
#include "imagegen/bleed/OutpaintAlignment.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tesk::desktop {

namespace {

// Clamped while still a double: a double beyond int's range (a far outline point, a canvas
// measure gone to infinity) has no int, and converting it is undefined.
int roundHalfAway(double v) {
    constexpr double kLimit = 1 << 30;
    if (std::isnan(v)) return 0;
    return int(std::round(std::clamp(v, -kLimit, kLimit)));
}

// Rounds and then clamps, because colour offsets can push a channel below 0 or above 255.
uchar toByte(float v) {
    return uchar(std::clamp(int(std::round(v)), 0, 255));
}

// How much of the ring stays at a depth d inside the artwork's edge: all of it up to start,
// nothing from f on, a cosine fade between.
struct RingFade {
    double f, half, start;
    double operator()(double d) const {
        if (d >= f) return 0;
        // With f 1.0, half 0.45 and start 0.55, a depth of 0.775 is halfway through the fade:
        // cos(π/2) is 0, so half the alpha stays.
        if (d > start) return (std::cos((d - start) / half * M_PI) + 1) / 2;
        return 1;
    }
};

// Expects four bytes a pixel with alpha last, and a depth in millimetres for each pixel, row by
// row. Depth 0, outside the artwork, leaves alpha as it is.
void multiplyAlpha(QImage& image, const std::vector<float>& depth, const RingFade& fade) {
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            uchar& a = row[x * 4 + 3];
            a = toByte(float(a * fade(depth[size_t(y) * w + x])));
        }
    }
}

// Whether at least 2 % of a grid of the artwork's pixels are transparent: it has a shape of its
// own beyond its rectangle.
bool transparentShaped(const QImage& artwork) {
    if (artwork.isNull() || !artwork.hasAlphaChannel()) return false;
    const QImage rgba = artwork.convertToFormat(QImage::Format_RGBA8888);
    const int side = std::min(rgba.width(), rgba.height());
    // Large pictures are sampled: a shorter side of 1024 gives a step of 8, so 128 samples along
    // it.
    const int step = side > 255 ? side / 128 : 1;
    qint64 samples = 0, transparent = 0;
    for (int y = 0; y < rgba.height(); y += step) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); x += step) {
            ++samples;
            if (row[x * 4 + 3] < 128) ++transparent;
        }
    }
    return samples > 0 && transparent * 100 >= samples * 2;
}

} // namespace

OutpaintAlignment alignOutpaintedBleed(const QImage& returnedIn, const QImage& artworkIn, double origLeftMm,
                                       double origTopMm, double origWidthMm, double origHeightMm,
                                       double bleedMm, double effectiveBleedMm,
                                       const QVariantList& origContours, const QVariantList& bleedContours) {
    OutpaintAlignment out;
    // Numbers read back from a history file may be anything: only finite ones are composed.
    for (double v : {origLeftMm, origTopMm, origWidthMm, origHeightMm, bleedMm, effectiveBleedMm})
        if (!std::isfinite(v)) return out;
    // Every refusal returns before the pictures are set, so the caller can tell by their being
    // null. The lower bounds also keep the divisions by width and height below meaningful.
    if (returnedIn.isNull() || origWidthMm <= 0.1 || origHeightMm <= 0.1 || bleedMm <= 0.01) return out;
    const QImage R = returnedIn.convertToFormat(QImage::Format_RGBA8888);
    const QImage A = artworkIn.isNull() ? QImage() : artworkIn.convertToFormat(QImage::Format_RGBA8888);
    const int W = R.width(), H = R.height();
    const OutpaintPlacement place =
        estimateOutpaintPlacement(R, A, origWidthMm, origHeightMm, effectiveBleedMm);
    out.ncc = place.ncc;
    out.aligned = place.aligned;

    // The cover starts as the artwork's rectangle grown by the bleed and widens where an outline
    // point lies farther out.
    const BleedCover cover =
        bleedCoverRect(origLeftMm, origTopMm, origWidthMm, origHeightMm, bleedMm, bleedContours);
    const double left = cover.leftMm, top = cover.topMm, right = cover.rightMm, bottom = cover.bottomMm;
    out.bleedLeftMm = left;
    out.bleedTopMm = top;
    // Heights are top minus bottom because document y grows upward. The 1 mm floor keeps later
    // divisions away from zero.
    out.bleedWidthMm = std::max(right - left, 1.0);
    out.bleedHeightMm = std::max(top - bottom, 1.0);
    const double bw = out.bleedWidthMm, bh = out.bleedHeightMm;

    // The canvas at the returned picture's own resolution.
    const double pxPerMmX = place.artworkWidthPx / origWidthMm,
                 pxPerMmY = place.artworkHeightPx / origHeightMm;
    // For artwork 100 mm wide found 1000 px wide, a 3 mm bleed gives 106 mm at 10 px/mm, so cw is
    // 1060 and effectiveDpi 254. The clamp acts on each axis by itself, so the pixels need not be
    // square; mmX and mmY are kept apart for that reason.
    const int cw = std::clamp(roundHalfAway(bw * pxPerMmX), 32, 4096);
    const int ch = std::clamp(roundHalfAway(bh * pxPerMmY), 32, 4096);
    out.effectiveDpi = cw / (bw / 25.4);
    const double mmX = bw / cw, mmY = bh / ch;

    // Resampling the returned picture onto the canvas, with the colour offset.
    QImage O(cw, ch, QImage::Format_RGBA8888);
    {
        std::vector<int> x0s(cw), x1s(cw);
        std::vector<float> wxs(cw);
        // Source pixels per canvas pixel: about 1 normally, more when the 4096 clamp shrank the
        // canvas.
        const double stepX = bw * pxPerMmX / cw;
        // Puts the artwork's left edge in the source under its place on the canvas; the half pixel
        // converts from pixel centres to indices. With the artwork at 30 px, 3 mm of bleed and 10
        // px/mm, offX is -0.5 and column 0 reads source column 0.
        const double offX = place.artworkXPx - pxPerMmX * (origLeftMm - left) - 0.5;
        for (int i = 0; i < cw; ++i) {
            // Where the canvas reaches past the returned picture, the clamp repeats its border
            // pixels. The columns are worked out once and reused for every row.
            const double sx = std::clamp((i + 0.5) * stepX + offX, 0.0, double(W - 1));
            x0s[i] = int(sx);
            x1s[i] = std::min(x0s[i] + 1, W - 1);
            wxs[i] = float(sx - x0s[i]);
        }
        const double stepY = bh * pxPerMmY / ch;
        // The vertical margin is top minus origTopMm, since rows run downward while document y
        // runs upward.
        const double offY = place.artworkYPx - pxPerMmY * (top - origTopMm) - 0.5;
        const float shift[3] = {float(place.shiftR), float(place.shiftG), float(place.shiftB)};
        for (int j = 0; j < ch; ++j) {
            const double sy = std::clamp((j + 0.5) * stepY + offY, 0.0, double(H - 1));
            const int y0 = int(sy), y1 = std::min(y0 + 1, H - 1);
            const float wy = float(sy - y0);
            const uchar* r0 = R.constScanLine(y0);
            const uchar* r1 = R.constScanLine(y1);
            uchar* o = O.scanLine(j);
            for (int i = 0; i < cw; ++i) {
                const float wx = wxs[i];
                const uchar *a = r0 + x0s[i] * 4, *b = r0 + x1s[i] * 4, *c = r1 + x0s[i] * 4,
                            *d = r1 + x1s[i] * 4;
                for (int k = 0; k < 3; ++k) {
                    const float v =
                        (a[k] * (1 - wx) + b[k] * wx) * (1 - wy) + (c[k] * (1 - wx) + d[k] * wx) * wy;
                    o[i * 4 + k] = toByte(v + shift[k]);
                }
                // The canvas starts fully opaque whatever alpha the service returned; any cut is
                // made at the end.
                o[i * 4 + 3] = 255;
            }
        }
    }

    // The same pixel rectangle places the artwork here and its alpha mask further down, so the two
    // line up.
    const QRect artRect(roundHalfAway((origLeftMm - left) / mmX), roundHalfAway((top - origTopMm) / mmY),
                        std::max(1, roundHalfAway(origWidthMm / mmX)),
                        std::max(1, roundHalfAway(origHeightMm / mmY)));

    // The artwork's own pixels back in the middle, the seam blended into the surroundings.
    if (!A.isNull() && A.width() > 3 && A.height() > 3) {
        QImage P(cw, ch, QImage::Format_RGBA8888);
        P.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels of P are read.
            QPainter painter(&P);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(artRect, A);
        }
        const size_t n = size_t(cw) * ch;
        // inMask marks pixels with alpha above 224. interior also needs its four neighbours
        // marked, which drops the outermost pixels, where scaling may have mixed in transparency.
        std::vector<uint8_t> inMask(n, 0), interior(n, 0);
        for (int y = 0; y < ch; ++y) {
            const uchar* p = P.constScanLine(y);
            for (int x = 0; x < cw; ++x)
                inMask[size_t(y) * cw + x] = p[x * 4 + 3] > 224;
        }
        NearestSeedField nearest(cw, ch);
        std::vector<float> raw(n * 3, 0.0f);
        int interiorCount = 0;
        // The canvas border is left out so that the four neighbours exist.
        for (int y = 1; y < ch - 1; ++y) {
            const uchar* p = P.constScanLine(y);
            const uchar* o = O.constScanLine(y);
            for (int x = 1; x < cw - 1; ++x) {
                const size_t i = size_t(y) * cw + x;
                if (!inMask[i] || !inMask[i - 1] || !inMask[i + 1] || !inMask[i - cw] || !inMask[i + cw])
                    continue;
                interior[i] = 1;
                ++interiorCount;
                nearest.seed(x, y);
                // The step between our colour and the generated one is capped at 14 levels, so a
                // spot where the pictures differ in content cannot throw a strong tint into the
                // bleed.
                for (int k = 0; k < 3; ++k)
                    raw[i * 3 + k] = std::clamp(float(int(p[x * 4 + k]) - int(o[x * 4 + k])), -14.0f, 14.0f);
            }
        }
        // With fewer than 32 interior pixels there is too little to blend from, and the resampled
        // picture stays as it is.
        if (interiorCount > 31) {
            // All seeds have to be set before this runs, and nx, ny and d2 are read after it.
            nearest.propagate();
            // The colour step at the interior's rim, smoothed along it; deep pixels are never
            // anyone's nearest, so they are skipped.
            std::vector<float> smooth(n * 3, 0.0f);
            // A pixel is deep when the whole 5×5 block around it is interior. Pixels near the
            // canvas border are never called deep, which also keeps the block within the arrays.
            auto deep = [&](int x, int y) {
                if (x < 3 || y < 3 || x > cw - 4 || y > ch - 4) return false;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        if (!interior[size_t(y + dy) * cw + x + dx]) return false;
                return true;
            };
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) {
                    const size_t i = size_t(y) * cw + x;
                    // Past this test the pixel itself is interior, so count is at least 1 and the
                    // division below is defined.
                    if (!interior[i] || deep(x, y)) continue;
                    float sum[3] = {0, 0, 0};
                    int count = 0;
                    // The mean runs over interior pixels in an 11×11 window, which evens out
                    // single-pixel noise that would otherwise be drawn outward as streaks.
                    for (int yy = std::max(0, y - 5); yy <= std::min(ch - 1, y + 5); ++yy)
                        for (int xx = std::max(0, x - 5); xx <= std::min(cw - 1, x + 5); ++xx) {
                            const size_t j = size_t(yy) * cw + xx;
                            if (!interior[j]) continue;
                            for (int k = 0; k < 3; ++k)
                                sum[k] += raw[j * 3 + k];
                            ++count;
                        }
                    for (int k = 0; k < 3; ++k)
                        smooth[i * 3 + k] = sum[k] / float(count);
                }
            // A 3 mm bleed gives a decay of 1.05 mm and a blend of 0.18 mm. The clamps hold the
            // decay to 0.5–1.2 mm and the blend to 0.1–0.22 mm.
            const float decay = float(std::clamp(0.35 * bleedMm, 0.5, 1.2));
            const float blend = float(std::clamp(0.06 * bleedMm, 0.1, 0.22));
            const float mmPerPx = float((mmX + mmY) / 2);
            for (int y = 0; y < ch; ++y) {
                uchar* o = O.scanLine(y);
                const uchar* p = P.constScanLine(y);
                for (int x = 0; x < cw; ++x) {
                    const size_t i = size_t(y) * cw + x;
                    // Interior pixels take the artwork's colour unchanged. Alpha is not copied and
                    // stays 255 for the later cut.
                    if (interior[i]) {
                        for (int k = 0; k < 3; ++k)
                            o[x * 4 + k] = p[x * 4 + k];
                        continue;
                    }
                    // A negative nx means no seed was found for this pixel.
                    if (nearest.nx[i] < 0) continue;
                    const size_t ni = size_t(nearest.ny[i]) * cw + nearest.nx[i];
                    // d2 is a squared distance in pixels; the mean of the two pixel sizes turns
                    // its root into millimetres.
                    const float dist = std::sqrt(nearest.d2[i]) * mmPerPx;
                    // The correction is full at the rim and falls to about 37 % at a distance of
                    // one decay, so the generated colours take over gradually.
                    const float e = std::exp(-dist / decay);
                    const uchar* pn = P.constScanLine(nearest.ny[i]) + nearest.nx[i] * 4;
                    for (int k = 0; k < 3; ++k) {
                        float c = o[x * 4 + k] + e * smooth[ni * 3 + k];
                        // Right beside the artwork the rim pixel's own colour is mixed in as well.
                        // At 0.09 mm with a blend of 0.18 mm, t and s are both 0.5, an even mix;
                        // at the blend distance only the corrected colour remains.
                        if (dist < blend) {
                            const float t = std::clamp(dist / blend, 0.0f, 1.0f);
                            const float s = t * t * (3 - 2 * t);
                            c = pn[k] * (1 - s) + c * s;
                        }
                        o[x * 4 + k] = toByte(c);
                    }
                }
            }
        }
    }

    // The artwork's transparency drawn into its rectangle, when it has a shape of its own.
    QImage M(cw, ch, QImage::Format_Grayscale8);
    // Zero everywhere outside artRect, so the area around the artwork counts as outside when
    // distances are measured.
    M.fill(0);
    const bool shaped = transparentShaped(A);
    if (shaped) {
        QImage alpha(A.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < A.height(); ++y) {
            const uchar* a = A.constScanLine(y);
            uchar* g = alpha.scanLine(y);
            for (int x = 0; x < A.width(); ++x)
                g[x] = a[x * 4 + 3];
        }
        QPainter painter(&M);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(artRect, alpha);
    }

    // Artwork whose shorter side is 30 mm gives f 0.75, half 0.375 and start 0.375; from 44 mm on,
    // f stays at 1.1 with half 0.45 and start 0.65.
    const double f = std::clamp(std::min(origWidthMm, origHeightMm) * 0.025, 0.5, 1.1);
    const double half = std::min(0.5 * f, 0.45);
    const RingFade fade{f, half, f - half};
    QImage ring;
    // Outlines come first, but just when both exist and the artwork really departs from its
    // rectangle; otherwise its transparency decides, and then the plain rectangle.
    if (!origContours.isEmpty() && !bleedContours.isEmpty() &&
        contourClipMeaningful(A, origContours, origLeftMm, origTopMm, origWidthMm, origHeightMm)) {
        out.contoured = true;
        // Both masks use the canvas's own size and cover, so their pixels match those of O one to
        // one.
        const QImage bleedMask = rasterizeContourMask(bleedContours, cw, ch, left, top, bw, bh, 0);
        const QImage artMask = rasterizeContourMask(origContours, cw, ch, left, top, bw, bh, 0);
        for (int y = 0; y < ch; ++y) {
            uchar* o = O.scanLine(y);
            const uchar* m = bleedMask.constScanLine(y);
            for (int x = 0; x < cw; ++x)
                o[x * 4 + 3] = m[x];
        }
        // Copied after the outline cut, so that both pictures share the same outer edge.
        ring = O.copy();
        // Mode 1 gives the depth inside the artwork's outline and 0 outside it, so the band stays
        // whole and the middle fades away.
        multiplyAlpha(ring, chamferDistanceMm(artMask, mmX, mmY, 1), fade);
    } else if (shaped) {
        out.contoured = true;
        // Mode 0 is the reverse: 0 on the artwork and growing outward, which lets the bleed follow
        // a transparent shape without any outline.
        const std::vector<float> outside = chamferDistanceMm(M, mmX, mmY, 0);
        // The outer edge softens over 1.5 pixels or 0.15 mm, whichever is more. With a 3 mm bleed
        // and soft 0.15, a pixel at 3.05 mm keeps two thirds of its alpha, 170.
        const double soft = std::max(1.5 * std::max(mmX, mmY), 0.15);
        for (int y = 0; y < ch; ++y) {
            uchar* o = O.scanLine(y);
            for (int x = 0; x < cw; ++x) {
                const double d = outside[size_t(y) * cw + x];
                if (d > bleedMm + soft)
                    o[x * 4 + 3] = 0;
                else if (d > bleedMm)
                    o[x * 4 + 3] = toByte(float((1 - (d - bleedMm) / soft) * 255));
            }
        }
        ring = O.copy();
        multiplyAlpha(ring, chamferDistanceMm(M, mmX, mmY, 1), fade);
    } else {
        // The rectangle: the ring is opaque outside the artwork and fades out within f inside
        // its edges, measured to the rectangle as drawn (not rounded to pixels).
        ring = O.copy();
        // These are edges in fractional canvas pixels: 3 mm of margin at 0.1 mm a pixel gives
        // left0 30, and 100 mm of artwork gives right0 1030.
        const double top0 = (top - origTopMm) / mmY, bottom0 = top0 + origHeightMm / mmY;
        const double left0 = (origLeftMm - left) / mmX, right0 = left0 + origWidthMm / mmX;
        for (int y = 0; y < ch; ++y) {
            const double cy = y + 0.5;
            if (cy <= top0 || cy >= bottom0) continue;
            const double vertical = std::min(cy - top0, bottom0 - cy) * mmY;
            // The depth can't exceed the vertical distance, so the fade would be 1 along this
            // whole row and it is left opaque.
            if (vertical <= fade.start) continue;
            uchar* row = ring.scanLine(y);
            for (int x = 0; x < cw; ++x) {
                const double cx = x + 0.5;
                if (cx <= left0 || cx >= right0) continue;
                // Depth is the distance to the nearest of the four edges, each axis scaled by its
                // own pixel size.
                const double depth = std::min(vertical, std::min(cx - left0, right0 - cx) * mmX);
                row[x * 4 + 3] = toByte(float(255 * fade(depth)));
            }
        }
    }
    out.fullImage = O;
    out.ringImage = ring;
    return out;
}

} // namespace tesk::desktop
