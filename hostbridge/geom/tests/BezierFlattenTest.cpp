/*
 * Pins down how cubic curves become polylines, from a single curve up to whole anchor paths. The
 * single-curve flattener appends to the caller's vector and leaves out the start point, so a test
 * that needs the full polyline seeds it with the start. Anchor paths are checked on top of that,
 * for closing, for very short input and for the tolerance floor. Expected values are exact where
 * the input allows it, otherwise distances are held to the tolerance.
 */
#include "geom/BezierFlatten.h"

#include <gtest/gtest.h>

#include <limits>

#include "GeomTestSupport.h"

namespace tesk::geom {
namespace {

TEST(BezierFlatten, FlatCurvesAppendOnlyTheEnd) {
    struct Case {
        const char* name;
        GeomPoint p0, c1, c2, p3;
        double tolerance;
    };
    // Each row has to stop before the first split. In the third the controls lie 0.009 off the
    // chord, just under the tolerance of 0.01.
    const Case cases[] = {
        {"controls on the chord", {0, 0}, {3, 0}, {7, 0}, {10, 0}, 0.01},
        {"controls on the ends", {0, 0}, {0, 0}, {10, 5}, {10, 5}, 0.01},
        {"within tolerance", {0, 0}, {3, 0.009}, {7, -0.009}, {10, 0}, 0.01},
        // No distance is farther than a tolerance that is not a number.
        {"NaN tolerance", {0, 0}, {0, 10}, {10, 10}, {10, 0}, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        std::vector<GeomPoint> out;
        flattenCubicBezier(c.p0, c.c1, c.c2, c.p3, c.tolerance, out, 0);
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0], c.p3) << c.name;
    }
}

TEST(BezierFlatten, StaysWithinToleranceOfTheCurve) {
    // The handles are 0.5523 × the radius of 10, so c1 is 5.523 up from p0 and c2 is 10 - 5.523 =
    // 4.477 along x.
    const GeomPoint p0{0, 0}, c1{0, 5.523}, c2{4.477, 10}, p3{10, 10}; // a quarter circle
    for (double tol : {0.5, 0.05, 0.005}) {
        std::vector<GeomPoint> out{p0};
        flattenCubicBezier(p0, c1, c2, p3, tol, out, 0);
        EXPECT_EQ(out.back(), p3);
        EXPECT_GT(out.size(), 2u);
        // Sampling the curve and measuring to the polyline catches chords that cut a bend, which
        // checking the output points alone would miss.
        for (int i = 0; i <= 200; ++i) {
            const GeomPoint q = test::cubicAt(p0, c1, c2, p3, i / 200.0);
            EXPECT_LE(test::distToPolyline(q, out, false), tol) << tol << " at " << i;
        }
    }
}

TEST(BezierFlatten, DepthLimitBoundsEvenNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<GeomPoint> out;
    flattenCubicBezier({0, 0}, {nan, 0}, {5, 5}, {10, 0}, 0.01, out, 0);
    // Splitting in halves down to the limit gives 2^9 = 512 pieces with one end point each.
    EXPECT_EQ(out.size(), 512u);
    EXPECT_EQ(out.back(), (GeomPoint{10, 0}));
    // Without this the next call would append to the 512 points already there.
    out.clear();
    flattenCubicBezier({0, 0}, {0, 1e6}, {10, -1e6}, {10, 0}, 1e-9, out, 0);
    EXPECT_EQ(out.size(), 512u);
}

TEST(BezierFlatten, SegmentDistance) {
    struct Case {
        GeomPoint q, a, b;
        double expected;
    };
    // Expected values are squared: beyond the start, 3² + 4² = 25; for the degenerate segment, 2²
    // + 3² = 13.
    const Case cases[] = {
        {{5, 3}, {0, 0}, {10, 0}, 9},   // above the middle
        {{-3, 4}, {0, 0}, {10, 0}, 25}, // beyond the start
        {{13, 4}, {0, 0}, {10, 0}, 25}, // beyond the end
        {{3, 4}, {1, 1}, {1, 1}, 13},   // degenerate segment
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(segmentDistanceSquared(c.q, c.a, c.b), c.expected);
}

TEST(BezierFlatten, AnchorPaths) {
    const auto corner = [](double x, double y) { return BezierAnchor{{x, y}, {x, y}, {x, y}, true}; };
    // Both ways give four points: closed, four sides less the repeated start; open, the start plus
    // three sides.
    const BezierPath square{corner(0, 0), corner(10, 0), corner(10, 10), corner(0, 10)};
    // Closed: four points, the return to the start is not repeated.
    EXPECT_EQ(flattenAnchors(square, true, 0.05), test::rect(0, 0, 10, 10));
    // Open: the last segment is left out.
    EXPECT_EQ(flattenAnchors(square, false, 0.05).size(), 4u);
    EXPECT_EQ(flattenAnchors({corner(3, 4)}, false, 0.05), (GeomPolygon{{3, 4}}));
    EXPECT_TRUE(flattenAnchors({}, true, 0.05).empty());

    // A circle of four smooth anchors flattens within tolerance, never below the 0.01 floor.
    const double k = 0.5523 * 10;
    const BezierPath circle{{{10, 0}, {10, -k}, {10, k}, false},
                            {{0, 10}, {k, 10}, {-k, 10}, false},
                            {{-10, 0}, {-10, k}, {-10, -k}, false},
                            {{0, -10}, {-k, -10}, {k, -10}, false}};
    const GeomPolygon coarse = flattenAnchors(circle, true, 0.05);
    const GeomPolygon floored = flattenAnchors(circle, true, 1e-9);
    EXPECT_EQ(floored, flattenAnchors(circle, true, 0.01));
    EXPECT_GT(floored.size(), coarse.size());
    EXPECT_NE(coarse.back(), coarse.front());
    for (const GeomPoint& p : coarse)
        EXPECT_NEAR(std::hypot(p.x, p.y), 10, 0.05);
}

} // namespace
} // namespace tesk::geom
