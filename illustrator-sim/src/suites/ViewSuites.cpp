// Document View, Annotator Drawer, Hit Test, Cursor Snap and Color Space suites over the canvas.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "../CanvasDrawer.h"
#include "SuiteCommon.h"
#include "tesk/sim/Canvas.h"

namespace tesk::sim {
namespace {
using namespace suites;

// Exposes the application's canvas through five function tables: document views, annotation
// drawing, hit testing, cursor snapping and colour plates. A call usually resolves its handle,
// rejects bad arguments and then reads or changes canvas state; the suite indices are -1 until
// registration fills them in. Hit results and plate references live in maps under fresh ids until
// the caller releases them. Drawing calls keep a JSON log beside the Cairo painting, and the
// drawer's Cairo state handling and the pixel conversions to and from Cairo surfaces close the
// code.
int kView = -1, kDrawer = -1, kHit = -1, kSnap = -1, kColorSpace = -1;

Canvas& canvas() {
    return app().canvas();
}

// A view of the current document by handle.
ViewState* viewOf(sdk::DocumentViewHandle h) {
    ViewState* v = canvas().view(idOf(h));
    Document* d = doc();
    // A view that exists but belongs to another document is refused, so a handle kept across a
    // document switch stops resolving until its document is current again.
    return v && d && v->document == d->id() ? v : nullptr;
}

// ---- Document View suite --------------------------------------------------------------------------

Err countViews(std::int32_t* count) {
    TESK_SIM_ENTRY(kView, 0);
    TESK_SIM_NEED(count, err::bad_parameter);
    // Having no document is a valid state here and counts as 0 views, whereas nthView reports it
    // as an error.
    Document* d = doc();
    *count = d ? static_cast<std::int32_t>(canvas().viewsOf(*d).size()) : 0;
    return err::none;
}

Err nthView(std::int32_t n, sdk::DocumentViewHandle* out) {
    TESK_SIM_ENTRY(kView, 1);
    TESK_SIM_NEED(out, err::bad_parameter);
    *out = nullptr;
    // The result was already set to null, so each failure from here on leaves the caller with a
    // null handle rather than an old one.
    Document* d = doc();
    if (!d) return err::cant_happen;
    auto views = canvas().viewsOf(*d);
    if (n < 0 || static_cast<std::size_t>(n) >= views.size()) return err::bad_parameter;
    *out = handleOf<sdk::DocumentViewHandle>(views[static_cast<std::size_t>(n)]->id);
    return err::none;
}

Err viewBounds(sdk::DocumentViewHandle h, sdk::RealRect* out) {
    TESK_SIM_ENTRY(kView, 2);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && out, err::bad_parameter);
    *out = canvas().viewBounds(*v);
    return err::none;
}

Err artToView(sdk::DocumentViewHandle h, const sdk::RealPoint* p, sdk::IntPoint* out) {
    TESK_SIM_ENTRY(kView, 3);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && p && out, err::bad_parameter);
    // The result is a point with integer coordinates, and converting NaN or infinity to an integer
    // is undefined in C++. viewToArt needs no such test because its input is already integer.
    if (!std::isfinite(p->h) || !std::isfinite(p->v)) return err::bad_parameter;
    *out = canvas().artworkToView(*v, *p);
    return err::none;
}

Err viewToArt(sdk::DocumentViewHandle h, const sdk::IntPoint* p, sdk::RealPoint* out) {
    TESK_SIM_ENTRY(kView, 4);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && p && out, err::bad_parameter);
    *out = canvas().viewToArtwork(*v, *p);
    return err::none;
}

Err getZoom(sdk::DocumentViewHandle h, sdk::Real* out) {
    TESK_SIM_ENTRY(kView, 5);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && out, err::bad_parameter);
    *out = v->zoom;
    return err::none;
}

Err setZoom(sdk::DocumentViewHandle h, sdk::Real zoom) {
    TESK_SIM_ENTRY(kView, 6);
    ViewState* v = viewOf(h);
    // The finite test also rejects NaN and infinity, which a plain comparison with 0 would not do
    // for infinity.
    TESK_SIM_NEED(v && std::isfinite(zoom) && zoom > 0, err::bad_parameter);
    canvas().setZoom(*v, zoom);
    return err::none;
}

Err getCenter(sdk::DocumentViewHandle h, sdk::RealPoint* out) {
    TESK_SIM_ENTRY(kView, 7);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && out, err::bad_parameter);
    *out = v->center;
    return err::none;
}

Err setCenter(sdk::DocumentViewHandle h, const sdk::RealPoint* c) {
    TESK_SIM_ENTRY(kView, 8);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && c && std::isfinite(c->h) && std::isfinite(c->v), err::bad_parameter);
    canvas().setCenter(*v, *c);
    return err::none;
}

Err updateViews() {
    TESK_SIM_ENTRY(kView, 9);
    // The loop repaints once the current call has returned.
    app().loop().wake();
    return err::none;
}

// Gives the same stored value as getZoom; no extra scale for the display is applied.
Err userVisibleZoom(sdk::DocumentViewHandle h, sdk::Real* out) {
    TESK_SIM_ENTRY(kView, 10);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && out, err::bad_parameter);
    *out = v->zoom;
    return err::none;
}

Err visibleArea(sdk::DocumentViewHandle h, sdk::RealRect* out) {
    TESK_SIM_ENTRY(kView, 11);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && out, err::bad_parameter);
    *out = *canvas().visibleArea(*v);
    return err::none;
}

