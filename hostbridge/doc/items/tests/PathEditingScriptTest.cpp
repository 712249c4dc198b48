// doc.readPaths, doc.drawPaths, doc.setPathSegments and doc.addShape through the real pipe; the
// geometry and paint read back from the simulated document in points.
#include <set>
#include <utility>

#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

// A test takes artNow before a script and newPaths after it, and so finds what the script drew
// without relying on the ids the script reports.
class PathEditing : public DocTest {
protected:
    // Groups and other art are included as well as paths; newPaths filters by type.
    std::set<Id> artNow() {
        std::set<Id> out;
        for (const auto& [id, n] : doc().state().art)
            out.insert(id);
        return out;
    }
    // The paths made since `before`, in document order.
    std::vector<Id> newPaths(const std::set<Id>& before) {
        // The walk follows the document's order and not the set's order by id, so the result can
        // be compared with the children of a group, topmost first.
        std::vector<Id> out;
        for (Id id : doc().documentOrder())
            if (!before.count(id) && node(id).type == sdk::art_type::path) out.push_back(id);
        return out;
    }
    // Scripts speak millimetres and the document holds points, so the expected values are
    // converted here.
    static void expectPoint(const sdk::RealPoint& p, double xMm, double yMm) {
        EXPECT_NEAR(p.h, xMm * kPt, 1e-9);
        EXPECT_NEAR(p.v, yMm * kPt, 1e-9);
    }
    // This is a reference into the simulated node, so take it again after a script has changed the
    // path.
    const std::vector<sdk::PathSegment>& segs(Id path) { return node(path).segments; }
};

// A read that stops before the path that would take it past the anchor limit says so, so that a
// caller does not take the shorter list for every selected path; one that reads all says nothing.
TEST_F(PathEditing, ReadPathsTellsWhenTheAnchorLimitCutTheList) {
    std::vector<Id> paths;
    // Three open zigzags of 40 anchors each, 120 in all, so the limits below fall inside and
    // exactly on the total.
    for (int k = 0; k < 3; ++k) {
        std::vector<std::pair<double, double>> pts;
        for (int i = 0; i < 40; ++i)
            pts.push_back({i * 1.0, k * 10.0 + (i % 2)});
        paths.push_back(build().polygon(layerGroup(), pts, false));
    }
    select(paths);
    struct Case {
        int maxPoints;
        int read;
        bool truncated;
    };
    // With a limit of 100, two paths make 80 and the third would make 120, so it is left out
    // whole. A limit of 120 is met exactly and cuts nothing.
    for (const Case& c : {Case{100, 2, true}, Case{120, 3, false}, Case{200000, 3, false}}) {
        SCOPED_TRACE(c.maxPoints);
        // The mark is a property of the array itself, which JSON would drop, so the script picks
        // it out. Comparing with true turns a missing mark into false.
        const Json r = value("const p = doc.readPaths({maxPoints: " + std::to_string(c.maxPoints) +
                             "}); return {n: p.length, t: p.truncated === true}");
        EXPECT_EQ(r["n"], c.read);
        EXPECT_EQ(r["t"], c.truncated);
    }
}

