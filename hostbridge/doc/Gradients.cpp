// Linear and radial gradients on paths by art handle: read as JSON, and applied from JSON in the
// same vocabulary, so a script can read a gradient, change it and write it back.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "doc/DocNatives.h"
#include "doc/LayerSpotStyle.h"
#include "doc/StructureApi.h"

namespace tesk::bridge {
namespace {

constexpr const char* kGradientSuitesText = "Illustrator AIGradientSuite / AIPathStyleSuite unavailable";

// The art whose style is read or written: a compound path's first child stands for it.
ArtHandle styledArt(const HostSuites* s, ArtHandle art, std::int16_t type) {
    // A compound path without children falls through and stands for itself, so the result is null
    // only if art was.
    if (type == sdk::art_type::compound_path)
        if (ArtHandle first = firstChildOf(s, art)) return first;
    return art;
}

// JS_SetPropertyUint32 takes over the reference to each value, so the two numbers need no free
// here and only arr is left for the caller to hand on.
JSValue numberPair(JSContext* ctx, double a, double b) {
    JSValue arr = JS_NewArray(ctx);
    JS_SetPropertyUint32(ctx, arr, 0, JS_NewFloat64(ctx, a));
    JS_SetPropertyUint32(ctx, arr, 1, JS_NewFloat64(ctx, b));
    return arr;
}

// The keys and units are those readStopSpec takes back: CMYK, gray and tint as percentages, RGB as
// 0 to 255. A colour of another kind, or a custom one without its suite or handle, yields an
// object with the three numbers and no kind.
JSValue stopObject(JSContext* ctx, const HostSuites* s, const sdk::GradientStop& st) {
    JSValue o = JS_NewObject(ctx);
    setNumber(ctx, o, "rampPoint", roundTo2(st.rampPoint));
    setNumber(ctx, o, "midPoint", roundTo2(st.midPoint));
    setNumber(ctx, o, "opacity", roundTo2(st.opacity));
    const sdk::Color& c = st.color;
    if (c.kind == sdk::color_kind::process) {
        setString(ctx, o, "kind", "cmyk");
        JSValue arr = JS_NewArray(ctx);
        const double v[4] = {c.value.process.cyan, c.value.process.magenta, c.value.process.yellow,
                             c.value.process.black};
        // The host components are fractions, so a cyan of 0.25 is reported as 25.
        for (std::uint32_t i = 0; i < 4; ++i)
            JS_SetPropertyUint32(ctx, arr, i, JS_NewFloat64(ctx, roundTo2(v[i] * 100)));
        setProp(ctx, o, "cmyk", arr);
    } else if (c.kind == sdk::color_kind::rgb) {
        setString(ctx, o, "kind", "rgb");
        JSValue arr = JS_NewArray(ctx);
        const double v[3] = {c.value.rgb.red, c.value.rgb.green, c.value.rgb.blue};
        // Channels become whole numbers, with halves rounded away from zero: 0.5 * 255 = 127.5 is
        // reported as 128.
        for (std::uint32_t i = 0; i < 3; ++i)
            JS_SetPropertyUint32(ctx, arr, i, JS_NewInt64(ctx, std::lround(v[i] * 255)));
        setProp(ctx, o, "rgb", arr);
    } else if (c.kind == sdk::color_kind::gray) {
        setString(ctx, o, "kind", "gray");
        setNumber(ctx, o, "gray", roundTo2(c.value.gray.gray * 100));
    } else if (c.kind == sdk::color_kind::custom && customColorSuite(s) && c.value.custom.color) {
        setString(ctx, o, "kind", "spot");
        setString(ctx, o, "spot", customColorName(s, c.value.custom.color));
        // The host tint runs backwards, with 0 as full strength: a stored 0.25 is reported as 75.
        // readStopSpec turns it round again, so the two formulas must change together.
        setNumber(ctx, o, "tint", roundTo2((1.0 - c.value.custom.tint) * 100));
    }
    return o;
}

} // namespace

JSValue docReadGradient(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireDocumentAndArtSuite(ctx)) return JS_EXCEPTION;
        if (argc < 1) return throwTypeError(ctx, "readGradient(id) requires an art id");
        HostSuites* s = currentHostSuites();
        const auto* g = gradientSuite(s);
        if (!g || !styleSuite(s)) return throwDomError(ctx, kGradientSuitesText);
        std::int32_t id = 0;
        if (!toInt32(ctx, argv[0], id) || id == 0)
            return throwDomError(ctx, "readGradient: 无效的对象句柄 id");
        ArtHandle art = idToArt(id);
        if (!art) return throwDomError(ctx, "readGradient: 对象句柄不存在或已失效");
        // Swap in the styled child only after the handle has been resolved. If the type can't be
        // read, unknown makes styledArt return the art itself.
        art = styledArt(s, art, artTypeOr(s, art, sdk::art_type::unknown));
        sdk::PathStyle st;
        if (!readPathStyle(s, art, st)) return throwDomError(ctx, "readGradient: 读取对象样式失败");
        // The fill is read unless the options object says exactly "stroke"; a missing or
        // non-object second argument also means the fill.
        const bool stroke =
            argc >= 2 && JS_IsObject(argv[1]) && getOptString(ctx, argv[1], "target", "fill") == "stroke";
        const bool painted = stroke ? st.strokePaint : st.fillPaint;
        const sdk::Color& c = stroke ? st.stroke.color : st.fill.color;

