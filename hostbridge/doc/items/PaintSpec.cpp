/*
 * Turns a script's flat paint object into changes to a host path style, and turns the colours of a
 * style back into script objects and labels. readPaintSpec first copies the script's values into
 * plain structs; applyPaintSpec then writes those into a style without running script code. Each
 * side takes one colour source in a fixed order: clear, spot, CMYK, RGB, gray. Missing values mean
 * defaults for new art and no change for existing art. Colour components in the style are
 * fractions from 0 to 1.
 */
#include "doc/items/PaintSpec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "doc/DocApiFrame.h"
#include "doc/LayerSpotStyle.h"

namespace tesk::bridge {

namespace {

// JS_SetPropertyUint32 takes over the element it is given, so nothing is released here; the caller
// owns the array.
JSValue numberArray(JSContext* ctx, std::initializer_list<double> values) {
    JSValue a = JS_NewArray(ctx);
    std::uint32_t i = 0;
    for (double v : values)
        JS_SetPropertyUint32(ctx, a, i++, JS_NewFloat64(ctx, v));
    return a;
}

// Percentages of a 0..1 value, to one decimal: value × 1000 rounded, divided by 10.
double percent1(double v) {
    // For example 0.12345 gives 123.45, rounded to 123, and so 12.3.
    return std::round(v * 1000) / 10;
}

double level255(double v) {
    return std::round(v * 255);
}

// The components are copied unscaled, so they must already be fractions: the default black stroke
// passes 0, 0, 0, 1.
sdk::Color processColor(const CmykValue& v) {
    sdk::Color c{};
    c.kind = sdk::color_kind::process;
    c.value.process = sdk::ProcessColor{v.c, v.m, v.y, v.k};
    return c;
}

sdk::Color rgbColor(const RgbValue& v) {
    sdk::Color c{};
    c.kind = sdk::color_kind::rgb;
    c.value.rgb = sdk::RgbColor{v.r, v.g, v.b};
    return c;
}

// Takes a percentage, unlike the CMYK and RGB makers, and limits it first: 50 gives 0.5 and 130
// gives 1.
sdk::Color grayColor(double percent) {
    sdk::Color c{};
    c.kind = sdk::color_kind::gray;
    c.value.gray.gray = std::clamp(percent, 0.0, 100.0) / 100;
    return c;
}

sdk::Color spotColor(sdk::CustomColorHandle h, double tint) {
    sdk::Color c{};
    c.kind = sdk::color_kind::custom;
    c.value.custom = sdk::CustomColorRef{h, tint};
    return c;
}

// Fill and stroke share these rules and differ in their key names alone. The has flags are needed
// because a value cannot tell an absent key from a given 0 or false.
PaintSide readSide(JSContext* ctx, JSValueConst spec, const char* spotKey, const char* cmykKey,
                   const char* rgbKey, const char* grayKey, const char* tintKey, const char* clearKey,
                   const char* overprintKey) {
    PaintSide side;
    side.spot = getOptString(ctx, spec, spotKey, "");
    side.hasCmyk = readCmykArray(ctx, spec, cmykKey, &side.cmyk);
    side.hasRgb = readRgbArray(ctx, spec, rgbKey, &side.rgb);
    if (hasDefinedProp(ctx, spec, grayKey)) {
        side.hasGray = true;
        side.grayPercent = getOptNumber(ctx, spec, grayKey, 0);
    }
    side.hasTint = hasDefinedProp(ctx, spec, tintKey);
    // A strength in percent becomes the stored form: 30 gives 1 − 0.3 = 0.7. An absent key counts
    // as 100 and gives 0, the full colour.
    side.tint = 1 - std::clamp(getOptNumber(ctx, spec, tintKey, 100), 0.0, 100.0) / 100;
    side.clear = getOptBool(ctx, spec, clearKey, false);
    side.hasOverprint = hasDefinedProp(ctx, spec, overprintKey);
    side.overprint = getOptBool(ctx, spec, overprintKey, false);
    return side;
}

} // namespace

const char* colorKindName(std::int16_t kind) {
    switch (kind) {
    case sdk::color_kind::gray:
        return "gray";
    case sdk::color_kind::process:
        return "cmyk";
    case sdk::color_kind::pattern:
        return "pattern";
    case sdk::color_kind::custom:
        return "spot";
    case sdk::color_kind::gradient:
        return "gradient";
    case sdk::color_kind::rgb:
        return "rgb";
    case sdk::color_kind::none:
        return "none";
    default:
        return "other";
    }
}

std::string spotColorName(const HostSuites* s, sdk::CustomColorHandle spot) {
    if (!customColorSuite(s) || !spot) return "";
    return customColorName(s, spot);
}

std::string colorText(const HostSuites* s, const sdk::Color& color) {
    char buf[128];
    const auto pct = [](double v) { return static_cast<int>(std::lround(v * 100)); };
    const auto lvl = [](double v) { return static_cast<int>(std::lround(v * 255)); };
    switch (color.kind) {
    case sdk::color_kind::gray:
        std::snprintf(buf, sizeof buf, "Gray(%d%%)", pct(color.value.gray.gray));
        return buf;
    case sdk::color_kind::process: {
        const sdk::ProcessColor& p = color.value.process;
        std::snprintf(buf, sizeof buf, "CMYK(%d,%d,%d,%d)", pct(p.cyan), pct(p.magenta), pct(p.yellow),
                      pct(p.black));
        return buf;
    }
    case sdk::color_kind::rgb: {
        const sdk::RgbColor& r = color.value.rgb;
        std::snprintf(buf, sizeof buf, "RGB(%d,%d,%d)", lvl(r.red), lvl(r.green), lvl(r.blue));
        return buf;
    }
    case sdk::color_kind::custom: {
        const std::string name = spotColorName(s, color.value.custom.color);
        return name.empty() ? std::string("Spot(unknown)") : "Spot:" + name;
    }
    case sdk::color_kind::pattern:
        return "Pattern";
    case sdk::color_kind::gradient:
        return "Gradient";
    default:
        return "None";
    }
}

// When it returns false, dash is untouched; an empty array returns true with a count of 0, so the
// two cases stay distinct for the caller.
bool readDashArray(JSContext* ctx, JSValueConst spec, const char* key, sdk::DashStyle& dash) {
    if (!JS_IsObject(spec)) return false;
    JSValue a = getPropOrUndefined(ctx, spec, key);
    if (!JS_IsArray(a)) {
        JS_FreeValue(ctx, a);
        return false;
    }
    const std::int32_t n = std::clamp<std::int32_t>(arrayLength(ctx, a), 0, 6);
    dash.count = static_cast<std::int16_t>(n);
    dash.offset = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        JSValue v = getIndexOrUndefined(ctx, a, static_cast<std::uint32_t>(i));
        double d = 0;
        const bool ok = toNumber(ctx, v, d);
        JS_FreeValue(ctx, v);
        // Dash lengths are single-precision on the host.
        const float f = static_cast<float>(d);
        // The test follows the narrowing to float: 1e-60 is positive as a double but 0 as a float,
        // and so becomes 2.
        dash.lengths[i] = ok && std::isfinite(f) && f > 0 ? f : 2.0;
    }
    JS_FreeValue(ctx, a);
    return true;
}

