// The four live templates and the regeneration that dispatches to them. Everything is drawn into
// the live object's result group; the edit group, which holds the user's objects, is only read.

#include <tesk/sdk/component_suites.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/ArtTraversal.h"
#include "doc/DocSuites.h"
#include "doc/LayerSpotStyle.h"
#include "doc/OpacityMasks.h"
#include "doc/PathBuilding.h"
#include "geom/OffsetPipeline.h"
#include "live/LiveObjects.h"

namespace tesk::live {

namespace {

using geom::GeomPoint;
using geom::GeomPolygons;
using nlohmann::json;

// The edit group counts as depth 0, so art nested more than 16 groups below it adds nothing to the
// die cut's outline.
constexpr int kMaxPolygonDepth = 16;
// The limit holds for each axis, not for the whole grid: 20 columns by 20 rows still make 400
// copies of the user's objects.
constexpr int kMaxGridCells = 20;
constexpr double kCropMarkGapPt = 5.66929134;         // 2 mm between the bleed and a crop mark
constexpr double kExtensionOvershootPt = 7.086614175; // 2.5 mm beyond the dimension line
// Extension lines start this far outside the objects' bounds, so they never touch the edge they
// measure.
constexpr double kExtensionStartPt = 1.5;
constexpr std::int32_t kGridTransformFlags = 65;

// Ink amounts as fractions from 0 to 1; {0, 1, 0, 0} is full magenta.
struct Cmyk {
    float c, m, y, k;
};

// The parameters each template reads, with their defaults; reading raises the JSON library's
// type error for a value of the wrong kind.
struct BleedParams {
    double bleedPt, cropPt;
    std::string spot;
};
// Millimetres become points here, so the drawing code works in points only: the defaults of 3 mm
// and 4 mm give about 8.50 pt and 11.34 pt.
BleedParams bleedParams(const json& p) {
    return {p.value("bleedMm", 3.0) * kPtPerMm, p.value("cropMarkMm", 4.0) * kPtPerMm,
            p.value("spotColor", std::string("DieCut"))};
}

struct DieCutParams {
    // Still in millimetres, unlike the lengths in BleedParams and GridParams; dieCutOutline
    // converts it when it fills the offset options.
    double offsetMm;
    std::string spot, join;
};
DieCutParams dieCutParams(const json& p) {
    // joinType is read here although listTemplates does not list it. Its text is not checked, only
    // its kind; it goes to the offset as it stands.
    return {p.value("offsetMm", 2.0), p.value("spotColor", std::string("DieCut")),
            p.value("joinType", std::string("round"))};
}

double dimensionOffsetPt(const json& p) {
    return p.value("offsetMm", 6.0) * kPtPerMm;
}

struct GridParams {
    // Both lie between 1 and 20 once gridParams has built them, so a grid has at least one cell.
    int cols, rows;
    double gapXPt, gapYPt;
};
GridParams gridParams(const json& p) {
    // Read as a double and clamped before it becomes an int: a count beyond the int range
    // (3000000000, 1e10) must make 20 cells, not wrap or overflow into a single one.
    const auto count = [&](const char* key) {
        // The fraction is dropped before the clamp: 2.9 makes 2 cells, while 0 and -3 both end up
        // as 1.
        const double n = std::trunc(p.value(key, 2.0));
        return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxGridCells)));
    };
    return {count("cols"), count("rows"), p.value("gapXMm", 4.0) * kPtPerMm,
            p.value("gapYMm", 4.0) * kPtPerMm};
}

// Takes the first child again after each removal instead of asking a disposed child for its
// sibling.
void disposeChildren(const HostSuites& s, ArtHandle group) {
    const auto* a = bridge::artSuite(&s);
    if (!a || !a->DisposeArt) return;
    // Bounded by what the group holds: a child that refuses to go ends the loop.
    for (ArtHandle c = bridge::firstChildOf(&s, group); c; c = bridge::firstChildOf(&s, group)) {
        // Done while the handle still names live art; after DisposeArt it must not be used.
        bridge::forgetArtId(c);
        if (a->DisposeArt(c) != 0) break;
    }
}

