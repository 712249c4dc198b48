// The agent's pictures: the pixel test and heat map of two 2,000 × 2,000 previews against a plain
// loop over the same scan lines comparing the pixels.

#include "BenchSupport.h"

#include "agent/vision/PixelDiff.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

using namespace tesk::desktop;

namespace {

QImage preview(bool changed) {
    QImage image(2000, 2000, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(200, 200, 1600, 1600), QColor(30, 60, 200));
    p.fillRect(QRect(500, 500, 300, 900), QColor(240, 200, 20));
    if (changed) p.fillRect(QRect(900, 900, 500, 500), Qt::white);
    return image;
}

// The plain loop: the same rule of 32 levels over every pixel of both pictures.
long long plainCompare(const QImage& a, const QImage& b) {
    long long changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::abs(qAlpha(pa[x]) - qAlpha(pb[x])) + std::abs(qRed(pa[x]) - qRed(pb[x])) +
                          std::abs(qGreen(pa[x]) - qGreen(pb[x])) + std::abs(qBlue(pa[x]) - qBlue(pb[x]));
            if (d > 32) ++changed;
        }
    }
    return changed;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    DiffBaseline baseline;
    baseline.captured = true;
    baseline.image = preview(false);
    baseline.roi = {0, 200, 200, 0}; // 10 pixels per millimetre
    baseline.trim = {20, 180, 180, 20};
    const QImage after = preview(true);

    volatile long long sink = 0;
    std::vector<double> ours, plain;
    for (int round = 0; round < 7; ++round) {
        ours.push_back(tesk::bench::micros(1, [&] {
            const QJsonObject r = runPixelDiffUnitTest(baseline, after, QStringLiteral("bleed"), 3);
            const QImage map = composeBeforeAfterHeatmap(baseline, after, r, 3);
            sink = sink + map.width() + (r.value(QStringLiteral("passed")).toBool() ? 1 : 0);
        }));
        plain.push_back(tesk::bench::micros(1, [&] { sink = sink + plainCompare(baseline.image, after); }));
    }
    if (std::getenv("TESK_BENCH_PARTS")) {
        QJsonObject r;
        const double t = tesk::bench::micros(
            5, [&] { r = runPixelDiffUnitTest(baseline, after, QStringLiteral("bleed"), 3); });
        const double h = tesk::bench::micros(
            5, [&] { sink = sink + composeBeforeAfterHeatmap(baseline, after, r, 3).width(); });
        std::printf("test %.1f ms, heat map %.1f ms\n", t / 1000, h / 1000);
    }
    const double a = tesk::bench::median(ours), b = tesk::bench::median(plain);
    std::printf(
        "vision: ratio %.2f (pixel test and heat map of two 2000x2000 previews %.1f ms, plain pixel loop "
        "%.1f ms; goal <= 2)\n",
        a / b, a / 1000, b / 1000);
    return 0;
}