// The slot and the field are template arguments, so each instantiation is an ordinary function
// whose address fits a table entry. Slot must equal the entry's number in the suite, since it is
// what gets reported on entry.
template <int Slot, bool ViewState::* Field> Err getFlag(sdk::DocumentViewHandle h, bool* out) {
    TESK_SIM_ENTRY(kView, Slot);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && out, err::bad_parameter);
    *out = v->*Field;
    return err::none;
}

template <int Slot, bool ViewState::* Field> Err setFlag(sdk::DocumentViewHandle h, bool on) {
    TESK_SIM_ENTRY(kView, Slot);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v, err::bad_parameter);
    v->*Field = on;
    // The whole view is invalidated even if the flag already had this value.
    canvas().invalidateAll(*v);
    return err::none;
}

Err gridOptions(sdk::DocumentViewHandle h, bool* show, bool* snap) {
    TESK_SIM_ENTRY(kView, 16);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && show && snap, err::bad_parameter);
    *show = v->showGrid;
    *snap = v->snapToGrid;
    return err::none;
}

Err setGridOptions(sdk::DocumentViewHandle h, bool show, bool snap) {
    TESK_SIM_ENTRY(kView, 17);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v, err::bad_parameter);
    // Both options are written before the single invalidation, so a repaint sees them together.
    v->showGrid = show;
    v->snapToGrid = snap;
    canvas().invalidateAll(*v);
    return err::none;
}

// Written out by hand because the result is a 32-bit integer holding 1 or 0, which the bool-based
// getFlag cannot fill. The matching setter is still a setFlag instantiation.
Err clipToArtboards(sdk::DocumentViewHandle h, std::int32_t* out) {
    TESK_SIM_ENTRY(kView, 20);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && out, err::bad_parameter);
    *out = v->clipToArtboards ? 1 : 0;
    return err::none;
}

Err gpuPreview(sdk::DocumentViewHandle h, std::int32_t* out) {
    TESK_SIM_ENTRY(kView, 22);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && out, err::bad_parameter);
    *out = v->gpuPreview ? 1 : 0;
    return err::none;
}

Err rotation(sdk::DocumentViewHandle h, sdk::Real* out) {
    TESK_SIM_ENTRY(kView, 23);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && out, err::bad_parameter);
    *out = v->rotationDeg;
    return err::none;
}

Err rotate(sdk::DocumentViewHandle h, const sdk::RealPoint* pivot, sdk::Real degrees) {
    TESK_SIM_ENTRY(kView, 24);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && pivot && std::isfinite(degrees), err::bad_parameter);
    canvas().setRotation(*v, *pivot, degrees);
    return err::none;
}

Err resetRotation(sdk::DocumentViewHandle h) {
    TESK_SIM_ENTRY(kView, 25);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v, err::bad_parameter);
    // Uses the same call as rotate, with angle 0 and the view's own centre as the pivot.
    canvas().setRotation(*v, v->center, 0);
    return err::none;
}

// Plates are handed out as colour-space objects naming (view, index); each must be released.
struct PlateRef {
    // Kept as an id, not a pointer, so a view that has gone is noticed at lookup.
    Id view;
    // Position in the view's plate list; plateOf checks it again on each use because the list may
    // have become shorter since the handle was made.
    std::size_t index;
};
std::map<Id, PlateRef>& plateRefs() {
    static std::map<Id, PlateRef> refs;
    return refs;
}

// Gives null if the reference was released or never existed, if its view is gone, or if the index
// is past the end of the plate list. The result points into the view's own list, so use it at once
// and don't store it.
Plate* plateOf(sdk::ColorSpaceHandle h) {
    auto it = plateRefs().find(idOf(h));
    if (it == plateRefs().end()) return nullptr;
    ViewState* v = canvas().view(it->second.view);
    return v && it->second.index < v->plates.size() ? &v->plates[it->second.index] : nullptr;
}

Err plateCount(sdk::DocumentViewHandle h, std::int32_t* out) {
    TESK_SIM_ENTRY(kView, 26);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && out, err::bad_parameter);
    *out = static_cast<std::int32_t>(v->plates.size());
    return err::none;
}

Err nthPlate(sdk::DocumentViewHandle h, std::int32_t n, sdk::ColorSpaceHandle* out) {
    TESK_SIM_ENTRY(kView, 27);
    ViewState* v = viewOf(h);
    TESK_SIM_NEED(v && out && n >= 0 && static_cast<std::size_t>(n) < v->plates.size(), err::bad_parameter);
    // Each call makes a new reference, so asking twice for the same plate yields two handles, and
    // each needs its own releaseSpace.
    const Id id = newId();
    plateRefs()[id] = {v->id, static_cast<std::size_t>(n)};
    *out = handleOf<sdk::ColorSpaceHandle>(id);
    return err::none;
}

Err plateVisible(sdk::DocumentViewHandle h, sdk::ColorSpaceHandle plate, bool* out) {
    TESK_SIM_ENTRY(kView, 28);
    Plate* p = plateOf(plate);
    TESK_SIM_NEED(viewOf(h) && p && out, err::bad_parameter);
    *out = p->visible;
    return err::none;
}

