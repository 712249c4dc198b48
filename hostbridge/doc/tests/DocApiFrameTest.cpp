// The option readers, colour readers, thrown errors and the millimetre bounds object that every
// `doc` module shares, driven from script on a real engine context; and the `doc` installer.
#include "doc/DocApiFrame.h"

#include "core/ScriptHost.h"
#include "doc/DocApi.h"

#include <gtest/gtest.h>
#include <quickjs.h>

#include <cmath>
#include <string>

namespace {

using namespace tesk::bridge;

// The three arguments are the object, the key and the default, read by position without a look at
// argc, so a case must pass all three. `key` is a local because getOptNumber takes a plain C
// string, which has to stay alive through the call.
JSValue probeNumber(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    double fallback = 0;
    JS_ToFloat64(ctx, &fallback, argv[2]);
    std::string key;
    toStdString(ctx, argv[1], key);
    return JS_NewFloat64(ctx, getOptNumber(ctx, argv[0], key.c_str(), fallback));
}

JSValue probeString(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    std::string key, fallback;
    toStdString(ctx, argv[1], key);
    toStdString(ctx, argv[2], fallback);
    const std::string s = getOptString(ctx, argv[0], key.c_str(), fallback);
    // The length is passed along, so an empty result goes back as an empty string and stays
    // distinct from the default; the case with `a: ''` relies on this.
    return JS_NewStringLen(ctx, s.data(), s.size());
}

JSValue probeBool(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    std::string key;
    toStdString(ctx, argv[1], key);
    // JS_ToBool answers 1, 0 or -1 for an exception. The comparison with 1 turns the last two into
    // a default of false.
    return JS_NewBool(ctx, getOptBool(ctx, argv[0], key.c_str(), JS_ToBool(ctx, argv[2]) == 1));
}

JSValue probeCmyk(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    // The 9s lie outside the 0..1 range of a channel, so one the reader failed to write would show
    // up in the result. With `[0.5]` the expected `[0.5,0,0,0]` therefore proves that missing
    // channels are set to 0 and not just left alone.
    CmykValue c{9, 9, 9, 9};
    // A refused value comes back as plain `false`, which no case can mistake for a four-number
    // array.
    if (!readCmykArray(ctx, argv[0], "c", &c)) return JS_FALSE;
    JSValue arr = JS_NewArray(ctx);
    const double v[4] = {c.c, c.m, c.y, c.k};
    for (uint32_t i = 0; i < 4; ++i)
        JS_SetPropertyUint32(ctx, arr, i, JS_NewFloat64(ctx, v[i]));
    return arr;
}

JSValue probeRgb(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    RgbValue c{9, 9, 9};
    if (!readRgbArray(ctx, argv[0], "c", &c)) return JS_FALSE;
    JSValue arr = JS_NewArray(ctx);
    // Rounding to three decimals keeps the expected text short and independent of the last bits:
    // 128 on the 255 scale is 0.50196..., compared as 0.502.
    const double v[3] = {c.r, c.g, c.b};
    for (uint32_t i = 0; i < 3; ++i)
        JS_SetPropertyUint32(ctx, arr, i, JS_NewFloat64(ctx, std::round(v[i] * 1000) / 1000));
    return arr;
}

JSValue probeBounds(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        JS_ToFloat64(ctx, &v[i], argv[i]);
    return makeBoundsMmObject(ctx, tesk::sdk::RealRect{v[0], v[1], v[2], v[3]});
}

JSValue probeThrow(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    // argc counts the arguments really passed, so `probe.fail()` gets here although the native is
    // registered with length 1. The cast selects the C string form, so a null pointer itself
    // reaches throwJsError, and the script must then see the message "Error".
    if (argc < 1) return throwJsError(ctx, static_cast<const char*>(nullptr));
    std::string text;
    toStdString(ctx, argv[0], text);
    return throwJsError(ctx, text);
}

// Covers the null text of throwDomError, which has a fallback message of its own, "DOM operation
// failed".
JSValue probeDomThrow(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwDomError(ctx, static_cast<const char*>(nullptr));
}

JSValue probeTypeError(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    // `%s` and `% o` would be conversions to a printf-style formatter, with no arguments behind
    // them. The case expects the text back unchanged, so it must be passed on as data and not as a
    // format.
    return throwTypeError(ctx, "f(%s) requires 100% of x");
}

// A bare QuickJS runtime and context with the probes under a global `probe`, without ScriptHost or
// the `doc` object. This lets the shared readers be tested with hand-made script values, while
// runWithDoc below covers the installed API.
class Engine {
public:
    Engine() : rt_(JS_NewRuntime()), ctx_(JS_NewContext(rt_)) {
        JSValue global = JS_GetGlobalObject(ctx_);
        JSValue p = JS_NewObject(ctx_);
        addNative(ctx_, p, "num", probeNumber, 3);
        addNative(ctx_, p, "str", probeString, 3);
        addNative(ctx_, p, "bool", probeBool, 3);
        addNative(ctx_, p, "cmyk", probeCmyk, 1);
        addNative(ctx_, p, "rgb", probeRgb, 1);
        addNative(ctx_, p, "bounds", probeBounds, 4);
        addNative(ctx_, p, "fail", probeThrow, 1);
        addNative(ctx_, p, "domFail", probeDomThrow, 0);
        addNative(ctx_, p, "typeFail", probeTypeError, 0);
        // JS_SetPropertyStr takes over the reference to `p`, so only `global` is released
        // afterwards. Freeing `p` as well would drop a reference the global object still counts
        // on.
        JS_SetPropertyStr(ctx_, global, "probe", p);
        JS_FreeValue(ctx_, global);
    }
    ~Engine() {
        // The context goes first because it lives inside the runtime; QuickJS expects its contexts
        // and values to be gone when the runtime is freed.
        JS_FreeContext(ctx_);
        JS_FreeRuntime(rt_);
    }
    // The expression's value as JSON text.
    std::string json(const std::string& expression) {
        // The text is placed inside a call, so it must be a single expression. That is why the
        // cases with try and catch are wrapped in an arrow function that is called at once. A
        // string result carries its JSON quotes, as in `"d"`.
        const std::string code = "JSON.stringify(" + expression + ")";
        JSValue v = JS_Eval(ctx_, code.c_str(), code.size(), "<test>", JS_EVAL_TYPE_GLOBAL);
        std::string out;
        if (JS_IsException(v)) {
            // JS_GetException moves the pending exception out of the context and hands over its
            // reference, hence the free. No JSON text starts with "threw ", so a failure cannot
            // pass for a value.
            JSValue e = JS_GetException(ctx_);
            toStdString(ctx_, e, out);
            JS_FreeValue(ctx_, e);
            return "threw " + out;
        }
        toStdString(ctx_, v, out);
        JS_FreeValue(ctx_, v);
        return out;
    }

private:
    // The runtime must stay declared before the context: members are initialised in declaration
    // order, and `ctx_` is created from `rt_`.
    JSRuntime* rt_;
    JSContext* ctx_;
};

// `expected` is compared as exact JSON text, so spacing, key order and number format count. `name`
// also becomes the test's name.
struct ReaderCase {
    const char* name;
    const char* expression;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReaderCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(FrameReaders, Value) {
    Engine engine;
    EXPECT_EQ(engine.json(GetParam().expression), GetParam().expected);
}

// CMYK channels are scaled one by one: 50 is read as a percentage and gives 0.5, 0.5 stays, 101 is
// capped at 1 and -3 raised to 0. RGB does the same on 255, so in `[255, 0, 1]` the 1 means full
// and not 1/255. Names may hold only letters, digits and underscores and must be unique, since the
// lambda at the end turns them into test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameReaders,
    ::testing::Values(
        ReaderCase{"numberFromNumericText", "probe.num({a: '12.5'}, 'a', 7)", "12.5"},
        ReaderCase{"numberFromNonNumericText", "probe.num({a: 'abc'}, 'a', 7)", "7"},
        ReaderCase{"numberInfinity", "probe.num({a: Infinity}, 'a', 7)", "7"},
        ReaderCase{"numberNull", "probe.num({a: null}, 'a', 7)", "7"},
        ReaderCase{"numberBoolean", "probe.num({a: true}, 'a', 7)", "1"},
        ReaderCase{"numberNotAnObject", "probe.num(5, 'a', 7)", "7"},
        ReaderCase{"numberThrowingGetter", "probe.num({get a() { throw 1; }}, 'a', 7)", "7"},
        ReaderCase{"numberFromArrayObject", "probe.num(Object.assign([], {a: 3}), 'a', 7)", "3"},
        ReaderCase{"stringEmptyIsKept", "probe.str({a: ''}, 'a', 'd')", "\"\""},
        ReaderCase{"stringFromNumber", "probe.str({a: 7}, 'a', 'd')", "\"7\""},
        ReaderCase{"stringUndefined", "probe.str({a: undefined}, 'a', 'd')", "\"d\""},
        ReaderCase{"stringThrowingToString", "probe.str({a: {toString() { throw 1; }}}, 'a', 'd')", "\"d\""},
        ReaderCase{"boolZero", "probe.bool({a: 0}, 'a', true)", "false"},
        ReaderCase{"boolTextFalse", "probe.bool({a: 'false'}, 'a', false)", "true"},
        ReaderCase{"boolNullKeepsDefault", "probe.bool({a: null}, 'a', true)", "true"},
        ReaderCase{"boolObject", "probe.bool({a: {}}, 'a', false)", "true"},
        ReaderCase{"cmykMixedScales", "probe.cmyk({c: [50, 0.5, 101, -3]})", "[0.5,0.5,1,0]"},
        ReaderCase{"cmykPercentAndFraction", "probe.cmyk({c: [100, 0, 0, 0]})", "[1,0,0,0]"},
        ReaderCase{"cmykShortArray", "probe.cmyk({c: [0.5]})", "[0.5,0,0,0]"},
        ReaderCase{"cmykBadElements", "probe.cmyk({c: ['x', NaN, Infinity, '30']})", "[0,0,0,0.3]"},
        ReaderCase{"cmykText", "probe.cmyk({c: 'cyan'})", "false"},
        ReaderCase{"rgbByteScale", "probe.rgb({c: [128, 0, 0]})", "[0.502,0,0]"},
        ReaderCase{"rgbFullRed", "probe.rgb({c: [255, 0, 1]})", "[1,0,1]"},
        ReaderCase{"rgbMissing", "probe.rgb({})", "false"},
        ReaderCase{"boundsInMillimetres", "probe.bounds(0, 283.464567, 283.464567, 0)",
                   R"({"leftMm":0,"topMm":100,"rightMm":100,"bottomMm":0,"widthMm":100,"heightMm":100})"},
        ReaderCase{
            "boundsRoundHalfAway", "probe.bounds(-0.0141732284, 0.0141732284, 0, 0)",
            R"({"leftMm":-0.01,"topMm":0.01,"rightMm":0,"bottomMm":0,"widthMm":0.01,"heightMm":0.01})"},
        ReaderCase{
            "errorTextAndKind",
            "(() => { try { probe.fail('当前没有'); } catch (e) { return [e instanceof Error, e.message, "
            "Object.keys(e).length]; } })()",
            R"([true,"当前没有",0])"},
        ReaderCase{"errorWithoutText", "(() => { try { probe.fail(); } catch (e) { return e.message; } })()",
                   "\"Error\""},
        ReaderCase{"domErrorWithoutText",
                   "(() => { try { probe.domFail(); } catch (e) { return e.message; } })()",
                   "\"DOM operation failed\""},
        ReaderCase{"typeErrorTextIsNoFormat",
                   "(() => { try { probe.typeFail(); } catch (e) { return [e.name, e.message]; } })()",
                   R"(["TypeError","f(%s) requires 100% of x"])"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// ---- The installer on a fresh engine, outside any run ---------------------------------------------
namespace {

// Each call gets a host of its own, so no state passes between scripts. The code runs as a
// function body and needs a `return`; a failure is marked with "threw ", as in Engine::json.
std::string runWithDoc(const std::string& code) {
    tesk::bridge::ScriptHost host(0x4000000);
    host.setApiInstaller([](JSContext* ctx) { tesk::doc::installDocApi(ctx); });
    const auto out = host.runScript(code, "{}", 2000);
    return out.ok ? out.resultJson : "threw " + out.error;
}

// Object.keys lists names in the order they were added, so the indexes give the size of each
// block: 25 core natives at 0 to 24, `view` and `live` as one key each at 65 and 66, and nine
// structure natives from 67 to 75. A new native shifts the indexes after it and the total of 76.
TEST(DocInstaller, EverySetInItsPlaceBetweenCoreAndStructure) {
    // Core first, then text, items, the view and live-object objects, and structure last: the
    // order is the one place that lists them, whatever order the linker met their files in.
    EXPECT_EQ(runWithDoc("const k = Object.keys(doc); return [k[0], k.indexOf('menuCommand'), "
                         "k.indexOf('queryItems'), k.indexOf('view'), k.indexOf('live'), "
                         "k.indexOf('inspectTree'), k[k.length - 1], k.length]"),
              "[\"count\",25,38,65,66,67,\"applyPathfinder\",76]");
    EXPECT_EQ(runWithDoc("return [typeof doc.view.getState, typeof doc.live.createGroup, doc.addPath.length, "
                         "doc.addPath.name, Object.keys(doc.view).length]"),
              "[\"function\",\"function\",2,\"addPath\",14]");
}

// No host application stands behind this engine, so these natives must fail with a script error
// that names what is absent, and not crash on a null suite.
TEST(DocInstaller, OutsideARunNativesReportMissingSuites) {
    EXPECT_EQ(runWithDoc("return doc.getStats()"), "threw InternalError: Host suites unavailable");
    EXPECT_EQ(runWithDoc("return doc.count()"),
              "threw InternalError: Illustrator AIDocumentSuite unavailable");
    EXPECT_EQ(runWithDoc("return doc.inspectTree()"),
              "threw InternalError: Illustrator AIDocumentSuite / AIArtSuite unavailable");
}

} // namespace
