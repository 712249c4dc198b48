// doc.removeDuplicatePaths, doc.cleanupDocument, doc.getPathMetrics and doc.spatialGroupSelected
// through the real pipe, read back from the simulated document.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

// Each test builds art in the simulated document, runs a script through `value()` or `error()`,
// then checks both the reported counts and which objects are left. The builder adds each object
// below the earlier ones, so of several equal paths the one built first is the topmost.
class PathCleanup : public DocTest {
protected:
    // Asks about one particular object, so a test can tell which of several equal paths went,
    // where a count would tell how many.
    bool alive(Id art) { return doc().isValidArt(art, false); }
    // A rectangle whose anchors start at another corner (same outline, other key).
    Id rotatedRect(double l, double t, double r, double b) {
        // For 0, 10, 10, 0 the anchors run (10,10), (10,0), (0,0), (0,10): clockwise from the top
        // right. Direction alone does not make a path differ, so the shifted start is what this
        // shape tests.
        return build().polygon(layerGroup(), {{r, t}, {r, b}, {l, b}, {l, t}}, true);
    }
};

// The first path built is the one kept; later ones are removed when their anchors match it
// forwards or backwards after rounding. The expected results fit cells of 0.05 mm: 0.01 / 0.05 =
// 0.2 and 0.024 / 0.05 = 0.48 round to 0, while 0.026 / 0.05 = 0.52 rounds to 1.
TEST_F(PathCleanup, DuplicatesAreTheSameAnchorsInEitherDirection) {
    const Id first = build().rect(layerGroup(), 0, 10, 10, 0);
    const Id same = build().rect(layerGroup(), 0, 10, 10, 0);
    // Read from its last anchor to its first, this list is (0,10), (10,10), (10,0), (0,0): the
    // order `open` uses below, so `open` differs from the kept outline in its closed flag.
    const Id reversed = build().polygon(layerGroup(), {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    const Id otherStart = rotatedRect(0, 10, 10, 0);
    const Id open = build().polygon(layerGroup(), {{0, 10}, {10, 10}, {10, 0}, {0, 0}}, false);
    const Id nearly = build().rect(layerGroup(), 0.01, 10, 10, 0);
    const Id otherCell = build().rect(layerGroup(), 0.026, 10, 10, 0);
    const Id cellBase = build().rect(layerGroup(), 0.024, 10, 10, 0);
    const Id locked = build().rect(layerGroup(), 0, 10, 10, 0);
    build().setLocked(locked, true);
    const Id hidden = build().rect(layerGroup(), 0, 10, 10, 0);
    build().setHidden(hidden, true);
    // Nothing is selected, so this run scans and removes nothing and the next call still meets all
    // ten paths.
    EXPECT_EQ(value("return doc.removeDuplicatePaths()")["scannedPaths"], 0) << "the selection by default";
    const Json r = value("return doc.removeDuplicatePaths({selectedOnly: false})");
    // The locked and the hidden copy are among the ten scanned, yet neither is removed: the four
    // removed are `same`, `reversed`, `nearly` and `cellBase`.
    EXPECT_EQ(r["scannedPaths"], 10);
    EXPECT_EQ(r["removedDuplicates"], 4);
    EXPECT_TRUE(alive(first));
    EXPECT_FALSE(alive(same));
    EXPECT_FALSE(alive(reversed));
    EXPECT_FALSE(alive(nearly)) << "0.01 mm off lies in the same cell";
    EXPECT_TRUE(alive(otherStart));
    EXPECT_TRUE(alive(open));
    EXPECT_TRUE(alive(otherCell)) << "0.026 mm rounds to the next cell, 0.024 mm does not";
    EXPECT_FALSE(alive(cellBase)) << "the cells are fixed in document coordinates: 0.024 mm rounds to 0";
    EXPECT_TRUE(alive(locked));
    EXPECT_TRUE(alive(hidden));
}

// Two runs over one document: the first with the default options, the second with all three
// options on, working on what the first left behind.
TEST_F(PathCleanup, CleanupRemovesStrayAndEmptyPathsAndCanUnlockAndReveal) {
    const Id stray = build().polygon(layerGroup(), {{5, 5}}, false);
    const Id empty = build().rect(layerGroup(), 0, 10, 10, 0, noPaint());
    const Id keep = build().rect(layerGroup(), 20, 10, 30, 0);
    const Id guide = build().polygon(layerGroup(), {{40, 40}}, false);
    // With its single anchor this path would otherwise meet the same test as `stray`, so the guide
    // flag has to be set before the script runs.
    ASSERT_EQ(doc().setGuide(guide, true), 0);
    const Id clip = build().clipGroup(layerGroup(), 50, 10, 60, 0);
    const Id inner = build().rect(clip, 50, 10, 60, 0);
    const Id group = build().group(layerGroup());
    const Id deep = build().rect(group, 70, 10, 80, 0);
    build().rect(group, 85, 10, 90, 0);
    build().setLocked(deep, true);
    build().setHidden(keep, true);
    // This layer starts neither visible nor editable. The second run opens it, but the two counts
    // stay at 1 each, for `deep` and `keep`: layers are not counted.
    const Id lockedLayer = build().addLayer("Locked", false, false);
    const Json r = value("return doc.cleanupDocument()");
    // The whole object is compared, so an extra or absent key fails as well as a wrong number.
    EXPECT_EQ(r, (Json{{"removedGuides", 0},
                       {"removedStrayPoints", 1},
                       {"removedEmptyPaths", 1},
                       {"unlockedCount", 0},
                       {"unhiddenCount", 0}}));
    EXPECT_FALSE(alive(stray));
    EXPECT_FALSE(alive(empty));
    EXPECT_TRUE(alive(guide)) << "a one-anchor guide is a guide, not a stray point";
    EXPECT_TRUE(alive(childrenOf(clip).front())) << "the unpainted clipping path stays";
    EXPECT_TRUE(alive(inner));
    const Json all =
        value("return doc.cleanupDocument({removeGuides: true, unlockAll: true, unhideAll: true})");
    EXPECT_EQ(all["removedGuides"], 1);
    EXPECT_EQ(all["unlockedCount"], 1);
    EXPECT_EQ(all["unhiddenCount"], 1);
    EXPECT_FALSE(node(deep).locked);
    EXPECT_FALSE(node(keep).hidden);
    EXPECT_TRUE(doc().findLayer(lockedLayer)->visible);
    EXPECT_TRUE(doc().findLayer(lockedLayer)->editable);
}

// An object's ID must be dropped after the host has really removed the object, not when removal is
// tried; otherwise a path that stays could no longer be addressed by the ID a script holds.
TEST_F(PathCleanup, APathTheHostKeepsKeepsItsId) {
    const Id lockedLayer = build().addLayer("Locked");
    const Id parent = doc().findLayer(lockedLayer)->artGroup;
    const Id empty = build().rect(parent, 0, 10, 10, 0, noPaint());
    build().rect(parent, 20, 10, 30, 0);
    const int emptyId = handleOf(empty);
    // Clears the selection, so the selected flag checked at the end comes from `selectByIds`.
    select({});
    // The locked layer refuses to give up the empty path: it stays, and so does its ID.
    doc().setLayerEditable(lockedLayer, false);
    // The count covers removals that succeeded, so a refused one gives 0 and no error.
    EXPECT_EQ(value("return doc.cleanupDocument()")["removedEmptyPaths"], 0);
    ASSERT_TRUE(alive(empty));
    doc().setLayerEditable(lockedLayer, true);
    EXPECT_EQ(value("return doc.selectByIds([" + std::to_string(emptyId) + "])"), 1);
    EXPECT_TRUE(node(empty).selected);
}

TEST_F(PathCleanup, ACompoundClippingPathKeepsItsMembers) {
    // A visible outline first, then a clip group whose clipping path is an unpainted compound
    // path: the mask attribute sits on the compound path, not on its members.
    build().rect(layerGroup(), 0, 10, 10, 0);
    const Id clip = build().group(layerGroup());
    const Id mask = build().compound(clip);
    // Has the same corners as the visible rectangle built first, so a scan that went by anchors
    // alone would take it for a duplicate and break the mask.
    const Id outer = build().rect(mask, 0, 10, 10, 0, noPaint());
    const Id hole = build().rect(mask, 3, 7, 7, 3, noPaint());
    // Sets the flag on the compound path. `outer` and `hole` do not carry it, so finding out that
    // they belong to a mask takes a look at their parent.
    ASSERT_EQ(doc().setAttributes(mask, sdk::art_attr::clip_mask, sdk::art_attr::clip_mask), 0);
    ASSERT_EQ(doc().setClipped(clip, true), 0);
    const Id inner = build().rect(clip, -5, 15, 15, -5);
    // The four scanned are the outline, `outer`, `hole` and `inner`; the compound path itself is
    // not counted.
    EXPECT_EQ(value("return doc.removeDuplicatePaths({selectedOnly: false})"),
              (Json{{"scannedPaths", 4}, {"removedDuplicates", 0}}));
    EXPECT_EQ(value("return doc.cleanupDocument().removedEmptyPaths"), 0);
    EXPECT_TRUE(alive(outer));
    EXPECT_TRUE(alive(hole));
    EXPECT_EQ(childrenOf(mask), (std::vector<Id>{outer, hole}));
    EXPECT_TRUE(alive(inner));
}

TEST_F(PathCleanup, MetricsSumLengthsAndAreas) {
    const Id a = build().rect(layerGroup(), 0, 20, 10, 0);
    const Id open = build().polygon(layerGroup(), {{0, 50}, {30, 50}}, false);
    const Id hidden = build().rect(layerGroup(), 0, 100, 100, 0);
    build().setHidden(hidden, true);
    select({a, open, hidden});
    const Json m = value("return doc.getPathMetrics()");
    EXPECT_EQ(m["pathCount"], 2);
    EXPECT_EQ(m["closedCount"], 1);
    EXPECT_EQ(m["openCount"], 1);
    EXPECT_NEAR(m["totalLengthMm"].get<double>(), 90, 1e-6);
    EXPECT_NEAR(m["maxPathLengthMm"].get<double>(), 60, 1e-6);
    EXPECT_NEAR(m["totalAreaMm2"].get<double>(), 200, 1e-6);
    app().userSelect({});
    EXPECT_EQ(value("return doc.getPathMetrics()")["pathCount"], 0);
    // Without the selection limit the hidden square is still left out, so the count is 2 and not
    // 3.
    EXPECT_EQ(value("return doc.getPathMetrics({selectedOnly: false})")["pathCount"], 2);
}

TEST_F(PathCleanup, SpatialGroupingLinksBoxesWithinTheGap) {
    select({build().rect(layerGroup(), 0, 10, 10, 0)});
    EXPECT_EQ(value("return doc.spatialGroupSelected()"), (Json{{"inputCount", 1}, {"groupsCreated", 0}}));
    // A row of three, each 0.4 mm from the next; one 0.6 mm further right; one far below.
    const Id a = build().rect(layerGroup(), 100, 10, 110, 0);
    const Id b = build().rect(layerGroup(), 110.4, 10, 120, 0);
    const Id c = build().rect(layerGroup(), 120.4, 10, 130, 0);
    const Id alone = build().rect(layerGroup(), 130.6, 10, 140, 0);
    const Id below = build().rect(layerGroup(), 100, -50, 110, -60);
    // Passed out of row order on purpose: the group must still come out as a, b, c, the order they
    // were built in.
    select({c, alone, a, below, b});
    const Json r = value("return doc.spatialGroupSelected()");
    EXPECT_EQ(r["inputCount"], 5);
    EXPECT_EQ(r["clusterCount"], 3);
    EXPECT_EQ(r["groupsCreated"], 1);
    EXPECT_EQ(r["singletons"], 2);
    ASSERT_EQ(r["groupIds"].size(), 1u);
    const Id group = node(c).parent;
    EXPECT_EQ(node(group).type, sdk::art_type::group);
    EXPECT_EQ(childrenOf(group), (std::vector<Id>{a, b, c})) << "selection order, the first on top";
    EXPECT_EQ(node(alone).parent, layerGroup());
    EXPECT_EQ(node(below).parent, layerGroup());
    // These boxes are 225 - 210 = 15 mm apart: too far for the default gap, within reach at 20 mm.
    const Id far1 = build().rect(layerGroup(), 200, 10, 210, 0);
    const Id far2 = build().rect(layerGroup(), 225, 10, 235, 0);
    select({far1, far2});
    EXPECT_EQ(value("return doc.spatialGroupSelected({gapMm: 'x'})")["singletons"], 2)
        << "not a number: 0.5 mm";
    // Selected again, so the second call does not rest on the selection the first one leaves.
    select({far1, far2});
    EXPECT_EQ(value("return doc.spatialGroupSelected({gapMm: 20})")["groupsCreated"], 1);
}

// Four paths go in; the second is a duplicate and the third a stray point, so two of the four IDs
// read beforehand still resolve.
TEST_F(PathCleanup, RemovedPathsLoseTheirIdsAndOneUndoRestoresAll) {
    const Id a = build().rect(layerGroup(), 0, 10, 10, 0);
    build().rect(layerGroup(), 0, 10, 10, 0);
    build().polygon(layerGroup(), {{5, 5}}, false);
    build().rect(layerGroup(), 11, 10, 20, 0);
    const Json before = contentDump();
    const std::size_t depth = doc().undoStack().size();
    // Three different editing calls in one script, an artboard change among them, must end up in a
    // single undo entry.
    const Json r = value("const ids = doc.readPaths({selectedOnly: false}).map(p => p.id);"
                         "doc.removeDuplicatePaths({selectedOnly: false}); doc.cleanupDocument();"
                         "doc.manageArtboards('update', {name: 'x'});"
                         "return doc.readPaths({ids}).length");
    EXPECT_EQ(r, 2) << "the removed paths' ids no longer resolve";
    (void)a;
    // Checked before undoing: with more than one entry, a single undo would bring back part of the
    // content and the final comparison would mislead.
    ASSERT_EQ(doc().undoStack().size(), depth + 1);
    EXPECT_EQ(DocBridge::instance().request("runtime.undo", Json::object())["result"]["ok"], true);
    EXPECT_EQ(contentDump(), before);
}

// No art is built or selected here, yet the calls fail where an empty selection would give zero
// counts: the suites are checked before the work is looked at.
TEST_F(PathCleanup, MissingSuitesAreNamed) {
    app().faults().withholdSuite("AI Path Suite");
    EXPECT_EQ(error("return doc.removeDuplicatePaths()"), "InternalError: Path / Art suite unavailable");
    EXPECT_EQ(error("return doc.cleanupDocument()"), "InternalError: Art / Path suite unavailable");
    EXPECT_EQ(error("return doc.getPathMetrics()"), "InternalError: Path suite unavailable");
    app().faults().withholdSuite("AI Art Suite");
    EXPECT_EQ(error("return doc.spatialGroupSelected()"), "InternalError: Art suite unavailable");
}

} // namespace
} // namespace tesk::doctest
