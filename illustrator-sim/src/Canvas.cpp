/*
 * Models the screen side of the host: the views onto each document, the mouse, and the picking and
 * snapping of artwork. A change to a view stores invalid rectangles in that view and wakes the
 * loop; repaintPending later picks up the stored areas and has repaintNow draw the artwork with
 * cairo before plugin annotators draw over it. Mouse input goes through sendToolMessage, which
 * turns view pixels into artwork coordinates and calls the plugin that owns the current tool.
 * Views are created lazily by viewsOf, so code that needs a document's views goes through it
 * first. Plugin calls can re-enter this class, which is why loops run over copies and flags guard
 * repainting.
 */
#include "tesk/sim/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "CanvasDrawer.h"
#include "SuiteHost.h"
#include "tesk/sim/Application.h"
#include "tesk/sim/Geometry.h"

namespace tesk::sim {

namespace {

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Infinities and NaN give 0, and
// the clamp comes before the cast because converting a double outside the range of int is
// undefined.
int roundAway(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// With v pointing up, positive degrees turn counter-clockwise: (1, 0) about the origin by 90 gives
// (0, 1). The early return hands back an unrotated point bit for bit, with no rounding from the
// sums below.
RealPoint rotateAbout(RealPoint p, RealPoint c, double degrees) {
    if (degrees == 0) return p;
    const double a = degrees * std::numbers::pi / 180.0;
    const double dx = p.h - c.h, dy = p.v - c.v;
    return {c.h + dx * std::cos(a) - dy * std::sin(a), c.v + dx * std::sin(a) + dy * std::cos(a)};
}

double distance(RealPoint a, RealPoint b) {
    return std::hypot(a.h - b.h, a.v - b.v);
}

// These names can be selected although no ToolRecord stands behind them, so sendToolMessage finds
// no receiver while one of them is current.
const std::vector<std::string>& hostTools() {
    static const std::vector<std::string> tools = {"Adobe Select Tool", "Adobe Direct Select Tool",
                                                   "Adobe Pen Tool",    "Adobe Rectangle Tool",
                                                   "Adobe Zoom Tool",   "Adobe Hand Tool"};
    return tools;
}

} // namespace

// Keeps a reference, so the application has to outlive the canvas.
Canvas::Canvas(Application& app) : app_(app) {}

// ---- Views --------------------------------------------------------------------------------------

std::vector<ViewState*> Canvas::viewsOf(const Document& doc) {
    auto& ids = viewsByDocument_[doc.id()];
    // An empty list has two meanings: not seen yet, or closed through setViewCount(0). The closed
    // set tells them apart and stops a closed document from getting a new view here.
    if (ids.empty() && !viewsClosed_.count(doc.id())) {
        // A document shows one view when first seen, centred on its active artboard.
        ViewState v;
        v.id = newId();
        v.document = doc.id();
        const auto& boards = doc.state().artboards;
        // A negative index counts as 0. An index past the last artboard, or a document without
        // artboards, leaves the centre at its default.
        const auto active = static_cast<std::size_t>(std::max(0, doc.state().activeArtboard));
        if (active < boards.size()) {
            const RealRect r = normalised(boards[active].rect);
            v.center = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        }
        views_[v.id] = v;
        ids.push_back(v.id);
    }
    // The returned pointers refer to the entries in views_, so they must not be kept across a
    // setViewCount that erases views.
    std::vector<ViewState*> out;
    for (Id id : ids)
        if (auto it = views_.find(id); it != views_.end()) out.push_back(&it->second);
    return out;
}

ViewState* Canvas::view(Id id) {
    auto it = views_.find(id);
    return it == views_.end() ? nullptr : &it->second;
}

// The first view in the document's list counts as the current one. The result is null without a
// document or when its views were closed.
ViewState* Canvas::currentView() {
    Document* d = app_.currentDocument();
    if (!d) return nullptr;
    auto views = viewsOf(*d);
    return views.empty() ? nullptr : views.front();
}

// A new view starts with the zoom, centre, rotation and size of the current one. The id, pending
// areas, frame and repaint count are reset because they belong to the view that was copied.
ViewState& Canvas::addView() {
    Document* d = app_.currentDocument();
    ViewState* first = d ? currentView() : nullptr;
    ViewState v = first ? *first : ViewState{};
    v.id = newId();
    v.invalid.clear();
    v.frame = {};
    v.repaints = 0;
    views_[v.id] = v;
    if (d) viewsByDocument_[d->id()].push_back(v.id);
    return views_[v.id];
}

void Canvas::setViewCount(std::size_t count) {
    Document* d = app_.currentDocument();
    if (!d) return;
    // Called for its side effect: a document not seen before gets its initial view here. Asking
    // for 3 on a fresh document therefore makes one view here and two copies below.
    viewsOf(*d);
    auto& ids = viewsByDocument_[d->id()];
    // Views are dropped from the back, so the front one, which currentView returns, is the last to
    // go.
    while (ids.size() > count) {
        views_.erase(ids.back());
        ids.pop_back();
    }
    // Zero has to be remembered apart from the list, since the empty list alone would make viewsOf
    // create a view again.
    if (count == 0)
        viewsClosed_.insert(d->id());
    else
        viewsClosed_.erase(d->id());
    while (ids.size() < count)
        addView();
}

// Rotates about the view centre, scales, then flips v, because artwork v grows upwards and view v
// downwards. In an 800 by 600 view centred on (100, 100) at zoom 2 without rotation, (110, 120)
// lands on pixel (420, 260). The transform in repaintNow must stay in step with this.
sdk::IntPoint Canvas::artworkToView(const ViewState& v, RealPoint p) const {
    const RealPoint r = rotateAbout(p, v.center, v.rotationDeg);
    return {roundAway(v.width / 2.0 + (r.h - v.center.h) * v.zoom),
            roundAway(v.height / 2.0 - (r.v - v.center.v) * v.zoom)};
}

// Undoes artworkToView in reverse order: first the scale and flip, then the rotation by the
// opposite angle. Pixel (420, 260) of the example there gives (110, 120) again. The zoom must not
// be 0.
RealPoint Canvas::viewToArtwork(const ViewState& v, sdk::IntPoint p) const {
    const RealPoint r{v.center.h + (p.h - v.width / 2.0) / v.zoom,
                      v.center.v - (p.v - v.height / 2.0) / v.zoom};
    return rotateAbout(r, v.center, -v.rotationDeg);
}

// All four corners are needed because a rotated view is a tilted rectangle in the artwork. The
// result is the upright box around it, which then also covers artwork outside the view.
RealRect Canvas::viewBounds(const ViewState& v) const {
    RealRect r = pointRect(viewToArtwork(v, {0, 0}));
    r = include(r, viewToArtwork(v, {v.width, 0}));
    r = include(r, viewToArtwork(v, {v.width, v.height}));
    r = include(r, viewToArtwork(v, {0, v.height}));
    return r;
}

std::optional<RealRect> Canvas::visibleArea(const ViewState& v) const {
    if (!v.visibleInset) return viewBounds(v);
    // The four fields are margins from each side, not a rectangle: in a view 800 wide, a right
    // inset of 50 puts the edge at 750.
    const sdk::IntRect in = *v.visibleInset;
    RealRect r = pointRect(viewToArtwork(v, {in.left, in.top}));
    r = include(r, viewToArtwork(v, {v.width - in.right, v.height - in.bottom}));
    return r;
}

// Accepts corners in either order and clips to the view: {700, 50, 900, 10} in an 800 by 600 view
// is stored as {700, 10, 800, 50}. An area that is empty or wholly outside is dropped and does not
// wake the loop.
void Canvas::invalidate(ViewState& v, const sdk::IntRect& r) {
    sdk::IntRect n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                   std::max(r.top, r.bottom)};
    n.left = std::max(n.left, 0);
    n.top = std::max(n.top, 0);
    n.right = std::min(n.right, v.width);
    n.bottom = std::min(n.bottom, v.height);
    if (n.right <= n.left || n.bottom <= n.top) return;
    v.invalid.push_back(n);
    app_.loop().wake();
}

void Canvas::invalidateAll(ViewState& v) {
    invalidate(v, {0, 0, v.width, v.height});
}

// Used by the user actions. The setters for zoom, centre and rotation queue the same notifier but
// send annotators no invalidate message.
void Canvas::viewChanged(ViewState& v) {
    // Annotators are told first, so that they can forget what they drew; then the notifier.
    for (const RegistrationRecord& r : std::vector<RegistrationRecord>(app_.registrations())) {
        // The active flag is not tested here, unlike in repaintNow, so an inactive annotator is
        // told as well.
        if (r.kind != "annotator") continue;
        LoadedPlugin* p = nullptr;
        for (const auto& lp : app_.plugins())
            if (lp->id() == r.plugin) p = lp.get();
        if (!p || !p->started()) continue;
        // Nothing is drawn in this call, so the drawer and the list of areas are null and the
        // count is 0.
        sdk::AnnotatorMessage msg{app_.messageData(*p),
                                  handleOf<sdk::AnnotatorHandle>(r.id),
                                  handleOf<sdk::DocumentViewHandle>(v.id),
                                  nullptr,
                                  nullptr,
                                  0};
        // Inside a plugin call the message is skipped to avoid nesting another call; the repaint
        // and the notifier below still go ahead.
        if (!app_.insidePluginCall())
            app_.callPlugin(*p, sdk::kCallerAnnotation, sdk::kSelectorAnnotationInvalidate, &msg);
    }
    invalidateAll(v);
    app_.queueNotifier(sdk::kNotifierDocumentViewChanged);
}

// The clamp turns a zoom of 0 or less into 0.03125, which keeps the divisions by zoom in
// viewToArtwork and snap away from zero.
void Canvas::setZoom(ViewState& v, double zoom) {
    v.zoom = std::clamp(zoom, 0.03125, 64.0);
    invalidateAll(v);
    app_.queueNotifier(sdk::kNotifierDocumentViewChanged);
}

void Canvas::setCenter(ViewState& v, RealPoint c) {
    v.center = c;
    invalidateAll(v);
    app_.queueNotifier(sdk::kNotifierDocumentViewChanged);
}

void Canvas::setRotation(ViewState& v, RealPoint pivot, double degrees) {
    // The view turns to the given angle about the pivot: the centre moves with it.
    const double delta = degrees - v.rotationDeg;
    // Turning the centre back by the change in angle keeps the pivot on the same pixel. Going from
    // 0 to 90 degrees about (0, 0) moves a centre of (10, 0) to (0, -10). The change has to be
    // computed before rotationDeg is overwritten.
    v.center = rotateAbout(v.center, pivot, -delta);
    v.rotationDeg = degrees;
    invalidateAll(v);
    app_.queueNotifier(sdk::kNotifierDocumentViewChanged);
}

void Canvas::userSetZoom(double zoom) {
    if (ViewState* v = currentView()) {
        v->zoom = std::clamp(zoom, 0.03125, 64.0);
        viewChanged(*v);
    }
}

void Canvas::userSetCenter(RealPoint center) {
    if (ViewState* v = currentView()) {
        v->center = center;
        viewChanged(*v);
    }
}

void Canvas::userResize(int width, int height) {
    if (ViewState* v = currentView()) {
        // A side of at least 1 pixel keeps the image surface in repaintNow from being empty.
        v->width = std::max(1, width);
        v->height = std::max(1, height);
        viewChanged(*v);
    }
}

// ---- Repaint ------------------------------------------------------------------------------------

bool Canvas::repaintPending() {
    // Refused during a plugin call or another repaint. The areas stay stored, so a later call can
    // still paint them.
    if (app_.insidePluginCall() || repainting_) return false;
    bool any = false;
    // The ids are collected first because annotators called while painting may add or close views.
    // Each id is looked up again below, and one that has gone is skipped.
    std::vector<Id> ids;
    for (auto& [id, v] : views_)
        if (!v.invalid.empty()) ids.push_back(id);
    for (Id id : ids) {
        ViewState* v = view(id);
        Document* d = app_.currentDocument();
        // Only the current document's views are on screen.
        if (!v || !d || v->document != d->id()) {
            // The areas of a view off screen are discarded, not saved up, so it needs a new
            // invalidate before this function paints it.
            if (v) v->invalid.clear();
            continue;
        }
        repaintNow(*v);
        any = true;
    }
    return any;
}

void Canvas::clearDrawLog() {
    lastDrawCalls_.clear();
    allDrawCalls_.clear();
}

// The whole view is painted each time; the invalid areas serve to tell the annotators what
// changed.
void Canvas::repaintNow(ViewState& v) {
    Document* d = nullptr;
    for (const auto& doc : app_.documents())
        if (doc->id() == v.document) d = doc.get();
    std::vector<sdk::IntRect> invalid;
    // Taking the list away first means that areas added by annotators while they draw go into a
    // new list for the next pass. If nothing was stored, as on a direct call, the full view counts
    // as invalid.
    invalid.swap(v.invalid);
    if (invalid.empty()) invalid.push_back({0, 0, v.width, v.height});

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, v.width, v.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (d) {
        // The artwork through the view's own transform, rotation included.
        cairo_save(cr);
        // Cairo applies the last call to a point first: move the view centre to the origin,
        // rotate, scale with v flipped, then move to the middle of the surface. That is the order
        // in artworkToView.
        cairo_translate(cr, v.width / 2.0, v.height / 2.0);
        cairo_scale(cr, v.zoom, -v.zoom);
        cairo_rotate(cr, v.rotationDeg * std::numbers::pi / 180.0);
        cairo_translate(cr, -v.center.h, -v.center.v);
        paintDocument(cr, *d);
        cairo_restore(cr);
    }

    // The annotators, each with the invalid areas in artwork coordinates.
    std::vector<RealRect> artRects;
    for (const sdk::IntRect& r : invalid) {
        RealRect a = pointRect(viewToArtwork(v, {r.left, r.top}));
        a = include(a, viewToArtwork(v, {r.right, r.bottom}));
        artRects.push_back({a.left, a.top, a.right, a.bottom});
    }
    // Holds the calls of the latest view painted, while allDrawCalls_ keeps growing until
    // clearDrawLog.
    lastDrawCalls_.clear();
    // Makes repaintPending return at once if it is reached again from an annotator's draw call.
    repainting_ = true;
    // Loops over a copy, since a plugin may change the registrations while it draws.
    for (const RegistrationRecord& r : std::vector<RegistrationRecord>(app_.registrations())) {
        if (r.kind != "annotator" || !r.active) continue;
        LoadedPlugin* p = nullptr;
        for (const auto& lp : app_.plugins())
            if (lp->id() == r.plugin) p = lp.get();
        if (!p || !p->started()) continue;
        Drawer drawer(cr, v.width, v.height);
        const Id drawerId = newId();
        // The drawer lives on the stack and is reachable by its id just for the length of the
        // call. Erasing the entry afterwards makes a handle that the plugin kept resolve to null
        // in drawer().
        drawers_[drawerId] = &drawer;
        sdk::AnnotatorMessage msg{app_.messageData(*p),
                                  handleOf<sdk::AnnotatorHandle>(r.id),
                                  handleOf<sdk::DocumentViewHandle>(v.id),
                                  handleOf<sdk::AnnotatorDrawerHandle>(drawerId),
                                  artRects.data(),
                                  static_cast<std::int32_t>(artRects.size())};
        app_.callPlugin(*p, sdk::kCallerAnnotation, sdk::kSelectorAnnotationDraw, &msg);
        drawers_.erase(drawerId);
        // The drawer is finished before its calls are read and before the next annotator uses the
        // same cairo context.
        drawer.finish();
        for (const DrawerCall& c : drawer.calls) {
            lastDrawCalls_.push_back(c);
            allDrawCalls_.push_back(c);
        }
    }
    repainting_ = false;
    cairo_destroy(cr);
    // The image has to be taken before the surface is destroyed.
    v.frame = imageOf(surface);
    cairo_surface_destroy(surface);
    ++v.repaints;
}

Canvas::Drawer* Canvas::drawer(Id id) {
    auto it = drawers_.find(id);
    return it == drawers_.end() ? nullptr : it->second;
}

// ---- Tools and the mouse ----------------------------------------------------------------------------

bool Canvas::isToolName(const std::string& name) const {
    if (std::find(hostTools().begin(), hostTools().end(), name) != hostTools().end()) return true;
    return std::any_of(pluginTools_.begin(), pluginTools_.end(),
                       [&](const ToolRecord& t) { return t.name == name; });
}

void Canvas::addPluginTool(Id handle, Id plugin, const std::string& name, std::int32_t options) {
    ToolRecord t;
    t.handle = handle;
    t.plugin = plugin;
    t.name = name;
    t.options = options;
    pluginTools_.push_back(t);
}

// The pointer refers into the pluginTools_ vector, so adding a tool can invalidate it.
const ToolRecord* Canvas::tool(Id handle) const {
    for (const ToolRecord& t : pluginTools_)
        if (t.handle == handle) return &t;
    return nullptr;
}

void Canvas::deselectCurrent() {
    for (const ToolRecord& t : pluginTools_) {
        if (t.name != currentTool_) continue;
        for (const auto& lp : app_.plugins()) {
            if (lp->id() != t.plugin || !lp->started()) continue;
            // No pointer event lies behind a deselect, so position, modifiers and button state are
            // all zero.
            sdk::ToolEvent ev{0, 0, {0, 0}};
            sdk::ToolMessage msg{app_.messageData(*lp), handleOf<sdk::ToolHandle>(t.handle), {0, 0}, &ev};
            // Logged before the call, so that messages caused by the plugin's own reaction come
            // later in the log.
            toolMessages_.push_back(sdk::kSelectorToolDeselect);
            app_.callPlugin(*lp, sdk::kCallerTool, sdk::kSelectorToolDeselect, &msg);
        }
    }
}

Err Canvas::selectTool(const std::string& name) {
    if (!isToolName(name)) return sdk::err::not_found;
    // Selecting the current tool again succeeds without sending a deselect.
    if (name == currentTool_) return sdk::err::none;
    // The tool that loses the selection hears it before the call returns.
    deselectCurrent();
    // Set after the deselect because deselectCurrent finds the losing tool through this name. The
    // tool that gains the selection gets no message here.
    currentTool_ = name;
    return sdk::err::none;
}

Err Canvas::selectToolByHandle(Id handle) {
    const ToolRecord* t = tool(handle);
    // An unknown handle is a bad parameter, while an unknown name gives not_found.
    if (!t) return sdk::err::bad_parameter;
    return selectTool(t->name);
}

void Canvas::sendToolMessage(const char* selector, sdk::IntPoint viewPt, std::int32_t modifiers,
                             bool pressed) {
    ViewState* v = currentView();
    if (!v) return;
    const ToolRecord* t = nullptr;
    for (const ToolRecord& r : pluginTools_)
        if (r.name == currentTool_) t = &r;
    // Host tools have no record, so their mouse events end here without being logged.
    if (!t) return;
    // Cursor tracking goes just to tools that asked for it in their options; the other selectors
    // are not filtered. Wrapping the selector in a string compares the text and not the addresses.
    if (std::string(selector) == sdk::kSelectorToolTrackCursor &&
        !(t->options & sdk::tool_option::tracks_cursor))
        return;
    for (const auto& lp : app_.plugins()) {
        if (lp->id() != t->plugin || !lp->started()) continue;
        const RealPoint at = viewToArtwork(*v, viewPt);
        sdk::ToolEvent ev{modifiers, pressed ? 1 : 0, at};
        sdk::ToolMessage msg{app_.messageData(*lp), handleOf<sdk::ToolHandle>(t->handle), at, &ev};
        toolMessages_.push_back(selector);
        app_.callPlugin(*lp, sdk::kCallerTool, selector, &msg);
    }
}

// The stored button state decides the message: a move while the button is down is sent as a drag.
void Canvas::mouseMove(sdk::IntPoint viewPt, std::int32_t modifiers) {
    sendToolMessage(buttonDown_ ? sdk::kSelectorToolMouseDrag : sdk::kSelectorToolTrackCursor, viewPt,
                    modifiers, buttonDown_);
}

void Canvas::mouseDown(sdk::IntPoint viewPt, std::int32_t modifiers) {
    // Set before the message goes out, so that a move made during the plugin's handling already
    // counts as a drag.
    buttonDown_ = true;
    sendToolMessage(sdk::kSelectorToolMouseDown, viewPt, modifiers, true);
}

void Canvas::mouseUp(sdk::IntPoint viewPt, std::int32_t modifiers) {
    buttonDown_ = false;
    sendToolMessage(sdk::kSelectorToolMouseUp, viewPt, modifiers, false);
}

void Canvas::click(sdk::IntPoint viewPt, std::int32_t modifiers) {
    // The move comes first so that a tool tracking the cursor sees the position before the press.
    mouseMove(viewPt, modifiers);
    mouseDown(viewPt, modifiers);
    mouseUp(viewPt, modifiers);
}

void Canvas::drag(sdk::IntPoint from, sdk::IntPoint to, int steps, std::int32_t modifiers) {
    mouseMove(from, modifiers);
    mouseDown(from, modifiers);
    // At least one step is made, and the last has t = 1, so the drag ends exactly on the target.
    // From (0, 0) to (10, 5) in 4 steps the moves go to (3, 1), (5, 3), (8, 4) and (10, 5).
    const int n = std::max(1, steps);
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        mouseMove({roundAway(from.h + (to.h - from.h) * t), roundAway(from.v + (to.v - from.v) * t)},
                  modifiers);
    }
    mouseUp(to, modifiers);
}

