// Pre-press checks and repairs on the paint of paths: the colour audit, rich black to pure K,
// replacing one colour by another within a tolerance, and rewriting strokes in one pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/LayerSpotStyle.h"
#include "doc/items/ItemNatives.h"
#include "doc/items/ItemShared.h"
#include "doc/items/PaintSpec.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// Upper limit for the topColors list; the per-kind counts in the audit are not affected by it.
constexpr std::size_t kTopColors = 25;

JSValue noPathStyleSuite(JSContext* ctx) {
    return throwInternalError(ctx, "PathStyle suite unavailable");
}

// A ratio option: above 1 a percentage, else a fraction.
double ratioOption(JSContext* ctx, JSValueConst opts, const char* key, double fallbackPercent) {
    double v = getOptNumber(ctx, opts, key, fallbackPercent);
    // 70 becomes 0.7 and 0.7 stays 0.7. Exactly 1 is taken as the fraction, meaning 100 percent,
    // so one percent has to be passed as 0.01. Fallbacks go through the same rule.
    return v > 1 ? v / 100 : v;
}

// A colour as the tally meets it: the kind with the values that kind uses. Counting by this key
// and formatting each distinct colour once keeps the audit close to the cost of reading styles.
struct ColorKey {
    std::int16_t kind = 0;
    // Channels the kind does not use stay 0. The comparison and the hash cover all four values, so
    // a leftover value would split one colour into several entries.
    double v[4] = {0, 0, 0, 0};
    // Set for custom colours only, which are told apart by their handle.
    const void* handle = nullptr;

    bool operator==(const ColorKey& o) const {
        // The values are compared bit by bit, with no tolerance. Nearly equal colours get separate
        // keys here and meet again in byText if their labels agree.
        return kind == o.kind && handle == o.handle && std::memcmp(v, o.v, sizeof v) == 0;
    }
};

struct ColorKeyHash {
    // Covers the same fields as operator==. A field added to the key has to be added in both
    // places, or distinct colours merge or the hash loses its spread.
    std::size_t operator()(const ColorKey& k) const {
        std::size_t h = std::hash<std::int16_t>()(k.kind) ^ (std::hash<const void*>()(k.handle) << 1);
        for (double d : k.v)
            h = h * 1099511628211ULL ^ std::hash<double>()(d);
        return h;
    }
};

ColorKey keyOf(const sdk::Color& c) {
    ColorKey k;
    k.kind = c.kind;
    switch (c.kind) {
    case sdk::color_kind::gray:
        k.v[0] = c.value.gray.gray;
        break;
    case sdk::color_kind::process:
        k.v[0] = c.value.process.cyan;
        k.v[1] = c.value.process.magenta;
        k.v[2] = c.value.process.yellow;
        k.v[3] = c.value.process.black;
        break;
    case sdk::color_kind::rgb:
        k.v[0] = c.value.rgb.red;
        k.v[1] = c.value.rgb.green;
        k.v[2] = c.value.rgb.blue;
        break;
    case sdk::color_kind::custom:
        // Only the handle goes into the key, so every use of one custom colour falls under one
        // entry whatever else its colour value holds.
        k.handle = c.value.custom.color;
        break;
    // The remaining kinds carry no values in the key, so all colours of such a kind share a single
    // entry.
    default:
        break;
    }
    return k;
}

struct Tally {
    std::int64_t cmyk = 0, rgb = 0, gray = 0, spot = 0, richBlack = 0, hairline = 0, overprintFill = 0,
                 overprintStroke = 0;
    std::unordered_map<ColorKey, std::int64_t, ColorKeyHash> uses;

    // Counts one painted fill or stroke by kind and by exact colour. Callers check first that the
    // slot is painted at all.
    void add(const sdk::Color& c) {
        switch (c.kind) {
        case sdk::color_kind::gray:
            ++gray;
            break;
        case sdk::color_kind::process: {
            ++cmyk;
            const sdk::ProcessColor& p = c.value.process;
            // Black must be heavy and the other inks must add up to something. Black 0.9 with cyan
            // 0.1 counts; black 0.9 alone is pure and does not. These limits are fixed and do not
            // follow the options of the conversion.
            if (p.black >= 0.7 && p.cyan + p.magenta + p.yellow >= 0.05) ++richBlack;
            break;
        }
        case sdk::color_kind::custom:
            ++spot;
            break;
        case sdk::color_kind::rgb: {
            ++rgb;
            const sdk::RgbColor& r = c.value.rgb;
            // All three channels must be dark: 38/255 is about 0.149 and passes, 39/255 is about
            // 0.153 and does not. Such a colour counts under rgb and under rich black.
            if (r.red <= 0.15 && r.green <= 0.15 && r.blue <= 0.15) ++richBlack;
            break;
        }
        case sdk::color_kind::none:
            // Returning here keeps an empty colour out of `uses`, and so out of the topColors
            // list.
            return;
        default:
            break;
        }
        ++uses[keyOf(c)];
    }

