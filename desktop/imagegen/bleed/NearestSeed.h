#pragma once
// For every pixel of a grid the nearest of a set of seed pixels, found by two raster passes
// over eight neighbours (a forward pass from the left and upper neighbours, a backward pass from
// the right and lower ones). Both bleed engines measure their distances to the artwork with it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesk::desktop {

struct NearestSeedField {
    int w = 0, h = 0;
    std::vector<int32_t> nx, ny; // the nearest seed's column and row, -1 where none was reached
    std::vector<float> d2;       // the squared distance to it (1e18 where none)

    NearestSeedField(int width, int height)
        : w(width), h(height), nx(size_t(width) * size_t(height), -1), ny(size_t(width) * size_t(height), -1),
          d2(size_t(width) * size_t(height), 1e18f) {}

    void seed(int x, int y) {
        const size_t i = size_t(y) * w + x;
        nx[i] = x;
        ny[i] = y;
        d2[i] = 0;
    }

    // One relaxation step: the pixel (x, y) takes the neighbour's nearest seed when that is
    // strictly closer than its own.
    void propagateNearestSeed(int x, int y, int qx, int qy) {
        if (qx < 0 || qy < 0 || qx >= w || qy >= h) return;
        const size_t q = size_t(qy) * w + qx;
        if (nx[q] < 0) return;
        const float dx = float(x - nx[q]), dy = float(y - ny[q]);
        const float d = dx * dx + dy * dy;
        const size_t i = size_t(y) * w + x;
        if (d < d2[i]) {
            d2[i] = d;
            nx[i] = nx[q];
            ny[i] = ny[q];
        }
    }

    void propagate() {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                propagateNearestSeed(x, y, x - 1, y);
                propagateNearestSeed(x, y, x, y - 1);
                propagateNearestSeed(x, y, x - 1, y - 1);
                propagateNearestSeed(x, y, x + 1, y - 1);
            }
        for (int y = h - 1; y >= 0; --y)
            for (int x = w - 1; x >= 0; --x) {
                propagateNearestSeed(x, y, x + 1, y);
                propagateNearestSeed(x, y, x, y + 1);
                propagateNearestSeed(x, y, x + 1, y + 1);
                propagateNearestSeed(x, y, x - 1, y + 1);
            }
    }
};

} // namespace tesk::desktop
