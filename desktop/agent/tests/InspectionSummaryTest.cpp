// The step summary of an inspection, the same whichever path the model called it on.

#include "agent/tools/InspectionSummary.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tesk::desktop::tools {
namespace {

QVariantMap value(const char* json) {
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

struct Case {
    const char* name;
    const char* json;
    const char* text;
    int textCount;
    bool fragmented;
};

const Case kCases[] = {
    {"nothing counted", "{}", "探测完成", -1, false},
    {"only statistics", R"({"stats": {"totalPaths": 12}})", "已读取画布统计（12 路径）", -1, false},
    {"layers and spots", R"({"layers": [1, 2], "spotColors": ["CutContour"]})", "2 图层 · 1 专色", -1, false},
    {"live texts", R"({"textsCount": 4, "textSummary": {"isFragmented": false}})", "4 文本", 4, false},
    {"fragmented texts name their ragged columns",
     R"({"textsCount": 9, "textSummary": {"isFragmented": true, "estimatedRows": 3, "estimatedCols": 2,
        "misalignedColCount": 1}})",
     "9 散碎文本（3 行 · 2 列 · 参差 1 列）", 9, true},
    {"outlined texts count zero", R"({"textsCount": 0})", "0 文本", 0, false},
    {"the selection's texts when the document's are not counted",
     R"({"selectionTextsCount": 5, "selectionTextSummary": {"isFragmented": true, "estimatedRows": 2,
        "estimatedCols": 4}})",
     "选区含 5 散碎文本（2 行 · 4 列）", 5, true},
    {"everything in its order",
     R"({"layers": [1], "imagesCount": 2, "selectionItemsCount": 3, "sceneTree": {"totalNodes": 40},
        "topology": {"diagnosis": {"category": "nested"}}, "colors": {"richBlackCount": 1, "rgbCount": 2}})",
     "1 图层 · 2 图像 · 选中 3 项 · 场景树 40 节点 · 拓扑:nested · 四色黑 1 · RGB 2", -1, false},
};

TEST(InspectionSummary, OneSummaryForBothPaths) {
    for (const Case& c : kCases) {
        const InspectionSummary s = summarizeInspection(value(c.json));
        EXPECT_EQ(s.text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(s.textCount, c.textCount) << c.name;
        EXPECT_EQ(s.textsFragmented, c.fragmented) << c.name;
    }
}

} // namespace
} // namespace tesk::desktop::tools
