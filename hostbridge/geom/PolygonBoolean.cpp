#include "geom/PolygonBoolean.h"

#include "geom/GridPaths.h"

namespace tesk::geom {

using namespace Clipper2Lib;

GeomPolygons booleanPolygons(const GeomPolygons& polysA, const GeomPolygons& polysB,
                             std::string_view operation) {
    Paths64 a = toScaledPaths(polysA);
    Paths64 b = toScaledPaths(polysB);
    if (a.empty()) return {};

    Paths64 solution;
    Clipper64 clipper;
    auto clipAgainstB = [&](ClipType type) {
        clipper.AddSubject(a);
        clipper.AddClip(b);
        clipper.Execute(type, FillRule::NonZero, solution);
    };
    if (operation == "union") {
        // A and B as one subject set, so overlaps between and within them merge alike.
        Paths64 subjects = std::move(a);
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
    return fromScaledPaths(solution, false);
}

Paths64 outerContours(const Paths64& paths) {
    if (paths.empty()) return {};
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
}

} // namespace tesk::geom
