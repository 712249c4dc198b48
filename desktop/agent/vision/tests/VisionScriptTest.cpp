// The inspection and capture scripts run by the real plug-in in the simulated Illustrator,
// through the real pipe, on documents built in the simulation; their pictures go through the
// desktop side's decoding, marks and pixel test as they do in the agent.

#include "VisionTestSupport.h"

#include "agent/vision/AnnotatedPreview.h"
#include "agent/vision/CaptureScripts.h"
#include "agent/vision/InspectScript.h"
#include "agent/vision/PixelDiff.h"
#include "agent/vision/SelectionGeometry.h"

#include "DocBridgeHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;
using tesk::doctest::EvalOptions;
using tesk::doctest::Id;
using tesk::doctest::Json;

namespace {

// Goes through JSON text, because the two sides use different JSON types. The value is wrapped in
// an array of one and taken out again, since a JSON document needs an array or object at its top;
// so a bare number or null converts too.
QVariant toVariant(const Json& j) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(Json::array({j}).dump()))
        .array()
        .first()
        .toVariant();
}

class VisionScripts : public tesk::doctest::DocTest {
protected:
    // A read-only run of one of the agent's scripts, as the agent sends it.
    Json run(const QString& script, Json params = Json::object()) {
        // The read-only wish is sent twice, as a parameter the script can see and as an option of
        // the run. The parameter is set last and so overrides one given by the test.
        EvalOptions o;
        params["__teskReadOnly"] = true;
        o.params = params;
        o.readOnly = true;
        o.transactionName = "Agent 截取画布视觉预览";
        return eval(script.toStdString(), o);
    }
    // Runs a script that must succeed and hands back its value alone. A failure is recorded with
    // the first 2000 characters of the answer, but the test goes on with a null value, because a
    // fatal assertion cannot stand in a function that returns something.
    Json runValue(const QString& script, Json params = Json::object()) {
        const Json r = run(script, std::move(params));
        EXPECT_TRUE(r.value("ok", false)) << r.dump().substr(0, 2000);
        return r.value("value", Json());
    }
    // Point texts written through the plug-in, one undo step.
    void addTexts(const std::vector<std::tuple<std::string, double, double>>& texts) {
        // All texts go into one script, which is what makes them one undo step. Dumping each text
        // as JSON gives a quoted and escaped literal, so a "\r" in a text arrives as a line break
        // and does not split the code.
        std::string code;
        for (const auto& [t, x, y] : texts)
            code += "doc.addText(" + Json(t).dump() + ", " + std::to_string(x) + ", " + std::to_string(y) +
                    ");\n";
        value(code + "return true;");
    }
    // Edges in millimetres with y growing upwards, so the top is the larger number: (10, 60, 50,
    // 20) is 40 wide and 40 high.
    Id rect(double l, double t, double r, double b) { return build().rect(layerGroup(), l, t, r, b); }
};

TEST_F(VisionScripts, InspectionGathersTheAskedFacetsInItsOrder) {
    rect(10, 60, 50, 20);
    // Names are trimmed and compared without case, a repeated one counts once and an unknown one
    // is passed over. "tree" is answered under the key "sceneTree", and "stats" comes without
    // being asked for.
    const Json out = runValue(
        buildInspectScript(QJsonObject{{"include", QJsonArray{" Selection", "artboards", "LAYERS", "layers",
                                                              "spots", "nonsense", "tree", "topology"}},
                                       {"requiredBleedMm", 2.5}}));
    ASSERT_TRUE(out.is_object());
    std::vector<std::string> keys;
    for (const auto& [k, v] : out.items())
        keys.push_back(k);
    // Sorted, so the comparison is about which keys exist and not about their order.
    std::sort(keys.begin(), keys.end());
    // Each listed facet comes with the whole list's length.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "artboardCount", "artboards", "layerCount", "layers", "sceneTree", "selectionBounds",
                        "selectionItems", "selectionItemsCount", "selectionTextSummary",
                        "selectionTextsCount", "spotColorCount", "spotColors", "stats", "topology"}));
    EXPECT_EQ(out["stats"]["totalPaths"], 1);
    EXPECT_EQ(out["layers"].size(), 1u);
    // Nothing is selected, yet the selection facet still answers, with zero counts instead of
    // missing keys.
    EXPECT_EQ(out["selectionItemsCount"], 0);
    EXPECT_EQ(out["selectionTextSummary"]["totalCount"], 0);
    // The bleed is written into the script text with two decimals, so 2.5 becomes 2.50; without
    // the option it is 3.00.
    EXPECT_TRUE(buildInspectScript(QJsonObject{{"include", QJsonArray{"topology"}}, {"requiredBleedMm", 2.5}})
                    .contains("requiredBleedMm: 2.50"));
    EXPECT_TRUE(buildInspectScript({{"include", QJsonArray{"topology"}}}).contains("requiredBleedMm: 3.00"));
}