        JSValue out = JS_NewObject(ctx);
        setBool(ctx, out, "ok", true);
        // Having no gradient is a normal answer with ok true, not an error. The kind is tested
        // before the gradient handle, because value.gradient means something only for a colour of
        // that kind.
        if (!painted || c.kind != sdk::color_kind::gradient || !c.value.gradient.gradient) {
            setBool(ctx, out, "hasGradient", false);
            return out;
        }
        const sdk::GradientStyle& gs = c.value.gradient;
        std::int16_t type = sdk::gradient_type::linear;
        // A type that can't be read is reported as linear. The default is set again after a failed
        // call, so nothing that call left in the variable is used.
        if (!g->GetGradientType || g->GetGradientType(gs.gradient, &type) != 0)
            type = sdk::gradient_type::linear;
        std::int16_t count = 0;
        // If the count fails, the result still says hasGradient but carries an empty stops array.
        if (!g->GetGradientStopCount || g->GetGradientStopCount(gs.gradient, &count) != 0) count = 0;
        setBool(ctx, out, "hasGradient", true);
        setString(ctx, out, "type", type == sdk::gradient_type::radial ? "radial" : "linear");
        setNumber(ctx, out, "angleDeg", roundTo2(gs.angle));
        setProp(ctx, out, "originMm",
                numberPair(ctx, roundTo2(ptToMm(gs.origin.h)), roundTo2(ptToMm(gs.origin.v))));
        setNumber(ctx, out, "lengthMm", roundTo2(ptToMm(gs.length)));
        JSValue stops = JS_NewArray(ctx);
        for (std::int16_t i = 0; i < count; ++i) {
            sdk::GradientStop stop{};
            if (!g->GetNthGradientStop || g->GetNthGradientStop(gs.gradient, i, &stop) != 0) continue;
            JS_SetPropertyUint32(ctx, stops, static_cast<std::uint32_t>(i), stopObject(ctx, s, stop));
        }
        // Stops sit at their index, so an unreadable last one is a hole too, not a shorter ramp
        // that a script would write back one stop short.
        keepLength(ctx, stops, count);
        setProp(ctx, out, "stops", stops);
        return out;
    });
}

namespace {

// The colour comes from the first key present, in the order cmyk, rgb, spot, gray; the "kind" that
// stopObject writes is not consulted. A script that changes a stop's colour model must therefore
// remove the old key if it ranks higher.
sdk::GradientStop readStopSpec(JSContext* ctx, const HostSuites* s, JSValueConst e, int i, int n) {
    sdk::GradientStop stop{};
    // Stops without a rampPoint are spread evenly: with n = 5, index 1 gets 1 * 100 / 4 = 25 and
    // index 4 gets 100. The test for n > 1 keeps the division from dividing by zero.
    const double evenRamp = n > 1 ? i * 100.0 / (n - 1) : 0;
    // Values outside the range are pulled to its edge rather than refused, so a midPoint of 5
    // becomes 13 and one of 95 becomes 87.
    stop.midPoint = std::clamp(getOptNumber(ctx, e, "midPoint", 50), 13.0, 87.0);
    stop.rampPoint = std::clamp(getOptNumber(ctx, e, "rampPoint", evenRamp), 0.0, 100.0);
    stop.opacity = std::clamp(getOptNumber(ctx, e, "opacity", 1), 0.0, 1.0);
    // Set a complete colour first: an element that is no object, an empty spot name or a spot
    // colour that can't be made all return with this gray.
    stop.color.kind = sdk::color_kind::gray;
    stop.color.value.gray = sdk::GrayColor{0};
    if (!JS_IsObject(e)) return stop;
    if (hasDefinedProp(ctx, e, "cmyk")) {
        CmykValue c;
        // The components are stored unscaled, so readCmykArray must deliver the fractions that
        // stopObject later multiplies by 100.
        readCmykArray(ctx, e, "cmyk", &c);
        stop.color.kind = sdk::color_kind::process;
        stop.color.value.process = sdk::ProcessColor{c.c, c.m, c.y, c.k};
    } else if (hasDefinedProp(ctx, e, "rgb")) {
        RgbValue c;
        readRgbArray(ctx, e, "rgb", &c);
        stop.color.kind = sdk::color_kind::rgb;
        stop.color.value.rgb = sdk::RgbColor{c.r, c.g, c.b};
    } else if (hasDefinedProp(ctx, e, "spot")) {
        const std::string name = getOptString(ctx, e, "spot", "");
        // This can add a new spot colour to the document, even if applying the gradient fails
        // later on.
        if (sdk::CustomColorHandle spot = name.empty() ? nullptr : findOrCreateSpotColor(s, name)) {
            const double tint = std::clamp(getOptNumber(ctx, e, "tint", 100), 0.0, 100.0);
            stop.color.kind = sdk::color_kind::custom;
            // A tint of 75 percent is stored as 1 - 0.75 = 0.25.
            stop.color.value.custom = sdk::CustomColorRef{spot, 1.0 - tint / 100.0};
        }
    } else {
        double gray = getOptNumber(ctx, e, "gray", 0);
        // Values above 1 count as percentages and the rest as fractions: 40 becomes 0.4, and 0.4
        // stays as it is. The clamp then brings 250, by now 2.5, down to 1 and raises negatives to
        // 0.
        if (gray > 1) gray /= 100;
        stop.color.value.gray = sdk::GrayColor{std::clamp(gray, 0.0, 1.0)};
    }
    return stop;
}

} // namespace

