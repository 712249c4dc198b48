#include "geom/OffsetPipeline.h"

#include <clipper2/clipper.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "GeomTestSupport.h"
#include "geom/GridPaths.h"
#include "geom/PolygonBoolean.h"

namespace tesk::geom {
namespace {

using namespace Clipper2Lib;
using test::rect;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

OffsetOptions plain(double delta, const std::string& join = "round") {
    OffsetOptions o;
    o.delta = delta;
    o.joinType = join;
    o.fitBezier = false;
    o.arcTolerance = 0.002;
    o.simplify = 0.001;
    return o;
}

void expectEmpty(const OffsetResult& r, const char* what) {
    EXPECT_FALSE(r.ok) << what;
    EXPECT_TRUE(r.contours.empty()) << what;
    EXPECT_TRUE(r.curves.empty()) << what;
    EXPECT_EQ(r.minX, 0) << what;
    EXPECT_EQ(r.maxX, 0) << what;
    EXPECT_EQ(r.minY, 0) << what;
    EXPECT_EQ(r.maxY, 0) << what;
}

TEST(OffsetPipeline, JoinTypesAreComparedExactly) {
    const GeomPolygons square{rect(0, 0, 10, 10)};
    const OffsetResult miter = runOffsetPipeline(square, plain(1, "miter"));
    const OffsetResult bevel = runOffsetPipeline(square, plain(1, "bevel"));
    const OffsetResult round = runOffsetPipeline(square, plain(1, "round"));
    ASSERT_TRUE(miter.ok && bevel.ok && round.ok);
    EXPECT_DOUBLE_EQ(test::signedArea(miter.contours[0]), 144);
    EXPECT_EQ(miter.contours[0].size(), 4u);
    EXPECT_DOUBLE_EQ(test::signedArea(bevel.contours[0]), 142);
    EXPECT_EQ(bevel.contours[0].size(), 8u);
    EXPECT_NEAR(test::signedArea(round.contours[0]), 140 + std::numbers::pi, 0.05);
    EXPECT_GT(round.contours[0].size(), 40u);
    for (const OffsetResult* r : {&miter, &bevel, &round}) {
        EXPECT_DOUBLE_EQ(r->minX, -1);
        EXPECT_DOUBLE_EQ(r->maxY, 11);
    }
    // Only the exact lower-case words select miter or bevel.
    for (const char* join : {"Miter", "MITER", " miter", "miter ", "bevel ", "Bevel", "square", ""}) {
        const OffsetResult r = runOffsetPipeline(square, plain(1, join));
        EXPECT_EQ(r.contours, round.contours) << "'" << join << "'";
    }
    EXPECT_EQ(runOffsetPipeline(square, plain(1, std::string("miter\0", 6))).contours, round.contours);
    // A miter limit below the corner's miter ratio (1.414 at 90 degrees) squares the corner off.
    OffsetOptions tight = plain(1, "miter");
    tight.miterLimit = 1.2;
    const OffsetResult r = runOffsetPipeline(square, tight);
    ASSERT_TRUE(r.ok);
    EXPECT_LT(test::signedArea(r.contours[0]), 144);
    EXPECT_GT(r.contours[0].size(), 4u);
}

// The pipeline must hand the clipper exactly these calls; replaying them by hand must give the
// same points.
Paths64 expectedPipeline(const GeomPolygons& in, double d, JoinType jt, double miter, double arcGrid,
                         double simplifyGrid) {
    Paths64 p = Union(toScaledPaths(in), FillRule::NonZero);
    p = InflatePaths(p, d, jt, EndType::Polygon, miter, arcGrid);
    return SimplifyPaths(p, simplifyGrid, true);
}

TEST(OffsetPipeline, HandsTheClipperTheCappedTolerances) {
    // The dense circle's vertices lie between 1 and 2 grid units off their neighbours' chords
    // after the offset, so the simplification distance decides which of them stay.
    const GeomPolygons shape{rect(0, 0, 10, 10), test::circle(12, 5, 4, 90), test::circle(40, 5, 4, 300)};
    struct Case {
        const char* name;
        OffsetOptions options;
        JoinType join;
        double arcGrid, simplifyGrid;
    };
    OffsetOptions scriptDefaults; // what the script native builds with only a delta of 2 mm
    scriptDefaults.delta = 2;
    scriptDefaults.arcTolerance = 0.05;
    scriptDefaults.simplify = 0.03;
    scriptDefaults.tolerance = 0.02;
    OffsetOptions liveTemplate; // points, no fitting: the record defaults apply unchanged
    liveTemplate.delta = 2 * 2.83464567;
    liveTemplate.fitBezier = false;
    OffsetOptions bevelLoose = liveTemplate;
    bevelLoose.joinType = "bevel";
    bevelLoose.delta = -1;
    OffsetOptions tinyTolerance = scriptDefaults; // floors: 0.002 arc, 0.001 simplify
    tinyTolerance.tolerance = 0.001;
    tinyTolerance.joinType = "miter";
    tinyTolerance.miterLimit = 3;
    const Case cases[] = {
        {"script defaults", scriptDefaults, JoinType::Round, 4, 2},
        {"live template", liveTemplate, JoinType::Round, 250, 150},
        {"bevel inset", bevelLoose, JoinType::Bevel, 250, 150},
        {"floors", tinyTolerance, JoinType::Miter, 2, 1},
    };
    for (const Case& c : cases) {
        const OffsetResult r = runOffsetPipeline(shape, c.options);
        const GeomPolygons expected =
            fromScaledPaths(expectedPipeline(shape, c.options.delta * 1000, c.join, c.options.miterLimit,
                                             c.arcGrid, c.simplifyGrid),
                            false);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.contours, expected) << c.name;
        EXPECT_EQ(r.curves.size(), c.options.fitBezier ? r.contours.size() : 0u) << c.name;
    }
}

TEST(OffsetPipeline, BelowThresholdOnlyUnionsAndSimplifies) {
    // Two overlapping squares and a collinear extra point: the union merges them and the
    // simplification drops the collinear point, but nothing moves outwards.
    const GeomPolygons in{{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, rect(5, 5, 15, 15)};
    for (double delta : {0.0005, 0.001, -0.001, 0.0, kNaN}) {
        const OffsetResult r = runOffsetPipeline(in, plain(delta));
        ASSERT_TRUE(r.ok) << delta;
        ASSERT_EQ(r.contours.size(), 1u) << delta;
        EXPECT_EQ(r.contours[0].size(), 8u) << delta;
        EXPECT_DOUBLE_EQ(test::signedArea(r.contours[0]), 175) << delta;
        EXPECT_EQ(r.minX, 0) << delta;
        EXPECT_EQ(r.maxX, 15) << delta;
    }
    // Just above the threshold the outline does grow.
    const OffsetResult r = runOffsetPipeline(in, plain(0.002, "miter"));
    ASSERT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.minX, -0.002);
    EXPECT_DOUBLE_EQ(r.maxX, 15.002);
}

// The whole input counts, not what its union would leave: the union is the first copy.
TEST(OffsetPipeline, InputBeyondTheLimitIsRefusedBeforeTheUnion) {
    const GeomPolygons in{rect(0, 0, 10, 10), rect(0, 0, 10, 10), rect(0, 0, 10, 10)};
    for (double delta : {0.0005, 2.0}) {
        OffsetOptions o = plain(delta, "miter");
        o.limits.maxPoints = 12;
        EXPECT_TRUE(runOffsetPipeline(in, o).ok) << delta;
        o.limits.maxPoints = 11;
        const OffsetResult r = runOffsetPipeline(in, o);
        EXPECT_TRUE(r.tooLarge) << delta;
        expectEmpty(r, "input beyond the limit");
    }
}

TEST(OffsetPipeline, InsetsThatEatEverythingGiveNothing) {
    const GeomPolygons square{rect(0, 0, 10, 10)};
    expectEmpty(runOffsetPipeline(square, plain(-5.5)), "-5.5");
    expectEmpty(runOffsetPipeline(square, plain(-5.001, "miter")), "-5.001");
    const OffsetResult r = runOffsetPipeline(square, plain(-4, "miter"));
    ASSERT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.minX, 4);
    EXPECT_DOUBLE_EQ(r.maxX, 6);