Err setPlateVisible(sdk::DocumentViewHandle h, sdk::ColorSpaceHandle plate, bool visible) {
    TESK_SIM_ENTRY(kView, 29);
    ViewState* v = viewOf(h);
    Plate* p = plateOf(plate);
    TESK_SIM_NEED(v && p, err::bad_parameter);
    p->visible = visible;
    // Changing a plate's visibility changes what the view shows, so the view has to be redrawn.
    canvas().invalidateAll(*v);
    return err::none;
}

Err screenShot(sdk::DocumentViewHandle h, sdk::UnicodeStringHandle path) {
    TESK_SIM_ENTRY(kView, 30);
    ViewState* v = viewOf(h);
    const auto text = stringValue(path);
    TESK_SIM_NEED(v && text && !text->empty(), err::bad_parameter);
    std::string file = *text;
    // Backslashes become forward slashes, so a path such as out\a.png is written as out/a.png.
    std::replace(file.begin(), file.end(), '\\', '/');
    // Repaints first, so the file shows the present state and not the last frame that happened to
    // be drawn.
    canvas().repaintNow(*v);
    return writePng(v->frame, file) ? err::none : err::cant_happen;
}

Err gpuPixel(sdk::PlatformWindow window, const sdk::IntPoint* pt, sdk::ViewPixelColor* out) {
    TESK_SIM_ENTRY(kView, 31);
    TESK_SIM_NEED(window && pt && out, err::bad_parameter);
    // The window argument only has to be non-null; the pixel is taken from the current view.
    ViewState* v = canvas().currentView();
    if (!v) return err::cant_happen;
    // Checked before the override, so a point outside the view fails whether or not an override is
    // set.
    if (pt->h < 0 || pt->v < 0 || pt->h >= v->width || pt->v >= v->height) return err::bad_parameter;
    // A set override replaces the colour at every valid point and skips the frame altogether.
    if (canvas().pixelOverride) {
        *out = *canvas().pixelOverride;
        return err::none;
    }
    // A frame of another size is stale, and the bounds test above used the view's size; repainting
    // brings the frame up to date before the pixel is read.
    if (v->frame.width != v->width || v->frame.height != v->height) canvas().repaintNow(*v);
    const std::uint32_t p = v->frame.pixel(pt->h, pt->v);
    out->kind = 5;
    // Unpacks red, green and blue from bits 16, 8 and 0 and scales them to 0..1; 0xFF804000 gives
    // about 0.502, 0.251 and 0. The top byte, alpha, is not passed on.
    out->c[0] = ((p >> 16) & 0xFF) / 255.0;
    out->c[1] = ((p >> 8) & 0xFF) / 255.0;
    out->c[2] = (p & 0xFF) / 255.0;
    out->c[3] = 0;
    return err::none;
}

// ---- Color Space suite (plates) --------------------------------------------------------------------

Err colorantCount(sdk::ColorSpaceHandle h, std::int32_t* out) {
    TESK_SIM_ENTRY(kColorSpace, 0);
    Plate* p = plateOf(h);
    TESK_SIM_NEED(p && out, err::bad_parameter);
    *out = static_cast<std::int32_t>(p->colorants.size());
    return err::none;
}

Err colorantName(sdk::ColorSpaceHandle h, std::int32_t i, sdk::UnicodeStringHandle name) {
    TESK_SIM_ENTRY(kColorSpace, 1);
    Plate* p = plateOf(h);
    TESK_SIM_NEED(p && i >= 0 && static_cast<std::size_t>(i) < p->colorants.size(), err::bad_parameter);
    // Comes after the argument check, so a bad index still reports bad_parameter; with a valid one
    // the name is left unwritten.
    if (p->nameFails) return err::injected;
    return setStringValue(name, p->colorants[static_cast<std::size_t>(i)]) ? err::none : err::bad_parameter;
}

Err family(sdk::ColorSpaceHandle h, std::int32_t* out) {
    TESK_SIM_ENTRY(kColorSpace, 2);
    Plate* p = plateOf(h);
    TESK_SIM_NEED(p && out, err::bad_parameter);
    *out = p->family;
    return err::none;
}

// Drops only the reference; the plate itself stays in its view. Releasing the same handle twice
// fails, because the second erase finds nothing.
Err releaseSpace(sdk::ColorSpaceHandle h) {
    TESK_SIM_ENTRY(kColorSpace, 3);
    return plateRefs().erase(idOf(h)) ? err::none : err::bad_parameter;
}

// ---- Annotator Drawer suite --------------------------------------------------------------------------

Canvas::Drawer* drawerOf(sdk::AnnotatorDrawerHandle h) {
    return canvas().drawer(idOf(h));
}

nlohmann::json pointJson(const sdk::IntPoint& p) {
    return {p.h, p.v};
}
nlohmann::json rectJson(const sdk::IntRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

Err setColor(sdk::AnnotatorDrawerHandle h, const sdk::DrawerColor* c) {
    TESK_SIM_ENTRY(kDrawer, 0);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d && c, err::bad_parameter);
    // Scales 16-bit channels to the 0..1 range Cairo uses. The colour is only stored here and
    // reaches Cairo when source() runs for the next shape or text.
    d->red = c->red / 65535.0, d->green = c->green / 65535.0, d->blue = c->blue / 65535.0;
    // Room for the hash sign, six hex digits and the terminating zero.
    char hex[8];
    // Dividing by 257 maps 65535 to exactly 255 and 32896 to 128, so each channel fits two digits.
    // The log keeps the 16-bit values too, because the short form loses the low bits.
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c->red / 257, c->green / 257, c->blue / 257);
    d->record({{"op", "SetColor"}, {"color", hex}, {"rgb16", {c->red, c->green, c->blue}}});
    return err::none;
}

