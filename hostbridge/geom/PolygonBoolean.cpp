#include "geom/PolygonBoolean.h"

#include "geom/AbandonableWork.h"
#include "geom/GridPaths.h"

#include <string>

namespace tesk::geom {

using namespace Clipper2Lib;

namespace {

std::size_t pointCount(const Paths64& paths) {
    std::size_t n = 0;
    for (const Path64& p : paths)
        n += p.size();
    return n;
}

Paths64 clip(const Paths64& a, const Paths64& b, std::string_view operation) {
    Paths64 solution;
    Clipper64 clipper;
    auto clipAgainstB = [&](ClipType type) {
        clipper.AddSubject(a);
        clipper.AddClip(b);
        clipper.Execute(type, FillRule::NonZero, solution);
    };
    if (operation == "union") {
        // A and B as one subject set, so overlaps between and within them merge alike.
        Paths64 subjects = a;
        subjects.insert(subjects.end(), b.begin(), b.end());
        clipper.AddSubject(subjects);
        clipper.Execute(ClipType::Union, FillRule::NonZero, solution);
    } else if (operation == "difference" || operation == "diff" || operation == "subtract") {
        clipAgainstB(ClipType::Difference);
    } else if (operation == "intersection" || operation == "intersect") {
        clipAgainstB(ClipType::Intersection);
    } else if (operation == "xor") {
        clipAgainstB(ClipType::Xor);
    } else {
        clipper.AddSubject(a);
        clipper.Execute(ClipType::Union, FillRule::NonZero, solution);
    }
    return solution;
}

} // namespace

GeomPolygons booleanPolygons(const GeomPolygons& polysA, const GeomPolygons& polysB,
                             std::string_view operation, const GeomLimits& limits) {
    // The clipper's copies lie outside any script's memory limit, and a call left behind at the
    // deadline goes on holding them: the input is judged before it is copied at all.
    limits.check(pointCount(polysA) + pointCount(polysB),
                 "布尔运算输入的点数超过上限：请先简化路径或分批运算");
    Paths64 a = toScaledPaths(polysA);
    Paths64 b = toScaledPaths(polysB);
    if (a.empty()) return {};
    const std::size_t points = pointCount(a) + pointCount(b);
    const Paths64 solution = runAbandonable(
        points, limits.checkpoint,
        [a = std::move(a), b = std::move(b), op = std::string(operation)] { return clip(a, b, op); });
    // Crossing inputs give up to one point per pair of crossing edges, which the clipper offers
    // no way to bound while it works; its result at least goes no further when too large.
    limits.check(pointCount(solution),
                 "布尔运算结果的点数超过上限（相互交叉的边过多）：请减少交叉的路径或分批运算");
    return fromScaledPaths(solution, false);
}

GeomPolygons filledRegions(const GeomPolygons& polygons, bool evenOdd, const GeomLimits& limits) {
    // The offset refuses an input this large by its size before copying it; an object that big
    // alone goes on to that refusal uncopied.
    if (limits.exceeds(pointCount(polygons))) return {};
    Paths64 paths = toScaledPaths(polygons);
    if (paths.empty()) return {};
    const FillRule rule = evenOdd ? FillRule::EvenOdd : FillRule::NonZero;
    const std::size_t points = pointCount(paths);
    const Paths64 regions = runAbandonable(points, limits.checkpoint,
                                           [paths = std::move(paths), rule] { return Union(paths, rule); });
    return fromScaledPaths(regions, false);
}

Paths64 outerContours(const Paths64& paths, const GeomLimits& limits) {
    if (paths.empty()) return {};
    return runAbandonable(pointCount(paths), limits.checkpoint, [paths] {
        Clipper64 clipper;
        clipper.AddSubject(paths);
        PolyTree64 tree;
        Paths64 open;
        if (!clipper.Execute(ClipType::Union, FillRule::NonZero, tree, open)) return paths;
        Paths64 out;
        out.reserve(tree.Count());
        for (size_t i = 0; i < tree.Count(); ++i) {
            const Path64& polygon = tree.Child(i)->Polygon();
            if (polygon.size() >= 3) out.push_back(polygon);
        }
        return out;
    });
}

} // namespace tesk::geom
