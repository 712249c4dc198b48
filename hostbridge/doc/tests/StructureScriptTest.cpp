// The object tree as nodes and text, and the bleed analysis of the selection.
#include "DocBridgeHarness.h"

#include <algorithm>
#include <cstdint>

namespace tesk::doctest {
namespace {

using Tree = DocTest;

Paint strokedFill(double k, double strokeWidth) {
    Paint p = processFill(0, 0, 0, k);
    p.stroke = true;
    p.strokeColor.kind = sdk::color_kind::gray;
    p.strokeWidth = strokeWidth;
    return p;
}

// Called without options, inspectTree looks at the selection only. The path put in the document
// must therefore not show up, and the empty answer still carries its full set of fields, so a
// script can read them without checking first.
TEST_F(Tree, NothingSelected) {
    build().rect(layerGroup(), 0, 10, 10, 0);
    EXPECT_EQ(value("return doc.inspectTree()"), (Json{{"selectedOnly", true},
                                                       {"rootCount", 0},
                                                       {"totalNodes", 0},
                                                       {"truncated", false},
                                                       {"treeText", ""},
                                                       {"nodes", Json::array()}}));
}

// Roots are numbered in one run across layers: three from the first layer and three from "Second"
// give 0 to 5, not 0 to 2 twice. The rectangle on the hidden layer adds neither a root nor extent,
// so the right edge of the root bounds stays at 30 mm rather than 200 mm.
TEST_F(Tree, VisibleLayersAsRoots) {
    for (int i = 0; i < 3; ++i)
        build().rect(layerGroup(0), i, 10, 10, 0);
    build().addLayer("Second");
    for (int i = 0; i < 3; ++i)
        build().rect(build().layerGroup(1), 20, 10, 30, 0);
    build().addLayer("Hidden", false);
    build().rect(build().layerGroup(2), 100, 10, 200, 0);
    const Json r = value("return doc.inspectTree({selectedOnly: false})");
    EXPECT_EQ(r["rootCount"], 6);
    std::vector<int> z;
    for (const auto& n : r["nodes"])
        z.push_back(n["zIndex"]);
    EXPECT_EQ(z, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(r["nodes"][3]["layer"], "Second");
    EXPECT_NEAR(r["rootBoundsMm"]["rightMm"].get<double>(), 30, 1e-9);
}

// Hidden sublayers are left out at both levels: "Hidden" directly under the layer, and "Deeper"
// inside the visible "Shown". What remains is three nodes: the group of "Shown", its path, and the
// path lying on the layer itself.
TEST_F(Tree, HiddenSublayersStayOutOfTheLayerRoots) {
    const Id lg = layerGroup();
    const Id top = build().rect(lg, 0, 10, 10, 0);
    // The steps use EXPECT because gtest's ASSERT macros return without a value and so can't stand
    // in a lambda that returns an Id. A failed step is reported and the test goes on.
    const auto sublayer = [&](const char* title, Id parentLayer, bool visible) {
        Id sub = 0;
        EXPECT_EQ(doc().insertLayer(parentLayer, sdk::paint_order::inside_on_top, &sub), 0);
        EXPECT_EQ(doc().setLayerTitle(sub, title), 0);
        EXPECT_EQ(doc().setLayerVisible(sub, visible), 0);
        return sub;
    };
    const Id hidden = sublayer("Hidden", build().layerId(0), false);
    build().rect(doc().findLayer(hidden)->artGroup, 50, 60, 70, 40);
    const Id shown = sublayer("Shown", build().layerId(0), true);
    const Id inner = build().rect(doc().findLayer(shown)->artGroup, 20, 10, 30, 0);
    const Id deeper = sublayer("Deeper", shown, false);
    build().rect(doc().findLayer(deeper)->artGroup, 80, 90, 100, 70);
    const Json r = value("return doc.inspectTree({selectedOnly: false})");
    // The handles come from a second inspection but are compared with the text of the first, so
    // the test also needs the same art to keep its handle from call to call.
    const Json ids = value("return doc.inspectTree({selectedOnly: false}).nodes.map(n => n.id)");
    ASSERT_EQ(ids.size(), 3u) << r.dump(1);
    const auto id = [&](int i) { return std::to_string(ids[i].get<int>()); };
    EXPECT_EQ(r["rootCount"], 2);
    // The size of "Shown" counts visible content only. Its path spans 20 to 30 mm by 0 to 10 mm,
    // hence 10x10; with the art of "Deeper" it would read 80x90.
    EXPECT_EQ(r["treeText"], "[group#" + id(0) + "] \"Shown\" (10x10mm)\n  |- [path#" + id(1) +
                                 "] (10x10mm, fill=CMYK(0,0,0,100))\n[path#" + id(2) +
                                 "] (10x10mm, fill=CMYK(0,0,0,100))\n");
    // Places among the parent's children stay those of the document.
    EXPECT_EQ(r["nodes"][0]["zIndex"], 0);
    // "Deeper" was inserted on top of this path and holds place 0 even though it is not listed, so
    // the path keeps 1.
    EXPECT_EQ(r["nodes"][1]["zIndex"], 1);
    // Roots count by their place in the root list instead: "Shown" is 0 and this path is 1, with
    // no number spent on "Hidden".
    EXPECT_EQ(r["nodes"][2]["zIndex"], 1);
    // The highest visible edge is at 10 mm; the art on the hidden sublayers reaches 60 and 90 mm.
    EXPECT_NEAR(r["rootBoundsMm"]["topMm"].get<double>(), 10, 1e-9);
    (void)top;
    (void)inner;
}

// One group holds a path with fill, stroke and lock, a named spot-colour path, a text frame and an
// unpainted path, so that each optional part of a text line is seen both present and absent.
TEST_F(Tree, StyledLinesAndNodes) {
    const Id g = build().group(layerGroup());
    const Id locked = build().rect(g, 0, 10, 10, 0, strokedFill(1, 0.25));
    build().setLocked(locked, true);
    const Id spot = build().spot("DieCut");
    // The second argument is the stored tint, where 0 means full ink. The line therefore reads
    // "DieCut 100%".
    const Id logo = build().rect(g, 20, 10, 30, 0, spotFill(spot, 0));
    build().setName(logo, "Logo");
    const Id text = build().boxArt(g, sdk::art_type::text_frame, 0, 5, 12.5, 0);
    const Id bare = build().rect(g, 0, 10, 10, 0, noPaint());
    select({g});
    const Json r = value("return doc.inspectTree()");
    const Json ids = value("return doc.inspectTree().nodes.map(n => n.id)");
    ASSERT_EQ(r["nodes"].size(), 5u);
    const auto id = [&](int i) { return std::to_string(ids[i].get<int>()); };
    // Within a line the order is type and handle, quoted name if there is one, size, style, then
    // marks such as LOCKED. The group's 30x10 is the union of its children, from 0 to 30 mm
    // across.
    const std::string expected = "[group#" + id(0) + "] (30x10mm)\n" + "  |- [path#" + id(1) +
                                 "] (10x10mm, fill=CMYK(0,0,0,100) stroke=0.25pt, LOCKED)\n" + "  |- [path#" +
                                 id(2) + "] \"Logo\" (10x10mm, fill=Spot(DieCut 100%))\n" + "  |- [text#" +
                                 id(3) + "] (12.5x5mm)\n" + "  |- [path#" + id(4) + "] (10x10mm)\n";
    EXPECT_EQ(r["treeText"], expected);
    const Json& n1 = r["nodes"][1];
    EXPECT_EQ(n1["parentId"], ids[0]);
    EXPECT_EQ(n1["depth"], 1);
    EXPECT_EQ(n1["locked"], true);
    // The JSON summary is the same string as in the text line. For a stroke it gives the width but
    // not the colour.
    EXPECT_EQ(n1["styleSummary"], "fill=CMYK(0,0,0,100) stroke=0.25pt");
    EXPECT_EQ(n1["fillKind"], "solid");
    EXPECT_EQ(r["nodes"][2]["name"], "Logo");
    // An unnamed object still has a name field, holding an empty string, whereas an object without
    // a style has no styleSummary field at all.
    EXPECT_EQ(r["nodes"][1]["name"], "");
    EXPECT_FALSE(r["nodes"][3].contains("styleSummary"));
    EXPECT_FALSE(r["nodes"][4].contains("styleSummary"));
    // The place counts among siblings from 0: the text is node 3 in the flat list but the third
    // child of its group.
    EXPECT_EQ(r["nodes"][3]["zIndex"], 2);
    (void)text;
    (void)bare;
}

// The image goes 3 mm past the mask on each side: 10 - 7, 43 - 40, 63 - 60 and 10 - 7. That
// cut-off part is what the hidden margin reports.
TEST_F(Tree, ClipGroupShowsHiddenMargins) {
    const Id clip = build().clipGroup(layerGroup(), 10, 40, 60, 10); // 50 x 30 mm
    build().boxArt(clip, sdk::art_type::placed, 7, 43, 63, 7);
    select({clip});
    const Json r = value("return doc.inspectTree()");
    const std::string gid = std::to_string(r["nodes"][0]["id"].get<int>());
    const std::string text = r["treeText"];
    // Cuts out the first line with its line break. The size shown is that of the mask, 50x30 mm,
    // not the 56x36 mm of the image.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "[ClipGroup#" + gid + "] (50x30mm, hiddenMarginMm=[L:3 T:3 R:3 B:3])\n");
    // Only the text says ClipGroup and ClipMask. In the JSON a clip group keeps the type "group"
    // and is told apart by its flag.
    EXPECT_EQ(r["nodes"][0]["type"], "group");
    EXPECT_EQ(r["nodes"][0]["isClipGroup"], true);
    EXPECT_EQ(r["nodes"][1]["isClippingMask"], true);
    EXPECT_NE(text.find("|- [ClipMask#"), std::string::npos);
}

TEST_F(Tree, MarginsJustInsideTheClipReadAsZero) {
    const Id clip = build().clipGroup(layerGroup(), 10, 40, 60, 10);
    // Each side of the image lies 0.004 mm inside the mask, a margin of -0.004 mm. The text must
    // show a plain 0 for it, with no minus sign left over from rounding.
    build().boxArt(clip, sdk::art_type::placed, 10.004, 39.996, 59.996, 10.004);
    select({clip});
    const std::string text = value("return doc.inspectTree()")["treeText"];
    EXPECT_NE(text.find("hiddenMarginMm=[L:0 T:0 R:0 B:0])\n"), std::string::npos) << text;
}

// A compound path is listed with its parts below it, like a group. It has a style of its own too:
// the first part has the default black fill and the second is orange, and the compound reports the
// orange.
TEST_F(Tree, CompoundPathChildrenAreNodes) {
    const Id c = build().compound(layerGroup());
    build().rect(c, 0, 10, 10, 0);
    Paint orange;
    orange.fillColor.kind = sdk::color_kind::rgb;
    orange.fillColor.value.rgb = sdk::RgbColor{1, 0.5, 0};
    build().rect(c, 2, 8, 8, 2, orange);
    select({c});
    const Json r = value("return doc.inspectTree()");
    ASSERT_EQ(r["nodes"].size(), 3u);
    EXPECT_EQ(r["nodes"][0]["type"], "compoundPath");
    // Components of 0 to 1 are scaled to 255 and rounded: 0.5 gives 127.5, shown as 128.
    EXPECT_EQ(r["nodes"][0]["styleSummary"], "fill=RGB(255,128,0)");
    EXPECT_EQ(r["nodes"][1]["depth"], 1);
    EXPECT_EQ(r["nodes"][1]["zIndex"], 0);
    EXPECT_EQ(r["nodes"][2]["zIndex"], 1);
}

// The name does double duty: it picks the paint in paintFor and becomes part of the test's name.
struct StyleCase {
    const char* name;
    const char* summary; // "" for none
    // "none" is a real value, expected when there is a stroke but no fill. An empty string stands
    // for a missing field and goes with an empty summary.
    const char* fillKind;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the type.
// Without it, a failing case would be printed as raw bytes instead of its name.
void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.name;
}

class TreeStyles : public DocTest, public ::testing::WithParamInterface<StyleCase> {
protected:
    // Each branch changes only what its case needs and relies on a new Paint having its fill
    // switched on. A name without a branch gets the default paint, so a new case needs a branch
    // here as well as a line in the value list.
    Paint paintFor(const std::string& which) {
        Paint p;
        if (which == "gray") {
            p.fillColor.kind = sdk::color_kind::gray;
            p.fillColor.value.gray = sdk::GrayColor{0.5};
        } else if (which == "processHalves") {
            // Chosen around the rounding limits of whole percents: 12.5 goes up to 13, 99.4 down
            // to 99 and 0.5 up to 1.
            p = processFill(0.125, 0.994, 0, 0.005);
        } else if (which == "spotTint") {
            // A stored tint of 0.25 takes a quarter off the ink, so the summary shows 75%.
            p = spotFill(build().spot("Gold"), 0.25);
        } else if (which == "pattern") {
            p.fillColor.kind = sdk::color_kind::pattern;
            p.fillColor.value.pattern = sdk::PatternStyle{};
        } else if (which == "gradient") {
            p.fillColor.kind = sdk::color_kind::gradient;
            p.fillColor.value.gradient = sdk::GradientStyle{};
            // newGradient returns an integer id while the style holds a pointer-like handle. The
            // id is widened to pointer size first and then reinterpreted.
            p.fillColor.value.gradient.gradient =
                reinterpret_cast<sdk::GradientHandle>(static_cast<std::uintptr_t>(doc().newGradient("G")));
        } else if (which == "strokeOnly") {
            p.fill = false;
            p.stroke = true;
            p.strokeColor.kind = sdk::color_kind::gray;
            // Rounded to two decimals in the summary: 0.33pt.
            p.strokeWidth = 0.333;
        } else if (which == "fillOfNoColour") {
            // The fill is on but its colour kind is none and there is no stroke, which must count
            // as no style at all.
            p.fillColor.kind = sdk::color_kind::none;
        }
        return p;
    }
};

// Each fill kind reads as its own text and kind, so the agent's scene tree tells a flat fill
// from a pattern or a gradient and shows a spot colour's strength, not its stored tint.
TEST_P(TreeStyles, SummaryAndFillKind) {
    const StyleCase& c = GetParam();
    select({build().rect(layerGroup(), 0, 10, 10, 0, paintFor(c.name))});
    const Json n = value("return doc.inspectTree().nodes[0]");
    // An unpainted path must lack both fields; an empty string in either of them would fail here.
    if (std::string(c.summary).empty()) {
        EXPECT_FALSE(n.contains("styleSummary")) << n.dump();
        EXPECT_FALSE(n.contains("fillKind")) << n.dump();
    } else {
        EXPECT_EQ(n["styleSummary"], c.summary);
        EXPECT_EQ(n["fillKind"], c.fillKind);
    }
    // Without styles asked for, no path carries a summary.
    EXPECT_FALSE(value("return doc.inspectTree({includeStyle: false}).nodes[0]").contains("styleSummary"));
}

// gtest accepts only letters, digits and underscores in the names built by the last argument, and
// they must be unique within the suite. Keep that in mind when naming a case.
INSTANTIATE_TEST_SUITE_P(Paints, TreeStyles,
                         ::testing::Values(StyleCase{"gray", "fill=Gray(50%)", "solid"},
                                           StyleCase{"processHalves", "fill=CMYK(13,99,0,1)", "solid"},
                                           StyleCase{"spotTint", "fill=Spot(Gold 75%)", "solid"},
                                           StyleCase{"pattern", "fill=Pattern", "pattern"},
                                           StyleCase{"gradient", "fill=Gradient", "gradient"},
                                           StyleCase{"strokeOnly", "stroke=0.33pt", "none"},
                                           StyleCase{"fillOfNoColour", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hidden object inside a selected group is still a node and is marked in both JSON and text,
// whereas analyzeSelection passes over such objects. The path has no paint, so HIDDEN follows the
// size directly.
TEST_F(Tree, HiddenObjectsAreListedAndMarked) {
    const Id g = build().group(layerGroup());
    build().rect(g, 0, 10, 10, 0);
    const Id hidden = build().rect(g, 0, 20, 20, 0, noPaint());
    build().setHidden(hidden, true);
    select({g});
    const Json r = value("return doc.inspectTree()");
    ASSERT_EQ(r["nodes"].size(), 3u);
    EXPECT_EQ(r["nodes"][2]["hidden"], true);
    const std::string text = r["treeText"];
    EXPECT_NE(text.find("] (20x20mm, HIDDEN)\n"), std::string::npos) << text;
}

// The options are script text pasted into the call. The truncated field concerns the node limit
// only: a tree cut off by maxDepth alone still expects false.
struct LimitCase {
    const char* name;
    const char* options;
    bool withWideGroup;
    int totalNodes;
    bool truncated;
    int deepest;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class TreeLimits : public DocTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TreeLimits, Clamped) {
    // A chain of 20 nested groups holding one path, and a group of 400 paths.
    Id parent = layerGroup();
    for (int i = 0; i < 20; ++i)
        parent = build().group(parent);
    build().rect(parent, 0, 1, 1, 0);
    const Id wide = build().group(layerGroup());
    for (int i = 0; i < 400; ++i)
        build().rect(wide, 0, 1, 1, 0);
    // By now parent is the innermost group, so the outermost one is fetched as the layer's first
    // child. From there the chain has 21 nodes: 20 groups and the path.
    std::vector<Id> roots{childrenOf(layerGroup())[0]};
    if (GetParam().withWideGroup) roots.push_back(wide);
    select(roots);
    const Json r = value(std::string("return doc.inspectTree(") + GetParam().options + ")");
    // totalNodes is the number of nodes returned, not the number that exist, so it must equal the
    // length of the list even when the limit cut it short.
    EXPECT_EQ(r["totalNodes"], GetParam().totalNodes);
    EXPECT_EQ(r["nodes"].size(), static_cast<std::size_t>(GetParam().totalNodes));
    EXPECT_EQ(r["truncated"], GetParam().truncated);
    int deepest = 0;
    for (const auto& n : r["nodes"])
        deepest = std::max(deepest, n["depth"].get<int>());
    EXPECT_EQ(deepest, GetParam().deepest);
}

// In the 300-node case maxDepth 99 becomes 16, so the chain gives 17 nodes, depths 0 to 16, and
// the wide group fills the other 283. The chain alone could not reach the cap. With maxDepth 3 the
// chain has exactly 4 nodes: a limit of 4 is not truncation, a limit of 3 is. Text given as depth
// counts as 0 and is then raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Options, TreeLimits,
    ::testing::Values(LimitCase{"zeroNodesIsOne", "{maxNodes: 0}", false, 1, true, 0},
                      LimitCase{"nodesCappedAt300", "{maxNodes: 1000, maxDepth: 99}", true, 300, true, 16},
                      LimitCase{"depthZeroIsOne", "{maxDepth: 0}", false, 2, false, 1},
                      LimitCase{"depthTextIsZero", "{maxDepth: 'deep'}", false, 2, false, 1},
                      LimitCase{"exactlyEnough", "{maxDepth: 3, maxNodes: 4}", false, 4, false, 3},
                      LimitCase{"oneShort", "{maxDepth: 3, maxNodes: 3}", false, 3, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tree, HandleListsDropStaleZeroAndRepeats) {
    const Id a = build().rect(layerGroup(), 0, 10, 10, 0);
    select({a});
    const int h = value("return doc.getSelectionItems()[0].id");
    const std::string hs = std::to_string(h);
    // The first three entries all come down to the same handle: the number, its text, and the
    // number with .9 cut off. 0 and the unknown 99999 are dropped, which leaves one object to
    // copy.
    EXPECT_EQ(value("return doc.duplicateItems([" + hs + ", '" + hs + "', " + hs + ".9, 0, 99999]).count"),
              1);
    EXPECT_EQ(value("return doc.duplicateItems(" + hs + ").count"), 1);
    // A single number may stand for a list of one, but a single string may not, although the same
    // string is accepted inside a list.
    EXPECT_EQ(error("return doc.duplicateItems('" + hs + "')"),
              "Error: duplicateItems: 未找到有效的源对象句柄");
}

// ---- Bleed analysis -------------------------------------------------------------------------------

using Analysis = DocTest;

// An empty selection comes back as a normal result with an error field and is not thrown, so a
// script has to look at that field or the count.
TEST_F(Analysis, NothingSelectedIsAnAnswer) {
    EXPECT_EQ(value("return doc.analyzeSelection()"),
              (Json{{"selectionCount", 0}, {"error", "当前没有选中任何对象"}}));
}

// The mask is the trim box, 100 x 50 mm, and the image goes 3 mm past it on each side. That meets
// the default bleed, so enlarging the mask is the one strategy offered.
TEST_F(Analysis, ClipGroupWithEnoughHiddenImage) {
    const Id clip = build().clipGroup(layerGroup(), 0, 50, 100, 0);
    build().boxArt(clip, sdk::art_type::placed, -3, 53, 103, -3);
    select({clip});
    const Json r = value("return doc.analyzeSelection(5)"); // a number is no options object
    EXPECT_EQ(r["selectionCount"], 1);
    EXPECT_EQ(r["isRectangularOutline"], true);
    ASSERT_EQ(r["clipGroups"].size(), 1u);
    const Json& g = r["clipGroups"][0];
    EXPECT_EQ(g["maskIsRect"], true);
    EXPECT_EQ(g["maskCoversTrim"], true);
    EXPECT_EQ(g["canSatisfyBleedByMaskExpand"], true);
    EXPECT_EQ(g["hiddenMarginMm"], (Json{{"left", 3}, {"top", 3}, {"right", 3}, {"bottom", 3}}));
    ASSERT_EQ(r["edgeTouchingItems"].size(), 1u);
    const Json& item = r["edgeTouchingItems"][0];
    EXPECT_EQ(item["type"], "clippedImage");
    EXPECT_EQ(item["insideClipGroup"], true);
    // Both lists use the same handle for the clip group, so a script can go from the image to the
    // group whose mask it should enlarge.
    EXPECT_EQ(item["parentId"], g["groupId"]);
    // The image counts as touching all four edges although its own box lies beyond them. The
    // comparison also fixes the order of the names.
    EXPECT_EQ(item["touchesEdges"], (Json{"left", "top", "right", "bottom"}));
    EXPECT_EQ(r["diagnosis"]["category"], "mask_has_margin");
    EXPECT_EQ(r["diagnosis"]["recommendedStrategies"], (Json{"expand_clip_mask"}));
    EXPECT_EQ(r["diagnosis"]["hasMaskWithSufficientMargin"], true);
}

// The name selects the objects built in the test body. Strategies are compared as a sequence, so
// their order matters as well as their presence.
struct CategoryCase {
    const char* name;
    const char* category;
    std::vector<std::string> strategies;
    const char* firstItemType;
};

void PrintTo(const CategoryCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalysisCategories : public DocTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(AnalysisCategories, Diagnosed) {
    const std::string which = GetParam().name;
    const Id lg = layerGroup();
    if (which == "tightMask") {
        const Id clip = build().clipGroup(lg, 0, 50, 100, 0);
        // The image goes 3 mm past the mask on three sides but only 2 mm on the right. One short
        // side is enough to lose the default bleed.
        build().boxArt(clip, sdk::art_type::placed, -3, 53, 102, -3);
        select({clip});
    } else if (which == "bareImage") {
        select({build().boxArt(lg, sdk::art_type::placed, 0, 50, 100, 0)});
    } else if (which == "solidBackground") {
        const Id bg = build().rect(lg, 0, 50, 100, 0);
        // The text starts 1.5 mm from the left edge, outside the default tolerance, so the
        // background is the only object listed and decides the category.
        const Id t = build().boxArt(lg, sdk::art_type::text_frame, 1.5, 20, 40, 10);
        select({bg, t});
    } else if (which == "compoundBlob") {
        const Id c = build().compound(lg);
        // A diamond whose corners meet the middle of each side of its 100 x 50 mm bounds: it
        // touches all four edges without being rectangular.
        build().polygon(c, {{0, 25}, {50, 50}, {100, 25}, {50, 0}}, true);
        select({c});
    } else if (which == "gradientEdge") {
        Paint gradient;
        gradient.fillColor.kind = sdk::color_kind::gradient;
        gradient.fillColor.value.gradient = sdk::GradientStyle{};
        gradient.fillColor.value.gradient.gradient =
            reinterpret_cast<sdk::GradientHandle>(static_cast<std::uintptr_t>(doc().newGradient("G")));
        select({build().rect(lg, 0, 50, 100, 0, gradient)});
    }
    const Json r = value("return doc.analyzeSelection()");
    EXPECT_EQ(r["diagnosis"]["category"], GetParam().category) << r.dump();
    EXPECT_EQ(r["diagnosis"]["recommendedStrategies"].get<std::vector<std::string>>(), GetParam().strategies);
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_FALSE(r["edgeTouchingItems"].empty());
    EXPECT_EQ(r["edgeTouchingItems"][0]["type"], GetParam().firstItemType);
}

// The tight mask and the bare image share category and strategies; only the item type shows
// whether the image was inside a clip group.
INSTANTIATE_TEST_SUITE_P(
    Selections, AnalysisCategories,
    ::testing::Values(
        CategoryCase{"tightMask",
                     "bare_or_tight_raster",
                     {"sample_edge_colors_first", "mirror_bleed", "ai_outpaint_bleed"},
                     "clippedImage"},
        CategoryCase{"bareImage",
                     "bare_or_tight_raster",
                     {"sample_edge_colors_first", "mirror_bleed", "ai_outpaint_bleed"},
                     "bareImage"},
        CategoryCase{"solidBackground", "solid_vector_bg", {"expand_solid_bg_path"}, "solidPath"},
        CategoryCase{"compoundBlob",
                     "irregular_vector",
                     {"clipper_offset_bg_below", "ai_outpaint_bleed"},
                     "compoundPath"},
        CategoryCase{"gradientEdge", "complex_mixed", {"mirror_bleed", "ai_outpaint_bleed"}, "gradientPath"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ToleranceCase {
    const char* name;
    const char* options;
    double insetMm; // how far the small object's left edge lies inside the trim's left edge
    bool touchesLeft;
};

void PrintTo(const ToleranceCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalysisTolerance : public DocTest, public ::testing::WithParamInterface<ToleranceCase> {};

TEST_P(AnalysisTolerance, Clamped) {
    const ToleranceCase& c = GetParam();
    const Id bg = build().rect(layerGroup(), 0, 50, 100, 0, noPaint()); // sets the trim box only
    // The other three sides stay at least 20 mm from the trim, more than the largest tolerance of
    // 10 mm, so only the left edge can ever touch.
    const Id small = build().rect(layerGroup(), c.insetMm, 30, 40, 20);
    select({bg, small});
    const Json r = value(std::string("return doc.analyzeSelection(") + c.options + ")");
    bool left = false;
    for (const auto& item : r["edgeTouchingItems"])
        for (const auto& e : item["touchesEdges"])
            left = left || e == "left";
    EXPECT_EQ(left, c.touchesLeft) << r.dump();
    // The background has no paint and is not counted, so the small object is either at the edge or
    // the single interior one.
    EXPECT_EQ(r["interiorProtectedCount"], c.touchesLeft ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Options, AnalysisTolerance,
    ::testing::Values(ToleranceCase{"defaultTouches", "", 0.5, true},
                      ToleranceCase{"defaultMisses", "", 0.6, false},
                      ToleranceCase{"numberIsNoOptions", "9", 0.6, false},
                      ToleranceCase{"zeroBecomesFloor", "{edgeToleranceMm: 0}", 0.04, true},
                      ToleranceCase{"zeroFloorMisses", "{edgeToleranceMm: 0}", 0.07, false},
                      ToleranceCase{"twentyBecomesTen", "{edgeToleranceMm: 20}", 9.9, true},
                      ToleranceCase{"tenIsTheCeiling", "{edgeToleranceMm: 20}", 10.2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Analysis, StrokedFrameAndSolidTriangle) {
    Paint frame = noPaint();
    frame.stroke = true;
    frame.strokeColor.kind = sdk::color_kind::gray;
    select({build().rect(layerGroup(), 0, 50, 100, 0, frame)});
    Json r = value("return doc.analyzeSelection()");
    // A stroked rectangle gives a rectangular outline but nothing to enlarge or mirror.
    EXPECT_EQ(r["isRectangularOutline"], true);
    EXPECT_EQ(r["edgeTouchingItems"][0]["type"], "strokeOnlyPath");
    EXPECT_EQ(r["diagnosis"]["category"], "complex_mixed");
    EXPECT_EQ(r["diagnosis"]["recommendedStrategies"], Json::array());
    EXPECT_FALSE(r["edgeTouchingItems"][0].contains("fillColor"));

    // The triangle's bounds are 100 x 50 mm, so it passes as a full background, but its outline is
    // not rectangular, and the category follows the outline.
    select({build().polygon(layerGroup(), {{0, 0}, {100, 0}, {50, 50}}, true)});
    r = value("return doc.analyzeSelection()");
    EXPECT_EQ(r["isRectangularOutline"], false);
    EXPECT_EQ(r["edgeTouchingItems"][0]["type"], "solidPath");
    EXPECT_EQ(r["edgeTouchingItems"][0]["isFullBackground"], true); // its bounds fill the trim box
    EXPECT_EQ(r["diagnosis"]["category"], "irregular_vector");
}

TEST_F(Analysis, TextNearTheEdgeAndInteriorObjects) {
    const Id bg = build().rect(layerGroup(), 0, 50, 100, 0);
    const Id t = build().boxArt(layerGroup(), sdk::art_type::text_frame, 1.5, 20, 40, 10);
    // Lies on the left and bottom edges on purpose: without paint it must still not appear among
    // the edge items.
    const Id unpainted = build().rect(layerGroup(), 0, 5, 5, 0, noPaint());
    select({bg, t, unpainted});
    const Json r = value("return doc.analyzeSelection()");
    EXPECT_EQ(r["selectionCount"], 3);
    // Within 2 mm of the left edge, though not touching it within the tolerance.
    EXPECT_EQ(r["diagnosis"]["hasTextNearEdge"], true);
    EXPECT_EQ(r["interiorProtectedCount"], 1); // the text; the unpainted path is neither listed nor counted
    ASSERT_EQ(r["edgeTouchingItems"].size(), 1u);
    EXPECT_EQ(r["edgeTouchingItems"][0]["type"], "solidPath");
    EXPECT_EQ(r["edgeTouchingItems"][0]["isFullBackground"], true);
    EXPECT_EQ(r["edgeTouchingItems"][0]["fillColor"], (Json{{"kind", "cmyk"}, {"cmyk", {0, 0, 0, 100}}}));
}

// The hidden path lies 10 to 20 mm left of the background. If it counted, the trim box would start
// at -20 mm and the background would no longer touch the left edge.
TEST_F(Analysis, HiddenObjectsInsideTheSelectionAreSkipped) {
    const Id g = build().group(layerGroup());
    build().rect(g, 0, 50, 100, 0);
    build().setHidden(build().rect(g, -20, 50, -10, 0), true);
    select({g});
    const Json r = value("return doc.analyzeSelection()");
    // Counts the selected objects themselves, here one group, not what they contain.
    EXPECT_EQ(r["selectionCount"], 1);
    EXPECT_NEAR(r["trimBoundsMm"]["leftMm"].get<double>(), 0, 1e-9);
    ASSERT_EQ(r["edgeTouchingItems"].size(), 1u);
    EXPECT_EQ(r["edgeTouchingItems"][0]["touchesEdges"], (Json{"left", "top", "right", "bottom"}));
    EXPECT_EQ(r["interiorProtectedCount"], 0);
}

// The image goes 0.1 mm past the mask on each side, the same as the bleed asked for, so the
// refusal comes from raising the request to its minimum.
TEST_F(Analysis, RequiredBleedIsClamped) {
    const Id clip = build().clipGroup(layerGroup(), 0, 50, 100, 0);
    build().boxArt(clip, sdk::art_type::placed, -0.1, 50.1, 100.1, -0.1);
    select({clip});
    // 0.1 mm asked is raised to 0.2 mm, which 0.1 mm of hidden image does not reach.
    EXPECT_EQ(
        value(
            "return doc.analyzeSelection({requiredBleedMm: 0.1}).clipGroups[0].canSatisfyBleedByMaskExpand"),
        false);
}

TEST_F(Analysis, AtMost32EdgeItems) {
    std::vector<Id> art;
    for (int i = 0; i < 40; ++i)
        art.push_back(build().rect(layerGroup(), 0, 50, 100, 0));
    select(art);
    const Json r = value("return doc.analyzeSelection()");
    EXPECT_EQ(r["edgeTouchingItems"].size(), 32u);
    // Of 40 objects ranked from 0, the list begins with the highest rank, 39. Cutting it at 32
    // does not change the category.
    EXPECT_EQ(r["edgeTouchingItems"][0]["zOrderRank"], 39);
    EXPECT_EQ(r["diagnosis"]["category"], "solid_vector_bg");
}

} // namespace
} // namespace tesk::doctest
