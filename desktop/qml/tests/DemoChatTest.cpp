// The demo a new designer meets in `tools/run`, through the real window: the demo model tesk-cloud
// ships, the simulated Illustrator with the real plug-in, three prompts typed one after the other
// into one thread's composer. Each must change the document as asked, and the feed may only say
// "done" after a script really ran. The parameter-form demonstration runs beside the same peers.

#include "AgentE2eFixture.h"
#include "WindowFixture.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace tesk::desktop::testing {
namespace {

const QString kDone = QStringLiteral("已完成。结果已写入画板");

class DemoChatTest : public OpenedWindowTest<AgentE2eTest> {
protected:
    // Types the prompt into the composer, sends it with Enter and waits until the thread holds
    // its (n)th "done" answer and the feed shows one.
    bool send(const QString& prompt, int doneAnswers) {
        if (!ui_->click(QStringLiteral("promptEdit"))) return false;
        ui_->type(prompt);
        ui_->key(Qt::Key_Return);
        const bool answered = MainWindowDriver::waitFor(
            [&] { return doneAnswerCount() == doneAnswers && doneCardShown(); }, 60000);
        return waitForRunEnd() && answered;
    }
    int doneAnswerCount() {
        int n = 0;
        for (const QVariant& m : controller().messages())
            n += m.toMap().value("body").toString().startsWith(kDone) ? 1 : 0;
        return n;
    }
    bool doneCardShown() const {
        for (QObject* o : ui_->objects(QStringLiteral("msgBodyEdit"))) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (MainWindowDriver::shown(item) && item->property("text").toString().contains(kDone))
                return true;
        }
        return false;
    }
};

TEST_F(DemoChatTest, ThreeDemoPromptsInOneThreadEachChangeTheDocument) {
    ASSERT_TRUE(startDemoCloud());
    nlohmann::json document = simpleDocument();
    document["layers"].push_back({{"title", "空白层"}, {"art", nlohmann::json::array()}});
    ASSERT_TRUE(startSim(document));
    ASSERT_TRUE(openChat());

    int depth = undoDepth();
    ASSERT_TRUE(send(QStringLiteral("给选中的对象做 3mm 外扩刀线"), 1));
    EXPECT_EQ(layerArtCounts().value("DieCut").toInt(), 2);
    EXPECT_EQ(undoDepth(), depth + 1);

    const double width = selectionBounds().value("widthPt").toDouble();
    depth = undoDepth();
    ASSERT_TRUE(send(QStringLiteral("把选中的对象放大 1.5 倍"), 2));
    EXPECT_NEAR(selectionBounds().value("widthPt").toDouble(), 1.5 * width, 0.01);
    EXPECT_EQ(undoDepth(), depth + 1);

    depth = undoDepth();
    ASSERT_TRUE(send(QStringLiteral("删除所有空图层"), 3));
    const QVariantMap layers = layerArtCounts();
    EXPECT_FALSE(layers.contains(QStringLiteral("空白层")));
    EXPECT_EQ(layers.size(), 2);
    EXPECT_EQ(undoDepth(), depth + 1);
}

// The canvas-target card offers the document's objects; the die line the demo model then makes
// goes around the one the designer chose there, not around whatever happens to be selected. The
// answer names the object, so a name the designer gave it, quotes and template marks included, is
// read as text by the script that finds it; and of two objects alike in layer and size, the one
// chosen is the one that gets the line.
struct ChosenObject {
    const char* name; // given to the chosen rectangle when not empty
    bool twin;        // a rectangle of the same size on the same layer comes after it
};

void PrintTo(const ChosenObject& c, std::ostream* os) {
    *os << '"' << c.name << '"' << (c.twin ? " with a twin" : "");
}

class DemoCanvasTargetTest : public DemoChatTest, public ::testing::WithParamInterface<ChosenObject> {};

