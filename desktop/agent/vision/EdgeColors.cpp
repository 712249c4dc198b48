/*
 * Measures a thin band along each side of a picture and decides whether one solid colour could
 * continue all four. sampleEdgeColors normalises the pixel format, has scanEdgeBand average each
 * band, then compares the four means with their common average. The verdict needs enough opacity,
 * evenness within each band and agreement between bands. imageColorStats only turns a band's
 * numbers into JSON.
 */
#include "agent/vision/EdgeColors.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tesk::desktop {

namespace {

// Pixels below this alpha count as scanned but contribute neither to the mean nor to uniformity.
constexpr int kOpaqueAlpha = 128;

double round3(double v) {
    return std::round(v * 1000) / 1000;
}

} // namespace

// Works in two passes because closeness can only be judged once the mean is known. The image must
// hold 32-bit QRgb pixels, since scan lines are cast directly.
EdgeBandStats scanEdgeBand(const QImage& image, int x0, int y0, int x1, int y1) {
    EdgeBandStats s;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.width());
    y1 = std::min(y1, image.height());
    long long scanned = 0, opaque = 0, sr = 0, sg = 0, sb = 0;
    for (int y = y0; y < y1; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = x0; x < x1; ++x) {
            ++scanned;
            const QRgb px = line[x];
            if (qAlpha(px) < kOpaqueAlpha) continue;
            ++opaque;
            sr += qRed(px);
            sg += qGreen(px);
            sb += qBlue(px);
        }
    }
    // An empty box scans nothing and gets ratio 0 rather than a division by zero.
    s.opaqueRatio = scanned ? double(opaque) / double(scanned) : 0;
    // Leaves the default white and uniformity 0, so a band without opaque pixels can never pass as
    // solid.
    if (opaque == 0) return s;
    s.r = static_cast<int>(std::round(double(sr) / double(opaque)));
    s.g = static_cast<int>(std::round(double(sg) / double(opaque)));
    s.b = static_cast<int>(std::round(double(sb) / double(opaque)));
    long long close = 0;
    for (int y = y0; y < y1; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = x0; x < x1; ++x) {
            const QRgb px = line[x];
            if (qAlpha(px) < kOpaqueAlpha) continue;
            // The three channel differences are summed: being off by 9, 9 and 10 gives 28 and
            // counts as close, while 29 does not.
            if (std::abs(qRed(px) - s.r) + std::abs(qGreen(px) - s.g) + std::abs(qBlue(px) - s.b) < 29)
                ++close;
        }
    }
    s.uniformity = double(close) / double(opaque);
    return s;
}

QJsonObject imageColorStats(const EdgeBandStats& stats) {
    const double r = stats.r / 255.0, g = stats.g / 255.0, b = stats.b / 255.0;
    const double k = 1 - std::max({r, g, b});
    // Pure black makes 1 - k zero; the floor avoids 0 / 0 and yields 0, 0, 0, 100. For (255, 128,
    // 0) the result is 0, 50, 100, 0.
    const double d = std::max(1 - k, 0.00001);
    const auto pct = [](double v) { return static_cast<int>(std::round(100 * v)); };
    return {{QStringLiteral("rgb"), QJsonArray{stats.r, stats.g, stats.b}},
            {QStringLiteral("hex"), QStringLiteral("#%1%2%3")
                                        .arg(stats.r, 2, 16, QLatin1Char('0'))
                                        .arg(stats.g, 2, 16, QLatin1Char('0'))
                                        .arg(stats.b, 2, 16, QLatin1Char('0'))
                                        .toUpper()},
            {QStringLiteral("cmykApprox"),
             QJsonArray{pct((1 - r - k) / d), pct((1 - g - k) / d), pct((1 - b - k) / d), pct(k)}},
            {QStringLiteral("uniformity"), round3(stats.uniformity)},
            {QStringLiteral("opaqueRatio"), round3(stats.opaqueRatio)}};
}

QJsonObject sampleEdgeColors(const QImage& source) {
    if (source.isNull() || source.width() < 4 || source.height() < 4)
        return {{QStringLiteral("ok"), false},
                {QStringLiteral("error"), QStringLiteral("图像为空或尺寸过小")}};
    // scanEdgeBand reads raw QRgb values, so any other format must be converted first.
    const QImage image =
        source.format() == QImage::Format_ARGB32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    const int shorter = std::min(w, h);
    // Band thickness in pixels: 2 below 180, otherwise a sixtieth of the shorter side, so 600 ×
    // 900 gives 10.
    const int n = shorter < 180 ? 2 : shorter / 60;

    // Bands skip the outermost pixel line and the corners. With n = 10 this one covers columns 1
    // to 10.
    const EdgeBandStats left = scanEdgeBand(image, 1, n, n + 1, h - n);
    const EdgeBandStats right = scanEdgeBand(image, w - n - 1, n, w - 1, h - n);
    const EdgeBandStats top = scanEdgeBand(image, n, 1, w - n, n + 1);
    const EdgeBandStats bottom = scanEdgeBand(image, n, h - n - 1, w - n, h - 1);
    const EdgeBandStats sides[] = {left, right, top, bottom};

    int fill[3] = {0, 0, 0};
    for (const EdgeBandStats& s : sides) {
        fill[0] += s.r;
        fill[1] += s.g;
        fill[2] += s.b;
    }
    // Integer division drops the fraction.
    for (int& c : fill)
        c /= 4;
    int farthest = 0;
    double minOpaque = 1, minUniformity = 1;
    for (const EdgeBandStats& s : sides) {
        farthest =
            std::max(farthest, std::abs(s.r - fill[0]) + std::abs(s.g - fill[1]) + std::abs(s.b - fill[2]));
        minOpaque = std::min(minOpaque, s.opaqueRatio);
        minUniformity = std::min(minUniformity, s.uniformity);
    }
    // Three white sides and one of grey 240 average to 251; the grey side is 33 away, above 24, so
    // the result is not solid.
    const bool solid = minOpaque >= 0.85 && minUniformity >= 0.94 && farthest <= 24;
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("allEdgesSolidColor"), solid},
            {QStringLiteral("minUniformity"), round3(minUniformity)},
            {QStringLiteral("recommendedSolidFillRgb"), QJsonArray{fill[0], fill[1], fill[2]}},
            {QStringLiteral("sides"), QJsonObject{{QStringLiteral("left"), imageColorStats(left)},
                                                  {QStringLiteral("right"), imageColorStats(right)},
                                                  {QStringLiteral("top"), imageColorStats(top)},
                                                  {QStringLiteral("bottom"), imageColorStats(bottom)}}}};
}

} // namespace tesk::desktop