Err setLineWidth(sdk::AnnotatorDrawerHandle h, sdk::Real w) {
    TESK_SIM_ENTRY(kDrawer, 1);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d, err::bad_parameter);
    // Takes effect in stroke(), which hands the width to Cairo for each outline.
    d->lineWidth = w;
    d->record({{"op", "SetLineWidth"}, {"width", w}});
    return err::none;
}

Err setDashed(sdk::AnnotatorDrawerHandle h, bool on) {
    TESK_SIM_ENTRY(kDrawer, 2);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d, err::bad_parameter);
    // The flag alone does not make dashes; stroke() also needs a non-empty list of lengths.
    d->dashed = on;
    d->record({{"op", "SetLineDashed"}, {"dashed", on}});
    return err::none;
}

Err setDashes(sdk::AnnotatorDrawerHandle h, const float* lengths, std::int32_t n) {
    TESK_SIM_ENTRY(kDrawer, 3);
    Canvas::Drawer* d = drawerOf(h);
    // A count of 0 is allowed with a null pointer and empties the pattern, which makes later lines
    // solid even with the dashed flag on.
    TESK_SIM_NEED(d && n >= 0 && n <= 12 && (n == 0 || lengths), err::bad_parameter);
    d->dashes.assign(lengths, lengths + n);
    nlohmann::json list = nlohmann::json::array();
    for (double x : d->dashes)
        list.push_back(x);
    d->record({{"op", "SetLineDashedEx"}, {"lengths", list}});
    return err::none;
}

Err drawLine(sdk::AnnotatorDrawerHandle h, const sdk::IntPoint* a, const sdk::IntPoint* b) {
    TESK_SIM_ENTRY(kDrawer, 4);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d && a && b, err::bad_parameter);
    d->record({{"op", "DrawLine"}, {"from", pointJson(*a)}, {"to", pointJson(*b)}});
    // Whole coordinates lie on the edges between pixels in Cairo. The half-pixel shift puts the
    // line on pixel centres, so a vertical line of width 1 fills one column instead of
    // half-covering two.
    cairo_move_to(d->cr, a->h + 0.5, a->v + 0.5);
    cairo_line_to(d->cr, b->h + 0.5, b->v + 0.5);
    d->stroke();
    return err::none;
}

Err drawRect(sdk::AnnotatorDrawerHandle h, const sdk::IntRect* r, bool fill) {
    TESK_SIM_ENTRY(kDrawer, 5);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d && r, err::bad_parameter);
    d->record({{"op", "DrawRect"}, {"rect", rectJson(*r)}, {"fill", fill}});
    // Between clipStart and clipEnd a rectangle paints nothing: a filled one is collected for the
    // clip and an outlined one is ignored. Both are already in the log by this point.
    if (d->definingClip) {
        if (fill) d->clipRects.push_back(*r);
        return err::none;
    }
    // A fill uses the edges as they are, so left 10 and right 20 cover exactly columns 10 to 19.
    // An outline is shifted by half a pixel, as in drawLine.
    if (fill)
        cairo_rectangle(d->cr, r->left, r->top, r->right - r->left, r->bottom - r->top);
    else
        cairo_rectangle(d->cr, r->left + 0.5, r->top + 0.5, r->right - r->left, r->bottom - r->top);
    d->fillOrStroke(fill);
    return err::none;
}

Err drawPolygon(sdk::AnnotatorDrawerHandle h, const sdk::IntPoint* pts, std::int32_t n, bool fill) {
    TESK_SIM_ENTRY(kDrawer, 6);
    Canvas::Drawer* d = drawerOf(h);
    // At least one point is required, because the path starts from pts[0].
    TESK_SIM_NEED(d && pts && n > 0, err::bad_parameter);
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(pointJson(pts[i]));
    d->record({{"op", "DrawPolygon"}, {"points", list}, {"fill", fill}});
    cairo_move_to(d->cr, pts[0].h + 0.5, pts[0].v + 0.5);
    for (int i = 1; i < n; ++i)
        cairo_line_to(d->cr, pts[i].h + 0.5, pts[i].v + 0.5);
    // Joins the last point to the first, so an outline is closed as well.
    cairo_close_path(d->cr);
    d->fillOrStroke(fill);
    return err::none;
}

Err drawEllipse(sdk::AnnotatorDrawerHandle h, const sdk::IntRect* r, bool fill) {
    TESK_SIM_ENTRY(kDrawer, 7);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d && r, err::bad_parameter);
    d->record({{"op", "DrawEllipse"}, {"rect", rectJson(*r)}, {"fill", fill}});
    const double w = r->right - r->left, hh = r->bottom - r->top;
    // An empty or inverted box is logged and succeeds without painting. Scaling by 0 would give a
    // matrix that cannot be inverted, which puts the Cairo context into an error state.
    if (w > 0 && hh > 0) {
        cairo_save(d->cr);
        // Moves the origin to the centre and scales the unit circle to the box: left 10, top 20,
        // right 50, bottom 40 gives centre (30, 30) with radii 20 and 10.
        cairo_translate(d->cr, r->left + w / 2, r->top + hh / 2);
        cairo_scale(d->cr, w / 2, hh / 2);
        cairo_arc(d->cr, 0, 0, 1, 0, 2 * M_PI);
        // Undoes the scaling before painting, or the outline would be stretched with it. The path
        // survives because Cairo does not keep it in the saved state.
        cairo_restore(d->cr);
        d->fillOrStroke(fill);
    }
    return err::none;
}