TEST_F(PathEditing, ReadPathsOutputDrawsTheSameShape) {
    const Id curve = build().polygon(layerGroup(), {{0, 0}, {10, 0}, {10, 10}}, false);
    // This is a copy of the anchors; it is edited here, written back with setSegments and kept as
    // the expected result.
    auto seg = node(curve).segments;
    seg[1].out = {12 * kPt, 3 * kPt};
    seg[1].in = {8.3 * kPt, -1.7 * kPt};
    // The two handles do not lie on one line through the anchor, so the smooth flag cannot be
    // worked out from the geometry and has to be carried through reading and drawing.
    seg[1].corner = false;
    ASSERT_EQ(doc().setSegments(curve, 0, seg), 0);
    select({curve});
    const auto before = artNow();
    // The segments go from readPaths to drawPaths untouched, so the form that one gives must be a
    // form that the other takes.
    const Json r = value("const p = doc.readPaths()[0];"
                         "const d = doc.drawPaths([{segments: p.segments, closed: p.closed}]);"
                         "return {p, d}");
    const Json& p = r["p"];
    EXPECT_EQ(p["closed"], false);
    // A path lying directly on a layer has no parent object to name, which is shown as 0.
    EXPECT_EQ(p["parentId"], 0);
    EXPECT_EQ(p["layer"], "Layer 1");
    EXPECT_EQ(p["segments"][1]["corner"], false);
    EXPECT_NEAR(p["segments"][1]["out"][0].get<double>(), 12, 1e-12);
    EXPECT_EQ(p["fill"]["kind"], "cmyk");
    EXPECT_EQ(p["stroke"]["painted"], false);
    // An unpainted stroke is reported with a width of 0, the same value that switches the stroke
    // off in drawPaths.
    EXPECT_EQ(p["stroke"]["widthPt"], 0);
    const auto made = newPaths(before);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(segs(made[0]).size(), 3u);
    // Different coordinates are compared for the anchor and its handles, within a tiny tolerance,
    // since the values went from points to millimetres and back.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(segs(made[0])[i].p.h, seg[i].p.h, 1e-9);
        EXPECT_NEAR(segs(made[0])[i].in.v, seg[i].in.v, 1e-9);
        EXPECT_NEAR(segs(made[0])[i].out.h, seg[i].out.h, 1e-9);
        EXPECT_EQ(segs(made[0])[i].corner, seg[i].corner);
    }
    EXPECT_FALSE(node(made[0]).closed);
}

TEST_F(PathEditing, SegmentFormsAndDrawingOptions) {
    const auto before = artNow();
    // Of the seven entries in the first spec four are anchors; the string, the NaN and the point
    // with one coordinate are dropped. Of the five specs three are drawn: a single anchor makes no
    // path, and 7 is not a spec.
    const Json r =
        value("return doc.drawPaths(["
              " {segments: [[10, 20], {anchor: [10, 30], leftDirection: [5, 30]}, {p: {x: 20, y: 30}, "
              "corner: false},"
              "             {x: 20, y: 20}, 'junk', [NaN, 1], {p: [1]}]},"
              " {points: [[0, 0], [1, 1]], closed: false, fillCmyk: [0, 100, 0, 0], strokeWidthPt: 0},"
              " {segments: [[5, 5]]},"
              " 7,"
              " {segments: [[0, 0], [0, 5]], asGuide: true, layer: 'Guides'}"
              "], {groupName: 'Drawn'})");
    EXPECT_EQ(r["createdCount"], 3);
    ASSERT_EQ(r["ids"].size(), 3u);
    ASSERT_TRUE(r.contains("groupId"));
    const auto made = newPaths(before);
    ASSERT_EQ(made.size(), 3u);
    const Id group = node(made[0]).parent;
    EXPECT_EQ(node(group).name, "Drawn");
    // The order of specs is kept as the stacking order, so the first one is also made[0] below.
    EXPECT_EQ(childrenOf(group), made) << "all in the group, the first spec on top";
    const Id first = made[0];
    ASSERT_EQ(segs(first).size(), 4u);
    expectPoint(segs(first)[0].p, 10, 20);
    EXPECT_TRUE(segs(first)[0].corner);
    expectPoint(segs(first)[1].in, 5, 30);
    // Only the left handle was given, so the right one falls on the anchor at (10, 30), and the
    // anchor is still a corner by default.
    expectPoint(segs(first)[1].out, 10, 30);
    EXPECT_TRUE(segs(first)[1].corner);
    EXPECT_FALSE(segs(first)[2].corner);
    EXPECT_TRUE(node(first).closed) << "closed unless told";
    EXPECT_FALSE(node(first).style.fillPaint);
    EXPECT_TRUE(node(first).style.strokePaint) << "a black stroke of 1 pt by default";
    EXPECT_DOUBLE_EQ(node(first).style.stroke.width, 1);
    EXPECT_EQ(node(first).style.stroke.color.kind, sdk::color_kind::process);
    // Scripts give inks in percent while the document holds 0 to 1, so the 100 of fillCmyk is read
    // back as 1 further down.
    EXPECT_DOUBLE_EQ(node(first).style.stroke.color.value.process.black, 1);
    const sim::ArtNode& second = node(made[1]);
    EXPECT_FALSE(second.closed);
    EXPECT_TRUE(second.style.fillPaint);
    EXPECT_DOUBLE_EQ(second.style.fill.color.value.process.magenta, 1);
    EXPECT_FALSE(second.style.strokePaint) << "a width of 0 switches the stroke off";
    EXPECT_TRUE(node(made[2]).guide);
    EXPECT_EQ(doc().findLayerByTitle("Guides"), 0u) << "inside the container, the spec's layer is not used";

    const Json compound =
        value("return doc.drawPaths([{segments: [[0,0],[1,0],[1,1]]}], {asCompound: true})");
    EXPECT_TRUE(compound.contains("groupId"));
    // An empty list is a valid request that draws nothing, and its answer has no groupId. An
    // object in place of the list is an error, as the last check shows.
    EXPECT_EQ(value("return doc.drawPaths([])"), (Json{{"createdCount", 0}, {"ids", Json::array()}}));
    const Json layered = value("return doc.drawPaths([{segments: [[0,0],[1,0]], layer: 'Cut'}])");
    EXPECT_EQ(layered["createdCount"], 1);
    // Outside a container the layer named by the spec is used, and made if it does not exist.
    EXPECT_NE(doc().findLayerByTitle("Cut"), 0u);
    EXPECT_EQ(error("return doc.drawPaths({})"),
              "TypeError: drawPaths(specs, opts?) requires an array of path spec objects");
}

