// The pathfinder commands done for real: a live result replaces the selection, "expandStyle"
// turns it into paths whose areas match the operation.

#include <cmath>
#include <numeric>

#include "SimTestSupport.h"

namespace tesk::sim::test {
namespace {

// Selects two overlapping squares, runs pathfinder commands by name through the menu and command
// suites, and measures the paths that remain after expansion. A pathfinder command first yields
// one selected plugin object that keeps its sources inside; "expandStyle" then swaps that object
// for plain art, which is left selected. The measuring helpers read the current selection, so they
// give the result's areas only after expansion and before anything else is selected. Further tests
// cover too few shapes, an empty result, a mixed selection, and commands that are absent or made
// to fail.
class Pathfinder : public SimTest {
protected:
    void SetUp() override {
        // Two 100 x 100 squares overlapping in a 50 x 50 corner; `top` is above `bottom`.
        top = add({{"type", "path"}, {"rect", {50, 150, 150, 50}}, {"fill", {{"rgb", {1, 0, 0}}}}});
        // Rectangles are left, top, right, bottom with y growing upwards, so the squares share 50
        // to 100 on both axes.
        bottom = add({{"type", "path"}, {"rect", {0, 100, 100, 0}}, {"fill", {{"rgb", {0, 0, 1}}}}});
        // Unselected, so the layer as a whole is never fully selected.
        rect(500, 510, 510, 500);
        menu = acquire<sdk::MenuSuite>(sdk::kMenuSuiteName, sdk::kMenuSuiteVersion);
        commands = acquire<sdk::CommandManagerSuite>(sdk::kCommandManagerSuiteName,
                                                     sdk::kCommandManagerSuiteVersion);
    }
    sdk::Err run(const char* name) {
        sdk::CommandId id = 0;
        // A failed name lookup is returned as it is and nothing is invoked, so callers can tell
        // not_found from an error of the command itself.
        if (sdk::Err e = commands->GetCommandIDFromName(name, &id)) return e;
        Scope s(app);
        return menu->InvokeCommand(id);
    }
    // Areas of the paths the expansion left selected, a compound path counting as one.
    std::vector<double> resultAreas() {
        std::vector<double> out;
        // The first pass takes paths that stand alone and skips those inside a compound path,
        // whose pieces would otherwise be listed as separate results.
        for (Id id : doc().selectedArt()) {
            const ArtNode* n = doc().findArt(id);
            if (n->type != sdk::art_type::path) continue;
            const ArtNode* p = doc().findArt(n->parent);
            if (p && p->type == sdk::art_type::compound_path) continue;
            out.push_back(polygonArea(n->segments));
        }
        // The second pass adds up the children of each compound path, giving one number per
        // compound shape.
        for (Id id : doc().selectedArt()) {
            const ArtNode* n = doc().findArt(id);
            if (n->type != sdk::art_type::compound_path) continue;
            double a = 0;
            for (Id c : n->children)
                a += polygonArea(doc().findArt(c)->segments);
            out.push_back(a);
        }
        // Selection order says nothing about size, so the areas are sorted to line up with the
        // ascending lists in the test table.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<Id> topLevelSelection() {
        // Asking for top-level selection gives a selected group as one entry instead of its
        // members, which is why a grouped result still counts as 1.
        return doc().matchingArt(
            {{sdk::art_type::any, sdk::art_attr::selected_top_level, sdk::art_attr::selected_top_level}});
    }
    Id top = 0, bottom = 0;
    const sdk::MenuSuite* menu = nullptr;
    const sdk::CommandManagerSuite* commands = nullptr;
};

TEST_F(Pathfinder, EachOperationGivesTheGeometryItNames) {
    struct Case {
        const char* command;
        std::vector<double> areas; // sorted
        bool grouped;
    };
    // Each square is 10000 and the overlap 2500. Add gives 20000 - 2500 = 17500, Subtract 10000 -
    // 2500 = 7500, and Exclude 20000 - 2 * 2500 = 15000. Divide keeps the overlap and both
    // remainders apart. Trim leaves the top square whole and cuts the bottom one to 7500, and
    // Merge does the same here because the colours differ.
    const Case cases[] = {
        {"Live Pathfinder Add", {17500}, false},
        {"Live Pathfinder Subtract", {7500}, false},
        {"Live Pathfinder Intersect", {2500}, false},
        {"Live Pathfinder Exclude", {15000}, false},
        {"Live Pathfinder Divide", {2500, 7500, 7500}, true},
        {"Live Pathfinder Trim", {7500, 10000}, true},
        {"Live Pathfinder Merge", {7500, 10000}, true},
        {"Live Pathfinder Crop", {2500}, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.command);
        app.userSelect({top, bottom});
        ASSERT_EQ(run(tc.command), 0);
        // One live result, selected, holding the sources out of the layers.
        const auto selected = topLevelSelection();
        ASSERT_EQ(selected.size(), 1u);
        const ArtNode* live = doc().findArt(selected[0]);
        EXPECT_EQ(live->type, sdk::art_type::plugin);
        // The same id fails with false and passes with true: the square has left the layers but
        // still exists inside the live object.
        EXPECT_FALSE(doc().isValidArt(top, false));
        EXPECT_TRUE(doc().isValidArt(top, true));
        ASSERT_EQ(run("expandStyle"), 0);
        // Even the wider lookup no longer finds the live object, so expansion removed it rather
        // than hiding it.
        EXPECT_FALSE(doc().isValidArt(selected[0], true));
        const auto areas = resultAreas();
        ASSERT_EQ(areas.size(), tc.areas.size());
        for (std::size_t i = 0; i < areas.size(); ++i)
            EXPECT_NEAR(areas[i], tc.areas[i], 0.5);
        const auto tops = topLevelSelection();
        ASSERT_EQ(tops.size(), 1u);
        EXPECT_EQ(doc().findArt(tops[0])->type == sdk::art_type::group, tc.grouped);
        // Back to the two squares for the next operation.
        ASSERT_EQ(doc().undo(1), 0);
        // The first undo takes back the expansion and this one the pathfinder command, as each was
        // run in a Scope of its own.
        ASSERT_EQ(doc().undo(1), 0);
        ASSERT_TRUE(doc().isValidArt(top, false));
    }
}

TEST_F(Pathfinder, MergeJoinsOnlyShapesOfOneColour) {
    // Giving the top square the bottom one's style makes the colours equal, so Merge yields a
    // single 17500 shape instead of 7500 and 10000.
    sdk::PathStyle s = *doc().styleOf(bottom);
    ASSERT_EQ(doc().setStyle(top, s), 0);
    app.userSelect({top, bottom});
    ASSERT_EQ(run("Live Pathfinder Merge"), 0);
    ASSERT_EQ(run("expandStyle"), 0);
    EXPECT_EQ(resultAreas(), std::vector<double>{17500});
}

TEST_F(Pathfinder, NeedsTwoShapesAndLeavesOtherSelectionsToExpandStyleAlone) {
    app.userSelect({top});
    EXPECT_EQ(run("Live Pathfinder Add"), sdk::err::cant_happen);
    EXPECT_EQ(run("expandStyle"), 0) << "nothing live to expand";
    EXPECT_TRUE(doc().isValidArt(top, false));
    // Disjoint shapes have no intersection: nothing is replaced.
    ASSERT_EQ(doc().transform(top, translation(1000, 0), 1, 1), 0);
    app.userSelect({top, bottom});
    // The top square now spans x from 1050 to 1150 while the bottom one ends at 100. The command
    // reports an error rather than leaving an empty result.
    EXPECT_EQ(run("Live Pathfinder Intersect"), sdk::err::cant_happen);
    EXPECT_TRUE(doc().isValidArt(top, false));
    EXPECT_TRUE(doc().isValidArt(bottom, false));
}

TEST_F(Pathfinder, ExpandingKeepsTheRestOfTheSelection) {
    app.userSelect({top, bottom});
    ASSERT_EQ(run("Live Pathfinder Add"), 0);
    const std::vector<Id> live = topLevelSelection();
    ASSERT_EQ(live.size(), 1u);
    // Added after the live object was made, so it is no source of it and must come through the
    // expansion untouched.
    const Id other = rect(300, 310, 310, 300);
    app.userSelect({live.front(), other});
    ASSERT_EQ(run("expandStyle"), 0);
    EXPECT_FALSE(doc().isValidArt(live.front(), true));
    const std::vector<Id> after = topLevelSelection();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after.back(), other) << "a plain object in the selection is left selected";
    EXPECT_EQ(doc().findArt(after.front())->type, sdk::art_type::path);
    // Taking the absolute value keeps the check independent of the sign that the path's direction
    // may give the area.
    EXPECT_DOUBLE_EQ(std::abs(polygonArea(doc().findArt(after.front())->segments)), 17500);
}

TEST_F(Pathfinder, CommandsCanBeMissingOrFail) {
    // Starting from 7 shows that a failed lookup writes 0 to the id instead of leaving it alone.
    sdk::CommandId id = 7;
    EXPECT_EQ(commands->GetCommandIDFromName("Live Pathfinder Nothing", &id), sdk::err::not_found);
    EXPECT_EQ(id, 0);
    app.removeCommand("expandStyle");
    EXPECT_EQ(commands->GetCommandIDFromName("expandStyle", &id), sdk::err::not_found);
    // The lookup still succeeds for this name, so the injected error comes from the invocation.
    // The attempt is logged as invoked even though the art is unchanged.
    app.faults().failingCommands.insert("Live Pathfinder Add");
    app.userSelect({top, bottom});
    EXPECT_EQ(run("Live Pathfinder Add"), sdk::err::injected);
    EXPECT_TRUE(doc().isValidArt(top, false));
    EXPECT_EQ(app.invokedCommands().back(), "Live Pathfinder Add");
}

} // namespace
} // namespace tesk::sim::test