    // Uses per colour text: colours that differ below the label's rounding share one entry.
    std::unordered_map<std::string, std::int64_t> byText(const HostSuites* s) const {
        std::unordered_map<std::string, std::int64_t> out;
        for (const auto& [key, count] : uses) {
            // The colour is rebuilt from its key because colorText takes a colour, not a key. The
            // fields filled here have to mirror those stored by keyOf.
            sdk::Color c{};
            c.kind = key.kind;
            switch (key.kind) {
            case sdk::color_kind::gray:
                c.value.gray.gray = key.v[0];
                break;
            case sdk::color_kind::process:
                c.value.process = sdk::ProcessColor{key.v[0], key.v[1], key.v[2], key.v[3]};
                break;
            case sdk::color_kind::rgb:
                c.value.rgb = sdk::RgbColor{key.v[0], key.v[1], key.v[2]};
                break;
            case sdk::color_kind::custom:
                c.value.custom.color = static_cast<sdk::CustomColorHandle>(const_cast<void*>(key.handle));
                break;
            default:
                break;
            }
            // Adding instead of assigning is what merges several keys with the same label.
            out[colorText(s, c)] += count;
        }
        return out;
    }
};

// Decides which colours the conversion turns into pure black. The defaults stand until the native
// overwrites them with the caller's options.
struct RichBlackRule {
    double minK = 0.7, minOtherSum = 0.05;
    bool convertRgb = true;
    // A limit of 35 on the 0 to 255 scale, as a fraction about 0.137, because colour channels are
    // held as 0 to 1.
    double rgbMax = 35.0 / 255;

    bool qualifies(const sdk::Color& c) const {
        if (c.kind == sdk::color_kind::process) {
            const sdk::ProcessColor& p = c.value.process;
            const double cmy = p.cyan + p.magenta + p.yellow;
            // The second test catches dark mixes with less black. Cyan, magenta and yellow at 0.75
            // each with black 0.5 add up to 2.25 and qualify, although 0.5 is below minK. Its two
            // limits are not changed by the options.
            return (p.black >= minK && cmy >= minOtherSum) || (cmy >= 2.2 && p.black >= 0.4);
        }
        if (convertRgb && c.kind == sdk::color_kind::rgb) {
            const sdk::RgbColor& r = c.value.rgb;
            return r.red <= rgbMax && r.green <= rgbMax && r.blue <= rgbMax;
        }
        return false;
    }
};

sdk::Color pureBlack() {
    sdk::Color c{};
    c.kind = sdk::color_kind::process;
    c.value.process = sdk::ProcessColor{0, 0, 0, 1};
    return c;
}

// The sources are alternatives: a colour matches if it meets any one that was given. Each source
// is compared only with colours of its own kind, so an RGB colour never matches fromCmyk.
struct ColorMatch {
    bool hasCmyk = false, hasRgb = false;
    CmykValue cmyk;
    RgbValue rgb;
    sdk::CustomColorHandle spot = nullptr;
    double tolerance = 0.03;

    bool matches(const sdk::Color& c) const {
        // The tolerance applies to each channel separately, not to the sum. At 0.03, a channel of
        // 0.50 accepts 0.52 and rejects 0.54.
        const auto near = [&](double a, double b) { return std::fabs(a - b) <= tolerance; };
        if (hasCmyk && c.kind == sdk::color_kind::process) {
            const sdk::ProcessColor& p = c.value.process;
            if (near(p.cyan, cmyk.c) && near(p.magenta, cmyk.m) && near(p.yellow, cmyk.y) &&
                near(p.black, cmyk.k))
                return true;
        }
        if (hasRgb && c.kind == sdk::color_kind::rgb) {
            const sdk::RgbColor& r = c.value.rgb;
            if (near(r.red, rgb.r) && near(r.green, rgb.g) && near(r.blue, rgb.b)) return true;
        }
        // Spot colours match by handle alone, without any tolerance. The null check comes first so
        // that an unset source matches nothing.
        return spot && c.kind == sdk::color_kind::custom && c.value.custom.color == spot;
    }
};