// Duplicates the direct children one by one, and a child that cannot be duplicated is skipped
// without stopping the rest. Callers pass the edit group as source and the result group, or a cell
// inside it, as destination, so the list being walked does not grow under the loop.
void copyEditArtInto(const HostSuites& s, ArtHandle source, ArtHandle destination) {
    const auto* a = bridge::artSuite(&s);
    if (!a || !a->DuplicateArt || !source || !destination) return;
    for (ArtHandle c = bridge::firstChildOf(&s, source); c; c = bridge::nextSiblingOf(&s, c)) {
        ArtHandle copy = nullptr;
        // Masks are carried over in a step of their own, from original to copy, so this runs only
        // once a copy exists.
        if (a->DuplicateArt(c, sdk::paint_order::inside_on_top, destination, &copy) == 0 && copy)
            bridge::copyOpacityMasks(&s, c, copy, 0);
    }
}

// Draws straight sides through the points and returns null when there is no container, fewer than
// two points or no new art, so callers test the result before they style it. For a closed path the
// first point is not repeated at the end.
ArtHandle makePolylinePath(const HostSuites& s, ArtHandle container, const std::vector<GeomPoint>& points,
                           bool closed) {
    const auto* a = bridge::artSuite(&s);
    const auto* p = bridge::pathSuite(&s);
    if (!a || !p || !container || points.size() < 2 || !a->NewArt) return nullptr;
    ArtHandle path = nullptr;
    if (a->NewArt(sdk::art_type::path, sdk::paint_order::inside_on_top, container, &path) != 0 || !path)
        return nullptr;
    std::vector<sdk::PathSegment> segments;
    segments.reserve(points.size());
    for (const GeomPoint& pt : points) {
        const sdk::RealPoint q{pt.x, pt.y};
        // The same point serves as the anchor and both of its handles, which leaves the segments
        // on either side straight.
        segments.push_back({q, q, q, true});
    }
    // Limited before the cast, since the suite takes a 16-bit count. No caller relies on the cut:
    // lines and frames have two or four points, and buildDieCut turns longer contours away first.
    const auto count =
        static_cast<std::int16_t>(std::min<std::size_t>(segments.size(), bridge::kMaxWrittenSegments));
    if (p->SetPathSegmentCount) p->SetPathSegmentCount(path, count);
    if (p->SetPathSegments) p->SetPathSegments(path, 0, count, segments.data());
    if (p->SetPathClosed) p->SetPathClosed(path, closed);
    return path;
}

// Gives the path a stroke and no fill. The named spot colour is used when it can be found or
// created; otherwise the stroke takes the fallback process colour.
void strokeTemplatePath(const HostSuites& s, ArtHandle path, float width, const std::string& spot,
                        Cmyk fallback) {
    if (!bridge::styleSuite(&s) || !path) return;
    sdk::PathStyle st;
    bridge::initPathStyle(st);
    st.fillPaint = false;
    st.strokePaint = true;
    st.stroke.overprint = false;
    st.stroke.width = width;
    st.stroke.dash.count = 0;
    st.stroke.cap = 0;
    st.stroke.join = 0;
    st.stroke.miterLimit = 4.0;
    // An empty name ends the test early, so crop marks and dimension lines never add a spot colour
    // to the document.
    sdk::CustomColorHandle color =
        spot.empty() || !bridge::customColorSuite(&s) ? nullptr : bridge::findOrCreateSpotColor(&s, spot);
    if (color) {
        st.stroke.color.kind = sdk::color_kind::custom;
        st.stroke.color.value.custom = sdk::CustomColorRef{color, 0.0};
    } else {
        st.stroke.color.kind = sdk::color_kind::process;
        st.stroke.color.value.process = sdk::ProcessColor{fallback.c, fallback.m, fallback.y, fallback.k};
    }
    bridge::writePathStyle(&s, path, st);
}

// A path goes in with its curves flattened and as the region it shows filled, a compound path
// as the region its fill rule shows, as the selection's die-cut takes them.
void collectPathPolygons(const HostSuites& s, ArtHandle art, GeomPolygons& out, int depth,
                         const geom::GeomLimits& limits) {
    // Reaching the depth limit drops only this branch; outlines already gathered in `out` stay.
    if (!bridge::artSuite(&s) || !bridge::pathSuite(&s) || !art || depth > kMaxPolygonDepth) return;
    std::int16_t type = 0;
    if (!bridge::artType(&s, art, type)) return;
    if (type == sdk::art_type::group) {
        // Only groups are descended into. Art that is neither group, compound path nor path adds
        // no outline, and a selection of nothing else leads buildDieCut to the bleed frame.
        for (ArtHandle c = bridge::firstChildOf(&s, art); c; c = bridge::nextSiblingOf(&s, c))
            collectPathPolygons(s, c, out, depth + 1, limits);
    } else if (type == sdk::art_type::compound_path) {
        // Hidden paths and paths without paint count like any other here.
        bridge::appendCompoundPathRegion(&s, art, false, false, out, limits);
    } else if (type == sdk::art_type::path) {
        bridge::appendPathRegion(&s, art, out, limits);
    }
}