Err drawBezier(sdk::AnnotatorDrawerHandle h, const sdk::IntPoint* start, const sdk::DrawerBezierPiece* pieces,
               std::int32_t n, bool fill) {
    TESK_SIM_ENTRY(kDrawer, 8);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d && start && pieces && n > 0, err::bad_parameter);
    nlohmann::json list = nlohmann::json::array();
    // Coordinates are used without the half-pixel shift of drawLine and drawPolygon.
    cairo_move_to(d->cr, start->h, start->v);
    for (int i = 0; i < n; ++i) {
        const auto& p = pieces[i];
        list.push_back({pointJson(p.control1), pointJson(p.control2), pointJson(p.end)});
        // Each piece starts where the previous one ended, so only its two control points and its
        // end are given.
        cairo_curve_to(d->cr, p.control1.h, p.control1.v, p.control2.h, p.control2.v, p.end.h, p.end.v);
    }
    d->record({{"op", "DrawBezier"}, {"start", pointJson(*start)}, {"pieces", list}, {"fill", fill}});
    d->fillOrStroke(fill);
    return err::none;
}

Err setFontSize(sdk::AnnotatorDrawerHandle h, sdk::Real size) {
    TESK_SIM_ENTRY(kDrawer, 9);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d && size > 0, err::bad_parameter);
    // Used by both textBounds for measuring and drawText for painting, so set it before either.
    d->fontSize = size;
    d->record({{"op", "SetFontSize"}, {"size", size}});
    return err::none;
}

// Deterministic metrics: a narrow character is 0.6 em wide, every other one 1 em.
int textWidth(const std::string& utf8, double fontSize) {
    double w = 0;
    // Read as unsigned, or bytes from 0x80 up could turn negative and pass for ASCII.
    for (unsigned char c : utf8) {
        if (c < 0x80)
            w += 0.6 * fontSize;
        else if ((c & 0xC0) != 0x80)
            w += fontSize;
    }
    // Rounds once at the end, so fractions from single characters do not add up to an error.
    return static_cast<int>(std::lround(w));
}

Err textBounds(sdk::AnnotatorDrawerHandle h, sdk::UnicodeStringHandle text, const sdk::IntPoint* at, bool,
               bool, sdk::IntRect* out) {
    TESK_SIM_ENTRY(kDrawer, 10);
    Canvas::Drawer* d = drawerOf(h);
    const auto s = stringValue(text);
    TESK_SIM_NEED(d && s && at && out, err::bad_parameter);
    // Measured by rule and not by Cairo, so the box does not depend on installed fonts; the glyphs
    // drawText paints may be wider or narrower.
    const int w = textWidth(*s, d->fontSize);
    // The given point is the left end of the baseline. The box reaches one font size above it and
    // a quarter below, in integer division: size 10 gives 10 above and 2 below.
    const int asc = static_cast<int>(std::lround(d->fontSize));
    *out = {at->h, at->v - asc, at->h + w, at->v + asc / 4};
    return err::none;
}

Err drawText(sdk::AnnotatorDrawerHandle h, sdk::UnicodeStringHandle text, const sdk::IntPoint* at, bool) {
    TESK_SIM_ENTRY(kDrawer, 11);
    Canvas::Drawer* d = drawerOf(h);
    const auto s = stringValue(text);
    TESK_SIM_NEED(d && s && at, err::bad_parameter);
    d->record({{"op", "DrawText"}, {"text", *s}, {"at", pointJson(*at)}});
    cairo_select_font_face(d->cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(d->cr, d->fontSize);
    d->source();
    cairo_move_to(d->cr, at->h, at->v);
    cairo_show_text(d->cr, s->c_str());
    // Showing text leaves a current point after the last glyph. Without clearing it, the arc in a
    // following drawEllipse would be joined to the text by a stray line.
    cairo_new_path(d->cr);
    return err::none;
}

// A read position over the caller's bytes. It owns nothing and is needed only while drawPng
// decodes.
struct PngReader {
    const std::uint8_t* data;
    std::uint32_t size;
    std::uint32_t at = 0;
};

// Called by Cairo as often as it needs data. It must supply exactly the requested length, so data
// that runs out is reported as a read error and decoding fails.
cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    if (r->at + length > r->size) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

Err drawPng(sdk::AnnotatorDrawerHandle h, const std::uint8_t* bytes, std::uint32_t size,
            const sdk::IntPoint* at) {
    TESK_SIM_ENTRY(kDrawer, 12);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d && bytes && size > 0 && at, err::bad_parameter);
    PngReader reader{bytes, size};
    cairo_surface_t* img = cairo_image_surface_create_from_png_stream(&readPng, &reader);
    // Cairo returns a surface even on failure, never null, so success shows only in its status,
    // and the surface must be destroyed in both cases.
    const bool ok = cairo_surface_status(img) == CAIRO_STATUS_SUCCESS;
    // Failed images are logged too, with decoded false and a size of 0 by 0, before the call
    // returns its error.
    d->record({{"op", "DrawPNGImage"},
               {"bytes", size},
               {"at", pointJson(*at)},
               {"decoded", ok},
               {"width", ok ? cairo_image_surface_get_width(img) : 0},
               {"height", ok ? cairo_image_surface_get_height(img) : 0}});
    if (ok) {
        cairo_set_source_surface(d->cr, img, at->h, at->v);
        // The image is now the Cairo source, so opacity has to be applied here; source() sets the
        // colour again for the next shape.
        cairo_paint_with_alpha(d->cr, d->opacity);
    }
    cairo_surface_destroy(img);
    return ok ? err::none : err::bad_parameter;
}