PaintSpecValues readPaintSpec(JSContext* ctx, JSValueConst spec) {
    PaintSpecValues v;
    if (!JS_IsObject(spec)) return v;
    v.isObject = true;
    v.fill = readSide(ctx, spec, "fillSpot", "fillCmyk", "fillRgb", "fillGray", "fillTint", "clearFill",
                      "fillOverprint");
    v.stroke = readSide(ctx, spec, "strokeSpot", "strokeCmyk", "strokeRgb", "strokeGray", "strokeTint",
                        "clearStroke", "strokeOverprint");
    // spotColor stands in for a missing or empty strokeSpot. As the spot is tested first when
    // painting, it also wins over strokeCmyk, strokeRgb and strokeGray.
    if (v.stroke.spot.empty()) v.stroke.spot = getOptString(ctx, spec, "spotColor", "");
    v.hasOverprint = hasDefinedProp(ctx, spec, "overprint");
    v.overprint = getOptBool(ctx, spec, "overprint", false);
    v.hasWidth = hasDefinedProp(ctx, spec, "strokeWidthPt");
    // The NAN fallback marks a missing width, so that applyPaintSpec can choose the substitute by
    // whether the art is new.
    v.width = getOptNumber(ctx, spec, "strokeWidthPt", NAN);
    v.hasDash = readDashArray(ctx, spec, "dashArray", v.dash);
    return v;
}

