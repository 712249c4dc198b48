/*
 * Reads script values into points, anchors, polygons and options, and writes kernel results back
 * as arrays and objects. The readers build on one another: a path is read element by element as
 * points or anchors, and a polygon set is read as one path or as several. They share the call's
 * PointBudget, and their loops ask for the deadline at each element because a script controls the
 * length and the getters. Engine references sit in Value objects, so throwing ScriptException from
 * any depth releases them while the engine's own exception stays pending.
 */
#include "geom/GeomScriptValues.h"

#include <algorithm>
#include <cmath>

#include "core/ScriptDeadline.h"
#include "geom/BezierFlatten.h"

namespace tesk::geom::script {

namespace {

// Scripts give Bezier segments in millimetres; their polylines stay within a twentieth of one.
constexpr double kPathFlattenTolerance = 0.05;

// Lets an engine call be used inside an expression: a failed one throws, leaving its exception
// pending for the native to return.
JSValue checked(JSContext*, JSValue v) {
    if (JS_IsException(v)) throw ScriptException{};
    return v;
}

JSValue getProp(JSContext* ctx, JSValueConst obj, const char* key) {
    return checked(ctx, JS_GetPropertyStr(ctx, obj, key));
}

JSValue getIndex(JSContext* ctx, JSValueConst obj, uint32_t i) {
    return checked(ctx, JS_GetPropertyUint32(ctx, obj, i));
}

// A conversion that fails is treated as "no usable value"; its exception is dropped, except
// an uncatchable one (the watchdog stopping the script), which must end the run.
void dropConversionFailure(JSContext* ctx) {
    // Taking the exception clears it from the engine and makes this function its owner, so it must
    // be either thrown again or freed.
    JSValue exc = JS_GetException(ctx);
    if (JS_IsUncatchableError(exc)) {
        // JS_Throw takes the reference back, so this branch does not free it.
        JS_Throw(ctx, exc);
        throw ScriptException{};
    }
    JS_FreeValue(ctx, exc);
}

bool absent(JSValueConst v) {
    return JS_IsUndefined(v) || JS_IsNull(v);
}

// Converts whatever "length" yields, which for a proxy can be anything. The result may be zero or
// negative, and callers read no elements then.
int32_t arrayLength(JSContext* ctx, JSValueConst arr) {
    Value len(ctx, getProp(ctx, arr, "length"));
    int32_t n = 0;
    if (JS_ToInt32(ctx, &n, len.get()) < 0) {
        dropConversionFailure(ctx);
        return 0;
    }
    return n;
}

// Writes out only on success. A missing coordinate is undefined, converts to NaN and is refused,
// while null converts to 0 and a numeric string to its number.
bool finiteCoordinate(JSContext* ctx, JSValueConst v, double& out) {
    double d = 0;
    if (JS_ToFloat64(ctx, &d, v) < 0) {
        dropConversionFailure(ctx);
        return false;
    }
    if (!std::isfinite(d)) return false;
    out = d;
    return true;
}

// Consumes v: the engine releases it even when the store fails, so callers pass a fresh or
// released reference.
void append(JSContext* ctx, JSValueConst arr, uint32_t i, JSValue v) {
    if (JS_IsException(v) || JS_SetPropertyUint32(ctx, arr, i, v) < 0) throw ScriptException{};
}

JSValue newArray(JSContext* ctx) {
    return checked(ctx, JS_NewArray(ctx));
}

JSValue pointToJs(JSContext* ctx, const GeomPoint& p) {
    Value arr(ctx, newArray(ctx));
    append(ctx, arr.get(), 0, JS_NewFloat64(ctx, p.x));
    append(ctx, arr.get(), 1, JS_NewFloat64(ctx, p.y));
    return arr.release();
}

} // namespace

Value::Value(JSContext* ctx, JSValue v) : ctx_(ctx), v_(v) {}
Value::~Value() {
    // After release() this frees undefined, which does nothing.
    JS_FreeValue(ctx_, v_);
}
// Hands the reference to the caller, who must free it or pass it to something that consumes it.
JSValue Value::release() {
    JSValue v = v_;
    v_ = JS_UNDEFINED;
    return v;
}

double toNumberOr(JSContext* ctx, JSValueConst v, double fallback) {
    double d = 0;
    if (JS_ToFloat64(ctx, &d, v) < 0) {
        dropConversionFailure(ctx);
        return fallback;
    }
    return d;
}

// JS_ToBool can also return a negative value for an exception; comparing with 0 makes that false.
bool truthy(JSContext* ctx, JSValueConst v) {
    return JS_ToBool(ctx, v) > 0;
}

// Leaves out untouched on failure. The length is kept, so text with an embedded zero byte is
// copied whole.
bool toStringOr(JSContext* ctx, JSValueConst v, std::string& out) {
    size_t len = 0;
    const char* s = JS_ToCStringLen(ctx, &len, v);
    if (!s) {
        dropConversionFailure(ctx);
        return false;
    }
    out.assign(s, len);
    JS_FreeCString(ctx, s);
    return true;
}

// Accepts [x, y] or {x, y}. The point is built in a local and copied at the end, so a failure
// leaves out as it was; readAnchor relies on that for its default handles.
bool readPoint(JSContext* ctx, JSValueConst v, GeomPoint& out) {
    if (!JS_IsObject(v)) return false;
    const bool isArray = JS_IsArray(v);
    GeomPoint p;
    {
        Value x(ctx, isArray ? getIndex(ctx, v, 0) : getProp(ctx, v, "x"));
        if (!finiteCoordinate(ctx, x.get(), p.x)) return false;
    }
    {
        Value y(ctx, isArray ? getIndex(ctx, v, 1) : getProp(ctx, v, "y"));
        if (!finiteCoordinate(ctx, y.get(), p.y)) return false;
    }
    out = p;
    return true;
}

// Tries the plain point first, so an object with usable x and y is a Point even if it also has
// handles, and those are ignored.
AnchorKind readAnchor(JSContext* ctx, JSValueConst v, BezierAnchor& out) {
    GeomPoint p;
    if (readPoint(ctx, v, p)) {
        out = {p, p, p, true};
        return AnchorKind::Point;
    }
    // An array that is no point cannot be an anchor either; this is how a nested list of points is
    // recognised as None.
    if (!JS_IsObject(v) || JS_IsArray(v)) return AnchorKind::None;
    {
        // `p` wins over `anchor` whenever it is defined, even when it is no point.
        Value pv(ctx, getProp(ctx, v, "p"));
        if (JS_IsUndefined(pv.get())) {
            Value av(ctx, getProp(ctx, v, "anchor"));
            if (!readPoint(ctx, av.get(), p)) return AnchorKind::None;
        } else if (!readPoint(ctx, pv.get(), p)) {
            return AnchorKind::None;
        }
    }
    // Both handles start on the anchor itself, which makes a side without a usable handle
    // straight.
    BezierAnchor a{p, p, p, true};
    // The alias is consulted only when the main key is undefined. A null or malformed main value
    // leaves the handle on the anchor without trying the alias.
    auto readHandle = [&](const char* key, const char* alias, GeomPoint& handle) {
        Value hv(ctx, getProp(ctx, v, key));
        if (JS_IsUndefined(hv.get())) {
            Value alt(ctx, getProp(ctx, v, alias));
            readPoint(ctx, alt.get(), handle);
        } else {
            readPoint(ctx, hv.get(), handle);
        }
    };
    readHandle("in", "leftDirection", a.in);
    readHandle("out", "rightDirection", a.out);
    Value corner(ctx, getProp(ctx, v, "corner"));
    a.corner = absent(corner.get()) ? true : truthy(ctx, corner.get());
    out = a;
    return AnchorKind::Anchor;
}

PointBudget::PointBudget(JSContext* ctx, const char* tooMany) : tooMany_(tooMany) {
    // The limit itself stays at the default of 1000000 points; only the deadline callback is set.
    limits_.checkpoint = [ctx] { bridge::throwIfScriptDeadlinePassed(ctx); };
}

// Adds before checking, so reaching the bound exactly is allowed and one point more throws. The
// check asks for the deadline first.
void PointBudget::take(std::size_t points) {
    read_ += points;
    limits_.check(read_, tooMany_);
}

// Returns a polyline, flattening curves on the way, and charges its points to the budget. Anything
// but a non-empty array gives an empty polygon.
GeomPolygon readPath(JSContext* ctx, JSValueConst v, bool closed, PointBudget& budget) {
    GeomPolygon poly;
    if (!JS_IsArray(v)) return poly;
    const int32_t n = arrayLength(ctx, v);
    if (n <= 0) return poly;

    BezierAnchor first;
    // The first element is classified in its own scope so that its reference is released before
    // the loop.
    AnchorKind firstKind;
    {
        Value e(ctx, getIndex(ctx, v, 0));
        firstKind = readAnchor(ctx, e.get(), first);
    }
    // The first element alone decides how the whole path is read.
    if (firstKind == AnchorKind::Anchor) {
        BezierPath anchors{first};
        // Plain points among the later elements are kept here as corners without handles. In the
        // point branch below, elements in anchor form are skipped instead.
        for (int32_t i = 1; i < n; ++i) {
            bridge::throwIfScriptDeadlinePassed(ctx);
            Value e(ctx, getIndex(ctx, v, static_cast<uint32_t>(i)));
            BezierAnchor a;
            if (readAnchor(ctx, e.get(), a) == AnchorKind::None) continue;
            // Every anchor flattens to at least one point.
            if (anchors.size() >= budget.left()) budget.take(anchors.size() + 1);
            anchors.push_back(a);
        }
        // One anchor has no segment to flatten, so the path is empty and nothing is charged.
        if (anchors.size() < 2) return poly;
        GeomLimits limits;
        limits.checkpoint = [ctx] { bridge::throwIfScriptDeadlinePassed(ctx); };
        // The flattening stops at what the set may still hold, not only at its own bound.
        limits.maxPoints = std::min(limits.maxPoints, budget.left());
        poly = flattenAnchors(anchors, closed, kPathFlattenTolerance, limits);
        // Flattening was bounded by the budget but did not draw on it, so its points are charged
        // here, before the next path is read.
        budget.take(poly.size());
        return poly;
    }
    if (firstKind == AnchorKind::Point) poly.push_back(first.p);
    for (int32_t i = 1; i < n; ++i) {
        bridge::throwIfScriptDeadlinePassed(ctx);
        Value e(ctx, getIndex(ctx, v, static_cast<uint32_t>(i)));
        GeomPoint p;
        if (!readPoint(ctx, e.get(), p)) continue;
        // Points are charged once at the end, so the running size is compared with what is left.
        // With 2 left and 2 held, take(3) goes one past the bound and throws before the point is
        // stored.
        if (poly.size() >= budget.left()) budget.take(poly.size() + 1);
        poly.push_back(p);
    }
    budget.take(poly.size());
    return poly;
}

// Accepts a single path or a list of paths. [[0,0],[10,0],[10,10]] starts with a point and is one
// polygon; wrapped in another array, its first element is no point and each element is read as a
// path.
GeomPolygons readPolygonSet(JSContext* ctx, JSValueConst v, PointBudget& budget) {
    GeomPolygons polys;
    if (!JS_IsArray(v)) return polys;
    const int32_t n = arrayLength(ctx, v);
    if (n <= 0) return polys;

    AnchorKind firstKind;
    {
        Value e(ctx, getIndex(ctx, v, 0));
        BezierAnchor ignored;
        firstKind = readAnchor(ctx, e.get(), ignored);
    }
    if (firstKind != AnchorKind::None) {
        GeomPolygon poly = readPath(ctx, v, true, budget);
        // A single path is kept even with one or two points, while paths in a list need three. It
        // is read as closed.
        if (!poly.empty()) polys.push_back(std::move(poly));
        return polys;
    }

    for (int32_t i = 0; i < n; ++i) {
        bridge::throwIfScriptDeadlinePassed(ctx);
        Value e(ctx, getIndex(ctx, v, static_cast<uint32_t>(i)));
        GeomPolygon poly;
        if (JS_IsArray(e.get())) {
            poly = readPath(ctx, e.get(), true, budget);
        } else if (JS_IsObject(e.get())) {
            Value closedV(ctx, getProp(ctx, e.get(), "closed"));
            // Matters for anchor paths, where it decides whether the closing segment is flattened;
            // the flag is not stored with the polygon.
            const bool closed = absent(closedV.get()) ? true : truthy(ctx, closedV.get());
            Value segs(ctx, getProp(ctx, e.get(), "segments"));
            // "segments" wins when it is an array; otherwise "points" is read, and a value that is
            // no array gives an empty path.
            if (JS_IsArray(segs.get())) {
                poly = readPath(ctx, segs.get(), closed, budget);
            } else {
                Value pts(ctx, getProp(ctx, e.get(), "points"));
                poly = readPath(ctx, pts.get(), closed, budget);
            }
        } else {
            continue;
        }
        // A path dropped here has already been charged to the budget.
        if (poly.size() >= 3) polys.push_back(std::move(poly));
    }
    return polys;
}

// Keeps the usable points in order and drops the rest, so the result can be shorter than the
// script's array.
GeomPolygon readPoints(JSContext* ctx, JSValueConst v, PointBudget& budget) {
    GeomPolygon poly;
    if (!JS_IsArray(v)) return poly;
    const int32_t n = arrayLength(ctx, v);
    for (int32_t i = 0; i < n; ++i) {
        bridge::throwIfScriptDeadlinePassed(ctx);
        Value e(ctx, getIndex(ctx, v, static_cast<uint32_t>(i)));
        GeomPoint p;
        if (!readPoint(ctx, e.get(), p)) continue;
        if (poly.size() >= budget.left()) budget.take(poly.size() + 1);
        poly.push_back(p);
    }
    budget.take(poly.size());
    return poly;
}

BezierPath readAnchors(JSContext* ctx, JSValueConst v, PointBudget& budget) {
    BezierPath anchors;
    if (!JS_IsArray(v)) return anchors;
    const int32_t n = arrayLength(ctx, v);
    for (int32_t i = 0; i < n; ++i) {
        bridge::throwIfScriptDeadlinePassed(ctx);
        Value e(ctx, getIndex(ctx, v, static_cast<uint32_t>(i)));
        BezierAnchor a;
        if (readAnchor(ctx, e.get(), a) == AnchorKind::None) continue;
        // The same early stop as for points, applied to anchors: they are counted as given, not as
        // flattened.
        if (anchors.size() >= budget.left()) budget.take(anchors.size() + 1);
        anchors.push_back(a);
    }
    budget.take(anchors.size());
    return anchors;
}

// Keeps the argument without taking a reference, so an Options object must not outlive the native
// call whose argv it reads.
Options::Options(JSContext* ctx, int argc, JSValueConst* argv, int index)
    : ctx_(ctx), obj_(index < argc ? argv[index] : JS_UNDEFINED),
      present_(index < argc && JS_IsObject(argv[index])) {}

double Options::number(const char* key, double fallback) const {
    if (!present_) return fallback;
    Value v(ctx_, getProp(ctx_, obj_, key));
    if (absent(v.get())) return fallback;
    const double d = toNumberOr(ctx_, v.get(), fallback);
    return std::isfinite(d) ? d : fallback;
}

// Uses script truthiness: 0 and an empty string are false, but the text "false" is true.
bool Options::boolean(const char* key, bool fallback) const {
    if (!present_) return fallback;
    Value v(ctx_, getProp(ctx_, obj_, key));
    if (absent(v.get())) return fallback;
    return truthy(ctx_, v.get());
}

// Follows the engine's integer conversion: 3.7 becomes 3, and text that is no number becomes 0
// rather than the fallback, unlike number().
int32_t Options::integer(const char* key, int32_t fallback) const {
    if (!present_) return fallback;
    Value v(ctx_, getProp(ctx_, obj_, key));
    if (absent(v.get())) return fallback;
    int32_t n = 0;
    if (JS_ToInt32(ctx_, &n, v.get()) < 0) {
        dropConversionFailure(ctx_);
        return fallback;
    }
    return n;
}

std::string Options::string(const char* key, const char* fallback) const {
    std::string out = fallback;
    if (!present_) return out;
    Value v(ctx_, getProp(ctx_, obj_, key));
    if (absent(v.get())) return out;
    std::string s;
    if (toStringOr(ctx_, v.get(), s)) out = std::move(s);
    return out;
}

JSValue newObject(JSContext* ctx) {
    return checked(ctx, JS_NewObject(ctx));
}

// Consumes v in the same way as append; a value that is already an exception is not stored but
// thrown on.
void setProp(JSContext* ctx, JSValueConst obj, const char* key, JSValue v) {
    if (JS_IsException(v) || JS_SetPropertyStr(ctx, obj, key, v) < 0) throw ScriptException{};
}

// Each inner array is owned by a Value until it is complete, then released into the outer one, so
// a failure midway frees both.
JSValue polygonsToJs(JSContext* ctx, const GeomPolygons& polygons) {
    Value out(ctx, newArray(ctx));
    uint32_t i = 0;
    for (const GeomPolygon& poly : polygons) {
        Value arr(ctx, newArray(ctx));
        uint32_t j = 0;
        for (const GeomPoint& p : poly)
            append(ctx, arr.get(), j++, pointToJs(ctx, p));
        append(ctx, out.get(), i++, arr.release());
    }
    return out.release();
}

// Writes the names readAnchor looks for first, so a returned path can be passed back to the
// natives that read anchors.
JSValue anchorsToJs(JSContext* ctx, const BezierPath& anchors) {
    Value out(ctx, newArray(ctx));
    uint32_t i = 0;
    for (const BezierAnchor& a : anchors) {
        Value obj(ctx, newObject(ctx));
        setProp(ctx, obj.get(), "p", pointToJs(ctx, a.p));
        setProp(ctx, obj.get(), "in", pointToJs(ctx, a.in));
        setProp(ctx, obj.get(), "out", pointToJs(ctx, a.out));
        setProp(ctx, obj.get(), "corner", JS_NewBool(ctx, a.corner));
        append(ctx, out.get(), i++, obj.release());
    }
    return out.release();
}

JSValue samplesToJs(JSContext* ctx, const std::vector<PathSample>& samples) {
    Value out(ctx, newArray(ctx));
    uint32_t i = 0;
    for (const PathSample& s : samples) {
        Value obj(ctx, newObject(ctx));
        setProp(ctx, obj.get(), "x", JS_NewFloat64(ctx, s.x));
        setProp(ctx, obj.get(), "y", JS_NewFloat64(ctx, s.y));
        setProp(ctx, obj.get(), "tx", JS_NewFloat64(ctx, s.tx));
        setProp(ctx, obj.get(), "ty", JS_NewFloat64(ctx, s.ty));
        setProp(ctx, obj.get(), "angleDeg", JS_NewFloat64(ctx, s.angleDeg));
        setProp(ctx, obj.get(), "distanceMm", JS_NewFloat64(ctx, s.distanceMm));
        append(ctx, out.get(), i++, obj.release());
    }
    return out.release();
}

} // namespace tesk::geom::script
