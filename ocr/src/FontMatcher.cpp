/*
 * Resolves font names to installed files through fontconfig, draws characters from them with
 * cairo, and scores each font against outlined samples. Samples and drawings both become bitmaps
 * through toBits with the ink box stretched over the whole square, so shape and proportion are
 * scored apart, by iou and aspectSimilarity. The constructor settles the list of faces; rank
 * narrows it in stages and gets its drawings from templateOf, which asks the TemplateCache before
 * it draws. The cache is held as a plain pointer and must outlive the matcher.
 */
#include "FontMatcher.h"

#include "LineReader.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>

namespace tesk::ocr {

// One resolved font. It owns its charset and cairo face and releases both in the destructor, so a
// Face must not be copied; the matcher holds each through a unique_ptr.
struct FontMatcher::Face {
    std::string name; // as the host listed it
    std::string file;
    int index = 0;
    // Made once from file and index; identifies the font's drawings in the cache.
    std::string key;
    FcCharSet* charset = nullptr;
    bool simplifiedChinese = false;
    // Stays null until templateOf has to draw, so a font whose characters are all cached is never
    // loaded.
    cairo_font_face_t* cairo = nullptr;
    ~Face() {
        if (charset) FcCharSetDestroy(charset);
        if (cairo) cairo_font_face_destroy(cairo);
    }
};

namespace {

// Coverage of 128 or more out of 255 counts as ink. Bits are packed row by row, lowest bit first:
// x = 10 in row 0 is bit 2 of byte 1. The packing needs kBitmapSide to be a multiple of 8, or
// neighbouring rows would share bytes.
void toBits(cairo_surface_t* s, Bitmap* out) {
    // Cairo may still hold pending drawing; the pixels can be read directly only after a flush.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    out->fill(0);
    for (int y = 0; y < kBitmapSide; ++y)
        for (int x = 0; x < kBitmapSide; ++x)
            if (data[y * stride + x] >= 128) (*out)[(y * kBitmapSide + x) / 8] |= std::uint8_t(1u << (x % 8));
}

// Shared ink divided by all ink. Bits 0011 and 0110 share one of three set bits and give 0.33; two
// blank bitmaps give 0 instead of dividing by zero.
double iou(const Bitmap& a, const Bitmap& b) {
    int both = 0, any = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        both += std::popcount(static_cast<unsigned>(a[i] & b[i]));
        any += std::popcount(static_cast<unsigned>(a[i] | b[i]));
    }
    return any ? double(both) / any : 0;
}

// 1 for equal proportions, falling as they differ, in either order: 0.5 against 1.0 gives 0.5.
double aspectSimilarity(double a, double b) {
    if (a <= 0 || b <= 0) return 0;
    return std::min(a, b) / std::max(a, b);
}

// Takes the first value of the property, or an empty string when there is none. The result is a
// copy and stays valid after the pattern is destroyed.
std::string text(FcPattern* p, const char* object) {
    FcChar8* v = nullptr;
    return FcPatternGetString(p, object, 0, &v) == FcResultMatch && v ? reinterpret_cast<const char*>(v) : "";
}

} // namespace

// On false, out is left untouched. Polygons with fewer than three points and malformed points are
// skipped without failing the whole shape.
bool shapeBitmap(const nlohmann::json& shape, Bitmap* out) {
    if (!shape.is_array() || shape.empty()) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kBitmapSide, kBitmapSide);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, double(kBitmapSide) / 4096, double(kBitmapSide) / 4096);
    // All polygons go into one path that is filled once. With even-odd filling an inner contour
    // becomes a hole whichever way it runs, so the inside of an "o" stays open.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    bool any = false;
    for (const auto& poly : shape) {
        if (!poly.is_array() || poly.size() < 3) continue;
        bool first = true;
        for (const auto& pt : poly) {
            if (!pt.is_array() || pt.size() < 2 || !pt[0].is_number() || !pt[1].is_number()) continue;
            const double x = pt[0].get<double>(), y = pt[1].get<double>();
            if (first)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
            first = false;
        }
        cairo_close_path(cr);
        any = true;
    }
    if (any) cairo_fill(cr);
    cairo_destroy(cr);
    if (any) toBits(s, out);
    cairo_surface_destroy(s);
    return any;
}

// Names that aren't installed are dropped and repeated ones used once. faces_ keeps the order of
// names, which decides ties in rank because its sorts are stable.
FontMatcher::FontMatcher(const std::vector<std::string>& names, TemplateCache* cache) : cache_(cache) {
    if (names.empty()) return;
    // One listing of the machine's fonts, looked up by the host's names.
    FcConfig* config = FcConfigGetCurrent();
    // An empty pattern matches every font.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FAMILY, FC_STYLE, FC_FILE,
                                       FC_INDEX, FC_CHARSET, nullptr);
    FcFontSet* set = FcFontList(config, pattern, os);
    std::map<std::string, FcPattern*> byName;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        // A font can be found by its full name or its PostScript name. emplace keeps the first
        // font seen for a name. The map only borrows the patterns from set, so set must live until
        // the loop over names is done.
        for (const char* object : {FC_FULLNAME, FC_POSTSCRIPT_NAME}) {
            const std::string n = text(p, object);
            if (!n.empty()) byName.emplace(n, p);
        }
    }
    std::set<std::string> seen;
    for (const std::string& name : names) {
        auto it = byName.find(name);
        if (it == byName.end() || !seen.insert(name).second) continue;
        FcPattern* p = it->second;
        auto face = std::make_unique<Face>();
        face->name = name;
        face->file = text(p, FC_FILE);
        FcPatternGetInteger(p, FC_INDEX, 0, &face->index);
        FcCharSet* cs = nullptr;
        if (face->file.empty() || FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs)
            continue;
        // The charset found belongs to the pattern and would go with set below, so the face takes
        // its own reference.
        face->charset = FcCharSetCopy(cs);
        // Every regional cut of a Chinese family covers the Simplified characters; its name says
        // which cut it is.
        const std::string family = text(p, FC_FAMILY) + " ";
        // The space appended to the family lets " SC " match at the very end, as in "Noto Sans
        // SC". " GB" has no closing space, so that " GB2312" matches too.
        face->simplifiedChinese = family.find(" SC ") != std::string::npos ||
                                  family.find(" CN ") != std::string::npos ||
                                  family.find(" GB") != std::string::npos;
        face->key = TemplateCache::keyOf(face->file, face->index);
        faces_.push_back(std::move(face));
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pattern);
}