// On false the rectangle must not be used: the frame and dimension templates then draw no lines,
// and the grid shows a single copy.
bool editBounds(const HostSuites& s, ArtHandle edit, sdk::RealRect& r) {
    return bridge::getClipAwareBounds(s, edit, &r, 0);
}

// Passes an empty spot name, so the line takes the process colour given.
void drawLine(const HostSuites& s, ArtHandle result, GeomPoint from, GeomPoint to, float width, Cmyk color) {
    if (ArtHandle path = makePolylinePath(s, result, {from, to}, false))
        strokeTemplatePath(s, path, width, "", color);
}

// The bleed frame and crop marks around the edit group's rectangle (no copy of the objects).
void drawBleedFrame(const HostSuites& s, ArtHandle edit, ArtHandle result, const json& params) {
    sdk::RealRect r{};
    if (!editBounds(s, edit, r)) return;
    const BleedParams p = bleedParams(params);
    // The y axis points up: outward is plus at the top and minus at the bottom. With bounds 0 to
    // 200 across and 0 to 100 up, the default bleed puts the frame at -8.50 to 208.50 and -8.50 to
    // 108.50.
    const double L = r.left, T = r.top, R = r.right, B = r.bottom, b = p.bleedPt, c = p.cropPt;
    if (ArtHandle frame = makePolylinePath(
            s, result, {{L - b, T + b}, {R + b, T + b}, {R + b, B - b}, {L - b, B - b}}, true))
        strokeTemplatePath(s, frame, 0.5f, p.spot, {0, 1, 0, 0});
    // A length of half a point or less means no marks, so cropMarkMm 0 leaves the frame alone.
    if (c <= 0.5) return;
    const double g = kCropMarkGapPt;
    const Cmyk black{0, 0, 0, 1};
    // Marks line up with the objects' edges, not with the frame, and start beyond the bleed. With
    // the top at 100 and the defaults, this one runs from 114.17 to 125.51.
    drawLine(s, result, {L, T + b + g}, {L, T + b + g + c}, 0.35f, black);
    drawLine(s, result, {R, T + b + g}, {R, T + b + g + c}, 0.35f, black);
    drawLine(s, result, {L, B - b - g}, {L, B - b - g - c}, 0.35f, black);
    drawLine(s, result, {R, B - b - g}, {R, B - b - g - c}, 0.35f, black);
    drawLine(s, result, {L - b - g, T}, {L - b - g - c, T}, 0.35f, black);
    drawLine(s, result, {L - b - g, B}, {L - b - g - c, B}, 0.35f, black);
    drawLine(s, result, {R + b + g, T}, {R + b + g + c, T}, 0.35f, black);
    drawLine(s, result, {R + b + g, B}, {R + b + g + c, B}, 0.35f, black);
}

// The frame is measured on the edit group, not on the copies, so what is already in the result
// cannot change its size.
void buildBleedFrame(const HostSuites& s, ArtHandle edit, ArtHandle result, const json& params) {
    copyEditArtInto(s, edit, result);
    drawBleedFrame(s, edit, result, params);
}

// A die cut's offset, made before the previous result goes (it is the step that can take long).
struct DieCutOutline {
    // While this is false, params and offset keep their empty defaults and must not be read;
    // buildDieCut tests it first.
    bool anyPath = false;
    DieCutParams params{};
    geom::OffsetResult offset;
};

// Only reads the document, so an exception from the checkpoint or the offset can leave here with
// nothing changed on view.
DieCutOutline dieCutOutline(const HostSuites& s, ArtHandle edit, const json& params,
                            const std::function<void()>& checkpoint) {
    DieCutOutline out;
    // The union that gives each object's region is bounded like the offset.
    geom::GeomLimits limits;
    limits.checkpoint = checkpoint;
    GeomPolygons polygons;
    collectPathPolygons(s, edit, polygons, 0, limits);
    if (polygons.empty()) return out;
    out.anyPath = true;
    out.params = dieCutParams(params);
    const DieCutParams& p = out.params;
    geom::OffsetOptions o;
    // The default 2 mm becomes about 5.67 pt.
    o.delta = p.offsetMm * kPtPerMm;
    o.joinType = p.join;
    o.miterLimit = 2;
    o.arcTolerance = 0.25;
    o.simplify = 0.15;
    o.outerOnly = false;
    // Contours stay lists of points, which is what makePolylinePath can draw.
    o.fitBezier = false;
    o.tolerance = 0.06;
    // Passes the same checkpoint on, so one time limit covers both the gathering of regions and
    // the offset.
    o.limits = limits;
    out.offset = geom::computeDieCutOffset(polygons, o);
    return out;
}

