// Reading ask cards from the model's JSON and drawing their canvas targets.

#include "agent/AgentAskCardFormat.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// Parses ask-card JSON with readAskCardContent and checks what is built from it: the normalised
// content, the chat message map from askCardMessage and the canvas overlay from
// askCardHighlightSpec. Values move one way, from JSON to AskCardContent to message or overlay, so
// defaults and dropped options settled in reading carry over to the later steps. Text that is no
// JSON object parses to an empty object, so a typo in a test's JSON looks like a card with all
// defaults.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

QVariantMap option(const AskCardContent& c, int i) {
    return c.options.at(i).toMap();
}

TEST(AskCardFormat, OptionDefaultsCountDroppedPositions) {
    const AskCardContent c = readAskCardContent(parse(R"({"options":[
        {"label":"  "}, {"label":" 第二 ","description":" 说明 "}, 7, {"label":"三","id":9},
        {"label":"四","id":"keep","badge":"","accentColor":"red"}, {"label":"五"}, {"label":"六"}]})"));
    ASSERT_EQ(c.options.size(), 5);
    struct Want {
        const char* id;
        const char* label;
        const char* badge;
        const char* accent;
    };
    // Defaults follow the position in the original array, not in the result: 五 sits at index 5, so
    // its id is opt_6, and badge and colour start over at A after five entries. The numeric id 9
    // gives way to the default, while an empty badge given as a string is kept.
    const Want want[] = {{"opt_2", "第二", "B", "#E11D48"},
                         {"opt_4", "三", "D", "#D97706"},
                         {"keep", "四", "", "red"},
                         {"opt_6", "五", "A", "#2563EB"},
                         {"opt_7", "六", "B", "#E11D48"}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QVariantMap o = option(c, i);
        EXPECT_EQ(o.value("id").toString(), QString::fromUtf8(want[i].id));
        EXPECT_EQ(o.value("label").toString(), QString::fromUtf8(want[i].label));
        EXPECT_EQ(o.value("badge").toString(), QString::fromUtf8(want[i].badge));
        EXPECT_EQ(o.value("accentColor").toString(), QString::fromUtf8(want[i].accent));
        EXPECT_TRUE(o.value("target").toMap().isEmpty());
    }
    EXPECT_EQ(option(c, 0).value("description").toString(), "说明");
    EXPECT_FALSE(c.hasCanvasTargets);
    EXPECT_EQ(c.askKind, "choice");
    EXPECT_TRUE(c.allowCustomInput);
    EXPECT_FALSE(c.multiSelect);
}

TEST(AskCardFormat, CardSettings) {
    struct Case {
        const char* json;
        const char* askKind;
        bool canvas;
        bool custom;
        bool multi;
    };
    // Settings count only with the right JSON type: "yes" and 1 leave the defaults in place. A
    // bound inside boundsMm or directly on the target makes the card canvas_target and turns free
    // text off unless the JSON allows it; a layer alone doesn't, nor does the target of an option
    // dropped for its empty label.
    const Case cases[] = {
        {R"({})", "choice", false, true, false},
        {R"({"askKind":" Confirm ","multiSelect":true})", "confirm", false, true, true},
        {R"({"multiSelect":"yes","allowCustomInput":1})", "choice", false, true, false},
        {R"({"options":[{"label":"a","target":{"boundsMm":{"leftMm":1}}}]})", "canvas_target", true, false,
         false},
        {R"({"options":[{"label":"a","target":{"leftMm":1}}],"allowCustomInput":true})", "canvas_target",
         true, true, false},
        {R"({"options":[{"label":"a","target":{"layer":"x"}}]})", "choice", false, true, false},
        {R"({"options":[{"label":"","target":{"leftMm":1}}]})", "choice", false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.json);
        const AskCardContent c = readAskCardContent(parse(k.json));
        EXPECT_EQ(c.askKind, QString::fromUtf8(k.askKind));
        EXPECT_EQ(c.hasCanvasTargets, k.canvas);
        EXPECT_EQ(c.allowCustomInput, k.custom);
        EXPECT_EQ(c.multiSelect, k.multi);
    }
}

TEST(AskCardFormat, MessageKeys) {
    AskCardContent c = readAskCardContent(parse(R"({"allowCustomInput":false,"customPlaceholder":" 写 "})"));
    QVariantMap m = askCardMessage(c, "t", "b", "m", QVariantList{QVariantMap{{"tool", "x"}}});
    // The exact count makes the test fail when a key is added or removed, so such a change has to
    // be made here too.
    EXPECT_EQ(m.size(), 18);
    EXPECT_FALSE(m.value("isAskCard").toBool()); // nothing to click and no free text
    EXPECT_EQ(m.value("customPlaceholder").toString(), "写");
    EXPECT_EQ(m.value("selectedOptionIndex").toInt(), -1);
    EXPECT_TRUE(m.value("selectedOptionIndices").toList().isEmpty());
    EXPECT_FALSE(m.value("resolved").toBool());
    EXPECT_FALSE(m.value("canSolidify").toBool());
    EXPECT_EQ(m.value("loopSteps").toList().size(), 1);
    // Free text is allowed by default, which is enough to make a card without options an ask card.
    c = readAskCardContent(parse(R"({})"));
    EXPECT_TRUE(askCardMessage(c, "t", "b", "", {}).value("isAskCard").toBool());
}

