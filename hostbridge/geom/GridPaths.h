#pragma once

#include <clipper2/clipper.h>

#include <cstdint>

#include "geom/GeomTypes.h"

namespace tesk::geom {

// One grid unit is a thousandth of the caller's unit (1 µm for millimetres, 0.001 pt for
// points), so the clipper's exact integer arithmetic works at a precision far below print.
inline constexpr double kGridScale = 1000.0;

// Largest grid coordinate (and offset distance) handed to the clipper. A billion caller units
// (a thousand kilometres in millimetres) is far beyond any artboard, keeps every grid value
// exactly representable in a double, leaves offset results many orders of magnitude inside
// the clipper's own range, and bounds the point count of round joins.
inline constexpr double kMaxGridCoord = 1e12;

// Polygons to the integer grid: paths of fewer than 3 points are skipped; points that are not
// finite or whose grid value would exceed kMaxGridCoord are dropped; coordinates round to the
// nearest grid unit with ties to even; a path must keep 3 points to stay.
Clipper2Lib::Paths64 toScaledPaths(const GeomPolygons& polygons);

// Back from the grid: paths of fewer than 3 points are skipped, and with positiveOnly also
// paths of negative signed area (holes); an area of exactly 0 is kept.
GeomPolygons fromScaledPaths(const Clipper2Lib::Paths64& paths, bool positiveOnly);

} // namespace tesk::geom