// The spec is read and checked in full before NewGradient, so a bad spec or a passed deadline
// creates no gradient. All targets then share that one gradient, while origin and length are
// worked out for each object unless the spec fixes them.
JSValue docSetItemGradient(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireDocumentAndArtSuite(ctx)) return JS_EXCEPTION;
        if (argc < 2 || !JS_IsObject(argv[1]))
            return throwTypeError(ctx, "setItemGradient(ids, spec) requires ids and gradient spec");
        HostSuites* s = currentHostSuites();
        const auto* g = gradientSuite(s);
        // The math suite is required here but not for reading, since a MatrixBuilder is made for
        // each object below.
        if (!g || !styleSuite(s) || !mathSuite(s)) return throwDomError(ctx, kGradientSuitesText);
        const ArtList targets = readArtIdList(ctx, argv[0]);
        if (targets.empty()) return throwDomError(ctx, "setItemGradient: 未找到有效的目标句柄");

        JSValueConst spec = argv[1];
        const bool radial = getOptString(ctx, spec, "type", "linear") == "radial";
        const double angleDeg = getOptNumber(ctx, spec, "angleDeg", 0);
        const bool stroke = getOptString(ctx, spec, "target", "fill") == "stroke";
        std::optional<sdk::RealPoint> origin;
        // Once originMm is defined it overrides the computed origin for every target. A value that
        // is no array gives 0, 0, and a missing or non-finite coordinate counts as 0.
        if (hasDefinedProp(ctx, spec, "originMm")) {
            JSValue v = getPropOrUndefined(ctx, spec, "originMm");
            sdk::RealPoint p{0, 0};
            if (JS_IsArray(v)) {
                JSValue x = getIndexOrUndefined(ctx, v, 0), y = getIndexOrUndefined(ctx, v, 1);
                p = {mmToPt(toFiniteOr(ctx, x, 0)), mmToPt(toFiniteOr(ctx, y, 0))};
                JS_FreeValue(ctx, x);
                JS_FreeValue(ctx, y);
            }
            JS_FreeValue(ctx, v);
            origin = p;
        }
        std::optional<double> lengthPt;
        if (hasDefinedProp(ctx, spec, "lengthMm")) {
            const double len = mmToPt(getOptNumber(ctx, spec, "lengthMm", 0));
            // Zero, negative and tiny lengths, up to 0.1 pt, are ignored, and the length then
            // follows from each object's bounds.
            if (len > 0.1) lengthPt = len;
        }
        // This reference is held until all stops have been copied out, so each early return up to
        // there has to free it first.
        JSValue stopsValue = getPropOrUndefined(ctx, spec, "stops");
        if (!JS_IsArray(stopsValue)) {
            JS_FreeValue(ctx, stopsValue);
            return throwDomError(ctx, "setItemGradient: spec.stops 必须是至少包含 2 个色标的数组");
        }
        const std::int32_t n = arrayLength(ctx, stopsValue);
        if (n < 2) {
            JS_FreeValue(ctx, stopsValue);
            return throwDomError(ctx, "setItemGradient: 渐变至少需要 2 个色标 (stops)");
        }
        // The Gradient suite addresses stops by a 16-bit index: later elements could only land
        // on wrapped indices, and walking a huge sparse array would stall Illustrator.
        const std::int32_t count = std::min<std::int32_t>(n, INT16_MAX);
        std::vector<sdk::GradientStop> stops;
        for (std::int32_t i = 0; i < count; ++i) {
            if (scriptDeadlinePassed(ctx)) {
                JS_FreeValue(ctx, stopsValue);
                return JS_EXCEPTION;
            }
            JSValue e = getIndexOrUndefined(ctx, stopsValue, static_cast<std::uint32_t>(i));
            // Pass the capped count, not n, so that the even spread still ends at 100 on the last
            // stop used.
            stops.push_back(readStopSpec(ctx, s, e, i, count));
            JS_FreeValue(ctx, e);
        }
        JS_FreeValue(ctx, stopsValue);

        sdk::GradientHandle gradient = nullptr;
        if (!g->NewGradient || g->NewGradient(&gradient) != 0 || !gradient)
            return throwDomError(ctx, "setItemGradient: 创建原生渐变对象失败");
        if (g->SetGradientType)
            g->SetGradientType(gradient, radial ? sdk::gradient_type::radial : sdk::gradient_type::linear);
        int written = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const auto idx = static_cast<std::int16_t>(i);
            const sdk::GradientStop& st = stops[static_cast<std::size_t>(i)];
            // The new gradient is taken to hold two stops already: indices 0 and 1 are overwritten
            // and later ones inserted. Four stops thus mean two Set calls and two Insert calls. A
            // refused stop is left out of written, which the result reports as "stops".
            const bool ok = i < 2 ? (g->SetNthGradientStop && g->SetNthGradientStop(gradient, idx, &st) == 0)
                                  : (g->InsertGradientStop && g->InsertGradientStop(gradient, idx, &st) == 0);
            if (ok) ++written;
        }

        // Radians serve the sine and cosine below, while gs.angle keeps the degrees from the spec.
        const double a = angleDeg * std::numbers::pi / 180.0;
        int updated = 0;
        for (ArtHandle art : targets) {
            sdk::RealRect b{};
            if (!getClipAwareBounds(*s, art, &b, 0)) continue;
            const std::int16_t type = artTypeOr(s, art, sdk::art_type::unknown);
            // Groups and other kinds are passed over without being searched for paths, so a script
            // has to list the paths themselves.
            if (type != sdk::art_type::path && type != sdk::art_type::compound_path) continue;
            // The vertical axis points up, hence top minus bottom. The minimum of 1 pt keeps a
            // flat or empty box from giving a gradient of no length.
            const double w = std::max(b.right - b.left, 1.0), h = std::max(b.top - b.bottom, 1.0);
            const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
            sdk::GradientStyle gs{};
            gs.gradient = gradient;
            if (radial) {
                // The radius is half the longer side, measured from the centre: a 200 by 100 box
                // gives 100.
                gs.length = lengthPt.value_or(std::max(w, h) / 2);
                gs.origin = origin.value_or(sdk::RealPoint{cx, cy});
            } else {
                // This is the box's extent along the gradient's direction. For 200 by 100 it gives
                // 200 at 0 degrees, 100 at 90 and about 212 at 45, so the ramp reaches from corner
                // to corner.
                gs.length =
                    lengthPt.value_or(std::max(std::fabs(std::cos(a)) * w + std::fabs(std::sin(a)) * h, 1.0));
                // Start half a length back from the centre, so the ramp is centred on the object
                // even when the spec gives the length. At 0 degrees, a box from 0 to 200 starts at
                // 100 - 100 = 0.
                gs.origin = origin.value_or(
                    sdk::RealPoint{cx - std::cos(a) * gs.length / 2, cy - std::sin(a) * gs.length / 2});
            }
            gs.angle = angleDeg;
            gs.matrix = MatrixBuilder(s).m;
            gs.highlightAngle = 0;
            gs.highlightLength = 0;
            // Only the style goes through the first child; the bounds above are those of the whole
            // compound path, so the ramp spans the entire shape.
            ArtHandle target = styledArt(s, art, type);
            sdk::PathStyle st;
            // The style is read, changed and written back, so the other paint and the remaining
            // fields keep their values.
            if (!readPathStyle(s, target, st)) continue;
            sdk::Color& c = stroke ? st.stroke.color : st.fill.color;
            (stroke ? st.strokePaint : st.fillPaint) = true;
            c.kind = sdk::color_kind::gradient;
            c.value.gradient = gs;
            if (writePathStyle(s, target, st)) ++updated;
        }
        JSValue out = JS_NewObject(ctx);
        // Skipped objects raise no error: ok needs just one updated object, and a script compares
        // updated with its list to notice the rest.
        setBool(ctx, out, "ok", updated > 0);
        setInt(ctx, out, "updated", updated);
        setString(ctx, out, "type", radial ? "radial" : "linear");
        setInt(ctx, out, "stops", written);
        return out;
    });
}

} // namespace tesk::bridge