Err setHighlight(sdk::AnnotatorDrawerHandle h, bool on) {
    TESK_SIM_ENTRY(kDrawer, 13);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d, err::bad_parameter);
    d->highlight = on;
    d->record({{"op", "SetHighlightMode"}, {"on", on}});
    return err::none;
}

Err setOpacity(sdk::AnnotatorDrawerHandle h, sdk::Real opacity) {
    TESK_SIM_ENTRY(kDrawer, 14);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d, err::bad_parameter);
    // Painting uses the clamped value while the log keeps what was asked for: 1.5 paints as 1 and
    // is logged as 1.5.
    d->opacity = std::clamp(opacity, 0.0, 1.0);
    d->record({{"op", "SetOpacity"}, {"opacity", opacity}});
    return err::none;
}

Err setAntiAlias(sdk::AnnotatorDrawerHandle h, std::int32_t which, bool on) {
    TESK_SIM_ENTRY(kDrawer, 15);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d, err::bad_parameter);
    d->antiAlias = on;
    // Goes straight to Cairo instead of waiting for the next stroke; the which argument is only
    // logged.
    cairo_set_antialias(d->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    d->record({{"op", "SetAntiAliasing"}, {"which", which}, {"on", on}});
    return err::none;
}

Err clipStart(sdk::AnnotatorDrawerHandle h) {
    TESK_SIM_ENTRY(kDrawer, 16);
    Canvas::Drawer* d = drawerOf(h);
    // A definition cannot be nested: a second start before clipEnd fails and keeps the rectangles
    // collected so far.
    TESK_SIM_NEED(d && !d->definingClip, err::bad_parameter);
    d->definingClip = true;
    // Only the list is emptied. A clip already in force stays active until clipEnd replaces it.
    d->clipRects.clear();
    d->record({{"op", "DefineClipStart"}});
    return err::none;
}

Err clipEnd(sdk::AnnotatorDrawerHandle h) {
    TESK_SIM_ENTRY(kDrawer, 17);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d && d->definingClip, err::bad_parameter);
    d->definingClip = false;
    // Cairo can only narrow a clip, never widen it, so the old one is removed by going back to the
    // state saved before it. Otherwise the new clip would be cut down to its overlap with the old.
    if (d->clipped) cairo_restore(d->cr);
    // Saves the unclipped state for the next clipEnd, clipClear or finish to return to.
    cairo_save(d->cr);
    for (const sdk::IntRect& r : d->clipRects)
        cairo_rectangle(d->cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    // The rectangles form one path, so the clip is their union. With none collected the path is
    // empty and everything is clipped away.
    cairo_clip(d->cr);
    d->clipped = true;
    d->record({{"op", "DefineClipEnd"}, {"rects", d->clipRects.size()}});
    return err::none;
}

Err clipClear(sdk::AnnotatorDrawerHandle h) {
    TESK_SIM_ENTRY(kDrawer, 18);
    Canvas::Drawer* d = drawerOf(h);
    TESK_SIM_NEED(d, err::bad_parameter);
    // The clipped flag means that exactly one extra saved state is outstanding; restoring without
    // it would pop the state saved by the constructor.
    if (d->clipped) cairo_restore(d->cr);
    d->clipped = false;
    d->record({{"op", "ClearClip"}});
    return err::none;
}

// ---- Hit Test and Cursor Snap ----------------------------------------------------------------------------

std::map<Id, Canvas::Hit>& hits() {
    static std::map<Id, Canvas::Hit> h;
    return h;
}

Err hitTest(sdk::ArtHandle target, const sdk::RealPoint* p, sdk::Real tolerance, std::int32_t,
            sdk::HitRefHandle* out) {
    TESK_SIM_ENTRY(kHit, 0);
    TESK_SIM_NEED(p && out, err::bad_parameter);
    *out = nullptr;
    if (target) return err::bad_parameter; // only whole-document tests are modelled
    if (!doc()) return err::cant_happen;
    // A miss gets a reference as well, so a successful call says nothing about finding art; ask
    // isHit, and release the reference either way.
    const Id id = newId();
    hits()[id] = canvas().hitTest(*p, tolerance);
    *out = handleOf<sdk::HitRefHandle>(id);
    return err::none;
}

const Canvas::Hit* hitOf(sdk::HitRefHandle h) {
    auto it = hits().find(idOf(h));
    return it == hits().end() ? nullptr : &it->second;
}

// The return type has no room for an error, so a refused entry and an unknown reference both look
// like a miss.
bool isHit(sdk::HitRefHandle h) {
    if (app().suiteHost().enter(kHit, 1)) return false;
    const Canvas::Hit* hit = hitOf(h);
    return hit && hit->hit;
}

