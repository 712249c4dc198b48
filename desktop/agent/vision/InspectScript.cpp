#include "agent/vision/InspectScript.h"

#include "agent/AgentStepContext.h"
#include "agent/vision/TextLayoutScript.h"
#include "platform/TextCut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

namespace {

// Gives an empty string for scalars, null and undefined, since QJsonDocument holds only an object
// or an array.
QString compact(const QJsonValue& v) {
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return {};
}

// A JavaScript string literal holding text (a JSON string literal is one).
QString jsStringLiteral(const QString& text) {
    // The text goes in as a one-element array because compact cannot serialise a bare string;
    // removing the outer brackets leaves the quoted, escaped literal.
    const QString wrapped = compact(QJsonArray{text});
    return wrapped.mid(1, wrapped.size() - 2);
}

// The name of the whole length a sliced list is sent with. The count's name sorts before the
// list's ("layerCount" < "layers"): when the whole answer is too long for the model and is cut,
// the count still comes before the cut.
QString countKeyOf(const QString& key) {
    if (key == QLatin1String("layers")) return QStringLiteral("layerCount");
    if (key == QLatin1String("spotColors")) return QStringLiteral("spotColorCount");
    if (key == QLatin1String("artboards")) return QStringLiteral("artboardCount");
    return {};
}

// out[key] = the first `limit` elements of the list, and its whole length beside it, so that a
// document with 45 layers is not read as one with 30.
QString slicedList(const QString& key, const QString& call, int limit) {
    return QStringLiteral("var __%1 = %3 || [];\n"
                          "out.%2 = __%1.length;\n"
                          "out.%1 = __%1.slice(0, %4);\n")
        .arg(key, countKeyOf(key), call)
        .arg(limit);
}

} // namespace

QString buildInspectScript(const QJsonObject& args) {
    QStringList facets;
    for (const QJsonValue& v : args.value(QStringLiteral("include")).toArray()) {
        const QString name = v.toString().trimmed().toLower();
        if (!name.isEmpty() && !facets.contains(name)) facets << name;
    }
    if (facets.isEmpty())
        facets = {QStringLiteral("layers"), QStringLiteral("spots"), QStringLiteral("colors")};
    const QString sel = args.value(QStringLiteral("selectedOnly")).toBool(false) ? QStringLiteral("true")
                                                                                 : QStringLiteral("false");
    const QJsonObject query = args.value(QStringLiteral("query")).toObject();
    const QJsonValue bleedValue = args.value(QStringLiteral("requiredBleedMm"));
    const double bleed = bleedValue.isDouble() ? bleedValue.toDouble() : 3.0;
    const auto has = [&facets](const char* f) { return facets.contains(QLatin1String(f)); };

    QString s = textLayoutScriptFragment();
    s += QStringLiteral("var out = { stats: doc.getStats() };\n");
    if (has("layers")) s += slicedList(QStringLiteral("layers"), QStringLiteral("doc.listLayers()"), 30);
    if (has("spots"))
        s += slicedList(QStringLiteral("spotColors"), QStringLiteral("doc.listSpotColors()"), 40);
    if (has("colors")) s += QStringLiteral("out.colors = doc.scanColors({ selectedOnly: %1 });\n").arg(sel);
    if (has("texts"))
        s += QStringLiteral(
                 "var __texts = doc.listTexts(%1);\n"
                 "if (!Array.isArray(__texts)) __texts = [];\n"
                 "out.textsCount = __texts.length;\n"
                 "out.textSummary = summarizeTexts(__texts);\n"
                 "out.sampleTexts = [];\n"
                 "for (var __i = 0; __i < __texts.length && out.sampleTexts.length < 20; __i++) {\n"
                 "  var __t = __texts[__i] || {};\n"
                 "  var __s = __t.text == null ? '' : String(__t.text);\n"
                 "  if (!__s.trim()) continue;\n"
                 "  out.sampleTexts.push({ id: __t.id, kind: __t.kind, text: __s.slice(0, 40), l: "
                 "r2(__t.leftMm),\n"
                 "    t: r2(__t.topMm), w: r2(__t.widthMm), h: r2(__t.heightMm), fs: r2(__t.fontSizePt),\n"
                 "    font: __t.fontDisplayName || __t.fontName || '' });\n"
                 "}\n")
                 .arg(sel);
    if (has("images"))
        s += QStringLiteral("var __images = doc.listImages({ selectedOnly: %1 });\n"
                            "if (!Array.isArray(__images)) __images = [];\n"
                            "out.imagesCount = __images.length;\n"
                            "out.images = __images.slice(0, 20);\n")
                 .arg(sel);
    if (has("artboards"))
        s += slicedList(QStringLiteral("artboards"), QStringLiteral("doc.getArtboards()"), 30);
    if (has("selection"))
        s += QStringLiteral("out.selectionBounds = doc.getSelectionBounds();\n"
                            "var __items = doc.getSelectionItems();\n"
                            "if (!Array.isArray(__items)) __items = [];\n"
                            "out.selectionItemsCount = __items.length;\n"
                            "out.selectionItems = __items.slice(0, 20);\n"
                            "try {\n"
                            "  var __st = doc.listTexts(true);\n"
                            "  if (!Array.isArray(__st)) __st = [];\n"
                            "  var __sts = out.textSummary ? null : summarizeTexts(__st);\n"
                            "  out.selectionTextsCount = __st.length;\n"
                            "  if (__sts) out.selectionTextSummary = __sts;\n"
                            "} catch (__e) {}\n");
    if (has("metrics"))
        s += QStringLiteral("out.pathMetrics = doc.getPathMetrics({ selectedOnly: %1 });\n").arg(sel);
    if (has("tree"))
        s += QStringLiteral(
                 "if (typeof doc.inspectTree === 'function')\n"
                 "  out.sceneTree = doc.inspectTree({ selectedOnly: %1, maxDepth: 6, maxNodes: 60 });\n")
                 .arg(sel);
    if (has("topology"))
        s += QStringLiteral("if (typeof doc.analyzeSelection === 'function')\n"
                            "  out.topology = doc.analyzeSelection({ requiredBleedMm: %1 });\n")
                 .arg(QString::number(bleed, 'f', 2));
    if (has("query") || !query.isEmpty())
        // Parsed rather than pasted as a literal, so a key such as "__proto__" stays a plain key.
        s += QStringLiteral("const __query = JSON.parse(%1);\n"
                            "if (__query.limit === undefined) __query.limit = 25;\n"
                            "var __found = doc.queryItems(__query);\n"
                            "if (!Array.isArray(__found)) __found = [];\n"
                            "out.queriedCount = __found.length;\n"
                            "out.queriedItems = __found.slice(0, 25);\n")
                 .arg(jsStringLiteral(compact(query)));
    s += QStringLiteral("return out;\n");
    return s;
}

