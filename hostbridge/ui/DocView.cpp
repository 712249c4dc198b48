// `doc.view`: where the document window looks, zoom, centre, fits, toggles and rotation, plus
// (DocViewPlates.cpp) separation plates, viewport capture and pixel sampling. Every native works
// on the first view of the current document through the run's suites.
#include "ui/DocView.h"

#include <algorithm>
#include <cmath>

#include "core/ArtHandleRegistry.h"
#include "core/ArtTraversal.h"
#include "core/HostSuites.h"
#include "core/NativeGuard.h"
#include "doc/DocApi.h"
#include "doc/DocApiFrame.h"
#include "ui/JsonHelpers.h"

namespace tesk::ui {

namespace {

using bridge::HostSuites;

// Points in one millimetre, 72 / 25.4. Scripts give and receive millimetres while the suite calls
// take points, so lengths are multiplied by this on the way in and divided by it on the way out.
constexpr double kPtPerMm = 2.83464567;
// findView throws one of these texts, picked by the calling native. kNoViewOrArtboards also serves
// fitActiveArtboard when the view exists but the artboard suite does not.
constexpr const char* kNoViewA = "当前没有可用的 Illustrator 文档视口";
constexpr const char* kNoViewB = "当前没有可用的文档视口";
constexpr const char* kNoViewOrArtboards = "当前没有可用的文档视口或画板套件";

// Three decimals for replies: 0.12345 becomes 0.123. Values handed to the host are not passed
// through this, so rounding does not build up in the view.
double round3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}
// For example 72 points become 25.4 mm.
double mm3(double points) {
    return round3(points / kPtPerMm);
}

// Orders the edges so that right - left and top - bottom are never negative. The vertical axis
// grows upwards here, so top takes the larger value: top 10, bottom 90 comes back as top 90,
// bottom 10. fitRectInView and getState subtract edges and depend on this.
sdk::RealRect normalised(const sdk::RealRect& r) {
    return {std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
            std::min(r.top, r.bottom)};
}

// An absent argument gives a JSON null, which is no object, so numberOf answers with its fallback
// and does not fail.
nlohmann::json argJson(JSContext* ctx, int argc, JSValueConst* argv, int i) {
    return i < argc ? jsValueToJson(ctx, argv[i]) : nlohmann::json();
}

JSValue reply(JSContext* ctx, const nlohmann::json& result) {
    return jsonToJsValue(ctx, result);
}

// The zoom for arithmetic: a missing call, an error, zero, a negative value or NaN gives 1.0, so
// that fitRectInView can scale by it. readZoom, in contrast, reports what the host wrote without
// checking it.
double currentZoom(const ViewTarget& t) {
    double zoom = 1.0;
    // Written as !(zoom > 0) and not zoom <= 0, because NaN fails both comparisons and must also
    // end in the fallback.
    if (!t.suite->GetDocumentViewZoom || t.suite->GetDocumentViewZoom(t.view, &zoom) != 0 || !(zoom > 0))
        zoom = 1.0;
    return zoom;
}

// For replies. The fits call it after changing the view, so the script hears the zoom the host
// really holds, which can differ from the one asked for.
double readZoom(const ViewTarget& t) {
    double zoom = 1.0;
    if (t.suite->GetDocumentViewZoom) t.suite->GetDocumentViewZoom(t.view, &zoom);
    return zoom;
}

// Called after the setters so that the window shows the new state; a host without the call is
// passed over.
void update(const ViewTarget& t) {
    if (t.suite->UpdateDocumentViews) t.suite->UpdateDocumentViews();
}

// Fits an artwork rectangle (points) into the view, leaving `paddingPx` view pixels on each side.
bool fitRectInView(const ViewTarget& t, sdk::RealRect rect, double paddingPx) {
    // The edges may come in either order, from a script or from the host, so they are sorted
    // before sizes are taken.
    rect = normalised(rect);
    // A point or a straight line has no width or height; the floor of 1 point keeps the divisions
    // below from dividing by zero.
    const double width = std::max(rect.right - rect.left, 1.0);
    const double height = std::max(rect.top - rect.bottom, 1.0);
    const double zoom = currentZoom(t);
    double next = zoom;
    sdk::RealRect area{};
    bool haveArea =
        t.suite->GetDocumentViewVisibleArea && t.suite->GetDocumentViewVisibleArea(t.view, &area) == 0;
    // The view bounds stand in when the visible area cannot be read. If neither can, next keeps
    // the current zoom and the view is merely centred on the rectangle.
    if (!haveArea)
        haveArea = t.suite->GetDocumentViewBounds && t.suite->GetDocumentViewBounds(t.view, &area) == 0;
    if (haveArea) {
        area = normalised(area);
        const double aw = area.right - area.left, ah = area.top - area.bottom;
        // An area of a point or less gives no usable ratio, so the zoom stays as it is.
        if (aw > 1 && ah > 1) {
            // Padding is in view pixels but the area is in points, so it is divided by the zoom,
            // then doubled for the two sides. At zoom 2, 48 px are 24 points a side, 48 together.
            const double pad = std::max(paddingPx, 0.0) / std::max(zoom, 0.03125) * 2;
            // At least a quarter of the area stays for the artwork, however large the padding: an
            // area 100 wide with a pad of 200 leaves 25, not -100, which would turn the zoom
            // negative.
            const double fx = std::max(aw - pad, aw * 0.25) / width;
            const double fy = std::max(ah - pad, ah * 0.25) / height;
            // The ratios are relative to the current zoom, hence the multiplication. An 800 x 600
            // area at zoom 1, a 400 x 200 rectangle and 48 px give 704 / 400 = 1.76 and 504 / 200
            // = 2.52; the smaller wins, so both directions fit. The limits are those of setZoom
            // and must change together with them.
            next = std::clamp(std::min(fx, fy) * zoom, 0.03125, 64.0);
        }
    }
    const sdk::RealPoint centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // The centre follows the zoom, so whatever the zoom change does to the position, the middle of
    // the rectangle is set last.
    if (t.suite->SetDocumentViewZoom) t.suite->SetDocumentViewZoom(t.view, next);
    if (t.suite->SetDocumentViewCenter) t.suite->SetDocumentViewCenter(t.view, &centre);
    update(t);
    return true;
}

// NaN and Infinity reach a native as null once a script object is read as JSON: such a key holds
// no number to place or pad the view with, and the caller refuses the call in its own words. A
// missing key (or a holder that is no object) gives the fallback; a key of another type fails
// with the JSON library's type error.
bool numberOf(const nlohmann::json& o, const char* key, double fallback, double& out) {
    // Set before the checks, so out holds a defined value on the failing path too.
    out = fallback;
    if (!o.is_object()) return true;
    const auto it = o.find(key);
    if (it == o.end()) return true;
    if (it->is_null()) return false;
    out = it->get<double>();
    return true;
}

// `key`, else `alternative`, else 0.
bool coordOf(const nlohmann::json& o, const char* key, const char* alternative, double& out) {
    // The first key wins as soon as it exists, even when it is null: {xMm: null, x: 5} is refused
    // and not read as 5. With both keys missing the coordinate is 0.
    return numberOf(o, o.contains(key) ? key : alternative, 0, out);
}

// Two finite edges are not enough: at 1e308 each, their sum overflows to infinity. The sum is
// needed for the middle and the difference for the size, so both are tested before fitRectInView
// computes them.
bool placeable(double a, double b) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(a + b) && std::isfinite(a - b);
}