// ---- Picking --------------------------------------------------------------------------------------------

Canvas::Hit Canvas::hitTest(RealPoint p, double tolerance) const {
    // A forced hit replaces the whole search, even without a document. The tolerance is in artwork
    // units, so it does not follow the zoom.
    if (forcedHit) return *forcedHit;
    Hit none;
    none.point = p;
    const Document* d = app_.currentDocument();
    if (!d) return none;
    std::vector<Id> order = d->documentOrder(); // topmost first
    for (Id id : order) {
        const ArtNode* n = d->findArt(id);
        if (!n || n->hidden || n->layerOf || d->isContainer(*n)) continue;
        const LayerNode* layer = d->findLayer(d->layerOfArt(id));
        if (layer && !d->layerVisibleThroughParents(layer->id)) continue;
        Hit h;
        h.hit = true;
        h.art = id;
        h.point = p;
        // The first object with some hit wins, so the fill of an upper path beats an anchor of a
        // lower one. Within a path the order is anchors, handles, outline, fill, centre, which
        // lets small targets win over the larger ones they lie on.
        if (n->type == sdk::art_type::path && !n->segments.empty()) {
            for (std::size_t i = 0; i < n->segments.size(); ++i) {
                const auto& s = n->segments[i];
                if (distance(s.p, p) <= tolerance) {
                    h.type = sdk::hit_type::anchor, h.point = s.p, h.segmentIndex = static_cast<int>(i);
                    return h;
                }
            }
            for (std::size_t i = 0; i < n->segments.size(); ++i) {
                const auto& s = n->segments[i];
                // A handle within 0.01 of its anchor counts as not drawn out and cannot be picked.
                if (distance(s.in, s.p) > 0.01 && distance(s.in, p) <= tolerance) {
                    h.type = sdk::hit_type::in_handle, h.point = s.in, h.segmentIndex = static_cast<int>(i);
                    return h;
                }
                if (distance(s.out, s.p) > 0.01 && distance(s.out, p) <= tolerance) {
                    h.type = sdk::hit_type::out_handle, h.point = s.out, h.segmentIndex = static_cast<int>(i);
                    return h;
                }
            }
            // A closed path has one more curve, from the last point back to the first, which the
            // modulo below reaches. An open path with a single point has none.
            const std::size_t count = n->closed ? n->segments.size() : n->segments.size() - 1;
            for (std::size_t i = 0; i < count; ++i) {
                const auto& a = n->segments[i];
                const auto& b = n->segments[(i + 1) % n->segments.size()];
                constexpr int kSteps = 64;
                for (int k = 0; k <= kSteps; ++k) {
                    const double t = static_cast<double>(k) / kSteps, u = 1 - t;
                    // A point on the cubic Bezier curve from a.p to b.p, with a.out and b.in as
                    // control points. At k = 32, t is 0.5 and the weights are 1/8, 3/8, 3/8 and
                    // 1/8. The first sample within tolerance is returned, which need not be the
                    // nearest.
                    const RealPoint q{u * u * u * a.p.h + 3 * u * u * t * a.out.h + 3 * u * t * t * b.in.h +
                                          t * t * t * b.p.h,
                                      u * u * u * a.p.v + 3 * u * u * t * a.out.v + 3 * u * t * t * b.in.v +
                                          t * t * t * b.p.v};
                    if (distance(q, p) <= tolerance) {
                        h.type = sdk::hit_type::segment, h.point = q, h.segmentIndex = static_cast<int>(i);
                        h.curveParam = t;
                        return h;
                    }
                }
            }
            if (n->closed && n->style.fillPaint) {
                const auto poly = flattenPath(n->segments, true, 0.1);
                bool inside = false;
                for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
                    // Even-odd test: each edge crossed to the right of p flips the state. For a
                    // square from 0 to 10, (5, 5) crosses one edge and is inside, while (-5, 5)
                    // crosses two and is outside. Comparing both ends with the same > counts a
                    // shared corner once and skips horizontal edges, so the division never sees a
                    // zero height.
                    if ((poly[i].v > p.v) != (poly[j].v > p.v) &&
                        p.h <
                            (poly[j].h - poly[i].h) * (p.v - poly[i].v) / (poly[j].v - poly[i].v) + poly[i].h)
                        inside = !inside;
                }
                if (inside) {
                    h.type = sdk::hit_type::fill;
                    return h;
                }
            }
            // Tested last, so a path whose fill covers its centre reports a fill there; an
            // unfilled or open path can report the centre.
            if (auto b = d->bounds(id)) {
                const RealPoint c{(b->left + b->right) / 2, (b->top + b->bottom) / 2};
                if (distance(c, p) <= tolerance) {
                    h.type = sdk::hit_type::center, h.point = c;
                    return h;
                }
            }
            // A path with points that was missed does not fall through to the box test below, so
            // the empty space inside an unfilled outline picks nothing.
            continue;
        }
        if (auto b = d->bounds(id)) {
            const RealRect r = normalised(*b);
            // For other art, and for paths without points, the bounding box grown by the tolerance
            // decides. Here top is the larger v.
            if (p.h >= r.left - tolerance && p.h <= r.right + tolerance && p.v >= r.bottom - tolerance &&
                p.v <= r.top + tolerance) {
                h.type = sdk::hit_type::other;
                return h;
            }
        }
    }
    return none;
}

