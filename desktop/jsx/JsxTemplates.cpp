#include "jsx/JsxTemplates.h"

#include <QVariantMap>

namespace tesk::desktop {

namespace {

// One template: the keywords that choose it, its subtitle, the fields it offers and its body.
// Bodies use markers filled in one pass: {TIER}, {NAME_C} (in a line comment), {NAME_T} (in a
// template literal), {NAME_S} (in a single-quoted string), {K3}/{K4} (the keys it reads, as
// quoted strings) and {APIS} (in a line comment).
struct Template {
    QStringList keywords;
    const char* subtitle;
    QVariantList fields;
    const char* body;
};

const char* const kPlainSubtitle = "由原始 JSX 升级为原生高性能脚本";

QVariantMap number(const char* key, const char* label, double value, double min, double max, double step) {
    return {{QStringLiteral("key"), QString::fromUtf8(key)},
            {QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("type"), QStringLiteral("number")},
            {QStringLiteral("defaultValue"), value},
            {QStringLiteral("min"), min},
            {QStringLiteral("max"), max},
            {QStringLiteral("step"), step}};
}
QVariantMap text(const char* key, const char* label, const char* value) {
    return {{QStringLiteral("key"), QString::fromUtf8(key)},
            {QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("type"), QStringLiteral("text")},
            {QStringLiteral("defaultValue"), QString::fromUtf8(value)}};
}
QVariantMap flag(const char* key, const char* label, bool value) {
    return {{QStringLiteral("key"), QString::fromUtf8(key)},
            {QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("type"), QStringLiteral("boolean")},
            {QStringLiteral("defaultValue"), value}};
}

QStringList words(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* w : list)
        out << QString::fromUtf8(w);
    return out;
}

const QList<Template>& templates() {
    static const QList<Template> list = {
        {words({"刀线", "出血", "外扩"}),
         kPlainSubtitle,
         {number("offsetMm", "外扩距离 (mm)", 2.0, 0.5, 20.0, 0.5),
          text("spotName", "专色名称", "DieCut_Spot")},
         R"JS(const offsetMm = Number(params[{K3}] ?? params.offsetMm ?? 2.0);
const spotName = String(params[{K4}] || params.spotName || 'DieCut_Spot');
const res = doc.addDieCutOffset(offsetMm, spotName);
console.log(`[原生加速] {NAME_T} 完成：生成刀线 #${res.id} (${res.widthMm.toFixed(1)} × ${res.heightMm.toFixed(1)} mm)`);
return res;
)JS"},
        {words({"边框", "矩形框", "外框"}),
         kPlainSubtitle,
         {number("marginMm", "边框外距 (mm)", 1.5, 0.0, 30.0, 0.5)},
         R"JS(const marginMm = Number(params[{K3}] ?? params.marginMm ?? 1.5);
const border = doc.addRectBorder(marginMm, 'Guides');
console.log(`[原生加速] {NAME_T} 完成：已添加矩形边框 #${border.id} (${border.widthMm.toFixed(1)} × ${border.heightMm.toFixed(1)} mm)`);
return border;
)JS"},
        {words({"单黑", "四色黑"}),
         "由原始 JSX 升级为原生 C++ 四色黑转单黑引擎",
         {flag("selectedOnly", "仅处理选区", false), flag("overprint", "自动开启叠印", true)},
         R"JS(const res = doc.convertRichBlackToSingleBlack({ selectedOnly: !!params.selectedOnly, overprint: params.overprint !== false });
console.log(`[原生加速] {NAME_T} 完成：扫描 ${res.scannedPaths} 条路径，已将 ${res.convertedPaths} 处四色黑转为 K100 单黑`);
return res;
)JS"},
        {words({"统一描边", "缩放描边"}),
         "由原始 JSX 升级为原生 C++ 描边批处理引擎",
         {number("setWidthPt", "目标描边 (pt)", 0.5, 0.05, 20.0, 0.1),
          flag("selectedOnly", "仅处理选区", true)},
         R"JS(const res = doc.batchNormalizeStrokes({ selectedOnly: params.selectedOnly !== false, setWidthPt: Number(params.setWidthPt ?? 0.5) });
console.log(`[原生加速] {NAME_T} 完成：扫描 ${res.scannedPaths} 条路径，已更新 ${res.modifiedPaths} 条描边`);
return res;
)JS"},
        {words({"重叠", "去重"}),
         "由原始 JSX 升级为原生 C++ 路径去重引擎",
         {number("toleranceMm", "坐标容差 (mm)", 0.05, 0.01, 2.0, 0.01)},
         R"JS(const res = doc.removeDuplicatePaths({ selectedOnly: true, toleranceMm: Number(params.toleranceMm ?? 0.05) });
console.log(`[原生加速] {NAME_T} 完成：扫描 ${res.scannedPaths} 条路径，已移除 ${res.removedDuplicates} 条重叠路径`);
return res;
)JS"},
        {words({"智能分组"}),
         "由原始 JSX 升级为原生 C++ 空间聚类分组引擎",
         {number("gapMm", "聚类容差间距 (mm)", 0.5, 0.0, 50.0, 0.5)},
         R"JS(const res = doc.spatialGroupSelected({ gapMm: Number(params.gapMm ?? 0.5) });
console.log(`[原生加速] {NAME_T} 完成：${res.inputCount} 个对象智能聚类为 ${res.groupsCreated} 个群组`);
return res;
)JS"},
        {words({"嵌入图像", "嵌入所有"}),
         "由原始 JSX 升级为原生无弹窗嵌入引擎",
         {},
         R"JS(const res = doc.embedImages({ selectedOnly: false });
console.log(`[原生加速] {NAME_T} 完成：已嵌入 ${res.embeddedCount} 张链接图（失败 ${res.failedCount}）`);
return res;
)JS"},
        {words({"辅助线", "参考线"}),
         "由原始 JSX 升级为原生印前清理引擎",
         {},
         R"JS(const res = doc.cleanupDocument({ removeGuides: true, removeStrayPoints: false, removeEmptyPaths: false });
console.log(`[原生加速] {NAME_T} 完成：已清除 ${res.removedGuides} 条参考线`);
return res;
)JS"},
        {words({"专色", "颜色", "SpotColor"}),
         kPlainSubtitle,
         {text("fromSpot", "原专色", "PANTONE 185 C"), text("toSpot", "目标专色", "PANTONE 485 C")},
         R"JS(const from = String(params[{K3}] || params.fromSpot || 'PANTONE 185 C');
const to = String(params[{K4}] || params.toSpot || 'PANTONE 485 C');
const total = doc.count();
const changed = doc.replaceSpotColor(from, to);
console.log(`[原生加速] {NAME_T} 完成：扫描 ${total} 个对象，更新 ${changed} 处专色 (${from} → ${to})`);
return { total: total, changed: changed, from: from, to: to };
)JS"},
        {words({"缩放", "resize", "scale"}),
         kPlainSubtitle,
         {number("factor", "缩放倍率", 1.2, 0.1, 5.0, 0.05)},
         R"JS(const factor = Number(params[{K3}] ?? params.factor ?? 1.2);
const modified = doc.scaleSelected(factor);
console.log(`[原生加速] {NAME_T} 完成：已批量缩放 ${modified} 个选中对象 (${factor}x)`);
return { modified: modified, factor: factor };
)JS"},
        {words({"空图层", "移除", "清理"}),
         kPlainSubtitle,
         {},
         R"JS(const removed = doc.removeEmptyLayers();
const stats = doc.getStats();
console.log(`[原生加速] {NAME_T} 完成：已清理 ${removed} 个空图层，当前保留 ${stats.totalPaths} 个对象`);
return { removedEmptyLayers: removed, totalPaths: stats.totalPaths };
)JS"},
        {words({"尺寸", "标注", "边界", "VXGetBounds"}),
         kPlainSubtitle,
         {},
         R"JS(const b = doc.getSelectionBounds();
console.log(`[原生加速] {NAME_T}：选中 ${b.count} 个对象，可视化尺寸 ${b.widthMm.toFixed(2)} × ${b.heightMm.toFixed(2)} mm`);
return b;
)JS"},
    };
    return list;
}

const Template& generalTemplate() {
    static const Template t{{},
                            kPlainSubtitle,
                            {},
                            R"JS(// 识别到的原 JSX API: {APIS}
const stats = doc.getStats();
const bounds = doc.getSelectionBounds();
console.log(`[原生加速] {NAME_T} 已离线执行：文档共 ${stats.totalPaths} 对象，当前选中 ${bounds.count} 项 (${bounds.widthMm.toFixed(1)} × ${bounds.heightMm.toFixed(1)} mm)`);
return { script: '{NAME_S}', stats: stats, bounds: bounds, appliedParams: params };
)JS"};
    return t;
}

// Escapes for the places a name stands in. Line terminators are written as escapes everywhere:
// in a line comment a raw one would end the comment and run the rest of the name as code.
QString escaped(const QString& text, bool backslashAndQuote, bool templateLiteral) {
    QString out;
    out.reserve(text.size() + 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\n':
            out += QStringLiteral("\\n");
            continue;
        case '\r':
            out += QStringLiteral("\\r");
            continue;
        case 0x2028:
            out += QStringLiteral("\\u2028");
            continue;
        case 0x2029:
            out += QStringLiteral("\\u2029");
            continue;
        case 0:
            out += QStringLiteral("\\u0000");
            continue;
        case '\'':
            out += QStringLiteral("\\'");
            continue;
        default:
            break;
        }
        if (backslashAndQuote && c == QLatin1Char('\\')) {
            out += QStringLiteral("\\\\");
            continue;
        }
        if (templateLiteral && c == QLatin1Char('`')) {
            out += QStringLiteral("\\`");
            continue;
        }
        if (templateLiteral && c == QLatin1Char('$') && i + 1 < text.size() &&
            text.at(i + 1) == QLatin1Char('{')) {
            out += QStringLiteral("\\$");
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

QString jsxNameForComment(const QString& name) {
    return escaped(name, false, false);
}
QString jsxNameForTemplateLiteral(const QString& name) {
    return escaped(name, true, true);
}
QString jsxNameForStringLiteral(const QString& name) {
    return escaped(name, true, false);
}

QString transpileJsxTemplate(const QString& name, const QString& source, const QString& tier,
                             QVariantList& params, const QStringList& detectedApis) {
    const QString search = name + QLatin1Char('\n') + source.left(2000);
    const Template* chosen = nullptr;
    int row = 0;
    for (const Template& t : templates()) {
        ++row;
        for (const QString& k : t.keywords)
            if (search.contains(k)) {
                chosen = &t;
                break;
            }
        if (chosen) break;
    }
    if (!chosen) {
        chosen = &generalTemplate();
        row = 13;
    }
    if (params.isEmpty()) params += chosen->fields;

    // Templates 1, 2, 9 and 10 read their first value under the first field's key and (1 and 9)
    // their second under the second field's key, else under their own. The offset, the margin
    // and the factor are numbers: a dialog's first field is often text (a name, or an initial
    // text that is a variable of the old script), and read as a number its default is NaN, which
    // the scale refuses and the offsets take as 0. These read the first number field instead,
    // and with none their own key, so the template's default applies.
    const auto keyAt = [&params](qsizetype i) {
        return params.at(i).toMap().value(QStringLiteral("key")).toString();
    };
    const auto typeAt = [&params](qsizetype i) {
        return params.at(i).toMap().value(QStringLiteral("type")).toString();
    };
    const auto firstOfType = [&](QLatin1String type) -> qsizetype {
        for (qsizetype i = 0; i < params.size(); ++i)
            if (typeAt(i) == type) return i;
        return -1;
    };
    qsizetype first = params.isEmpty() ? -1 : 0;
    if (row == 1 || row == 2 || row == 10) first = firstOfType(QLatin1String("number"));
    QString k3 = first >= 0 ? keyAt(first) : QString();
    if (first < 0 && row == 1) k3 = QStringLiteral("offsetMm");
    if (first < 0 && row == 2) k3 = QStringLiteral("marginMm");
    if (first < 0 && row == 10) k3 = QStringLiteral("factor");
    QString k4;
    if (row == 1) k4 = QStringLiteral("spotName");
    if (row == 9) k4 = QStringLiteral("toSpot");
    // The second value is the second field, or the first when the number was the second.
    qsizetype second = params.size() >= 2 && (row == 1 || row == 9) ? (first == 1 ? 0 : 1) : -1;
    // The die-cut's spot name is a colour's name: a number or a switch there would name the
    // colour "3" or "true". It reads the first text field instead, and with none its own key.
    if (row == 1 && (second < 0 || typeAt(second) != QLatin1String("text")))
        second = firstOfType(QLatin1String("text"));
    if (second >= 0) k4 = keyAt(second);
    // A value read under the template's own key because no field fits must still be offered in
    // the form: without its field the capsule's form showed only the dialog's other fields, and
    // the factor, offset, margin or colour that the script uses could never be changed. A dialog
    // field may already hold that key (one labelled "factor" whose initial text is no number, or
    // the spot template's only field named "toSpot"): the script would then read that field for
    // a value it does not fit, so the template's field takes the first free key after it.
    const auto taken = [&](const QString& key) {
        for (qsizetype i = 0; i < params.size(); ++i)
            if (keyAt(i) == key) return true;
        return false;
    };
    const auto offerOwnField = [&](QString* key) {
        QVariantMap field;
        for (const QVariant& f : chosen->fields)
            if (f.toMap().value(QStringLiteral("key")).toString() == *key) field = f.toMap();
        if (field.isEmpty()) return;
        QString free = *key;
        for (int n = 2; taken(free); ++n)
            free = *key + QLatin1Char('_') + QString::number(n);
        field.insert(QStringLiteral("key"), free);
        params.append(field);
        *key = free;
    };
    if (first < 0) offerOwnField(&k3);
    if (second < 0) offerOwnField(&k4);

    const QString body = QStringLiteral("// [TESK Transpiler · Tier {TIER}] ") +
                         QString::fromUtf8(chosen->subtitle) + QStringLiteral("\n// 原脚本: {NAME_C}\n") +
                         QString::fromUtf8(chosen->body);
    const QString quotedK3 = QLatin1Char('\'') + jsxNameForStringLiteral(k3) + QLatin1Char('\'');
    const QString quotedK4 = QLatin1Char('\'') + jsxNameForStringLiteral(k4) + QLatin1Char('\'');
    const QList<QPair<QString, QString>> markers = {
        {QStringLiteral("{TIER}"), jsxNameForComment(tier)},
        {QStringLiteral("{NAME_C}"), jsxNameForComment(name)},
        {QStringLiteral("{NAME_T}"), jsxNameForTemplateLiteral(name)},
        {QStringLiteral("{NAME_S}"), jsxNameForStringLiteral(name)},
        {QStringLiteral("{K3}"), quotedK3},
        {QStringLiteral("{K4}"), quotedK4},
        {QStringLiteral("{APIS}"), jsxNameForComment(detectedApis.join(QStringLiteral(", ")))},
    };
    // One pass: inserted values are never scanned for markers again.
    QString out;
    out.reserve(body.size() + name.size() * 4);
    for (int i = 0; i < body.size();) {
        bool replaced = false;
        if (body.at(i) == QLatin1Char('{')) {
            for (const auto& [marker, value] : markers)
                if (QStringView(body).mid(i).startsWith(marker)) {
                    out += value;
                    i += int(marker.size());
                    replaced = true;
                    break;
                }
        }
        if (!replaced) out += body.at(i++);
    }
    return out;
}

} // namespace tesk::desktop