constexpr const char* kPaddingUsage = "paddingPx 需要数字（视图像素），例如 {paddingPx: 48}";

// The padding of a fit; false, with the script's error thrown, when it is given as no number.
bool paddingOf(JSContext* ctx, const nlohmann::json& opts, double fallback, double& out) {
    // Callers must return JS_EXCEPTION at once on false, since the error is already pending in the
    // context.
    if (numberOf(opts, "paddingPx", fallback, out)) return true;
    bridge::throwJsError(ctx, kPaddingUsage);
    return false;
}

// Reads are independent of each other: a call the host lacks leaves its default (false, 0 or null)
// in the reply, so one missing feature does not cost the script the rest of the state.
JSValue getState(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    ViewTarget t;
    if (!findView(ctx, kNoViewA, &t)) return JS_EXCEPTION;
    const auto* s = t.suite;
    sdk::RealPoint c{0, 0};
    if (s->GetDocumentViewCenter) s->GetDocumentViewCenter(t.view, &c);
    const double zoom = readZoom(t);
    sdk::RealRect b{0, 0, 0, 0};
    if (s->GetDocumentViewBounds) s->GetDocumentViewBounds(t.view, &b);
    b = normalised(b);
    // Stays null when the host gives no visible area, which lets a script tell an unknown area
    // from an empty one.
    nlohmann::json visible = nullptr;
    sdk::RealRect va{};
    if (s->GetDocumentViewVisibleArea && s->GetDocumentViewVisibleArea(t.view, &va) == 0) {
        va = normalised(va);
        visible = {{"leftMm", mm3(va.left)},
                   {"topMm", mm3(va.top)},
                   {"rightMm", mm3(va.right)},
                   {"bottomMm", mm3(va.bottom)}};
    }
    // Generic over the getter type; a null getter reads as false.
    auto flag = [&](auto getter) {
        bool v = false;
        if (getter) getter(t.view, &v);
        return v;
    };
    // One host call yields both grid flags, so they cannot go through flag().
    bool showGrid = false, snapGrid = false;
    if (s->GetGridOptions) s->GetGridOptions(t.view, &showGrid, &snapGrid);
    // These two getters write integers, so the reply needs both a successful call and a non-zero
    // value to say true.
    std::int32_t clip = 0, gpu = 0;
    const bool clipOk = s->GetClipToArtboards && s->GetClipToArtboards(t.view, &clip) == 0;
    const bool gpuOk = s->GetGPUPreview && s->GetGPUPreview(t.view, &gpu) == 0;
    // The plain zoom stands in when the user-visible one is missing or fails; the assignment after
    // the call also discards anything a failed call wrote.
    double userZoom = zoom;
    if (!s->GetDocumentViewUserVisibleZoom || s->GetDocumentViewUserVisibleZoom(t.view, &userZoom) != 0)
        userZoom = zoom;
    double rotation = 0;
    if (!s->GetDocumentViewRotation || s->GetDocumentViewRotation(t.view, &rotation) != 0) rotation = 0;
    return reply(ctx, {{"zoom", round3(zoom)},
                       {"userVisibleZoom", round3(userZoom)},
                       {"centerMm", {{"xMm", mm3(c.h)}, {"yMm", mm3(c.v)}}},
                       {"boundsMm",
                        {{"leftMm", mm3(b.left)},
                         {"topMm", mm3(b.top)},
                         {"rightMm", mm3(b.right)},
                         {"bottomMm", mm3(b.bottom)},
                         {"widthMm", mm3(b.right - b.left)},
                         {"heightMm", mm3(b.top - b.bottom)}}},
                       {"visibleAreaMm", visible},
                       {"showGuides", flag(s->GetShowGuides)},
                       {"showEdges", flag(s->GetShowEdges)},
                       {"showGrid", showGrid},
                       {"snapToGrid", snapGrid},
                       {"showRulers", flag(s->GetShowRulers)},
                       {"clipToArtboards", clipOk && clip != 0},
                       {"gpuPreview", gpuOk && gpu != 0},
                       {"rotationDeg", round3(rotation)}});
}

