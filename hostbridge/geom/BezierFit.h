#pragma once

#include "geom/GeomTypes.h"

namespace tesk::geom {

// Fits a few smooth cubic segments to a polyline, each within `tolerance` of the points it
// covers (tolerances below 0.005 count as 0.005). A closed result starts at the leftmost input
// point; an open one runs from the first point to the last. Too short or degenerate input
// comes back as one corner anchor per point.
// `checkpoint`, when set, is asked as the fit goes and may throw to abandon it.
BezierPath fitBezierPath(const GeomPolygon& points, double tolerance, bool closed,
                         const std::function<void()>& checkpoint = {});

} // namespace tesk::geom
