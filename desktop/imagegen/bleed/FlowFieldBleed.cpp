/*
 * Grows the colours of an artwork outwards into the empty pixels around it, so that stripes and
 * edges run on into the band. Trusted source pixels (the seeds) are chosen first, then the
 * direction of the edges just inside the rim is measured as a structure tensor. Both tensor and
 * colour are carried outwards in order of distance, each band pixel drawing on pixels nearer the
 * artwork that are already filled, and a last step sharpens the band. The output has the input's
 * size, so the input must already hold the room for the bleed. All planes share the index y * w +
 * x.
 */
#include "imagegen/bleed/FlowFieldBleed.h"

#include "imagegen/bleed/NearestSeed.h"

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

namespace {

// The input is clamped first, so callers can pass a plain ramp: below 0 gives 0, above 1 gives 1,
// and 0.25 gives 0.0625 × 2.5 = 0.156.
float smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The flow is a unit vector whose sign carries no meaning, since an edge runs both ways; users of
// it must choose the side. An invalid one keeps zero coherence.
struct Eigen {
    float flowX = 0, flowY = 0, coherence = 0;
    bool valid = false;
};

// The unit eigenvector of the smaller eigenvalue (the direction along the edges) and the
// coherence of one tensor; invalid for a flat or degenerate one.
Eigen flowOf(float jxx, float jxy, float jyy) {
    Eigen e;
    const float t = jxx + jyy;
    if (t < 0.001f) return e;
    const float s = std::sqrt(4.0f * jxy * jxy + (jxx - jyy) * (jxx - jyy));
    const float lmin = (t - s) / 2.0f, lmax = (s + t) / 2.0f;
    float vx, vy;
    // Either row of the matrix gives the eigenvector, and the one with the larger diagonal
    // remainder is taken to keep clear of a near-zero vector. For jxx = 100 and the rest 0, lmin
    // is 0 and the result is (0, 1): a colour change along x means an edge running along y.
    if (std::abs(jxx - lmin) >= std::abs(jyy - lmin)) {
        vx = -jxy;
        vy = jxx - lmin;
    } else {
        vx = jyy - lmin;
        vy = -jxy;
    }
    const float len = std::sqrt(vx * vx + vy * vy);
    // A tensor with equal eigenvalues has no preferred direction; both components are then zero
    // and cannot be normalised.
    if (len < 1e-5f) return e;
    e.flowX = vx / len;
    e.flowY = vy / len;
    // The first factor fades out weak contrast, from 0 at a trace of 3 to 1 at 22; the second
    // nears 1 when one direction dominates and 0 when both are alike. The 0.001 keeps the divisor
    // above zero.
    e.coherence = smoothstep((t - 3.0f) / 19.0f) * (lmax - lmin) / (lmax + lmin + 0.001f);
    e.valid = true;
    return e;
}

} // namespace

float sampleBilinear(int width, int height, const float* plane, float x, float y) {
    // Written as a negated comparison so that NaN also ends at 0 instead of becoming a wild index.
    if (!(x >= 0.0f)) x = 0.0f;
    if (!(y >= 0.0f)) y = 0.0f;
    // With the coordinate held to width - 2, the right-hand neighbour x0 + 1 stays inside the
    // plane; a width of 10 turns 9.5 into 8.
    x = std::min(x, float(std::max(0, width - 2)));
    y = std::min(y, float(std::max(0, height - 2)));
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float wx = x - x0, wy = y - y0;
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float* r0 = plane + size_t(y0) * width;
    const float* r1 = plane + size_t(y1) * width;
    return (r0[x0] * (1 - wx) + r0[x1] * wx) * (1 - wy) + (r1[x0] * (1 - wx) + r1[x1] * wx) * wy;
}