JSValue setZoom(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    ViewTarget t;
    if (!findView(ctx, kNoViewA, &t)) return JS_EXCEPTION;
    double zoom = 0;
    // Zero, negative and non-finite numbers are refused, whereas a positive number out of range is
    // accepted and clamped below: 100 becomes 64, and 0.001 becomes 0.03125.
    if (argc < 1 || !bridge::toNumber(ctx, argv[0], zoom) || !std::isfinite(zoom) || !(zoom > 0))
        return bridge::throwJsError(ctx, "setZoom 需要正数缩放倍率，例如 1.0 表示 100%");
    zoom = std::clamp(zoom, 0.03125, 64.0);
    if (t.suite->SetDocumentViewZoom) t.suite->SetDocumentViewZoom(t.view, zoom);
    update(t);
    // Answers with the clamped request and not with a value read back from the host.
    return reply(ctx, {{"ok", true}, {"zoom", round3(zoom)}});
}

JSValue setCenter(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    ViewTarget t;
    if (!findView(ctx, kNoViewA, &t)) return JS_EXCEPTION;
    constexpr const char* kUsage = "setCenter 需要 (xMm, yMm) 或 {xMm, yMm}";
    double x = 0, y = 0;
    if (argc >= 2) {
        if (!bridge::toNumber(ctx, argv[0], x)) x = 0;
        if (!bridge::toNumber(ctx, argv[1], y)) y = 0;
    } else if (argc == 1 && JS_IsObject(argv[0])) {
        // The object form also accepts the short keys x and y. A missing coordinate counts as 0,
        // while a null one is refused with the usage text.
        const nlohmann::json o = argJson(ctx, argc, argv, 0);
        if (o.is_object() && (!coordOf(o, "xMm", "x", x) || !coordOf(o, "yMm", "y", y)))
            return bridge::throwJsError(ctx, kUsage);
    } else {
        return bridge::throwJsError(ctx, kUsage);
    }
    // The product can overflow although the input is finite, for example 1e308 mm, so the check
    // below looks at points and not at millimetres.
    const sdk::RealPoint c{x * kPtPerMm, y * kPtPerMm};
    // The host would refuse such a centre and leave the view where it was.
    if (!std::isfinite(c.h) || !std::isfinite(c.v)) return bridge::throwJsError(ctx, kUsage);
    if (t.suite->SetDocumentViewCenter) t.suite->SetDocumentViewCenter(t.view, &c);
    update(t);
    return reply(ctx, {{"ok", true}, {"xMm", round3(x)}, {"yMm", round3(y)}});
}

