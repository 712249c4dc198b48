// Die-cut offset of a 1,000-point rounded star, as a script asks for it (2 mm, round joins,
// curve fitting on), against the bare clipper work it is built on: union, offset and
// simplification of the same polygons with the same parameters. The ratio says what the grid
// conversion, the outer-contour bookkeeping and the curve fitting cost on top.

#include <clipper2/clipper.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "BenchSupport.h"
#include "geom/GridPaths.h"
#include "geom/OffsetPipeline.h"

namespace {

using namespace tesk::geom;
using tesk::bench::medianTime;

// An eight-pointed star with rounded tips and valleys, in millimetres.
GeomPolygon roundedStar(int points) {
    GeomPolygon p;
    p.reserve(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        const double a = 2 * std::numbers::pi * i / points;
        const double r = 30 + 10 * std::cos(8 * a);
        p.push_back({100 + r * std::cos(a), 100 + r * std::sin(a)});
    }
    return p;
}

} // namespace

int main() {
    const GeomPolygons input{roundedStar(1000)};

    // The options geom.offset builds from a bare deltaMm of 2.
    OffsetOptions options;
    options.delta = 2;
    options.arcTolerance = 0.05;
    options.simplify = 0.03;
    options.tolerance = 0.02;
    options.fitBezier = true;
    // What those come to on the grid (fitting caps both tolerances).
    const double d = 2000, arcGrid = 4, simplifyGrid = 2;

    const Clipper2Lib::Paths64 grid = toScaledPaths(input);
    size_t bareContourPoints = 0;
    auto bare = [&] {
        Clipper2Lib::Paths64 p = Clipper2Lib::Union(grid, Clipper2Lib::FillRule::NonZero);
        p = Clipper2Lib::InflatePaths(p, d, Clipper2Lib::JoinType::Round, Clipper2Lib::EndType::Polygon, 2,
                                      arcGrid);
        p = Clipper2Lib::SimplifyPaths(p, simplifyGrid, true);
        bareContourPoints = p.empty() ? 0 : p[0].size();
    };
    OffsetResult result;
    auto pipeline = [&] { result = computeDieCutOffset(input, options); };

    // Warm up both, then interleave the measurements so drift hits both alike.
    bare();
    pipeline();
    const int runs = 31;
    std::vector<double> bareT, pipeT;
    for (int round = 0; round < 5; ++round) {
        bareT.push_back(medianTime(runs, bare));
        pipeT.push_back(medianTime(runs, pipeline));
    }
    std::sort(bareT.begin(), bareT.end());
    std::sort(pipeT.begin(), pipeT.end());
    const double bareS = bareT[bareT.size() / 2];
    const double pipeS = pipeT[pipeT.size() / 2];

    size_t anchors = 0, contourPoints = 0;
    for (const auto& c : result.curves)
        anchors += c.size();
    for (const auto& c : result.contours)
        contourPoints += c.size();
    std::printf(
        "geom_diecut: ratio %.2f (computeDieCutOffset %.3f ms vs bare Clipper2 union+inflate+simplify "
        "%.3f ms on %zu input points; %zu contour points (bare %zu) fitted to %zu anchors; goal <= 2.00)\n",
        pipeS / bareS, pipeS * 1e3, bareS * 1e3, input[0].size(), contourPoints, bareContourPoints, anchors);
    return result.ok ? 0 : 1;
}