TEST_F(VisionScripts, InspectionDefaultsAndUnknownFacets) {
    // Only names that are not facets: stats alone.
    const Json only = runValue(buildInspectScript(QJsonObject{{"include", QJsonArray{"everything"}}}));
    // An include list that holds only unknown names is not treated as a missing one: the default
    // facets stay out.
    EXPECT_EQ(only.size(), 1u);
    EXPECT_TRUE(only.contains("stats"));
    // No include: layers, spots and colors (the two lists with their lengths).
    const Json v = runValue(buildInspectScript({}));
    // The six keys are stats, colors, and the layer and spot color lists, each with its count.
    EXPECT_EQ(v.size(), 6u) << v.dump();
    EXPECT_TRUE(v.contains("colors"));
    EXPECT_TRUE(v.contains("spotColors"));
}

TEST_F(VisionScripts, TextsFacetFindsFragmentedText) {
    std::vector<std::tuple<std::string, double, double>> singles;
    // Six one-letter texts at the same height, 6 mm apart, from x = 10 to x = 40.
    for (int i = 0; i < 6; ++i)
        singles.emplace_back(std::string(1, char('A' + i)), 10 + 6 * i, 100);
    addTexts(singles);
    const Json out =
        runValue(buildInspectScript(QJsonObject{{"include", QJsonArray{"texts", "TEXTS ", "selection"}}}));
    EXPECT_EQ(out["textsCount"], 6);
    const Json s = out["textSummary"];
    EXPECT_EQ(s["nonEmptyCount"], 6);
    EXPECT_EQ(s["isFragmented"], true);
    EXPECT_EQ(s["estimatedRows"], 1);
    // Six characters in six frames give an average of 1.
    EXPECT_EQ(s["avgCharsPerFrame"], 1);
    EXPECT_NE(s["warning"].get<std::string>().find("共 6 个碎片、1 行"), std::string::npos) << s.dump();
    EXPECT_EQ(out["sampleTexts"].size(), 6u);
    // Compared as a set, so the order of the samples is left open.
    std::set<std::string> samples;
    for (const Json& t : out["sampleTexts"])
        samples.insert(t["text"].get<std::string>());
    EXPECT_EQ(samples, (std::set<std::string>{"A", "B", "C", "D", "E", "F"}));
    EXPECT_TRUE(out["sampleTexts"][0].contains("fs"));
    EXPECT_FALSE(out.contains("selectionTextSummary")) << "the texts facet already summarised";
    EXPECT_TRUE(out.contains("selectionTextsCount"));
}

TEST_F(VisionScripts, FiveSingleCharactersAreNotFragmented) {
    // One below the six of the previous test: five single characters and a blank one. The blank is
    // counted in the total but does not help to reach the limit.
    addTexts({{"一", 10, 50}, {"二", 20, 50}, {"三", 30, 50}, {"四", 10, 40}, {"五", 20, 40}, {" ", 30, 40}});
    const Json s = runValue(buildInspectScript(QJsonObject{{"include", QJsonArray{"texts"}}}))["textSummary"];
    EXPECT_EQ(s["totalCount"], 6);
    EXPECT_EQ(s["nonEmptyCount"], 5);
    EXPECT_EQ(s["emptyCount"], 1);
    EXPECT_EQ(s["isFragmented"], false);
    EXPECT_EQ(s["warning"], "");
    // The heights 50 and 40 make the two rows.
    EXPECT_EQ(s["estimatedRows"], 2);
    // Two columns of two cells (x = 10 and 20), the third one alone.
    EXPECT_EQ(s["estimatedCols"], 2);
    EXPECT_EQ(s["misalignedColCount"], 0);
}