TEST_P(DemoCanvasTargetTest, TheDieLineGoesAroundTheObjectChosenOnTheCard) {
    ASSERT_TRUE(startDemoCloud());
    nlohmann::json document = simpleDocument();
    nlohmann::json& artwork = document["layers"][1]["art"];
    if (*GetParam().name != '\0') artwork[0]["name"] = GetParam().name;
    if (GetParam().twin) artwork.push_back({{"type", "path"}, {"rect", {100, 90, 180, 10}}});
    ASSERT_TRUE(startSim(document));
    ASSERT_TRUE(openChat());
    const QVariantMap selected = selectionBounds();
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("演示刀线确认"));
    ui_->key(Qt::Key_Return);
    const int candidates = GetParam().twin ? 4 : 3;
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->shownCount(QStringLiteral("optCard")) == candidates; }));

    // The last candidate on the artwork's layer that is not selected: the middle rectangle, or
    // its twin when there is one.
    const QVariantList options = controller().messages().last().toMap().value("options").toList();
    int chosen = -1;
    QVariantMap target;
    for (int i = 0; i < options.size(); ++i) {
        const QVariantMap t = options.at(i).toMap().value("target").toMap();
        const QVariantMap b = t.value("boundsMm").toMap();
        if (t.value("layer").toString() == QStringLiteral("图层 1") &&
            std::abs(b.value("leftMm").toDouble() - selected.value("leftMm").toDouble()) > 1) {
            chosen = i;
            target = b;
        }
    }
    ASSERT_GE(chosen, 0);
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("optCard"), chosen)));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return doneAnswerCount() == 1; }, 60000));
    ASSERT_TRUE(waitForRunEnd());

    const QVariantList dieLines =
        readDocument(
            QStringLiteral("return doc.queryItems({ recursive: false }).filter(o => o.layer === 'DieCut');"))
            .toList();
    ASSERT_EQ(dieLines.size(), 2);
    const QVariantMap made =
        dieLines.at(0).toMap().value("id").toInt() == 1 ? dieLines.at(1).toMap() : dieLines.at(0).toMap();
    for (const char* edge : {"leftMm", "bottomMm"})
        EXPECT_NEAR(made.value(edge).toDouble(), target.value(edge).toDouble() - 3, 0.05) << edge;
    for (const char* edge : {"rightMm", "topMm"})
        EXPECT_NEAR(made.value(edge).toDouble(), target.value(edge).toDouble() + 3, 0.05) << edge;
}

INSTANTIATE_TEST_SUITE_P(ObjectNames, DemoCanvasTargetTest,
                         ::testing::Values(ChosenObject{"", false},
                                           ChosenObject{"贴纸`${1 + 1}`\\u0041", false},
                                           ChosenObject{"贴纸\"引号\"\\", false}, ChosenObject{"", true}));

// The card also offers an object selected inside a group, the objects of sublayers (locked ones
// too, and of locked layers) and groups themselves; the die line goes around the one chosen there,
// read back from the document, and nothing else changes. The chosen object is the one named
// "目标". A layer may hold more objects than one query lists by default: groups of small paths
// ahead of and behind its art stand for them.
struct GroupedTarget {
    const char* what;
    const char* art;       // the art of the layer "图层 1"
    int filler = 0;        // paths of each of the two groups around that art
    bool locked = false;   // the layer "图层 1" itself is locked
    bool onDieCut = false; // the chosen object is the rectangle of the locked die-cut layer instead
};

void PrintTo(const GroupedTarget& c, std::ostream* os) {
    *os << c.what;
}

class DemoGroupedTargetTest : public DemoChatTest, public ::testing::WithParamInterface<GroupedTarget> {};

