// Paint specifications on a real engine: precedence, clamps, defaults of new and existing art,
// dash arrays and the colour labels and paint objects read back.
#include "doc/items/PaintSpec.h"

#include <gtest/gtest.h>
#include <quickjs.h>

#include <cstring>
#include <string>

#include "doc/LayerSpotStyle.h"

namespace {

using namespace tesk;
using namespace tesk::bridge;

// Each test gets its own runtime and context. The context is freed before the runtime that owns
// it, and every JSValue must be released by then, since QuickJS may abort on objects still alive
// when the runtime goes.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        rt_ = JS_NewRuntime();
        ctx_ = JS_NewContext(rt_);
    }
    void TearDown() override {
        JS_FreeContext(ctx_);
        JS_FreeRuntime(rt_);
    }
    // Without the brackets a spec such as "{}" would be parsed as an empty block and give
    // undefined instead of an object. The caller owns the returned value and has to free it.
    JSValue eval(const std::string& code) {
        const std::string wrapped = "(" + code + ")";
        return JS_Eval(ctx_, wrapped.c_str(), wrapped.size(), "<spec>", JS_EVAL_TYPE_GLOBAL);
    }
    // The starting style is a copy, so a test can reuse one style for several calls and compare
    // the results with it. newArt chooses between filling in defaults and leaving unnamed settings
    // alone.
    sdk::PathStyle apply(const std::string& spec, sdk::PathStyle start, bool newArt) {
        JSValue v = eval(spec);
        applyPaintSpec(ctx_, nullptr, v, &start, newArt);
        JS_FreeValue(ctx_, v);
        return start;
    }
    // Takes ownership of v and frees it, so a caller can pass a fresh result straight in but must
    // not use it afterwards. The text is copied before its C string is released. Keys come out in
    // creation order, so the expected strings pin that order too.
    std::string json(JSValue v) {
        JSValue s = JS_JSONStringify(ctx_, v, JS_UNDEFINED, JS_UNDEFINED);
        const char* c = JS_ToCString(ctx_, s);
        std::string out = c ? c : "";
        JS_FreeCString(ctx_, c);
        JS_FreeValue(ctx_, s);
        JS_FreeValue(ctx_, v);
        return out;
    }
    JSRuntime* rt_ = nullptr;
    JSContext* ctx_ = nullptr;
};

// The starting point for new art: zeroed first, then passed through initPathStyle.
sdk::PathStyle blank() {
    sdk::PathStyle s{};
    return initPathStyle(s);
}

// Filled with process black, stroked 3 pt RGB red with overprint.
sdk::PathStyle existing() {
    sdk::PathStyle s = blank();
    s.fillPaint = true;
    s.fill.color.kind = sdk::color_kind::process;
    s.fill.color.value.process = sdk::ProcessColor{0, 0, 0, 1};
    s.strokePaint = true;
    s.stroke.color.kind = sdk::color_kind::rgb;
    s.stroke.color.value.rgb = sdk::RgbColor{1, 0, 0};
    s.stroke.width = 3;
    s.stroke.overprint = true;
    return s;
}

// An empty object still means "use the defaults", which are no fill and a 1 pt process black
// stroke. A value that is no object, such as 42, leaves both sides unpainted.
TEST_F(Engine, NewArtDefaultsAndNonObjects) {
    const sdk::PathStyle empty = apply("{}", blank(), true);
    EXPECT_FALSE(empty.fillPaint);
    EXPECT_TRUE(empty.strokePaint);
    EXPECT_EQ(empty.stroke.width, 1);
    EXPECT_EQ(empty.stroke.color.kind, sdk::color_kind::process);
    EXPECT_EQ(empty.stroke.color.value.process.black, 1);

    const sdk::PathStyle none = apply("42", blank(), true);
    EXPECT_FALSE(none.fillPaint);
    EXPECT_FALSE(none.strokePaint);

    // Zero width on new art means no stroke, while NaN counts as not given and falls back to 1 pt.
    EXPECT_FALSE(apply("{strokeWidthPt: 0}", blank(), true).strokePaint);
    EXPECT_EQ(apply("{strokeWidthPt: NaN}", blank(), true).stroke.width, 1);
    // overprint covers both sides of new art, and the key for one side overrides it there.
    const sdk::PathStyle over = apply("{overprint: true, strokeOverprint: false}", blank(), true);
    EXPECT_TRUE(over.fill.overprint);
    EXPECT_FALSE(over.stroke.overprint);
}

struct FillCase {
    const char* label;
    const char* spec;
    std::int16_t kind;
    double a, b, c; // first three components (gray: a)
};

class FillValues : public Engine, public ::testing::WithParamInterface<FillCase> {};