// What the designer locked or hid, itself or through a group or layer around it (a die line on a
// locked layer, a spare version in a hidden group), the repairs leave as it is.
bool lockedOrHidden(const HostSuites* s, ArtHandle art) {
    // The art's own attributes are tested before its surroundings, which saves the walk outwards
    // for art that is itself locked or hidden.
    return hasAttr(s, art, sdk::art_attr::locked) || hasAttr(s, art, sdk::art_attr::hidden) ||
           lockedOrHiddenAround(s, art);
}

// The members of a compound path have no style of their own: the host reads and writes the
// compound's one style through each of them. The first member met stands for the rest, so a
// style is changed and counted once however many members the walk meets (a stroke scaled once
// per member would end several times too wide).
class StyleOwners {
public:
    // The members of every compound path, found once from the host's list of compound paths: a
    // document has few, and asking each path for its parent and that parent's type costs more
    // than the colour audit's whole walk.
    explicit StyleOwners(const HostSuites* s) {
        // Without suites the map stays empty, and first() then answers true for every path.
        if (!s) return;
        for (ArtHandle compound : getAllArtOfType(*s, sdk::art_type::compound_path))
            for (ArtHandle member = firstChildOf(s, compound); member; member = nextSiblingOf(s, member))
                compoundOf_.emplace(member, compound);
    }
    // True the first time the style behind this path is met. The walks list each path once, so
    // only the members of a compound path, which share its style, need remembering.
    bool first(ArtHandle path) {
        // This call also records the compound as met, so it belongs after the checks that may skip
        // a path. For a compound with three members it answers true once and then false twice.
        if (compoundOf_.empty()) return true;
        const auto it = compoundOf_.find(path);
        // A path outside any compound always passes and is not recorded.
        return it == compoundOf_.end() || seen_.insert(it->second).second;
    }

private:
    std::unordered_map<ArtHandle, ArtHandle> compoundOf_;
    std::unordered_set<ArtHandle> seen_;
};

// The recolouring natives' walk: every painted fill and stroke of the paths is offered to
// `recolor(color, overprint, isStroke)`, which says whether it changed the slot; a path is
// written back once, when any of its slots changed. Returns how many paths were rewritten.
template <class Recolor>
std::int64_t recolorPaintSlots(HostSuites* s, const ArtList& paths, bool skipProtectedAndGuides,
                               Recolor&& recolor) {
    std::int64_t rewritten = 0;
    StyleOwners owners(s);
    for (ArtHandle path : paths) {
        // Protected paths are skipped before the owner check, so a locked member does not use up
        // its compound's one turn and an editable member can still stand for it.
        if (skipProtectedAndGuides && (lockedOrHidden(s, path) || isGuidePath(s, path))) continue;
        sdk::PathStyle st{};
        // A path whose style cannot be read does not claim the compound either, because the read
        // is tested first.
        if (!readPathStyle(s, path, st) || !owners.first(path)) continue;
        bool changed = false;
        // The fill and the stroke are tested in separate statements. Joining them with || would
        // leave the stroke unoffered whenever the fill had changed.
        if (st.fillPaint && recolor(st.fill.color, st.fill.overprint, false)) changed = true;
        if (st.strokePaint && recolor(st.stroke.color, st.stroke.overprint, true)) changed = true;
        if (changed && writePathStyle(s, path, st)) ++rewritten;
    }
    return rewritten;
}

} // namespace