void applyPaintSpec(JSContext* ctx, const HostSuites* s, JSValueConst spec, sdk::PathStyle* style,
                    bool newArt) {
    if (!style || !JS_IsObject(spec)) return;
    applyPaintSpec(s, readPaintSpec(ctx, spec), style, newArt);
}

void applyPaintSpec(const HostSuites* s, const PaintSpecValues& spec, sdk::PathStyle* style, bool newArt) {
    if (!style || !spec.isObject) return;
    const PaintSide& fill = spec.fill;
    const PaintSide& stroke = spec.stroke;
    const bool hasOverprint = spec.hasOverprint;
    const bool overprint = spec.overprint;
    const bool hasWidth = spec.hasWidth;
    // Without a finite width new art gets 1 pt; existing art gets 0, which below means that no
    // usable width was given.
    const double width = std::isfinite(spec.width) ? spec.width : (newArt ? 1.0 : 0.0);
    const auto applyDash = [&] {
        if (spec.hasDash) style->stroke.dash = spec.dash;
    };

    // Fill.
    if (fill.clear) {
        style->fillPaint = false;
    } else if (!fill.spot.empty()) {
        // When no spot colour can be had, the fill stays as it was, paint flag included, and the
        // other colour keys are not tried.
        if (sdk::CustomColorHandle h = findOrCreateSpotColor(s, fill.spot)) {
            style->fillPaint = true;
            style->fill.color = spotColor(h, fill.tint);
        }
    } else if (fill.hasCmyk) {
        style->fillPaint = true;
        style->fill.color = processColor(fill.cmyk);
    } else if (fill.hasRgb) {
        style->fillPaint = true;
        style->fill.color = rgbColor(fill.rgb);
    } else if (fill.hasGray) {
        style->fillPaint = true;
        style->fill.color = grayColor(fill.grayPercent);
    } else if (!newArt) {
        // A tint alone restyles a spot fill that is already painted: fillTint 40 stores 0.6. The
        // kind is tested first because the tint field belongs to a custom colour.
        if (fill.hasTint && style->fillPaint && style->fill.color.kind == sdk::color_kind::custom)
            style->fill.color.value.custom.tint = fill.tint;
    } else {
        style->fillPaint = false;
    }
    // The side's own key wins over the shared overprint key, which counts for new art alone. A
    // given false is written too and switches overprint off.
    if (fill.hasOverprint)
        style->fill.overprint = fill.overprint;
    else if (newArt && hasOverprint)
        style->fill.overprint = overprint;

    // Stroke.
    [&] {
        // The returns in this lambda end the stroke's paint choice alone; the overprint settings
        // after it are still applied.
        if (stroke.clear) {
            style->strokePaint = false;
            return;
        }
        // Without a colour the width decides. New art is stroked unless the width is zero or less;
        // existing art needs a positive width, so {strokeWidthPt: 2} turns its stroke on in the
        // colour the style already holds.
        if (!stroke.colorGiven()) {
            if (newArt) {
                if (width <= 0) {
                    style->strokePaint = false;
                    return;
                }
            } else if (!(hasWidth && width > 0)) {
                // With neither a colour nor a positive width, existing art can still change its
                // dash and spot tint, but keeps its paint flag and width.
                applyDash();
                if (stroke.hasTint && style->strokePaint &&
                    style->stroke.color.kind == sdk::color_kind::custom)
                    style->stroke.color.value.custom.tint = stroke.tint;
                return;
            }
        }
        style->strokePaint = true;
        // Existing art keeps its width when a colour comes without one. A width of 0 or less given
        // with a colour becomes 1.
        if (hasWidth || newArt) style->stroke.width = width > 0 ? width : 1;
        applyDash();
        if (!stroke.spot.empty()) {
            if (sdk::CustomColorHandle h = findOrCreateSpotColor(s, stroke.spot))
                style->stroke.color = spotColor(h, stroke.tint);
        } else if (stroke.hasCmyk) {
            style->stroke.color = processColor(stroke.cmyk);
        } else if (stroke.hasRgb) {
            style->stroke.color = rgbColor(stroke.rgb);
        } else if (stroke.hasGray) {
            style->stroke.color = grayColor(stroke.grayPercent);
        } else if (newArt) {
            style->stroke.color = processColor(CmykValue{0, 0, 0, 1});
        }
    }();
    if (stroke.hasOverprint)
        style->stroke.overprint = stroke.overprint;
    else if (newArt && hasOverprint)
        style->stroke.overprint = overprint;
}

