// doc.setTextStyle: character attributes and paragraph alignment of existing text frames.
#include <cmath>
#include <map>

#include "core/ScriptDeadline.h"
#include "doc/text/TextNatives.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// The zero fallback falls below the 0.1 threshold used for size and leading, so an unusable number
// there changes nothing; for tracking, zero is an ordinary value and is applied.
double numberOrZero(JSContext* ctx, JSValueConst style, const char* key) {
    JSValue v = getPropOrUndefined(ctx, style, key);
    const double d = toFiniteOr(ctx, v, 0);
    JS_FreeValue(ctx, v);
    return d;
}

// Mirrors negative values around zero, so 2.5 gives 3 and -2.5 gives -3; a plain floor(v + 0.5)
// would turn -2.5 into -2.
double roundHalfAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// Font names already looked up in this call: a missing name walks the whole font list, and a
// batch names the same font for every frame.
using FontLookups = std::map<std::string, sdk::FontKey>;

// Applies one style to the text frames collected under an id and returns how many were processed,
// so one id can add more than one to the count. An id without art or a style that is no object
// gives 0.
std::int64_t applyTextStyle(const HostSuites* s, JSContext* ctx, std::int32_t id, JSValueConst style,
                            FontLookups& fonts) {
    ArtHandle art = idToArt(id);
    if (!art || !JS_IsObject(style)) return 0;
    std::int64_t count = 0;
    // The font is found as creation finds it, by any of its names and without a stand-in: a
    // name the host does not have leaves every frame in its own font instead of the default.
    const std::string fontName = getOptString(ctx, style, "fontName", "");
    const auto* fs = fontSuite(s);
    // Stays null when no font is named or found, and the loop below then leaves the font alone.
    sdk::FontKey fontKey = nullptr;
    if (!fontName.empty() && fs && ate::slots().font) {
        auto known = fonts.find(fontName);
        // A failed lookup is stored as a null key too, so a missing name costs one search per call
        // however many frames ask for it.
        if (known == fonts.end()) known = fonts.emplace(fontName, resolveFontByName(s, fontName)).first;
        fontKey = known->second;
    }
    for (ArtHandle frame : collectTextFramesUnder(s, {art})) {
        // The try sits inside the loop, so a frame the engine refuses is left out of the count and
        // the remaining frames are still styled.
        try {
            ate::TextRange range = frameTextRange(s, frame);
            if (!range) continue;
            // Starts as a fresh set for each frame and receives only the attributes the style
            // names; changed records whether there is anything to write.
            ate::CharFeatures chars = ate::CharFeatures::create();
            bool changed = false;
            if (hasDefinedProp(ctx, style, "fillOverprint")) {
                chars.setFillOverprint(getOptBool(ctx, style, "fillOverprint", false));
                changed = true;
            }
            if (hasDefinedProp(ctx, style, "strokeOverprint")) {
                chars.setStrokeOverprint(getOptBool(ctx, style, "strokeOverprint", false));
                changed = true;
            }
            if (hasDefinedProp(ctx, style, "fontSizePt")) {
                const double v = numberOrZero(ctx, style, "fontSizePt");
                // The threshold decides whether the value counts at all, the clamp then limits it:
                // 0.05 is ignored, 0.3 becomes 0.5 and 9000 becomes 5000.
                if (v > 0.1) {
                    chars.setFontSize(std::clamp(v, 0.5, 5000.0));
                    changed = true;
                }
            }
            if (hasDefinedProp(ctx, style, "leadingPt")) {
                const double v = numberOrZero(ctx, style, "leadingPt");
                if (v > 0.1) {
                    // An explicit leading switches automatic leading off in the same feature set.
                    // The autoLeading key is read only when leadingPt is absent, so leadingPt wins
                    // when both are given.
                    chars.setAutoLeading(false);
                    chars.setLeading(std::clamp(v, 0.5, 5000.0));
                    changed = true;
                }
            } else if (hasDefinedProp(ctx, style, "autoLeading")) {
                chars.setAutoLeading(getOptBool(ctx, style, "autoLeading", true));
                changed = true;
            }
            if (hasDefinedProp(ctx, style, "tracking")) {
                const double t = roundHalfAway(numberOrZero(ctx, style, "tracking"));
                // Clamping happens while the value is still a double, because converting one
                // outside the integer's range is undefined in C++. An input of 12.5 is rounded to
                // 13 first.
                chars.setTracking(static_cast<std::int32_t>(std::clamp(t, -1000.0, 10000.0)));
                changed = true;
            }
            if (fontKey) {
                ate::Font f;
                // The suite entry may be missing, and a nonzero status or an empty font leaves the
                // font attribute unset; the other attributes are still applied.
                if (fs->FontKeyToATEFont && fs->FontKeyToATEFont(fontKey, f.out()) == 0 && f) {
                    chars.setFont(f);
                    changed = true;
                }
            }
            sdk::Color color{};
            bool filled = false;
            if (readTextFillPaint(ctx, s, style, color) && atePaintSuite(s) && ate::slots().paint) {
                const auto* ap = atePaintSuite(s);
                ate::Paint p;
                if (ap->CreateATEApplicationPaint && ap->CreateATEApplicationPaint(&color, p.out()) == 0 &&
                    p) {
                    chars.setFillColor(p);
                    // The fill is switched on together with its colour, so the paint also shows on
                    // text that had no fill.
                    chars.setFill(true);
                    filled = true;
                }
            }
            // Only what the style names changes: a new size must not take the colours, fonts
            // and weights of the runs inside the frame with it.
            if ((filled || changed) && !range.replaceOrAddLocalCharFeatures(chars))
                range.setLocalCharFeatures(chars);
            // Alignment belongs to paragraphs, so it is written through its own feature set and
            // does not depend on changed. An unknown name leaves the paragraphs as they are.
            if (hasDefinedProp(ctx, style, "alignment") && ate::slots().paras) {
                std::int32_t j = 0;
                if (alignmentFromName(getOptString(ctx, style, "alignment", ""), j)) {
                    ate::ParaFeatures paras = ate::ParaFeatures::create();
                    paras.setJustification(j);
                    range.setLocalParaFeatures(paras);
                }
            }
            // Counts each frame that got through without an exception, even if the style named
            // nothing that applied to it.
            ++count;
        } catch (const ate::Exception&) {
        }
    }
    return count;
}

} // namespace