// The copies go in first, so every early return below still leaves the user's objects on view.
void buildDieCut(const HostSuites& s, ArtHandle edit, ArtHandle result, const json& params,
                 const DieCutOutline& outline) {
    copyEditArtInto(s, edit, result);
    if (!outline.anyPath) {
        // The fallback reads the bleed keys of the same record: one that holds only offsetMm gets
        // the default 3 mm bleed and 4 mm marks.
        drawBleedFrame(s, edit, result, params);
        return;
    }
    const DieCutParams& p = outline.params;
    const geom::OffsetResult& r = outline.offset;
    if (!r.ok) return;
    // One path holds at most kMaxWrittenSegments anchors; a longer contour cut off there would close
    // with a straight line across the outline and pass for a real die line. No die line at all
    // is the honest result, as when the offset fails.
    for (const auto& contour : r.contours)
        if (contour.size() > bridge::kMaxWrittenSegments) return;
    for (const auto& contour : r.contours) {
        // Fewer than three points enclose no area, so there is nothing to cut.
        if (contour.size() < 3) continue;
        if (ArtHandle path = makePolylinePath(s, result, contour, true))
            strokeTemplatePath(s, path, 0.5f, p.spot, {0, 1, 0, 0});
    }
}

void buildDimensionLines(const HostSuites& s, ArtHandle edit, ArtHandle result, const json& params) {
    copyEditArtInto(s, edit, result);
    sdk::RealRect r{};
    if (!editBounds(s, edit, r)) return;
    // With the top at 100 and the default 6 mm, the width line lies at 117.01 and its extension
    // lines run from 101.5 to 124.09.
    const double d = dimensionOffsetPt(params), e = kExtensionOvershootPt, x = kExtensionStartPt;
    const double L = r.left, T = r.top, R = r.right, B = r.bottom;
    const Cmyk blue{1, 0.3f, 0, 0};
    drawLine(s, result, {L, T + d}, {R, T + d}, 0.5f, blue);
    drawLine(s, result, {L, T + x}, {L, T + d + e}, 0.35f, blue);
    drawLine(s, result, {R, T + x}, {R, T + d + e}, 0.35f, blue);
    // The height is shown on the right-hand side, built like the width line above the objects.
    drawLine(s, result, {R + d, B}, {R + d, T}, 0.5f, blue);
    drawLine(s, result, {R + x, T}, {R + d + e, T}, 0.35f, blue);
    drawLine(s, result, {R + x, B}, {R + d + e, B}, 0.35f, blue);
}

void buildGridArray(const HostSuites& s, ArtHandle edit, ArtHandle result, const json& params) {
    sdk::RealRect r{};
    // Without bounds there is no distance to step by, so the objects are shown once.
    if (!editBounds(s, edit, r)) {
        copyEditArtInto(s, edit, result);
        return;
    }
    const GridParams p = gridParams(params);
    // The distance between cells is the objects' own width plus the gap: 50 pt wide with a 4 mm
    // gap gives 61.34 pt.
    const double stepX = std::fabs(r.right - r.left) + p.gapXPt;
    const double stepY = p.gapYPt + std::fabs(r.top - r.bottom);
    const auto* a = bridge::artSuite(&s);
    if (!a || !a->NewArt) return;
    for (int i = 0; i < p.rows; ++i) {
        for (int j = 0; j < p.cols; ++j) {
            ArtHandle cell = nullptr;
            // A cell that cannot be made leaves a hole; the others keep their places, which depend
            // only on i and j.
            if (a->NewArt(sdk::art_type::group, sdk::paint_order::inside_on_top, result, &cell) != 0 || !cell)
                continue;
            // Each cell has its own group, filled at the original position, so one transform moves
            // all its copies together.
            copyEditArtInto(s, edit, cell);
            if (i == 0 && j == 0) continue;
            // Columns go right and rows go down. With steps of 61.34 and 41.34, the cell at i = 1,
            // j = 2 moves by 122.68 and -41.34; the first cell stays over the originals.
            const sdk::RealMatrix m{1, 0, 0, 1, j * stepX, -i * stepY};
            bridge::transformArtWithMasks(&s, cell, m, 1.0, kGridTransformFlags, 0);
        }
    }
}

} // namespace

