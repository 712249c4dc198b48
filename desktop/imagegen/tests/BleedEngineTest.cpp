// The local bleed engine on real images: masks and distances, the flow-field fill (stripes go
// on as stripes, a flat colour stays flat, nothing transparent at the trim edge), and the
// worker's canvas for the worked example of a 100 × 50 mm artwork with 3 mm of bleed.

#include "imagegen/bleed/BleedMasks.h"
#include "imagegen/bleed/FlowFieldBleed.h"
#include "imagegen/bleed/LocalBleedWorker.h"

#include "PlatformTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tesk::desktop::testing {
namespace {

QVariantList rectContour(double l, double t, double r, double b) {
    return {QVariantList{QVariantList{l, t}, QVariantList{r, t}, QVariantList{r, b}, QVariantList{l, b}}};
}

QVariantList circleContour(double cx, double cy, double radius) {
    QVariantList poly;
    for (int i = 0; i < 180; ++i) {
        const double a = i * 2 * M_PI / 180;
        poly.append(QVariant(QVariantList{cx + radius * std::cos(a), cy + radius * std::sin(a)}));
    }
    return {QVariant(poly)};
}

double coverage(const QImage& mask) {
    qint64 on = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            on += mask.constScanLine(y)[x] >= 128;
    return double(on) / (mask.width() * mask.height());
}

// An artwork of w × h opaque pixels centred in a transparent canvas with a border of b pixels.
QImage framed(const QImage& art, int b) {
    QImage canvas(art.width() + 2 * b, art.height() + 2 * b, QImage::Format_RGBA8888);
    canvas.fill(Qt::transparent);
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x)
            canvas.setPixelColor(x + b, y + b, art.pixelColor(x, y));
    return canvas;
}

QImage stripes(int w, int h, int period) {
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, (x / period) % 2 ? QColor(20, 30, 160) : QColor(240, 220, 40));
    return img;
}

