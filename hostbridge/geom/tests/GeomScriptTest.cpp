/*
 * Runs small JavaScript bodies in a QuickJS engine that has the geom and pdf globals, and checks
 * what a script gets back: result shapes, accepted input forms, option handling and error text.
 * Each test builds its own Engine, so a global changed by one snippet stays visible to later
 * snippets of that test but not to other tests. Results cross back as JSON text, which turns NaN
 * and infinities into null. Many checks compare two script calls with each other, so they pin down
 * which inputs are equivalent without fixing the exact numbers.
 */
#include <gtest/gtest.h>
#include <quickjs.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>

#include "HeldAbandonedCalls.h"
#include "geom/GeomPdfApi.h"

namespace tesk::geom {
namespace {

using nlohmann::json;

// A bare engine with only the geometry globals, as the script host sets them up.
class Engine {
public:
    Engine() : rt_(JS_NewRuntime()), ctx_(JS_NewContext(rt_)) {
        // The runtime keeps `this` as the handler's opaque pointer, so the Engine has to stay at
        // the same address for as long as scripts run.
        JS_SetInterruptHandler(rt_, &Engine::interrupt, this);
        installGeomPdfApi(ctx_);
    }
    ~Engine() {
        // The context belongs to the runtime and has to be freed first.
        JS_FreeContext(ctx_);
        JS_FreeRuntime(rt_);
    }

    // Runs the code as a function body and returns its result as JSON, or the thrown error as
    // the string "Name: message" in `error`.
    json run(const std::string& body, std::string* error = nullptr) {
        // The function wrapper lets a body use `return` and keeps its const declarations local, so
        // one engine can run several bodies that declare the same names. The newline after the
        // body keeps a trailing line comment from swallowing the closing brackets.
        const std::string src = "JSON.stringify((function() {\n" + body + "\n})())";
        JSValue v = JS_Eval(ctx_, src.c_str(), src.size(), "<test>", JS_EVAL_TYPE_GLOBAL);
        if (JS_IsException(v)) {
            // Taking the exception also clears it from the context, so the engine can run the next
            // body. The value is owned here and must be freed.
            JSValue exc = JS_GetException(ctx_);
            const char* s = JS_ToCString(ctx_, exc);
            // The text is copied because the C string belongs to the engine and is gone after
            // JS_FreeCString.
            const std::string text = s ? s : "?";
            JS_FreeCString(ctx_, s);
            JS_FreeValue(ctx_, exc);
            // Without an `error` target a throw counts as a test failure. ADD_FAILURE does not
            // stop the test, so the caller goes on with a JSON null.
            if (error)
                *error = text;
            else
                ADD_FAILURE() << "script threw " << text << "\n" << body;
            return nullptr;
        }
        const char* s = JS_ToCString(ctx_, v);
        const std::string text = s ? s : "";
        JS_FreeCString(ctx_, s);
        JS_FreeValue(ctx_, v);
        // An empty string tells the caller that the script finished without throwing, even if the
        // string held an older message.
        if (error) error->clear();
        // A body without `return` makes JSON.stringify yield undefined, whose text is not valid
        // JSON and would make the parser throw.
        if (text == "undefined" || text.empty()) return nullptr;
        return json::parse(text);
    }

    // Returns an empty string when the body does not throw, so a comparison with an expected
    // message also fails in that case.
    std::string error(const std::string& body) {
        std::string err;
        run(body, &err);
        return err;
    }

    // Stops the script at the next interrupt check once armed, as the watchdog does.
    void armWatchdog() { armed_ = true; }

private:
    // QuickJS calls this now and then while a script runs, and a nonzero result stops the script.
    // Calls are counted only once armed: the first 100 return 0, and the 101st and later ones
    // return 1.
    static int interrupt(JSRuntime*, void* opaque) {
        auto* self = static_cast<Engine*>(opaque);
        return self->armed_ && ++self->checks_ > 100 ? 1 : 0;
    }