JSValue paintToJson(JSContext* ctx, const HostSuites* s, const sdk::Color& color, bool painted,
                    bool overprint) {
    JSValue o = JS_NewObject(ctx);
    setBool(ctx, o, "painted", painted);
    // An unpainted side reports "none" whatever colour the style still holds, and returns below
    // without colour values.
    setString(ctx, o, "kind", painted ? colorKindName(color.kind) : "none");
    setBool(ctx, o, "overprint", overprint);
    if (!painted) return o;
    switch (color.kind) {
    case sdk::color_kind::process: {
        const sdk::ProcessColor& p = color.value.process;
        setProp(
            ctx, o, "cmyk",
            numberArray(ctx, {percent1(p.cyan), percent1(p.magenta), percent1(p.yellow), percent1(p.black)}));
        break;
    }
    case sdk::color_kind::rgb: {
        const sdk::RgbColor& r = color.value.rgb;
        setProp(ctx, o, "rgb", numberArray(ctx, {level255(r.red), level255(r.green), level255(r.blue)}));
        break;
    }
    case sdk::color_kind::gray:
        setNumber(ctx, o, "gray", percent1(color.value.gray.gray));
        break;
    case sdk::color_kind::custom: {
        const sdk::CustomColorHandle h = color.value.custom.color;
        setString(ctx, o, "spot", spotColorName(s, h));
        // Turns the stored form back into a strength: 0.7 gives 30, the scale that fillTint and
        // strokeTint use.
        setNumber(ctx, o, "tint", percent1(1 - color.value.custom.tint));
        const auto* cc = customColorSuite(s);
        sdk::CustomColorDefinition def{};
        // The spot's own definition is an extra: when it cannot be read, or is neither process nor
        // RGB, the name and tint stand alone.
        if (cc && h && cc->GetCustomColor && cc->GetCustomColor(h, &def) == 0) {
            if (def.kind == sdk::custom_color_kind::process) {
                const sdk::ProcessColor& p = def.value.process;
                setProp(ctx, o, "spotCmyk",
                        numberArray(ctx, {percent1(p.cyan), percent1(p.magenta), percent1(p.yellow),
                                          percent1(p.black)}));
            } else if (def.kind == sdk::custom_color_kind::rgb) {
                const sdk::RgbColor& r = def.value.rgb;
                setProp(ctx, o, "spotRgb",
                        numberArray(ctx, {level255(r.red), level255(r.green), level255(r.blue)}));
            }
        }
        break;
    }
    default:
        break;
    }
    return o;
}

} // namespace tesk::bridge
