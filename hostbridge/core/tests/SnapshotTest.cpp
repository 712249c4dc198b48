// The document snapshot and the clip-aware bounds under it, on documents built in the simulated
// Illustrator and read through `context.getSnapshot` over the real pipe.
#include "BridgeFixture.h"

#include <tesk/sdk/sdk.h>

namespace tesk::bridge::test {
namespace {

// 72 / 25.4, as a point is 1/72 inch and an inch is 25.4 mm. The helpers take millimetres and the
// document stores points.
constexpr double kPt = 2.83464567; // points per millimetre

class Snapshot : public BridgeFixture {
protected:
    // Looks up the current document at each call, so after newDocument the helpers below work on
    // the new one. A document must be open, and ids taken from an earlier one no longer belong to
    // it.
    sim::Document& d() { return *app_->currentDocument(); }

    // By default the object goes on top of everything. To put it into a group, pass inside_on_top
    // as the order and the group's id as `ref`. The check is an EXPECT because GoogleTest's ASSERT
    // macros need a function that returns void.
    sim::Id art(std::int16_t type, std::int16_t order = sdk::paint_order::above_all, sim::Id ref = 0) {
        sim::Id id = 0;
        EXPECT_EQ(d().newArt(type, order, ref, &id), 0);
        return id;
    }
    // A closed rectangular path given in millimetres.
    sim::Id rect(double l, double t, double r, double b, std::int16_t order = sdk::paint_order::above_all,
                 sim::Id ref = 0) {
        const sim::Id id = art(sdk::art_type::path, order, ref);
        // All three points of a segment coincide, which gives straight edges. The y axis points
        // up, so a rectangle's top is the larger number, as in rect(0, 10, 10, 0).
        auto seg = [](double x, double y) {
            return sdk::PathSegment{{x * kPt, y * kPt}, {x * kPt, y * kPt}, {x * kPt, y * kPt}, true};
        };
        EXPECT_EQ(d().setSegmentCount(id, 4), 0);
        EXPECT_EQ(d().setSegments(id, 0, {seg(l, t), seg(r, t), seg(r, b), seg(l, b)}), 0);
        // The four corners give three edges; closing the path adds the one from the bottom left
        // back to the top left.
        EXPECT_EQ(d().setClosed(id, true), 0);
        return id;
    }
    sim::Id group(std::int16_t order = sdk::paint_order::above_all, sim::Id ref = 0) {
        return art(sdk::art_type::group, order, ref);
    }
    void hide(sim::Id id) {
        // The flag is passed twice, first to pick the attribute to change and then as its new
        // value. Other attributes keep their state.
        ASSERT_EQ(d().setAttributes(id, sdk::art_attr::hidden, sdk::art_attr::hidden), 0);
    }
    // The new layer goes on top and becomes the current one, so objects drawn after this call land
    // in it until another layer is made.
    sim::Id layer(const std::string& title) {
        sim::Id id = 0;
        EXPECT_EQ(d().insertLayer(0, sdk::paint_order::above_all, &id), 0);
        EXPECT_EQ(d().setLayerTitle(id, title), 0);
        EXPECT_EQ(d().setCurrentLayer(id), 0);
        return id;
    }
    // The colour is defined by process values (no cyan, full magenta and yellow, no black), but
    // the spot flag makes it a named spot colour.
    sim::Id spot(const std::string& name) {
        sdk::CustomColorDefinition def{};
        def.kind = sdk::custom_color_kind::process;
        def.value.process = {0, 1, 1, 0};
        def.flags = sdk::custom_color_flag::spot;
        sim::Id id = 0;
        EXPECT_EQ(d().newColor(name, def, &id), 0);
        return id;
    }
    void paint(sim::Id path, sim::Id fillSpot, sim::Id strokeSpot, double strokeWidth) {
        // Starts from the path's present style, so fields not set here keep their values. An id of
        // 0 for fill or stroke switches that paint off. The simulated host uses its ids as
        // handles, hence the casts. The width is in points.
        sdk::PathStyle style = *d().styleOf(path);
        style.fillPaint = fillSpot != 0;
        style.fill.color.kind = fillSpot ? sdk::color_kind::custom : sdk::color_kind::none;
        style.fill.color.value.custom = {
            reinterpret_cast<sdk::CustomColorHandle>(static_cast<std::uintptr_t>(fillSpot)), 0};
        style.strokePaint = strokeSpot != 0;
        style.stroke.color.kind = strokeSpot ? sdk::color_kind::custom : sdk::color_kind::none;
        style.stroke.color.value.custom = {
            reinterpret_cast<sdk::CustomColorHandle>(static_cast<std::uintptr_t>(strokeSpot)), 0};
        style.stroke.width = strokeWidth;
        ASSERT_EQ(d().setStyle(path, style), 0);
    }
    json snapshot() { return result("context.getSnapshot"); }