TEST_P(DemoGroupedTargetTest, TheDieLineGoesAroundTheChosenObject) {
    ASSERT_TRUE(startDemoCloud());
    nlohmann::json document = simpleDocument();
    nlohmann::json art = nlohmann::json::parse(GetParam().art);
    if (GetParam().filler > 0) {
        nlohmann::json paths = nlohmann::json::array();
        for (int i = 0; i < GetParam().filler; ++i) {
            const double x = 100 + (i % 50) * 2, y = 100 + (i / 50) * 2;
            paths.push_back({{"type", "path"}, {"rect", {x, y + 1, x + 1, y}}});
        }
        const nlohmann::json group = {{"type", "group"}, {"children", paths}};
        art.insert(art.begin(), group);
        art.push_back(group);
    }
    document["layers"][1]["art"] = art;
    document["layers"][1]["locked"] = GetParam().locked;
    if (GetParam().onDieCut) {
        document["layers"][0]["locked"] = true;
        document["layers"][0]["art"][0]["name"] = "目标";
    }
    ASSERT_TRUE(startSim(document));
    ASSERT_TRUE(openChat());
    const QString lockedLayers =
        QStringLiteral("return doc.listLayers().filter(l => !l.editable).map(l => l.name);");
    const QStringList locked = readDocument(lockedLayers).toStringList();
    // Every object outside the die-cut layer, as it stands and whether it is locked.
    const QString otherArt = QStringLiteral(
        "return doc.queryItems({ recursive: true, includeLocked: true, includeHidden: true, limit: 20000 })"
        ".filter(o => o.layer !== 'DieCut')"
        ".map(o => [o.id, o.type, o.layer, o.leftMm, o.topMm, o.rightMm, o.bottomMm, o.locked].join());");
    const QStringList before = readDocument(otherArt).toStringList();
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("演示刀线确认"));
    ui_->key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shownCount(QStringLiteral("optCard")) > 0; }));

    const QVariantList options = controller().messages().last().toMap().value("options").toList();
    int chosen = -1;
    QVariantMap target;
    for (int i = 0; i < options.size(); ++i) {
        const QVariantMap t = options.at(i).toMap().value("target").toMap();
        if (t.value("name").toString() == QStringLiteral("目标")) {
            chosen = i;
            target = t.value("boundsMm").toMap();
        }
    }
    ASSERT_GE(chosen, 0) << "the card offers the object";
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("optCard"), chosen)));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return doneAnswerCount() == 1; }, 60000))
        << controller().messages().last().toMap().value("body").toString().toStdString();
    ASSERT_TRUE(waitForRunEnd());

    // The die-cut layer held one rectangle; the line made is the other object there.
    const QVariantList dieLines =
        readDocument(
            QStringLiteral(
                "return doc.queryItems({ recursive: false, includeLocked: true, layer: 'DieCut' });"))
            .toList();
    ASSERT_EQ(dieLines.size(), 2);
    const QVariantMap made =
        dieLines.at(0).toMap().value("id").toInt() == 1 ? dieLines.at(1).toMap() : dieLines.at(0).toMap();
    for (const char* edge : {"leftMm", "bottomMm"})
        EXPECT_NEAR(made.value(edge).toDouble(), target.value(edge).toDouble() - 3, 0.05) << edge;
    for (const char* edge : {"rightMm", "topMm"})
        EXPECT_NEAR(made.value(edge).toDouble(), target.value(edge).toDouble() + 3, 0.05) << edge;
    EXPECT_EQ(readDocument(lockedLayers).toStringList(), locked) << "a locked layer stays locked";
    EXPECT_EQ(readDocument(otherArt).toStringList(), before) << "no other art changes";
}

INSTANTIATE_TEST_SUITE_P(
    GroupedArt, DemoGroupedTargetTest,
    ::testing::Values(
        GroupedTarget{"a path selected inside a group", R"([{"type": "group", "children": [
            {"type": "path", "rect": [10, 90, 40, 60]},
            {"type": "path", "name": "目标", "rect": [50, 50, 90, 10], "selected": true}]}])"},
        GroupedTarget{"a path on a sublayer", R"([{"type": "path", "rect": [10, 90, 40, 60]},
            {"layer": {"title": "子图层", "art": [{"type": "path", "name": "目标", "rect": [50, 50, 90, 10]}]}}])"},
        GroupedTarget{"a path selected in a group on a sublayer", R"([{"layer": {"title": "子图层", "art": [
            {"type": "group", "children": [{"type": "path", "rect": [10, 90, 40, 60]},
              {"type": "group", "children": [{"type": "path", "rect": [50, 90, 90, 60]},
                {"type": "path", "name": "目标", "rect": [50, 50, 90, 10], "selected": true}]}]}]}}])"},
        GroupedTarget{"a group holding one path", R"([{"type": "path", "rect": [10, 90, 40, 60]},
            {"type": "group", "name": "目标", "children": [{"type": "path", "rect": [50, 50, 90, 10]}]}])"},
        GroupedTarget{"a path on a locked sublayer", R"([{"type": "path", "rect": [10, 90, 40, 60]},
            {"layer": {"title": "子图层", "locked": true, "art": [{"type": "path", "name": "目标", "rect": [50, 50, 90, 10]}]}}])"},
        GroupedTarget{"a path on a locked layer", R"([{"type": "path", "rect": [10, 90, 40, 60]},
            {"type": "path", "name": "目标", "rect": [50, 50, 90, 10]}])",
                      0, true},
        GroupedTarget{"the rectangle of a locked die-cut layer",
                      R"([{"type": "path", "rect": [10, 90, 40, 60]}])", 0, false, true},
        GroupedTarget{"a path among thousands of objects",
                      R"([{"type": "path", "name": "目标", "rect": [50, 50, 90, 10]}])", 2100}));

