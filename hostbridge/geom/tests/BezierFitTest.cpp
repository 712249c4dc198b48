#include "geom/BezierFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "GeomTestSupport.h"

namespace tesk::geom {
namespace {

using test::rect;

bool hasAnchorAt(const BezierPath& path, GeomPoint p) {
    for (const auto& a : path)
        if (std::hypot(a.p.x - p.x, a.p.y - p.y) < 1e-9) return true;
    return false;
}

TEST(BezierFit, ShortInputBecomesCornerAnchors) {
    struct Case {
        const char* name;
        GeomPolygon points;
        bool closed;
        size_t anchors;
    };
    const Case cases[] = {
        {"empty", {}, true, 0},
        {"one point", {{1, 1}}, false, 1},
        {"open two points", {{0, 0}, {5, 0}}, false, 2},
        {"closed square of four", rect(0, 0, 10, 10), true, 4},
        {"closed with repeated start", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true, 4},
        {"near duplicates ignored", {{0, 0}, {0, 1e-6}, {10, 0}, {10, 1e-6}, {10, 10}, {0, 10}}, true, 4},
        {"non-finite skipped", {{0, 0}, {NAN, 1}, {10, 0}, {10, 10}, {INFINITY, 0}, {0, 10}}, true, 4},
    };
    for (const Case& c : cases) {
        const BezierPath out = fitBezierPath(c.points, 0.02, c.closed);
        ASSERT_EQ(out.size(), c.anchors) << c.name;
        for (const auto& a : out) {
            EXPECT_TRUE(a.corner) << c.name;
            EXPECT_EQ(a.in, a.p) << c.name;
            EXPECT_EQ(a.out, a.p) << c.name;
        }
    }
}

TEST(BezierFit, SquareWithMidpointKeepsStraightSides) {
    const GeomPolygon square{{0, 10}, {0, 0}, {5, 0}, {10, 0}, {10, 10}};
    const BezierPath out = fitBezierPath(square, 0.02, true);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].p, (GeomPoint{0, 10})); // leftmost point, first in order among ties
    for (const auto& a : out) {
        EXPECT_TRUE(a.corner);
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const BezierAnchor& a = out[i];
        const BezierAnchor& b = out[(i + 1) % out.size()];
        // Handles of a straight side lie on the side itself.
        EXPECT_NEAR(test::distToSegment(a.out, a.p, b.p), 0, 1e-12);
        EXPECT_NEAR(test::distToSegment(b.in, a.p, b.p), 0, 1e-12);
    }
    EXPECT_LE(test::largestDeviation(out, square, true), 1e-9);
}

TEST(BezierFit, CircleGivesFewSmoothAnchorsAtItsExtremes) {
    const double r = 10;
    const GeomPolygon c = test::circle(0, 0, r, 720, std::numbers::pi / 7);
    const GeomPolygon exact = test::circle(0, 0, r, 720, 0); // extremes are input points here
    for (const GeomPolygon* input : {&c, &exact}) {
        const BezierPath out = fitBezierPath(*input, 0.02, true);
        ASSERT_GE(out.size(), 4u);
        ASSERT_LE(out.size(), 8u);
        for (const auto& a : out)
            EXPECT_FALSE(a.corner);
        EXPECT_LE(test::largestDeviation(out, *input, true), 0.02);
    }
    const BezierPath out = fitBezierPath(exact, 0.02, true);
    EXPECT_EQ(out[0].p, (GeomPoint{-r, exact[360].y}));
    for (GeomPoint p : {exact[0], exact[180], exact[360], exact[540]})
        EXPECT_TRUE(hasAnchorAt(out, p));
    ASSERT_EQ(out.size(), 4u);
    for (const auto& a : out) {
        // A quarter circle's handles are 0.5523 × the radius long.
        EXPECT_NEAR(std::hypot(a.out.x - a.p.x, a.out.y - a.p.y), 0.5523 * r, 0.01);
        EXPECT_NEAR(std::hypot(a.in.x - a.p.x, a.in.y - a.p.y), 0.5523 * r, 0.01);
    }
}

TEST(BezierFit, RoundedRectanglesStayWithinTolerance) {
    struct Case {
        double w, h, r;
        int arcPoints;
        double tol;
        size_t maxAnchors;
    };
    const Case cases[] = {
        {40, 20, 3, 24, 0.02, 8},
        {100, 60, 10, 90, 0.005, 16},
        {30, 30, 14, 60, 0.05, 16},
        // Arcs of 8 points sag more than the tolerance between their points, so the fit keeps
        // to the polyline there: still within tolerance, but with an anchor on most points.
        {40, 20, 3, 8, 0.02, 32},
    };
    for (const Case& c : cases) {
        const GeomPolygon in = test::roundedRect(c.w, c.h, c.r, c.arcPoints);
        const BezierPath out = fitBezierPath(in, c.tol, true);
        const double dev = test::largestDeviation(out, in, true);
        EXPECT_LE(dev, c.tol) << c.w << "x" << c.h << " r" << c.r;
        EXPECT_LE(out.size(), c.maxAnchors) << c.w << "x" << c.h << " r" << c.r;
    }
}

