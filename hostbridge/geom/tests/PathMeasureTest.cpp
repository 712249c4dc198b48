/*
 * Checks two measurements with values worked out by hand: dividePath, which places samples along a
 * Bezier path by count or by step, and measurePolygons, which sums area, length and bounds over
 * contours. Most paths are built from corner anchors, so their segments are straight and
 * distances, tangents and angles are known exactly. A half circle covers real curves, with
 * tolerances for flattening.
 */
#include "geom/PathMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "GeomTestSupport.h"

namespace tesk::geom {
namespace {

// Both handles lie on the point itself, so the segment between two such anchors is a straight
// line.
BezierAnchor corner(double x, double y) {
    return {{x, y}, {x, y}, {x, y}, true};
}

BezierPath cornerPath(const GeomPolygon& pts) {
    BezierPath path;
    for (const auto& p : pts)
        path.push_back(corner(p.x, p.y));
    return path;
}

// Its length is 40 when closed and 30 when open, because the edge from (0, 10) back to (0, 0)
// exists only in the closed path.
const BezierPath kSquare = cornerPath(test::rect(0, 0, 10, 10));

// Ten parts of an open path need eleven samples, since both ends are included.
TEST(DividePath, OpenLineInTenParts) {
    const auto samples = dividePath({corner(0, 0), corner(10, 0)}, false, 10, 0);
    ASSERT_EQ(samples.size(), 11u);
    for (int i = 0; i <= 10; ++i) {
        const PathSample& s = samples[static_cast<size_t>(i)];
        EXPECT_DOUBLE_EQ(s.x, i);
        EXPECT_DOUBLE_EQ(s.y, 0);
        EXPECT_DOUBLE_EQ(s.tx, 1);
        EXPECT_DOUBLE_EQ(s.ty, 0);
        EXPECT_DOUBLE_EQ(s.angleDeg, 0);
        EXPECT_DOUBLE_EQ(s.distanceMm, i);
    }
}

TEST(DividePath, ClosedSquareSamplesSitOnCorners) {
    struct Case {
        const char* name;
        bool closed;
        int32_t count;
        double step;
    };
    // Both cases divide a perimeter of 40 into four parts. A closed path gets no sample at
    // distance 40, which would repeat the one at 0.
    const Case cases[] = {{"count 4", true, 4, 0}, {"step 10", true, 0, 10}};
    for (const Case& c : cases) {
        const auto s = dividePath(kSquare, c.closed, c.count, c.step);
        ASSERT_EQ(s.size(), 4u) << c.name;
        const double xs[] = {0, 10, 10, 0}, ys[] = {0, 0, 10, 10};
        // The first sample carries the first edge's tangent, the others that of the edge ending there.
        const double txs[] = {1, 1, 0, -1}, tys[] = {0, 0, 1, 0}, angles[] = {0, 0, 90, 180};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(s[i].x, xs[i]) << c.name << i;
            EXPECT_DOUBLE_EQ(s[i].y, ys[i]) << c.name << i;
            EXPECT_DOUBLE_EQ(s[i].tx, txs[i]) << c.name << i;
            EXPECT_DOUBLE_EQ(s[i].ty, tys[i]) << c.name << i;
            EXPECT_DOUBLE_EQ(s[i].angleDeg, angles[i]) << c.name << i;
            EXPECT_DOUBLE_EQ(s[i].distanceMm, 10.0 * static_cast<double>(i)) << c.name << i;
        }
    }
}

TEST(DividePath, SampleDistances) {
    const BezierPath line{corner(0, 0), corner(10, 0)};
    const BezierPath tinyLine{corner(0, 0), corner(1, 0)};
    struct Case {
        const char* name;
        BezierPath path;
        bool closed;
        int32_t count;
        double step;
        std::vector<double> distances;
    };
    // A usable step takes precedence over the count: step 3 with count 10 gives 0, 3, 6 and 9, and
    // 12 would lie past the end at 10. A step of 1e-6 is too small to be used, so count 2 decides.
    // A count below 1 is raised to 1.
    const Case cases[] = {
        {"open square, step 10", kSquare, false, 0, 10, {0, 10, 20, 30}},
        {"step 3 leaves the end out", line, false, 10, 3, {0, 3, 6, 9}},
        {"count 0 counts as 1, open", line, false, 0, 0, {0, 10}},
        {"negative count, open", line, false, -5, 0, {0, 10}},
        {"count 0, closed", kSquare, true, 0, 0, {0}},
        {"tiny step is division", line, false, 2, 1e-6, {0, 5, 10}},
        {"closed step 15", kSquare, true, 0, 15, {0, 15, 30}},
    };
    for (const Case& c : cases) {
        const auto s = dividePath(c.path, c.closed, c.count, c.step);
        ASSERT_EQ(s.size(), c.distances.size()) << c.name;
        for (size_t i = 0; i < s.size(); ++i)
            EXPECT_DOUBLE_EQ(s[i].distanceMm, c.distances[i]) << c.name;
    }
    // Output stops at 20000 parts, that is 20001 samples. Here the count of 25000 is cut; on the
    // next line a step of 1e-5 over length 1 would otherwise ask for 100001 samples.
    EXPECT_EQ(dividePath(line, false, 25000, 0).size(), 20001u);
    EXPECT_EQ(dividePath(tinyLine, false, 10, 1e-5).size(), 20001u);
    // With a step, the cap shortens the covered stretch and leaves the step as it was: the last
    // sample lies at 0.2, far from the end at 10.
    EXPECT_EQ(dividePath(line, false, 10, 1e-5).back().distanceMm, 20000 * 1e-5);
}

// A path without length has no direction to report, so fewer than two anchors, or anchors that all
// coincide, give an empty list whether closed or open.
TEST(DividePath, DegenerateInput) {
    EXPECT_TRUE(dividePath({}, false, 10, 0).empty());
    EXPECT_TRUE(dividePath({corner(1, 1)}, true, 10, 0).empty());
    EXPECT_TRUE(dividePath({corner(1, 1), corner(1, 1), corner(1, 1)}, true, 10, 0).empty());
    EXPECT_TRUE(dividePath({corner(1, 1), corner(1, 1)}, false, 10, 0).empty());
}

TEST(DividePath, DownwardEdgeAndCurves) {
    const auto down = dividePath({corner(0, 0), corner(0, -4)}, false, 2, 0);
    ASSERT_EQ(down.size(), 3u);
    EXPECT_DOUBLE_EQ(down[1].tx, 0);
    EXPECT_DOUBLE_EQ(down[1].ty, -1);
    EXPECT_DOUBLE_EQ(down[1].angleDeg, -90);
    EXPECT_DOUBLE_EQ(down[1].y, -2);

    // A half circle of radius 10 as one cubic pair: arc length 10π, samples on the circle.
    const double k = 0.5523 * 10;
    // Each anchor gives its point, the handle towards the previous segment and the handle towards
    // the next. A handle of about 0.5523 times the radius is the usual way to approximate a
    // quarter circle with one cubic.
    const BezierPath half{{{10, 0}, {10, 0}, {10, k}, true},
                          {{0, 10}, {k, 10}, {-k, 10}, false},
                          {{-10, 0}, {-10, k}, {-10, 0}, true}};
    const auto s = dividePath(half, false, 8, 0);
    ASSERT_EQ(s.size(), 9u);
    EXPECT_NEAR(s.back().distanceMm, 10 * std::numbers::pi, 0.01);
    // On a circle around the origin the tangent is perpendicular to the position, so their dot
    // product is the radius times the sine of the error: 10 * sin(6°) is about 1.05, just within
    // the 1.1 allowed.
    for (const auto& p : s) {
        EXPECT_NEAR(std::hypot(p.x, p.y), 10, 0.05);
        EXPECT_NEAR(std::hypot(p.tx, p.ty), 1, 1e-12);
        // The tangent is that of the flattened chord, up to about 6 degrees off the true one at
        // a flattening tolerance of 0.05 on this radius.
        EXPECT_NEAR(p.x * p.tx + p.y * p.ty, 0, 1.1);
    }
    // Sample 4 of 8 is the top of the arc, where the path runs towards negative x. The angle may
    // come out near 180 or near -180, hence the absolute value.
    EXPECT_NEAR(s[4].x, 0, 0.01);
    EXPECT_NEAR(std::fabs(s[4].angleDeg), 180, 6);
}

TEST(MeasurePolygons, HandComputedValues) {
    struct Case {
        const char* name;
        GeomPolygons polys;
        bool closed;
        int32_t count;
        double area, length, minX, maxX, minY, maxY;
    };
    // Areas are summed as absolute values, so the hole gives 100 + 4 = 104 and 40 + 8 = 48 of
    // length. A closed pair of points is walked there and back, 5 + 5 = 10. A single point neither
    // counts nor widens the bounds, and without a countable contour every result is 0.
    const Case cases[] = {
        {"unit square closed", {test::rect(0, 0, 1, 1)}, true, 1, 1, 4, 0, 1, 0, 1},
        {"unit square open", {test::rect(0, 0, 1, 1)}, false, 1, 0, 3, 0, 1, 0, 1},
        {"hole adds",
         {test::rect(0, 0, 10, 10), test::reversed(test::rect(4, 4, 6, 6))},
         true,
         2,
         104,
         48,
         0,
         10,
         0,
         10},
        {"two points closed", {{{0, 0}, {3, 4}}}, true, 1, 0, 10, 0, 3, 0, 4},
        {"one point ignored",
         {{{50, 50}}, {{{-1, -2}, {1, -2}, {0, 2}}}},
         true,
         1,
         4,
         2 + 2 * std::hypot(1, 4),
         -1,
         1,
         -2,
         2},
        {"nothing", {}, true, 0, 0, 0, 0, 0, 0, 0},
        {"only a point", {{{7, 7}}}, true, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PolygonMeasure m = measurePolygons(c.polys, c.closed);
        EXPECT_EQ(m.contourCount, c.count) << c.name;
        EXPECT_DOUBLE_EQ(m.totalArea, c.area) << c.name;
        EXPECT_DOUBLE_EQ(m.totalLength, c.length) << c.name;
        EXPECT_DOUBLE_EQ(m.minX, c.minX) << c.name;
        EXPECT_DOUBLE_EQ(m.maxX, c.maxX) << c.name;
        EXPECT_DOUBLE_EQ(m.minY, c.minY) << c.name;
        EXPECT_DOUBLE_EQ(m.maxY, c.maxY) << c.name;
    }
}

} // namespace
} // namespace tesk::geom