// Only reads: it goes once over the target paths, tallies painted fills and strokes, and returns
// the counts with the most used colours.
JSValue docScanColors(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        if (!styleSuite(s)) return noPathStyleSuite(ctx);
        const JSValueConst opts = argc > 0 && JS_IsObject(argv[0]) ? argv[0] : JS_UNDEFINED;
        const bool selectedOnly = getOptBool(ctx, opts, "selectedOnly", false);
        const double hairline = getOptNumber(ctx, opts, "hairlinePt", 0.25);

        const ArtList paths = collectTargetPaths(s, selectedOnly, false);
        Tally t;
        // A compound path's one fill and stroke are counted once, not once per member.
        StyleOwners owners(s);
        for (ArtHandle path : paths) {
            sdk::PathStyle st{};
            if (!readPathStyle(s, path, st) || !owners.first(path)) continue;
            if (st.fillPaint) {
                t.add(st.fill.color);
                if (st.fill.overprint) ++t.overprintFill;
            }
            if (st.strokePaint) {
                t.add(st.stroke.color);
                // The limit itself is not a hairline: at 0.25, a stroke of 0.2 counts and one of
                // 0.25 does not. A width of zero is left out.
                if (st.stroke.width > 0 && st.stroke.width < hairline) ++t.hairline;
                if (st.stroke.overprint) ++t.overprintStroke;
            }
        }

        const auto texts = t.byText(s);
        // The entries are copied to a vector because an unordered map cannot be sorted.
        std::vector<std::pair<std::string, std::int64_t>> top(texts.begin(), texts.end());
        const std::size_t shown = std::min(top.size(), kTopColors);
        // Only the entries to be shown are put in order, and the rest stay unsorted behind them.
        // Equal counts are ordered by colour text, since the map's own order is unspecified and
        // the result could otherwise vary.
        std::partial_sort(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(shown), top.end(),
                          [](const auto& a, const auto& b) {
                              return a.second != b.second ? a.second > b.second : a.first < b.first;
                          });
        JSValue out = JS_NewObject(ctx);
        // This is the number of paths walked. Members of a compound path are included one by one,
        // although their shared style is tallied once.
        setInt(ctx, out, "scannedPaths", static_cast<std::int64_t>(paths.size()));
        setInt(ctx, out, "cmykCount", t.cmyk);
        setInt(ctx, out, "rgbCount", t.rgb);
        setInt(ctx, out, "grayCount", t.gray);
        setInt(ctx, out, "spotCount", t.spot);
        setInt(ctx, out, "richBlackCount", t.richBlack);
        setInt(ctx, out, "hairlineStrokeCount", t.hairline);
        setInt(ctx, out, "overprintFillCount", t.overprintFill);
        setInt(ctx, out, "overprintStrokeCount", t.overprintStroke);
        JSValue list = JS_NewArray(ctx);
        for (std::size_t i = 0; i < shown; ++i) {
            JSValue e = JS_NewObject(ctx);
            setString(ctx, e, "color", top[i].first);
            setInt(ctx, e, "count", top[i].second);
            // QuickJS takes over the reference to the element here, so it is not freed afterwards.
            JS_SetPropertyUint32(ctx, list, static_cast<std::uint32_t>(i), e);
        }
        setProp(ctx, out, "topColors", list);
        return out;
    });
}

// Builds a rule from the options and lets recolorPaintSlots offer it each painted slot. Locked,
// hidden and guide paths are left out of the walk.
JSValue docConvertRichBlackToSingleBlack(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        if (!styleSuite(s)) return noPathStyleSuite(ctx);
        const JSValueConst opts = argc > 0 && JS_IsObject(argv[0]) ? argv[0] : JS_UNDEFINED;
        const bool selectedOnly = getOptBool(ctx, opts, "selectedOnly", false);
        RichBlackRule rule;
        rule.minK = ratioOption(ctx, opts, "minK", 70);
        rule.minOtherSum = ratioOption(ctx, opts, "minOtherSum", 5);
        rule.convertRgb = getOptBool(ctx, opts, "convertRgbBlack", true);
        // Given on the 0 to 255 scale and divided to match the 0 to 1 channels. It does not go
        // through ratioOption, so a value of 1 means 1/255.
        rule.rgbMax = getOptNumber(ctx, opts, "rgbMaxChannel", 35) / 255;
        const bool overprint = getOptBool(ctx, opts, "overprint", true);

        const ArtList paths = collectTargetPaths(s, selectedOnly, false);
        std::int64_t fills = 0, strokes = 0;
        const std::int64_t convertedPaths =
            recolorPaintSlots(s, paths, true, [&](sdk::Color& color, bool& overprinted, bool isStroke) {
                if (!rule.qualifies(color)) return false;
                color = pureBlack();
                // The option only ever switches overprint on. With false, the slot keeps the
                // setting it had.
                if (overprint) overprinted = true;
                // Slots are counted one by one, so a path with both a converted fill and a
                // converted stroke adds 1 to each counter but is one converted path.
                ++(isStroke ? strokes : fills);
                return true;
            });
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "scannedPaths", static_cast<std::int64_t>(paths.size()));
        setInt(ctx, out, "convertedPaths", convertedPaths);
        setInt(ctx, out, "convertedFills", fills);
        setInt(ctx, out, "convertedStrokes", strokes);
        return out;
    });
}

