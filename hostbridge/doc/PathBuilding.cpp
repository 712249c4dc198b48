/*
 * Measures the selection, writes new paths into the document and turns existing art into polygons.
 * The two path creators convert their points to host segments and meet in one internal routine
 * that places, fills and styles the path, undoing its work when the host refuses a step. In the
 * other direction the outline collector walks down through groups, reads each path as a flattened
 * contour and has the contours resolved into filled regions before they reach the caller's list.
 * Output lists are appended to and not cleared, so several objects can be gathered into one.
 */
#include "doc/PathBuilding.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "doc/LayerSpotStyle.h"
#include "geom/BezierFlatten.h"
#include "geom/PolygonBoolean.h"

namespace tesk::bridge {

// `count` is written even when the result is false, so a caller can tell an empty selection from
// one without bounds. `out` is left alone unless at least one object had bounds.
bool getSelectionBoundsPt(const HostSuites* s, sdk::RealRect* out, int* count) {
    ArtList selected = s ? getSelectedArt(*s) : ArtList{};
    if (count) *count = static_cast<int>(selected.size());
    bool any = false;
    sdk::RealRect u{};
    for (ArtHandle art : selected) {
        sdk::RealRect r{};
        if (!getClipAwareBounds(*s, art, &r, 0)) continue;
        // The first rectangle seeds the union. Growing from the zeroed `u` would pull in the
        // origin: a single object from 100 to 200 would come out as 0 to 200.
        if (!any) {
            u = r;
            any = true;
        } else {
            u.left = std::min(u.left, r.left);
            u.bottom = std::min(u.bottom, r.bottom);
            u.right = std::max(u.right, r.right);
            u.top = std::max(u.top, r.top);
        }
    }
    if (any && out) *out = u;
    return any;
}

// A match ends the descent, so asking for groups gives the outermost ones and not the groups
// inside them. Matches are appended in the host's sibling order.
void collectArtOfType(const HostSuites* s, ArtHandle art, std::int16_t type, ArtList& out, int depth) {
    if (!artSuite(s) || !art || depth > 32) return;
    std::int16_t t = 0;
    if (!artType(s, art, t)) return;
    if (t == type) {
        out.push_back(art);
        return;
    }
    if (t == sdk::art_type::group || t == sdk::art_type::compound_path)
        for (ArtHandle c = firstChildOf(s, art); c; c = nextSiblingOf(s, c))
            collectArtOfType(s, c, type, out, depth + 1);
}

namespace {

// Both handles sit on the anchor, which is the form `nearAnchor` recognises as a straight side
// when the path is read back.
sdk::PathSegment cornerAt(const geom::GeomPoint& p) {
    const sdk::RealPoint q{p.x, p.y};
    return sdk::PathSegment{q, q, q, true};
}

sdk::PathSegment segmentOf(const geom::BezierAnchor& a) {
    return sdk::PathSegment{{a.p.x, a.p.y}, {a.in.x, a.in.y}, {a.out.x, a.out.y}, a.corner};
}

// The checks for suites and for two segments come before the snapshot and the layer lookup, so a
// call refused there has not touched the document.
bool createPath(const HostSuites* s, const std::string& layerName, std::vector<sdk::PathSegment> segments,
                bool closed, const NewPathStyle& paint, ArtHandle* out) {
    const auto* a = artSuite(s);
    const auto* p = pathSuite(s);
    if (!a || !p || !styleSuite(s) || segments.size() < 2) return false;

    // A path the host refuses leaves nothing behind for a script that catches the error: neither
    // the layer found or made for it, opened up, nor the half-written path.
    LayersAndColorsSnapshot layersAndColors(s);
    // Without a usable layer group the path is still made, on top of all art instead of inside the
    // named layer.
    ArtHandle layerGroup = nullptr;
    if (sdk::LayerHandle layer = findOrCreateLayer(s, layerName, true)) layerGroup = layerGroupOf(s, layer);

    if (!a->NewArt) return false;
    ArtHandle path = nullptr;
    const sdk::Err made =
        layerGroup ? a->NewArt(sdk::art_type::path, sdk::paint_order::inside_on_top, layerGroup, &path)
                   : a->NewArt(sdk::art_type::path, sdk::paint_order::above_all, nullptr, &path);
    if (made != 0 || !path) return false;
    // Needs a created `path`, so the returns before this point must not use it.
    const auto refused = [&] {
        if (a->DisposeArt) a->DisposeArt(path);
        return false;
    };

    // The cut has to come before the cast: 40,000 segments would turn into -25,536 in 16 bits. The
    // count is then set first, so that the segments have slots to be written into.
    if (segments.size() > kMaxWrittenSegments) segments.resize(kMaxWrittenSegments);
    const auto count = static_cast<std::int16_t>(segments.size());
    if (!p->SetPathSegmentCount || p->SetPathSegmentCount(path, count) != 0) return refused();
    if (!p->SetPathSegments || p->SetPathSegments(path, 0, count, segments.data()) != 0) return refused();
    if (!p->SetPathClosed || p->SetPathClosed(path, closed) != 0) return refused();

    sdk::PathStyle st;
    readPathStyle(s, path, st); // the host's defaults for new art, when it has any
    if (paint.fillCmyk) {
        st.fillPaint = true;
        st.fill.color.kind = sdk::color_kind::process;
        st.fill.color.value.process =
            sdk::ProcessColor{paint.fillCmyk->c, paint.fillCmyk->m, paint.fillCmyk->y, paint.fillCmyk->k};
        st.fill.overprint = false;
    } else {
        st.fillPaint = false;
    }
    // Any one of width, spot name or process colour turns the stroke on. A spot name with width 0
    // therefore gives a 1 pt stroke, while width 0 with neither colour gives none.
    if (paint.strokeWidthPt > 0 || !paint.strokeSpot.empty() || paint.strokeCmyk) {
        st.strokePaint = true;
        st.stroke.width = paint.strokeWidthPt > 0 ? paint.strokeWidthPt : 1.0;
        st.stroke.overprint = paint.overprint;
        if (!paint.strokeSpot.empty()) {
            // When the spot colour cannot be had, the stroke stays on in the colour `st` already
            // held. The 0.0 is full strength, since `docAddPath` computes this field as 1 minus
            // the tint percentage over 100.
            if (sdk::CustomColorHandle spot = findOrCreateSpotColor(s, paint.strokeSpot)) {
                st.stroke.color.kind = sdk::color_kind::custom;
                st.stroke.color.value.custom = sdk::CustomColorRef{spot, 0.0};
            }
        } else {
            const CmykValue c = paint.strokeCmyk.value_or(CmykValue{1, 0, 0, 0});
            st.stroke.color.kind = sdk::color_kind::process;
            st.stroke.color.value.process = sdk::ProcessColor{c.c, c.m, c.y, c.k};
        }
    } else {
        st.strokePaint = false;
    }
    writePathStyle(s, path, st);
    // Every early return above leaves the snapshot unkept; the layer and colour changes are
    // accepted here, after the path has been written.
    layersAndColors.keep();
    if (out) *out = path;
    return true;
}

} // namespace

// Points past the limit are dropped without an error, and the copy stops there too, so a huge
// input does not cost a second huge buffer.
bool createPolylinePath(const HostSuites* s, const std::string& layerName,
                        const std::vector<geom::GeomPoint>& points, bool closed, const NewPathStyle& style,
                        ArtHandle* out) {
    std::vector<sdk::PathSegment> segments;
    segments.reserve(std::min(points.size(), kMaxWrittenSegments));
    for (const auto& pt : points) {
        if (segments.size() == kMaxWrittenSegments) break;
        segments.push_back(cornerAt(pt));
    }
    return createPath(s, layerName, std::move(segments), closed, style, out);
}

// Unlike the polyline version, this carries each anchor's own handles and corner flag over, so
// curves survive.
bool createBezierPath(const HostSuites* s, const std::string& layerName, const geom::BezierPath& anchors,
                      bool closed, const NewPathStyle& style, ArtHandle* out) {
    std::vector<sdk::PathSegment> segments;
    segments.reserve(std::min(anchors.size(), kMaxWrittenSegments));
    for (const auto& a : anchors) {
        if (segments.size() == kMaxWrittenSegments) break;
        segments.push_back(segmentOf(a));
    }
    return createPath(s, layerName, std::move(segments), closed, style, out);
}

namespace {

// Leaving out `skip` lets a clip group's content be measured apart from its mask. `u` has no
// meaning when the result is false.
bool unionOfChildBounds(const HostSuites* s, ArtHandle group, ArtHandle skip, int depth, sdk::RealRect& u) {
    bool any = false;
    for (ArtHandle c = firstChildOf(s, group); c; c = nextSiblingOf(s, c)) {
        if (c == skip) continue;
        sdk::RealRect r{};
        if (!getClipAwareBounds(*s, c, &r, depth)) continue;
        if (!any) {
            u = r;
            any = true;
        } else {
            u.left = std::min(u.left, r.left);
            u.right = std::max(u.right, r.right);
            u.top = std::max(u.top, r.top);
            u.bottom = std::min(u.bottom, r.bottom);
        }
    }
    return any;
}

// The tolerance absorbs rounding in stored handles. Both handles along a side must pass for it to
// become one straight line instead of a flattened curve.
bool nearAnchor(const sdk::RealPoint& h, const sdk::RealPoint& p) {
    return std::fabs(h.h - p.h) <= 0.0001 && std::fabs(h.v - p.v) <= 0.0001;
}

} // namespace

// The path suite must be present, as it is used unchecked; the region functions below test for it
// first. Any failed read leaves `out` unchanged.
void pathContour(const HostSuites* s, ArtHandle art, geom::GeomPolygons& out) {
    const auto* p = pathSuite(s);
    std::int16_t count = 0;
    if (!p->GetPathSegmentCount || p->GetPathSegmentCount(art, &count) != 0 || count < 2) return;
    std::vector<sdk::PathSegment> seg(static_cast<std::size_t>(count));
    if (!p->GetPathSegments || p->GetPathSegments(art, 0, count, seg.data()) != 0) return;
    bool closed = false;
    if (!p->GetPathClosed || p->GetPathClosed(art, &closed) != 0) return;

    geom::GeomPolygon contour;
    contour.push_back({seg[0].p.h, seg[0].p.v});
    const int n = count;
    // A closed path has one more side, from the last anchor to the first. A closed straight-sided
    // square runs i = 0 to 3 and gives five points, the first repeated; an open path of four
    // anchors stops at i = 2.
    const int last = closed ? n - 1 : n - 2;
    for (int i = 0; i <= last; ++i) {
        const auto& a = seg[static_cast<std::size_t>(i)];
        const auto& b = seg[static_cast<std::size_t>((i + 1) % n)];
        if (nearAnchor(a.out, a.p) && nearAnchor(b.in, b.p)) {
            contour.push_back({b.p.h, b.p.v});
        } else {
            geom::flattenCubicBezier({a.p.h, a.p.v}, {a.out.h, a.out.v}, {b.in.h, b.in.v}, {b.p.h, b.p.v},
                                     0.25, contour, 0);
        }
    }
    // Two anchors joined by an open straight line give two points and are dropped. Closed, they
    // give three (there and back) and pass on as a polygon without area.
    if (contour.size() >= 3) out.push_back(std::move(contour));
}

namespace {

// A style that cannot be read counts as painted, so the path is kept rather than lost from the
// outline.
bool unpainted(const HostSuites* s, ArtHandle art) {
    sdk::PathStyle st;
    return styleSuite(s) && readPathStyle(s, art, st) && !st.fillPaint && !st.strokePaint;
}

} // namespace

namespace {

// Polygons that enclose nothing (a closed path whose points lie on one line) go in as they are,
// for the offset to draw around as before.
void appendFilledRegions(geom::GeomPolygons own, bool evenOdd, geom::GeomPolygons& out,
                         const geom::GeomLimits& limits) {
    geom::GeomPolygons regions = geom::filledRegions(own, evenOdd, limits);
    for (geom::GeomPolygon& p : regions.empty() ? own : regions)
        out.push_back(std::move(p));
}

} // namespace

void appendPathRegion(const HostSuites* s, ArtHandle path, geom::GeomPolygons& out,
                      const geom::GeomLimits& limits) {
    if (!pathSuite(s)) return;
    geom::GeomPolygons own;
    pathContour(s, path, own);
    appendFilledRegions(std::move(own), false, out, limits);
}

// All contours are gathered before the one region call, because a hole exists only between
// siblings: resolved one by one, the inner square of a frame would come out filled. Direct child
// paths are read; children of other types are passed over.
void appendCompoundPathRegion(const HostSuites* s, ArtHandle compound, bool skipHidden, bool skipUnpainted,
                              geom::GeomPolygons& out, const geom::GeomLimits& limits) {
    if (!pathSuite(s)) return;
    geom::GeomPolygons own;
    for (ArtHandle c = firstChildOf(s, compound); c; c = nextSiblingOf(s, c)) {
        std::int16_t childType = 0;
        if ((skipHidden && isHiddenOrGuide(*s, c)) || !artType(s, c, childType)) continue;
        if (childType == sdk::art_type::path && !(skipUnpainted && unpainted(s, c))) pathContour(s, c, own);
    }
    sdk::PathStyle st;
    // The fill rule comes from the compound path's own style, with non-zero when that cannot be
    // read.
    appendFilledRegions(std::move(own), styleSuite(s) && readPathStyle(s, compound, st) && st.evenOdd, out,
                        limits);
}

// The object passed at depth 0 is taken even when it is hidden or an unpainted path; both filters
// start with its descendants.
void collectOutlineContours(const HostSuites* s, ArtHandle art, geom::GeomPolygons& out, int depth,
                            bool skipUnpainted, const geom::GeomLimits& limits) {
    if (!artSuite(s) || !art || depth > 24) return;
    if (depth >= 1 && isHiddenOrGuide(*s, art)) return;
    std::int16_t type = 0;
    if (!artType(s, art, type)) return;

    if (type == sdk::art_type::group) {
        if (ArtHandle mask = findClipMask(*s, art)) {
            sdk::RealRect clip{}, content{};
            const bool hasClip = getClipAwareBounds(*s, mask, &clip, depth + 1);
            // The mask is left out here, or the content could never measure smaller than it. With
            // a mask from 0 to 100, content from 10 to 90 is outlined itself, while content
            // starting at 0.4 gives the mask's outline.
            const bool hasContent = unionOfChildBounds(s, art, mask, depth + 1, content);
            // Content that stays half a point inside its mask is what shows; otherwise the mask is
            // the visible edge.
            if (hasClip && hasContent && content.left >= clip.left + 0.5 &&
                content.right <= clip.right - 0.5 && content.bottom >= clip.bottom + 0.5 &&
                content.top <= clip.top - 0.5) {
                for (ArtHandle c = firstChildOf(s, art); c; c = nextSiblingOf(s, c))
                    if (c != mask) collectOutlineContours(s, c, out, depth + 1, skipUnpainted, limits);
            } else {
                // `skipUnpainted` is off for the mask, since a clipping path usually has neither
                // fill nor stroke and would otherwise vanish. The mask's outline also serves when
                // either set of bounds is missing.
                collectOutlineContours(s, mask, out, depth + 1, false, limits);
            }
            return;
        }
    }
    if (type == sdk::art_type::group) {
        for (ArtHandle c = firstChildOf(s, art); c; c = nextSiblingOf(s, c))
            collectOutlineContours(s, c, out, depth + 1, skipUnpainted, limits);
        return;
    }
    if (type == sdk::art_type::compound_path) {
        appendCompoundPathRegion(s, art, true, skipUnpainted, out, limits);
        return;
    }
    if (type == sdk::art_type::path && pathSuite(s)) {
        if (skipUnpainted && depth >= 1 && unpainted(s, art)) return;
        appendPathRegion(s, art, out, limits);
        return;
    }
    // Reached by art that is no group, compound path or path, and by a path when the path suite is
    // missing: its bounding rectangle stands for it.
    sdk::RealRect r{};
    if (!rawBounds(s, art, r)) return;
    appendFilledRegions({{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}}, false,
                        out, limits);
}

} // namespace tesk::bridge
