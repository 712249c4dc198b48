#pragma once

#include <clipper2/clipper.h>

#include <string_view>

#include "geom/GeomTypes.h"

namespace tesk::geom {

// Boolean of two polygon sets under the non-zero fill rule. Names are compared exactly:
// "union", "difference"/"diff"/"subtract", "intersection"/"intersect", "xor"; any other name
// gives the union of polysA alone. An empty polysA gives an empty result for every name.
// Holes stay in the result with negative signed area (y up). `limits.checkpoint` may abandon a
// large call (see AbandonableWork).
GeomPolygons booleanPolygons(const GeomPolygons& polysA, const GeomPolygons& polysB,
                             std::string_view operation, const GeomLimits& limits = {});

// The region a set of polygons fills as one shape under the even-odd or the non-zero rule, as
// outlines with positive signed area and holes with negative area (y up), whichever way round
// each polygon was drawn. Like the offset's own union, a large call may be abandoned by
// `limits.checkpoint`, and an input beyond `limits.maxPoints` is not copied at all: nothing comes
// back, as for polygons that enclose nothing.
GeomPolygons filledRegions(const GeomPolygons& polygons, bool evenOdd, const GeomLimits& limits = {});

// The outermost polygons of a set of grid paths (their holes and what sits in the holes are
// dropped). When the clipper fails, the input comes back unchanged.
Clipper2Lib::Paths64 outerContours(const Clipper2Lib::Paths64& paths, const GeomLimits& limits = {});

} // namespace tesk::geom