    // EXPECT_DOUBLE_EQ tolerates only a few units in the last place, so bounds drawn in whole
    // millimetres must come back as whole millimetres after the way through points.
    static void expectBounds(const json& obj, double l, double t, double r, double b) {
        EXPECT_DOUBLE_EQ(obj["leftMm"].get<double>(), l) << obj.dump();
        EXPECT_DOUBLE_EQ(obj["topMm"].get<double>(), t) << obj.dump();
        EXPECT_DOUBLE_EQ(obj["rightMm"].get<double>(), r) << obj.dump();
        EXPECT_DOUBLE_EQ(obj["bottomMm"].get<double>(), b) << obj.dump();
    }
};

TEST_F(Snapshot, ListsAreCappedButCountsAreNot) {
    app_->newDocument("many.ai");
    // Together with the layer a new document starts with, these make the 20 counted below. Each
    // goes on top of the one before, so the list, which runs from the top, begins with L18.
    for (int i = 0; i < 19; ++i)
        layer("L" + std::to_string(i));
    for (int i = 0; i < 14; ++i)
        spot("Spot " + std::to_string(i));
    // The third name query fails: that colour is left out of the list, not reported.
    app_->faults().failEntry("AI Custom Color Suite", 4, sim::EntryFailure{sdk::err::injected, 2, 1});
    const json s = snapshot();
    EXPECT_EQ(s["layerCount"], 20);
    EXPECT_EQ(s["layers"].size(), 12u);
    EXPECT_EQ(s["layers"][0], "L18");
    EXPECT_EQ(s["spotColorCount"], 14);
    // Spot 2 is the colour whose name could not be read. The list closes up over it, so index 2
    // holds Spot 3, while the count of 14 still includes the failed colour.
    EXPECT_EQ(s["spotColors"].size(), 11u);
    EXPECT_EQ(s["spotColors"][2], "Spot 3");
    EXPECT_EQ(s["artboardCount"], 1);
}

TEST_F(Snapshot, SixteenSceneObjectsSelectedFirst) {
    app_->newDocument("scene.ai");
    std::vector<sim::Id> objects;
    // Thirty strips, each 1 mm wide and side by side, are well over the sixteen the snapshot
    // lists.
    for (int i = 0; i < 30; ++i)
        objects.push_back(rect(i, 10, i + 1, 0));
    app_->userSelect({objects[3], objects[10], objects[20]});
    const json s = snapshot();
    EXPECT_EQ(s["selectedCount"], 3);
    ASSERT_EQ(s["sceneObjects"].size(), 16u);
    // The three selected objects come first although they are scattered among the thirty, and
    // unselected ones fill the other thirteen places. The refs follow the position in the list, so
    // obj_1 can be a different object once the selection has changed.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(s["sceneObjects"][i]["ref"], "obj_" + std::to_string(i + 1));
        EXPECT_EQ(s["sceneObjects"][i]["selected"], i < 3) << i;
    }
    // Twenty selected objects are more than the list holds, so no place is left for an unselected
    // one.
    app_->userSelect(std::vector<sim::Id>(objects.begin(), objects.begin() + 20));
    const json all = snapshot();
    ASSERT_EQ(all["sceneObjects"].size(), 16u);
    for (const json& o : all["sceneObjects"])
        EXPECT_EQ(o["selected"], true);
}

TEST_F(Snapshot, HiddenGuidesAndHiddenLayersAreNoCandidatesLockedLayersAre) {
    app_->newDocument("vis.ai");
    // The rectangles share the same bounds, so names tell them apart. The hidden one and the guide
    // get no name here, and either would show up as an extra entry if it were listed.
    const sim::Id lockedLayer = layer("Locked");
    const sim::Id onLocked = rect(0, 10, 10, 0);
    ASSERT_EQ(d().setName(onLocked, "onLocked"), 0);
    const sim::Id hiddenLayer = layer("Hidden");
    const sim::Id onHidden = rect(0, 10, 10, 0);
    ASSERT_EQ(d().setName(onHidden, "onHidden"), 0);
    layer("Plain");
    const sim::Id hidden = rect(0, 10, 10, 0);
    hide(hidden);
    const sim::Id guide = rect(0, 10, 10, 0);
    ASSERT_EQ(d().setGuide(guide, true), 0);
    const sim::Id shown = rect(0, 10, 10, 0);
    ASSERT_EQ(d().setName(shown, "shown"), 0);
    // Locking and hiding wait until both layers have been drawn on, since artwork is not meant to
    // be added to a locked or hidden layer.
    ASSERT_EQ(d().setLayerEditable(lockedLayer, false), 0);
    ASSERT_EQ(d().setLayerVisible(hiddenLayer, false), 0);
    std::vector<std::string> names;
    const json s = snapshot();
    for (const json& o : s["sceneObjects"])
        names.push_back(o["name"]);
    SCOPED_TRACE(s.dump());
    // The list runs from the top layer down: Plain was made last and lies above Locked.
    EXPECT_EQ(names, (std::vector<std::string>{"shown", "onLocked"}));
}

TEST_F(Snapshot, GroupCountsStopAt600VisitedObjects) {
    app_->newDocument("big.ai");
    const sim::Id g = group();
    // These paths have no segments and so no extent. Without the rectangle added next, the group
    // would have no bounds and would not be listed at all.
    for (int i = 0; i < 1000; ++i)
        art(sdk::art_type::path, sdk::paint_order::inside_on_top, g);
    rect(0, 1, 1, 0, sdk::paint_order::inside_on_top, g); // gives the group bounds
    const json s = snapshot();
    ASSERT_EQ(s["sceneObjects"].size(), 1u);
    const json& o = s["sceneObjects"][0];
    EXPECT_EQ(o["type"], "group");
    // The group holds 1000 empty paths and the rectangle, 1001 in all. Its own counts end at the
    // 600 objects visited, but totalPaths is counted separately and reaches the full number.
    EXPECT_EQ(o["childCount"], 600);
    EXPECT_EQ(o["pathCount"], 600);
    EXPECT_EQ(o["isClipGroup"], false);
    EXPECT_EQ(s["totalPaths"], 1001);
}

TEST_F(Snapshot, NestedGroupsCountTheirLeaves) {
    app_->newDocument("nested.ai");
    const sim::Id outer = group();
    const sim::Id inner = group(sdk::paint_order::inside_on_top, outer);
    rect(0, 10, 10, 0, sdk::paint_order::inside_on_top, inner);
    rect(5, 10, 20, 0, sdk::paint_order::inside_on_top, inner);
    art(sdk::art_type::text_frame, sdk::paint_order::inside_on_top, inner);
    const json o = snapshot()["sceneObjects"][0];
    // Two rectangles and one text frame make three. The inner group is passed through and not
    // counted itself, so childCount is not the number of direct children, which would be 1.
    EXPECT_EQ(o["childCount"], 3);
    EXPECT_EQ(o["pathCount"], 2);
    EXPECT_EQ(o["textCount"], 1);
    EXPECT_EQ(o["spotColor"], "");
}

TEST_F(Snapshot, SpotPaintAndDieCutCounts) {
    app_->newDocument("spot.ai");
    const sim::Id pantone = spot("PANTONE 185 C");
    const sim::Id other = spot("Other");
    spot("DieCut");
    const sim::Id both = rect(0, 10, 10, 0);
    paint(both, other, pantone, 0.254);
    const sim::Id fillOnly = rect(20, 10, 30, 0);
    paint(fillOnly, pantone, 0, 0);
    const json s = snapshot();
    // One object uses the colour as its stroke and the other as its fill; both count.
    EXPECT_EQ(s["pantone185Count"], 2);
    EXPECT_EQ(s["dieCutPaths"], 0) << "a spot colour named DieCut is no die-cut layer";
    // Keyed by the left edge, so the checks do not depend on the order of the list. std::to_string
    // writes six decimals, and the same call builds the key for the lookup.
    std::map<std::string, json> byLeft;
    for (const json& o : s["sceneObjects"])
        byLeft[std::to_string(o["leftMm"].get<double>())] = o;
    const json& a = byLeft[std::to_string(0.0)];
    EXPECT_EQ(a["spotColor"], "PANTONE 185 C") << "the stroke's colour wins";
    EXPECT_EQ(a["hasStroke"], true);
    // 0.254 pt comes back rounded to two decimals.
    EXPECT_DOUBLE_EQ(a["strokeWidthPt"].get<double>(), 0.25);
    const json& b = byLeft[std::to_string(20.0)];
    EXPECT_EQ(b["spotColor"], "PANTONE 185 C");
    EXPECT_EQ(b["hasStroke"], false);
    EXPECT_DOUBLE_EQ(b["strokeWidthPt"].get<double>(), 0.0);
}

TEST_F(Snapshot, UnnamedDocumentGetsTheDefaultName) {
    app_->newDocument("");
    EXPECT_EQ(snapshot()["documentName"], "Adobe Illustrator Document");
}

TEST_F(Snapshot, ClipGroupsMeasureTheVisibleArea) {
    struct Case {
        const char* name;
        double clipL, clipT, clipR, clipB;
        bool hideContents;
        double l, t, r, b;
    };
    // In the first case the clip lies within the contents, so their overlap is the clip, 0 to 5 mm
    // wide. In the second the clip at 50 to 60 misses the contents at 0 to 10, and in the third no
    // visible contents remain; with no overlap to measure, the clip's own bounds are reported.
    const Case cases[] = {
        {"clipCoversLeftHalf", 0, 10, 5, 0, false, 0, 10, 5, 0},
        {"clipBesideContents", 50, 10, 60, 0, false, 50, 10, 60, 0},
        {"contentsAllHidden", 2, 8, 4, 6, true, 2, 8, 4, 6},
    };
    for (const Case& c : cases) {
        app_->newDocument(c.name);
        const sim::Id g = group();
        const sim::Id content = rect(0, 10, 10, 0, sdk::paint_order::inside_on_top, g);
        const sim::Id clip = rect(c.clipL, c.clipT, c.clipR, c.clipB, sdk::paint_order::inside_on_top, g);
        // A clip group takes two settings: the path is marked as the mask, and the group is marked
        // as clipped. The mask is drawn after the contents and so lies on top of them.
        ASSERT_EQ(d().setAttributes(clip, sdk::art_attr::clip_mask, sdk::art_attr::clip_mask), 0);
        ASSERT_EQ(d().setClipped(g, true), 0);
        if (c.hideContents) hide(content);
        const json s = snapshot();
        ASSERT_EQ(s["sceneObjects"].size(), 1u) << c.name;
        EXPECT_EQ(s["sceneObjects"][0]["isClipGroup"], true) << c.name;
        SCOPED_TRACE(c.name);
        expectBounds(s["sceneObjects"][0], c.l, c.t, c.r, c.b);
        app_->closeDocument(d());
    }
}

TEST_F(Snapshot, HiddenAndGuideChildrenDoNotWidenAGroup) {
    app_->newDocument("g.ai");
    const sim::Id g = group();
    rect(0, 10, 10, 0, sdk::paint_order::inside_on_top, g);
    // Counted in, this path would stretch the group's right edge from 10 to 110 mm, and the guide
    // below would move its left edge to -50 and its top to 50.
    const sim::Id far = rect(100, 10, 110, 0, sdk::paint_order::inside_on_top, g);
    hide(far);
    const sim::Id guide = rect(-50, 50, -40, 40, sdk::paint_order::inside_on_top, g);
    ASSERT_EQ(d().setGuide(guide, true), 0);
    expectBounds(snapshot()["sceneObjects"][0], 0, 10, 10, 0);

    // With every child hidden the group's own extent is all there is.
    app_->newDocument("h.ai");
    const sim::Id h = group();
    hide(rect(0, 10, 10, 0, sdk::paint_order::inside_on_top, h));
    hide(rect(20, 10, 30, 0, sdk::paint_order::inside_on_top, h));
    // Here the hidden children do count: 0 to 10 and 20 to 30 together give 0 to 30.
    expectBounds(snapshot()["sceneObjects"][0], 0, 10, 30, 0);
}

TEST_F(Snapshot, ObjectsWithoutBoundsLeaveNoGapInRefs) {
    app_->newDocument("gap.ai");
    rect(0, 10, 10, 0);
    group(); // empty: no bounds
    rect(20, 10, 30, 0);
    const json s = snapshot();
    ASSERT_EQ(s["sceneObjects"].size(), 2u);
    // Numbers are given after objects without bounds have been dropped. Numbered earlier, the
    // second entry would be obj_3.
    EXPECT_EQ(s["sceneObjects"][0]["ref"], "obj_1");
    EXPECT_EQ(s["sceneObjects"][1]["ref"], "obj_2");
}

} // namespace
} // namespace tesk::bridge::test

