/*
 * Condenses the map an inspection script returned into one line of counted parts joined by " · ",
 * and passes on the text count and the fragmentation flag beside it. A part appears when its key
 * is present, so the order of the checks is the order of the line, and a fixed sentence stands in
 * when nothing matched. The plain path returns after the colour counts, so the selection, scene
 * tree and topology checks below that point run for the streamed path alone.
 */
#include "agent/tools/InspectionSummary.h"

#include "agent/vision/InspectScript.h"

#include <QStringList>
#include <QVariantList>

namespace tesk::desktop::tools {

namespace {

// A missing key and a value that is not a number both give 0, so a caller that must tell absent
// from zero tests contains() first.
int intAt(const QVariantMap& m, const char* key) {
    return m.value(QLatin1String(key)).toInt();
}

} // namespace

InspectionSummary summarizeInspection(const QVariantMap& v, InspectionPath path) {
    const bool plain = path == InspectionPath::Plain;
    InspectionSummary out;
    QStringList parts;
    if (v.contains(QStringLiteral("layers")))
        parts << QStringLiteral("%1 图层").arg(inspectedListLength(v, QStringLiteral("layers")));
    if (v.contains(QStringLiteral("spotColors")))
        parts << QStringLiteral("%1 专色").arg(inspectedListLength(v, QStringLiteral("spotColors")));
    // Presence decides here, not the number: a document count of 0 still sets textCount to 0,
    // which differs from the -1 for "not counted", and it also keeps the selection branch below
    // from running.
    if (v.contains(QStringLiteral("textsCount"))) {
        const int n = intAt(v, "textsCount");
        const QVariantMap ts = v.value(QStringLiteral("textSummary")).toMap();
        out.textCount = n;
        out.textsFragmented = ts.value(QStringLiteral("isFragmented")).toBool();
        // With 12 texts in 4 rows and 3 columns, an unfragmented value reads "12 文本" and a
        // fragmented one "12 散碎文本（4 行 · 3 列）"; the plain path adds the misaligned columns.
        if (!out.textsFragmented)
            parts << QStringLiteral("%1 文本").arg(n);
        else if (plain)
            parts << QStringLiteral("%1 散碎文本（%2 行 · %3 列 · 参差 %4 列）")
                         .arg(n)
                         .arg(intAt(ts, "estimatedRows"))
                         .arg(intAt(ts, "estimatedCols"))
                         .arg(intAt(ts, "misalignedColCount"));
        else
            parts << QStringLiteral("%1 散碎文本（%2 行 · %3 列）")
                         .arg(n)
                         .arg(intAt(ts, "estimatedRows"))
                         .arg(intAt(ts, "estimatedCols"));
    } else if (plain && intAt(v, "selectionTextsCount") > 0) {
        // A selection count of 0 does not get here, so textCount stays -1 and noteInspection
        // leaves the run's earlier count alone.
        const int n = intAt(v, "selectionTextsCount");
        const QVariantMap ts = v.value(QStringLiteral("selectionTextSummary")).toMap();
        out.textCount = n;
        out.textsFragmented = ts.value(QStringLiteral("isFragmented")).toBool();
        parts << (out.textsFragmented ? QStringLiteral("选区含 %1 散碎文本（%2 行 · %3 列）")
                                            .arg(n)
                                            .arg(intAt(ts, "estimatedRows"))
                                            .arg(intAt(ts, "estimatedCols"))
                                      : QStringLiteral("选区含 %1 文本").arg(n));
    }
    if (v.contains(QStringLiteral("imagesCount")))
        parts << (plain ? QStringLiteral("%1 图片") : QStringLiteral("%1 图像")).arg(intAt(v, "imagesCount"));
    if (plain) {
        if (v.contains(QStringLiteral("colors"))) {
            const QVariantMap c = v.value(QStringLiteral("colors")).toMap();
            parts << QStringLiteral("四色黑 %1 · RGB %2")
                         .arg(intAt(c, "richBlackCount"))
                         .arg(intAt(c, "rgbCount"));
        }
        out.text = parts.isEmpty() ? QStringLiteral("已读取画布统计（%1 路径）")
                                         .arg(intAt(v.value(QStringLiteral("stats")).toMap(), "totalPaths"))
                                   : parts.join(QStringLiteral(" · "));
        return out;
    }
    if (v.contains(QStringLiteral("selectionItemsCount")))
        parts << QStringLiteral("选中 %1 项").arg(intAt(v, "selectionItemsCount"));
    if (v.contains(QStringLiteral("sceneTree")))
        parts << QStringLiteral("场景树 %1 节点")
                     .arg(intAt(v.value(QStringLiteral("sceneTree")).toMap(), "totalNodes"));
    if (v.contains(QStringLiteral("topology"))) {
        const QString category = v.value(QStringLiteral("topology"))
                                     .toMap()
                                     .value(QStringLiteral("diagnosis"))
                                     .toMap()
                                     .value(QStringLiteral("category"))
                                     .toString();
        // A level missing from the chain above yields an empty map, so the category ends up empty
        // and no part is added.
        if (!category.isEmpty()) parts << QStringLiteral("拓扑:%1").arg(category);
    }
    out.text = parts.isEmpty() ? QStringLiteral("探测完成") : parts.join(QStringLiteral(" · "));
    return out;
}

} // namespace tesk::desktop::tools
