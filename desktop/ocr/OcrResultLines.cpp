// The OCR program's lines in document millimetres: reading order, rows, and fragments of one
// visual line joined.

#include "ocr/OutlinedTextEngine.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tesk::desktop {

namespace {

// Absent members read as an empty name and a score of 0. The certain flag stays false unless the
// caller asks for it, even when the JSON sets it, and candidates without a name are dropped.
FontMatch readFontMatch(const QJsonObject& o, bool withCertain) {
    FontMatch f;
    f.name = o.value(QStringLiteral("name")).toString();
    f.score = o.value(QStringLiteral("score")).toDouble();
    f.certain = withCertain && o.value(QStringLiteral("certain")).toBool();
    for (const QJsonValue& v : o.value(QStringLiteral("candidates")).toArray()) {
        const QJsonObject c = v.toObject();
        const QString name = c.value(QStringLiteral("name")).toString();
        if (!name.isEmpty()) f.candidates.append({name, c.value(QStringLiteral("score")).toDouble()});
    }
    return f;
}

// The ASCII limit is needed because isLetterOrNumber also accepts Chinese characters, which must
// get the wider spacing rule when fragments are joined.
bool asciiAlnum(QChar c) {
    return c.unicode() < 128 && (c.isLetterOrNumber());
}

} // namespace

FontMatch fontMatchFromJson(const QJsonObject& o, bool withCertain) {
    return readFontMatch(o, withCertain);
}