TEST(BezierFit, LongStraightEdgeMeetsTheCurvesTangentially) {
    // Dense arcs joined by straight sides: every side is one straight segment whose end anchors
    // are smooth, not corners. In the second shape the sides are only about 4.2 times as long as
    // the arc edges beside them, just above the factor that makes an edge stand out.
    struct Case {
        double w, h, r;
        double shortestSide;
        double tol;
    };
    // At the joins the arc's last chord turns by about 2 degrees against the side; for the short
    // sides that turn only counts as a corner of the side under the finer tolerance.
    const Case cases[] = {{40, 20, 3, 14, 0.02}, {8, 8, 3.5, 1, 0.01}};
    for (const Case& c : cases) {
        const GeomPolygon in = test::roundedRect(c.w, c.h, c.r, 24);
        const BezierPath out = fitBezierPath(in, c.tol, true);
        EXPECT_EQ(out.size(), 8u) << c.w;
        int straightSides = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const BezierAnchor& a = out[i];
            const BezierAnchor& b = out[(i + 1) % out.size()];
            EXPECT_FALSE(a.corner) << c.w << " anchor " << i;
            // The sides are axis-parallel; the arcs between them change both coordinates.
            const bool side = std::fabs(a.p.x - b.p.x) < 1e-9 || std::fabs(a.p.y - b.p.y) < 1e-9;
            if (!side) continue;
            ++straightSides;
            EXPECT_GE(std::hypot(b.p.x - a.p.x, b.p.y - a.p.y), c.shortestSide - 1e-9) << c.w;
            EXPECT_NEAR(test::distToSegment(a.out, a.p, b.p), 0, 1e-9) << c.w;
            EXPECT_NEAR(test::distToSegment(b.in, a.p, b.p), 0, 1e-9) << c.w;
        }
        EXPECT_EQ(straightSides, 4) << c.w;
        EXPECT_LE(test::largestDeviation(out, in, true), c.tol) << c.w;
    }
}

TEST(BezierFit, OpenPolylineWithATurn) {
    // Ten unit steps along x, then ten along a direction turned by the given angle. A turn of
    // more than about 19.95 degrees is sharp: the fit breaks there into two straight segments.
    // A gentler turn is smoothed over, which a straight polyline cannot follow within tolerance,
    // so the fit has to split the range into several short pieces.
    struct Case {
        double degrees;
        bool sharp;
    };
    const Case cases[] = {{90, true}, {21, true}, {19, false}, {5, false}};
    for (const Case& c : cases) {
        const double a = c.degrees * std::numbers::pi / 180;
        GeomPolygon in;
        for (int i = 0; i <= 10; ++i)
            in.push_back({static_cast<double>(i), 0});
        for (int i = 1; i <= 10; ++i)
            in.push_back({10 + i * std::cos(a), i * std::sin(a)});
        const BezierPath out = fitBezierPath(in, 0.02, false);
        EXPECT_EQ(out.front().p, in.front()) << c.degrees;
        EXPECT_EQ(out.back().p, in.back()) << c.degrees;
        EXPECT_TRUE(out.front().corner) << c.degrees;
        EXPECT_TRUE(out.back().corner) << c.degrees;
        EXPECT_TRUE(hasAnchorAt(out, {10, 0})) << c.degrees;
        if (c.sharp) {
            ASSERT_EQ(out.size(), 3u) << c.degrees;
            EXPECT_TRUE(out[1].corner) << c.degrees;
        } else {
            EXPECT_GT(out.size(), 3u) << c.degrees;
        }
        EXPECT_LE(test::largestDeviation(out, in, false), 0.02) << c.degrees;
    }
}

TEST(BezierFit, ToleranceBelowFloorCountsAsFloor) {
    // Large enough that one cubic per quarter misses the floor tolerance but not a coarse one.
    const GeomPolygon in = test::circle(3, 4, 100, 2000, 0.3);
    const BezierPath floor = fitBezierPath(in, 0.005, true);
    EXPECT_EQ(fitBezierPath(in, 0.0001, true), floor);
    EXPECT_EQ(fitBezierPath(in, -1, true), floor);
    EXPECT_EQ(fitBezierPath(in, NAN, true), floor);
    const BezierPath coarse = fitBezierPath(in, 0.5, true);
    EXPECT_GT(floor.size(), coarse.size());
    EXPECT_LE(test::largestDeviation(floor, in, true), 0.005);
    EXPECT_LE(test::largestDeviation(coarse, in, true), 0.5);
}