// Blank art has no fill, so fillPaint being set shows that the colour key alone turned it on. The
// kind is asserted before any component is read, because it decides which member of value is
// meaningful.
TEST_P(FillValues, Read) {
    const FillCase& fc = GetParam();
    const sdk::PathStyle s = apply(fc.spec, blank(), true);
    ASSERT_TRUE(s.fillPaint) << fc.spec;
    ASSERT_EQ(s.fill.color.kind, fc.kind) << fc.spec;
    const sdk::ColorValue& v = s.fill.color.value;
    if (fc.kind == sdk::color_kind::process) {
        EXPECT_NEAR(v.process.cyan, fc.a, 1e-9);
        EXPECT_NEAR(v.process.magenta, fc.b, 1e-9);
        // For a process colour the third expected number is black, not yellow; yellow is not
        // compared.
        EXPECT_NEAR(v.process.black, fc.c, 1e-9);
    } else if (fc.kind == sdk::color_kind::rgb) {
        EXPECT_NEAR(v.rgb.red, fc.a, 1e-9);
        EXPECT_NEAR(v.rgb.green, fc.b, 1e-9);
        EXPECT_NEAR(v.rgb.blue, fc.c, 1e-9);
    } else {
        EXPECT_NEAR(v.gray.gray, fc.a, 1e-9);
    }
}