// What a call draws lives in the document, outside the script's memory limit, and the specs may
// name one large array thousands of times: the anchors of one call are bounded in all, with an
// error that says what to do, and the failed run leaves the document as it was. A refused call
// draws nothing, so a script that catches the refusal and draws in batches, as it is told, gets
// no copies of the paths the refused call reached, nor the layers and spot colours it made for
// them, and a locked or hidden layer it opened up for them is closed again.
TEST_F(PathEditing, OneCallDrawsABoundedNumberOfAnchorsInAll) {
    // One array of 30,000 anchors is shared by all the specs, so the script stays small while the
    // drawing would not. The second argument of specs adds further options to each of them.
    const std::string big = "const big = []; for (let i = 0; i < 30000; ++i) big.push([i % 100, i % 7]);\n"
                            "const specs = (n, more) => Array.from({length: n}, () => "
                            "Object.assign({segments: big}, more));\n";
    build().addLayer("Kept", false, false);
    const Json before = contentDump();
    // 34 specs of 30,000 anchors make 1,020,000, just past the limit; the 33 at the end of the
    // test make 990,000 and are drawn.
    EXPECT_EQ(error(big + "return doc.drawPaths(specs(34))"),
              "RangeError: drawPaths: 各路径的锚点合计超过 1000000 个的上限：请先简化路径或分批绘制");
    // Here the error leaves the script uncaught, so the whole run is taken back.
    EXPECT_EQ(contentDump(), before);
    // Each row takes another way of placing the paths: loose, grouped, as a compound, on a new
    // layer, on the closed layer, and on layers and spot colours named by the specs themselves.
    for (const auto& [more, opts] : std::vector<std::pair<std::string, std::string>>{
             {"{}", "{}"},
             {"{}", "{groupName: 'Cut'}"},
             {"{}", "{asCompound: true}"},
             {"{}", "{layer: 'New'}"},
             {"{}", "{layer: 'Kept', groupName: 'Cut'}"},
             {"{layer: 'Own', spotColor: 'NewSpot'}", "{}"},
             {"{layer: 'Kept', fillSpot: 'NewFill'}", "{layer: 'New'}"}}) {
        // The script catches the error and ends normally, so nothing is rolled back for it. The
        // refused call has to clean up after itself.
        EXPECT_EQ(value(big + "try { doc.drawPaths(specs(5000, " + more + "), " + opts +
                        "); } catch (e) { return e.name; }"),
                  "RangeError")
            << more << " " << opts;
        // The dumps are compared inside EXPECT_TRUE, so a failure prints the case and not two
        // whole documents.
        EXPECT_TRUE(contentDump() == before) << more << " " << opts << ": the refused call left nothing";
    }
    EXPECT_EQ(value(big + "return doc.drawPaths(specs(33)).createdCount"), 33) << "990,000 anchors";
}