TEST(BleedMasks, ContoursBecomeMasksAndCoverageDecidesClipping) {
    const QVariantList rect = rectContour(0, 50, 100, 0);
    EXPECT_NEAR(coverage(rasterizeContourMask(rect, 128, 128, 0, 50, 100, 50, 0)), 1.0, 0.01);
    EXPECT_NEAR(coverage(rasterizeContourMask(circleContour(50, 50, 50), 200, 200, 0, 100, 100, 100, 0)),
                M_PI / 4, 0.01);
    const QVariantList twoPoints{QVariant(QVariantList{QVariantList{0, 0}, QVariantList{10, 10}})};
    EXPECT_EQ(coverage(rasterizeContourMask(twoPoints, 64, 64, 0, 10, 10, 10, 0)), 0.0);

    QImage opaque(100, 100, QImage::Format_RGBA8888);
    opaque.fill(QColor(200, 10, 10));
    struct Case {
        const char* name;
        QVariantList contours;
        bool meaningful;
    };
    const Case cases[] = {
        {"its own rectangle", rectContour(0, 100, 100, 0), false},
        {"inscribed circle", circleContour(50, 50, 50), true},
        {"two-point sliver", twoPoints, false},
        {"none", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contourClipMeaningful(opaque, c.contours, 0, 100, 100, 100), c.meaningful) << c.name;
    // A transparent border two pixels wide is left out by the margin; 5 % holes are not.
    QImage bordered = opaque;
    for (int i = 0; i < 100; ++i)
        for (int k : {0, 1, 98, 99}) {
            bordered.setPixelColor(i, k, Qt::transparent);
            bordered.setPixelColor(k, i, Qt::transparent);
        }
    EXPECT_FALSE(contourClipMeaningful(bordered, {}, 0, 100, 100, 100));
    QImage holes = opaque;
    for (int y = 10; y < 15; ++y)
        for (int x = 2; x < 98; ++x)
            holes.setPixelColor(x, y, Qt::transparent);
    EXPECT_TRUE(contourClipMeaningful(holes, {}, 0, 100, 100, 100));
}

TEST(BleedMasks, ChamferDistancesInMillimetres) {
    QImage mask(20, 10, QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            mask.scanLine(y)[x] = 255;
    const std::vector<float> outside = chamferDistanceMm(mask, 0.1, 0.2, 0);
    EXPECT_FLOAT_EQ(outside[5 * 20 + 9], 0.0f);
    EXPECT_NEAR(outside[5 * 20 + 10], 0.1f, 1e-6);
    EXPECT_NEAR(outside[5 * 20 + 12], 0.3f, 1e-6);
    const std::vector<float> inside = chamferDistanceMm(mask, 0.1, 0.2, 1);
    EXPECT_NEAR(inside[5 * 20 + 9], 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(inside[5 * 20 + 10], 0.0f);
    // The diagonal step of an anisotropic grid.
    QImage dot(3, 3, QImage::Format_Grayscale8);
    dot.fill(0);
    dot.scanLine(0)[0] = 255;
    EXPECT_NEAR(chamferDistanceMm(dot, 0.1, 0.2, 0)[1 * 3 + 1], std::sqrt(0.05f), 1e-6);
    QImage empty(4, 4, QImage::Format_Grayscale8);
    empty.fill(0);
    EXPECT_FLOAT_EQ(chamferDistanceMm(empty, 1, 1, 0)[5], 1000000.0f);
}

TEST(FlowFieldBleed, RefusesWhatItCannotFill) {
    QImage tiny(7, 100, QImage::Format_RGBA8888);
    tiny.fill(Qt::red);
    QImage clear(50, 50, QImage::Format_RGBA8888);
    clear.fill(Qt::transparent);
    QImage ok(50, 50, QImage::Format_RGBA8888);
    ok.fill(Qt::red);
    EXPECT_FALSE(flowFieldBleedFill(tiny, 10).ok);
    EXPECT_FALSE(flowFieldBleedFill(clear, 10).ok);
    EXPECT_FALSE(flowFieldBleedFill(ok, 0.5f).ok);
    EXPECT_TRUE(flowFieldBleedFill(ok, 0.6f).ok);
}

TEST(FlowFieldBleed, FlatColourStaysFlatAndTheBandEndsAtItsWidth) {
    QImage art(60, 40, QImage::Format_RGBA8888);
    art.fill(QColor(12, 140, 200));
    const int border = 30;
    const FlowFieldBleedResult r = flowFieldBleedFill(framed(art, border), 10);
    ASSERT_TRUE(r.ok);
    const QImage& out = r.image;
    const int w = out.width();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < w; ++x) {
            const float d = r.distancePx[size_t(y) * w + x];
            const QColor c = out.pixelColor(x, y);
            if (d <= 11.5f) {
                ASSERT_EQ(c.alpha(), 255) << x << "," << y;
                ASSERT_LE(std::abs(c.red() - 12) + std::abs(c.green() - 140) + std::abs(c.blue() - 200), 3)
                    << x << "," << y;
            } else {
                ASSERT_EQ(c.alpha(), 0) << x << "," << y;
            }
        }
}

TEST(FlowFieldBleed, StripesGoOnAsStripes) {
    const int border = 24, period = 6;
    const QImage art = stripes(300, 260, period);
    const FlowFieldBleedResult r = flowFieldBleedFill(framed(art, border), 20);
    ASSERT_TRUE(r.ok);
    // Above the artwork the columns keep their stripe colour: compare each column 10 px above
    // the artwork with the artwork's own top row, away from the corners.
    int agree = 0, total = 0;
    for (int x = border + 30; x < border + 270; ++x) {
        const QColor inside = r.image.pixelColor(x, border + 2);
        const QColor above = r.image.pixelColor(x, border - 10);
        ASSERT_EQ(above.alpha(), 255);
        ++total;
        if (std::abs(inside.blue() - above.blue()) < 60) ++agree;
    }
    EXPECT_GT(double(agree) / total, 0.9) << agree << "/" << total;
}

TEST(LocalBleedCanvas, TheWorkedExample) {
    QTemporaryDir dir;
    LocalBleedTask task;
    task.selection.image = stripes(1000, 500, 25);
    task.selection.origLeftMm = 10;
    task.selection.origTopMm = 200;
    task.selection.origWidthMm = 100;
    task.selection.origHeightMm = 50;
    task.selection.origRightMm = 110;
    task.selection.origBottomMm = 150;
    task.bleedMm = 3;
    task.assetsDir = dir.path();
    const LocalBleedOutcome o = computeLocalBleed(task);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.fullImage.size(), QSize(1060, 560));
    EXPECT_EQ(o.maxPx, 65);
    EXPECT_NEAR(o.effectiveDpi, 254.0, 1e-9);
    EXPECT_DOUBLE_EQ(o.leftMm, 7);
    EXPECT_DOUBLE_EQ(o.topMm, 203);
    EXPECT_DOUBLE_EQ(o.widthMm, 106);
    EXPECT_DOUBLE_EQ(o.heightMm, 56);
    EXPECT_TRUE(QFileInfo::exists(o.fullPath));
    EXPECT_TRUE(QFileInfo::exists(o.ringPath));
    EXPECT_TRUE(QFileInfo(o.fullPath).fileName().startsWith(QStringLiteral("bleed-flow-")));
    // No transparent or white seam: every pixel beside the artwork's edges within the bleed
    // width (30 px at 10 px/mm) is opaque and carries a stripe colour, up to the outer edge.
    const QImage full = QImage(o.fullPath).convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < full.height(); y += 7)
        for (int x = 0; x < full.width(); x += 7) {
            const double dx = std::max({30.0 - x, 0.0, x - 1029.0}),
                         dy = std::max({30.0 - y, 0.0, y - 529.0});
            // Beside the straight edges (the corners are rounded by the distance field).
            if (std::hypot(dx, dy) > 29.0 || (dx > 0 && dy > 0)) continue;
            const QColor c = full.pixelColor(x, y);
            ASSERT_EQ(c.alpha(), 255) << x << "," << y;
            ASSERT_FALSE(c.red() > 235 && c.green() > 235 && c.blue() > 235) << x << "," << y;
        }
    // The ring holds the band and a soft overlap, not the artwork's middle.
    EXPECT_EQ(o.ringImage.pixelColor(530, 280).alpha(), 0);
    EXPECT_EQ(o.ringImage.pixelColor(5, 280).alpha(), 255);
}