    // Of two shapes only the one wide enough survives.
    const OffsetResult two = runOffsetPipeline({rect(0, 0, 2, 2), rect(10, 0, 20, 10)}, plain(-2, "miter"));
    ASSERT_TRUE(two.ok);
    ASSERT_EQ(two.contours.size(), 1u);
    EXPECT_DOUBLE_EQ(two.minX, 12);
}

TEST(OffsetPipeline, OuterOnlyWithHolesAndIslands) {
    // A frame with a hole and an island inside the hole.
    const GeomPolygons frame{rect(0, 0, 30, 30), test::reversed(rect(5, 5, 25, 25)), rect(10, 10, 20, 20)};
    // A ring whose wall (2 wide) is thinner than twice the inset: the grown hole swallows it.
    const GeomPolygons thinRing{rect(0, 0, 30, 30), test::reversed(rect(2, 2, 28, 28))};
    struct Case {
        const GeomPolygons* input;
        double delta;
        bool outerOnly;
        size_t contours;
        double area;
    };
    const Case cases[] = {
        {&frame, 1, false, 3, 32 * 32 - 18 * 18 + 12 * 12},
        {&frame, 1, true, 1, 32 * 32},
        {&frame, -1, false, 3, 28 * 28 - 22 * 22 + 8 * 8},
        {&frame, -1, true, 1, 28 * 28},
        {&frame, 0, true, 1, 30 * 30},
        // Holes are only dropped before offsetting when growing; an inset keeps them until after.
        {&thinRing, -1.5, true, 0, 0},
        {&thinRing, -1.5, false, 0, 0},
        {&thinRing, 1.5, true, 1, 33 * 33},
    };
    for (const Case& c : cases) {
        OffsetOptions o = plain(c.delta, "miter");
        o.outerOnly = c.outerOnly;
        const OffsetResult r = runOffsetPipeline(*c.input, o);
        if (c.contours == 0) {
            expectEmpty(r, "ring swallowed by its hole");
            continue;
        }
        ASSERT_TRUE(r.ok) << c.delta << c.outerOnly;
        EXPECT_EQ(r.contours.size(), c.contours) << c.delta << " outerOnly " << c.outerOnly;
        EXPECT_DOUBLE_EQ(test::totalSignedArea(r.contours), c.area) << c.delta << c.outerOnly;
    }
}

