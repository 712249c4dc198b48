/*
 * Turns a picture and its JSON context into a result object with the lines read and, where glyph
 * outlines allow, the fonts that fit them. The context and language data are checked before the
 * picture is opened, and each failed check returns its own code. With usable glyph boxes, each
 * line is cut out, read in several ways and judged by whether it has one character per glyph;
 * without them the whole picture goes to the reader. That match is what permits spacing by gaps
 * and font matching, since both pair character i with glyph i. Font scores gather over the lines
 * into one ranking.
 */
#include "OcrRun.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "FontMatcher.h"
#include "LineFinder.h"
#include "LineReader.h"
#include "OcrResult.h"

namespace tesk::ocr {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct PixDeleter {
    // pixDestroy wants the address of a pointer so that it can null it; here it nulls the
    // parameter's copy, which is enough because unique_ptr gives up its own pointer.
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Counts code points rather than bytes, so that the number can be held against a glyph count: "ab
// 中" gives 3, though it is six bytes long.
std::size_t inkedLength(const std::string& text) {
    std::size_t n = 0;
    for (char32_t cp : decodeUtf8(text))
        n += cp != U' ';
    return n;
}

bool asciiOnly(const std::string& s) {
    // Where char is signed, bytes of a multi-byte character are negative and would pass the
    // comparison without the cast. Empty text counts as ASCII.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// With one character per glyph, the spaces are where the document left room for them.
std::string spacedByGaps(const std::string& text, const GlyphLine& line) {
    // Spaces are taken out and remembered as a flag on the character after them, so chars[i] lines
    // up with glyph i. A run of spaces becomes one flag, and a trailing space is dropped.
    std::u32string chars;
    std::vector<bool> readSpace; // the reader put a space before the character
    bool pending = false;
    for (char32_t cp : decodeUtf8(text)) {
        if (cp == U' ') {
            pending = true;
            continue;
        }
        chars.push_back(cp);
        readSpace.push_back(pending);
        pending = false;
    }
    // Without one character per glyph the indices below would pair the wrong boxes, so the
    // reader's own spacing is returned untouched.
    if (chars.size() != line.glyphs.size() || chars.empty()) return text;
    const double c = std::cos(line.angle), s = std::sin(line.angle);
    // The em from the glyphs whose height is a known share of it: Chinese characters stand about
    // 0.88 em tall, capitals, digits and ascenders about 0.74.
    std::vector<double> ems;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t cp = chars[i];
        const double share = isCjk(cp) ? 0.88
                             : (cp >= U'A' && cp <= U'Z') || (cp >= U'0' && cp <= U'9') ||
                                     std::u32string_view(U"bdfhklt").find(cp) != std::u32string_view::npos
                                 ? 0.74
                                 : 0;
        if (share > 0) ems.push_back(line.glyphs[i].height() / share);
    }
    std::sort(ems.begin(), ems.end());
    // The median keeps one misread or odd glyph from moving the em. A Chinese character 22 px tall
    // and a capital 18.5 px tall both give 25. A line with no such character, "xenon" for example,
    // falls back on its letter height: 15 px gives 25 too.
    const double em = ems.empty() ? line.letterHeight() / 0.6 : ems[ems.size() / 2];
    std::u32string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i > 0) {
            const GlyphBox& a = line.glyphs[i - 1];
            const GlyphBox& b = line.glyphs[i];
            // Gap along the line between the two boxes, the first one's end taken at the edge
            // the line climbs away from: its bottom on a rising line, its top on a falling one,
            // so that a line turned either way is spaced alike.
            const double aLow = s < 0 ? a.bottom : a.top, aHigh = s < 0 ? a.top : a.bottom;
            // Positions are projections on the line's direction (c, s). On a level line s is 0,
            // and the gap comes down to b.left - a.right; overlapping boxes make it negative,
            // which never earns a space.
            const double aEnd = std::max(a.left * c + aHigh * s, a.right * c + aLow * s);
            const double bStart = std::min(b.left * c + b.top * s, b.left * c + b.bottom * s);
            const double gap = bStart - aEnd;
            // Side bearings leave up to a fifth of an em between letters (a serif 1 the most); a
            // space adds a quarter or more, the narrowest spaces being Chinese fonts'. The
            // reader's own spaces stand where the gap is not plainly too narrow for one.
            const bool cjk = isCjk(chars[i - 1]) || isCjk(chars[i]);
            // With an em of 25 px, a space the reader saw stays if the gap is over 3 px. One it
            // did not see is added over 5.5 px beside a Chinese character and over 8.5 px
            // elsewhere.
            if ((readSpace[i] && gap > 0.12 * em) || gap > (cjk ? 0.22 : 0.34) * em) out.push_back(U' ');
        }
        out.push_back(chars[i]);
    }
    return encodeUtf8(out);
}

