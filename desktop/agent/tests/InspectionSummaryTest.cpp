// The step summary of an inspection, as each path reads the value.

#include "agent/tools/InspectionSummary.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tesk::desktop::tools {
namespace {

// Going through toVariantMap gives the summary the same kind of map for both paths; "{}" becomes
// an empty map, the case where nothing was counted.
QVariantMap value(const char* json) {
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

constexpr InspectionPath S = InspectionPath::Streamed;
constexpr InspectionPath P = InspectionPath::Plain;

// A textCount of -1 means that no texts were counted, which differs from 0, a count that found
// none.
struct Case {
    const char* name;
    InspectionPath path;
    const char* json;
    const char* text;
    int textCount;
    bool fragmented;
};

// Shared by both paths to show where they part: the streamed text leaves out the misaligned
// columns and the colours, the plain one leaves out the selection, the scene tree and the
// topology. The path statistics appear in neither, because other parts exist.
const char* const kEverything =
    R"({"layers": [1], "textsCount": 9, "textSummary": {"isFragmented": true, "estimatedRows": 3,
        "estimatedCols": 2, "misalignedColCount": 1}, "imagesCount": 2, "selectionItemsCount": 3,
        "sceneTree": {"totalNodes": 40}, "topology": {"diagnosis": {"category": "nested"}},
        "colors": {"richBlackCount": 1, "rgbCount": 2}, "stats": {"totalPaths": 12}})";
const char* const kSelectionTexts =
    R"({"selectionTextsCount": 5, "selectionTextSummary": {"isFragmented": true, "estimatedRows": 2,
        "estimatedCols": 4}, "stats": {"totalPaths": 3}})";

// A part appears when its key is present, even at zero: an empty spotColors list still gives "0
// 专色". The path statistics are only a fallback on the plain path, so 12 paths are named when they
// stand alone, while the streamed path says just that it has finished. A selection count of 0 adds
// no part and leaves textCount at -1.
const Case kCases[] = {
    {"nothing counted, streamed", S, "{}", "探测完成", -1, false},
    {"nothing counted, plain", P, "{}", "已读取画布统计（0 路径）", -1, false},
    {"only statistics and artboards, streamed", S, R"({"stats": {"totalPaths": 12}, "artboards": []})",
     "探测完成", -1, false},
    {"only statistics, plain", P, R"({"stats": {"totalPaths": 12}})", "已读取画布统计（12 路径）", -1, false},
    {"layers and an empty spot list", S, R"({"layers": [1, 2], "spotColors": []})", "2 图层 · 0 专色", -1,
     false},
    {"live texts", P, R"({"textsCount": 4, "textSummary": {"isFragmented": false}})", "4 文本", 4, false},
    {"outlined texts count zero", S, R"({"textsCount": 0})", "0 文本", 0, false},
    {"everything, streamed", S, kEverything,
     "1 图层 · 9 散碎文本（3 行 · 2 列） · 2 图像 · 选中 3 项 · 场景树 40 节点 · 拓扑:nested", 9, true},
    {"everything, plain", P, kEverything,
     "1 图层 · 9 散碎文本（3 行 · 2 列 · 参差 1 列） · 2 图片 · 四色黑 1 · RGB 2", 9, true},
    {"the selection's texts, plain", P, kSelectionTexts, "选区含 5 散碎文本（2 行 · 4 列）", 5, true},
    {"the selection's texts are not read when streamed", S, kSelectionTexts, "探测完成", -1, false},
    {"no selection texts leave the count alone", P, R"({"selectionTextsCount": 0, "layers": []})", "0 图层",
     -1, false},
};

TEST(InspectionSummary, EachPathSummarizesTheKeysItReads) {
    for (const Case& c : kCases) {
        const InspectionSummary s = summarizeInspection(value(c.json), c.path);
        // The whole text is compared, so the order of the parts and the separators between them
        // are fixed as well.
        EXPECT_EQ(s.text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(s.textCount, c.textCount) << c.name;
        EXPECT_EQ(s.textsFragmented, c.fragmented) << c.name;
    }
}

} // namespace
} // namespace tesk::desktop::tools