TEST_F(VisionScripts, TheQueryFacet) {
    // Three paths, 15 mm wide with gaps of 5 mm. More than one is needed, or a limit of 1 slipping
    // into the query would go unnoticed below.
    for (int i = 0; i < 3; ++i)
        rect(10 + 20 * i, 60, 25 + 20 * i, 40);
    // A query object without "query" among the facets still queries, with 25 as its limit.
    const Json some = runValue(buildInspectScript(
        QJsonObject{{"include", QJsonArray{"layers"}}, {"query", QJsonObject{{"type", "path"}}}}));
    EXPECT_EQ(some["queriedCount"], 3);
    EXPECT_EQ(some["queriedItems"].size(), 3u);
    // The query facet without a query object has no filter and finds all three paths.
    const Json bare = runValue(buildInspectScript(QJsonObject{{"include", QJsonArray{"query"}}}));
    EXPECT_EQ(bare["queriedCount"], 3);
    // The object is parsed, not pasted into the script: "__proto__" stays a plain key and does not
    // lend the query a limit of 1, and a value cannot close the string and add code.
    const Json proto = runValue(buildInspectScript(QJsonObject{
        {"include", QJsonArray{"query"}}, {"query", QJsonObject{{"__proto__", QJsonObject{{"limit", 1}}}}}}));
    EXPECT_EQ(proto["queriedCount"], 3);
    // Pasted into the script as it stands, this name would end the string and the call and then
    // run doc.deleteSelected(). As parsed data it is only a name to look for.
    const Json injected = run(buildInspectScript(
        QJsonObject{{"include", QJsonArray{"query"}},
                    {"query", QJsonObject{{"name", "x\"}); doc.deleteSelected(); ({\""}}}}));
    EXPECT_TRUE(injected.value("ok", false)) << injected.dump();
    // The rectangles come from build(), which leaves no undo step, so an entry here could only
    // come from a script. The path count then confirms that the document is unchanged.
    EXPECT_EQ(doc().undoStack().size(), 0u);
    EXPECT_EQ(runValue("return doc.getStats().totalPaths;"), 3);
}

TEST_F(VisionScripts, CaptureWithoutSelectionFallsBackToTheArtboard) {
    rect(10, 40, 30, 20);
    // A selection is asked for although none exists. The answer must report what was really
    // captured, so selectedOnly comes back false and the selection bounds are null.
    const Json v = runValue(captureVisualScript(), {{"selectedOnly", true}, {"annotate", false}});
    EXPECT_EQ(v["selectedOnly"], false);
    EXPECT_TRUE(v["selectionBounds"].is_null());
    ASSERT_TRUE(v["cropBounds"].is_object());
    // With annotate off the marks are an empty list, not a missing key.
    EXPECT_EQ(v["somMarks"], Json::array());
    EXPECT_GT(v["rawBytes"].get<int>(), 0);
    const QString url = QString::fromStdString(v["dataUrl"].get<std::string>());
    EXPECT_TRUE(url.startsWith("data:image/bmp;base64,"));
    // dpi from the artboard's longer side and the default 768 pixels.
    const double longer = std::max(v["widthMm"].get<double>(), v["heightMm"].get<double>());
    // Pixels divided by inches, then held to 36 to 900. A longer side of 297 mm gives 768 / 11.69,
    // so 66 dpi. The floor of 4 mm prevents a division by almost nothing; at that size the
    // quotient of about 4877 is cut to 900.
    EXPECT_EQ(v["dpi"], std::clamp<int>(std::lround(768 / (std::max(longer, 4.0) / 25.4)), 36, 900));

    const AnnotatedPreview p = composeAnnotatedPreview(url, 768, 78, true);
    ASSERT_TRUE(p.ok);
    savePicture(decodeDataUrl(p.dataUrl), "capture_artboard.png");
}