RealPoint Canvas::snap(const ViewState& v, RealPoint p) const {
    if (forcedSnap) return *forcedSnap;
    const Document* d = app_.currentDocument();
    if (!d) return p;
    // The reach is 4 view pixels expressed in artwork units: 2 units at zoom 2, 8 at zoom 0.5.
    const double reach = 4.0 / v.zoom;
    RealPoint best = p;
    double bestDistance = reach;
    auto consider = [&](RealPoint q) {
        const double dist = distance(p, q);
        // A tie goes to the later candidate, so an artboard corner beats a path anchor at the same
        // distance. A point exactly at the reach still snaps; with none in reach, p comes back
        // unchanged.
        if (dist <= bestDistance) {
            bestDistance = dist;
            best = q;
        }
    };
    for (Id id : d->documentOrder()) {
        const ArtNode* n = d->findArt(id);
        if (!n || n->hidden || n->type != sdk::art_type::path) continue;
        for (const auto& s : n->segments)
            consider(s.p);
    }
    for (const Artboard& b : d->state().artboards) {
        const RealRect r = normalised(b.rect);
        consider({r.left, r.top});
        consider({r.right, r.top});
        consider({r.right, r.bottom});
        consider({r.left, r.bottom});
    }
    return best;
}

} // namespace tesk::sim
