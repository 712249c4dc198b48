#include "geom/PolygonBoolean.h"

#include <gtest/gtest.h>

#include <string>

#include "GeomTestSupport.h"
#include "HeldAbandonedCalls.h"
#include "geom/GridPaths.h"

namespace tesk::geom {
namespace {

using test::rect;

TEST(PolygonBoolean, OperationTable) {
    const GeomPolygons a{rect(0, 0, 10, 10)};
    const GeomPolygons b{rect(5, 0, 15, 10)};
    struct Case {
        const char* op;
        size_t polygons;
        double area;
        double minX, maxX;
    };
    // A and B overlap in a 5 x 10 strip, so difference and intersection both have area 50; only
    // the bounds tell them apart, 0 to 5 against 5 to 10. The xor leaves two separate strips of 50
    // each.
    const Case cases[] = {
        {"union", 1, 150, 0, 15},
        {"difference", 1, 50, 0, 5},
        {"diff", 1, 50, 0, 5},
        {"subtract", 1, 50, 0, 5},
        {"intersection", 1, 50, 5, 10},
        {"intersect", 1, 50, 5, 10},
        {"xor", 2, 100, 0, 15},
        // Unknown names, capitalised ones included, give the union of A alone.
        {"Union", 1, 100, 0, 10},
        {"XOR", 1, 100, 0, 10},
        {"merge", 1, 100, 0, 10},
        {"", 1, 100, 0, 10},
    };
    for (const Case& c : cases) {
        const GeomPolygons out = booleanPolygons(a, b, c.op);
        EXPECT_EQ(out.size(), c.polygons) << c.op;
        EXPECT_DOUBLE_EQ(test::totalSignedArea(out), c.area) << c.op;
        const test::Bounds bb = test::boundsOf(out);
        EXPECT_DOUBLE_EQ(bb.minX, c.minX) << c.op;
        EXPECT_DOUBLE_EQ(bb.maxX, c.maxX) << c.op;
    }
}

// Three bars across three bars: 24 points in, nine squares of 36 points out.
TEST(PolygonBoolean, InputAndResultBeyondTheLimitAreRefused) {
    GeomPolygons rows, cols;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(rect(0, 2 * i, 6, 2 * i + 1));
        cols.push_back(rect(2 * i, 0, 2 * i + 1, 6));
    }
    struct Case {
        std::size_t maxPoints;
        const char* refusal; // empty: the squares come back
    };
    // The limit is inclusive and applies to input and result separately: 24 admits the 24 input
    // points but not the 36 that come out, while 23 already fails on the input.
    const Case cases[] = {
        {36, ""},
        {35, "布尔运算结果的点数超过上限"},
        {24, "布尔运算结果的点数超过上限"},
        {23, "布尔运算输入的点数超过上限"},
    };
    for (const Case& c : cases) {
        GeomLimits limits;
        limits.maxPoints = c.maxPoints;
        try {
            const GeomPolygons out = booleanPolygons(rows, cols, "intersection", limits);
            EXPECT_STREQ(c.refusal, "") << c.maxPoints;
            EXPECT_EQ(out.size(), 9u) << c.maxPoints;
        } catch (const GeomTooLarge& e) {
            // Only the start of the message is compared. An empty refusal is a prefix of any text,
            // so the next check is what catches a throw in the case that should succeed.
            EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << c.maxPoints << ": " << e.what();
            EXPECT_STRNE(c.refusal, "") << c.maxPoints;
        }
    }
}

TEST(PolygonBoolean, EmptyAGivesNothingWhateverB) {
    const GeomPolygons b{rect(0, 0, 10, 10)};
    for (const char* op : {"union", "xor", "difference", "intersection", "merge"}) {
        // Union and xor would give B in plain set algebra; here an empty A decides the result
        // first.
        EXPECT_TRUE(booleanPolygons({}, b, op).empty()) << op;
        // A that converts to nothing (too few points, or NaN) counts as empty too.
        EXPECT_TRUE(booleanPolygons({{{0, 0}, {1, 1}}}, b, op).empty()) << op;
    }
}

TEST(PolygonBoolean, DifferenceWithEmptyBReturnsA) {
    const GeomPolygons out = booleanPolygons({test::reversed(rect(0, 0, 10, 10))}, {}, "difference");
    ASSERT_EQ(out.size(), 1u);
    // Clipper2 re-orients the square: it comes back as a positive outer contour.
    EXPECT_DOUBLE_EQ(test::signedArea(out[0]), 100);
    EXPECT_EQ(out[0].size(), 4u);
}

TEST(PolygonBoolean, NonZeroMergesOverlapsWithinOneSet) {
    const GeomPolygons a{rect(0, 0, 10, 10), rect(5, 5, 15, 15)};
    for (const char* op : {"union", "anything"}) {
        const GeomPolygons out = booleanPolygons(a, {}, op);
        ASSERT_EQ(out.size(), 1u) << op;
        // 100 + 100 less the shared 5 x 5 corner, which is counted once.
        EXPECT_DOUBLE_EQ(test::signedArea(out[0]), 175) << op;
    }
}

TEST(PolygonBoolean, HoleDependsOnOrientation) {
    const GeomPolygon outer = rect(0, 0, 10, 10);
    {
        // The reversed inner square brings the winding number to 1 - 1 = 0, so its 4 x 4 area
        // stays unfilled and comes back as a contour of -16.
        const GeomPolygons out = booleanPolygons({outer, test::reversed(rect(3, 3, 7, 7))}, {}, "union");
        ASSERT_EQ(out.size(), 2u);
        double positive = 0, negative = 0;
        for (const auto& p : out)
            (test::signedArea(p) > 0 ? positive : negative) += test::signedArea(p);
        EXPECT_DOUBLE_EQ(positive, 100);
        EXPECT_DOUBLE_EQ(negative, -16);
    }
    {
        // Same orientation: the winding number inside is 2, which NonZero fills.
        const GeomPolygons out = booleanPolygons({outer, rect(3, 3, 7, 7)}, {}, "union");
        ASSERT_EQ(out.size(), 1u);
        EXPECT_DOUBLE_EQ(test::signedArea(out[0]), 100);
    }
}

TEST(PolygonBoolean, OuterContoursDropHolesAndIslands) {
    const GeomPolygons ring{rect(0, 0, 30, 30), test::reversed(rect(5, 5, 25, 25)), rect(10, 10, 20, 20),
                            rect(40, 0, 50, 10)};
    const GeomPolygons out = fromScaledPaths(outerContours(toScaledPaths(ring)), false);
    ASSERT_EQ(out.size(), 2u);
    // The filled area of the input is 900 - 400 + 100 + 100 = 700; without the hole and the island
    // inside it, the two outer squares count in full.
    EXPECT_DOUBLE_EQ(test::totalSignedArea(out), 900 + 100);
    EXPECT_TRUE(outerContours({}).empty());
}

// Each object's region goes into the offset's union: outlines come back positive and holes
// negative whichever way round each polygon ran, holes as the object's own fill rule shows.
TEST(PolygonBoolean, FilledRegionsFollowTheFillRule) {
    const GeomPolygon box = rect(0, 0, 10, 10), window = rect(3, 3, 7, 7);
    struct Case {
        const char* name;
        GeomPolygons in;
        bool evenOdd;
        double outlines, holes; // summed signed areas
    };
    const Case cases[] = {
        {"boxAlone", {box}, false, 100, 0},
        {"boxReversed", {test::reversed(box)}, false, 100, 0},
        {"windowAgainstTheBox", {box, test::reversed(window)}, false, 100, -16},
        {"windowAlongTheBoxNonZero", {box, window}, false, 100, 0},
        {"windowAlongTheBoxEvenOdd", {box, window}, true, 100, -16},
        {"bothReversedEvenOdd", {test::reversed(box), test::reversed(window)}, true, 100, -16},
    };
    for (const Case& c : cases) {
        double outlines = 0, holes = 0;
        for (const GeomPolygon& p : filledRegions(c.in, c.evenOdd))
            (test::signedArea(p) > 0 ? outlines : holes) += test::signedArea(p);
        EXPECT_DOUBLE_EQ(outlines, c.outlines) << c.name;
        EXPECT_DOUBLE_EQ(holes, c.holes) << c.name;
    }
    // Polygons that enclose nothing give nothing, for the caller to keep as they are.
    EXPECT_TRUE(filledRegions({{{0, 0}, {5, 0}, {10, 0}}}, false).empty());
}

// The union is bounded like the offset's: an input beyond the point limit is not copied into
// the clipper (the offset refuses the whole outline by its size), and a large call waits for
// those that timed-out runs left behind.
TEST(PolygonBoolean, FilledRegionsAreBoundedLikeTheOffset) {
    GeomLimits tight;
    tight.maxPoints = 7;
    EXPECT_TRUE(filledRegions({rect(0, 0, 10, 10), rect(20, 0, 30, 10)}, false, tight).empty());
    tight.maxPoints = 8;
    EXPECT_EQ(filledRegions({rect(0, 0, 10, 10), rect(20, 0, 30, 10)}, false, tight).size(), 2u);

    GeomPolygons squares;
    for (int i = 0; i < 2500; ++i)
        squares.push_back(rect((i % 50) * 3, (i / 50) * 3, (i % 50) * 3 + 1, (i / 50) * 3 + 1));
    GeomLimits withCheckpoint;
    withCheckpoint.checkpoint = [] {};
    {
        test::HeldAbandonedCalls held(static_cast<int>(kMaxAbandonedCalls));
        EXPECT_THROW(filledRegions(squares, false, withCheckpoint), AbandonedWorkBusy);
    }
    EXPECT_EQ(filledRegions(squares, false, withCheckpoint).size(), 2500u);
}

} // namespace
} // namespace tesk::geom