JSValue fitBounds(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    ViewTarget t;
    if (!findView(ctx, kNoViewA, &t)) return JS_EXCEPTION;
    constexpr const char* kUsage = "fitBounds 需要矩形对象 {leftMm, topMm, rightMm, bottomMm}";
    if (argc < 1 || !JS_IsObject(argv[0])) return bridge::throwJsError(ctx, kUsage);
    const nlohmann::json rect = argJson(ctx, argc, argv, 0);
    const nlohmann::json opts =
        argc >= 2 && JS_IsObject(argv[1]) ? argJson(ctx, argc, argv, 1) : nlohmann::json();
    const nlohmann::json r = rect.is_object() ? rect : nlohmann::json::object();
    double edges[4] = {0, 0, 0, 0};
    const char* keys[4] = {"leftMm", "topMm", "rightMm", "bottomMm"};
    // A missing edge counts as 0. Key and alternative are the same here, since rectangles have no
    // short names.
    for (int i = 0; i < 4; ++i)
        if (!coordOf(r, keys[i], keys[i], edges[i])) return bridge::throwJsError(ctx, kUsage);
    const sdk::RealRect box{edges[0] * kPtPerMm, edges[1] * kPtPerMm, edges[2] * kPtPerMm,
                            edges[3] * kPtPerMm};
    // A rectangle whose size or middle is no finite number gives neither a zoom nor a centre.
    if (!placeable(box.left, box.right) || !placeable(box.top, box.bottom))
        return bridge::throwJsError(ctx, kUsage);
    double padding = 48;
    // Without an options object the padding is looked up in the rectangle itself, so
    // fitBounds({leftMm: 0, topMm: 100, rightMm: 100, bottomMm: 0, paddingPx: 20}) works with one
    // argument. Once options are given, paddingPx in the rectangle is ignored.
    if (!paddingOf(ctx, opts.is_object() ? opts : r, 48, padding)) return JS_EXCEPTION;
    fitRectInView(t, box, padding);
    return reply(ctx, {{"ok", true}, {"zoom", round3(readZoom(t))}});
}

