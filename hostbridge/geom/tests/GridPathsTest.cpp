/*
 * Checks both directions of the conversion between floating-point polygons and Clipper2's integer
 * paths, where one unit is 1000 grid steps. On the way in, coordinates are scaled and rounded,
 * unusable points are dropped, and paths left with fewer than three points go after them. On the
 * way back, coordinates are divided, short paths are dropped and, on request, paths of negative
 * area too.
 */
#include "geom/GridPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GeomTestSupport.h"

namespace tesk::geom {
namespace {

using Clipper2Lib::Path64;
using Clipper2Lib::Paths64;
using Clipper2Lib::Point64;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GridPaths, RoundsHalvesToEven) {
    struct Case {
        double value;
        int64_t grid;
    };
    // 0.0025 scales to 2.5 and must give 2, while 0.0035 scales to 3.5 and gives 4; rounding
    // halves away from zero would turn the first into 3.
    const Case cases[] = {
        {1.0005, 1000}, {1.0015, 1002}, {-1.0005, -1000}, {0.0025, 2},
        {0.0035, 4},    {2.0004, 2000}, {-0.0006, -1},    {12.3456789, 12346},
    };
    for (const Case& c : cases) {
        // The two fixed points bring the path to three, so it survives the length check and
        // out[0][0] exists.
        const Paths64 out = toScaledPaths({{{c.value, c.value}, {5, 0}, {5, 5}}});
        ASSERT_EQ(out.size(), 1u) << c.value;
        EXPECT_EQ(out[0][0].x, c.grid) << c.value;
        EXPECT_EQ(out[0][0].y, c.grid) << c.value;
    }
}

TEST(GridPaths, DropsUnusablePointsAndShortPaths) {
    struct Case {
        const char* name;
        GeomPolygons input;
        size_t paths;
        size_t firstSize;
    };
    const double far = 2e9; // beyond the accepted billion units
    // The length check counts the points that remain: four minus one leaves a valid triangle,
    // three minus one leaves nothing. The limit of 1e9 itself is accepted.
    const Case cases[] = {
        {"two points", {{{0, 0}, {1, 1}}}, 0, 0},
        {"NaN drops one point of four", {{{0, 0}, {kNaN, 1}, {1, 0}, {1, 1}}}, 1, 3},
        {"triangle losing a NaN point vanishes", {{{0, 0}, {1, kNaN}, {1, 1}}}, 0, 0},
        {"infinite coordinate", {{{0, 0}, {kInf, 0}, {1, 1}}}, 0, 0},
        {"out of range coordinate", {{{0, 0}, {far, 0}, {1, 1}, {0, 1}}}, 1, 3},
        {"beyond double range after scaling", {{{0, 0}, {1e307, 0}, {1, 1}, {0, 1}}}, 1, 3},
        {"at the edge of the range", {{{0, 0}, {1e9, 0}, {1, 1}}}, 1, 3},
    };
    for (const Case& c : cases) {
        const Paths64 out = toScaledPaths(c.input);
        ASSERT_EQ(out.size(), c.paths) << c.name;
        if (c.paths > 0) {
            EXPECT_EQ(out[0].size(), c.firstSize) << c.name;
        }
    }
}

TEST(GridPaths, KeepsOrderAndRoundingDuplicates) {
    // 0.0001 and 0.0002 both round to grid 0: consecutive duplicates stay.
    const Paths64 out = toScaledPaths({{{0.0001, 0}, {0.0002, 0}, {1, 0}, {1, 1}}, test::rect(5, 5, 6, 6)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (Path64{{0, 0}, {0, 0}, {1000, 0}, {1000, 1000}}));
    EXPECT_EQ(out[1][0], Point64(5000, 5000));
}

TEST(GridPaths, FromGridSkipsHolesOnlyWhenAsked) {
    const Path64 outer{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    const Path64 hole{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    const Path64 flat{{0, 0}, {1000, 0}, {2000, 0}};
    const Path64 shortPath{{0, 0}, {1, 1}};
    const Paths64 in{outer, hole, flat, shortPath};

    // Only the two-point path goes here; the reversed square keeps its direction and so its area
    // of -1.
    const GeomPolygons all = fromScaledPaths(in, false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], test::rect(0, 0, 1, 1));
    EXPECT_DOUBLE_EQ(test::signedArea(all[1]), -1.0);

    const GeomPolygons positive = fromScaledPaths(in, true);
    ASSERT_EQ(positive.size(), 2u); // the zero-area path stays
    EXPECT_EQ(positive[0], test::rect(0, 0, 1, 1));
    EXPECT_EQ(positive[1].size(), 3u);
}

TEST(GridPaths, FromGridDividesWithoutRounding) {
    const GeomPolygons out = fromScaledPaths({{{1, 2}, {1001, 3}, {7, 999999}}}, false);
    ASSERT_EQ(out.size(), 1u);
    // Exact equality is meant: the result has to be the quotient by 1000, without an intermediate
    // step that changes the last bit.
    EXPECT_EQ(out[0][0].x, 1 / 1000.0);
    EXPECT_EQ(out[0][1].y, 3 / 1000.0);
    EXPECT_EQ(out[0][2].y, 999999 / 1000.0);
}

} // namespace
} // namespace tesk::geom