TEST(BezierFit, TangentsOfUnevenSamplesFollowTheCurve) {
    // Samples of a circle alternately 0.5 and 1.5 degrees apart. Weighting each edge direction
    // by the other edge's length gives the circle's own tangent at every sample, so every handle
    // of a fitted curve is exactly perpendicular to the radius; the opposite weighting would tilt
    // it by a quarter degree.
    const double r = 10;
    const GeomPoint centre{3, -2};
    struct Case {
        const char* name;
        double fromDeg, toDeg;
        bool closed;
    };
    const Case cases[] = {{"closed circle", 0, 360, true}, {"open arc", 20, 200, false}};
    for (const Case& c : cases) {
        GeomPolygon in;
        double deg = c.fromDeg;
        for (int i = 0; deg < c.toDeg - 1e-9; ++i) {
            const double a = deg * std::numbers::pi / 180;
            in.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
            deg += i % 2 == 0 ? 0.5 : 1.5;
        }
        const BezierPath out = fitBezierPath(in, 0.02, c.closed);
        ASSERT_GE(out.size(), c.closed ? 4u : 3u) << c.name;
        int handles = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            // The ends of an open path take the direction of their single edge.
            if (!c.closed && (i == 0 || i + 1 == out.size())) continue;
            const BezierAnchor& a = out[i];
            const double rx = (a.p.x - centre.x) / r, ry = (a.p.y - centre.y) / r;
            for (const GeomPoint& h : {a.in, a.out}) {
                const double len = std::hypot(h.x - a.p.x, h.y - a.p.y);
                if (len < 1e-9) continue;
                ++handles;
                EXPECT_NEAR(((h.x - a.p.x) * rx + (h.y - a.p.y) * ry) / len, 0, 1e-9)
                    << c.name << " anchor " << i;
            }
            EXPECT_FALSE(a.corner) << c.name << " anchor " << i;
        }
        EXPECT_GE(handles, 2) << c.name;
        EXPECT_LE(test::largestDeviation(out, in, c.closed), 0.02) << c.name;
    }
}

TEST(BezierFit, TooFewBreaksAddTwoAtThirds) {
    // A thin lens between two shallow arcs from (0, 0) to (10, 10): its tips are its only
    // breaks (each tip is leftmost and lowest, or rightmost and highest, and sharp). Two more
    // breaks are set at a third and two thirds of the points, so the outline gets four anchors
    // where the two arcs alone would fit with one cubic each.
    const int perArc = 60;
    const double sagitta = 1;
    const double half = std::hypot(10, 10) / 2;
    const double radius = (half * half + sagitta * sagitta) / (2 * sagitta);
    const double span = std::asin(half / radius); // half the angle each arc covers
    GeomPolygon in;
    for (int side = 0; side < 2; ++side) {
        // Below the diagonal from (0, 0) to (10, 10), then above it back again.
        const double nx = side == 0 ? std::sqrt(0.5) : -std::sqrt(0.5), ny = -nx;
        const GeomPoint centre{5 - nx * (radius - sagitta), 5 - ny * (radius - sagitta)};
        const double base = std::atan2(ny, nx);
        for (int i = 0; i < perArc; ++i) {
            const double a = base - span + 2 * span * i / perArc;
            in.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
        }
    }
    ASSERT_NEAR(in[0].x, 0, 1e-9);
    ASSERT_NEAR(in[perArc].x, 10, 1e-9);
    const size_t n = in.size();
    const BezierPath out = fitBezierPath(in, 0.02, true);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].p, in[0]);
    EXPECT_EQ(out[1].p, in[n / 3]);
    EXPECT_EQ(out[2].p, in[perArc]);
    EXPECT_EQ(out[3].p, in[2 * n / 3]);
    EXPECT_TRUE(out[0].corner);
    EXPECT_FALSE(out[1].corner);
    EXPECT_TRUE(out[2].corner);
    EXPECT_FALSE(out[3].corner);
    EXPECT_LE(test::largestDeviation(out, in, true), 0.02);
}

TEST(BezierFit, FirstClosedAnchorIsTheLeftmostPoint) {
    GeomPolygon in = test::circle(0, 0, 10, 100);
    std::rotate(in.begin(), in.begin() + 13, in.end());
    const BezierPath out = fitBezierPath(in, 0.02, true);
    EXPECT_EQ(out[0].p, in[37]);
    EXPECT_EQ(in[37].x, -10);
}

} // namespace
} // namespace tesk::geom