TEST(OffsetPipeline, FittingOffIgnoresTolerance) {
    const GeomPolygons shape{test::circle(0, 0, 10, 200)};
    OffsetOptions a = plain(1.5);
    a.arcTolerance = 0.25;
    a.simplify = 0.15;
    OffsetOptions b = a;
    b.tolerance = 0.0001;
    const OffsetResult ra = runOffsetPipeline(shape, a);
    const OffsetResult rb = runOffsetPipeline(shape, b);
    ASSERT_TRUE(ra.ok);
    EXPECT_EQ(ra.contours, rb.contours);
    EXPECT_TRUE(ra.curves.empty());

    // With fitting the same tolerance does cap both distances: a finer outline results.
    b.fitBezier = true;
    const OffsetResult fitted = runOffsetPipeline(shape, b);
    ASSERT_TRUE(fitted.ok);
    EXPECT_GT(fitted.contours[0].size(), ra.contours[0].size());
    ASSERT_EQ(fitted.curves.size(), 1u);
}

TEST(OffsetPipeline, FittedCurvesFollowTheirContours) {
    OffsetOptions o;
    o.delta = 2;
    o.arcTolerance = 0.05;
    o.simplify = 0.03;
    o.tolerance = 0.02;
    const OffsetResult r = computeDieCutOffset({test::roundedRect(40, 20, 3, 24)}, o);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.curves.size(), r.contours.size());
    EXPECT_LE(test::largestDeviation(r.curves[0], r.contours[0], true), 0.02);
    EXPECT_LT(r.curves[0].size(), r.contours[0].size() / 4);
    EXPECT_NEAR(r.minX, -2, 1e-3);
    EXPECT_NEAR(r.maxX, 42, 1e-3);
    EXPECT_NEAR(r.minY, -2, 1e-3);
    EXPECT_NEAR(r.maxY, 22, 1e-3);
}

