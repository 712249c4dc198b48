#pragma once

#include <cstdint>
#include <vector>

#include "geom/GeomTypes.h"

namespace tesk::geom {

struct PathSample {
    double x = 0.0;
    double y = 0.0;
    double tx = 0.0; // unit tangent; 0, 0 on a degenerate edge
    double ty = 0.0;
    double angleDeg = 0.0;   // direction of the tangent, -180 to 180, 0 along +x
    double distanceMm = 0.0; // arc length from the start of the path
};

struct PolygonMeasure {
    int32_t contourCount = 0;
    double totalArea = 0.0;
    double totalLength = 0.0;
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
};

// Samples a Bezier path at equal arc-length intervals: `step` apart when it is above 1e-6,
// otherwise in `count` divisions (held within 1 to 20000). A closed path is not sampled again
// at its end, which coincides with its start.
// The path is flattened first: GeomTooLarge beyond the limits' points.
std::vector<PathSample> dividePath(const BezierPath& anchors, bool closed, int32_t count, double step,
                                   const GeomLimits& limits = {});

// Number of polygons (of at least 2 points), their summed absolute areas when closed, summed
// perimeters and common bounds.
PolygonMeasure measurePolygons(const GeomPolygons& polygons, bool closed);

} // namespace tesk::geom
