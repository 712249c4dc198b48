// The colour work of print files: the custom colours with their use counts, moving paths from
// one spot colour to another, painting the selected paths, and outlining selected text.
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "doc/DocApiFrame.h"
#include "doc/DocNatives.h"
#include "doc/LayerSpotStyle.h"
#include "doc/PathBuilding.h"

namespace tesk::bridge {

// Lists every custom colour the host returns, used or not. Uses are counted first in one pass over
// the paths, keyed by colour handle, so the listing loop needs only a lookup for each colour.
JSValue docListSpotColors(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* c = customColorSuite(s);
        if (!c) return throwInternalError(ctx, "CustomColor suite unavailable");

        std::unordered_map<sdk::CustomColorHandle, int> uses;
        // Without the style suite the list is still returned, with every count at 0.
        if (styleSuite(s)) {
            for (ArtHandle path : getAllPathArt(*s)) {
                sdk::PathStyle st;
                if (!readPathStyle(s, path, st)) continue;
                // The paint flag is tested as well as the colour, because a side that is switched
                // off can still hold its old colour. Fill and stroke count separately, so a path
                // with the same spot on both adds 2.
                if (st.fillPaint && st.fill.color.kind == sdk::color_kind::custom &&
                    st.fill.color.value.custom.color)
                    ++uses[st.fill.color.value.custom.color];
                if (st.strokePaint && st.stroke.color.kind == sdk::color_kind::custom &&
                    st.stroke.color.value.custom.color)
                    ++uses[st.stroke.color.value.custom.color];
            }
        }

        JSValue out = JS_NewArray(ctx);
        std::int32_t count = 0;
        // When the host cannot give a count the script gets an empty array, not an exception.
        if (!c->CountCustomColors || c->CountCustomColors(&count) != 0) count = 0;
        // Kept apart from i so that a colour that cannot be read leaves no hole in the script's
        // array.
        std::uint32_t next = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            sdk::CustomColorHandle color = nullptr;
            if (!c->GetNthCustomColor || c->GetNthCustomColor(i, &color) != 0 || !color) continue;
            sdk::CustomColorDefinition def{};
            const bool haveDef = c->GetCustomColor && c->GetCustomColor(color, &def) == 0;
            JSValue entry = JS_NewObject(ctx);
            setString(ctx, entry, "name", customColorName(s, color));
            // A colour whose definition cannot be read is still listed, with isSpot false.
            setBool(ctx, entry, "isSpot", haveDef && (def.flags & sdk::custom_color_flag::spot) != 0);
            const auto it = uses.find(color);
            setInt(ctx, entry, "usedCount", it == uses.end() ? 0 : it->second);
            JS_SetPropertyUint32(ctx, out, next++, entry);
        }
        return out;
    });
}

// Works on every path in the document, not only the selected ones, and returns the number of paths
// rewritten.
JSValue docReplaceSpotColor(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 2) return throwTypeError(ctx, "replaceSpotColor(from, to) requires 2 strings");
        std::string from, to;
        if (!toStdString(ctx, argv[0], from)) from.clear();
        if (!toStdString(ctx, argv[1], to)) to.clear();
        HostSuites* s = currentHostSuites();
        if (!customColorSuite(s) || !styleSuite(s))
            return throwInternalError(ctx, "CustomColor / PathStyle suite unavailable");
        // The source is looked up before the target, since the second call may create a colour: an
        // unknown `from` returns 0 without adding `to` to the document.
        sdk::CustomColorHandle source = findCustomColor(s, from);
        if (!source) return JS_NewInt32(ctx, 0);
        sdk::CustomColorHandle target = findOrCreateSpotColor(s, to);
        if (!target) return throwJsError(ctx, "无法查找或创建目标专色");
        int changed = 0;
        for (ArtHandle path : getAllPathArt(*s)) {
            sdk::PathStyle st;
            if (!readPathStyle(s, path, st)) continue;
            bool touched = false;
            // Colours are matched by handle, and only on a side that is painted. Only the handle
            // is replaced in the style just read, so the side's other settings go back unchanged.
            auto swap = [&](bool painted, sdk::Color& c) {
                if (painted && c.kind == sdk::color_kind::custom && c.value.custom.color == source) {
                    c.value.custom.color = target; // the tint stays
                    touched = true;
                }
            };
            swap(st.fillPaint, st.fill.color);
            swap(st.strokePaint, st.stroke.color);
            // Paths without the source colour are not written at all. A path that has it on both
            // fill and stroke is written once and counts once.
            if (touched && writePathStyle(s, path, st)) ++changed;
        }
        return JS_NewInt32(ctx, changed);
    });
}