// The values read are thrown away; only the type error matters. The branches must match those in
// regenerate, where an unknown id also falls through to the bleed frame, or a record would be
// checked against the wrong keys.
void checkTemplateParams(const std::string& templateId, const json& params) {
    if (templateId == "liveDieCut") {
        dieCutParams(params);
        bleedParams(params); // drawn instead when the objects hold no path
    } else if (templateId == "liveDimension") {
        dimensionOffsetPt(params);
    } else if (templateId == "liveGridArray") {
        gridParams(params);
    } else {
        bleedParams(params);
    }
}

// The defaults are written out again here, apart from the functions that read them, so a changed
// default has to be changed in both places.
json LiveObjects::listTemplates() {
    return {
        {"ok", true},
        {"templates",
         json::array({{{"id", "liveDieCut"},
                       {"label", "动态刀版外扩"},
                       {"params", {{"offsetMm", 2.0}, {"spotColor", "DieCut"}}}},
                      {{"id", "liveBleedFrame"},
                       {"label", "动态出血框与裁切线"},
                       {"params", {{"bleedMm", 3.0}, {"cropMarkMm", 4.0}, {"spotColor", "DieCut"}}}},
                      {{"id", "liveDimension"}, {"label", "动态尺寸标注线"}, {"params", {{"offsetMm", 6.0}}}},
                      {{"id", "liveGridArray"},
                       {"label", "动态阵列拼版"},
                       {"params", {{"cols", 2}, {"rows", 2}, {"gapXMm", 4.0}, {"gapYMm", 4.0}}}}})}};
}

void LiveObjects::showPlainCopy(const HostSuites& s, ArtHandle art) {
    const auto* g = s.get<sdk::PluginGroupSuite>(HostSuites::PluginGroup);
    if (!g || !bridge::artSuite(&s) || !art || !g->GetEditArt || !g->GetResultArt) return;
    ArtHandle edit = nullptr, result = nullptr;
    // Both groups are fetched before anything is removed, so a failure here keeps the previous
    // result.
    if (g->GetEditArt(art, &edit) != 0 || !edit || g->GetResultArt(art, &result) != 0 || !result) return;
    disposeChildren(s, result);
    copyEditArtInto(s, edit, result);
}

// Type errors from the record pass through to the caller, which then decides what to show or
// restore.
bridge::ErrorCode LiveObjects::regenerate(const HostSuites& s, ArtHandle art,
                                          const std::function<void()>& checkpoint) {
    const auto* g = s.get<sdk::PluginGroupSuite>(HostSuites::PluginGroup);
    if (!g || !bridge::artSuite(&s) || !art) return kParamError;
    ArtHandle edit = nullptr, result = nullptr;
    if (!g->GetEditArt || g->GetEditArt(art, &edit) != 0 || !edit) return 0;
    if (!g->GetResultArt || g->GetResultArt(art, &result) != 0 || !result) return 0;
    json record;
    // No record, one over the size limit and one that is not a JSON object all end here, with a
    // plain copy and success.
    if (!readParams(s, art, record)) {
        disposeChildren(s, result);
        copyEditArtInto(s, edit, result);
        return 0;
    }
    // A record without an id is drawn as a bleed frame, whereas createGroup stores liveDieCut when
    // the spec names none.
    const std::string id = record.value("templateId", std::string("liveBleedFrame"));
    const json params = record.contains("params") ? record["params"] : json::object();
    if (id == "liveDieCut") {
        // Made first: a checkpoint that stops the offset leaves the previous result on view.
        const DieCutOutline outline = dieCutOutline(s, edit, params, checkpoint);
        disposeChildren(s, result);
        buildDieCut(s, edit, result, params, outline);
        return 0;
    }
    // The templates only add to the result group; left unemptied, it would gain another set of
    // copies at every update.
    disposeChildren(s, result);
    if (id == "liveDimension")
        buildDimensionLines(s, edit, result, params);
    else if (id == "liveGridArray")
        buildGridArray(s, edit, result, params);
    else
        buildBleedFrame(s, edit, result, params);
    return 0;
}

} // namespace tesk::live