// Reads and checks both sides of the replacement before touching the document, resolves the spot
// names, and then swaps matching slots in one walk.
JSValue docReplaceColor(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsObject(argv[0]))
            return throwTypeError(ctx, "replaceColor(opts) requires an options object");
        HostSuites* s = currentHostSuites();
        if (!styleSuite(s)) return noPathStyleSuite(ctx);
        const JSValueConst opts = argv[0];
        const bool selectedOnly = getOptBool(ctx, opts, "selectedOnly", false);
        // An unknown target name sets neither flag below, so the walk then changes nothing.
        const std::string target = toLowerAscii(getOptString(ctx, opts, "target", "both"));
        const bool doFill = target == "both" || target == "fill";
        const bool doStroke = target == "both" || target == "stroke";
        ColorMatch match;
        match.tolerance = ratioOption(ctx, opts, "tolerance", 3);
        match.hasCmyk = readCmykArray(ctx, opts, "fromCmyk", &match.cmyk);
        match.hasRgb = readRgbArray(ctx, opts, "fromRgb", &match.rgb);
        const std::string fromSpot = getOptString(ctx, opts, "fromSpot", "");
        CmykValue toCmyk;
        RgbValue toRgb;
        const bool hasToCmyk = readCmykArray(ctx, opts, "toCmyk", &toCmyk);
        const bool hasToRgb = readRgbArray(ctx, opts, "toRgb", &toRgb);
        const std::string toSpot = getOptString(ctx, opts, "toSpot", "");
        // Both checks come before the spot lookup, so a call lacking a source or a target fails
        // without creating a spot colour.
        if (!match.hasCmyk && !match.hasRgb && fromSpot.empty())
            return throwJsError(ctx, "replaceColor 需要指定 fromCmyk、fromRgb 或 fromSpot");
        if (!hasToCmyk && !hasToRgb && toSpot.empty())
            return throwJsError(ctx, "replaceColor 需要指定 toCmyk、toRgb 或 toSpot");
        if (!fromSpot.empty()) {
            match.spot = findCustomColor(s, fromSpot);
            // A source spot the document does not have ends the call with zero replacements. This
            // happens before the target spot is looked up or created, so no new colour is added
            // for nothing.
            if (!match.spot) {
                JSValue out = JS_NewObject(ctx);
                setInt(ctx, out, "replacedPaths", 0);
                return out;
            }
        }
        sdk::Color replacement{};
        // If several targets are given, the spot takes precedence, then CMYK, then RGB.
        if (!toSpot.empty()) {
            sdk::CustomColorHandle h = findOrCreateSpotColor(s, toSpot);
            if (!h) return throwJsError(ctx, "无法创建目标专色");
            replacement.kind = sdk::color_kind::custom;
            replacement.value.custom = sdk::CustomColorRef{h, 0};
        } else if (hasToCmyk) {
            replacement.kind = sdk::color_kind::process;
            replacement.value.process = sdk::ProcessColor{toCmyk.c, toCmyk.m, toCmyk.y, toCmyk.k};
        } else {
            replacement.kind = sdk::color_kind::rgb;
            replacement.value.rgb = sdk::RgbColor{toRgb.r, toRgb.g, toRgb.b};
        }

        const ArtList paths = collectTargetPaths(s, selectedOnly, false);
        std::int64_t slots = 0;
        const std::int64_t replacedPaths =
            recolorPaintSlots(s, paths, false, [&](sdk::Color& color, bool&, bool isStroke) {
                // The slot type is checked before the colour. Returning false leaves the slot
                // alone and, if the other slot does the same, the path is not written back.
                if (!(isStroke ? doStroke : doFill) || !match.matches(color)) return false;
                color = replacement;
                ++slots;
                return true;
            });
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "scannedPaths", static_cast<std::int64_t>(paths.size()));
        setInt(ctx, out, "replacedPaths", replacedPaths);
        setInt(ctx, out, "replacedSlots", slots);
        return out;
    });
}