// A disk that fills while the result is written fails the bleed and leaves no cut-off picture
// under either result name.
TEST(LocalBleedCanvas, AFullDiskLeavesNoPartOfTheResult) {
    QTemporaryDir dir;
    LocalBleedTask task;
    task.selection.image = stripes(1000, 500, 25);
    task.selection.origWidthMm = 100;
    task.selection.origHeightMm = 50;
    task.bleedMm = 3;
    task.assetsDir = dir.path();
    LocalBleedOutcome o;
    {
        const tesk::testing::FullDisk full(4096);
        o = computeLocalBleed(task);
    }
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(QDir(dir.path()).isEmpty())
        << QDir(dir.path()).entryList(QDir::Files).join(' ').toStdString();
}

TEST(LocalBleedCanvas, UnusableInputWritesNothing) {
    QTemporaryDir dir;
    LocalBleedTask task;
    task.selection.image = QImage(3, 40, QImage::Format_RGBA8888);
    task.selection.image.fill(Qt::red);
    task.selection.origWidthMm = 10;
    task.selection.origHeightMm = 10;
    task.bleedMm = 3;
    task.assetsDir = dir.path();
    EXPECT_FALSE(computeLocalBleed(task).ok);
    task.selection.image = stripes(40, 40, 4);
    task.bleedMm = 0.01;
    EXPECT_FALSE(computeLocalBleed(task).ok);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// A cut-out with a soft edge (feathered over 2 mm, as a designer's PNG with a glow or a vignette
// comes), written and read back as a PNG: the bleed covers the artwork's outline and the whole
// bleed width beyond it, with no transparent ring where the soft edge was, whether the bleed
// follows the outline or the canvas alpha, and however narrow it is.
TEST(LocalBleedCanvas, ASoftEdgedCutOutIsBledToItsFullWidth) {
    QTemporaryDir dir;
    const int n = 400; // 40 mm at 10 px/mm
    QImage art(n, n, QImage::Format_RGBA8888);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double rMm = std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0) / 10.0;
            const double a = std::clamp((18.0 - rMm) / 2.0, 0.0, 1.0); // opaque to 16 mm, gone at 18
            art.setPixelColor(x, y, QColor(30, 120, 200, int(std::lround(a * 255))));
        }
    const QString png = dir.filePath(QStringLiteral("cutout.png"));
    ASSERT_TRUE(art.save(png, "PNG"));
    const QImage read(png);
    ASSERT_EQ(read.size(), art.size());

    struct Case {
        double bleedMm;
        bool contoured;
        double edgeMm; // the outline the bleed is measured from, as a radius
    };
    // Along the outline: the contour's 18 mm; by the canvas alpha: where it reaches half, 17 mm.
    const Case cases[] = {{0.5, true, 18.0}, {3.0, true, 18.0}, {0.5, false, 17.0}, {3.0, false, 17.0}};
    for (const Case& c : cases) {
        LocalBleedTask task;
        task.selection.image = read;
        task.selection.origLeftMm = 0;
        task.selection.origTopMm = 40;
        task.selection.origRightMm = 40;
        task.selection.origBottomMm = 0;
        task.selection.origWidthMm = 40;
        task.selection.origHeightMm = 40;
        if (c.contoured) {
            task.selection.origContours = circleContour(20, 20, 18);
            task.selection.bleedContours = circleContour(20, 20, 18 + c.bleedMm);
        }
        task.bleedMm = c.bleedMm;
        task.assetsDir = dir.path();
        const LocalBleedOutcome o = computeLocalBleed(task);
        ASSERT_TRUE(o.ok) << c.bleedMm << " " << c.contoured;
        const QImage full = QImage(o.fullPath).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(full.size(), o.fullImage.size());
        const double mmX = o.widthMm / full.width(), mmY = o.heightMm / full.height();
        // Through the centre, across and down: opaque out to the bleed's outer edge (less two
        // pixels for its anti-aliased rim).
        const double reach = c.edgeMm + c.bleedMm - 2 * std::max(mmX, mmY);
        int checked = 0;
        for (int x = 0; x < full.width(); ++x) {
            const double xMm = o.leftMm + (x + 0.5) * mmX;
            if (std::abs(xMm - 20) > reach) continue;
            ++checked;
            ASSERT_EQ(full.pixelColor(x, full.height() / 2).alpha(), 255)
                << "bleed " << c.bleedMm << (c.contoured ? " outline" : " alpha") << " at " << xMm << " mm";
        }
        for (int y = 0; y < full.height(); ++y) {
            const double yMm = o.topMm - (y + 0.5) * mmY;
            if (std::abs(yMm - 20) > reach) continue;
            ASSERT_EQ(full.pixelColor(full.width() / 2, y).alpha(), 255)
                << "bleed " << c.bleedMm << (c.contoured ? " outline" : " alpha") << " at " << yMm << " mm";
        }
        EXPECT_GT(checked, 300);
        // The artwork's own colour inside its opaque part.
        const QColor centre = full.pixelColor(full.width() / 2, full.height() / 2);
        EXPECT_EQ(centre, QColor(30, 120, 200));
    }
}

