/*
 * Compares the baseline picture with the one taken after an edit, giving a verdict with numbers
 * and a picture that explains it. Both entry points bring the after picture to the baseline's size
 * and to 32-bit ARGB, then let a RoiPixelMap turn document rectangles into pixel spans. The test
 * counts changed trim pixels and, in bleed mode, measures coverage and seams around the trim. The
 * heat map takes the test's JSON result, so the test must run first, with the same baseline and
 * bleed width.
 */
#include "agent/vision/PixelDiff.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QJsonArray>
#include <QPainter>
#include <QPen>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tesk::desktop {

namespace {

// The largest sum of channel differences that still counts as unchanged: 8 steps in each of four
// channels make 32 and pass.
constexpr int kChangedThreshold = 32;
constexpr int kCoveredAlpha = 24;
constexpr int kSeamOpaqueAlpha = 128;
// Percent of the inner trim area. The failure text spells out the counterpart, 97.5%, as a
// literal, so both must change together.
constexpr double kTrimChangeLimit = 2.5;
constexpr double kBandCoverageLimit = 94;
constexpr double kSeamLimit = 110;

double r1(double v) {
    return std::round(v * 10) / 10;
}
QString f1(double v) {
    return QString::number(r1(v), 'f', 1);
}

inline int pixelDistance(QRgb a, QRgb b) {
    return std::abs(qAlpha(a) - qAlpha(b)) + std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}

// Scan lines are read as QRgb further down, which needs this unpremultiplied layout. A picture
// already in it is not converted.
QImage argb(const QImage& image) {
    return image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// The after picture in the baseline's format and size (aspect ratio ignored).
QImage alignedAfter(const QImage& after, const QSize& size) {
    QImage a = argb(after);
    // Smooth scaling may return a premultiplied picture, hence the second conversion.
    if (a.size() != size) a = argb(a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return a;
}

// Half-open: x1 and y1 lie just past the last pixel, so columns 10 to 15 hold five. Reversed edges
// make it empty.
struct PixelSpan {
    int x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long count() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
};

PixelSpan spanOf(const RoiPixelMap& map, const RectMm& r) {
    return {map.column(r.leftMm), map.row(r.topMm), map.column(r.rightMm), map.row(r.bottomMm)};
}

RectMm insetTrim(const RectMm& trim) {
    const double inset =
        std::min(0.08 * std::min(trim.rightMm - trim.leftMm, trim.topMm - trim.bottomMm), 0.35);
    return {trim.leftMm + inset, trim.topMm - inset, trim.rightMm - inset, trim.bottomMm + inset};
}

// Both pictures must be ARGB32 and equal in size, and the span not empty, because the row
// comparison derives its byte count from x1 - x0.
long long countChanged(const QImage& before, const QImage& after, const PixelSpan& span) {
    long long changed = 0;
    for (int y = span.y0; y < span.y1; ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        // Equal rows and equal pixels are skipped before any channel arithmetic.
        if (std::memcmp(a + span.x0, b + span.x0, sizeof(QRgb) * (span.x1 - span.x0)) == 0) continue;
        for (int x = span.x0; x < span.x1; ++x)
            if (a[x] != b[x] && pixelDistance(a[x], b[x]) > kChangedThreshold) ++changed;
    }
    return changed;
}

struct Bands {
    RectMm left, right, top, bottom;
};

} // namespace

// The lower limit of 0.01 mm keeps the scales finite for a roi without extent.
RoiPixelMap::RoiPixelMap(const RectMm& roi, int width, int height)
    : roi_(roi), w_(width), h_(height), kx_(width / std::max(roi.rightMm - roi.leftMm, 0.01)),
      ky_(height / std::max(roi.topMm - roi.bottomMm, 0.01)) {}

// With a roi starting at 20 mm and 10 pixels per millimetre, 25.04 mm gives 50.4, so column 50.
// The result may equal the width, which suits a span's end but not a pixel index.
int RoiPixelMap::column(double xMm) const {
    return std::clamp(static_cast<int>(std::round((xMm - roi_.leftMm) * kx_)), 0, w_);
}
int RoiPixelMap::row(double yMm) const {
    return std::clamp(static_cast<int>(std::round((roi_.topMm - yMm) * ky_)), 0, h_);
}
double RoiPixelMap::columnF(double xMm) const {
    return std::clamp((xMm - roi_.leftMm) * kx_, 0.0, double(w_));
}
double RoiPixelMap::rowF(double yMm) const {
    return std::clamp((roi_.topMm - yMm) * ky_, 0.0, double(h_));
}

// The picture must be ARGB32 and at least as large as the map. The bleed test passes 100 as
// emptyValue for bands, so one that holds no pixel cannot fail, and 0 for strips of original
// artwork.
double bandCoveragePct(const QImage& image, const RoiPixelMap& map, const RectMm& rect, double emptyValue) {
    const PixelSpan s = spanOf(map, rect);
    if (s.empty()) return emptyValue;
    long long covered = 0;
    for (int y = s.y0; y < s.y1; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = s.x0; x < s.x1; ++x)
            if (qAlpha(line[x]) >= kCoveredAlpha) ++covered;
    }
    return 100.0 * double(covered) / double(s.count());
}

// Compares pixels two steps to either side of the edge, which skips the blended ones right on it.
// For a left edge at column 50, outward is -1 and the pair is 52 and 48.
double edgeSeamDelta(const QImage& after, const RoiPixelMap& map, bool verticalEdge, double edgeMm,
                     double fromMm, double toMm, int outward) {
    const int w = map.width(), h = map.height();
    const int p = verticalEdge ? map.column(edgeMm) : map.row(edgeMm);
    const int limit = (verticalEdge ? w : h) - 1;
    const int inside = std::clamp(p - 2 * outward, 0, limit);
    const int outside = std::clamp(p + 2 * outward, 0, limit);
    double sum = 0;
    int count = 0;
    // Steps of 5% that leave out both ends: from 0 to 20 mm the samples sit at 1, 2 and so on up
    // to 19 mm.
    for (int j = 1; j <= 19; ++j) {
        const double pos = fromMm + (j / 20.0) * (toMm - fromMm);
        // row() and column() can return the size itself, one past the last pixel.
        const int along =
            verticalEdge ? std::clamp(map.row(pos), 0, h - 1) : std::clamp(map.column(pos), 0, w - 1);
        const QRgb a = verticalEdge ? after.pixel(inside, along) : after.pixel(along, inside);
        const QRgb b = verticalEdge ? after.pixel(outside, along) : after.pixel(along, outside);
        // A gap in the bleed is left to the coverage check instead of counting as a colour jump.
        if (qAlpha(a) < kSeamOpaqueAlpha || qAlpha(b) < kSeamOpaqueAlpha) continue;
        const double dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
        sum += std::sqrt(dr * dr + dg * dg + db * db);
        ++count;
    }
    // Without a single opaque pair the result reads as no seam.
    return count ? sum / count : 0;
}

// The offsets repeat the layout of composeBeforeAfterHeatmap, a 10 pixel gap between the panels
// and a 26 pixel title bar, and must change with it.
QRectF heatmapBandRect(const RoiPixelMap& map, const RectMm& rect) {
    const double xa = map.columnF(rect.leftMm) + map.width() + 10,
                 xb = map.columnF(rect.rightMm) + map.width() + 10;
    const double ya = map.rowF(rect.topMm) + 26, yb = map.rowF(rect.bottomMm) + 26;
    return QRectF(QPointF(std::min(xa, xb), std::min(ya, yb)), QPointF(std::max(xa, xb), std::max(ya, yb)));
}

// In the result, ok tells whether the test could run and passed whether the edit met it. The modes
// bleed and fidelity can fail on trim changes; another mode gets the measured numbers without a
// failure.
QJsonObject runPixelDiffUnitTest(const DiffBaseline& baseline, const QImage& afterImage, const QString& mode,
                                 double e) {
    if (!baseline.captured || baseline.image.isNull() || afterImage.isNull())
        return {{QStringLiteral("ok"), false},
                {QStringLiteral("passed"), false},
                {QStringLiteral("error"),
                 QStringLiteral("缺少基准快照或执行后快照，无法运行像素 Diff 单元测试")}};
    const QImage before = argb(baseline.image);
    const QImage after = alignedAfter(afterImage, before.size());
    const RoiPixelMap map(baseline.roi, before.width(), before.height());
    const RectMm& t = baseline.trim;

    const PixelSpan inner = spanOf(map, insetTrim(t));
    // A trim that holds no pixel after the inset counts as unchanged.
    double changedPct = 0, fidelityPct = 100;
    if (!inner.empty()) {
        changedPct = 100.0 * double(countChanged(before, after, inner)) / double(inner.count());
        fidelityPct = std::max(0.0, 100 - changedPct);
    }
    QStringList failures;
    if ((mode == QLatin1String("bleed") || mode == QLatin1String("fidelity")) &&
        changedPct > kTrimChangeLimit)
        failures << QStringLiteral("原成品区（TrimBox）内有 %1% 像素发生变动（保真率 %2% < 97.5%），"
                                   "疑似原图被缩放变形、偏移或前景文字被出血遮挡")
                        .arg(f1(changedPct), f1(fidelityPct));

    QJsonObject result{{QStringLiteral("ok"), true},
                       {QStringLiteral("mode"), mode},
                       {QStringLiteral("trimFidelityPct"), r1(fidelityPct)},
                       {QStringLiteral("trimChangedPct"), r1(changedPct)}};

    if (mode == QLatin1String("bleed") && e > 0.1) {
        // Margin taken off both sides of a band so that soft edges do not lower its coverage. A 1
        // mm bleed keeps 0.64 mm; a 3 mm bleed reaches the cap and keeps 2.5 mm.
        const double m = std::min(0.18 * e, 0.25);
        const double L = t.leftMm, T = t.topMm, R = t.rightMm, B = t.bottomMm;
        const Bands band{{L - e + m, T - m, L - m, B + m},
                         {R + m, T - m, R + e - m, B + m},
                         {L + m, T + e - m, R - m, T + m},
                         {L + m, B - m, R - m, B - e + m}};
        const double cover[4] = {
            bandCoveragePct(after, map, band.left, 100), bandCoveragePct(after, map, band.right, 100),
            bandCoveragePct(after, map, band.top, 100), bandCoveragePct(after, map, band.bottom, 100)};
        // Mean of the four corner squares: one bare corner beside three full ones gives 75, below
        // the limit of 90.
        const double corners = (bandCoveragePct(after, map, {L - e + m, T + e - m, L - m, T + m}, 100) +
                                bandCoveragePct(after, map, {R + m, T + e - m, R + e - m, T + m}, 100) +
                                bandCoveragePct(after, map, {L - e + m, B - m, L - m, B - e + m}, 100) +
                                bandCoveragePct(after, map, {R + m, B - m, R + e - m, B - e + m}, 100)) /
                               4;
        // Coverage of the outermost millimetre of the original, per side. It tells whether artwork
        // reached that edge; at 60% or less the side may stay without bleed.
        const double strip[4] = {bandCoveragePct(before, map, {L, T, L + 1, B}, 0),
                                 bandCoveragePct(before, map, {R - 1, T, R, B}, 0),
                                 bandCoveragePct(before, map, {L, T, R, T - 1}, 0),
                                 bandCoveragePct(before, map, {L, B + 1, R, B}, 0)};
        const double seam[4] = {
            edgeSeamDelta(after, map, true, L, B, T, -1), edgeSeamDelta(after, map, true, R, B, T, 1),
            edgeSeamDelta(after, map, false, T, L, R, -1), edgeSeamDelta(after, map, false, B, L, R, 1)};
        static const char* const sideNames[4] = {"左侧", "右侧", "顶部", "底部"};
        for (int i = 0; i < 4; ++i)
            if (strip[i] > 60 && cover[i] < kBandCoverageLimit)
                failures << QStringLiteral("%1 %2mm 出血带覆盖率仅 %3%（存在明显露白）")
                                .arg(QString::fromUtf8(sideNames[i]), f1(e), f1(cover[i]));
        // Corners are demanded when the artwork fills more than 85% of all four edge strips, so a
        // shape that leaves one open is exempt.
        if (std::all_of(std::begin(strip), std::end(strip), [](double s) { return s > 85; }) && corners < 90)
            failures << QStringLiteral("四个外角出血覆盖率仅 %1%（角部缺失）").arg(f1(corners));
        // Seams are judged from 90% coverage on. Between 90 and 94 a side can fail for both
        // coverage and seam.
        for (int i = 0; i < 4; ++i)
            if (cover[i] >= 90 && seam[i] > kSeamLimit)
                failures << QStringLiteral("%1接缝色差过大（Δ=%2），疑似补色错误或未贴合")
                                .arg(QString::fromUtf8(sideNames[i]), f1(seam[i]));
        result.insert(QStringLiteral("expectedBleedMm"), e);
        result.insert(QStringLiteral("bleedCoverage"), QJsonObject{{QStringLiteral("left"), r1(cover[0])},
                                                                   {QStringLiteral("right"), r1(cover[1])},
                                                                   {QStringLiteral("top"), r1(cover[2])},
                                                                   {QStringLiteral("bottom"), r1(cover[3])},
                                                                   {QStringLiteral("corners"), r1(corners)}});
        result.insert(QStringLiteral("seamDelta"), QJsonObject{{QStringLiteral("left"), r1(seam[0])},
                                                               {QStringLiteral("right"), r1(seam[1])},
                                                               {QStringLiteral("top"), r1(seam[2])},
                                                               {QStringLiteral("bottom"), r1(seam[3])}});
    }

    const bool passed = failures.isEmpty();
    result.insert(QStringLiteral("passed"), passed);
    result.insert(QStringLiteral("failures"), QJsonArray::fromStringList(failures));
    result.insert(QStringLiteral("summary"),
                  passed ? QStringLiteral("设计单元测试通过（原成品保真 %1%）").arg(f1(fidelityPct))
                         : QStringLiteral("单元测试未通过：%1").arg(failures.join(QStringLiteral("；"))));
    return result;
}

namespace {

// Puts the red layer (0x91EF4444) over every pixel of the span that differs between the two
// pictures, straight into the after panel of the canvas (opaque there), instead of painting a
// second full-size picture over it.
void paintChangedRed(const QImage& before, const QImage& after, const PixelSpan& span, QImage& canvas, int ox,
                     int oy) {
    // 145 is the alpha 0x91 and 110 its complement to 255; adding 127 rounds the division. Red 239
    // over 255 gives 62832 / 255, so 246.
    const auto mix = [](int over, int under) { return (over * 145 + under * 110 + 127) / 255; };
    for (int y = span.y0; y < span.y1; ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        if (std::memcmp(a + span.x0, b + span.x0, sizeof(QRgb) * (span.x1 - span.x0)) == 0) continue;
        // ox and oy lead from picture to canvas coordinates. This writes to the canvas memory
        // directly, so no painter may be active on it.
        QRgb* out = reinterpret_cast<QRgb*>(canvas.scanLine(y + oy)) + ox;
        for (int x = span.x0; x < span.x1; ++x) {
            // The same condition as in countChanged, so the pixels painted red are the counted
            // ones.
            if (a[x] == b[x] || pixelDistance(a[x], b[x]) <= kChangedThreshold) continue;
            const QRgb d = out[x];
            // The result is opaque, and an opaque pixel has the same value in the canvas's
            // premultiplied format.
            out[x] = qRgb(mix(239, qRed(d)), mix(68, qGreen(d)), mix(68, qBlue(d)));
        }
    }
}

void drawSideMark(QPainter& p, const QJsonObject& coverage, const QJsonObject& seams, const QString& key,
                  const QString& label, const QRectF& rect) {
    // A missing key falls back to a value that draws no mark.
    const double cover = coverage.value(key).toDouble(100);
    const double seam = seams.value(key).toDouble(0);
    if (!(cover < kBandCoverageLimit || seam > kSeamLimit)) return;
    p.setPen(QPen(QColor(QStringLiteral("#DC2626")), 2));
    p.setBrush(QColor(239, 68, 68, 55));
    p.drawRect(rect);

    // When both limits are broken, the label names the coverage.
    const QString text = cover < kBandCoverageLimit
                             ? QStringLiteral("%1 覆盖%2%").arg(label, QString::number(cover, 'f', 0))
                             : QStringLiteral("%1 接缝Δ%2").arg(label, QString::number(seam, 'f', 0));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    const int tw = QFontMetrics(font).horizontalAdvance(text);
    const QRect box(static_cast<int>(rect.center().x() - tw / 2 - 4), static_cast<int>(rect.center().y() - 9),
                    tw + 8, 18);
    p.fillRect(box, QColor(220, 38, 38, 225));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

// Returns a null image when either picture is missing. The numbers in testResult decide whether
// red pixels and side marks are drawn.
QImage composeBeforeAfterHeatmap(const DiffBaseline& baseline, const QImage& afterImage,
                                 const QJsonObject& testResult, double e) {
    if (!baseline.captured || baseline.image.isNull() || afterImage.isNull()) return {};
    const QImage before = argb(baseline.image);
    const QImage after = alignedAfter(afterImage, before.size());
    const int w = before.width(), h = before.height();
    const RoiPixelMap map(baseline.roi, w, h);
    const RectMm& t = baseline.trim;

    // Two panels with a gap, below a title bar: a 400 by 300 picture gives 810 by 326, the after
    // panel starting at x 410.
    QImage canvas(2 * w + 10, h + 26, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(QStringLiteral("#E2E8F0")));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(QRect(0, 0, canvas.width(), 26), QColor(QStringLiteral("#0F172A")));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(QStringLiteral("#E2E8F0")));
    p.drawText(QRect(QPoint(8, 0), QPoint(w - 9, 25)), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("BEFORE (基准原稿)"));
    p.setPen(QColor(QStringLiteral("#FCA5A5")));
    p.drawText(QRect(QPoint(w + 18, 0), QPoint(2 * w + 1, 25)), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("AFTER + 红色异常热力区"));
    // Premultiplied pictures on a premultiplied canvas take the painter's fast paths.
    p.drawImage(0, 26, before.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    p.drawImage(w + 10, 26, after.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    if (testResult.value(QStringLiteral("trimChangedPct")).toDouble(0) > kTrimChangeLimit) {
        // paintChangedRed needs the canvas without a painter. begin() then starts from default
        // state, which is why antialiasing is set again.
        p.end();
        const PixelSpan inner = spanOf(map, insetTrim(t));
        if (!inner.empty()) paintChangedRed(before, after, inner, canvas, w + 10, 26);
        p.begin(&canvas);
        p.setRenderHint(QPainter::Antialiasing, true);
    }

    QPen dashed(QColor(QStringLiteral("#0284C7")), 1.5, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    // Unrounded positions on the after panel; the loop below shifts the same rectangle left for
    // the before panel.
    const QRectF trimPx(QPointF(map.columnF(t.leftMm) + w + 10, map.rowF(t.topMm) + 26),
                        QPointF(map.columnF(t.rightMm) + w + 10, map.rowF(t.bottomMm) + 26));
    // Four lines rather than one rectangle: the antialiased rasteriser then covers thin strips
    // instead of the whole box.
    for (const QRectF& r : {trimPx, trimPx.translated(-(w + 10), 0)})
        p.drawLines(QList<QLineF>{{r.topLeft(), r.topRight()},
                                  {r.topRight(), r.bottomRight()},
                                  {r.bottomRight(), r.bottomLeft()},
                                  {r.bottomLeft(), r.topLeft()}});

    const QJsonObject coverage = testResult.value(QStringLiteral("bleedCoverage")).toObject();
    const QJsonObject seams = testResult.value(QStringLiteral("seamDelta")).toObject();
    // The test writes the coverage entry in bleed mode alone, so fidelity results get no side
    // marks.
    if (!coverage.isEmpty() && e > 0.1) {
        const double L = t.leftMm, T = t.topMm, R = t.rightMm, B = t.bottomMm;
        drawSideMark(p, coverage, seams, QStringLiteral("left"), QStringLiteral("左"),
                     heatmapBandRect(map, {L - e, T, L, B}));
        drawSideMark(p, coverage, seams, QStringLiteral("right"), QStringLiteral("右"),
                     heatmapBandRect(map, {R, T, R + e, B}));
        drawSideMark(p, coverage, seams, QStringLiteral("top"), QStringLiteral("上"),
                     heatmapBandRect(map, {L, T + e, R, T}));
        drawSideMark(p, coverage, seams, QStringLiteral("bottom"), QStringLiteral("下"),
                     heatmapBandRect(map, {L, B, R, B - e}));
    }
    p.end();
    return canvas;
}

} // namespace tesk::desktop
