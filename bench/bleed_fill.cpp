// The local bleed fill's growth: its time per pixel on the worker's canvas of a textured
// artwork (1060 × 560 around 1000 × 500, a band of 65 pixels) against the same scene at four
// times the pixels (2120 × 1120 around 2000 × 1000, a band of 130). A linear fill keeps the
// ratio near 1; the goal is at most 1.3.

#include "BenchSupport.h"

#include "imagegen/bleed/FlowFieldBleed.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdio>

namespace {

// Stripes crossed by a gradient and a fine noise: structure for the flow field to follow.
QImage texturedCanvas(int scale) {
    const int aw = 1000 * scale, ah = 500 * scale, border = 30 * scale;
    QImage canvas(aw + 2 * border, ah + 2 * border, QImage::Format_RGBA8888);
    canvas.fill(Qt::transparent);
    unsigned seed = 12345;
    for (int y = 0; y < ah; ++y) {
        uchar* row = canvas.scanLine(y + border);
        for (int x = 0; x < aw; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) & 15) - 8;
            const bool stripe = ((x + y / 3) / (14 * scale)) % 2;
            uchar* p = row + (x + border) * 4;
            p[0] = uchar(std::clamp((stripe ? 30 : 220) + noise, 0, 255));
            p[1] = uchar(std::clamp(60 + 150 * y / ah + noise, 0, 255));
            p[2] = uchar(std::clamp((stripe ? 200 : 40) + noise, 0, 255));
            p[3] = 255;
        }
    }
    return canvas;
}

double fillMicrosPerPixel(const QImage& canvas, float band) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(tesk::bench::micros(1, [&] {
            const auto r = tesk::desktop::flowFieldBleedFill(canvas, band);
            if (!r.ok) std::abort();
        }));
    return tesk::bench::median(runs) / (double(canvas.width()) * canvas.height());
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QImage small = texturedCanvas(1), large = texturedCanvas(2);
    const double perPixelSmall = fillMicrosPerPixel(small, 65);
    const double perPixelLarge = fillMicrosPerPixel(large, 130);
    std::printf("bleed-growth: ratio %.2f (flowFieldBleedFill per pixel: %.4f µs at %dx%d, %.4f µs at %dx%d; "
                "goal <= 1.3)\n",
                perPixelLarge / perPixelSmall, perPixelSmall, small.width(), small.height(), perPixelLarge,
                large.width(), large.height());
    return 0;
}