// Falls back to the type other for a refused entry or an unknown reference.
std::int32_t hitKind(sdk::HitRefHandle h) {
    if (app().suiteHost().enter(kHit, 2)) return sdk::hit_type::other;
    const Canvas::Hit* hit = hitOf(h);
    return hit ? hit->type : sdk::hit_type::other;
}

sdk::ArtHandle hitArt(sdk::HitRefHandle h) {
    if (app().suiteHost().enter(kHit, 3)) return nullptr;
    const Canvas::Hit* hit = hitOf(h);
    // An art id of 0 means no art and becomes a null handle.
    return hit && hit->art ? handleOf<sdk::ArtHandle>(hit->art) : nullptr;
}

Err hitPoint(sdk::HitRefHandle h, sdk::RealPoint* out) {
    TESK_SIM_ENTRY(kHit, 4);
    const Canvas::Hit* hit = hitOf(h);
    // Only the reference is checked, so a stored miss also succeeds; call isHit first to know
    // whether the point means anything.
    TESK_SIM_NEED(hit && out, err::bad_parameter);
    *out = hit->point;
    return err::none;
}

Err hitSegment(sdk::HitRefHandle h, std::int32_t* out) {
    TESK_SIM_ENTRY(kHit, 5);
    const Canvas::Hit* hit = hitOf(h);
    TESK_SIM_NEED(hit && out, err::bad_parameter);
    *out = hit->segmentIndex;
    return err::none;
}

Err hitParam(sdk::HitRefHandle h, sdk::Real* out) {
    TESK_SIM_ENTRY(kHit, 6);
    const Canvas::Hit* hit = hitOf(h);
    TESK_SIM_NEED(hit && out, err::bad_parameter);
    *out = hit->curveParam;
    return err::none;
}

Err hitRelease(sdk::HitRefHandle h) {
    TESK_SIM_ENTRY(kHit, 7);
    // Fails for an unknown or already released reference, since erase then removes nothing.
    return hits().erase(idOf(h)) ? err::none : err::bad_parameter;
}

Err snapTrack(sdk::DocumentViewHandle h, const sdk::RealPoint* p, const sdk::ToolEvent*, const char* control,
              sdk::RealPoint* out) {
    TESK_SIM_ENTRY(kSnap, 0);
    ViewState* v = viewOf(h);
    // The control string has to be present but its content is not used, and the tool event is
    // ignored; the snap depends on the view and the point alone.
    TESK_SIM_NEED(v && p && control && out, err::bad_parameter);
    *out = canvas().snap(*v, *p);
    return err::none;
}

} // namespace

// Counts references not yet released, misses included; a number that keeps growing points to a
// caller that skips hitRelease.
int liveHitReferences() {
    return static_cast<int>(hits().size());
}
// Counts plate handles, not distinct plates, so two handles to the same plate count as 2.
int livePlateReferences() {
    return static_cast<int>(plateRefs().size());
}

void registerViewSuites(SuiteHost& host) {
    sdk::DocumentViewSuite v{};
    v.CountDocumentViews = &countViews;
    v.GetNthDocumentView = &nthView;
    v.GetDocumentViewBounds = &viewBounds;
    v.ArtworkPointToViewPoint = &artToView;
    v.ViewPointToArtworkPoint = &viewToArt;
    v.GetDocumentViewZoom = &getZoom;
    v.SetDocumentViewZoom = &setZoom;
    v.GetDocumentViewCenter = &getCenter;
    v.SetDocumentViewCenter = &setCenter;
    v.UpdateDocumentViews = &updateViews;
    v.GetDocumentViewUserVisibleZoom = &userVisibleZoom;
    v.GetDocumentViewVisibleArea = &visibleArea;
    // The numbers given to getFlag and setFlag must not clash with those written in the other view
    // functions. For these flags each setter has the number after its getter.
    v.GetShowGuides = &getFlag<12, &ViewState::showGuides>;
    v.SetShowGuides = &setFlag<13, &ViewState::showGuides>;
    v.GetShowEdges = &getFlag<14, &ViewState::showEdges>;
    v.SetShowEdges = &setFlag<15, &ViewState::showEdges>;
    v.GetGridOptions = &gridOptions;
    v.SetGridOptions = &setGridOptions;
    v.GetShowRulers = &getFlag<18, &ViewState::showRulers>;
    v.SetShowRulers = &setFlag<19, &ViewState::showRulers>;
    v.GetClipToArtboards = &clipToArtboards;
    // Slot 21 follows the hand-written getter clipToArtboards, which uses 20.
    v.SetClipToArtboards = &setFlag<21, &ViewState::clipToArtboards>;
    v.GetGPUPreview = &gpuPreview;
    v.GetDocumentViewRotation = &rotation;
    v.RotateDocumentView = &rotate;
    v.ResetDocumentViewRotation = &resetRotation;
    v.GetPlateCount = &plateCount;
    v.GetNthPlate = &nthPlate;
    v.GetPlateVisible = &plateVisible;
    v.SetPlateVisible = &setPlateVisible;
    v.ScreenShot = &screenShot;
    v.GetGPUPixelColor = &gpuPixel;
    kView = host.add(sdk::kDocumentViewSuiteName, {sdk::kDocumentViewSuiteVersion}, v);

    sdk::AnnotatorDrawerSuite d{};
    d.SetColor = &setColor;
    d.SetLineWidth = &setLineWidth;
    d.SetLineDashed = &setDashed;
    d.SetLineDashedEx = &setDashes;
    d.DrawLine = &drawLine;
    d.DrawRect = &drawRect;
    d.DrawPolygon = &drawPolygon;
    d.DrawEllipse = &drawEllipse;
    d.DrawBezier = &drawBezier;
    d.SetFontSize = &setFontSize;
    d.GetTextBounds = &textBounds;
    d.DrawText = &drawText;
    d.DrawPNGImage = &drawPng;
    d.SetHighlightMode = &setHighlight;
    d.SetOpacity = &setOpacity;
    d.SetAntiAliasing = &setAntiAlias;
    d.DefineClipStart = &clipStart;
    d.DefineClipEnd = &clipEnd;
    d.ClearClip = &clipClear;
    kDrawer = host.add(sdk::kAnnotatorDrawerSuiteName, {sdk::kAnnotatorDrawerSuiteVersion}, d);

    sdk::HitTestSuite h{};
    h.HitTestEx = &hitTest;
    h.IsHit = &isHit;
    h.GetType = &hitKind;
    h.GetArt = &hitArt;
    h.GetPoint = &hitPoint;
    h.GetSegmentIndex = &hitSegment;
    h.GetCurveParam = &hitParam;
    h.Release = &hitRelease;
    kHit = host.add(sdk::kHitTestSuiteName, {sdk::kHitTestSuiteVersion}, h);

    sdk::CursorSnapSuite s{};
    s.Track = &snapTrack;
    kSnap = host.add(sdk::kCursorSnapSuiteName, {sdk::kCursorSnapSuiteVersion}, s);

    sdk::ColorSpaceSuite c{};
    c.CountColorants = &colorantCount;
    c.GetColorantName = &colorantName;
    c.GetFamily = &family;
    c.ReleaseColorSpace = &releaseSpace;
    kColorSpace = host.add(sdk::kColorSpaceSuiteName, {sdk::kColorSpaceSuiteVersion}, c);
}

