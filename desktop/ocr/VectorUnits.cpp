// The payload's vector units and paints, and the mixed-artwork decision.

#include "ocr/OutlinedTextEngine.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

namespace {

// A missing or unparsable value becomes 0, but a NaN or infinity held as a double passes through,
// so parseVectorUnits still has to test the bounds for finiteness.
double num(const QVariant& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

double round2(double v) {
    return std::round(v * 100) / 100;
}

} // namespace

// A colour list that is too short leaves the struct's defaults: cmyk with fewer than four entries
// stays 0,0,0,100 and rgb with fewer than three stays 0,0,0. A kind without a branch here, such as
// "pattern", keeps just its name and the overprint flag.
VectorPaint parsePaint(const QVariantMap& m) {
    VectorPaint p;
    p.painted = m.value(QStringLiteral("painted")).toBool();
    p.kind = m.value(QStringLiteral("kind")).toString().trimmed().toLower();
    p.overprint = m.value(QStringLiteral("overprint")).toBool();
    // Both ways of saying "no paint" end in the same state, painted false and kind "none", so
    // later code may test either one.
    if (!p.painted || p.kind.isEmpty() || p.kind == QLatin1String("none")) {
        p.painted = false;
        p.kind = QStringLiteral("none");
        return p;
    }
    if (p.kind == QLatin1String("cmyk")) {
        const QVariantList v = m.value(QStringLiteral("cmyk")).toList();
        if (v.size() > 3) p.c = num(v[0]), p.m = num(v[1]), p.y = num(v[2]), p.k = num(v[3]);
    } else if (p.kind == QLatin1String("rgb")) {
        const QVariantList v = m.value(QStringLiteral("rgb")).toList();
        if (v.size() > 2) p.r = v[0].toInt(), p.g = v[1].toInt(), p.b = v[2].toInt();
    } else if (p.kind == QLatin1String("gray")) {
        // An absent key means full strength, 100, while a present but non-numeric value becomes 0
        // through num.
        p.gray = m.contains(QStringLiteral("gray")) ? num(m.value(QStringLiteral("gray"))) : 100;
    } else if (p.kind == QLatin1String("spot")) {
        p.spotName = m.value(QStringLiteral("spot")).toString();
        p.tint = m.contains(QStringLiteral("tint")) ? num(m.value(QStringLiteral("tint"))) : 100;
    }
    return p;
}

QString paintKey(const VectorPaint& p) {
    if (!p.painted || p.kind == QLatin1String("none")) return QStringLiteral("none");
    // Steps of 5 units, rounded to the nearest: a tint of 62 gives 12 and 63 gives 13, so two
    // close values on either side of a border still get different keys.
    const auto step = [](double v) { return QString::number(static_cast<long long>(std::round(v / 5))); };
    if (p.kind == QLatin1String("cmyk"))
        return QStringLiteral("cmyk:%1,%2,%3,%4").arg(step(p.c), step(p.m), step(p.y), step(p.k));
    // Integer division cuts each channel down to a multiple of 12: 11 becomes 0, 12 stays 12 and
    // 255 becomes 252.
    if (p.kind == QLatin1String("rgb"))
        return QStringLiteral("rgb:%1,%2,%3").arg(p.r / 12 * 12).arg(p.g / 12 * 12).arg(p.b / 12 * 12);
    if (p.kind == QLatin1String("gray")) return QStringLiteral("gray:%1").arg(step(p.gray));
    if (p.kind == QLatin1String("spot"))
        return QStringLiteral("spot:%1:%2").arg(p.spotName.toLower(), step(p.tint));
    // Paints of a kind without comparable values share one key, so any two patterns count as the
    // same colour.
    return p.kind;
}

QJsonObject paintToJson(const VectorPaint& p) {
    QJsonObject o{{QStringLiteral("kind"), p.painted ? p.kind : QStringLiteral("none")}};
    // An unpainted paint may still carry the overprint flag from parsePaint; returning here keeps
    // it out of the JSON.
    if (!p.painted) return o;
    if (p.kind == QLatin1String("cmyk")) {
        o.insert(QStringLiteral("c"), round2(p.c));
        o.insert(QStringLiteral("m"), round2(p.m));
        o.insert(QStringLiteral("y"), round2(p.y));
        o.insert(QStringLiteral("k"), round2(p.k));
    } else if (p.kind == QLatin1String("rgb")) {
        o.insert(QStringLiteral("r"), p.r);
        o.insert(QStringLiteral("g"), p.g);
        o.insert(QStringLiteral("b"), p.b);
    } else if (p.kind == QLatin1String("gray")) {
        o.insert(QStringLiteral("gray"), round2(p.gray));
    } else if (p.kind == QLatin1String("spot")) {
        o.insert(QStringLiteral("name"), p.spotName);
        o.insert(QStringLiteral("tint"), round2(p.tint));
    }
    if (p.overprint) o.insert(QStringLiteral("overprint"), true);
    return o;
}

// Reads each unit, drops the unusable ones, and gathers box areas and fill keys of the kept ones
// along the way, so that the mixed-artwork decision at the end rests on the returned units alone.
QList<OutlinedTextEngine::VectorUnit> OutlinedTextEngine::parseVectorUnits(const QVariantMap& payload,
                                                                           bool* isMixedArtwork) {
    const QVariantList list = payload.value(QStringLiteral("units")).toList();
    const QVariantMap bounds = payload.value(QStringLiteral("bounds")).toMap();
    // The floor keeps the page area above zero. With missing bounds the page counts as 0.01 x 0.01
    // mm, so practically any unit is then "large" and the artwork mixed.
    const double W = std::max(num(bounds.value(QStringLiteral("widthMm"))), 0.01);
    const double H = std::max(num(bounds.value(QStringLiteral("heightMm"))), 0.01);
    QList<VectorUnit> out;
    out.reserve(list.size());
    QList<double> areas;
    QSet<QString> fillKeys;
    bool anyLarge = false;
    for (const QVariant& v : list) {
        const QVariantMap m = v.toMap();
        VectorUnit u;
        u.unitId = static_cast<std::uint32_t>(m.value(QStringLiteral("unitId")).toULongLong());
        u.parentId = static_cast<std::uint32_t>(m.value(QStringLiteral("parentId")).toULongLong());
        u.type = m.value(QStringLiteral("type")).toString();
        u.layer = m.value(QStringLiteral("layer")).toString();
        u.leftMm = num(m.value(QStringLiteral("leftMm")));
        u.topMm = num(m.value(QStringLiteral("topMm")));
        u.rightMm = num(m.value(QStringLiteral("rightMm")));
        u.bottomMm = num(m.value(QStringLiteral("bottomMm")));
        u.areaMm2 = num(m.value(QStringLiteral("areaMm2")));
        u.strokeWidthPt = num(m.value(QStringLiteral("strokeWidthPt")));
        u.fill = parsePaint(m.value(QStringLiteral("fill")).toMap());
        u.stroke = parsePaint(m.value(QStringLiteral("stroke")).toMap());
        for (const QVariant& sv : m.value(QStringLiteral("subpaths")).toList()) {
            const QVariantMap sm = sv.toMap();
            VectorSubpath sp;
            sp.closed =
                sm.contains(QStringLiteral("closed")) ? sm.value(QStringLiteral("closed")).toBool() : true;
            const QVariantList segs = sm.value(QStringLiteral("segs")).toList();
            sp.segs.reserve(segs.size());
            for (const QVariant& seg : segs) {
                const QVariantList n = seg.toList();
                // A segment is six numbers in the order of VectorSegment: point, in handle, out
                // handle. Shorter entries are skipped and the rest of the subpath is kept.
                if (n.size() <= 5) continue;
                sp.segs.append({{num(n[0]), num(n[1])}, {num(n[2]), num(n[3])}, {num(n[4]), num(n[5])}});
            }
            if (sp.segs.size() >= 2) u.subpaths.append(std::move(sp));
        }
        // NaN would fail the comparisons below anyway, but an infinite edge could pass them and
        // make the area infinite.
        const bool finite = std::isfinite(u.leftMm) && std::isfinite(u.rightMm) && std::isfinite(u.topMm) &&
                            std::isfinite(u.bottomMm);
        // Y points up, so top must exceed bottom. This must come before the statistics, or a
        // dropped unit would still count towards them.
        if (u.subpaths.isEmpty() || !finite || !(u.leftMm < u.rightMm) || !(u.topMm > u.bottomMm)) continue;
        const double w = std::max(u.rightMm - u.leftMm, 0.0), h = std::max(u.topMm - u.bottomMm, 0.0);
        const double a = h * w;
        areas.append(a);
        // Uses the bounding box, not areaMm2. On a 100 x 100 mm page a box above 3500 mm² is
        // large, and one such unit is enough to make the artwork mixed.
        if (a > 0.35 * W * H || (w > 0.85 * W && h > 0.55 * H)) anyLarge = true;
        if (u.fill.painted) fillKeys.insert(paintKey(u.fill));
        out.append(std::move(u));
    }
    // The colour rule needs at least four fill keys and at least 25 units together, so a short
    // word in many colours is not mixed on that ground.
    bool mixed = payload.value(QStringLiteral("hasRasterOrPlaced")).toBool() ||
                 payload.value(QStringLiteral("hasClippingMasks")).toBool() || anyLarge ||
                 (fillKeys.size() > 3 && out.size() > 24);
    // At least 20 units are needed for a meaningful median. Sorting breaks the match between areas
    // and out, so areas cannot be indexed by unit afterwards.
    if (!mixed && out.size() >= 20) {
        std::sort(areas.begin(), areas.end());
        const double median = areas.at(areas.size() / 2);
        // With a median of 2 mm² a largest box above 120 mm² means mixed; the 0.01 floor keeps the
        // limit at 0.6 mm² or more among tiny specks.
        mixed = areas.last() > 60 * std::max(median, 0.01);
    }
    if (isMixedArtwork) *isMixedArtwork = mixed;
    return out;
}

} // namespace tesk::desktop
