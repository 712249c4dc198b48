/*
 * Builds a sorted list of the outline fonts fontconfig reports, on first use, and answers lookups
 * by key from it. A key is a one-based position in that list, so 0 can stand for no font. The
 * lookups go through load(), which does its scan once and then returns at once. A caller can
 * install its own list instead, and passing an empty one makes the next lookup scan again.
 */
#include "tesk/sim/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>

#include "tesk/sdk/text_suites.h"

namespace tesk::sim {

namespace {

// The string belongs to the pattern, so it is copied out here and outlives the font set. A missing
// property gives an empty string.
std::string str(FcPattern* p, const char* object, int index = 0) {
    FcChar8* v = nullptr;
    return FcPatternGetString(p, object, index, &v) == FcResultMatch && v ? reinterpret_cast<const char*>(v)
                                                                          : "";
}

// Only an exact match counts. Fontconfig reports a match in language but not territory as a
// separate result, and refusing it keeps zh-cn and zh-tw apart.
bool hasLang(FcPattern* p, const char* lang) {
    FcLangSet* ls = nullptr;
    if (FcPatternGetLangSet(p, FC_LANG, 0, &ls) != FcResultMatch || !ls) return false;
    return FcLangSetHasLang(ls, reinterpret_cast<const FcChar8*>(lang)) == FcLangEqual;
}

std::mutex& fontconfigMutex() {
    static std::mutex m;
    return m;
}

} // namespace

FontCatalogue& fontCatalogue() {
    static FontCatalogue catalogue;
    return catalogue;
}

// The flag is set before the scan, so a failed fontconfig start is not retried on each lookup; the
// list then stays as it was.
void FontCatalogue::load() const {
    if (loaded_) return;
    loaded_ = true;
    std::lock_guard<std::mutex> lock(fontconfigMutex());
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_LANG, FC_FILE,
                                       FC_INDEX, FC_OUTLINE, nullptr);
    FcFontSet* set = FcFontList(config, pattern, os);
    std::vector<FontRecord> out;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcBool outline = FcFalse;
        // A face is skipped only when it states that it has no outlines; one without the property
        // is kept.
        if (FcPatternGetBool(p, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
        FontRecord r;
        r.reported = r.listed = str(p, FC_POSTSCRIPT_NAME);
        r.family = r.familyPlain = r.familyBytes = str(p, FC_FAMILY);
        r.style = r.styleBytes = str(p, FC_STYLE);
        r.interfaceName = r.display = r.displayPlain = str(p, FC_FULLNAME);
        // Without a full name, family "Foo" and style "Bold" give "Foo Bold".
        if (r.display.empty()) r.interfaceName = r.display = r.displayPlain = r.family + " " + r.style;
        r.file = str(p, FC_FILE);
        int index = 0;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        r.faceIndex = index;
        if (r.reported.empty() || r.family.empty()) continue;
        if (hasLang(p, "en")) r.scripts.push_back(sdk::font_script::roman);
        if (hasLang(p, "zh-cn")) r.scripts.push_back(sdk::font_script::simplified_chinese);
        if (hasLang(p, "zh-tw")) r.scripts.push_back(sdk::font_script::traditional_chinese);
        if (hasLang(p, "ja")) r.scripts.push_back(sdk::font_script::japanese);
        out.push_back(std::move(r));
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    // Keys are positions, so sorting makes them independent of the order fontconfig lists fonts
    // in. The file path separates faces whose names are all equal.
    std::sort(out.begin(), out.end(), [](const FontRecord& a, const FontRecord& b) {
        return std::tie(a.family, a.style, a.reported, a.file) <
               std::tie(b.family, b.style, b.reported, b.file);
    });
    fonts_ = std::move(out);
    // Zero means "not found yet" and ends up as the default only for an empty list. A match at
    // index 4 gives key 5.
    default_ = 0;
    for (std::size_t i = 0; i < fonts_.size() && !default_; ++i)
        if (fonts_[i].reported == "DejaVuSans") default_ = i + 1;
    if (!default_ && !fonts_.empty()) default_ = 1;
}

const std::vector<FontRecord>& FontCatalogue::fonts() const {
    load();
    return fonts_;
}

// Key 1 is the first record; 0 and keys past the end give null. The pointer goes stale when the
// list is replaced.
const FontRecord* FontCatalogue::byKey(std::uint64_t key) const {
    load();
    return key >= 1 && key <= fonts_.size() ? &fonts_[key - 1] : nullptr;
}

std::uint64_t FontCatalogue::defaultKey() const {
    load();
    return default_;
}

void FontCatalogue::setFonts(std::vector<FontRecord> fonts) {
    loaded_ = false;
    if (fonts.empty()) return;
    loaded_ = true;
    fonts_ = std::move(fonts);
    default_ = 1;
}

// Key 0 asks for the default font. A wide character needs a font listing simplified Chinese: the
// requested one if it qualifies, else the first that does. Other characters fall back to
// DejaVuSans. Failing that, whatever font has a file is used, even without the coverage.
const FontRecord* FontCatalogue::drawingFont(std::uint64_t key, bool wide) const {
    load();
    const FontRecord* f = byKey(key ? key : default_);
    auto covers = [](const FontRecord& r) {
        return std::find(r.scripts.begin(), r.scripts.end(), sdk::font_script::simplified_chinese) !=
               r.scripts.end();
    };
    if (f && !f->file.empty() && (!wide || covers(*f))) return f;
    for (const FontRecord& r : fonts_)
        if (!r.file.empty() && (!wide || covers(r)) && (wide || r.reported == "DejaVuSans")) return &r;
    for (const FontRecord& r : fonts_)
        if (!r.file.empty()) return &r;
    return nullptr;
}

} // namespace tesk::sim
