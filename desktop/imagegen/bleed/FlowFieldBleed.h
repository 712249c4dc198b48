#pragma once
// The local bleed engine: paints the transparent border around an opaque artwork outward from
// its edge, continuing the artwork's local structure (lines, stripes, gradients) along a flow
// field estimated from its structure tensor, instead of smearing the edge colour. Pure: it
// reads one image, returns a new one and may run on any thread.

#include <QImage>

#include <cstdint>
#include <vector>

namespace tesk::desktop {

struct FlowFieldBleedResult {
    QImage image;                  // RGBA8888, straight alpha; null unless ok
    std::vector<uint8_t> seedMask; // 1 where the artwork was kept as it is
    std::vector<float> distancePx; // distance to the nearest seed (1e9 where none was reached)
    bool ok = false;
};

// The pixels the fill grows from, 1 a pixel in rows: those above alpha 241, and those above
// 179 as well when at most 15 pass the first.
std::vector<uint8_t> flowFieldKnownPixels(const QImage& image);

// Paints at most maxWidthPx (+1.5) pixels around the artwork's opaque pixels.
FlowFieldBleedResult flowFieldBleedFill(const QImage& image, float maxWidthPx);

// Bilinear sample of one float plane, the coordinates clamped into the plane.
float sampleBilinear(int width, int height, const float* plane, float x, float y);

} // namespace tesk::desktop