namespace {

// One side's colour request, read once before any change.
struct SidePaint {
    sdk::CustomColorHandle spot = nullptr;
    // Percent of ink, 100 being the full colour; used only together with a spot.
    double tintPercent = 100;
    // Empty means the script did not ask for this kind of colour, which differs from asking for
    // zeros.
    std::optional<CmykValue> cmyk;
    std::optional<RgbValue> rgb;
    std::optional<double> grayPercent;

    // The first that applies of spot, CMYK, RGB, gray; false when none was asked for.
    bool colour(sdk::Color& c) const {
        if (spot) {
            c.kind = sdk::color_kind::custom;
            // The reference stores the tint the other way round, 0 being full colour: a tint of 30
            // percent gives 0.7 and 100 gives 0. Values outside 0 to 100 are clamped first, so 150
            // also gives 0.
            c.value.custom = sdk::CustomColorRef{spot, 1.0 - std::clamp(tintPercent, 0.0, 100.0) / 100.0};
        } else if (cmyk) {
            c.kind = sdk::color_kind::process;
            c.value.process = sdk::ProcessColor{cmyk->c, cmyk->m, cmyk->y, cmyk->k};
        } else if (rgb) {
            c.kind = sdk::color_kind::rgb;
            c.value.rgb = sdk::RgbColor{rgb->r, rgb->g, rgb->b};
        } else if (grayPercent) {
            c.kind = sdk::color_kind::gray;
            // Percent becomes a fraction, so 25 gives 0.25. Unlike the spot tint it is not
            // inverted.
            c.value.gray = sdk::GrayColor{std::clamp(*grayPercent, 0.0, 100.0) / 100.0};
        } else {
            return false;
        }
        return true;
    }
};

// Naming a spot that does not exist can create it, so this runs once for each side and not for
// every path. All the kinds given are read; which one wins is decided later in colour().
SidePaint readSide(JSContext* ctx, const HostSuites* s, JSValueConst o, const char* spotKey,
                   const char* cmykKey, const char* rgbKey, const char* grayKey, const char* tintKey) {
    SidePaint p;
    const std::string spotName = getOptString(ctx, o, spotKey, "");
    if (!spotName.empty()) p.spot = findOrCreateSpotColor(s, spotName);
    p.tintPercent = getOptNumber(ctx, o, tintKey, 100);
    CmykValue cmyk;
    if (readCmykArray(ctx, o, cmykKey, &cmyk)) p.cmyk = cmyk;
    RgbValue rgb;
    if (readRgbArray(ctx, o, rgbKey, &rgb)) p.rgb = rgb;
    // Tested for presence first, because the fallback 0 is itself a valid gray and would otherwise
    // look like a request.
    if (hasDefinedProp(ctx, o, grayKey)) p.grayPercent = getOptNumber(ctx, o, grayKey, 0);
    return p;
}

// The selected paths, and every path inside selected groups and compound paths.
ArtList targetArtOfType(const HostSuites* s, std::int16_t type) {
    ArtList out;
    for (ArtHandle art : getSelectedArt(*s))
        collectArtOfType(s, art, type, out, 0);
    return out;
}

} // namespace