TEST(OffsetPipeline, FlatInputIsCarriedThroughWhereTheClipperGivesNothing) {
    // Three collinear points enclose nothing: the union and the outer-contour extraction both
    // come back empty, and the pipeline must go on with what it had instead of stopping.
    const GeomPolygons flat{{{0, 0}, {5, 0}, {10, 0}}};
    ASSERT_TRUE(Union(toScaledPaths(flat), FillRule::NonZero).empty());
    ASSERT_TRUE(outerContours(toScaledPaths(flat)).empty());
    struct Case {
        double delta;
        bool outerOnly;
        double minX, maxX, minY, maxY;
    };
    const Case cases[] = {
        // The offset of the line grows round ends; the clipper does so whatever the sign.
        {1, false, -1, 11, -1, 1},
        {1, true, -1, 11, -1, 1},
        // Without an offset the line itself comes back; its area of exactly 0 is no hole.
        {0, false, 0, 10, 0, 0},
        {0, true, 0, 10, 0, 0},
    };
    for (const Case& c : cases) {
        OffsetOptions o = plain(c.delta);
        o.outerOnly = c.outerOnly;
        const OffsetResult r = runOffsetPipeline(flat, o);
        ASSERT_TRUE(r.ok) << c.delta << " outerOnly " << c.outerOnly;
        ASSERT_EQ(r.contours.size(), 1u) << c.delta << " outerOnly " << c.outerOnly;
        EXPECT_NEAR(r.minX, c.minX, 0.002) << c.delta << " outerOnly " << c.outerOnly;
        EXPECT_NEAR(r.maxX, c.maxX, 0.002) << c.delta << " outerOnly " << c.outerOnly;
        EXPECT_NEAR(r.minY, c.minY, 0.002) << c.delta << " outerOnly " << c.outerOnly;
        EXPECT_NEAR(r.maxY, c.maxY, 0.002) << c.delta << " outerOnly " << c.outerOnly;
    }
}

TEST(OffsetPipeline, UnusableInputAndDistancesNeverReachTheClipper) {
    const GeomPolygons square{rect(0, 0, 10, 10)};
    expectEmpty(runOffsetPipeline({}, plain(1)), "no polygons");
    expectEmpty(runOffsetPipeline({{{0, 0}, {1, 1}}}, plain(1)), "two points");
    expectEmpty(runOffsetPipeline({{{0, 0}, {kNaN, 0}, {1, 1}}}, plain(1)), "NaN point");
    expectEmpty(runOffsetPipeline({{{0, 0}, {5e9, 0}, {1, 1}}}, plain(1)), "out of range");
    for (double delta : {kInf, -kInf, 2e9, -2e9})
        expectEmpty(runOffsetPipeline(square, plain(delta, "miter")), "huge delta");
    // Infinite or NaN tolerances fall back to the floors instead of reaching the clipper.
    OffsetOptions wild = plain(1);
    wild.fitBezier = true;
    wild.arcTolerance = kNaN;
    wild.simplify = kNaN;
    wild.tolerance = kInf;
    EXPECT_TRUE(runOffsetPipeline(square, wild).ok);
}

TEST(OffsetPipeline, HugeMiterLimitOnANeedleStaysInRange) {
    // A needle a billion units long and a hundred wide, offset by its own length with an
    // unbounded miter limit: an unclamped miter tip would lie about 2e19 grid units out, beyond
    // the 64-bit integer range.
    const GeomPolygons needle{{{0, 0}, {1e9, 0}, {0, 100}}};
    OffsetOptions o = plain(1e9, "miter");
    o.miterLimit = 1e300;
    const OffsetResult r = runOffsetPipeline(needle, o);
    ASSERT_TRUE(r.ok);
    for (double v : {r.minX, r.maxX, r.minY, r.maxY}) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_LE(std::fabs(v), 1e13);
    }
}

} // namespace
} // namespace tesk::geom