namespace tesk::bridge::test {
namespace {

TEST_F(Snapshot, SelectionIsReducedToItsTopLevel) {
    app_->newDocument("sel.ai");
    const sim::Id g = group();
    const sim::Id child = rect(0, 10, 10, 0, sdk::paint_order::inside_on_top, g);
    rect(20, 10, 30, 0, sdk::paint_order::inside_on_top, g);
    // The child lies inside the selected group, so it is covered by it and the two count as one.
    app_->userSelect({g, child});
    EXPECT_EQ(snapshot()["selectedCount"], 1);

    // A wholly selected layer stands for its selected, unlocked, visible objects.
    app_->newDocument("layer.ai");
    const sim::Id a = rect(0, 10, 10, 0);
    const sim::Id b = rect(20, 10, 30, 0);
    const sim::Id c = rect(40, 10, 50, 0);
    // These are all the objects on the document's one layer, so the layer is wholly selected. The
    // snapshot must still count and list the three objects, not one layer.
    app_->userSelect({a, b, c});
    const json s = snapshot();
    EXPECT_EQ(s["selectedCount"], 3);
    ASSERT_EQ(s["sceneObjects"].size(), 3u);
    for (const json& o : s["sceneObjects"])
        EXPECT_EQ(o["selected"], true);
}

} // namespace
} // namespace tesk::bridge::test
