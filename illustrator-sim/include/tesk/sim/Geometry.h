#pragma once
// Plane geometry of the simulated document: matrices, exact Bézier bounds, flattening.

#include <optional>
#include <vector>

#include "tesk/sdk/types.h"

namespace tesk::sim {

using sdk::PathSegment;
using sdk::RealMatrix;
using sdk::RealPoint;
using sdk::RealRect;

RealMatrix identityMatrix();
// `first`, then `second`.
RealMatrix concat(const RealMatrix& first, const RealMatrix& second);
RealMatrix translation(double tx, double ty);
RealMatrix scaling(double sx, double sy);
RealMatrix rotation(double radians); // counter-clockwise, Y up
std::optional<RealMatrix> inverted(const RealMatrix& m);
RealPoint apply(const RealMatrix& m, RealPoint p);
// Applies only the linear part (for directions).
RealPoint applyLinear(const RealMatrix& m, RealPoint v);
bool isIdentity(const RealMatrix& m, double tolerance = 1e-12);

// Rectangles are kept normalised: left <= right, bottom <= top.
RealRect normalised(const RealRect& r);
RealRect unite(const RealRect& a, const RealRect& b);
RealRect pointRect(RealPoint p);
RealRect include(const RealRect& r, RealPoint p);
// The axis-aligned bounds of a rectangle after a matrix.
RealRect transformedBounds(const RealRect& r, const RealMatrix& m);

// The exact bounds of a path's curves (anchors and the extrema of every cubic), without stroke.
// Empty for a path without segments.
std::optional<RealRect> pathBounds(const std::vector<PathSegment>& segments, bool closed);

// A polygon approximating the path (curves subdivided until flat within `tolerance` points).
std::vector<RealPoint> flattenPath(const std::vector<PathSegment>& segments, bool closed, double tolerance);

// The length of the flattened outline (the closing segment of a closed path included).
double pathLength(const std::vector<PathSegment>& segments, bool closed, double tolerance);
// The signed area of the flattened outline taken as closed: positive counter-clockwise (Y up).
double pathSignedArea(const std::vector<PathSegment>& segments, bool closed);

// A closed rectangle as four corner segments: top left, top right, bottom right, bottom left.
std::vector<PathSegment> rectangleSegments(const RealRect& r);
// A closed ellipse inscribed in the rectangle, four Bézier segments.
std::vector<PathSegment> ellipseSegments(const RealRect& r);

} // namespace tesk::sim