// Artwork that is opaque (or evenly translucent) up to its outline needs no band beyond the one
// planned from the bleed and the canvas growth: its fill, and so every pixel of its result, stays
// what it was, whatever the bleed, the resolution or the outline; only an outline drawn beyond
// that band widens it.
TEST(LocalBleedCanvas, OpaqueArtworkKeepsTheBandPlannedFromTheBleed) {
    QTemporaryDir dir;
    QImage disc(400, 400, QImage::Format_RGBA8888);
    disc.fill(Qt::transparent);
    {
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 60, 40));
        p.drawEllipse(QRectF(0, 0, 400, 400));
    }
    // A group at 90 % opacity: no pixel is opaque, so the fill grows from the nearly opaque ones.
    QImage translucent = stripes(400, 200, 20);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.scanLine(y)[x * 4 + 3] = 229;
    struct Case {
        const char* name;
        QImage image;
        double widthMm, heightMm, bleedMm;
        QVariantList origContours, bleedContours;
        bool beyondBand = false; // the outline lies beyond the planned band
    };
    const Case cases[] = {
        {"3 mm", stripes(400, 200, 20), 40, 20, 3, {}, {}},
        {"0.5 mm", stripes(400, 200, 20), 40, 20, 0.5, {}, {}},
        {"a hairline at full resolution", stripes(1800, 900, 40), 20, 10, 0.05, {}, {}},
        {"a hairline at low resolution", stripes(100, 50, 5), 40, 20, 0.05, {}, {}},
        {"translucent to its edge", translucent, 40, 20, 3, {}, {}},
        {"along a rectangle's outline", stripes(400, 200, 20), 40, 20, 2, rectContour(0, 20, 40, 0),
         rectContour(-2, 22, 42, -2)},
        {"along a disc's outline", disc, 40, 40, 3, circleContour(20, 20, 20), circleContour(20, 20, 23)},
        // Beyond the planned band: the band reaches the outline, which is filled to its end.
        {"an outline reaching 13 mm out", stripes(400, 200, 20), 40, 20, 3, rectContour(0, 20, 40, 0),
         rectContour(-3, 23, 53, -3), true},
    };
    for (const Case& c : cases) {
        LocalBleedTask task;
        task.selection.image = c.image;
        task.selection.origLeftMm = 0;
        task.selection.origTopMm = c.heightMm;
        task.selection.origRightMm = c.widthMm;
        task.selection.origBottomMm = 0;
        task.selection.origWidthMm = c.widthMm;
        task.selection.origHeightMm = c.heightMm;
        task.selection.origContours = c.origContours;
        task.selection.bleedContours = c.bleedContours;
        task.bleedMm = c.bleedMm;
        task.assetsDir = dir.path();
        const LocalBleedOutcome o = computeLocalBleed(task);
        ASSERT_TRUE(o.ok) << c.name;
        // The band as it is planned from the bleed and the canvas alone.
        const int cw = o.fullImage.width(), ch = o.fullImage.height();
        const double mmX = o.widthMm / cw, mmY = o.heightMm / ch;
        const double growth = std::max(o.heightMm - c.heightMm, o.widthMm - c.widthMm);
        const int planned =
            std::clamp(int(std::ceil(std::max(0.6 * growth, 1.95 * c.bleedMm) / std::min(mmX, mmY))) + 6, 8,
                       std::max(cw, ch));
        if (!c.beyondBand) {
            EXPECT_EQ(o.maxPx, planned) << c.name;
            continue;
        }
        EXPECT_GT(o.maxPx, planned);
        // 12.5 mm right of the artwork, halfway down, inside the outline.
        EXPECT_EQ(o.fullImage.pixelColor(int((52.5 - o.leftMm) / mmX), int((o.topMm - 10) / mmY)).alpha(),
                  255);
    }
}

} // namespace
} // namespace tesk::desktop::testing