TEST(AskCardFormat, HighlightBoxes) {
    const AskCardContent c = readAskCardContent(parse(R"({"options":[
        {"label":"一二三四五六七八九十一二三四五六七八九十一二三四五六","target":{"boundsMm":
            {"leftMm":10,"topMm":"50.5","rightMm":40,"bottomMm":20},"layer":"图层 1"}},
        {"label":"没有底边","target":{"boundsMm":{"leftMm":1,"topMm":2,"rightMm":3}}},
        {"label":"直接在目标上","badge":"","accentColor":"#000000",
            "target":{"leftMm":"x","topMm":5,"rightMm":6,"bottomMm":1,"name":"n"}},
        {"label":"无目标"}]})"));
    EXPECT_TRUE(c.hasCanvasTargets);
    EXPECT_EQ(option(c, 0).value("target").toMap().value("layer").toString(), "图层 1");
    const QJsonObject spec = askCardHighlightSpec(c.options);
    EXPECT_TRUE(spec.value("visible").toBool());
    EXPECT_TRUE(spec.value("antiAlias").toBool());
    const QJsonArray items = spec.value("items").toArray();
    // Two of the four options are drawn: one lacks bottomMm and one has no target. A number given
    // as text counts, so "50.5" becomes 50.5, and text that is no number becomes 0.
    ASSERT_EQ(items.size(), 2);
    const QJsonObject a = items.at(0).toObject();
    EXPECT_EQ(a.size(), 8);
    EXPECT_EQ(a.value("type").toString(), "highlightBox");
    EXPECT_EQ(a.value("coordSpace").toString(), "artMm");
    EXPECT_EQ(a.value("top").toDouble(), 50.5);
    EXPECT_EQ(a.value("bottom").toDouble(), 20);
    EXPECT_EQ(a.value("color").toString(), "#2563EB");
    // left(24) counts UTF-16 units, which equal visible characters in this label; its 26
    // characters lose the last two. With an empty badge the prefix goes as well, as the second box
    // shows.
    EXPECT_EQ(a.value("label").toString(), "A: " + option(c, 0).value("label").toString().left(24));
    const QJsonObject b = items.at(1).toObject();
    EXPECT_EQ(b.value("left").toDouble(), 0); // not a number
    EXPECT_EQ(b.value("label").toString(), "直接在目标上");
    EXPECT_EQ(b.value("color").toString(), "#000000");

    // Characters as they show, not UTF-16 units or code points: an emoji, a flag or a joined
    // emoji sequence counts once and is never cut in half.
    const QString tail = QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3");
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9");
    // tail has 23 visible characters, so one more fills the limit of 24 and what follows is
    // dropped. In the first row the circle stands in front: counted in units it would take two
    // places and push out the last character of tail.
    const struct {
        QString label;
        QString shown;
    } labels[] = {
        {QStringLiteral("🔴") + tail + QStringLiteral("四五"), QStringLiteral("A: 🔴") + tail},
        {tail + QStringLiteral("🔴后"), QStringLiteral("A: ") + tail + QStringLiteral("🔴")},
        {tail + flag + QStringLiteral("后"), QStringLiteral("A: ") + tail + flag},
        {tail + family + QStringLiteral("后"), QStringLiteral("A: ") + tail + family},
    };
    for (const auto& want : labels) {
        QJsonObject box{{"leftMm", 1}, {"topMm", 2}, {"rightMm", 3}, {"bottomMm", 0}};
        QJsonObject element{{"label", want.label}, {"target", QJsonObject{{"boundsMm", box}}}};
        const AskCardContent one = readAskCardContent(QJsonObject{{"options", QJsonArray{element}}});
        const QJsonArray drawn = askCardHighlightSpec(one.options).value("items").toArray();
        ASSERT_EQ(drawn.size(), 1);
        EXPECT_EQ(drawn.at(0).toObject().value("label").toString(), want.shown) << want.label.toStdString();
    }

    const AskCardContent partial =
        readAskCardContent(parse(R"({"options":[{"label":"a","target":{"boundsMm":{"leftMm":1,"topMm":2,
            "rightMm":3}}}]})"));
    // One bound is enough to count as a canvas target, but drawing needs all four, so the overlay
    // is an empty object rather than one with no items.
    EXPECT_TRUE(partial.hasCanvasTargets);
    EXPECT_TRUE(askCardHighlightSpec(partial.options).isEmpty());
}

} // namespace
} // namespace tesk::desktop