// The line's pixels only: every glyph box copied onto white, so neither a neighbouring line nor
// art around it reaches the reader; straightened and brought to a size the reader likes.
PixPtr lineImage(Pix* gray, const GlyphLine& line) {
    // The white margin grows with the letters, 14 px for a letter height of 40, and never falls
    // below 4 px.
    const double pad = std::max(4.0, 0.35 * line.letterHeight());
    const int w = static_cast<int>(std::ceil(line.right - line.left + 2 * pad));
    const int h = static_cast<int>(std::ceil(line.bottom - line.top + 2 * pad));
    PixPtr img(pixCreate(w, h, 8));
    if (!img) return nullptr;
    // White is all bits set, which the copy below relies on: ANDing a source pixel with white
    // leaves the source pixel.
    pixSetAll(img.get());
    for (const GlyphBox& g : line.glyphs) {
        // Rounding outwards and adding one keeps the soft edges of a glyph: a box from 10.3 to
        // 14.6 copies columns 10 to 15.
        const int sx = static_cast<int>(std::floor(g.left)), sy = static_cast<int>(std::floor(g.top));
        const int gw = static_cast<int>(std::ceil(g.right)) - sx + 1,
                  gh = static_cast<int>(std::ceil(g.bottom)) - sy + 1;
        // The shift from source to target is the same for each box, so where boxes overlap a pixel
        // is ANDed with itself and stays as it was. The source must be 8 bits deep like the
        // target.
        pixRasterop(img.get(), sx - static_cast<int>(std::floor(line.left - pad)),
                    sy - static_cast<int>(std::floor(line.top - pad)), gw, gh, PIX_SRC & PIX_DST, gray, sx,
                    sy);
    }
    const double target = 56;
    // Only letters above about 64 px are shrunk, to 56; a height of 112 gives a factor of 0.5.
    // Smaller letters keep their size, as nothing here enlarges them.
    if (line.letterHeight() > target * 1.15) {
        const float f = static_cast<float>(target / line.letterHeight());
        img.reset(pixScale(img.get(), f, f));
        if (!img) return nullptr;
    }
    // Turning by the opposite angle levels the line, with white filling the uncovered corners. The
    // zeros keep the image size as it is. A failed rotation leaves a null pointer, which the
    // caller has to check.
    if (line.angle != 0)
        img.reset(
            pixRotate(img.get(), static_cast<float>(-line.angle), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    return img;
}

// Box corners are turned into the line's own axes, u along it and v across it, bounded there and
// turned back, so the rectangle tilts with the text. The line needs at least one glyph, or the
// start values would come out as corners.
json polygonOf(const GlyphLine& line) {
    const double c = std::cos(line.angle), s = std::sin(line.angle);
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (const GlyphBox& g : line.glyphs)
        for (double x : {g.left, g.right})
            for (double y : {g.top, g.bottom}) {
                const double u = x * c + y * s, v = -x * s + y * c;
                u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
            }
    const auto at = [c, s](double u, double v) { return json::array({u * c - v * s, u * s + v * c}); };
    // The corners run start-top, end-top, end-bottom, start-bottom, the same order as the page
    // lines in runOcr.
    return json::array({at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)});
}

json scoreJson(const std::vector<FontScore>& ranked) {
    json list = json::array();
    for (const FontScore& f : ranked)
        list.push_back({{"name", f.name}, {"score", f.score}});
    return list;
}

} // namespace