// Works in three passes: convert each entry from pixels to millimetres, group the entries into
// rows, then join neighbouring fragments. An absent or zero image size returns an empty list, and
// entries without text or a usable box are skipped.
QList<OcrLine> parseOcrResultLines(const QJsonObject& data, double leftMm, double topMm, double rightMm,
                                   double bottomMm) {
    QList<OcrLine> records;
    const double width = data.value(QStringLiteral("width")).toDouble();
    const double height = data.value(QStringLiteral("height")).toDouble();
    if (!(width > 0) || !(height > 0)) return records;
    // Millimetres per pixel on each axis: an image 1000 px wide covering 200 mm gives 0.2. Pixel
    // row 0 lies at topMm.
    const double sx = (rightMm - leftMm) / width, sy = (topMm - bottomMm) / height;
    for (const QJsonValue& v : data.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject o = v.toObject();
        OcrLine l;
        l.text = o.value(QStringLiteral("text")).toString();
        if (l.text.trimmed().isEmpty()) continue;
        l.score = o.value(QStringLiteral("score")).toDouble();
        l.unreadable = o.value(QStringLiteral("unreadable")).toBool();
        const QJsonArray poly = o.value(QStringLiteral("polygon")).toArray();
        if (poly.size() != 4) continue;
        // Starts as an inverted box, so the first valid corner sets both ends of each range.
        double x0 = width, x1 = 0, y0 = height, y1 = 0;
        bool any = false;
        QPointF p[2];
        for (int i = 0; i < 4; ++i) {
            const QJsonArray pt = poly[i].toArray();
            if (pt.size() < 2) continue;
            const double x = std::clamp(pt[0].toDouble(), 0.0, width),
                         y = std::clamp(pt[1].toDouble(), 0.0, height);
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            any = true;
            // The first two corners are kept because the edge between them gives the text's
            // direction.
            if (i < 2) p[i] = {x, y};
        }
        if (!any) continue;
        const QJsonArray ink = o.value(QStringLiteral("inkRect")).toArray();
        // A well-ordered ink rectangle replaces the polygon's bounds, but the angle still comes
        // from the polygon.
        if (ink.size() == 4 && ink[0].toDouble() < ink[2].toDouble() &&
            ink[1].toDouble() < ink[3].toDouble()) {
            x0 = std::clamp(ink[0].toDouble(), 0.0, width), x1 = std::clamp(ink[2].toDouble(), 0.0, width);
            y0 = std::clamp(ink[1].toDouble(), 0.0, height), y1 = std::clamp(ink[3].toDouble(), 0.0, height);
        }
        // Clamping to the image can collapse a box that lay outside it, so the extent is checked
        // after that.
        if (x0 >= x1 || y1 <= y0) continue;
        l.leftMm = leftMm + x0 * sx;
        l.rightMm = leftMm + x1 * sx;
        l.topMm = topMm - y0 * sy;
        l.bottomMm = topMm - y1 * sy;
        // Pixel y is negated so that positive angles turn anticlockwise: an edge 100 px long that
        // rises 10 px gives about 5.7 degrees. Angles up to 4 degrees then count as level.
        l.angleDeg = std::atan2(-(p[1].y() - p[0].y()), p[1].x() - p[0].x()) * 180 / std::numbers::pi;
        if (std::abs(l.angleDeg) <= 4) l.angleDeg = 0;
        const QJsonObject fm = o.value(QStringLiteral("fontMatch")).toObject();
        if (!fm.isEmpty()) l.fontMatch = readFontMatch(fm, true);
        records.append(std::move(l));
    }
    // Tops within 0.05 mm compare by their left edge, which is no strict weak order (near ties
    // chain): std::sort may then step outside the list, a merge sort only orders less well.
    std::stable_sort(records.begin(), records.end(), [](const OcrLine& a, const OcrLine& b) {
        return std::abs(a.topMm - b.topMm) > 0.05 ? a.topMm > b.topMm : a.leftMm < b.leftMm;
    });

    struct Row {
        double top, bottom;
        bool flagged;
        QList<OcrLine> lines;
    };
    QList<Row> rows;
    for (const OcrLine& l : records) {
        Row* into = nullptr;
        // Unreadable lines and those tilted by more than 10 degrees skip the search and open a row
        // of their own.
        if (!l.unreadable && std::abs(l.angleDeg) <= 10) {
            for (Row& r : rows) {
                if (r.flagged) continue;
                const double rowH = r.top - r.bottom, lineH = l.topMm - l.bottomMm;
                if (!(rowH > 0 && lineH > 0)) continue;
                const double overlap = std::min(r.top, l.topMm) - std::max(r.bottom, l.bottomMm);
                // A row from 10 to 6 mm and a line from 9.5 to 6.5 overlap by 3 mm, more than 0.6
                // of the smaller height, and their height ratio is 0.75, so the line joins. The
                // row keeps its first line's top and bottom, so it cannot drift as lines are
                // added.
                if (overlap >= 0.6 * std::min(rowH, lineH) &&
                    std::min(rowH, lineH) / std::max(rowH, lineH) > 0.55) {
                    // This pointer is valid only until rows next grows, so it is used within the
                    // same iteration.
                    into = &r;
                    break;
                }
            }
        }
        if (into)
            into->lines.append(l);
        else
            rows.append({l.topMm, l.bottomMm, l.unreadable, {l}});
    }
    QList<OcrLine> out;
    for (Row& r : rows) {
        std::sort(r.lines.begin(), r.lines.end(),
                  [](const OcrLine& a, const OcrLine& b) { return a.leftMm < b.leftMm; });
        for (const OcrLine& l : r.lines) {
            const double h = l.topMm - l.bottomMm;
            // The last output line may belong to the previous row, so the vertical overlap test
            // below is what keeps separate rows from being joined.
            bool merge = !out.isEmpty() && !l.unreadable && std::abs(l.angleDeg) <= 10;
            double gap = 0;
            if (merge) {
                const OcrLine& L = out.last();
                const double lh = L.topMm - L.bottomMm;
                gap = l.leftMm - L.rightMm;
                merge =
                    !L.unreadable && std::abs(L.angleDeg) <= 10 &&
                    std::min(L.topMm, l.topMm) - std::max(L.bottomMm, l.bottomMm) >= 0.55 * std::min(lh, h) &&
                    gap >= -0.25 && gap <= 1.45 * h &&
                    !(!L.fontMatch.name.isEmpty() && !l.fontMatch.name.isEmpty() &&
                      L.fontMatch.name != l.fontMatch.name);
            }
            if (!merge) {
                out.append(l);
                continue;
            }
            OcrLine& L = out.last();
            QString sep;
            // For a 4 mm line a space needs a gap above 0.48 mm between ASCII letters or digits,
            // but above 1 mm otherwise. A gap of 0.7 mm therefore separates two English words yet
            // leaves Chinese characters together.
            if (!L.text.isEmpty() && !l.text.isEmpty() && asciiAlnum(L.text.back()) &&
                asciiAlnum(l.text.front()))
                sep = gap > 0.12 * h ? QStringLiteral(" ") : QString();
            else
                sep = gap > 0.25 * h ? QStringLiteral(" ") : QString();
            L.text = L.text + sep + l.text;
            // The joined line is only as certain as its weakest fragment. Its box grows to cover
            // both, while the left edge and angle remain those of the first.
            L.score = std::min(L.score, l.score);
            L.topMm = std::max(L.topMm, l.topMm);
            L.rightMm = std::max(L.rightMm, l.rightMm);
            L.bottomMm = std::min(L.bottomMm, l.bottomMm);
            if (L.fontMatch.name.isEmpty() && !l.fontMatch.name.isEmpty()) L.fontMatch = l.fontMatch;
        }
    }
    return out;
}

} // namespace tesk::desktop