TEST_F(PathEditing, ReadPathsCaps) {
    // Each path has exactly 100 anchors, so a limit of 150 has room for one and the second would
    // make 200.
    std::vector<std::pair<double, double>> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.emplace_back(i, i % 2);
    const Id a = build().polygon(layerGroup(), hundred, false);
    const Id b = build().polygon(layerGroup(), hundred, false);
    EXPECT_EQ(value("return doc.readPaths()"), Json::array()) << "nothing selected";
    select({a, b});
    EXPECT_EQ(value("return doc.readPaths({maxPoints: 150}).length"), 1);
    // A limit of 10 is raised to 100, which lets exactly one of these paths through.
    EXPECT_EQ(value("return doc.readPaths({maxPoints: 10}).length"), 1) << "at least 100 anchors";
    // A count of 0 is raised to 1, so the call still reads one path.
    EXPECT_EQ(value("return doc.readPaths({maxPaths: 0}).length"), 1);
    EXPECT_EQ(value("return doc.readPaths({maxPaths: 'x', maxPoints: null}).length"), 1)
        << "ToInt32 gives 0, so 1";
    const Id guide = build().polygon(layerGroup(), {{0, 0}, {5, 5}}, false);
    ASSERT_EQ(doc().setGuide(guide, true), 0);
    // Reading the whole document leaves guides out unless they are asked for, so the third path
    // only appears with includeGuides.
    EXPECT_EQ(value("return doc.readPaths({selectedOnly: false}).length"), 2);
    EXPECT_EQ(value("return doc.readPaths({selectedOnly: false, includeGuides: true}).length"), 3);
}

