// The bleed engines against OpenCV, each pair on the same pictures in the same run:
// - bleed-fill: flowFieldBleedFill on the local worker's canvas of a textured artwork (1060 × 560
//   around 1000 × 500, a band of 65 pixels) against cv::inpaint (Telea, radius 5) filling the
//   same border; goal at most 2.
// - bleed-masks: a contour's mask and its distance field at 4096 × 4096 (rasterizeContourMask and
//   chamferDistanceMm) against cv::fillPoly and cv::distanceTransform (3 × 3) on the same
//   polygon; goal at most 1.5.
// - bleed-growth: the fill's time per pixel at four times the pixels (2120 × 1120 around
//   2000 × 1000, a band of 130) against that at 1060 × 560. A linear fill keeps it near 1; the
//   goal is at most 1.3.
// Each time is the median of several rounds, which take the sides in turns.

#include "BenchSupport.h"

#include "imagegen/bleed/BleedMasks.h"
#include "imagegen/bleed/FlowFieldBleed.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QVariantList>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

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

void fill(const QImage& canvas, float band) {
    const auto r = tesk::desktop::flowFieldBleedFill(canvas, band);
    if (!r.ok) std::abort();
}

// The same picture as OpenCV takes it: three channels and a mask of the pixels to fill.
struct OpenCvCanvas {
    explicit OpenCvCanvas(const QImage& canvas)
        : bgr(canvas.height(), canvas.width(), CV_8UC3), mask(canvas.height(), canvas.width(), CV_8UC1) {
        for (int y = 0; y < canvas.height(); ++y) {
            const uchar* p = canvas.constScanLine(y);
            for (int x = 0; x < canvas.width(); ++x) {
                bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(p[x * 4 + 2], p[x * 4 + 1], p[x * 4]);
                mask.at<uchar>(y, x) = p[x * 4 + 3] > 241 ? 0 : 255;
            }
        }
    }
    cv::Mat bgr, mask, out;
};

// A wavy closed outline of 720 points around the middle of a 100 × 100 mm page.
std::vector<std::pair<double, double>> outlineMm() {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 720; ++i) {
        const double a = i * 2 * M_PI / 720, r = 35 + 6 * std::sin(7 * a) + 3 * std::cos(13 * a);
        points.emplace_back(50 + r * std::cos(a), 50 + r * std::sin(a));
    }
    return points;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    cv::setNumThreads(1); // one thread each: the fill runs on one worker thread
    const QImage small = texturedCanvas(1), large = texturedCanvas(2);

    // The fill, cv::inpaint on the same canvas and the fill at four times the pixels, one call of
    // each a round: each takes tens of milliseconds or more.
    OpenCvCanvas cvSmall(small);
    const std::vector<double> fills = tesk::bench::medianTimesInTurns<std::micro>(
        5, {{1, [&] { fill(small, 65); }},
            {1, [&] { cv::inpaint(cvSmall.bgr, cvSmall.mask, cvSmall.out, 5, cv::INPAINT_TELEA); }},
            {1, [&] { fill(large, 130); }}});
    const double ours = fills[0], telea = fills[1];
    std::printf("bleed-fill: ratio %.2f (flowFieldBleedFill %.1f ms, cv::inpaint Telea r=5 %.1f ms on %dx%d; "
                "goal <= 2)\n",
                ours / telea, ours / 1000, telea / 1000, small.width(), small.height());

    const int side = 4096;
    const double mmPerPx = 100.0 / side;
    QVariantList polygon;
    std::vector<cv::Point> cvPolygon;
    for (const auto& [x, y] : outlineMm()) {
        polygon.append(QVariant(QVariantList{x, y}));
        // The same point in pixels, as the mask maps it (top edge at 100 mm), in OpenCV's 1/256
        // pixel fixed point for an anti-aliased fill like ours.
        cvPolygon.emplace_back(int(std::lround(x / mmPerPx * 256)),
                               int(std::lround((100 - y) / mmPerPx * 256)));
    }
    const QVariantList contours{QVariant(polygon)};
    const std::vector<double> masks = tesk::bench::medianTimesInTurns<std::micro>(
        5, {{1,
             [&] {
                 const QImage mask =
                     tesk::desktop::rasterizeContourMask(contours, side, side, 0, 100, 100, 100, 0);
                 const std::vector<float> d = tesk::desktop::chamferDistanceMm(mask, mmPerPx, mmPerPx, 0);
                 if (d.size() != size_t(side) * side) std::abort();
             }},
            {1, [&] {
                 cv::Mat mask = cv::Mat::zeros(side, side, CV_8UC1);
                 const std::vector<std::vector<cv::Point>> polys{cvPolygon};
                 cv::fillPoly(mask, polys, cv::Scalar(255), cv::LINE_AA, 8);
                 cv::Mat outside = mask < 128, dist;
                 cv::distanceTransform(outside, dist, cv::DIST_L2, cv::DIST_MASK_3);
                 dist *= mmPerPx;
             }}});
    const double oursMasks = masks[0], cvMasks = masks[1];
    std::printf("bleed-masks: ratio %.2f (rasterizeContourMask + chamferDistanceMm %.1f ms, cv::fillPoly + "
                "cv::distanceTransform 3x3 %.1f ms at %dx%d; goal <= 1.5)\n",
                oursMasks / cvMasks, oursMasks / 1000, cvMasks / 1000, side, side);

    const double perPixelSmall = ours / (double(small.width()) * small.height());
    const double perPixelLarge = fills[2] / (double(large.width()) * large.height());
    std::printf("bleed-growth: ratio %.2f (flowFieldBleedFill per pixel: %.4f µs at %dx%d, %.4f µs at %dx%d; "
                "goal <= 1.3)\n",
                perPixelLarge / perPixelSmall, perPixelSmall, small.width(), small.height(), perPixelLarge,
                large.width(), large.height());
    return 0;
}