TEST_F(VisionScripts, CaptureOfTheSelectionHasItsCropBoxAndMarksWhenItemsAnswer) {
    // Two squares of 30 mm with a gap of 10 mm: together they reach from 10 to 80, so the longer
    // side of the selection is 70 mm.
    const Id a = rect(10, 60, 40, 30);
    const Id b = rect(50, 60, 80, 30);
    select({a, b});
    const Json v = runValue(captureVisualScript(), {{"selectedOnly", true}, {"targetPx", 5000}});
    EXPECT_EQ(v["selectedOnly"], true);
    const Json crop = v["cropBounds"];
    // The margin is the larger of 1.5 points, about 0.53 mm, and 4% of the longer side, here 2.8
    // mm. The crop therefore starts at 7.2 on the left and at 62.8 on top.
    const double pad = std::max(1.5 / 2.834645669291339, 0.04 * 70);
    EXPECT_NEAR(crop["leftMm"].get<double>(), 10 - pad, 0.01);
    EXPECT_NEAR(crop["topMm"].get<double>(), 60 + pad, 0.01);
    // targetPx is held to 1280: 1280 / (70 mm / 25.4).
    EXPECT_EQ(v["dpi"], std::lround(1280 / (70 / 25.4)));
    const QList<AgentSceneItem> marks = buildSetOfMarks(toVariant(v["somMarks"]).toList());
    ASSERT_EQ(marks.size(), 2);
    // The script delivers the items; the "#1" labels and the reading order are checked on what
    // buildSetOfMarks makes of them.
    EXPECT_EQ(marks[0].mark, "#1");
    EXPECT_EQ(marks[0].type, "path");
    EXPECT_NEAR(marks[0].leftMm, 10, 0.01);
    EXPECT_NEAR(marks[1].leftMm, 50, 0.01) << "reading order: left to right in one row";
    // The marks are in document millimetres, so the composer also needs the area the picture shows
    // to place them on it.
    const BoundsMm box = boundsFromMap(toVariant(crop).toMap());
    ASSERT_TRUE(box.valid);
    const AnnotatedPreview p = composeAnnotatedPreview(
        QString::fromStdString(v["dataUrl"].get<std::string>()), 1024, 84, true,
        CaptureCropBox{true, box.leftMm, box.topMm, box.rightMm, box.bottomMm}, marks);
    ASSERT_TRUE(p.ok);
    savePicture(decodeDataUrl(p.dataUrl), "capture_selection_marks.png");
}

TEST_F(VisionScripts, MarksOfALoneGroupAreItsChildren) {
    // The group is the only item on the canvas. A mark for the group itself would give one entry
    // and say nothing about its parts, so its three children are expected instead.
    const Id g = build().group(layerGroup());
    build().rect(g, 10, 60, 30, 40);
    build().rect(g, 40, 60, 60, 40);
    build().rect(g, 10, 30, 30, 10);
    const Json grouped = runValue(captureVisualScript());
    const QList<AgentSceneItem> children = buildSetOfMarks(toVariant(grouped["somMarks"]).toList());
    ASSERT_EQ(children.size(), 3) << grouped["somMarks"].dump();
    // Reading order: the upper row left to right, then the lower one.
    EXPECT_NEAR(children[0].leftMm, 10, 0.01);
    EXPECT_NEAR(children[1].leftMm, 40, 0.01);
    // The first and third child share the left edge 10, so the third is recognised by its bottom
    // edge.
    EXPECT_NEAR(children[2].bottomMm, 10, 0.01);
}