    // Declared before ctx_ because members are initialised in declaration order and the context is
    // created from the runtime.
    JSRuntime* rt_;
    JSContext* ctx_;
    bool armed_ = false;
    // Never reset, so once past the limit the engine stops later scripts at their next check too.
    int checks_ = 0;
};

TEST(GeomScript, GlobalsAndTheirShape) {
    Engine e;
    // A function's `length` is its declared parameter count, optional ones included: boolean
    // reports 3 although two arguments are enough. Arrays compare in order, so the order in which
    // the functions were added is checked as well.
    EXPECT_EQ(e.run("return Object.keys(geom).map(k => k + '/' + geom[k].length)"),
              json({"boolean/3", "offset/3", "fitBezier/2", "dividePath/2", "measure/2"}));
    EXPECT_EQ(e.run("return Object.keys(pdf).map(k => k + '/' + pdf[k].length)"), json({"inspect/1"}));
    // The properties have the attributes that a plain assignment would give them, so scripts can
    // list, replace and delete them.
    EXPECT_EQ(
        e.run("const d = Object.getOwnPropertyDescriptor(geom, 'offset');"
              "const g = Object.getOwnPropertyDescriptor(globalThis, 'geom');"
              "return [d.writable, d.enumerable, d.configurable, g.writable, g.enumerable, g.configurable]"),
        json({true, true, true, true, true, true}));
    // The replacement stays in place for the rest of this engine's life, so this check comes last.
    EXPECT_EQ(e.run("geom.measure = () => 42; return geom.measure()"), json(42));
}

TEST(GeomScript, UsageErrors) {
    Engine e;
    // Each call has one argument too few. The bodies need no `return`, since only the thrown
    // message counts.
    const std::pair<const char*, const char*> cases[] = {
        {"geom.boolean([[0,0],[1,0],[1,1]])",
         "TypeError: geom.boolean(polysA, polysB, op?) requires at least 2 arguments"},
        {"geom.offset([])", "TypeError: geom.offset(polys, deltaMm, opts?) requires polys and deltaMm"},
        {"geom.fitBezier()", "TypeError: geom.fitBezier(pointsMm, opts?) requires points array"},
        {"geom.dividePath()", "TypeError: geom.dividePath(anchorsOrPointsMm, opts?) requires path"},
        {"geom.measure()", "TypeError: geom.measure(polysMm, closed?) requires polygons"},
        {"pdf.inspect()", "TypeError: pdf.inspect(filePath) requires a file path"},
    };
    for (const auto& [code, message] : cases)
        EXPECT_EQ(e.error(code), message) << code;
    // Bad types are no usage error.
    EXPECT_EQ(e.run("return geom.fitBezier(5)"), json::array());
    EXPECT_EQ(e.run("return geom.boolean(1, 'x')"), json::array());
    EXPECT_EQ(e.run("return geom.dividePath({})"), json::array());
    // The argument is present, so the count check passes and the path itself is refused, with a
    // plain Error instead of a TypeError.
    EXPECT_EQ(e.error("pdf.inspect('')"), "Error: PDF 文件路径不能为空");
}

TEST(GeomScript, BooleanOperationNames) {
    Engine e;
    // Both squares have area 100 and share the strip from x = 5 to x = 10, which has area 50. The
    // union is therefore 150, the symmetric difference 100, and the intersection and the
    // difference 50 each.
    const std::string ab = "const a = [[0,0],[10,0],[10,10],[0,10]]; const b = [[5,0],[15,0],[15,10],[5,10]];"
                           "const area = r => geom.measure(r).totalAreaMm2;";
    struct Case {
        const char* call;
        double area;
    };
    // Names match in either letter case. Only a missing or undefined operation, or one that cannot
    // become a string, gives the union; null, an unknown word or a name with a leading space gives
    // 100 instead. An empty first set gives nothing, even though a union with b would have area
    // 100.
    const Case cases[] = {
        {"geom.boolean(a, b)", 150},
        {"geom.boolean(a, b, undefined)", 150},
        {"geom.boolean(a, b, 'XOR')", 100},
        {"geom.boolean(a, b, 'Intersect')", 50},
        {"geom.boolean(a, b, 'DIFF')", 50},
        {"geom.boolean(a, b, 'merge')", 100},
        {"geom.boolean(a, b, null)", 100},
        {"geom.boolean(a, b, ' union')", 100},
        {"geom.boolean(a, b, Symbol('x'))", 150}, // no string conversion: stays "union"
        {"geom.boolean([], b)", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(e.run(ab + "return area(" + c.call + ")").get<double>(), c.area) << c.call;
    // The shared strip splits the result into two separate rectangles, from x = 0 to 5 and from x
    // = 10 to 15.
    EXPECT_EQ(e.run(ab + "return geom.boolean(a, b, 'xor').length"), json(2));
}

TEST(GeomScript, PolygonSetForms) {
    Engine e;
    struct Case {
        const char* value;
        int contours;
        double area;
    };
    // Unusable points and list entries are skipped, not reported: in the row with 'x', null, NaN
    // and Infinity three good points remain and give the triangle of area 50. A `segments` value
    // that is no array falls back to `points`. An object that merely looks like an array counts as
    // no polygons at all.
    const Case cases[] = {
        {"[[0,0],[10,0],[10,10]]", 1, 50},                  // one path of points
        {"[[[0,0],[10,0],[10,10]]]", 1, 50},                // a list holding it
        {"[{x:0,y:0},{x:10,y:0},{x:10,y:10}]", 1, 50},      // object points
        {"[[0,0],[1,1]]", 1, 0},                            // a single path keeps two points
        {"[[[0,0],[1,1]], [[0,0],[10,0],[10,10]]]", 1, 50}, // a listed one is dropped
        {"[[0,0],'x',[10,0],null,[10,10],[NaN,3],[1,Infinity]]", 1, 50},
        {"[{closed:true, points:[[0,0],[4,0],[4,4]]}, 7, 'x', null]", 1, 8},
        {"[{segments:'no', points:[[0,0],[4,0],[4,4]]}]", 1, 8},
        {"[]", 0, 0},
        {"'abc'", 0, 0},
        {"{length: 3, 0: [0,0], 1: [1,0], 2: [1,1]}", 0, 0},
    };
    for (const Case& c : cases) {
        const json m = e.run(std::string("return geom.measure(") + c.value + ")");
        EXPECT_EQ(m["contourCount"], c.contours) << c.value;
        EXPECT_DOUBLE_EQ(m["totalAreaMm2"].get<double>(), c.area) << c.value;
    }
}

TEST(GeomScript, PathObjectsFromReadPaths) {
    Engine e;
    // A circle of radius 10 in four smooth segments, in the form doc.readPaths returns.
    const std::string circle = "const k = 0.5522847498 * 10;"
                               "const seg = (p, i, o) => ({p, in: i, out: o, corner: false});"
                               "const segs = [seg([10,0],[10,-k],[10,k]), seg([0,10],[k,10],[-k,10]),"
                               "              seg([-10,0],[-10,k],[-10,-k]), seg([0,-10],[-k,-10],[k,-10])];";
    // Flattening replaces the arcs with chords, so the area differs slightly from 100π; the
    // tolerance of 0.5 allows for that.
    const double closedArea =
        e.run(circle + "return geom.measure([{closed: true, segments: segs, name: 'x'}]).totalAreaMm2")
            .get<double>();
    EXPECT_NEAR(closedArea, 100 * std::numbers::pi, 0.5);
    // Open: the last curve is left out, but the polygon is still closed with a straight edge.
    const double openArea =
        e.run(circle + "return geom.measure([{closed: false, segments: segs}]).totalAreaMm2").get<double>();
    EXPECT_NEAR(openArea, 75 * std::numbers::pi + 50, 0.5);
    // Accepted as they are by the clipping natives too.
    const json off =
        e.run(circle + "return geom.offset([{closed: true, segments: segs}], 1, {fitBezier: false})");
    EXPECT_EQ(off["ok"], true);
    EXPECT_NEAR(off["widthMm"].get<double>(), 22, 0.01);
    // A single path of anchors is always flattened closed, even when measured open: only the
    // straight edge back to the start is left out.
    const json m = e.run(
        circle + "return [geom.measure(segs).totalLengthMm, geom.measure(segs, undefined).totalLengthMm]");
    EXPECT_NEAR(m[0].get<double>(), 20 * std::numbers::pi, 0.05);
    // The flattened edges are at most about 2 mm long at this radius and tolerance.
    EXPECT_LT(m[1].get<double>(), m[0].get<double>());
    // A gap below 2.5 shows that one short chord is missing and not a whole quarter curve, which
    // would be about 15.7 long.
    EXPECT_GT(m[1].get<double>(), m[0].get<double>() - 2.5);
}

TEST(GeomScript, AnchorForms) {
    Engine e;
    // Each path must be read exactly as its plain equivalent.
    const std::pair<const char*, const char*> cases[] = {
        {"[{anchor:[0,0], rightDirection:[0,5]}, {anchor:[10,0], leftDirection:[10,5]}]",
         "[{p:[0,0], out:[0,5]}, {p:[10,0], in:[10,5]}]"},
        {"[{p:[0,0], out:null, rightDirection:[0,5]}, {p:[10,0], in:[10,5]}]",
         "[{p:[0,0]}, {p:[10,0], in:[10,5]}]"},
        {"[{p:[0,0], out:'bad'}, {p:[10,0], in:[10,5], corner: 0}]", "[[0,0], {p:[10,0], in:[10,5]}]"},
        {"[{p:'bad', anchor:[0,0]}, {p:[10,0]}, 7, [20,5]]", "[[10,0],[20,5]]"},
        {"[{x:0, y:0, p:[5,5]}, {x:10, y:0, out:[3,3]}]", "[[0,0],[10,0]]"},
        {"[{p:{x:0, y:0}, in:{x:1, y:1}}, {p:[10,0], in:[10,5, 99]}]", "[[0,0], {p:[10,0], in:[10,5]}]"},
    };
    for (const auto& [path, plain] : cases) {
        const json got = e.run(std::string("return geom.dividePath(") + path + ", {count: 4})");
        EXPECT_EQ(got, e.run(std::string("return geom.dividePath(") + plain + ", {count: 4})")) << path;
        // Four parts of an open path have five division points, both ends included. This also
        // keeps two equally empty results from passing as a match.
        EXPECT_EQ(got.size(), 5u) << path;
    }
    // The handles really bend the path: its middle lies off the chord.
    EXPECT_GT(e.run("return geom.dividePath([{p:[0,0], out:[0,5]}, {p:[10,0], in:[10,5]}], {count: 2})[1].y")
                  .get<double>(),
              3.5);
    EXPECT_EQ(e.run("return Object.keys(geom.dividePath([[0,0],[1,0]])[0])"),
              json({"x", "y", "tx", "ty", "angleDeg", "distanceMm"}));
}

TEST(GeomScript, DividePathOptions) {
    Engine e;
    struct Case {
        const char* opts;
        size_t samples;
    };
    // The path is 10 mm long and gets ten parts, so 11 samples, when the options are absent, not
    // an object, or hold a null or Symbol count. A count of 3.7 is cut to 3 parts, and NaN, 'abc'
    // and 1e12 end up as a single part. A closed path has no separate end sample, so count 4 gives
    // 4. A step of 3 gives three parts, and an infinite step leaves the choice to count.
    const Case cases[] = {
        {"", 11},
        {", 5", 11},
        {", {count: 3.7}", 4},
        {", {count: NaN}", 2},
        {", {count: 'abc'}", 2},
        {", {count: null}", 11},
        {", {count: Symbol()}", 11},
        {", {count: 4, closed: true}", 4},
        {", {stepMm: 3}", 4},
        {", {stepMm: Infinity, count: 2}", 3},
        {", {count: 1e12}", 2},
    };
    for (const Case& c : cases) {
        const json s = e.run(std::string("return geom.dividePath([[0,0],[10,0]]") + c.opts + ")");
        EXPECT_EQ(s.size(), c.samples) << c.opts;
    }
}

TEST(GeomScript, FitBezier) {
    Engine e;
    const json square = e.run("return geom.fitBezier([[0,0],[10,0],[10,10],[0,10]])");
    // An assertion, because the next check indexes into the result.
    ASSERT_EQ(square.size(), 4u);
    // At a sharp corner both handles lie on the anchor itself, which makes the adjoining segments
    // straight lines.
    EXPECT_EQ(square[0], json({{"p", {0, 0}}, {"in", {0, 0}}, {"out", {0, 0}}, {"corner", true}}));
    // Fitted paths and offset curves share one anchor form. The offset's `curves` is a list of
    // paths, hence the two indexes.
    EXPECT_EQ(e.run("return [Object.keys(geom.fitBezier([[0,0],[10,0],[10,10],[0,10]])[0]),"
                    "        Object.keys(geom.offset([[0,0],[10,0],[10,10],[0,10]], 1).curves[0][0])]"),
              json({{"p", "in", "out", "corner"}, {"p", "in", "out", "corner"}}));
    // Anchor objects are not accepted as points here, although geom.measure takes them.
    EXPECT_EQ(e.run("return geom.fitBezier([{p:[0,0]},{p:[1,0]},{p:[1,1]}])"), json::array());
    // Three points on a line need a single segment, so the middle one disappears.
    EXPECT_EQ(e.run("return geom.fitBezier([[0,0],[5,0],[9,0]], {closed: false}).length"), json(2));
    // A cubic strays from a quarter circle by roughly 0.03 % of the radius, here about 0.005 mm.
    // That is within the tolerance of 0.02, so four segments are enough for all 360 points.
    const json circle =
        e.run("const pts = []; for (let i = 0; i < 360; i++) {"
              "  const a = i * Math.PI / 180; pts.push([20 * Math.cos(a), 20 * Math.sin(a)]); }"
              "return geom.fitBezier(pts, {toleranceMm: 0.02})");
    ASSERT_EQ(circle.size(), 4u);
    for (const auto& a : circle)
        EXPECT_EQ(a["corner"], false);
}

TEST(GeomScript, OffsetOptionsAndResult) {
    Engine e;
    const std::string sq = "const sq = [[0,0],[10,0],[10,10],[0,10]];";
    const json plain = e.run(sq + "return geom.offset(sq, 2)");
    EXPECT_EQ(plain["ok"], true);
    ASSERT_EQ(plain["curves"].size(), 1u);
    // The side of 10 grows by 2 at both ends.
    EXPECT_NEAR(plain["widthMm"].get<double>(), 14, 1e-9);
    EXPECT_NEAR(plain["heightMm"].get<double>(), 14, 1e-9);
    std::vector<std::string> keys;
    for (auto& [k, v] : plain.items())
        keys.push_back(k);
    // The keys are listed inside the script because the parsed JSON object sorts them by name and
    // would lose their order.
    EXPECT_EQ(e.run(sq + "return Object.keys(geom.offset(sq, 2))"),
              json({"ok", "contours", "curves", "widthMm", "heightMm"}));

    // The defaults written out give the same result; so do values below the floors.
    EXPECT_EQ(e.run(sq + "return geom.offset(sq, 2, {joinType: 'round', miterLimit: 2, arcToleranceMm: 0.05,"
                         " simplifyMm: 0.03, outerOnly: false, fitBezier: true, toleranceMm: 0.02})"),
              plain);
    // Distances that are not usable numbers and an undefined join type give the same result as
    // leaving them out.
    EXPECT_EQ(e.run(sq + "return geom.offset(sq, 2, {arcToleranceMm: Infinity, simplifyMm: NaN,"
                         " toleranceMm: null, joinType: undefined})"),
              plain);
    // Options that are not an object are ignored, even when the string is a valid join type.
    EXPECT_EQ(e.run(sq + "return geom.offset(sq, 2, 'miter')"), plain);

    // The floors of the distances show without fitting, which would otherwise cap them harder.
    // A dense circle whose vertices sit about 3 µm off their neighbours' chords tells 1 µm,
    // 5 µm and 10 µm of simplification apart; the round joins of a square tell arc tolerances.
    const std::string shapes =
        "const circle = []; for (let i = 0; i < 256; i++) {"
        "  const a = 2 * Math.PI * i / 256; circle.push([10 * Math.cos(a), 10 * Math.sin(a)]); }" +
        sq;
    // Brackets a floor from both sides: `call` has to equal `same` and differ from `different`.
    // Without the second check, an option that had no effect at all would pass.
    struct Floor {
        const char* call;
        const char* same;
        const char* different;
    };
    // Arc tolerances of 0.001 and 0.01 act alike, while 0.02 does not. For the circle, a vertex
    // lies 10 · (1 - cos(2π/256)), about 0.003 mm, off the chord of its neighbours, so the
    // simplification distances fall on different sides of that value. The delta of 0 leaves
    // simplification as the only change.
    const Floor floors[] = {
        {"geom.offset(sq, 2, {fitBezier: false, arcToleranceMm: 0.001})",
         "geom.offset(sq, 2, {fitBezier: false, arcToleranceMm: 0.01})",
         "geom.offset(sq, 2, {fitBezier: false, arcToleranceMm: 0.02})"},
        {"geom.offset(circle, 0, {fitBezier: false, simplifyMm: 0.0001})",
         "geom.offset(circle, 0, {fitBezier: false, simplifyMm: 0.005})",
         "geom.offset(circle, 0, {fitBezier: false, simplifyMm: 0.01})"},
    };
    for (const Floor& f : floors) {
        const json got = e.run(shapes + "return " + f.call);
        EXPECT_EQ(got, e.run(shapes + "return " + f.same)) << f.call;
        EXPECT_NE(got, e.run(shapes + "return " + f.different)) << f.call;
    }
    // Unlike the boolean operation names, join types are case-sensitive, so 'Miter' falls back to
    // the round default.
    EXPECT_EQ(e.run(sq + "return geom.offset(sq, 2, {joinType: 'Miter'})"), plain);
    EXPECT_NE(e.run(sq + "return geom.offset(sq, 2, {joinType: 'miter'})"), plain);

    // fitBezier goes by truthiness, so 0 turns it off; `curves` is then an empty array and not
    // missing. Mitred corners stay sharp, which keeps the outline at four points.
    const json miter = e.run(sq + "return geom.offset(sq, 2, {joinType: 'miter', fitBezier: 0})");
    EXPECT_EQ(miter["contours"].size(), 1u);
    EXPECT_EQ(miter["contours"][0].size(), 4u);
    EXPECT_EQ(miter["curves"], json::array());

    // A delta that does not convert offsets nothing: the result is the input outline.
    const json none = e.run(sq + "return geom.offset(sq, undefined, {fitBezier: false})");
    EXPECT_EQ(none["ok"], true);
    EXPECT_DOUBLE_EQ(none["widthMm"].get<double>(), 10);

    // Moving each side of a 10 mm square inwards by 6 leaves nothing. The result still has all its
    // keys, with empty lists and zero sizes.
    const json gone = e.run(sq + "return geom.offset(sq, -6)");
    EXPECT_EQ(gone, json({{"ok", false},
                          {"contours", json::array()},
                          {"curves", json::array()},
                          {"widthMm", 0},
                          {"heightMm", 0}}));
    // Deltas that are infinite, or finite but far too large, report ok as false and do not throw.
    EXPECT_EQ(e.run(sq + "return geom.offset(sq, Infinity).ok"), json(false));
    EXPECT_EQ(e.run(sq + "return geom.offset(sq, -Infinity).ok"), json(false));
    EXPECT_EQ(e.run(sq + "return geom.offset(sq, 1e300, {joinType: 'miter'}).ok"), json(false));

    // The inner square runs clockwise, opposite to the outer one, and so is a hole. Growing by 1
    // narrows it from 20 to 18, so it survives as the second contour unless outerOnly drops it.
    const json outer = e.run("const ring = [[[0,0],[30,0],[30,30],[0,30]], [[5,5],[5,25],[25,25],[25,5]]];"
                             "return [geom.offset(ring, 1, {outerOnly: true}).contours.length,"
                             "        geom.offset(ring, 1, {outerOnly: 0}).contours.length]");
    EXPECT_EQ(outer, json({1, 2}));
}

// While the calls that timed-out scripts left behind still run, a large offset or boolean is
// refused with an error that says so and what to do; once they have ended it runs.
TEST(GeomScript, LargeCallsWaitForThoseLeftBehind) {
    Engine e;
    // 2500 squares a millimetre wide: 10000 points, enough to run on a thread of their own.
    const std::string squares = "const s = []; for (let i = 0; i < 2500; ++i) { const x = (i % 50) * 3, "
                                "y = Math.floor(i / 50) * 3; s.push([[x, y], [x + 1, y], [x + 1, y + 1], "
                                "[x, y + 1]]); }\n";
    const char* calls[] = {"return geom.offset(s, 0.2).contours.length",
                           "return geom.boolean(s, [[[0, 0], [1, 0], [1, 1]]], 'subtract').length"};
    // Fills the allowance completely. The expected message contains the number 2, so it has to
    // change along with kMaxAbandonedCalls.
    test::HeldAbandonedCalls held(static_cast<int>(kMaxAbandonedCalls));
    for (const char* call : calls)
        EXPECT_EQ(e.error(squares + call),
                  "Error: geom: 先前超时的 2 个大型几何运算仍在后台计算，暂不开始新的大型运算："
                  "请稍后再试，或先减少路径的点数")
            << call;
    // Three points are too few to need a thread of their own, so the refusal does not apply.
    EXPECT_EQ(e.run("return geom.offset([[[0, 0], [1, 0], [1, 1]]], 0.2).contours.length"), 1)
        << "a small call runs";
    // Has to come before the two runs below, which would otherwise be refused as well.
    held.release();
    // Each square grows to 1.4 mm and a gap of 1.6 mm remains, so none merge.
    EXPECT_EQ(e.run(squares + calls[0]), 2500);
    // The triangle removes half of the first square; the other half is still a contour, so the
    // count stays at 2500.
    EXPECT_EQ(e.run(squares + calls[1]), 2500);
}

TEST(GeomScript, MeasureClosedFlag) {
    Engine e;
    const std::string sq = "const sq = [[0,0],[1,0],[1,1],[0,1]];";
    // Without a second argument the path is closed: all four sides and the full area count.
    EXPECT_EQ(
        e.run(sq + "const m = geom.measure(sq); return [m.contourCount, m.totalAreaMm2, m.totalLengthMm]"),
        json({1, 1, 4}));
    // An explicit undefined counts as false, so the closing side is left out and an open path has
    // no area.
    EXPECT_EQ(e.run(sq + "const m = geom.measure(sq, undefined); return [m.totalAreaMm2, m.totalLengthMm]"),
              json({0, 3}));
    // The flag goes by truthiness; a nonempty string means closed.
    EXPECT_EQ(e.run(sq + "return geom.measure(sq, 'yes').totalLengthMm"), json(4));
    EXPECT_EQ(e.run("return Object.keys(geom.measure([]))"),
              json({"contourCount", "totalAreaMm2", "totalLengthMm", "minX", "maxX", "minY", "maxY",
                    "widthMm", "heightMm"}));
    EXPECT_EQ(e.run("const m = geom.measure([[[2,3],[6,3],[6,8]]]); return [m.widthMm, m.heightMm, m.minY]"),
              json({4, 5, 3}));
}

TEST(GeomScript, ScriptExceptionsPropagate) {
    Engine e;
    // The getter runs while the native code reads the point. The script has to receive its own
    // error object, with name and message unchanged.
    EXPECT_EQ(e.error("return geom.measure([{get x() { throw new Error('boom'); }, y: 0}])"), "Error: boom");
    EXPECT_EQ(e.error("return geom.dividePath([[0,0],[1,0]], {get count() { throw new RangeError('no'); }})"),
              "RangeError: no");
    EXPECT_EQ(e.error("return geom.offset([{closed: true, get segments() { throw new Error('seg'); }}], 1)"),
              "Error: seg");
    // A failed conversion is no exception: the value is just unusable.
    EXPECT_EQ(e.run("return geom.measure([[Symbol(),0],[1,0],[1,1]]).contourCount"), json(0));
    EXPECT_EQ(e.run("const m = geom.measure([[0,0],[{valueOf() { throw 1; }},0],[1,0],[1,1]]);"
                    "return [m.contourCount, m.totalAreaMm2]"),
              json({1, 0.5}));
}

TEST(GeomScript, WatchdogStopIsNotSwallowed) {
    Engine e;
    e.armWatchdog();
    // The endless loop runs inside a coordinate conversion, where an ordinary throw merely makes
    // the point unusable. If the stop were treated the same way, the script could go on to its
    // `return` and the error would be empty.
    const std::string err =
        e.error("geom.measure([[{valueOf() { for (;;) {} }}, 0], [1,0], [1,1]]); return 'finished'");
    EXPECT_NE(err.find("interrupted"), std::string::npos) << "[" << err << "]";
}

} // namespace
} // namespace tesk::geom