std::vector<uint8_t> flowFieldKnownPixels(const QImage& input) {
    const QImage img =
        input.format() == QImage::Format_RGBA8888 ? input : input.convertToFormat(QImage::Format_RGBA8888);
    const int w = img.width(), h = img.height();
    // Opaque pixels, or nearly opaque ones too when the artwork has almost no opaque pixel.
    std::vector<uint8_t> known(size_t(w) * size_t(h), 0);
    size_t knownCount = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* row = img.constScanLine(y);
        for (int x = 0; x < w; ++x)
            if (row[x * 4 + 3] > 241) {
                known[size_t(y) * w + x] = 1;
                ++knownCount;
            }
    }
    // With 15 or fewer pixels of alpha 242 and up, those of alpha 180 and up are added. The first
    // set is a subset of the second, so nothing marked before is lost.
    if (knownCount <= 15) {
        for (int y = 0; y < h; ++y) {
            const uchar* row = img.constScanLine(y);
            for (int x = 0; x < w; ++x)
                if (row[x * 4 + 3] > 179) known[size_t(y) * w + x] = 1;
        }
    }
    return known;
}

FlowFieldBleedResult flowFieldBleedFill(const QImage& input, float maxWidthPx) {
    FlowFieldBleedResult result;
    // The masks and filters below need a few pixels of margin, and a band of half a pixel or less
    // has nothing to fill; such input gets the result back before anything is set in it.
    if (input.isNull() || input.width() < 8 || input.height() < 8 || maxWidthPx <= 0.5f) return result;
    const QImage img =
        input.format() == QImage::Format_RGBA8888 ? input : input.convertToFormat(QImage::Format_RGBA8888);
    const int w = img.width(), h = img.height();
    const size_t n = size_t(w) * size_t(h);
    auto at = [w](int x, int y) { return size_t(y) * w + x; };

    const std::vector<uint8_t> known = flowFieldKnownPixels(img);
    if (std::find(known.begin(), known.end(), uint8_t(1)) == known.end()) return result;

    // A pixel survives only when its whole 3 × 3 neighbourhood is known, so the outermost known
    // ring does not serve as a colour source. Pixels on the image border never survive, as their
    // neighbourhood is incomplete.
    std::vector<uint8_t> eroded(n, 0);
    size_t erodedCount = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            bool all = true;
            for (int dy = -1; dy <= 1 && all; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (!known[at(x + dx, y + dy)]) {
                        all = false;
                        break;
                    }
            if (all) {
                eroded[at(x, y)] = 1;
                ++erodedCount;
            }
        }

    std::vector<uint8_t> seed(n, 0);
    // Large pictures lose a second ring through a plus-shaped test: a 100 × 100 opaque square away
    // from the border erodes to 98 × 98 and leaves 96 × 96 seeds. Smaller ones use the single
    // erosion, and when too little survives all known pixels are seeds, so the seed mask is never
    // empty here.
    if (std::min(w, h) >= 240 && erodedCount >= 64) {
        size_t seeds = 0;
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                if (eroded[at(x, y)] && eroded[at(x - 1, y)] && eroded[at(x + 1, y)] &&
                    eroded[at(x, y - 1)] && eroded[at(x, y + 1)]) {
                    seed[at(x, y)] = 1;
                    ++seeds;
                }
        // Thin structures the erosion removed are put back.
        for (int y = 3; y <= h - 4; ++y)
            for (int x = 3; x <= w - 4; ++x) {
                // The 7 × 7 window reads the mask this loop is adding to, so a restored pixel
                // stops its followers within three pixels: an isolated one-pixel horizontal line
                // returns as every fourth pixel.
                if (!known[at(x, y)] || seed[at(x, y)]) continue;
                bool near = false;
                for (int dy = -3; dy <= 3 && !near; ++dy)
                    for (int dx = -3; dx <= 3; ++dx)
                        if (seed[at(x + dx, y + dy)]) {
                            near = true;
                            break;
                        }
                if (!near) {
                    seed[at(x, y)] = 1;
                    ++seeds;
                }
            }
        if (seeds < 16) seed = known;
    } else if (erodedCount >= 16) {
        seed = eroded;
    } else {
        seed = known;
    }

    // Nearest seed by two raster passes over the 8-neighbourhood.
    NearestSeedField nearest(w, h);
    for (size_t i = 0; i < n; ++i)
        if (seed[i]) nearest.seed(int(i % w), int(i / w));
    nearest.propagate();
    const std::vector<int32_t>& nsx = nearest.nx;
    const std::vector<int32_t>& nsy = nearest.ny;
    const std::vector<float>& d2 = nearest.d2;
    std::vector<float> dist(n);
    for (size_t i = 0; i < n; ++i)
        dist[i] = nsx[i] < 0 ? 1e9f : std::sqrt(d2[i]);

    // Depth of each seed pixel inside the artwork (city-block, capped at 1000).
    std::vector<int16_t> depth(n, 0);
    // Non-seeds stay at 0, so the two passes count up from the seed edge. Five seeds in a row,
    // deep in the other direction, become 1, 2, 3, 4, 5 going forward and 1, 2, 3, 2, 1 after the
    // way back. The outermost image row and column are not visited and keep 1000, so an artwork
    // touching the canvas border shows no rim there.
    for (size_t i = 0; i < n; ++i)
        if (seed[i]) depth[i] = 1000;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const size_t i = at(x, y);
            if (seed[i])
                depth[i] = int16_t(std::min<int>(depth[i], std::min(depth[i - w], depth[i - 1]) + 1));
        }
    for (int y = h - 2; y >= 1; --y)
        for (int x = w - 2; x >= 1; --x) {
            const size_t i = at(x, y);
            if (seed[i])
                depth[i] = int16_t(std::min<int>(depth[i], std::min(depth[i + w], depth[i + 1]) + 1));
        }

    // White is only a placeholder. Known pixels that are not seeds keep it too, and get a computed
    // colour later instead of their own.
    std::vector<float> R(n, 255.0f), G(n, 255.0f), B(n, 255.0f);
    for (int y = 0; y < h; ++y) {
        const uchar* row = img.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const size_t i = at(x, y);
            if (!seed[i]) continue;
            R[i] = row[x * 4];
            G[i] = row[x * 4 + 1];
            B[i] = row[x * 4 + 2];
        }
    }

    // Structure tensor on the artwork's rim.
    std::vector<float> raw(n * 3, 0.0f), tensor(n * 3, 0.0f);
    auto rim = [&](size_t i) { return depth[i] >= 2 && depth[i] <= 22; };
    for (int y = 2; y <= h - 3; ++y)
        for (int x = 2; x <= w - 3; ++x) {
            const size_t i = at(x, y);
            if (!rim(i)) continue;
            // A placeholder inside the 3 × 3 window would read as a strong false edge along the
            // rim, so the gradient is taken only where all nine pixels are seeds.
            bool allSeed = true;
            for (int dy = -1; dy <= 1 && allSeed; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (!seed[at(x + dx, y + dy)]) {
                        allSeed = false;
                        break;
                    }
            if (!allSeed) continue;
            float jxx = 0, jxy = 0, jyy = 0;
            for (const std::vector<float>* plane : {&R, &G, &B}) {
                const float* p = plane->data();
                const float tl = p[i - w - 1], t = p[i - w], tr = p[i - w + 1];
                const float l = p[i - 1], r = p[i + 1];
                const float bl = p[i + w - 1], b = p[i + w], br = p[i + w + 1];
                // Sobel weights divided by 8: a step of 100 between two columns gives gx = 400 / 8
                // = 50, which adds 2500 to jxx per channel. Squares and products are summed over
                // the channels, so opposite changes in red and blue do not cancel.
                const float gx = (tr + 2 * r + br - tl - 2 * l - bl) / 8.0f;
                const float gy = (bl + 2 * b + br - tl - 2 * t - tr) / 8.0f;
                jxx += gx * gx;
                jxy += gx * gy;
                jyy += gy * gy;
            }
            raw[i * 3] = jxx;
            raw[i * 3 + 1] = jxy;
            raw[i * 3 + 2] = jyy;
        }
    float gauss[81];
    // Gaussian of sigma 2.4 (11.52 = 2 × 2.4²), with weight 1 in the centre and about 0.06 in the
    // corners.
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            gauss[(dy + 4) * 9 + dx + 4] = std::exp(-float(dx * dx + dy * dy) / 11.52f);
    for (int y = 4; y <= h - 5; ++y)
        for (int x = 4; x <= w - 5; ++x) {
            const size_t i = at(x, y);
            // Seeds at depth 1 have no gradient of their own but get one here from rim pixels
            // further in; they are the first the band meets. Deeper than 20 the tensor stays zero,
            // which flowOf reports as invalid.
            if (!seed[i] || depth[i] > 20) continue;
            float sw = 0, a = 0, b = 0, c = 0;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    const size_t j = at(x + dx, y + dy);
                    if (!rim(j)) continue;
                    const float g = gauss[(dy + 4) * 9 + dx + 4];
                    sw += g;
                    a += g * raw[j * 3];
                    b += g * raw[j * 3 + 1];
                    c += g * raw[j * 3 + 2];
                }
            if (sw > 0) {
                tensor[i * 3] = a / sw;
                tensor[i * 3 + 1] = b / sw;
                tensor[i * 3 + 2] = c / sw;
            }
        }

    // Layers of the band, by distance from the artwork.
    const int maxLayer = std::max(int(std::ceil(maxWidthPx)) + 3, 2);
    std::vector<std::vector<uint32_t>> layers(size_t(maxLayer) + 1);
    for (size_t i = 0; i < n; ++i) {
        if (seed[i]) continue;
        const float d = dist[i];
        if (d > 0 && d <= float(maxLayer))
            layers[size_t(std::clamp(int(std::ceil(d)), 1, maxLayer))].push_back(uint32_t(i));
    }

    std::vector<float> flowX(n, 0.0f), flowY(n, 0.0f), coh(n, 0.0f);
    std::vector<uint8_t> filled(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (!seed[i]) continue;
        filled[i] = 1;
        const Eigen e = flowOf(tensor[i * 3], tensor[i * 3 + 1], tensor[i * 3 + 2]);
        if (e.valid) {
            flowX[i] = e.flowX;
            flowY[i] = e.flowY;
            coh[i] = e.coherence;
        }
    }

    // Layers from near to far, each sorted by distance, visit the whole band in rising distance.
    // Every closer band pixel is therefore finished, with tensor, flow and colour, before the
    // current one reads it.
    for (int layer = 1; layer <= maxLayer; ++layer) {
        std::vector<uint32_t>& list = layers[size_t(layer)];
        std::sort(list.begin(), list.end(), [&](uint32_t a, uint32_t b) { return dist[a] < dist[b]; });
        for (uint32_t pi : list) {
            const int px = int(pi % w), py = int(pi / w);
            // Points inwards, to the nearest seed. It is the fallback direction wherever no usable
            // flow is found.
            float dirX = float(nsx[pi] - px), dirY = float(nsy[pi] - py);
            const float dl = std::sqrt(dirX * dirX + dirY * dirY);
            if (dl > 1e-4f) {
                dirX /= dl;
                dirY /= dl;
            }
            const int y0 = std::max(py - 3, 0), y1 = std::min(py + 3, h - 1);
            const int x0 = std::max(px - 3, 0), x1 = std::min(px + 3, w - 1);
            const float dp = dist[pi];
            // The margin of 0.15 shuts out pixels at the same distance, so the order in which the
            // sort leaves ties cannot change the result. Excluding the pixel itself also keeps r
            // above zero in the division below.
            auto qualifies = [&](size_t q) { return q != pi && filled[q] && dist[q] < dp - 0.15f; };

            float sw = 0, a = 0, b = 0, c = 0;
            for (int qy = y0; qy <= y1; ++qy)
                for (int qx = x0; qx <= x1; ++qx) {
                    const size_t q = at(qx, qy);
                    if (!qualifies(q)) continue;
                    const float dx = float(qx - px), dy = float(qy - py);
                    const float r = std::sqrt(dx * dx + dy * dy);
                    float wgt =
                        std::exp(-(r * r) / 6.4799995f) * std::max(0.05f, (dirX * dx + dirY * dy) / r);
                    if (coh[q] > 0.12f) {
                        // The offset of this pixel from the line through q along q's flow. A fully
                        // coherent neighbour whose line passes straight through counts 1 + 18 = 19
                        // times as much, which lets a stripe carry its direction outwards.
                        const float e = dx * flowY[q] - dy * flowX[q];
                        wgt *= 1.0f + 18.0f * coh[q] * std::exp(-(e * e) / 1.445f);
                    }
                    sw += wgt;
                    a += wgt * tensor[q * 3];
                    b += wgt * tensor[q * 3 + 1];
                    c += wgt * tensor[q * 3 + 2];
                }
            if (sw > 1e-6f) {
                tensor[pi * 3] = a / sw;
                tensor[pi * 3 + 1] = b / sw;
                tensor[pi * 3 + 2] = c / sw;
            }
            // Equals 1 / (2 × 2.35²), the value the sigma formula below gives for bb = 0, so a
            // pixel without flow blends as softly as one whose flow is ignored.
            float k = 0.09053871f;
            float fx = dirX, fy = dirY, cp = 0.0f;
            const Eigen e = flowOf(tensor[pi * 3], tensor[pi * 3 + 1], tensor[pi * 3 + 2]);
            if (e.valid && e.coherence > 0.05f) {
                float vx = e.flowX, vy = e.flowY;
                // Colours are gathered from the artwork's side, so the flow is turned to point
                // inwards.
                if (vx * dirX + vy * dirY < 0) {
                    vx = -vx;
                    vy = -vy;
                }
                const float along = vx * dirX + vy * dirY;
                // A flow running almost parallel to the artwork's edge leads to no colour source:
                // up to 0.18 it is ignored, from 0.52 it counts in full, scaled by its coherence.
                // The product is also stored as the pixel's coherence, so its pull on later pixels
                // weakens accordingly.
                const float bb = smoothstep((along - 0.18f) / 0.33999997f) * e.coherence;
                const float g = std::pow(bb, 0.8f);
                fx = (1 - g) * dirX + g * vx;
                fy = (1 - g) * dirY + g * vy;
                const float fl = std::sqrt(fx * fx + fy * fy);
                if (fl > 1e-5f) {
                    fx /= fl;
                    fy /= fl;
                }
                cp = bb;
                // Strong flow narrows the blend from sigma 2.35 to 0.5. One pixel sideways then
                // weighs exp(-2), about 0.14, instead of about 0.91, which keeps neighbouring
                // stripes from mixing.
                const float sigma = (1 - bb) * 2.35f + 0.5f * bb;
                k = 1.0f / (sigma * 2.0f * sigma);
            }
            flowX[pi] = fx;
            flowY[pi] = fy;
            coh[pi] = cp;

            float cw = 0, cr = 0, cg = 0, cb = 0;
            for (int qy = y0; qy <= y1; ++qy)
                for (int qx = x0; qx <= x1; ++qx) {
                    const size_t q = at(qx, qy);
                    if (!qualifies(q)) continue;
                    const float dx = float(qx - px), dy = float(qy - py);
                    const float along = dx * fx + dy * fy;
                    // Only pixels ahead on the way inwards give colour; those beside or behind
                    // would smear the band sideways.
                    if (along <= 0.1f) continue;
                    const float across = dy * fx - dx * fy;
                    const float wgt = std::exp(-across * across * k - along * along * 0.07396451f);
                    cw += wgt;
                    cr += wgt * R[q];
                    cg += wgt * G[q];
                    cb += wgt * B[q];
                }
            if (cw > 1e-7f) {
                R[pi] = cr / cw;
                G[pi] = cg / cw;
                B[pi] = cb / cw;
            } else {
                // With no filled pixel ahead, the nearest seed's colour is repeated. Seed colours
                // are not changed by the fill, so this source stays original.
                const size_t s = at(nsx[pi], nsy[pi]);
                R[pi] = R[s];
                G[pi] = G[s];
                B[pi] = B[s];
            }
            filled[pi] = 1;
        }
    }

    // Sharpening across the flow, so that stripes keep their edges in the band.
    std::vector<uint32_t> sharpen;
    for (int y = 2; y <= h - 3; ++y)
        for (int x = 2; x <= w - 3; ++x) {
            const size_t i = at(x, y);
            // Seeds are left out, so the artwork's colours stay as read; the two-pixel margin
            // keeps the samples one step to each side within the image.
            if (!seed[i] && dist[i] > 0 && dist[i] <= maxWidthPx + 1.5f && coh[i] > 0.3f)
                sharpen.push_back(uint32_t(i));
        }
    if (!sharpen.empty()) {
        // Each round writes to separate buffers and copies back afterwards, so that every pixel
        // reads the values of the previous round whatever the order.
        std::vector<float> nr(sharpen.size()), ng(sharpen.size()), nb(sharpen.size());
        for (int iter = 0; iter < 5; ++iter) {
            for (size_t k = 0; k < sharpen.size(); ++k) {
                const uint32_t i = sharpen[k];
                const float px = float(i % w), py = float(i / w);
                const float ux = flowX[i], uy = flowY[i];
                // A and B lie one pixel to either side, at right angles to the flow.
                const float ax = px - uy, ay = py + ux, bx = px + uy, by = py - ux;
                const float Ar = sampleBilinear(w, h, R.data(), ax, ay),
                            Ag = sampleBilinear(w, h, G.data(), ax, ay),
                            Ab = sampleBilinear(w, h, B.data(), ax, ay);
                const float Br = sampleBilinear(w, h, R.data(), bx, by),
                            Bg = sampleBilinear(w, h, G.data(), bx, by),
                            Bb = sampleBilinear(w, h, B.data(), bx, by);
                const float cr = R[i], cg = G[i], cb = B[i];
                const float dA =
                    std::sqrt((Ar - cr) * (Ar - cr) + (Ag - cg) * (Ag - cg) + (Ab - cb) * (Ab - cb));
                const float dB =
                    std::sqrt((Br - cr) * (Br - cr) + (Bg - cg) * (Bg - cg) + (Bb - cb) * (Bb - cb));
                if (dA + dB >= 1.5f) {
                    // The strength grows with coherence (0.3 to 0.78) and distance (1.5 to 8), up
                    // to 0.28, so the join to the artwork stays smooth.
                    const float alphaK = 0.28f * smoothstep((coh[i] - 0.3f) / 0.47999996f) *
                                         smoothstep((dist[i] - 1.5f) / 6.5f);
                    // The pixel moves to the side it already resembles more: a grey of 60 between
                    // 0 and 100 goes at full strength to 60 + 0.28 × 40 = 71.2, steepening the
                    // edge.
                    const bool toA = dB > dA;
                    nr[k] = cr + alphaK * ((toA ? Ar : Br) - cr);
                    ng[k] = cg + alphaK * ((toA ? Ag : Bg) - cg);
                    nb[k] = cb + alphaK * ((toA ? Ab : Bb) - cb);
                } else {
                    nr[k] = cr;
                    ng[k] = cg;
                    nb[k] = cb;
                }
            }
            for (size_t k = 0; k < sharpen.size(); ++k) {
                R[sharpen[k]] = nr[k];
                G[sharpen[k]] = ng[k];
                B[sharpen[k]] = nb[k];
            }
        }
    }

    QImage out(w, h, QImage::Format_RGBA8888);
    out.fill(Qt::transparent);
    auto channel = [](float v) { return uchar(std::clamp(std::round(v), 0.0f, 255.0f)); };
    for (int y = 0; y < h; ++y) {
        uchar* row = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const size_t i = at(x, y);
            // Distance counts from the seeds, not from the edge of the known pixels. The extra
            // layers end here, and whatever is written becomes fully opaque.
            if (!filled[i] || dist[i] > maxWidthPx + 1.5f) continue;
            row[x * 4] = channel(R[i]);
            row[x * 4 + 1] = channel(G[i]);
            row[x * 4 + 2] = channel(B[i]);
            row[x * 4 + 3] = 255;
        }
    }
    result.image = std::move(out);
    // The mask and distances are moved out last, since the steps above still read them.
    result.seedMask = std::move(seed);
    result.distancePx = std::move(dist);
    result.ok = true;
    return result;
}

} // namespace tesk::desktop
