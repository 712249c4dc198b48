// `doc.view`'s look at what the window shows: the separation plates of the overprint preview,
// a screenshot of the view and the colour of one GPU-rendered pixel. Each needs calls that only
// newer hosts offer; a host without them gets a clear refusal.
#include <cmath>
#include <limits>

#include "core/HostSuites.h"
#include "core/UnicodeString.h"
#include "doc/DocApiFrame.h"
#include "platform/Platform.h"
#include "ui/DocView.h"
#include "ui/JsonHelpers.h"

namespace tesk::ui {

namespace {

using bridge::HostSuites;

// Thrown by viewWithPlates for the two calls that change plates; viewListPlates never uses it and
// answers with an empty list instead.
constexpr const char* kNoPlates = "当前视口不支持 OPP 分色版控制";

// Rounds to three decimals to keep sampled colours short in the JSON: a third of 100 becomes
// 33.333.
double round3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

// Tests the function pointers before use, because a host can hand out the suite with some entries
// empty. Counting and fetching plates are needed either way; `setter` picks whether the write or
// the read of visibility must exist too.
bool hasPlateCalls(const ViewTarget& t, bool setter) {
    const auto* s = t.suite;
    return s->GetPlateCount && s->GetNthPlate &&
           (setter ? s->SetPlateVisible != nullptr : s->GetPlateVisible != nullptr);
}

// The result may be null, so each user tests it, and then tests the entry it wants to call.
const sdk::ColorSpaceSuite* colorSpaces(const ViewTarget& t) {
    return t.suites->get<sdk::ColorSpaceSuite>(HostSuites::ColorSpace);
}

// Gives the plate the name that scripts see and may pass back as a selector. Only the first
// colorant is asked for. Each failure on the way, and an empty name, falls back to the index, so
// plate 2 becomes "Plate_2" and a name always comes out.
std::string plateDisplayName(const ViewTarget& t, sdk::ColorSpaceHandle plate, std::int32_t index) {
    const std::string fallback = "Plate_" + std::to_string(index);
    const auto* cs = colorSpaces(t);
    if (!cs || !cs->CountColorants || !cs->GetColorantName) return fallback;
    std::int32_t count = 0;
    if (cs->CountColorants(plate, &count) != 0 || count < 1) return fallback;
    bridge::UnicodeString name = bridge::UnicodeString::makeEmpty();
    if (!name || cs->GetColorantName(plate, 0, name.handle()) != 0) return fallback;
    const std::string text = bridge::unicodeToUtf8(name.handle());
    return text.empty() ? fallback : text;
}

// Every handle taken from GetNthPlate goes through here once its loop pass is done with it; where
// the release call is absent, nothing happens.
void releasePlate(const ViewTarget& t, sdk::ColorSpaceHandle plate) {
    const auto* cs = colorSpaces(t);
    if (cs && cs->ReleaseColorSpace) cs->ReleaseColorSpace(plate);
}

// The host's error code is not looked at: `count` starts at 0, so a call that fails without
// writing makes the callers' loops run zero times.
std::int32_t plateCount(const ViewTarget& t) {
    std::int32_t count = 0;
    t.suite->GetPlateCount(t.view, &count);
    return count;
}

// Tries to find the view without throwing: listPlates answers instead.
bool quietView(JSContext* ctx, ViewTarget* t) {
    if (findView(ctx, "", t)) return true;
    // findView leaves a JavaScript exception pending when it fails. It has to be taken and freed
    // here, or the engine would still hold it while the caller returns an ordinary value or throws
    // its own message.
    JS_FreeValue(ctx, JS_GetException(ctx));
    return false;
}

// When this returns false an exception is already pending, so the caller must return JS_EXCEPTION
// straight away without making another value.
bool viewWithPlates(JSContext* ctx, ViewTarget* t) {
    if (!quietView(ctx, t) || !hasPlateCalls(*t, true)) {
        bridge::throwJsError(ctx, kNoPlates);
        return false;
    }
    return true;
}

// Casting a double outside the integer range is undefined in C++, so the range is tested on the
// rounded value before the cast. 2.5 gives 3 and -2.5 gives -3, while NaN, infinity and 3e9 all
// give 0.
std::int32_t roundToInt32(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::round(v);
    if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(r);
}

} // namespace

JSValue viewListPlates(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    ViewTarget t;
    if (!quietView(ctx, &t) || !hasPlateCalls(t, false))
        return jsonToJsValue(ctx, {{"ok", false}, {"plates", nlohmann::json::array()}});
    const std::int32_t count = plateCount(t);
    nlohmann::json plates = nlohmann::json::array();
    const auto* cs = colorSpaces(t);
    for (std::int32_t i = 0; i < count; ++i) {
        sdk::ColorSpaceHandle plate = nullptr;
        // A plate that cannot be fetched is skipped, with no handle to release. The later ones
        // keep the host's index, so `index` can have gaps but still fits setPlateState.
        if (t.suite->GetNthPlate(t.view, i, &plate) != 0 || !plate) continue;
        // Preset to true, so a plate whose state cannot be read is listed as visible.
        bool visible = true;
        t.suite->GetPlateVisible(t.view, plate, &visible);
        // Preset to -1 so that, without a readable family, the comparison below should not report
        // a process plate.
        std::int32_t family = -1;
        if (cs && cs->GetFamily) cs->GetFamily(plate, &family);
        plates.push_back({{"index", i},
                          {"name", plateDisplayName(t, plate, i)},
                          {"visible", visible},
                          {"isProcess", family == sdk::color_space_family::process}});
        releasePlate(t, plate);
    }
    // `count` is the host's own figure and can exceed the length of `plates` when some were
    // skipped.
    return jsonToJsValue(ctx, {{"ok", true}, {"count", count}, {"plates", std::move(plates)}});
}

JSValue viewSetPlateState(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    ViewTarget t;
    if (!viewWithPlates(ctx, &t)) return JS_EXCEPTION;
    if (argc < 2) return bridge::throwJsError(ctx, "setPlateState 需要 (plateNameOrIndex, visible)");
    const nlohmann::json selector = jsValueToJson(ctx, argv[0]);
    // JS_ToBool answers -1 on an exception; comparing with 0 turns that into false rather than
    // true.
    const bool visible = JS_ToBool(ctx, argv[1]) > 0;
    bool matched = false;
    const std::int32_t count = plateCount(t);
    for (std::int32_t i = 0; i < count; ++i) {
        sdk::ColorSpaceHandle plate = nullptr;
        if (t.suite->GetNthPlate(t.view, i, &plate) != 0 || !plate) continue;
        const std::string name = plateDisplayName(t, plate, i);
        bool match = false;
        // The index is compared as a 64-bit number, so 4294967296 is not cut down to 0 and does
        // not hit the first plate.
        if (selector.is_number_integer())
            match = selector.get<std::int64_t>() == i;
        else if (selector.is_number_float())
            match =
                std::trunc(selector.get<double>()) == selector.get<double>() && selector.get<double>() == i;
        else if (selector.is_string())
            match = selector.get<std::string>() == "*" || selector.get<std::string>() == name;
        if (match) {
            t.suite->SetPlateVisible(t.view, plate, visible);
            matched = true;
        }
        releasePlate(t, plate);
    }
    // Redraws once after the loop instead of once per plate, if the host offers the call.
    if (t.suite->UpdateDocumentViews) t.suite->UpdateDocumentViews();
    return jsonToJsValue(ctx, {{"ok", matched}, {"visible", visible}});
}

// Walks all plates and sets each one, so earlier visibility is overwritten rather than remembered.
// An empty or absent name makes the condition true for every plate and so ends a solo by showing
// them all.
JSValue viewSoloPlate(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    ViewTarget t;
    if (!viewWithPlates(ctx, &t)) return JS_EXCEPTION;
    const std::string wanted = argc >= 1 ? jsValueToJson(ctx, argv[0]).get<std::string>() : std::string();
    bool equal = false;
    const std::int32_t count = plateCount(t);
    for (std::int32_t i = 0; i < count; ++i) {
        sdk::ColorSpaceHandle plate = nullptr;
        if (t.suite->GetNthPlate(t.view, i, &plate) != 0 || !plate) continue;
        const std::string name = plateDisplayName(t, plate, i);
        const bool same = name == wanted;
        // Remembers a match across the whole loop; it decides `ok` when a name was given.
        equal = equal || same;
        t.suite->SetPlateVisible(t.view, plate, wanted.empty() || same);
        releasePlate(t, plate);
    }
    if (t.suite->UpdateDocumentViews) t.suite->UpdateDocumentViews();
    return jsonToJsValue(ctx, {{"ok", wanted.empty() || equal}, {"solo", wanted}});
}

JSValue viewCaptureViewport(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    ViewTarget t;
    if (!findView(ctx, "当前没有可用的文档视口", &t)) return JS_EXCEPTION;
    std::string path;
    if (argc >= 1 && JS_IsString(argv[0])) {
        const nlohmann::json p = jsValueToJson(ctx, argv[0]);
        if (p.is_string()) path = p.get<std::string>();
    }
    // An absent, non-string or empty argument leads to a file in the temp folder; the tick count
    // in its name keeps successive captures apart.
    if (path.empty())
        path = bridge::platform::tempFolder() + "tesk_viewport_" +
               std::to_string(bridge::platform::tickCountMs()) + ".png";
    // One answer serves three cases: the call is absent, the path cannot be converted, or the
    // capture itself fails. It is returned as a value, so a script can go on to another method
    // without catching anything.
    const nlohmann::json refusal = {
        {"ok", false}, {"reason", "当前 Illustrator 版本不支持 ScreenShot，请使用 doc.capturePreviewPng()"}};
    if (!t.suite->ScreenShot) return jsonToJsValue(ctx, refusal);
    bridge::UnicodeString target;
    try {
        target = bridge::toUnicodeString(path);
    } catch (const bridge::SdkError&) {
        return jsonToJsValue(ctx, refusal);
    }
    if (t.suite->ScreenShot(t.view, target.handle()) != 0) return jsonToJsValue(ctx, refusal);
    std::uint64_t bytes = 0;
    // A size that cannot be read is reported as 0 bytes; the capture still counts as done.
    if (!bridge::platform::fileSize(path, &bytes)) bytes = 0;
    return jsonToJsValue(ctx, {{"ok", true}, {"method", "ScreenShot"}, {"path", path}, {"bytes", bytes}});
}

JSValue viewSamplePixel(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    ViewTarget t;
    if (!quietView(ctx, &t) || !t.suite->GetGPUPixelColor)
        return bridge::throwJsError(ctx, "当前视口不支持 GPU 像素采样");
    if (argc < 2) return bridge::throwJsError(ctx, "samplePixel 需要 (viewX, viewY)");
    double x = 0, y = 0;
    // A coordinate that does not convert to a number is taken as 0, and roundToInt32 does the same
    // for one out of range.
    if (!bridge::toNumber(ctx, argv[0], x)) x = 0;
    if (!bridge::toNumber(ctx, argv[1], y)) y = 0;
    const sdk::IntPoint pt{roundToInt32(x), roundToInt32(y)};
    bridge::platform::WindowHandle window = nullptr;
    // The window named by the host hook comes first; the active window is used only when there is
    // no such hook.
    bridge::HostHooks* hooks = hostHooks();
    if (hooks && hooks->hostWindow)
        window = hooks->hostWindow();
    else
        window = bridge::platform::activeWindow();
    sdk::ViewPixelColor color{};
    const sdk::Err r = t.suite->GetGPUPixelColor(static_cast<sdk::PlatformWindow>(window), &pt, &color);
    // A host error comes back as a value with its code, whereas a missing call or argument above
    // throws.
    if (r != 0) return jsonToJsValue(ctx, {{"ok", false}, {"sdkError", r}});
    nlohmann::json out = {{"ok", true}, {"kind", color.kind}};
    // The scale depends on the kind: kind 5 is multiplied by 255 and kinds 1 and 0 by 100, so 0.5
    // reads 127.5 or 50. A pixel of another kind is returned with `kind` alone.
    if (color.kind == 5)
        out["rgb"] = {round3(color.c[0] * 255), round3(color.c[1] * 255), round3(color.c[2] * 255)};
    else if (color.kind == 1)
        out["cmyk"] = {round3(color.c[0] * 100), round3(color.c[1] * 100), round3(color.c[2] * 100),
                       round3(color.c[3] * 100)};
    else if (color.kind == 0)
        out["gray"] = round3(color.c[0] * 100);
    return jsonToJsValue(ctx, out);
}

} // namespace tesk::ui