// CMYK components are judged one by one: above 1 is a percentage, up to 1 is a fraction, so 50
// beside 0.5 gives 0.5 twice and 1 means full ink, not 1%. RGB divides by 255, so 128 gives 128 /
// 255, but [1, 1, 1] is white. Values are then clamped, and absent components become 0, as [-5,
// 300] gives 0, 1, 0, 0. CMYK wins over RGB only when it is an array.
INSTANTIATE_TEST_SUITE_P(
    Specs, FillValues,
    ::testing::Values(
        FillCase{"cmykPercent", "{fillCmyk: [0, 0, 0, 100]}", sdk::color_kind::process, 0, 0, 1},
        FillCase{"cmykOneIsAFraction", "{fillCmyk: [0, 0, 0, 1]}", sdk::color_kind::process, 0, 0, 1},
        FillCase{"cmykPercentBesideFraction", "{fillCmyk: [50, 0.5, 0, 0]}", sdk::color_kind::process, 0.5,
                 0.5, 0},
        FillCase{"cmykClampedAndShort", "{fillCmyk: [-5, 300]}", sdk::color_kind::process, 0, 1, 0},
        FillCase{"rgbBytes", "{fillRgb: [255, 128, 0]}", sdk::color_kind::rgb, 1, 128.0 / 255, 0},
        FillCase{"rgbOneIsAFraction", "{fillRgb: [1, 1, 1]}", sdk::color_kind::rgb, 1, 1, 1},
        FillCase{"grayClamped", "{fillGray: 150}", sdk::color_kind::gray, 1, 0, 0},
        FillCase{"grayNotANumber", "{fillGray: 'x'}", sdk::color_kind::gray, 0, 0, 0},
        FillCase{"cmykBeforeRgb", "{fillCmyk: [0, 1, 0, 0], fillRgb: [1, 0, 0]}", sdk::color_kind::process, 0,
                 1, 0},
        FillCase{"rgbWhenCmykIsNoArray", "{fillCmyk: 'red', fillRgb: [255, 0, 0]}", sdk::color_kind::rgb, 1,
                 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Engine, ExistingArtChangesOnlyWhatIsNamed) {
    const sdk::PathStyle start = existing();
    // With newArt false an empty spec must not bring in any default, so the style is compared byte
    // for byte.
    const sdk::PathStyle same = apply("{}", start, false);
    EXPECT_EQ(std::memcmp(&same, &start, sizeof start), 0);

    // On existing art the general overprint key does not switch on the fill's overprint, as it
    // does on new art; the stroke keeps the true it started with.
    const sdk::PathStyle over = apply("{overprint: true}", start, false);
    EXPECT_FALSE(over.fill.overprint);
    EXPECT_TRUE(over.stroke.overprint);
    const sdk::PathStyle fillOff = apply("{fillOverprint: false, overprint: true}", start, false);
    EXPECT_FALSE(fillOff.fill.overprint);
    EXPECT_TRUE(fillOff.stroke.overprint);

    // A colour in the same spec outweighs the zero width: the stroke stays painted and its width
    // becomes 1, neither 0 nor the former 3.
    const sdk::PathStyle rgbZero = apply("{strokeWidthPt: 0, strokeRgb: [0, 0, 255]}", start, false);
    EXPECT_TRUE(rgbZero.strokePaint);
    EXPECT_EQ(rgbZero.stroke.width, 1);
    EXPECT_EQ(rgbZero.stroke.color.value.rgb.blue, 1);

    sdk::PathStyle unstroked = start;
    unstroked.strokePaint = false;
    // A positive width is enough to switch a stroke on again.
    const sdk::PathStyle on = apply("{strokeWidthPt: 2}", unstroked, false);
    EXPECT_TRUE(on.strokePaint);
    EXPECT_EQ(on.stroke.width, 2);
    EXPECT_EQ(on.stroke.color.kind, sdk::color_kind::rgb); // the colour stored in the style

    // The clear keys win over a colour given for the same side.
    const sdk::PathStyle cleared =
        apply("{clearStroke: true, strokeCmyk: [0, 0, 0, 100], clearFill: true}", start, false);
    EXPECT_FALSE(cleared.strokePaint);
    EXPECT_FALSE(cleared.fillPaint);

    const sdk::PathStyle keepsWidth = apply("{strokeCmyk: [100, 0, 0, 0]}", start, false);
    EXPECT_EQ(keepsWidth.stroke.width, 3);
    EXPECT_EQ(keepsWidth.stroke.color.kind, sdk::color_kind::process);
}

// A tint is given as a percentage but stored the other way round, as 1 - tint / 100, so 25 is
// stored as 0.75. The input is clamped to 0 to 100 first: -5 counts as 0 and is stored as 1,
// Infinity counts as 100 and is stored as 0.
TEST_F(Engine, TintsChangeOnlyPaintedSpotSides) {
    sdk::PathStyle start = existing();
    start.fill.color.kind = sdk::color_kind::custom;
    start.fill.color.value.custom = sdk::CustomColorRef{nullptr, 0};
    const sdk::PathStyle tinted = apply("{fillTint: 25, strokeTint: 10}", start, false);
    EXPECT_NEAR(tinted.fill.color.value.custom.tint, 0.75, 1e-12);
    EXPECT_EQ(tinted.stroke.color.kind, sdk::color_kind::rgb); // not a spot stroke: unchanged
    EXPECT_NEAR(apply("{fillTint: -5}", start, false).fill.color.value.custom.tint, 1, 1e-12);
    EXPECT_NEAR(apply("{fillTint: Infinity}", start, false).fill.color.value.custom.tint, 0, 1e-12);
}

// Only the first six entries are read, so both 9s are dropped. The 0 and the 'x' are not skipped
// but each replaced by 2, which keeps later lengths in their places.
TEST_F(Engine, DashArrays) {
    const sdk::PathStyle d =
        apply("{dashArray: [4, 0, 'x', 2, 2, 2, 9, 9], strokeWidthPt: 1}", blank(), true);
    ASSERT_EQ(d.stroke.dash.count, 6);
    const double expected[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.stroke.dash.lengths[i], expected[i]) << i;
    sdk::PathStyle dashed = existing();
    dashed.stroke.dash.count = 2;
    // An empty array removes the dashes, while a value that is no array leaves them as they were.
    EXPECT_EQ(apply("{dashArray: []}", dashed, false).stroke.dash.count, 0);
    EXPECT_EQ(apply("{dashArray: 'no'}", dashed, false).stroke.dash.count, 2);
    // A sparse array of huge length still reads six values.
    EXPECT_EQ(
        apply("{dashArray: (() => { const a = []; a.length = 2 ** 31 - 1; return a; })()}", dashed, false)
            .stroke.dash.count,
        6);
}

// One colour object is reused, so kind and value have to be changed together before each check.
// Paint objects keep one decimal of a percentage and labels none, so 0.12345 reads as 12.3 in one
// and 12 in the other.
TEST_F(Engine, PaintObjectsAndColourLabels) {
    sdk::Color c{};
    c.kind = sdk::color_kind::process;
    c.value.process = sdk::ProcessColor{0.12345, 0.5, 0, 1};
    EXPECT_EQ(json(paintToJson(ctx_, nullptr, c, true, true)),
              R"({"painted":true,"kind":"cmyk","overprint":true,"cmyk":[12.3,50,0,100]})");
    // An unpainted side reports kind "none" and no components, even though the colour passed in is
    // valid.
    EXPECT_EQ(json(paintToJson(ctx_, nullptr, c, false, false)),
              R"({"painted":false,"kind":"none","overprint":false})");
    EXPECT_EQ(colorText(nullptr, c), "CMYK(12,50,0,100)");
    c.kind = sdk::color_kind::rgb;
    // Bytes are rounded, not cut off: 0.5 * 255 = 127.5 gives 128.
    c.value.rgb = sdk::RgbColor{1, 0.5, 0};
    EXPECT_EQ(json(paintToJson(ctx_, nullptr, c, true, false)),
              R"({"painted":true,"kind":"rgb","overprint":false,"rgb":[255,128,0]})");
    EXPECT_EQ(colorText(nullptr, c), "RGB(255,128,0)");
    c.kind = sdk::color_kind::gray;
    c.value.gray.gray = 0.255;
    EXPECT_EQ(colorText(nullptr, c), "Gray(26%)");
    c.kind = sdk::color_kind::custom;
    // With no spot to look up, the label says "unknown" but the paint object carries an empty
    // name. The stored 0.25 is turned back into (1 - 0.25) * 100 = 75.
    c.value.custom = sdk::CustomColorRef{nullptr, 0.25};
    EXPECT_EQ(colorText(nullptr, c), "Spot(unknown)");
    EXPECT_EQ(json(paintToJson(ctx_, nullptr, c, true, false)),
              R"({"painted":true,"kind":"spot","overprint":false,"spot":"","tint":75})");
    c.kind = sdk::color_kind::pattern;
    EXPECT_EQ(colorText(nullptr, c), "Pattern");
    // A kind outside the known set is named "other", yet its label is "None".
    c.kind = 42;
    EXPECT_EQ(std::string(colorKindName(c.kind)), "other");
    EXPECT_EQ(colorText(nullptr, c), "None");
}

} // namespace