// Reads all settings once and applies the same set to each stroke that passes the filters. The
// separate `has` flags tell an option that was left out from one whose value equals the default.
JSValue docBatchNormalizeStrokes(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsObject(argv[0]))
            return throwTypeError(ctx, "batchNormalizeStrokes(opts) requires an options object");
        HostSuites* s = currentHostSuites();
        if (!styleSuite(s)) return noPathStyleSuite(ctx);
        const JSValueConst opts = argv[0];
        const bool selectedOnly = getOptBool(ctx, opts, "selectedOnly", true);
        const bool hasMin = hasDefinedProp(ctx, opts, "minPt");
        const double minPt = getOptNumber(ctx, opts, "minPt", 0);
        const bool hasMax = hasDefinedProp(ctx, opts, "maxPt");
        const double maxPt = getOptNumber(ctx, opts, "maxPt", 1000000);
        const bool hasWidth = hasDefinedProp(ctx, opts, "setWidthPt");
        // The lower limit of 0.01 pt keeps zero or negative input from producing a stroke without
        // width.
        const double setWidth = std::max(getOptNumber(ctx, opts, "setWidthPt", 1), 0.01);
        const bool hasScale = hasDefinedProp(ctx, opts, "scaleFactor");
        const double scale = getOptNumber(ctx, opts, "scaleFactor", 1);
        const bool hasOverprint = hasDefinedProp(ctx, opts, "overprint");
        const bool overprint = getOptBool(ctx, opts, "overprint", false);
        const std::string capName = toLowerAscii(getOptString(ctx, opts, "cap", ""));
        const std::string joinName = toLowerAscii(getOptString(ctx, opts, "join", ""));
        // -1 means leave as it is. It also remains for an unknown name, so a misspelt cap or join
        // changes nothing and raises no error.
        std::int16_t cap = -1, join = -1;
        if (capName == "butt") cap = 0;
        if (capName == "round") cap = 1;
        if (capName == "projecting" || capName == "square") cap = 2;
        if (joinName == "miter") join = 0;
        if (joinName == "round") join = 1;
        if (joinName == "bevel") join = 2;
        sdk::DashStyle dash{};
        const bool hasDash = readDashArray(ctx, opts, "dashArray", dash);

        const ArtList paths = collectTargetPaths(s, selectedOnly, false);
        std::int64_t modified = 0;
        StyleOwners owners(s);
        for (ArtHandle path : paths) {
            // Tested before the style is read and the owner claimed, so a skipped member does not
            // stand for its compound.
            if (isHiddenOrGuide(*s, path) || lockedOrHidden(s, path)) continue;
            sdk::PathStyle st{};
            if (!readPathStyle(s, path, st) || !owners.first(path) || !st.strokePaint) continue;
            const double w = st.stroke.width;
            // minPt and maxPt choose which strokes to change; they do not clamp widths. Both ends
            // are included: with 0.25 and 1, strokes of 0.25 and 1 are changed and one of 0.2 is
            // left alone.
            if ((hasMin && w < minPt) || (hasMax && w > maxPt)) continue;
            bool changed = false;
            if (hasWidth) {
                st.stroke.width = setWidth;
                // A fixed width wins over a scale factor. A factor within 0.000001 of 1 does not
                // count as a change, so it alone causes no write.
                changed = true;
            } else if (hasScale && std::fabs(scale - 1) > 0.000001) {
                // Scaling starts from the width just read and stops at 0.01 pt: 0.02 scaled by 0.1
                // would give 0.002 and becomes 0.01.
                st.stroke.width = std::max(scale * w, 0.01);
                changed = true;
            }
            if (hasOverprint) {
                st.stroke.overprint = overprint;
                changed = true;
            }
            if (cap >= 0) {
                st.stroke.cap = cap;
                changed = true;
            }
            if (join >= 0) {
                st.stroke.join = join;
                changed = true;
            }
            if (hasDash) {
                st.stroke.dash = dash;
                changed = true;
            }
            // All changes are gathered in one style and written once. A path counts as modified
            // only if that write succeeds.
            if (changed && writePathStyle(s, path, st)) ++modified;
        }
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "scannedPaths", static_cast<std::int64_t>(paths.size()));
        setInt(ctx, out, "modifiedPaths", modified);
        return out;
    });
}

} // namespace tesk::bridge