TEST_F(VisionScripts, TextMarksCarryAPreviewOfTheirText) {
    rect(10, 60, 30, 40);
    rect(40, 60, 60, 40);
    addTexts({{"新品上市\r限时", 70, 50}});
    const Json withText = runValue(captureVisualScript());
    // Without this flag the loop would pass even if no mark were a text.
    bool sawText = false;
    for (const Json& m : withText["somMarks"])
        if (m["type"] == "text") {
            sawText = true;
            // The line break between the two lines is shown as a space, so the preview stays on
            // one line.
            EXPECT_EQ(m["textPreview"], "新品上市 限时");
        }
    EXPECT_TRUE(sawText) << withText["somMarks"].dump();
    const QList<AgentSceneItem> marks = buildSetOfMarks(toVariant(withText["somMarks"]).toList());
    const BoundsMm box = boundsFromMap(toVariant(withText["cropBounds"]).toMap());
    const AnnotatedPreview p = composeAnnotatedPreview(
        QString::fromStdString(withText["dataUrl"].get<std::string>()), 1024, 84, true,
        CaptureCropBox{true, box.leftMm, box.topMm, box.rightMm, box.bottomMm}, marks);
    ASSERT_TRUE(p.ok);
    savePicture(decodeDataUrl(p.dataUrl), "capture_artboard_marks.png");
}

TEST_F(VisionScripts, ResultCaptureReadsTextRowsWithoutAPicture) {
    // A grid of two rows at the heights 100 and 90 and two columns at x = 10 and x = 60.
    addTexts({{"品名：咖啡", 10, 100},
              {"规格：250g", 60, 100},
              {"产地：云南", 10, 90},
              {"批号：AB-5678", 60, 90}});
    // Texts can be collected without a picture. The image fields then stay empty or zero, and the
    // capture error stays empty as well, because leaving the picture out is not a failure.
    const Json v =
        runValue(resultCaptureScript(), {{"captureImage", false}, {"collectTexts", true}, {"targetPx", 768}});
    EXPECT_EQ(v["hasSelection"], false);
    EXPECT_TRUE(v["bounds"].is_null());
    EXPECT_EQ(v["rawBytes"], 0);
    EXPECT_EQ(v["dataUrl"], "");
    EXPECT_EQ(v["captureError"], "");
    EXPECT_EQ(v["textSummary"]["totalCount"], 4);
    EXPECT_EQ(v["textSummary"]["estimatedRows"], 2);
    // Rows run from top to bottom and cells from left to right; the flat list of the same four
    // texts is returned beside them.
    EXPECT_EQ(v["actualTextRows"],
              Json::parse(R"([["品名：咖啡", "规格：250g"], ["产地：云南", "批号：AB-5678"]])"));
    EXPECT_EQ(v["actualTexts"].size(), 4u);
}

TEST_F(VisionScripts, ResultCaptureOfTheSelectionAndOfTheWholeCanvas) {
    // Only this 40 mm square is selected. The second one lies well outside it, so bounds that took
    // in the whole canvas would be wider than 40.
    const Id a = rect(20, 80, 60, 40);
    rect(100, 150, 140, 120);
    select({a});
    const Json sel = runValue(resultCaptureScript(), {{"targetPx", 768}});
    EXPECT_EQ(sel["hasSelection"], true);
    EXPECT_EQ(sel["selectedOnly"], true);
    EXPECT_EQ(sel["bounds"]["widthMm"], 40);
    EXPECT_EQ(sel["bounds"]["count"], 1);
    // Texts were not asked for, so the summary is null and not a summary with zero counts.
    EXPECT_TRUE(sel["textSummary"].is_null());
    // 768 pixels over 40 mm, or 1.575 inches, give 488 dpi.
    EXPECT_EQ(sel["dpi"], std::lround(768 / (40 / 25.4)));
    EXPECT_GT(sel["rawBytes"].get<int>(), 0);

    // The full canvas is captured although a selection exists: hasSelection still reports it,
    // while selectedOnly says that the picture is not limited to it.
    const Json full = runValue(resultCaptureScript(), {{"targetPx", 768}, {"preferFullCanvas", true}});
    EXPECT_EQ(full["hasSelection"], true);
    EXPECT_EQ(full["selectedOnly"], false);
    EXPECT_GT(full["rawBytes"].get<int>(), 0);
    const AnnotatedPreview p =
        composeAnnotatedPreview(QString::fromStdString(full["dataUrl"].get<std::string>()), 768, 78, true);
    ASSERT_TRUE(p.ok);
    savePicture(decodeDataUrl(p.dataUrl), "result_capture_full.png");
}

