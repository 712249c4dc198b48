/*
 * Gives the text natives their common ground: string conversion between scripts and the text
 * engine, lookup of frames and stories, reading of styles and paints, font lookup and pauses of
 * reflow. Host suites and their function pointers are tested before use, and a missing one gives
 * an empty or default result. Style reading goes from the frame to its text range, then to the
 * features of one sampled character, from which readFontNames gets the font. Paints pass through
 * textPaintToJson on the way out and readTextFillPaint on the way in, and both use the same
 * scales. The two pause classes tie suspended reflow to a C++ scope, so it resumes when an
 * exception leaves that scope too.
 */
#include "doc/text/TextShared.h"

#include <cmath>
#include <unordered_set>

#include "core/ArtTraversal.h"
#include "core/ScriptDeadline.h"
#include "doc/LayerSpotStyle.h"

namespace tesk::bridge {

// ---- Strings ----------------------------------------------------------------------------------------

std::string toLowerAscii(std::string text) {
    // Only A to Z change. Bytes of multi-byte UTF-8 characters are 0x80 or above and pass through,
    // so the result stays valid UTF-8, but accented letters still compare case-sensitively.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Decodes strictly and never fails: malformed input becomes U+FFFD and decoding goes on. The bytes
// E4 B8 AD give 4, then 0x138, then 0x4E2D. Reserving one unit per byte is enough, since no
// sequence yields more units than it has bytes.
std::u16string utf8ToWide(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            // The lead byte fixes the sequence length; 0 marks a byte that can't start one, such
            // as a stray continuation byte. The loop below then counts how many continuation bytes
            // really follow.
            const std::size_t need = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            std::size_t k = 1;
            while (need && k < need && i + k < s.size() &&
                   (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80)
                ++k;
            if (need && k == need) {
                cp = need == 2 ? c & 0x1F : need == 3 ? c & 0x0F : c & 0x07;
                for (std::size_t j = 1; j < need; ++j)
                    cp = (cp << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
                // Rejects overlong forms, values past U+10FFFF and encoded surrogates. C0 80 would
                // decode to 0, below the two-byte minimum of 0x80, so it becomes one U+FFFD and
                // both bytes are consumed.
                if ((need == 2 && cp < 0x80) || (need == 3 && cp < 0x800) || (need == 4 && cp < 0x10000) ||
                    cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    cp = 0xFFFD;
                len = need;
            } else {
                // Only the bytes that matched are skipped. For E4 B8 followed by "A", k is 2, and
                // the "A" is decoded normally in the next round.
                len = need ? k : 1; // a truncated sequence is one replacement character
            }
        }
        i += len;
        if (cp >= 0x10000) {
            // Splits a code point above U+FFFF into a surrogate pair: U+1F600 less 0x10000 is
            // 0xF600, which gives D83D and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// The reverse of utf8ToWide. A surrogate without its partner can't be written in UTF-8, so it
// comes out as U+FFFD instead of producing invalid bytes.
std::string wideToUtf8(const std::u16string& t) {
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        char32_t cp = t[i];
        // A high surrogate is joined only with a low one directly after it. The extra ++i keeps
        // that low half from being read again as a lone surrogate.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(t[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Brings all line endings to a single carriage return, the paragraph mark applyTextEdit looks for.
// "a\r\nb\nc" becomes "a\rb\rc", so lengths must be taken from the result, not from the input.
std::u16string utf8ToAteText(const std::string& utf8) {
    const std::u16string w = utf8ToWide(utf8);
    std::u16string out;
    out.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        // A return swallows a line feed right after it; otherwise a CRLF pair would make two
        // paragraphs.
        if (w[i] == u'\r') {
            out.push_back(u'\r');
            if (i + 1 < w.size() && w[i + 1] == u'\n') ++i;
        } else if (w[i] == u'\n') {
            out.push_back(u'\r');
        } else {
            out.push_back(w[i]);
        }
    }
    return out;
}

JSValue jsNewString(JSContext* ctx, const char* text) {
    return JS_NewString(ctx, text ? text : "");
}

// ---- Frames and styles ----------------------------------------------------------------------------------

ate::TextRange frameTextRange(const HostSuites* s, ArtHandle frame) {
    // A missing suite, a null frame or a host error all give a null range, which callers test
    // before use. The reset drops whatever a failed call may have left in r.
    ate::TextRange r;
    const auto* t = textFrameSuite(s);
    if (!t || !t->GetATETextRange || !frame) return r;
    if (t->GetATETextRange(frame, r.out()) != 0) r.reset();
    return r;
}

ate::TextFrame ateFrameOf(const HostSuites* s, ArtHandle frame) {
    ate::TextFrame f;
    const auto* t = textFrameSuite(s);
    if (!t || !t->GetATETextFrame || !frame || !ate::slots().frame) return f;
    if (t->GetATETextFrame(frame, f.out()) != 0) f.reset();
    return f;
}

// Reads the scale along each axis from the frame's matrix. Both factors start at 1 and stay there
// if the frame or its matrix can't be read, so callers can use them without a check.
void frameScaleFactors(const HostSuites* s, ArtHandle frame, double& sx, double& sy) {
    sx = sy = 1;
    if (!frame || !textFrameSuite(s) || !ate::slots().frame) return;
    try {
        ate::TextFrame f = ateFrameOf(s, frame);
        if (!f) return;
        const sdk::RealMatrix m = f.matrix();
        // A collapsed or extreme axis would ruin sizes multiplied or divided by it, so such a
        // factor stays 1. Each axis is judged on its own.
        auto usable = [](double v) { return std::isfinite(v) && v > 0.0001 && v < 10000; };
        // The length of the matrix row gives the scale even when the frame is rotated: with a = 0
        // and b = 2 the factor is 2, where a alone would give 0.
        const double x = std::hypot(m.a, m.b);
        const double y = std::hypot(m.c, m.d);
        if (usable(x)) sx = x;
        if (usable(y)) sy = y;
    } catch (const ate::Exception&) {
    }
}

// Describes a frame by one sampled character, so a frame with mixed formatting still gives
// definite values. A false result means the features weren't read, though the scale factors are
// set by then. out.paras counts only when parasRead is true.
bool readFrameTextStyle(const HostSuites* s, ArtHandle frame, FrameTextStyle& out) {
    out.parasRead = false;
    frameScaleFactors(s, frame, out.sx, out.sy);
    if (!frame || !textFrameSuite(s)) return false;
    try {
        ate::TextRange range = frameTextRange(s, frame);
        if (!range) return false;
        const std::int32_t size = range.size();
        const bool paras = ate::slots().paras != nullptr;
        // An empty frame has no character to sample, so the features come from its empty range.
        if (size <= 0) {
            out.chars = range.uniformCharFeatures();
            if (paras) {
                out.paras = range.uniformParaFeatures();
                out.parasRead = true;
            }
            return true;
        }
        // Looks for the first character that isn't a tab, line break, space or ideographic space,
        // within the first 256 units only. If there is none, the frame's first character is
        // sampled.
        const std::u16string head = range.contents(std::min<std::int32_t>(size, 256));
        std::int32_t offset = 0;
        bool found = false;
        for (std::size_t i = 0; i < head.size(); ++i) {
            const char16_t u = head[i];
            if (u != 9 && u != 10 && u != 13 && u != 32 && u != 0x3000) {
                offset = static_cast<std::int32_t>(i);
                found = true;
                break;
            }
        }
        if (!found) offset = 0;
        // subRange on the story takes story offsets, so the frame's own start is added. A frame
        // that starts at 120 and whose text opens with three blanks is sampled at [123, 124).
        const std::int32_t start = range.start() + offset;
        ate::TextRange one = range.story().subRange(start, start + 1);
        out.chars = one.uniformCharFeatures();
        if (paras) {
            out.paras = one.uniformParaFeatures();
            out.parasRead = true;
        }
        return true;
    } catch (const ate::Exception&) {
        return false;
    }
}

namespace {
// The buffer is zero-filled and the callee is told it is one byte shorter, so the text stays
// terminated even when it fills the space. A missing function or an error gives an empty string.
std::string fontBytes(sdk::Err (*fn)(sdk::FontKey, char*, std::int16_t), sdk::FontKey key, std::size_t size) {
    if (!fn) return {};
    std::vector<char> buf(size, 0);
    if (fn(key, buf.data(), static_cast<std::int16_t>(size - 1)) != 0) return {};
    return std::string(buf.data());
}
std::string fontUnicode(sdk::Err (*fn)(sdk::FontKey, sdk::UnicodeStringHandle, bool), sdk::FontKey key,
                        bool flag) {
    if (!fn) return {};
    HostText t;
    if (!t || fn(key, t.get(), flag) != 0) return {};
    return t.utf8();
}
} // namespace

// Both names are cleared first, so an early return leaves them empty and not stale. That happens
// when the features hold no single assigned font, or when the host has no key for it.
void readFontNames(const HostSuites* s, const ate::CharFeatures& chars, std::string& fontName,
                   std::string& fontDisplayName) {
    fontName.clear();
    fontDisplayName.clear();
    const auto* f = fontSuite(s);
    if (!f || !ate::slots().font || !chars) return;
    try {
        bool assigned = false;
        ate::Font font = chars.font(&assigned);
        if (!assigned || font.isNull()) return;
        sdk::FontKey key = nullptr;
        if (!f->ATEFontToFontKey || f->ATEFontToFontKey(font.get(), &key) != 0 || !key) return;
        fontName = fontBytes(f->GetFontName, key, 256);
        fontDisplayName = fontUnicode(f->GetUserFontUINameUnicode, key, true);
        // The byte-string name is the fallback for a missing or empty Unicode one.
        if (fontDisplayName.empty()) fontDisplayName = fontBytes(f->GetUserFontUIName, key, 256);
    } catch (const ate::Exception&) {
    }
}

// ---- Collectors
// ----------------------------------------------------------------------------------------------

namespace {
// Goes down through groups only and adds text frames in the order met. The depth limit bounds the
// recursion, and an error while stepping to a sibling ends that group but keeps what was found.
void walkFrames(const HostSuites* s, ArtHandle art, int depth, std::unordered_set<ArtHandle>& seen,
                ArtList& out) {
    if (!art || depth > 24) return;
    std::int16_t type = 0;
    if (!artType(s, art, type)) return;
    if (type == sdk::art_type::text_frame) {
        // The roots can hold both a group and a frame inside it, so a frame may be reached twice;
        // only the first visit adds it.
        if (seen.insert(art).second) out.push_back(art);
    } else if (type == sdk::art_type::group) {
        const sdk::ArtSuite* a = artSuite(s);
        ArtHandle c = nullptr;
        if (!a->GetArtFirstChild || a->GetArtFirstChild(art, &c) != 0) return;
        while (c) {
            walkFrames(s, c, depth + 1, seen, out);
            ArtHandle next = nullptr;
            if (!a->GetArtSibling || a->GetArtSibling(c, &next) != 0) return;
            c = next;
        }
    }
}
} // namespace

ArtList collectTextFramesUnder(const HostSuites* s, const ArtList& roots) {
    ArtList out;
    if (!artSuite(s)) return out;
    std::unordered_set<ArtHandle> seen;
    for (ArtHandle a : roots)
        walkFrames(s, a, 0, seen, out);
    return out;
}

// With selectedOnly, frames nested in selected groups count as well, since the selection is walked
// as a set of roots. Otherwise the host matches text frames across the document.
ArtList collectTextFrames(const HostSuites* s, bool selectedOnly) {
    const auto* m = matchingSuite(s);
    const auto* mem = memorySuite(s);
    if (!m || !mem || !artSuite(s)) return {};
    if (selectedOnly) return collectTextFramesUnder(s, getSelectedArt(*s));
    ArtList out;
    if (!m->GetMatchingArt) return out;
    sdk::MatchingArtSpec spec{sdk::art_type::text_frame, 0, 0};
    sdk::ArtHandle** list = nullptr;
    std::int32_t count = 0;
    if (m->GetMatchingArt(&spec, 1, &list, &count) == 0 && list) {
        for (std::int32_t i = 0; i < count; ++i)
            out.push_back((*list)[i]);
    }
    // The list is memory from the host and has to be given back even when the call failed or
    // matched nothing. Its handles have been copied to out by then.
    if (list && mem->DisposeHandle) mem->DisposeHandle(list);
    return out;
}

// Gives frames of one story the same key, which docSetText uses to group its edits. The host's
// story index comes first, then the story's own. The last resort is the negated identity, which
// puts a positive identity below the indices, which start at 0.
std::int64_t storyKeyOf(const HostSuites* s, ArtHandle frame, const ate::Story& story) {
    const auto* t = textFrameSuite(s);
    std::int32_t idx = -1;
    if (t && t->GetStoryIndex && t->GetStoryIndex(frame, &idx) == 0 && idx >= 0) return idx;
    try {
        const std::int32_t own = story.index();
        if (own >= 0) return own;
    } catch (const ate::Exception&) {
    }
    return -story.identity();
}

// Turns host components of 0 to 1 into script units: percent for CMYK, gray and tint, 0 to 255 for
// RGB. A cyan of 0.5 reads as 50. A paint of another kind, or a spot color that can't be looked
// up, gives null.
JSValue textPaintToJson(JSContext* ctx, const HostSuites* s, const sdk::Color& c) {
    JSValue o = JS_NewObject(ctx);
    auto arr = [&](std::initializer_list<double> v) {
        JSValue a = JS_NewArray(ctx);
        std::uint32_t i = 0;
        for (double x : v)
            JS_SetPropertyUint32(ctx, a, i++, JS_NewFloat64(ctx, x));
        return a;
    };
    switch (c.kind) {
    case sdk::color_kind::process: {
        const auto& p = c.value.process;
        setBool(ctx, o, "painted", true);
        setString(ctx, o, "kind", "cmyk");
        setNumber(ctx, o, "c", p.cyan * 100);
        setNumber(ctx, o, "m", p.magenta * 100);
        setNumber(ctx, o, "y", p.yellow * 100);
        setNumber(ctx, o, "k", p.black * 100);
        setProp(ctx, o, "cmyk", arr({p.cyan * 100, p.magenta * 100, p.yellow * 100, p.black * 100}));
        return o;
    }
    case sdk::color_kind::rgb: {
        const auto& p = c.value.rgb;
        setBool(ctx, o, "painted", true);
        setString(ctx, o, "kind", "rgb");
        setNumber(ctx, o, "r", p.red * 255);
        setNumber(ctx, o, "g", p.green * 255);
        setNumber(ctx, o, "b", p.blue * 255);
        setProp(ctx, o, "rgb", arr({p.red * 255, p.green * 255, p.blue * 255}));
        return o;
    }
    case sdk::color_kind::gray:
        setBool(ctx, o, "painted", true);
        setString(ctx, o, "kind", "gray");
        setNumber(ctx, o, "gray", c.value.gray.gray * 100);
        return o;
    case sdk::color_kind::custom:
        if (c.value.custom.color && customColorSuite(s)) {
            const std::string name = customColorName(s, c.value.custom.color);
            setBool(ctx, o, "painted", true);
            setString(ctx, o, "kind", "spot");
            setString(ctx, o, "name", name);
            setString(ctx, o, "spot", name);
            // The host's tint runs the other way, with 0 as full strength: a stored 0.25 is
            // reported as 75.
            setNumber(ctx, o, "tint", (1 - c.value.custom.tint) * 100);
            return o;
        }
        break;
    default:
        break;
    }
    // The object made at the top has to be released on this path, since null is returned in its
    // place.
    JS_FreeValue(ctx, o);
    return JS_NULL;
}

// The result tells whether an ids array was given, not whether it held anything usable. True with
// an empty out means the script named frames and none resolved. Handles are appended without
// removing duplicates.
bool readIdsOption(JSContext* ctx, JSValueConst opts, ArtList& out) {
    if (!JS_IsObject(opts)) return false;
    JSValue ids = getPropOrUndefined(ctx, opts, "ids");
    if (!JS_IsArray(ids)) {
        JS_FreeValue(ctx, ids);
        return false;
    }
    const std::int32_t n = arrayLength(ctx, ids);
    for (std::int32_t i = 0; i < n; ++i) {
        if (scriptDeadlinePassed(ctx)) {
            // A C++ exception would skip the release at the end, so ids is freed before throwing.
            JS_FreeValue(ctx, ids);
            throw ScriptDeadlineReached{};
        }
        JSValue v = getIndexOrUndefined(ctx, ids, static_cast<std::uint32_t>(i));
        std::int32_t id = 0;
        const bool ok = toInt32(ctx, v, id);
        JS_FreeValue(ctx, v);
        if (!ok || id == 0) continue;
        if (ArtHandle a = idToArt(id)) out.push_back(a);
    }
    JS_FreeValue(ctx, ids);
    return true;
}

// ---- Fills, alignments, fonts -----------------------------------------------------------------------------

bool readNumberArray(JSContext* ctx, JSValueConst obj, const char* key, std::size_t count,
                     std::vector<double>& out) {
    // Accepts an array of at least count elements and ignores the rest; an element that isn't a
    // finite number becomes 0. After false, out is empty.
    out.clear();
    if (!JS_IsObject(obj)) return false;
    JSValue a = getPropOrUndefined(ctx, obj, key);
    bool ok = false;
    if (JS_IsArray(a) && arrayLength(ctx, a) >= static_cast<std::int32_t>(count)) {
        ok = true;
        for (std::size_t i = 0; i < count; ++i) {
            JSValue v = getIndexOrUndefined(ctx, a, static_cast<std::uint32_t>(i));
            out.push_back(toFiniteOr(ctx, v, 0));
            JS_FreeValue(ctx, v);
        }
    }
    JS_FreeValue(ctx, a);
    return ok;
}

// Tries fillSpot, fillCmyk, fillRgb and then the fill object, and the first usable one wins. False
// means no paint was given, but out may have been reset all the same, so callers must check the
// result.
bool readTextFillPaint(JSContext* ctx, const HostSuites* s, JSValueConst opts, sdk::Color& out) {
    if (!JS_IsObject(opts)) return false;
    out = sdk::Color{};
    // Clamps first and divides after, so the result stays within 0 to 1: 120 of 100 gives 1, and
    // 127.5 of 255 gives 0.5.
    auto clampDiv = [](double v, double hi) { return std::clamp(v, 0.0, hi) / hi; };
    const std::string spot = getOptString(ctx, opts, "fillSpot", "");
    if (!spot.empty()) {
        // A spot color that can't be found or made isn't an error here; the other forms of fill
        // are still tried.
        if (sdk::CustomColorHandle h = findOrCreateSpotColor(s, spot)) {
            out.kind = sdk::color_kind::custom;
            out.value.custom = {h, 0};
            return true;
        }
    }
    std::vector<double> v;
    if (readNumberArray(ctx, opts, "fillCmyk", 4, v)) {
        out.kind = sdk::color_kind::process;
        out.value.process = {clampDiv(v[0], 100), clampDiv(v[1], 100), clampDiv(v[2], 100),
                             clampDiv(v[3], 100)};
        return true;
    }
    if (readNumberArray(ctx, opts, "fillRgb", 3, v)) {
        out.kind = sdk::color_kind::rgb;
        out.value.rgb = {clampDiv(v[0], 255), clampDiv(v[1], 255), clampDiv(v[2], 255)};
        return true;
    }
    JSValue fill = getPropOrUndefined(ctx, opts, "fill");
    bool made = false;
    if (JS_IsObject(fill)) {
        const std::string kind = toLowerAscii(getOptString(ctx, fill, "kind", ""));
        if (kind == "cmyk") {
            out.kind = sdk::color_kind::process;
            // Absent inks count as 0 but absent black as 100, so a bare { kind: "cmyk" } means
            // solid black.
            out.value.process = {clampDiv(getOptNumber(ctx, fill, "c", 0), 100),
                                 clampDiv(getOptNumber(ctx, fill, "m", 0), 100),
                                 clampDiv(getOptNumber(ctx, fill, "y", 0), 100),
                                 clampDiv(getOptNumber(ctx, fill, "k", 100), 100)};
            made = true;
        } else if (kind == "rgb") {
            out.kind = sdk::color_kind::rgb;
            out.value.rgb = {clampDiv(getOptNumber(ctx, fill, "r", 0), 255),
                             clampDiv(getOptNumber(ctx, fill, "g", 0), 255),
                             clampDiv(getOptNumber(ctx, fill, "b", 0), 255)};
            made = true;
        } else if (kind == "gray") {
            out.kind = sdk::color_kind::gray;
            out.value.gray.gray = clampDiv(getOptNumber(ctx, fill, "gray", 100), 100);
            made = true;
        } else if (kind == "spot") {
            const std::string name = getOptString(ctx, fill, "name", "");
            if (!name.empty()) {
                if (sdk::CustomColorHandle h = findOrCreateSpotColor(s, name)) {
                    out.kind = sdk::color_kind::custom;
                    // The inverse of the tint in textPaintToJson. A tint of 30 is stored as 0.7
                    // and reads back as 30.
                    out.value.custom = {h, 1 - std::clamp(getOptNumber(ctx, fill, "tint", 100), 0.0, 100.0) /
                                                   100};
                    made = true;
                }
            }
        }
    }
    JS_FreeValue(ctx, fill);
    return made;
}

// Case is ignored, so the names alignmentName returns are accepted back. An unknown name leaves j
// as it was, which lets a caller keep its default.
bool alignmentFromName(const std::string& name, std::int32_t& j) {
    static const std::pair<const char*, std::int32_t> table[] = {
        {"left", 0},         {"l", 0},          {"center", 2},      {"c", 2},       {"middle", 2},
        {"right", 1},        {"r", 1},          {"justifyleft", 3}, {"justify", 3}, {"justifycenter", 5},
        {"justifyright", 4}, {"justifyfull", 6}};
    const std::string n = toLowerAscii(name);
    for (const auto& [k, v] : table)
        if (n == k) {
            j = v;
            return true;
        }
    return false;
}

// A code outside 1 to 6 is reported as "left", including 0, which is the code for left itself.
const char* alignmentName(std::int32_t j) {
    switch (j) {
    case 1:
        return "right";
    case 2:
        return "center";
    case 3:
        return "justifyLeft";
    case 4:
        return "justifyRight";
    case 5:
        return "justifyCenter";
    case 6:
        return "justifyFull";
    default:
        return "left";
    }
}

// Asks the host's own lookup first, as it avoids reading the names of every installed font. The
// list is scanned only when that finds nothing. Null means neither step matched.
sdk::FontKey resolveFontByName(const HostSuites* s, const std::string& name) {
    const auto* f = fontSuite(s);
    if (!f || name.empty()) return nullptr;
    if (f->FindFont)
        for (std::int16_t script :
             {std::int16_t(-2), std::int16_t(0), std::int16_t(25), std::int16_t(2), std::int16_t(1)}) {
            sdk::FontKey key = nullptr;
            if (f->FindFont(name.c_str(), 1, script, false, &key) == 0 && key) return key;
        }
    std::int32_t count = 0;
    if (!f->CountFonts || !f->IndexFontList || f->CountFonts(&count) != 0 || count <= 0) return nullptr;
    const std::string target = toLowerAscii(name);
    sdk::FontKey candidate = nullptr;
    // A match on a font's own name, in any of its forms, ends the scan at once. Fonts whose key
    // can't be read are passed over.
    for (std::int32_t i = 0; i < count; ++i) {
        sdk::FontKey key = nullptr;
        if (f->IndexFontList(i, &key) != 0 || !key) continue;
        if (toLowerAscii(fontBytes(f->GetFontName, key, 256)) == target) return key;
        if (toLowerAscii(fontBytes(f->GetUserFontName, key, 256)) == target) return key;
        if (toLowerAscii(fontBytes(f->GetUserFontUIName, key, 256)) == target) return key;
        if (f->GetUserFontUINameUnicode) {
            const std::string d = fontUnicode(f->GetUserFontUINameUnicode, key, true);
            // The exact comparison comes first; the lowercase one evens out ASCII case only.
            if (d == name || (!d.empty() && toLowerAscii(d) == target)) return key;
            const std::string p = fontUnicode(f->GetUserFontUINameUnicode, key, false);
            if (!p.empty() && toLowerAscii(p) == target) return key;
        }
        if (!candidate && f->GetFontFamilyUINameUnicode) {
            const std::string fam = fontUnicode(f->GetFontFamilyUINameUnicode, key, true);
            const std::string famPlain = fontUnicode(f->GetFontFamilyUINameUnicode, key, false);
            if ((!fam.empty() && (fam == name || toLowerAscii(fam) == target)) ||
                (!famPlain.empty() && toLowerAscii(famPlain) == target)) {
                // A match on the family alone is remembered rather than trusted straight away,
                // since a later font may carry the wanted name itself.
                candidate = key;
                const std::string style = toLowerAscii(fontBytes(f->GetFontStyleName, key, 128));
                if (style == "regular" || style == "normal" || style == "roman" || style == "book")
                    return key;
            }
        }
    }
    return candidate;
}

// Compares the text the frame holds with the part it shows: 120 in total and 90 shown means 30
// characters don't fit. If the engine throws midway, the values read so far are kept and the rest
// stay at their defaults.
TextFrameMeasure measureTextFrame(const HostSuites* s, ArtHandle frame) {
    TextFrameMeasure m;
    if (!frame || !textFrameSuite(s) || !ate::slots().frame) return m;
    try {
        ate::TextFrame f = ateFrameOf(s, frame);
        if (!f) return m;
        m.totalChars = f.textRange(true).size();
        m.shownChars = f.textRange(false).size();
        // Counting lines needs both line wrappers, so without them lineCount keeps its default
        // while the character counts still hold.
        if (ate::slots().lines && ate::slots().line) m.lineCount = f.countLines(10000);
    } catch (const ate::Exception&) {
    }
    return m;
}

// A refused suspension is tolerated, and the edits then run with reflow active. suspended_ records
// which case applies, so the destructor resumes only what was suspended.
StoryReflowPause::StoryReflowPause(const ate::Story& story) : story_(story) {
    try {
        story_.suspendReflow();
        suspended_ = true;
    } catch (const ate::Exception&) {
    }
}
StoryReflowPause::~StoryReflowPause() {
    if (!suspended_) return;
    // The destructor may run while another exception is unwinding, and one leaving it would end
    // the program, so it is stopped here.
    try {
        story_.resumeReflow();
    } catch (const ate::Exception&) {
    }
}

DocumentReflowPause::DocumentReflowPause(const HostSuites* s) : doc_(docSuite(s)) {
    // Suspends only if the resume function exists as well; otherwise the document would be left
    // with reflow off.
    if (doc_ && doc_->SuspendTextReflow && doc_->ResumeTextReflow)
        suspended_ = doc_->SuspendTextReflow() == 0;
}
DocumentReflowPause::~DocumentReflowPause() {
    // doc_ needs no test here, because suspended_ becomes true only after doc_ was found to be
    // set.
    if (suspended_) doc_->ResumeTextReflow();
}

} // namespace tesk::bridge