int inspectedListLength(const QVariantMap& value, const QString& listKey) {
    const QString countKey = countKeyOf(listKey);
    if (!countKey.isEmpty() && value.contains(countKey)) return value.value(countKey).toInt();
    return int(value.value(listKey).toList().size());
}

QJsonValue withCompactNumbers(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::trunc(d) == d) return value;
        return QString::number(d, 'g', 7).toDouble();
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray())
            out.append(withCompactNumbers(item));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), withCompactNumbers(it.value()));
        return out;
    }
    return value;
}

QJsonValue jsonPreview(const QJsonValue& value, int maxChars) {
    // A script that returns JSON.stringify of a big document hands back one long string: it is
    // cut like an object, or it alone would fill the model's whole context.
    if (!value.isObject() && !value.isArray() && !value.isString()) return value;
    const QString text = value.isString() ? value.toString() : compact(value);
    if (text.size() <= maxChars) return value;
    // The cut never splits a surrogate pair: the preview must stay valid text for the model.
    return QJsonObject{
        {QStringLiteral("preview"), leftWholeCharacters(text, maxChars) + QStringLiteral("...")},
        {QStringLiteral("truncated"), true},
        {QStringLiteral("originalChars"), static_cast<double>(text.size())}};
}

QJsonArray logsPreview(const QStringList& logs, int maxChars) {
    QJsonArray kept;
    qsizetype used = 0;
    qsizetype totalChars = 0;
    for (const QString& line : logs)
        totalChars += line.size();
    bool lineCut = false;
    for (const QString& line : logs) {
        const qsizetype room = maxChars - used;
        if (room <= 0) break;
        if (line.size() > room) {
            kept.append(leftWholeCharacters(line, room) + QStringLiteral("..."));
            lineCut = true;
            break;
        }
        kept.append(line);
        // An empty line still takes a place in the list: a script that logs the empty name of
        // every object of a big document must not pass the limit untouched.
        used += std::max<qsizetype>(line.size(), 1);
    }
    if (lineCut || kept.size() < logs.size())
        kept.append(QStringLiteral("……日志过长，已省略其余内容（脚本共输出 %1 行、%2 "
                                   "字符；如需查看全部，请分批读取或只返回汇总）")
                        .arg(logs.size())
                        .arg(totalChars));
    return kept;
}

} // namespace tesk::desktop