TEST_F(PathEditing, SetPathSegmentsRewritesInPlace) {
    const Id path = build().polygon(layerGroup(), {{0, 0}, {10, 0}}, false);
    build().rect(layerGroup(), 50, 50, 60, 40);
    // The compound is here as an object with a valid handle but the wrong type for the error
    // cases.
    const Id compound = build().compound(layerGroup());
    build().rect(compound, 0, 10, 10, 0);
    const int h = handleOf(path);
    const std::string id = std::to_string(h);
    // The path grows from two anchors to four, so the number of anchors has to change along with
    // their positions.
    const Json r = value("return doc.setPathSegments(" + id + ", [[0,0],[10,0],[10,10],[0,10]])");
    EXPECT_EQ(r, (Json{{"ok", true}, {"id", h}, {"segmentCount", 4}}));
    ASSERT_EQ(segs(path).size(), 4u);
    expectPoint(segs(path)[2].p, 10, 10);
    EXPECT_FALSE(node(path).closed) << "stays open without the option";
    // A value that counts as true is enough for closed; it need not be a boolean.
    value("return doc.setPathSegments(" + id + ", [[0,0],[1,1]], {closed: 1})");
    EXPECT_TRUE(node(path).closed);
    EXPECT_TRUE(doc().isValidArt(path, false)) << "the same object";
    const int ch = handleOf(compound);
    // The rows go from wrong arguments to ids that do not resolve, then the wrong type and too few
    // anchors: [0,0] and 'x' leave one valid anchor of the two required. The last row deletes the
    // path and then names it within one script.
    const std::pair<std::string, std::string> cases[] = {
        {"doc.setPathSegments(" + id + ")",
         "TypeError: setPathSegments(id, segments, opts?) requires path handle id and segments array"},
        {"doc.setPathSegments(" + id + ", {})",
         "TypeError: setPathSegments(id, segments, opts?) requires path handle id and segments array"},
        {"doc.setPathSegments('x', [])", "Error: 无效的路径对象 ID"},
        {"doc.setPathSegments(99999, [[0,0],[1,1]])", "Error: 未找到指定 ID 的路径对象"},
        {"doc.setPathSegments(" + std::to_string(ch) + ", [[0,0],[1,1]])",
         "Error: setPathSegments 仅支持单个矢量路径（kPathArt）"},
        {"doc.setPathSegments(" + id + ", [[0,0], 'x'])", "Error: setPathSegments 至少需要 2 个有效锚点"},
        {"(doc.deleteByIds([" + id + "]), doc.setPathSegments(" + id + ", [[0,0],[1,1]]))",
         "Error: 未找到指定 ID 的路径对象"},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(error("return " + script), expected) << script;
    EXPECT_TRUE(doc().isValidArt(path, false)) << "the failed script was rolled back";
    // The rolled-back deletion forgot the id, so the object gets a new one.
    const std::string again = std::to_string(handleOf(path));
    app().faults().failEntry("AI Path Suite", 3);
    EXPECT_EQ(error("return doc.setPathSegments(" + again + ", [[0,0],[1,1]])"),
              "Error: 原地更新路径锚点失败");
}

TEST_F(PathEditing, AHugeSparseSegmentArrayEndsWithTheTimeOut) {
    const Id path = build().polygon(layerGroup(), {{0, 0}, {10, 0}}, false);
    const int h = handleOf(path);
    EvalOptions o;
    o.timeoutMs = 300;
    // One element at 2147483646 gives the array a length of 2147483647, nearly all of it holes.
    // Walking them takes far longer than the 300 ms allowed, so the time-out must be able to stop
    // the call in the middle of the walk.
    const Json r = eval("const a = []; a[2147483646] = [1, 1];"
                        "return doc.setPathSegments(" +
                            std::to_string(h) + ", a)",
                        o);
    // The default of true makes an answer without an ok field fail the check too.
    EXPECT_FALSE(r.value("ok", true));
    // The run ended before new anchors were set, so the path still has its first two.
    EXPECT_EQ(segs(path).size(), 2u);
}

TEST_F(PathEditing, ShapesFromTheirBoxes) {
    // Runs one addShape call and returns the single path it made, after checking the number of
    // anchors. The at(0) throws if nothing was made, where an index would read past the end.
    auto shape = [&](const std::string& call, std::size_t anchors) -> const sim::ArtNode& {
        const auto before = artNow();
        value("return doc.addShape(" + call + ")");
        const auto made = newPaths(before);
        EXPECT_EQ(made.size(), 1u) << call;
        EXPECT_EQ(node(made.at(0)).segments.size(), anchors) << call;
        return node(made.at(0));
    };
    // The answer repeats the type that was asked for in lower case, so circle stays circle
    // although it is drawn as an ellipse, and roundedRect below becomes roundedrect.
    EXPECT_EQ(value("return doc.addShape('circle', {widthMm: 20, heightMm: 10})")["type"], "circle");
    const sim::ArtNode& ellipse = shape("'ellipse', {widthMm: 20, heightMm: 10}", 4);
    const auto b = doc().bounds(ellipse.id);
    // The box hangs down from its y: with the default of 100 mm the top edge is at 100 and a
    // height of 10 puts the bottom at 90.
    EXPECT_NEAR(b->top, 100 * kPt, 1e-6);
    EXPECT_NEAR(b->right - b->left, 20 * kPt, 1e-6);
    EXPECT_NEAR(b->top - b->bottom, 10 * kPt, 1e-6);
    EXPECT_FALSE(ellipse.segments[0].corner);
    EXPECT_EQ(value("return doc.addShape('roundedRect', {cornerRadiusMm: 100})")["type"], "roundedrect");
    const sim::ArtNode& rounded = shape("'rounded_rect', {cornerRadiusMm: 100}", 8);
    expectPoint(rounded.segments[0].p, 25, 100); // the radius is held to half the side
    // A negative radius gives plain corners, so four anchors and not eight.
    shape("'roundedrect', {cornerRadiusMm: -1}", 4);
    EXPECT_EQ(value("return doc.addShape('star')")["type"], "star");
    // An unknown type is drawn as a rectangle, and a width of 0 is raised to 0.01 mm so that the
    // shape keeps some extent.
    const sim::ArtNode& rect = shape("'star', {xMm: 1, yMm: 2, widthMm: 0}", 4);
    EXPECT_NEAR(rect.segments[1].p.h - rect.segments[0].p.h, 0.01 * kPt, 1e-9);
    EXPECT_TRUE(rect.style.strokePaint);
    // The number of sides is held between 3 and 64, and text that is not a number ends at 3 as
    // well.
    shape("'polygon', {sides: 2}", 3);
    shape("'polygon', {sides: 100}", 64);
    const sim::ArtNode& poly = shape("'polygon', {sides: 'x'}", 3);
    expectPoint(poly.segments[0].p, 25, 100); // the first vertex at the top centre
    // A line takes its two end points from x, y and x2, y2 and stays open, unlike the other
    // shapes, which come from a box.
    const sim::ArtNode& line =
        shape("'line', {xMm: 0, yMm: 0, x2Mm: 30, y2Mm: 40, strokeCmyk: [100, 0, 0, 0]}", 2);
    EXPECT_FALSE(line.closed);
    EXPECT_DOUBLE_EQ(line.style.stroke.color.value.process.cyan, 1);
    const sim::ArtNode& guide = shape("'rect', {asGuide: true, layer: 'Marks'}", 4);
    EXPECT_TRUE(guide.guide);
    // A guide still goes to the layer it names, and the layer is made for it.
    EXPECT_EQ(doc().layerOfArt(guide.id), doc().findLayerByTitle("Marks"));
    EXPECT_EQ(value("return doc.addShape('rect', {asGuide: true}).asGuide"), true);
    EXPECT_EQ(error("return doc.addShape()"),
              "TypeError: addShape(type, opts) requires type: rect|roundedRect|ellipse|polygon|line");
}

// A shape the host refuses to make, or to give its anchors, fails with its own text; a script
// that catches that and carries on keeps neither the half-made shape nor the layer the call made
// for it nor a hidden or locked one it opened.
TEST_F(PathEditing, AShapeTheHostRefusesLeavesTheLayersAsTheyWere) {
    build().addLayer("Kept", false, false);
    const Json before = contentDump();
    // The faults hit different stages: the first refuses the new object itself, the other two
    // refuse its anchors once it exists, so a half-made shape has to be removed.
    for (const auto& [suite, entry] : std::vector<std::pair<std::string, int>>{
             {"AI Art Suite", 0}, {"AI Path Suite", 1}, {"AI Path Suite", 3}}) {
        // Earlier faults are cleared first, so that each round has just one entry refusing.
        app().faults().clear();
        app().faults().failEntry(suite, entry);
        for (const char* opts :
             {"{}", "{layer: 'New'}", "{layer: 'Kept'}", "{layer: 'Kept', spotColor: 'NewSpot'}"}) {
            SCOPED_TRACE(suite + " " + std::to_string(entry) + " refused, " + opts);
            // The script catches the error and succeeds, so the clean-up must come from addShape
            // itself. The message is the same at whichever stage the host refused.
            EXPECT_EQ(value(std::string("try { doc.addShape('rect', ") + opts +
                            "); } catch (e) { return e.message; }"),
                      "创建矢量图形失败");
            EXPECT_TRUE(contentDump() == before) << "the refused call left nothing";
        }
    }
    app().faults().clear();
    // With the faults gone the same kind of call does change the dump, which shows that the
    // comparison above can tell a difference.
    EXPECT_EQ(value("return doc.addShape('rect', {layer: 'New'}).type"), "rect");
    EXPECT_FALSE(contentDump() == before) << "a shape the host makes stays, with its layer";
}

// A path the host will not give its anchors is not drawn: it neither stays empty in the document
// nor is counted, and the paths beside it are drawn as asked.
TEST_F(PathEditing, APathTheHostGivesNoAnchorsIsNotDrawn) {
    const std::set<Id> before = artNow();
    sim::EntryFailure second;
    // One call is let through and the next one fails, once, so of the three paths only the middle
    // one is refused.
    second.skip = 1;
    second.times = 1;
    app().faults().failEntry("AI Path Suite", 1, second); // SetPathSegmentCount
    const Json drawn = value("return doc.drawPaths([{segments: [[0,0],[1,0]]}, {segments: [[0,0],[2,0]]}, "
                             "{segments: [[0,0],[3,0]]}])");
    EXPECT_EQ(drawn["createdCount"], 2);
    const std::vector<Id> made = newPaths(before);
    ASSERT_EQ(made.size(), 2u) << "no empty path is left behind";
    // Two anchors in each shows that neither of the paths found is the empty one.
    for (Id path : made)
        EXPECT_EQ(segs(path).size(), 2u);
}

// The host leaving a layer or a colour out of the list taken before a shape is made does not make
// that layer (with its art) or that swatch of the designer's look new: a refused shape deletes
// neither.
TEST_F(PathEditing, ARefusedShapeKeepsWhatTheHostLeftOutOfItsFirstList) {
    build().addLayer("Mine");
    // One spot colour is used by the rectangle and the other by nothing, so neither being in use
    // nor being unused may decide whether a colour is deleted.
    build().rect(layerGroup(1), 0, 10, 10, 0, spotFill(build().spot("Mine")));
    build().spot("Other");
    const Json before = contentDump();
    // The entries belong to the layer and colour suites; each row makes one of them fail a single
    // time.
    for (const auto& [suite, entry] :
         std::vector<std::pair<std::string, int>>{{"AI Layer Suite", 4},
                                                  {"AI Layer Suite", 5},
                                                  {"AI Custom Color Suite", 6},
                                                  {"AI Custom Color Suite", 7}}) {
        SCOPED_TRACE(suite + " " + std::to_string(entry) + " refused once");
        app().faults().clear();
        sim::EntryFailure once;
        // Only the first call fails, so a list taken before the shape lacks something that a later
        // list has. Taking that difference for things the call made would delete the designer's
        // own.
        once.times = 1;
        app().faults().failEntry(suite, entry, once);
        // This fault has no limit, so the shape is refused and the clean-up has to run with the
        // incomplete first list.
        app().faults().failEntry("AI Art Suite", 0); // NewArt
        EXPECT_EQ(value("try { doc.addShape('rect', {}); } catch (e) { return e.message; }"),
                  "创建矢量图形失败");
        EXPECT_TRUE(contentDump() == before) << "the designer's layers and colours are all there";
    }
}

TEST_F(PathEditing, IdsOfUndoneOrForeignArtNoLongerResolve) {
    const Json drawn = value("return doc.drawPaths([{segments: [[0,0],[5,5]]}]).ids[0]");
    const std::string id = std::to_string(drawn.get<int>());
    // The drawing script has ended, so its step can be undone from outside, and the id it returned
    // then belongs to art that is gone.
    EXPECT_EQ(DocBridge::instance().request("runtime.undo", Json::object())["result"]["ok"], true);
    EXPECT_EQ(error("return doc.setPathSegments(" + id + ", [[0,0],[1,1]])"),
              "Error: 未找到指定 ID 的路径对象");
    // Reading skips an id that does not resolve and returns an empty list, while changing a path
    // by such an id is an error.
    EXPECT_EQ(value("return doc.readPaths({ids: [" + id + "]})"), Json::array());
    const Json kept = value("return doc.drawPaths([{segments: [[0,0],[5,5]]}]).ids[0]");
    app().newDocument("other.ai");
    // The loop runs until idle so that whatever opening the new document set off is done before
    // the next script. The kept path still exists, but in the other document.
    app().loop().runUntilIdle();
    EXPECT_EQ(error("return doc.setPathSegments(" + std::to_string(kept.get<int>()) + ", [[0,0],[1,1]])"),
              "Error: 未找到指定 ID 的路径对象");
}

TEST_F(PathEditing, AllEditsOfAScriptAreOneUndoStep) {
    const Id path = build().polygon(layerGroup(), {{0, 0}, {10, 0}}, false);
    // The handle is taken before the dump and the undo depth are recorded, so that nothing it does
    // is counted among the script's edits.
    const int h = handleOf(path);
    const Json before = contentDump();
    const std::size_t depth = doc().undoStack().size();
    // The script mixes new paths in a group on a new layer, a shape and a change to an existing
    // path, so the one step has to cover both what was made and what was altered.
    value("doc.drawPaths([{segments: [[0,0],[5,5]]}], {groupName: 'G', layer: 'New'});"
          "doc.addShape('ellipse', {fillRgb: [255, 0, 0]});"
          "doc.setPathSegments(" +
          std::to_string(h) + ", [[1,1],[2,2],[3,1]], {closed: true}); return 0");
    ASSERT_EQ(doc().undoStack().size(), depth + 1);
    EXPECT_EQ(DocBridge::instance().request("runtime.undo", Json::object())["result"]["ok"], true);
    // A single undo must bring back the old anchors and remove the new layer with everything
    // drawn.
    EXPECT_EQ(contentDump(), before);
}

} // namespace
} // namespace tesk::doctest