// Each path's style is read, changed only where an option asks for it, and written back, so
// everything not mentioned keeps the value that path had.
JSValue docSetSelectedColor(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsObject(argv[0]))
            return throwTypeError(ctx, "setSelectedColor(opts) requires an options object");
        HostSuites* s = currentHostSuites();
        if (!styleSuite(s)) return throwInternalError(ctx, "PathStyle suite unavailable");
        JSValueConst o = argv[0];
        const SidePaint fill = readSide(ctx, s, o, "fillSpot", "fillCmyk", "fillRgb", "fillGray", "fillTint");
        const SidePaint stroke =
            readSide(ctx, s, o, "strokeSpot", "strokeCmyk", "strokeRgb", "strokeGray", "strokeTint");
        const bool clearFill = getOptBool(ctx, o, "clearFill", false);
        const bool clearStroke = getOptBool(ctx, o, "clearStroke", false);
        // Width and overprint are optional so that a missing option leaves the path's setting
        // alone, while an explicit false still switches overprint off.
        std::optional<double> widthPt;
        if (hasDefinedProp(ctx, o, "strokeWidthPt")) widthPt = getOptNumber(ctx, o, "strokeWidthPt", 1);
        std::optional<bool> fillOverprint, strokeOverprint;
        if (hasDefinedProp(ctx, o, "fillOverprint"))
            fillOverprint = getOptBool(ctx, o, "fillOverprint", false);
        if (hasDefinedProp(ctx, o, "strokeOverprint"))
            strokeOverprint = getOptBool(ctx, o, "strokeOverprint", false);

        int restyled = 0;
        for (ArtHandle path : targetArtOfType(s, sdk::art_type::path)) {
            sdk::PathStyle st;
            if (!readPathStyle(s, path, st)) continue;
            // Clearing wins over a colour given for the same side. With neither, colour() returns
            // false and both the colour and the paint flag stay as read.
            if (clearFill)
                st.fillPaint = false;
            else if (fill.colour(st.fill.color))
                st.fillPaint = true;
            if (fillOverprint) st.fill.overprint = *fillOverprint;
            if (clearStroke)
                st.strokePaint = false;
            else if (stroke.colour(st.stroke.color))
                st.strokePaint = true;
            if (widthPt) {
                // Asking for a width also turns the stroke on, so a path that had none gets one in
                // the colour its style already holds.
                st.strokePaint = true;
                // Widths of 0.01 point or less, zero and negatives included, become 0.01.
                st.stroke.width = *widthPt <= 0.01 ? 0.01 : *widthPt;
            }
            if (strokeOverprint) st.stroke.overprint = *strokeOverprint;
            if (writePathStyle(s, path, st)) ++restyled;
        }
        return JS_NewInt32(ctx, restyled);
    });
}

// Converts text frames in the selection, also those inside selected groups. A frame counts only
// when its outlines exist and the original is gone.
JSValue docOutlineTextSelected(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* t = textFrameSuite(s);
        const auto* a = artSuite(s);
        if (!t || !a) return throwInternalError(ctx, "TextFrame suite unavailable");
        int converted = 0;
        // The frames are collected before the first is converted, so removing frames and adding
        // outlines does not disturb the walk.
        for (ArtHandle frame : targetArtOfType(s, sdk::art_type::text_frame)) {
            ArtHandle outline = nullptr;
            // No outlines were made, so the frame stays as live text and is not counted.
            if (!t->CreateOutline || t->CreateOutline(frame, &outline) != 0 || !outline) continue;
            // A frame the host keeps must not stay under a copy of itself in outlines: it
            // would print twice. When the copy will not go either, the call fails, past any
            // catch of the script, so that the run takes back what it made.
            if (disposeArt(s, frame))
                ++converted;
            else if (!disposeArt(s, outline))
                return throwRunEndingError(
                    ctx, "文字转曲失败：Illustrator 拒绝删除原文字和它的轮廓，本次转曲未完成");
        }
        return JS_NewInt32(ctx, converted);
    });
}

} // namespace tesk::bridge
