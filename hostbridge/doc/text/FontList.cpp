// doc.listFonts: the host's fonts, one record per distinct name.
#include <cmath>
#include <unordered_set>
#include <vector>

#include "doc/text/TextNatives.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {
// Lists the host's fonts as script records, skipping repeated names and applying an optional text
// filter and a limit. docListFonts walks the host's font index and reads each name through this
// helper, which returns an empty string when the host function is absent or fails. An empty name
// drops the font, while an empty family or style only shortens the display name.
std::string bytes(sdk::Err (*fn)(sdk::FontKey, char*, std::int16_t), sdk::FontKey key, std::size_t size,
                  std::int16_t max) {
    if (!fn) return {};
    // The buffer is zeroed and the callers pass a `max` below its size, so a zero is left to end
    // the string.
    std::vector<char> buf(size, 0);
    if (fn(key, buf.data(), max) != 0) return {};
    return std::string(buf.data());
}
} // namespace

JSValue docListFonts(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* f = fontSuite(s);
        if (!f) return throwInternalError(ctx, "Font suite unavailable");
        const JSValueConst opts = argc >= 1 && JS_IsObject(argv[0]) ? argv[0] : JS_UNDEFINED;
        const std::string filter = toLowerAscii(getOptString(ctx, opts, "filter", ""));
        double limitD = getOptNumber(ctx, opts, "limit", 400);
        // The range is applied before the cast to unsigned; a limit of 0 or -5 becomes 1.
        limitD = std::clamp(std::trunc(limitD), 1.0, 5000.0);
        const auto limit = static_cast<std::uint32_t>(limitD);
        JSValue out = JS_NewArray(ctx);
        std::int32_t count = 0;
        if (!f->CountFonts || f->CountFonts(&count) != 0 || count <= 0 || !f->IndexFontList) return out;
        std::unordered_set<std::string> seen;
        std::uint32_t n = 0;
        // The limit counts records written, not fonts looked at, so filtered or repeated fonts do
        // not use it up.
        for (std::int32_t i = 0; i < count && n < limit; ++i) {
            sdk::FontKey key = nullptr;
            if (f->IndexFontList(i, &key) != 0 || !key) continue;
            const std::string name = bytes(f->GetUserFontName, key, 256, 255);
            if (name.empty() || !seen.insert(name).second) continue;
            // Family and style come as the platform's bytes; the host's string facility makes
            // them UTF-8 (invalid bytes become U+FFFD).
            const std::string family =
                wideToUtf8(utf8ToWide(bytes(f->GetFontFamilyNameDisplayBytes, key, 512, 255)));
            const std::string style =
                wideToUtf8(utf8ToWide(bytes(f->GetFontStyleNameDisplayBytes, key, 256, 127)));
            // Family "Serif" with style "Bold" gives "Serif Bold"; without a family the font's own
            // name is shown.
            const std::string display = family.empty() ? name : style.empty() ? family : family + " " + style;
            if (!filter.empty() && toLowerAscii(name + " " + display).find(filter) == std::string::npos)
                continue;
            JSValue r = JS_NewObject(ctx);
            setString(ctx, r, "name", name);
            setString(ctx, r, "family", family);
            setString(ctx, r, "style", style);
            setString(ctx, r, "displayName", display);
            // JS_SetPropertyUint32 takes over the reference to r, so it is not freed here.
            JS_SetPropertyUint32(ctx, out, n++, r);
        }
        return out;
    });
}

} // namespace tesk::bridge
