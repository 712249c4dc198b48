#include "geom/GridPaths.h"

#include <cmath>

namespace tesk::geom {

namespace {

// Rounds to the grid with the default rounding mode (ties to even). A value that is not
// finite or leaves the accepted range has no grid value: feeding it on would either wrap to
// an arbitrary integer or overflow inside the clipper.
bool toGrid(double v, int64_t& out) {
    const double scaled = std::nearbyint(v * kGridScale);
    if (!(std::fabs(scaled) <= kMaxGridCoord)) return false;
    out = static_cast<int64_t>(scaled);
    return true;
}

} // namespace

Clipper2Lib::Paths64 toScaledPaths(const GeomPolygons& polygons) {
    Clipper2Lib::Paths64 out;
    out.reserve(polygons.size());
    for (const GeomPolygon& poly : polygons) {
        if (poly.size() < 3) continue;
        Clipper2Lib::Path64 path;
        path.reserve(poly.size());
        for (const GeomPoint& pt : poly) {
            int64_t x = 0;
            int64_t y = 0;
            if (!toGrid(pt.x, x) || !toGrid(pt.y, y)) continue;
            path.emplace_back(x, y);
        }
        if (path.size() >= 3) out.push_back(std::move(path));
    }
    return out;
}

GeomPolygons fromScaledPaths(const Clipper2Lib::Paths64& paths, bool positiveOnly) {
    GeomPolygons out;
    out.reserve(paths.size());
    for (const Clipper2Lib::Path64& path : paths) {
        if (path.size() < 3) continue;
        if (positiveOnly && Clipper2Lib::Area(path) < 0) continue;
        GeomPolygon poly;
        poly.reserve(path.size());
        for (const Clipper2Lib::Point64& pt : path)
            poly.push_back({static_cast<double>(pt.x) / kGridScale, static_cast<double>(pt.y) / kGridScale});
        out.push_back(std::move(poly));
    }
    return out;
}

} // namespace tesk::geom