TEST_F(VisionScripts, BaselineCaptureSkipsWithoutASelection) {
    rect(10, 40, 30, 20);
    const Json v = runValue(diffBaselineCaptureScript());
    // The answer holds this one key and nothing else, even though the canvas has a path on it. A
    // reader must test skip before it touches the other fields.
    EXPECT_EQ(v, Json({{"skip", true}}));
}

// The whole pixel test on the plug-in's own pictures: a baseline of the selected artwork, then a
// bleed of 3 mm added (or not) and the same area captured again.
TEST_F(VisionScripts, PixelTestOnCapturesBeforeAndAfterABleed) {
    // A square of 60 mm, whose edges are the trim the pixel test works with.
    const Id art = rect(20, 80, 80, 20);
    select({art});
    const Json v = runValue(diffBaselineCaptureScript());
    ASSERT_EQ(v["skip"], false) << v.dump().substr(0, 300);
    EXPECT_EQ(v["trim"]["leftMm"], 20);
    // The margin is 18% of the side, held between 10 and 35 mm: 10.8 here, so the captured area
    // begins at 9.2.
    const double pad = std::max(10.0, std::min(35.0, 60 * 0.18));
    EXPECT_NEAR(v["roi"]["leftMm"].get<double>(), 20 - pad, 1e-6);
    // 720 pixels over 81.6 mm would be 224 dpi, so the cap of 180 applies.
    EXPECT_EQ(v["dpi"], std::min(180L, std::lround(720 / ((60 + 2 * pad) / 25.4))));
    DiffBaseline baseline;
    ASSERT_TRUE(diffBaselineFromCapture(toVariant(v).toMap(), baseline));
    EXPECT_EQ(baseline.image.pixelColor(2, 2).alpha(), 0) << "transparent where nothing is drawn";

    // Captures the baseline's area again at the same resolution and on the same transparent
    // background, so the pixels of both pictures lie on each other. Calling it with another area
    // or dpi would show differences that are not in the artwork.
    const std::string again =
        "return doc.capturePreviewPng({ dpi: " + std::to_string(v["dpi"].get<int>()) +
        ", background: 'transparent', includeDataUrl: true, boundsMm: " + v["roi"].dump() + " }).dataUrl;";
    // Nothing was drawn since the baseline, so this is the case of a bleed that was never added.
    const QImage unchanged = imageFromDataUrl(QString::fromStdString(value(again).get<std::string>()));
    const QJsonObject missing = runPixelDiffUnitTest(baseline, unchanged, "bleed", 3);
    EXPECT_FALSE(missing.value("passed").toBool());
    // The artwork inside the trim is untouched, yet the test fails: no change is not enough when a
    // bleed was asked for.
    EXPECT_EQ(missing.value("trimChangedPct").toDouble(), 0);
    EXPECT_EQ(missing.value("failures").toArray().size(), 5);
    savePicture(composeBeforeAfterHeatmap(baseline, unchanged, missing, 3), "sim_heatmap_no_bleed.png");

    // Each edge moves outwards by the 3 mm given to the test: 20 becomes 17 and 80 becomes 83.
    rect(17, 83, 83, 17); // the bleed, behind the artwork and in its colour
    const QImage bled = imageFromDataUrl(QString::fromStdString(value(again).get<std::string>()));
    // The baseline is still the one from before the bleed; only the second picture differs from
    // the failing run.
    const QJsonObject passed = runPixelDiffUnitTest(baseline, bled, "bleed", 3);
    EXPECT_TRUE(passed.value("passed").toBool()) << QJsonDocument(passed).toJson().toStdString();
}

} // namespace