// Accepts one id with a style, an array of ids sharing a style, or an array of objects that each
// carry an id and their own style keys.
JSValue docSetTextStyle(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1) return throwTypeError(ctx, "setTextStyle(idsOrOps, style?) requires ids or ops array");
        HostSuites* s = currentHostSuites();
        if (!textFrameSuite(s) || !artSuite(s))
            return throwInternalError(ctx, "TextFrame / Art suite unavailable");
        ate::TextEngineScope scope(s->basic());
        if (!scope.ok()) return throwJsError(ctx, "无法初始化 Illustrator ATE 文本引擎套件");
        // Decides how array elements are read: with a style they are ids, without one they are
        // operations.
        const bool styleGiven = argc >= 2 && JS_IsObject(argv[1]);
        std::int64_t count = 0;
        // Shared by all ids of this call and dropped at its end, so a later call looks fonts up
        // again.
        FontLookups fonts;
        if (JS_IsArray(argv[0])) {
            const std::int32_t n = arrayLength(ctx, argv[0]);
            for (std::int32_t i = 0; i < n; ++i) {
                throwIfScriptDeadlinePassed(ctx);
                JSValue el = getIndexOrUndefined(ctx, argv[0], static_cast<std::uint32_t>(i));
                if (styleGiven) {
                    std::int32_t id = 0;
                    if (toInt32(ctx, el, id) && id != 0) count += applyTextStyle(s, ctx, id, argv[1], fonts);
                } else if (JS_IsObject(el)) {
                    JSValue idv = getPropOrUndefined(ctx, el, "id");
                    std::int32_t id = 0;
                    // The element itself serves as the style, so it is freed only after the call
                    // has read its keys.
                    if (toInt32(ctx, idv, id) && id != 0) count += applyTextStyle(s, ctx, id, el, fonts);
                    JS_FreeValue(ctx, idv);
                }
                JS_FreeValue(ctx, el);
            }
        } else if (styleGiven) {
            // Reached only with a style object; a single id without one falls through and returns
            // 0.
            std::int32_t id = 0;
            if (toInt32(ctx, argv[0], id) && id != 0) count += applyTextStyle(s, ctx, id, argv[1], fonts);
        }
        return JS_NewInt64(ctx, count);
    });
}

} // namespace tesk::bridge