json runOcr(const RunArguments& args) {
    // Context first: a run that cannot know what to do reads nothing.
    json context;
    {
        std::ifstream in(args.context, std::ios::binary);
        if (!in) return failure(code::contextInvalid, "context file cannot be read");
        // With exceptions off, malformed JSON gives a discarded value, which is not an object and
        // so fails the next check.
        context = json::parse(in, nullptr, false);
    }
    if (!context.is_object() || !context.contains("mode") || !context["mode"].is_string())
        return failure(code::contextInvalid, "context is not an object with a mode");
    const std::string mode = context["mode"].get<std::string>();
    if (mode != "outline" && mode != "image") return failure(code::contextInvalid, "unknown mode " + mode);
    // An absent or non-string quality means "balanced". An unknown word acts the same, since only
    // "fast" and "accurate" are compared below.
    const std::string quality = context.contains("quality") && context["quality"].is_string()
                                    ? context["quality"].get<std::string>()
                                    : "balanced";
    std::vector<std::string> fonts;
    if (context.contains("fonts")) {
        if (!context["fonts"].is_array()) return failure(code::contextInvalid, "fonts is not an array");
        for (const auto& f : context["fonts"])
            if (f.is_string() && !f.get<std::string>().empty()) fonts.push_back(f.get<std::string>());
    }
    const json glyphs = context.value("glyphs", json::array());
    const json shapes = context.value("shapes", json::array());
    // A null for shapes is accepted and only means that no glyph can be sampled for fonts; a null
    // for glyphs is an error.
    if (!glyphs.is_array() || !(shapes.is_array() || shapes.is_null()))
        return failure(code::contextInvalid, "glyphs or shapes is not an array");

    const std::string tessdata = tessdataFolder();
    if (const std::string missing = missingLanguages(tessdata); !missing.empty())
        return failure(code::languageDataMissing, "no language data for " + missing + " in " + tessdata);

    std::error_code ec;
    if (!fs::is_regular_file(args.input, ec)) return failure(code::inputUnreadable, "picture not found");
    // If the size cannot be had, file_size returns the largest value rather than 0, so the run
    // goes on to the signature check.
    if (fs::file_size(args.input, ec) == 0) return failure(code::inputEmpty, "picture file is empty");
    {
        std::ifstream in(args.input, std::ios::binary);
        char magic[8] = {};
        in.read(magic, 8);
        // A file shorter than the signature is reported as not PNG as well, because gcount is then
        // below 8.
        if (in.gcount() != 8 || std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) != 0)
            return failure(code::inputNotPng, "picture is not a PNG file");
    }
    PixPtr pix(pixRead(args.input.c_str()));
    if (!pix) return failure(code::inputUnreadable, "picture cannot be decoded");
    PixPtr gray(pixConvertTo8(pix.get(), 0));
    if (!gray) return failure(code::inputUnreadable, "picture cannot be converted");
    const int width = static_cast<int>(pixGetWidth(gray.get())),
              height = static_cast<int>(pixGetHeight(gray.get()));
    {
        // A picture of one flat tone holds nothing to read.
        l_int32 darkest = 0, lightest = 0;
        // Each pixel is looked at, as the sampling factor is 1. Tones from 243 to 250 differ by 7
        // and count as flat; a difference of 8 is enough to go on.
        if (pixGetExtremeValue(gray.get(), 1, L_SELECT_MIN, nullptr, nullptr, nullptr, &darkest) != 0 ||
            pixGetExtremeValue(gray.get(), 1, L_SELECT_MAX, nullptr, nullptr, nullptr, &lightest) != 0 ||
            lightest - darkest < 8)
            return failure(code::inputEmpty, "picture holds nothing but one tone");
    }

    LineReader reader(tessdata);
    json lines = json::array();
    json data{{"width", width}, {"height", height}};

    std::vector<GlyphBox> boxes;
    if (mode == "outline") {
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const json& g = glyphs[i];
            if (!g.is_array() || g.size() < 4 || !g[0].is_number() || !g[1].is_number() ||
                !g[2].is_number() || !g[3].is_number())
                continue;
            // The index is the position in the context's list, not in boxes: entries are skipped
            // here and findLines reorders them, yet the glyph's shape must still be found later.
            GlyphBox b{std::clamp(g[0].get<double>(), 0.0, double(width)),
                       std::clamp(g[1].get<double>(), 0.0, double(height)),
                       std::clamp(g[2].get<double>(), 0.0, double(width)),
                       std::clamp(g[3].get<double>(), 0.0, double(height)), static_cast<int>(i)};
            // A box wholly outside the picture clamps to no width or height and is dropped here.
            // The test also keeps the later width / height division away from zero.
            if (b.width() > 0.5 && b.height() > 0.5) boxes.push_back(b);
        }
    }

    // Outline mode without a usable box falls back to reading the page. Lines from this path have
    // no inkRect or font match.
    if (mode == "image" || boxes.empty()) {
        std::vector<PageLine> found;
        if (!reader.readPage(gray.get(), "chi_sim+eng", &found))
            return failure(code::engineInitFailed, "the reader cannot start");
        for (const PageLine& l : found)
            lines.push_back(
                {{"text", l.reading.text},
                 {"score", l.reading.confidence},
                 {"unreadable", l.reading.confidence < 0.2},
                 {"polygon",
                  json::array({json::array({l.left, l.top}), json::array({l.right, l.top}),
                               json::array({l.right, l.bottom}), json::array({l.left, l.bottom})})}});
        data["lines"] = lines;
        return success(data);
    }

    TemplateCache cache(args.fontCache);
    FontMatcher matcher(fonts, &cache);
    std::map<std::string, std::pair<double, double>> runFonts; // name → (weighted score, weight)
    for (const GlyphLine& line : findLines(std::move(boxes))) {
        PixPtr img = lineImage(gray.get(), line);
        if (!img) continue;
        const std::size_t count = line.glyphs.size();
        Reading best;
        bool matched = false;
        const auto consider = [&](const std::string& languages, bool raw) {
            Reading r;
            if (!reader.readLine(img.get(), languages, raw, &r)) return false;
            const bool m = inkedLength(r.text) == count;
            // A reading with the right character count beats one without, whatever the confidence;
            // between equals the higher confidence wins. For five glyphs, "hello" at 0.6 replaces
            // "helo" at 0.9.
            if (best.text.empty() || (m && !matched) || (m == matched && r.confidence > best.confidence)) {
                best = r;
                matched = m;
            }
            return true;
        };
        // Readings are tried until one has a character per glyph: the glyph count is known, so
        // a reading that misses or invents characters is never the last word while others remain.
        struct Attempt {
            const char* languages;
            bool raw;
        };
        std::vector<Attempt> attempts;
        if (quality != "fast") attempts.push_back({"eng", false});
        attempts.push_back({"chi_sim+eng", false});
        attempts.push_back({"chi_sim", true});
        attempts.push_back({"chi_sim+eng", true});
        if (quality == "accurate") attempts.push_back({"chi_sim", false});
        bool started = true;
        const bool englishFirst = quality != "fast";
        for (std::size_t a = 0; a < attempts.size() && started; ++a) {
            // English alone must be sure of itself to spare the Chinese reading; any later
            // reading with a character per glyph ends the search.
            const bool englishOnly = englishFirst && a == 1;
            // An English match at 0.6 does not stop the loop at a = 1, so the mixed reading is
            // tried too. At a = 2 any match ends it, even if the English one is still the best.
            if (a > 0 && matched && (!englishOnly || (asciiOnly(best.text) && best.confidence >= 0.7))) break;
            started = consider(attempts[a].languages, attempts[a].raw);
        }
        if (!started) return failure(code::engineInitFailed, "the reader cannot start");
        if (best.text.empty()) continue;
        const std::string text = matched ? spacedByGaps(best.text, line) : best.text;
        json record{{"text", text},
                    {"score", best.confidence},
                    {"unreadable", best.confidence < 0.2},
                    {"polygon", polygonOf(line)},
                    {"inkRect", json::array({line.left, line.top, line.right, line.bottom})}};
        if (matched && !matcher.empty()) {
            std::vector<GlyphSample> samples;
            // Spacing changed only the spaces, so this again holds one character per glyph and
            // chars[i] below stays in range.
            const std::u32string chars = [&] {
                std::u32string c;
                for (char32_t cp : decodeUtf8(text))
                    if (cp != U' ') c.push_back(cp);
                return c;
            }();
            // The limit counts samples gained, not glyphs visited, so glyphs without a usable
            // shape do not use it up.
            for (std::size_t i = 0; i < count && samples.size() < 16; ++i) {
                const GlyphBox& g = line.glyphs[i];
                const auto idx = static_cast<std::size_t>(g.index);
                GlyphSample s;
                s.cp = chars[i];
                s.aspect = g.width() / g.height();
                if (shapes.is_array() && idx < shapes.size() && shapeBitmap(shapes[idx], &s.bits))
                    samples.push_back(s);
            }
            const std::vector<FontScore> ranked = matcher.rank(samples, 5);
            if (!ranked.empty()) {
                // Both a good score and a clear lead are needed: 0.85 against 0.83 is not certain,
                // 0.85 against 0.80 is. A lone candidate needs only the score.
                const bool certain = ranked[0].score >= 0.8 &&
                                     (ranked.size() < 2 || ranked[0].score - ranked[1].score >= 0.03);
                record["fontMatch"] = {{"name", ranked[0].name},
                                       {"score", ranked[0].score},
                                       {"certain", certain},
                                       {"candidates", scoreJson(ranked)}};
                for (const FontScore& f : ranked) {
                    // A font new to the map starts at zero for both numbers. Weighting by samples
                    // lets long lines count more: 0.9 on 12 samples and 0.5 on 4 sum to 12.8 over
                    // a weight of 16.
                    auto& [sum, weight] = runFonts[f.name];
                    sum += f.score * double(samples.size());
                    weight += double(samples.size());
                }
            }
        }
        lines.push_back(std::move(record));
    }
    cache.save();
    data["lines"] = lines;
    if (!runFonts.empty()) {
        std::vector<FontScore> overall;
        double most = 0;
        for (const auto& [name, sw] : runFonts)
            most = std::max(most, sw.second);
        // A font seen on only some of the lines counts as if it scored nothing on the rest.
        for (const auto& [name, sw] : runFonts)
            overall.push_back({name, sw.first / std::max(most, 1e-9)});
        // The map hands the fonts over in name order, and the stable sort keeps that order for
        // equal scores, so ties come out the same in each run.
        std::stable_sort(overall.begin(), overall.end(),
                         [](const FontScore& a, const FontScore& b) { return a.score > b.score; });
        if (overall.size() > 5) overall.resize(5);
        data["fontInfo"] = {
            {"fontSuggestion",
             {{"name", overall[0].name}, {"score", overall[0].score}, {"candidates", scoreJson(overall)}}}};
    }
    return success(data);
}

} // namespace tesk::ocr