// The starting points an empty chat offers are what a new designer clicks first, so the demo model
// carries out the one that counts the document's paths, and its answer says what happened: the
// document was read and left as it was.
TEST_F(DemoChatTest, TheStarterCardThatCountsPathsTellsTheCountAndChangesNothing) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());
    const HostEvalOutcome counted = evalInSim(QStringLiteral("return doc.getStats().totalPaths;"));
    ASSERT_TRUE(counted.ok);
    const int paths = counted.value.toInt();
    ASSERT_GT(paths, 0);
    const int depth = undoDepth();

    QQuickItem* card = ui_->waitShown(QStringLiteral("starterCard3"));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->property("prompt").toString(), QStringLiteral("检查当前文档路径数量"));
    ASSERT_TRUE(ui_->click(card));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return controller().messages().size() >= 2; }));
    ASSERT_TRUE(waitForRunEnd());

    QStringList said;
    for (const QVariant& m : controller().messages())
        said << m.toMap().value("body").toString();
    const QString all = said.join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("文档没有改动"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("只认识几条示例指令"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("已写入画板"))) << all.toStdString();
    EXPECT_EQ(undoDepth(), depth);

    // The answer sends the designer to the run's steps for the figure: opening them shows it.
    ASSERT_TRUE(ui_->click(QStringLiteral("toggleTraceBtn")));
    const QString figure = QStringLiteral("当前文档共有 %1 条路径").arg(paths);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] {
        for (QObject* o : ui_->objects(QStringLiteral("stepSummary"))) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (MainWindowDriver::shown(item) && item->property("text").toString() == figure) return true;
        }
        return false;
    }));
}

// The parameter-form demonstration needs neither the cloud nor a login: its result is a script
// card of the feed with the form and the save button, and what the designer tries in the form
// is what the saved capsule runs with next.
TEST_F(DemoChatTest, TheParameterFormDemonstrationIsACardOfTheFeed) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("演示参数胶囊"));
    ui_->key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return controller().messages().size() == 2; }));
    ASSERT_TRUE(waitForRunEnd());

    ASSERT_TRUE(ui_->click(QStringLiteral("toggleParamFormBtn")));
    QQuickItem* offset = ui_->waitShown(QStringLiteral("paramField_offsetMm"));
    ASSERT_TRUE(ui_->click(offset));
    ui_->key(Qt::Key_A, Qt::ControlModifier);
    ui_->type(QStringLiteral("5"));
    ui_->key(Qt::Key_Tab);
    ASSERT_TRUE(ui_->click(QStringLiteral("rerunParamBtn")));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(controller().messages().at(1).toMap().value("runParams").toMap().value("offsetMm").toDouble(),
              5.0);

    ASSERT_TRUE(ui_->click(QStringLiteral("saveCapBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("contIterBtn")));
    const QString id = controller().messages().at(1).toMap().value("solidifiedCapsuleId").toString();
    const QVariantMap capsule = controller().getCapsuleDetail(id);
    EXPECT_EQ(capsule.value("name").toString(), QStringLiteral("参数表单胶囊演示"));
    EXPECT_EQ(capsule.value("paramsSchema").toList().size(), 7);
    EXPECT_EQ(capsule.value("lastParams").toMap().value("offsetMm").toDouble(), 5.0);
}

} // namespace
} // namespace tesk::desktop::testing