JSValue fitActiveArtboard(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    ViewTarget t;
    if (!findView(ctx, kNoViewOrArtboards, &t)) return JS_EXCEPTION;
    const auto* boards = t.suites->get<sdk::ArtboardSuite>(HostSuites::Artboard);
    if (!boards) return bridge::throwJsError(ctx, kNoViewOrArtboards);
    const nlohmann::json opts =
        argc >= 1 && JS_IsObject(argv[0]) ? argJson(ctx, argc, argv, 0) : nlohmann::json();
    double padding = 48;
    // Read before the list is acquired: this early return needs no release, and from the list
    // onwards control runs straight to the clean-up.
    if (!paddingOf(ctx, opts, 48, padding)) return JS_EXCEPTION;
    sdk::ArtboardListHandle list = nullptr;
    if (!boards->GetArtboardList || boards->GetArtboardList(&list) != 0 || !list)
        return bridge::throwJsError(ctx, "无法读取画板列表");
    // Stays 0, the first artboard, when the host cannot tell which one is active.
    std::int32_t index = 0;
    if (boards->GetActive) boards->GetActive(list, &index);
    bool ok = false;
    sdk::ArtboardPropertiesHandle props = nullptr;
    if (boards->NewProperties && boards->NewProperties(&props) == 0 && props) {
        sdk::RealRect rect{};
        // The position is read from props, so the properties must be filled from the list first.
        // If either step fails, ok stays false and the view is left alone.
        if (boards->GetArtboardProperties && boards->GetArtboardProperties(list, index, props) == 0 &&
            boards->GetPosition && boards->GetPosition(props, &rect) == 0)
            ok = fitRectInView(t, rect, padding);
        // Disposed whether or not the reads worked, and before the list is released; this function
        // owns both handles.
        if (boards->DisposeProperties) boards->DisposeProperties(props);
    }
    if (boards->ReleaseArtboardList) boards->ReleaseArtboardList(list);
    return reply(ctx, {{"ok", ok}, {"artboardIndex", index}, {"zoom", round3(readZoom(t))}});
}

JSValue fitSelection(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    ViewTarget t;
    if (!findView(ctx, kNoViewB, &t)) return JS_EXCEPTION;
    const nlohmann::json opts =
        argc >= 1 && JS_IsObject(argv[0]) ? argJson(ctx, argc, argv, 0) : nlohmann::json();
    double padding = 56;
    if (!paddingOf(ctx, opts, 56, padding)) return JS_EXCEPTION;
    const bridge::ArtList selected = bridge::getSelectedArt(*t.suites);
    bool any = false;
    sdk::RealRect u{};
    // Builds the union of the bounds. Objects whose bounds cannot be read are skipped, yet
    // selectedCount in the reply still includes them.
    for (bridge::ArtHandle a : selected) {
        sdk::RealRect r{};
        if (!bridge::getClipAwareBounds(*t.suites, a, &r, 0)) continue;
        // The first rectangle seeds the union. Starting from the zeroed one would pull the origin
        // in: an object from 100 to 200 would be fitted as 0 to 200.
        if (!any) {
            u = r;
            any = true;
        } else {
            u.left = std::min(u.left, r.left);
            u.bottom = std::min(u.bottom, r.bottom);
            u.top = std::max(u.top, r.top);
            u.right = std::max(u.right, r.right);
        }
    }
    // Reached with an empty selection and also when no selected object had readable bounds. It is
    // a normal reply with ok false, not an exception.
    if (!any) return reply(ctx, {{"ok", false}, {"reason", "当前未选中任何对象"}});
    fitRectInView(t, u, padding);
    return reply(ctx, {{"ok", true}, {"selectedCount", selected.size()}, {"zoom", round3(readZoom(t))}});
}

JSValue setToggles(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    ViewTarget t;
    if (!findView(ctx, kNoViewB, &t)) return JS_EXCEPTION;
    if (argc < 1 || !JS_IsObject(argv[0])) return bridge::throwJsError(ctx, "setToggles 需要配置对象");
    const nlohmann::json cfg = argJson(ctx, argc, argv, 0);
    if (!cfg.is_object()) return bridge::throwJsError(ctx, "setToggles 需要配置对象");
    const auto* s = t.suite;
    auto apply = [&](const char* key, auto setter) {
        // The contains() test is required and not just a shortcut: cfg is const, and operator[] on
        // a const JSON object must not be given a missing key. A value that is not a boolean
        // raises the JSON library's type error.
        if (cfg.contains(key) && setter) setter(t.view, cfg[key].get<bool>());
    };
    apply("showGuides", s->SetShowGuides);
    apply("showEdges", s->SetShowEdges);
    if ((cfg.contains("showGrid") || cfg.contains("snapToGrid")) && s->GetGridOptions && s->SetGridOptions) {
        bool show = false, snap = false;
        // The setter takes both flags together, so the current pair is read first and only the
        // named ones are replaced. With the grid shown, {snapToGrid: true} sends true, true;
        // without the read it would hide the grid.
        s->GetGridOptions(t.view, &show, &snap);
        if (cfg.contains("showGrid")) show = cfg["showGrid"].get<bool>();
        if (cfg.contains("snapToGrid")) snap = cfg["snapToGrid"].get<bool>();
        s->SetGridOptions(t.view, show, snap);
    }
    apply("showRulers", s->SetShowRulers);
    apply("clipToArtboards", s->SetClipToArtboards);
    update(t);
    return reply(ctx, {{"ok", true}});
}

