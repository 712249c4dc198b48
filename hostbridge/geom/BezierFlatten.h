#pragma once

#include "geom/GeomTypes.h"

namespace tesk::geom {

// Squared distance from q to the segment a-b (to a itself when the segment has no length).
double segmentDistanceSquared(const GeomPoint& q, const GeomPoint& a, const GeomPoint& b);

// Appends the points approximating the cubic p0-c1-c2-p3 after p0, ending with p3 exactly.
// The caller appends p0 before the first curve of a path; depth is 0 on the outer call.
void flattenCubicBezier(const GeomPoint& p0, const GeomPoint& c1, const GeomPoint& c2, const GeomPoint& p3,
                        double tolerance, std::vector<GeomPoint>& out, int depth);

// The polyline of a Bezier path; a closed path does not repeat its start point at the end.
// Throws GeomTooLarge beyond the limits' points; asks their checkpoint once per segment.
GeomPolygon flattenAnchors(const BezierPath& anchors, bool closed, double tolerance,
                           const GeomLimits& limits = {});

} // namespace tesk::geom
