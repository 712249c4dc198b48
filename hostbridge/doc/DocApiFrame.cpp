/*
 * Carries values between the script engine and the `doc` natives: arguments and option objects in,
 * errors and result objects out. The option readers fetch a property, convert it if it is defined
 * and free it; a conversion that throws has its exception dropped, so the fallback is returned
 * with nothing left pending. The throwing helpers do the opposite and leave an exception pending
 * for the native to return at once. Property getters give the caller a value to free, while
 * setProp consumes the one it is handed.
 */
#include "doc/DocApiFrame.h"

#include <algorithm>
#include <cmath>

#include "doc/DocSuites.h"

namespace tesk::bridge {

// The suite is tested on its own because currentDocument gives null in both cases; this way a
// missing suite raises an InternalError and a missing document an ordinary Error.
bool requireOpenDocument(JSContext* ctx) {
    HostSuites* s = currentHostSuites();
    if (!s || !docSuite(s)) {
        throwInternalError(ctx, kNoDocumentSuiteText);
        return false;
    }
    if (currentDocument(s)) return true;
    throwJsError(ctx, kNoDocumentText);
    return false;
}

// ---- Conversions --------------------------------------------------------------------------------

namespace {
// JS_GetException takes the pending exception out of the context and hands over its ownership, so
// it must be freed. Left pending, it could surface in a later, unrelated engine call.
void dropException(JSContext* ctx) {
    JS_FreeValue(ctx, JS_GetException(ctx));
}
} // namespace

bool isPlainObjectArg(JSValueConst v) {
    return JS_IsObject(v) && !JS_IsArray(v);
}

bool toNumber(JSContext* ctx, JSValueConst v, double& out) {
    double d = 0;
    if (JS_ToFloat64(ctx, &d, v) < 0) {
        dropException(ctx);
        return false;
    }
    out = d;
    return true;
}

double toFiniteOr(JSContext* ctx, JSValueConst v, double fallback) {
    double d = 0;
    if (!toNumber(ctx, v, d) || !std::isfinite(d)) return fallback;
    return d;
}

// NaN and infinities become 0 and large numbers wrap modulo 2^32, all counted as success:
// 4294967301 gives 5.
bool toInt32(JSContext* ctx, JSValueConst v, std::int32_t& out) {
    int32_t i = 0;
    if (JS_ToInt32(ctx, &i, v) < 0) {
        dropException(ctx);
        return false;
    }
    out = i;
    return true;
}

// The length is carried along so that text with a NUL inside is not cut short.
bool toStdString(JSContext* ctx, JSValueConst v, std::string& out) {
    size_t len = 0;
    const char* s = JS_ToCStringLen(ctx, &len, v);
    if (!s) {
        dropException(ctx);
        return false;
    }
    out.assign(s, len);
    JS_FreeCString(ctx, s);
    return true;
}

bool truthy(JSContext* ctx, JSValueConst v) {
    const int b = JS_ToBool(ctx, v);
    if (b < 0) {
        dropException(ctx);
        return false;
    }
    return b != 0;
}

// Reading can run script code, such as a getter or a proxy trap, which is why it may throw.
JSValue getPropOrUndefined(JSContext* ctx, JSValueConst obj, const char* name) {
    if (!JS_IsObject(obj)) return JS_UNDEFINED;
    JSValue v = JS_GetPropertyStr(ctx, obj, name);
    if (JS_IsException(v)) {
        dropException(ctx);
        return JS_UNDEFINED;
    }
    return v;
}

JSValue getIndexOrUndefined(JSContext* ctx, JSValueConst obj, std::uint32_t index) {
    if (!JS_IsObject(obj)) return JS_UNDEFINED;
    JSValue v = JS_GetPropertyUint32(ctx, obj, index);
    if (JS_IsException(v)) {
        dropException(ctx);
        return JS_UNDEFINED;
    }
    return v;
}

std::int32_t arrayLength(JSContext* ctx, JSValueConst array) {
    JSValue len = getPropOrUndefined(ctx, array, "length");
    std::int32_t n = 0;
    if (!toInt32(ctx, len, n)) n = 0;
    JS_FreeValue(ctx, len);
    return n;
}

// ---- Option readers -----------------------------------------------------------------------------

bool hasDefinedProp(JSContext* ctx, JSValueConst value, const char* name) {
    if (!JS_IsObject(value)) return false;
    JSValue v = getPropOrUndefined(ctx, value, name);
    const bool defined = isDefined(v);
    JS_FreeValue(ctx, v);
    return defined;
}

// A present value follows script truthiness: 0 and "" give false, while the string "false" gives
// true.
bool getOptBool(JSContext* ctx, JSValueConst value, const char* name, bool fallback) {
    if (!JS_IsObject(value)) return fallback;
    JSValue v = getPropOrUndefined(ctx, value, name);
    bool result = fallback;
    if (isDefined(v)) result = truthy(ctx, v);
    JS_FreeValue(ctx, v);
    return result;
}

double getOptNumber(JSContext* ctx, JSValueConst value, const char* name, double fallback) {
    if (!JS_IsObject(value)) return fallback;
    JSValue v = getPropOrUndefined(ctx, value, name);
    double result = fallback;
    // null has to be sorted out before this conversion, since ToNumber(null) is 0 and would
    // replace the fallback. The string "12" gives 12; "abc" becomes NaN and gives the fallback.
    if (isDefined(v)) result = toFiniteOr(ctx, v, fallback);
    JS_FreeValue(ctx, v);
    return result;
}

std::string getOptString(JSContext* ctx, JSValueConst value, const char* name, const std::string& fallback) {
    if (!JS_IsObject(value)) return fallback;
    JSValue v = getPropOrUndefined(ctx, value, name);
    std::string result = fallback;
    if (isDefined(v)) {
        std::string s;
        if (toStdString(ctx, v, s)) result = std::move(s);
    }
    JS_FreeValue(ctx, v);
    return result;
}

namespace {
// Reads `count` components of an array property; each above 1 is divided by `scale`.
bool readComponents(JSContext* ctx, JSValueConst value, const char* name, int count, double scale,
                    double* out) {
    if (!JS_IsObject(value) || !out) return false;
    JSValue arr = getPropOrUndefined(ctx, value, name);
    if (!JS_IsArray(arr)) {
        JS_FreeValue(ctx, arr);
        return false;
    }
    // Missing elements count as 0 and elements past `count` are ignored. Exactly 1 means full
    // strength, not one percent: with scale 100, [50, 1, 0.5, 250] gives 0.5, 1, 0.5 and 1, the
    // last being 2.5 before the clamp.
    for (int i = 0; i < count; ++i) {
        JSValue e = getIndexOrUndefined(ctx, arr, static_cast<uint32_t>(i));
        double d = 0;
        if (!JS_IsUndefined(e)) d = toFiniteOr(ctx, e, 0);
        JS_FreeValue(ctx, e);
        if (d > 1) d /= scale;
        out[i] = std::clamp(d, 0.0, 1.0);
    }
    JS_FreeValue(ctx, arr);
    return true;
}
} // namespace

bool readCmykArray(JSContext* ctx, JSValueConst value, const char* name, CmykValue* out) {
    double c[4] = {0, 0, 0, 0};
    // The components go to a local array first, so `*out` keeps its earlier contents when the
    // property is absent or not an array.
    if (!out || !readComponents(ctx, value, name, 4, 100.0, c)) return false;
    *out = CmykValue{c[0], c[1], c[2], c[3]};
    return true;
}

bool readRgbArray(JSContext* ctx, JSValueConst value, const char* name, RgbValue* out) {
    double c[3] = {0, 0, 0};
    if (!out || !readComponents(ctx, value, name, 3, 255.0, c)) return false;
    *out = RgbValue{c[0], c[1], c[2]};
    return true;
}

// ---- Errors ---------------------------------------------------------------------------------------

namespace {
// The message is writable and configurable but not enumerable, as on an Error made by a script. If
// the error object cannot be made, the engine's own exception is already pending.
JSValue throwErrorWithText(JSContext* ctx, const char* text) {
    JSValue err = JS_NewError(ctx);
    if (JS_IsException(err)) return JS_EXCEPTION;
    JS_DefinePropertyValueStr(ctx, err, "message", JS_NewString(ctx, text),
                              JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
    return JS_Throw(ctx, err);
}
} // namespace

JSValue throwJsError(JSContext* ctx, const char* text) {
    return throwErrorWithText(ctx, text ? text : "Error");
}

// The error is thrown, taken back from the context, marked and thrown again, so the mark also
// lands on whatever the engine raised instead if building the error failed.
JSValue throwRunEndingError(JSContext* ctx, const char* text) {
    const char* shown = text ? text : "Error";
    throwErrorWithText(ctx, shown);
    JSValue error = JS_GetException(ctx);
    // Marked on the run as well: the engine turns this error into a catchable rejection inside
    // a promise's executor, and the run must end failed all the same.
    // Its text is made here, not by the error's toString, which the script may have replaced.
    if (ScriptDeadline* deadline = ScriptDeadline::of(ctx)) deadline->endRun(std::string("Error: ") + shown);
    JS_SetUncatchableError(ctx, error);
    return JS_Throw(ctx, error);
}

JSValue throwDomError(JSContext* ctx, const char* text) {
    return throwErrorWithText(ctx, text ? text : "DOM operation failed");
}

JSValue throwTypeError(JSContext* ctx, const char* text) {
    // The text goes through "%s": a message is never taken as a format.
    return JS_ThrowTypeError(ctx, "%s", text);
}

JSValue throwInternalError(JSContext* ctx, const char* text) {
    return JS_ThrowInternalError(ctx, "%s", text);
}

// ---- Results --------------------------------------------------------------------------------------

void setProp(JSContext* ctx, JSValueConst obj, const char* name, JSValue v) {
    // The property is defined, not assigned, so a setter that a script put on the prototype is not
    // run.
    JS_DefinePropertyValueStr(ctx, obj, name, v, JS_PROP_C_W_E);
}

void setNumber(JSContext* ctx, JSValueConst obj, const char* name, double v) {
    setProp(ctx, obj, name, JS_NewFloat64(ctx, v));
}

void setInt(JSContext* ctx, JSValueConst obj, const char* name, std::int64_t v) {
    setProp(ctx, obj, name, JS_NewInt64(ctx, v));
}

void setBool(JSContext* ctx, JSValueConst obj, const char* name, bool v) {
    setProp(ctx, obj, name, JS_NewBool(ctx, v));
}

void setString(JSContext* ctx, JSValueConst obj, const char* name, const std::string& v) {
    setProp(ctx, obj, name, JS_NewStringLen(ctx, v.data(), v.size()));
}

JSValue makeBoundsMmObject(JSContext* ctx, const sdk::RealRect& r) {
    JSValue o = JS_NewObject(ctx);
    // Width and height come from the unrounded edges: edges at 0.004 and 1.006 mm show as 0 and
    // 1.01, yet the width shows as 1. fabs keeps both sizes from going negative whichever way the
    // vertical axis runs.
    const double l = ptToMm(r.left), t = ptToMm(r.top), rt = ptToMm(r.right), b = ptToMm(r.bottom);
    setNumber(ctx, o, "leftMm", roundTo2(l));
    setNumber(ctx, o, "topMm", roundTo2(t));
    setNumber(ctx, o, "rightMm", roundTo2(rt));
    setNumber(ctx, o, "bottomMm", roundTo2(b));
    setNumber(ctx, o, "widthMm", roundTo2(std::fabs(rt - l)));
    setNumber(ctx, o, "heightMm", roundTo2(std::fabs(t - b)));
    return o;
}

void keepLength(JSContext* ctx, JSValueConst array, std::int32_t length) {
    // An array of 3 with `length` 5 grows to 5, indexes 3 and 4 being holes; one of 6 is left
    // alone.
    if (length <= 0 || arrayLength(ctx, array) >= length) return;
    JS_SetPropertyStr(ctx, array, "length", JS_NewInt32(ctx, length));
}

void addNative(JSContext* ctx, JSValueConst obj, const char* name, JSCFunction* fn, int length) {
    JS_SetPropertyStr(ctx, obj, name, newGuardedFunction(ctx, fn, name, length));
}

} // namespace tesk::bridge