JSValue setRotation(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    ViewTarget t;
    if (!findView(ctx, kNoViewB, &t)) return JS_EXCEPTION;
    double degrees = 0;
    if (argc >= 1 && !bridge::toNumber(ctx, argv[0], degrees)) degrees = 0;
    if (!t.suite->RotateDocumentView)
        return reply(ctx, {{"ok", false}, {"reason", "当前 Illustrator SDK 版本不支持旋转画布视图"}});
    sdk::RealPoint pivot{0, 0};
    // The default pivot is the middle of the view. It also fills in a coordinate missing from the
    // pivot object: {xMm: 50} keeps the vertical centre.
    if (t.suite->GetDocumentViewCenter) t.suite->GetDocumentViewCenter(t.view, &pivot);
    if (argc >= 2 && JS_IsObject(argv[1])) {
        const nlohmann::json o = argJson(ctx, argc, argv, 1);
        if (o.is_object()) {
            constexpr const char* kPivotUsage = "setRotation 的旋转中心需要数字 {xMm, yMm}";
            double x = 0, y = 0;
            if (!numberOf(o, "xMm", pivot.h / kPtPerMm, x) || !numberOf(o, "yMm", pivot.v / kPtPerMm, y))
                return bridge::throwJsError(ctx, kPivotUsage);
            pivot = {x * kPtPerMm, y * kPtPerMm};
            // The view turns about its pivot, so a pivot that is no point would take the centre
            // with it.
            if (!std::isfinite(pivot.h) || !std::isfinite(pivot.v))
                return bridge::throwJsError(ctx, kPivotUsage);
        }
    }
    const bool ok = t.suite->RotateDocumentView(t.view, &pivot, degrees) == 0;
    update(t);
    return reply(ctx, {{"ok", ok}, {"rotationDeg", round3(degrees)}});
}

JSValue resetRotation(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    ViewTarget t;
    if (!findView(ctx, kNoViewB, &t)) return JS_EXCEPTION;
    bool ok = true;
    // A host without the reset call leaves ok true and the view untouched.
    if (t.suite->ResetDocumentViewRotation) {
        ok = t.suite->ResetDocumentViewRotation(t.view) == 0;
        update(t);
    }
    return reply(ctx, {{"ok", ok}});
}

// docViewNatives returns a span over this array, so it needs static storage. The view... functions
// among the entries are declared in the header and stand outside this unnamed namespace.
const bridge::NativeSpec kViewNatives[] = {
    {"getState", getState, 0},
    {"setZoom", setZoom, 1},
    {"setCenter", setCenter, 2},
    {"fitBounds", fitBounds, 2},
    {"fitActiveArtboard", fitActiveArtboard, 1},
    {"fitSelection", fitSelection, 1},
    {"setToggles", setToggles, 1},
    {"listPlates", viewListPlates, 0},
    {"setPlateState", viewSetPlateState, 2},
    {"soloPlate", viewSoloPlate, 1},
    {"captureViewport", viewCaptureViewport, 1},
    {"samplePixel", viewSamplePixel, 2},
    {"setRotation", setRotation, 2},
    {"resetRotation", resetRotation, 0},
};

} // namespace

bool findView(JSContext* ctx, const char* noViewText, ViewTarget* out) {
    HostSuites* suites = bridge::currentHostSuites();
    const auto* views = suites ? suites->get<sdk::DocumentViewSuite>(HostSuites::DocumentView) : nullptr;
    std::int32_t count = 0;
    sdk::DocumentViewHandle view = nullptr;
    // The order matters, as || stops at the first failure: each function pointer is tested before
    // its call, and view 0 is asked for only once the count is above zero. *out is written on
    // success alone.
    if (!views || !views->CountDocumentViews || views->CountDocumentViews(&count) != 0 || count <= 0 ||
        !views->GetNthDocumentView || views->GetNthDocumentView(0, &view) != 0 || !view) {
        bridge::throwJsError(ctx, noViewText);
        return false;
    }
    *out = {suites, views, view};
    return true;
}

std::span<const bridge::NativeSpec> docViewNatives() {
    return kViewNatives;
}

} // namespace tesk::ui
