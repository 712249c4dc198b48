#pragma once
// Routines shared by the natives that measure the selection and draw paths: the selection
// bounds, objects of one type inside the selection, polyline and Bézier path creation with a
// print style, and the visible outline of an object as polygons.

#include <optional>
#include <string>
#include <vector>

#include "doc/DocApiFrame.h"
#include "doc/DocSuites.h"
#include "geom/GeomTypes.h"

namespace tesk::bridge {

// The most anchors one path is given: the host counts a path's segments in 16 bits, and every
// native that writes or reads a path's segments stops here.
inline constexpr std::size_t kMaxWrittenSegments = 30000;

// The union of the clip-aware bounds of the selected objects; `count` (when given) is the
// number of selected objects. False when no selected object has bounds.
bool getSelectionBoundsPt(const HostSuites* s, sdk::RealRect* out, int* count);

// Appends `art` when it has type `type`, else searches groups and compound paths (depth 32).
void collectArtOfType(const HostSuites* s, ArtHandle art, std::int16_t type, ArtList& out, int depth);

// How a new path is painted.
struct NewPathStyle {
    std::string strokeSpot;              // spot colour of the stroke (found or created) when not empty
    std::optional<CmykValue> strokeCmyk; // process stroke colour
    std::optional<CmykValue> fillCmyk;   // process fill colour; no fill without it
    double strokeWidthPt = 1;
    bool overprint = false;
};

// A new path on top of the layer `layerName` (found or created, made visible and editable).
// False when a suite is missing, fewer than 2 points are given or the host refuses the path;
// at most 30,000 points are written.
bool createPolylinePath(const HostSuites* s, const std::string& layerName,
                        const std::vector<geom::GeomPoint>& points, bool closed, const NewPathStyle& style,
                        ArtHandle* out);
bool createBezierPath(const HostSuites* s, const std::string& layerName, const geom::BezierPath& segments,
                      bool closed, const NewPathStyle& style, ArtHandle* out);

// The polygon of one path in points, its curves flattened within a quarter point; an open path
// is read as closed.
void pathContour(const HostSuites* s, ArtHandle path, geom::GeomPolygons& out);

// The outline offset unions every object's polygons under the non-zero rule, where the way each
// was drawn decides what counts as inside. These append an object as the region it shows
// filled, as outlines and holes (a polygon that encloses nothing, as it is): a path drawn the
// other way round then punches no hole into another, and a compound path keeps just the holes
// its own fill rule shows. The union that gives the region is a clipper call like the offset's:
// `limits` bound it the same way (see filledRegions).
void appendPathRegion(const HostSuites* s, ArtHandle path, geom::GeomPolygons& out,
                      const geom::GeomLimits& limits);
// The paths of a compound path together; `skipHidden` leaves out hidden paths and guides,
// `skipUnpainted` paths without fill and stroke.
void appendCompoundPathRegion(const HostSuites* s, ArtHandle compound, bool skipHidden, bool skipUnpainted,
                              geom::GeomPolygons& out, const geom::GeomLimits& limits);

// The visible outline of an object as closed polygons in points: clipping paths where they
// cut, flattened curves, bounding rectangles of everything that is not a path.
void collectOutlineContours(const HostSuites* s, ArtHandle art, geom::GeomPolygons& out, int depth,
                            bool skipUnpainted, const geom::GeomLimits& limits);

} // namespace tesk::bridge
