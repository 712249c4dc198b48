#pragma once

// Conversions between script values and the kernel's types for the `geom` natives.
// Unusable values are skipped rather than reported; only an exception raised by the script
// itself (a throwing getter) travels on, as ScriptException, to the native's caller.

#include <quickjs.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "geom/GeomTypes.h"
#include "geom/PathMeasure.h"

namespace tesk::geom::script {

// The engine has a pending exception that the native must return as its result.
struct ScriptException {};

// Owns one reference for the lifetime of a scope, so an exception in between leaks nothing.
class Value {
public:
    Value(JSContext* ctx, JSValue v);
    ~Value();
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    JSValueConst get() const { return v_; }
    JSValue release();

private:
    JSContext* ctx_;
    JSValue v_;
};

// The points the polygon sets (or the one path) of one native call may hold in all. The kernel copies them
// outside the script's memory limit (and a call left behind at the deadline goes on with its
// copy), while a script can name one large path any number of times or hand over a proxy of
// endless length; so they are counted against the kernel's bound while they are read, and the
// reading stops with GeomTooLarge (`tooMany`) at the first point beyond it.
class PointBudget {
public:
    PointBudget(JSContext* ctx, const char* tooMany);
    // Points that may still be read.
    std::size_t left() const { return read_ < limits_.maxPoints ? limits_.maxPoints - read_ : 0; }
    // Counts `points` more as read; throws GeomTooLarge beyond the bound.
    void take(std::size_t points);

private:
    GeomLimits limits_;
    const char* tooMany_;
    std::size_t read_ = 0;
};

// Readers.
bool readPoint(JSContext* ctx, JSValueConst v, GeomPoint& out);
enum class AnchorKind { None, Point, Anchor };
AnchorKind readAnchor(JSContext* ctx, JSValueConst v, BezierAnchor& out);
GeomPolygon readPath(JSContext* ctx, JSValueConst v, bool closed, PointBudget& budget);
GeomPolygons readPolygonSet(JSContext* ctx, JSValueConst v, PointBudget& budget);
GeomPolygon readPoints(JSContext* ctx, JSValueConst v, PointBudget& budget);
BezierPath readAnchors(JSContext* ctx, JSValueConst v, PointBudget& budget);

// The engine's conversions; a failed conversion is no error here and gives `fallback`.
double toNumberOr(JSContext* ctx, JSValueConst v, double fallback);
bool truthy(JSContext* ctx, JSValueConst v);
bool toStringOr(JSContext* ctx, JSValueConst v, std::string& out);

// An options argument: counts only when it is an object; a property that is undefined or
// null is absent; a number that is not finite gives the default.
class Options {
public:
    Options(JSContext* ctx, int argc, JSValueConst* argv, int index);
    double number(const char* key, double fallback) const;
    bool boolean(const char* key, bool fallback) const;
    int32_t integer(const char* key, int32_t fallback) const;
    std::string string(const char* key, const char* fallback) const;

private:
    JSContext* ctx_;
    JSValueConst obj_;
    bool present_;
};

// Writers; every result is a fresh plain array or object.
JSValue polygonsToJs(JSContext* ctx, const GeomPolygons& polygons);
JSValue anchorsToJs(JSContext* ctx, const BezierPath& anchors);
JSValue samplesToJs(JSContext* ctx, const std::vector<PathSample>& samples);
JSValue newObject(JSContext* ctx);
void setProp(JSContext* ctx, JSValueConst obj, const char* key, JSValue v);

} // namespace tesk::geom::script
