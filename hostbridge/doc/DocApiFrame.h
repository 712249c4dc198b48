#pragma once
// What every `doc` native shares: the open-document guard, the readers of option objects and
// colour arrays, the ways a native throws, the millimetre bounds object and the units.
// The `doc` modules of the text, item, view and live subsystems use the same helpers, so their
// behaviour (defaults, clamps, texts) is part of the script API's contract.

#include <quickjs.h>

#include <cstdint>
#include <string>

#include <tesk/sdk/types.h>

#include "core/DocumentSnapshot.h" // roundTo2

namespace tesk::bridge {

inline constexpr double kPtPerMm = 2.83464567;
inline constexpr const char* kNoDocumentText = "当前没有打开的 Illustrator 文档，请先打开或新建文档。";
inline constexpr const char* kNoDocumentSuiteText = "Illustrator AIDocumentSuite unavailable";

inline double mmToPt(double mm) {
    return mm * kPtPerMm;
}
inline double ptToMm(double pt) {
    return pt / kPtPerMm;
}

struct CmykValue {
    double c = 0, m = 0, y = 0, k = 0;
};
struct RgbValue {
    double r = 0, g = 0, b = 0;
};

// True when a document is open; otherwise the script's exception is pending and the native
// must return JS_EXCEPTION at once.
bool requireOpenDocument(JSContext* ctx);

// Option readers: a value that is not an object gives the default; undefined and null count
// as absent; a number that is not finite gives the default. None of them throws.
bool hasDefinedProp(JSContext* ctx, JSValueConst value, const char* name);
bool getOptBool(JSContext* ctx, JSValueConst value, const char* name, bool fallback);
double getOptNumber(JSContext* ctx, JSValueConst value, const char* name, double fallback);
std::string getOptString(JSContext* ctx, JSValueConst value, const char* name, const std::string& fallback);
// Components above 1 are percentages (CMYK) or on the 0..255 scale (RGB); all end in 0..1.
bool readCmykArray(JSContext* ctx, JSValueConst value, const char* name, CmykValue* out);
bool readRgbArray(JSContext* ctx, JSValueConst value, const char* name, RgbValue* out);

// Each throws and returns the exception marker for the native to return.
JSValue throwJsError(JSContext* ctx, const char* text);
JSValue throwDomError(JSContext* ctx, const char* text);
inline JSValue throwJsError(JSContext* ctx, const std::string& text) {
    return throwJsError(ctx, text.c_str());
}
inline JSValue throwDomError(JSContext* ctx, const std::string& text) {
    return throwDomError(ctx, text.c_str());
}
// An Error the script cannot catch: for a native that left the document half-changed, so that
// the run ends failed and its transaction takes the change back, whatever the script's try.
JSValue throwRunEndingError(JSContext* ctx, const char* text);
JSValue throwTypeError(JSContext* ctx, const char* text);
JSValue throwInternalError(JSContext* ctx, const char* text);

// {leftMm, topMm, rightMm, bottomMm, widthMm, heightMm}, each rounded to two decimals.
JSValue makeBoundsMmObject(JSContext* ctx, const sdk::RealRect& rectPt);

// ---- Small conversions shared by the natives (the engine's own rules) -------------------------

// A defined value: neither undefined nor null.
inline bool isDefined(JSValueConst v) {
    return !JS_IsUndefined(v) && !JS_IsNull(v);
}
// An object that is not an array (functions count as objects).
bool isPlainObjectArg(JSValueConst v);
// ToNumber; false (exception discarded) when it throws.
bool toNumber(JSContext* ctx, JSValueConst v, double& out);
// ToNumber that falls back when the conversion throws or the result is not finite.
double toFiniteOr(JSContext* ctx, JSValueConst v, double fallback);
// ToInt32; false (exception discarded) when it throws.
bool toInt32(JSContext* ctx, JSValueConst v, std::int32_t& out);
// ToString; false (exception discarded) when it throws.
bool toStdString(JSContext* ctx, JSValueConst v, std::string& out);
// ToBoolean; a failing conversion gives false.
bool truthy(JSContext* ctx, JSValueConst v);
// Reads a property; an exception while reading gives undefined.
JSValue getPropOrUndefined(JSContext* ctx, JSValueConst obj, const char* name);
// Reads an element; an exception while reading gives undefined.
JSValue getIndexOrUndefined(JSContext* ctx, JSValueConst obj, std::uint32_t index);
// The `length` of an array as ToInt32 (0 when it throws).
std::int32_t arrayLength(JSContext* ctx, JSValueConst array);

// Sets obj[name] = v (v is consumed).
void setProp(JSContext* ctx, JSValueConst obj, const char* name, JSValue v);
void setNumber(JSContext* ctx, JSValueConst obj, const char* name, double v);
void setInt(JSContext* ctx, JSValueConst obj, const char* name, std::int64_t v);
void setBool(JSContext* ctx, JSValueConst obj, const char* name, bool v);
void setString(JSContext* ctx, JSValueConst obj, const char* name, const std::string& v);

// Sets an array's length to `length` when it is shorter (the missing tail becomes holes).
void keepLength(JSContext* ctx, JSValueConst array, std::int32_t length);

// Registers a native on an object with its declared length.
void addNative(JSContext* ctx, JSValueConst obj, const char* name, JSCFunction* fn, int length);

} // namespace tesk::bridge

#include <utility>

#include "core/NativeGuard.h"
#include "core/ScriptDeadline.h" // loops over script arrays ask it in every round

namespace tesk::bridge {

// Runs a native's body so that nothing C++ escapes into the engine (see NativeGuard.h).
template <typename Body> JSValue guardedNative(JSContext* ctx, Body&& body) {
    return guardNative(ctx, std::forward<Body>(body));
}

} // namespace tesk::bridge