// ---- The drawer's own workings ------------------------------------------------------------------------

Canvas::Drawer::Drawer(cairo_t* c, int w, int h) : cr(c), width(w), height(h) {
    cairo_save(cr);
}

void Canvas::Drawer::finish() {
    // States come off in reverse order: first the one saved for the clip, if there is one, then
    // the constructor's. Skipping the first would leave the context one level too deep.
    if (clipped) cairo_restore(cr);
    clipped = false;
    cairo_restore(cr);
}

void Canvas::Drawer::record(DrawerCall call) {
    calls.push_back(std::move(call));
}

void Canvas::Drawer::source() {
    // Runs at each paint, so a new colour or opacity affects the next shape and not earlier ones.
    cairo_set_source_rgba(cr, red, green, blue, opacity);
}

void Canvas::Drawer::stroke() {
    source();
    cairo_set_line_width(cr, lineWidth);
    // The pattern is set or cleared for each stroke, because Cairo keeps the last one and a solid
    // line would otherwise inherit dashes.
    if (dashed && !dashes.empty())
        cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    else
        cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
}

// Both ways of painting use up the current path, so the next shape starts from an empty one.
void Canvas::Drawer::fillOrStroke(bool fill) {
    if (fill) {
        source();
        cairo_fill(cr);
    } else {
        stroke();
    }
}

// Copies the image into a new Cairo surface, turning straight alpha into the premultiplied form
// that ARGB32 needs. The caller owns the surface and must destroy it.
cairo_surface_t* imageSurfaceOf(const RenderedImage& image) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    unsigned char* data = cairo_image_surface_get_data(s);
    // Cairo may pad its rows, so each row is found by the stride and not by width times 4.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixel(x, y);
            const std::uint32_t a = p >> 24;
            // Adding 127 rounds to the nearest value: 101 at alpha 128 gives 13055 / 255 = 51,
            // where plain truncation would give 50. Alpha 0 turns every channel into 0.
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre((p >> 16) & 0xFF) << 16) | (pre((p >> 8) & 0xFF) << 8) | pre(p & 0xFF);
        }
    }
    // The pixels were written behind Cairo's back, so it has to be told before the surface is
    // used.
    cairo_surface_mark_dirty(s);
    return s;
}

RenderedImage imageOf(cairo_surface_t* surface) {
    // Finishes pending drawing, so the memory read below holds the final pixels.
    cairo_surface_flush(surface);
    RenderedImage out;
    out.width = cairo_image_surface_get_width(surface);
    out.height = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Four bytes per pixel; widening before the multiplication keeps a large image from
    // overflowing int.
    out.argb.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < out.width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            auto un = [a](std::uint32_t c) {
                // Reverses the premultiplication with rounding: 51 at alpha 128 gives 13069 / 128
                // = 102. The 101 that imageSurfaceOf turned into 51 therefore comes back as 102,
                // so a round trip is not exact. The cap holds a channel larger than its alpha at
                // 255, and alpha 0 gives 0 instead of dividing by zero.
                return a ? static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a))
                         : std::uint8_t(0);
            };
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                                   static_cast<std::size_t>(x)) *
                                  4;
            // Written byte by byte as alpha, red, green, blue, so the layout does not depend on
            // the machine's byte order.
            out.argb[i] = static_cast<std::uint8_t>(a);
            out.argb[i + 1] = un((p >> 16) & 0xFF);
            out.argb[i + 2] = un((p >> 8) & 0xFF);
            out.argb[i + 3] = un(p & 0xFF);
        }
    }
    return out;
}

} // namespace tesk::sim