FontMatcher::~FontMatcher() = default;

bool FontMatcher::empty() const {
    return faces_.empty();
}

// Returns a reference into the cache, which rank finishes with before it asks for the next one.
const Template& FontMatcher::templateOf(Face& face, char32_t cp) {
    if (const Template* t = cache_->find(face.key, cp)) return *t;
    Template t;
    if (!face.cairo) {
        FcPattern* p = FcPatternCreate();
        FcPatternAddString(p, FC_FILE, reinterpret_cast<const FcChar8*>(face.file.c_str()));
        FcPatternAddInteger(p, FC_INDEX, face.index);
        face.cairo = cairo_ft_font_face_create_for_pattern(p);
        FcPatternDestroy(p);
    }
    const std::string utf8s = encodeUtf8(std::u32string(1, cp));
    const char* utf8 = utf8s.c_str();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kBitmapSide, kBitmapSide);
    cairo_t* cr = cairo_create(s);
    cairo_set_font_face(cr, face.cairo);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting would shift outlines to the pixel grid and distort the proportions being compared.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    // Only a size to measure at: the second pass scales the measured ink box to the bitmap,
    // whatever its size.
    cairo_set_font_size(cr, 200);
    cairo_move_to(cr, 0, 0);
    cairo_text_path(cr, utf8);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
    // A character without ink, such as a space, keeps the template empty, and rank scores it 0.
    if (x2 - x1 > 0.01 && y2 - y1 > 0.01) {
        // The ink box fills the bitmap, as the context's outlines fill theirs.
        cairo_new_path(cr);
        // Cairo applies the later translate first: the ink box moves to the origin and is then
        // stretched. Ink from 20 to 120 is scaled by kBitmapSide / 100, so 20 lands on 0 and 120
        // on the far edge.
        cairo_scale(cr, kBitmapSide / (x2 - x1), kBitmapSide / (y2 - y1));
        cairo_translate(cr, -x1, -y1);
        cairo_move_to(cr, 0, 0);
        cairo_text_path(cr, utf8);
        cairo_fill(cr);
        t.empty = false;
        t.aspect = float((x2 - x1) / (y2 - y1));
        toBits(s, &t.bits);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    // Empty templates are stored as well, so blank characters aren't measured again. The second
    // lookup returns the cached entry, because t ends with this call.
    cache_->put(face.key, cp, t);
    return *cache_->find(face.key, cp);
}

std::vector<FontScore> FontMatcher::rank(const std::vector<GlyphSample>& samples, std::size_t limit) {
    std::vector<FontScore> out;
    if (samples.empty() || faces_.empty()) return out;
    // Coverage, then proportions alone on a few glyphs, then full comparison on the closest.
    struct Pick {
        Face* face;
        double score;
    };
    std::vector<Pick> picks;
    for (auto& f : faces_) {
        // A single missing character rules the font out.
        bool covers = true;
        for (const GlyphSample& g : samples)
            covers = covers && FcCharSetHasChar(f->charset, g.cp);
        if (!covers) continue;
        double s = 0;
        // At most six characters are drawn per font here, which keeps a long font list cheap.
        const std::size_t n = std::min<std::size_t>(samples.size(), 6);
        for (std::size_t i = 0; i < n; ++i) {
            const Template& t = templateOf(*f, samples[i].cp);
            s += t.empty ? 0 : aspectSimilarity(t.aspect, samples[i].aspect);
        }
        picks.push_back({f.get(), s / double(n)});
    }
    std::stable_sort(picks.begin(), picks.end(),
                     [](const Pick& a, const Pick& b) { return a.score > b.score; });
    if (picks.size() > 10) picks.resize(10);
    for (Pick& p : picks) {
        double s = 0;
        const std::size_t n = std::min<std::size_t>(samples.size(), 16);
        for (std::size_t i = 0; i < n; ++i) {
            const Template& t = templateOf(*p.face, samples[i].cp);
            if (t.empty) continue;
            // An overlap of 0.8 and proportions of 0.9 give 0.6 + 0.225 = 0.825. Skipped empty
            // templates still count in n and so pull the average down.
            s += 0.75 * iou(t.bits, samples[i].bits) + 0.25 * aspectSimilarity(t.aspect, samples[i].aspect);
        }
        // Faces that draw the same letters (one family's regional cuts) tie; labels here are
        // Simplified Chinese first.
        p.score = s / double(n) + (p.face->simplifiedChinese ? 0.004 : 0);
    }
    std::stable_sort(picks.begin(), picks.end(),
                     [](const Pick& a, const Pick& b) { return a.score > b.score; });
    for (const Pick& p : picks) {
        if (out.size() >= limit) break;
        // The Simplified Chinese bonus can lift a perfect match to 1.004; the clamp brings it back
        // to 1.
        out.push_back({p.face->name, std::clamp(p.score, 0.0, 1.0)});
    }
    return out;
}

} // namespace tesk::ocr
