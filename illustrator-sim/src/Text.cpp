// The text model: stories, their edits and their layout into frames.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "tesk/sim/Document.h"
#include "tesk/sim/Glyphs.h"

namespace tesk::sim {

namespace at = sdk::art_type;
namespace err = sdk::err;
namespace ca = char_attr;
namespace tk = sdk::text_kind;

// ---- Styles ------------------------------------------------------------------------------------------

bool sameColor(const sdk::Color& a, const sdk::Color& b) {
    // Colours of different kinds are unequal even if they would print alike. Past this test both
    // sides have the same kind, so the switch compares just the value member that kind uses, and
    // compares it exactly, without a tolerance.
    if (a.kind != b.kind) return false;
    const auto& x = a.value;
    const auto& y = b.value;
    switch (a.kind) {
    case sdk::color_kind::gray:
        return x.gray.gray == y.gray.gray;
    case sdk::color_kind::process:
        return x.process.cyan == y.process.cyan && x.process.magenta == y.process.magenta &&
               x.process.yellow == y.process.yellow && x.process.black == y.process.black;
    case sdk::color_kind::rgb:
        return x.rgb.red == y.rgb.red && x.rgb.green == y.rgb.green && x.rgb.blue == y.rgb.blue;
    case sdk::color_kind::custom:
        return x.custom.color == y.custom.color && x.custom.tint == y.custom.tint;
    case sdk::color_kind::gradient:
        return x.gradient.gradient == y.gradient.gradient;
    case sdk::color_kind::pattern:
        return x.pattern.pattern == y.pattern.pattern;
    default:
        // For a kind without a case above, having the same kind is enough to be equal.
        return true;
    }
}

bool sameStyle(const CharStyle& a, const CharStyle& b) {
    // The two masks must match first; after that, one mask serves for both sides.
    if (a.assigned != b.assigned) return false;
    const std::uint32_t m = a.assigned;
    // A value is compared only where its bit is set. Two styles that assign nothing but size 12
    // are the same even if their unassigned font fields differ, which lets intern share one
    // palette entry between them.
    return (!(m & ca::font) || a.font == b.font) && (!(m & ca::size) || a.size == b.size) &&
           (!(m & ca::hscale) || a.hscale == b.hscale) && (!(m & ca::vscale) || a.vscale == b.vscale) &&
           (!(m & ca::autoLeading) || a.autoLeading == b.autoLeading) &&
           (!(m & ca::leading) || a.leading == b.leading) &&
           (!(m & ca::tracking) || a.tracking == b.tracking) &&
           (!(m & ca::fillColor) || sameColor(a.fill, b.fill)) &&
           (!(m & ca::fillOn) || a.fillOn == b.fillOn) && (!(m & ca::strokeOn) || a.strokeOn == b.strokeOn) &&
           (!(m & ca::strokeColor) || sameColor(a.stroke, b.stroke)) &&
           (!(m & ca::fillOverprint) || a.fillOverprint == b.fillOverprint) &&
           (!(m & ca::strokeOverprint) || a.strokeOverprint == b.strokeOverprint);
}

CharStyle overlayStyle(const CharStyle& base, const CharStyle& local) {
    CharStyle e = base;
    // With a base that assigns font and size and a local that assigns size and tracking, the
    // result keeps the base's font, takes size and tracking from the local, and has all three bits
    // set.
    const std::uint32_t m = local.assigned;
    if (m & ca::font) e.font = local.font;
    if (m & ca::size) e.size = local.size;
    if (m & ca::hscale) e.hscale = local.hscale;
    if (m & ca::vscale) e.vscale = local.vscale;
    if (m & ca::autoLeading) e.autoLeading = local.autoLeading;
    if (m & ca::leading) e.leading = local.leading;
    if (m & ca::tracking) e.tracking = local.tracking;
    if (m & ca::fillColor) e.fill = local.fill;
    if (m & ca::fillOn) e.fillOn = local.fillOn;
    if (m & ca::strokeOn) e.strokeOn = local.strokeOn;
    if (m & ca::strokeColor) e.stroke = local.stroke;
    if (m & ca::fillOverprint) e.fillOverprint = local.fillOverprint;
    if (m & ca::strokeOverprint) e.strokeOverprint = local.strokeOverprint;
    e.assigned |= m;
    return e;
}

CharStyle effectiveStyle(const CharStyle& local, const CharStyle& d) {
    CharStyle e = overlayStyle(d, local);
    // The full mask is set whatever the two inputs assigned, so the result can be read without
    // checking bits.
    e.assigned = ca::all;
    return e;
}

CharStyle defaultCharStyle(Id font) {
    CharStyle s;
    s.assigned = ca::all;
    s.font = font;
    s.fill.kind = sdk::color_kind::gray;
    // A gray value of 1.0 is black. The stroke gets the same colour below, but strokeOn keeps its
    // initial false, so no stroke shows until a style turns it on.
    s.fill.value.gray.gray = 1.0;
    s.stroke.kind = sdk::color_kind::gray;
    s.stroke.value.gray.gray = 1.0;
    return s;
}

std::uint32_t TextStory::intern(const CharStyle& s) {
    // A linear search keeps the entries distinct under sameStyle. Existing entries are neither
    // moved nor removed here, so indices already stored in the style array stay valid when the
    // palette grows.
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (sameStyle(palette[i], s)) return static_cast<std::uint32_t>(i);
    palette.push_back(s);
    return static_cast<std::uint32_t>(palette.size() - 1);
}

std::pair<std::size_t, std::size_t> TextStory::paragraphOf(std::size_t unit) const {
    // The unit is clamped, so a position at or past the end gives the last paragraph. In "ab\rcd",
    // unit 2 (the return itself) gives {0, 3}, while units 3 and 5 both give {3, 5}.
    std::size_t b = std::min(unit, text.size());
    while (b > 0 && text[b - 1] != u'\r')
        --b;
    std::size_t e = std::min(unit, text.size());
    while (e < text.size() && text[e] != u'\r')
        ++e;
    // The carriage return belongs to the paragraph it ends; the last paragraph may have none.
    if (e < text.size()) ++e;
    return {b, e};
}

// ---- Metrics -------------------------------------------------------------------------------------------

bool isWide(char32_t cp) {
    // The ranges include both ends; U+4E2D, for example, falls into the second. The answer serves
    // twice: as the full-em fallback in advanceOf and as a permitted line break after the
    // character in layoutFrameInto.
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

double advanceOf(char32_t cp, const CharStyle& e) {
    // Line ends take no room and get no tracking either.
    if (cp == U'\r' || cp == U'\n') return 0;
    // The drawing font's own advance, so proportional letters sit as the font spaces them;
    // fixed ems only where no font file draws the character (made-up font lists).
    double adv = 0;
    // A tab never asks the font: it is two ems wide. At size 12 and scale 1 the fallbacks are 24
    // for a tab, 12 for a wide character and 6 for another one.
    if (cp == U'\t' || !drawingAdvance(cp, e, &adv))
        adv = (cp == U'\t' ? 2.0 : isWide(cp) ? 1.0 : 0.5) * e.size * e.hscale;
    // Tracking counts thousandths of the size: 50 at size 12 adds 0.6. A negative value pulls
    // characters together.
    return adv + e.tracking / 1000.0 * e.size;
}

namespace {

// Reads the code point at unit i, which must lie inside the text, and sets len to the units it
// takes, so that callers can step by it.
char32_t codePointAt(const std::u16string& t, std::size_t i, std::size_t* len) {
    const char16_t u = t[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
        *len = 2;
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(t[i + 1]) - 0xDC00);
    }
    *len = 1;
    // A surrogate without its partner comes back unchanged with length 1; utf16ToUtf8 replaces it
    // afterwards.
    return u;
}

// Automatic leading ignores the stored leading value: size 12 gives 14.4.
double leadingOf(const CharStyle& e) {
    return e.autoLeading ? e.size * 1.2 : e.leading;
}

} // namespace

std::u16string utf8ToUtf16(const std::string& s) {
    std::u16string out;
    // The UTF-16 result never has more units than the input has bytes, since four bytes become at
    // most two units, so this one reservation is enough.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // These two initial values are the outcome for a malformed byte: one replacement
        // character, and the scan goes on at the very next byte. A cut-off E2 82 therefore yields
        // two of them.
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            // The high bits of the lead byte give the sequence length. Zero marks a byte that
            // cannot start a sequence, such as a stray continuation byte.
            const std::size_t need = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            // The length is checked before any continuation byte is read, so the loop below stays
            // inside the string.
            bool ok = need && i + need <= s.size();
            for (std::size_t k = 1; ok && k < need; ++k)
                ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            if (ok) {
                // The lead byte keeps its payload bits and each further byte adds six: E2 82 AC
                // gives 2, then 0x82, then 0x20AC.
                cp = need == 2 ? c & 0x1F : need == 3 ? c & 0x0F : c & 0x07;
                for (std::size_t k = 1; k < need; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
                len = need;
                // Overlong forms, values past U+10FFFF and encoded surrogates are well shaped but
                // not allowed. Since len is already set, the whole sequence becomes a single
                // U+FFFD: C0 80 gives one, not two.
                if ((need == 2 && cp < 0x80) || (need == 3 && cp < 0x800) || (need == 4 && cp < 0x10000) ||
                    cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    cp = 0xFFFD;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper bits give D83D and its lower ten bits
            // DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Surrogates are not filtered here, so the caller must replace them first, as utf16ToUtf8 does.
std::string utf8Of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC takes this branch and becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& t) {
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size();) {
        std::size_t len = 1;
        char32_t cp = codePointAt(t, i, &len);
        // Proper pairs were already joined by codePointAt, so what is still in the surrogate range
        // is unpaired.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        i += len;
        out += utf8Of(cp);
    }
    return out;
}

// ---- Stories in the document ------------------------------------------------------------------------

const TextStory* Document::findStory(Id id) const {
    auto it = state_.stories.find(id);
    return it == state_.stories.end() ? nullptr : &it->second;
}

// Gives the story's position in the document's story order, or -1 when it is not listed.
std::int32_t Document::storyIndex(Id story) const {
    const auto& o = state_.storyOrder;
    auto it = std::find(o.begin(), o.end(), story);
    return it == o.end() ? -1 : static_cast<std::int32_t>(it - o.begin());
}

TextStory& Document::editStory(Id story) {
    // The change is announced before the reference is taken. The edits below run their checks
    // first, so a rejected call announces nothing.
    willChange(false);
    // at() throws for an unknown id, so the story must exist by now.
    return state_.stories.at(story);
}

void Document::syncFrameTexts(Id storyId) {
    const TextStory* s = findStory(storyId);
    if (!s) return;
    // Default names show the story's first characters (dumps read the story itself).
    const std::string head = utf16ToUtf8(s->text.substr(0, std::min<std::size_t>(s->text.size(), 64)));
    // Each frame of the thread gets the same head, whichever part of the story it shows. Edits
    // that alter the text or the thread call this at the end.
    for (Id f : s->frames)
        if (ArtNode* n = artMut(f)) n->text = head;
}

Err Document::insertText(Id storyId, std::size_t at, const std::u16string& units, std::int64_t inheritFrom) {
    const TextStory* s0 = findStory(storyId);
    if (!s0 || at > s0->text.size()) return err::bad_parameter;
    // The index refers to the text before the insertion. A negative value asks for the empty-story
    // attributes, and in an empty story only a negative value passes this test.
    if (inheritFrom >= static_cast<std::int64_t>(s0->text.size())) return err::bad_parameter;
    // Inserting nothing succeeds without announcing a change.
    if (units.empty()) return err::none;
    TextStory& s = editStory(storyId);
    const bool fromEmpty = inheritFrom < 0 || s.text.empty();
    // Style and justification are copied out before the inserts below, which shift the units and
    // may reallocate the arrays.
    const std::uint32_t style = fromEmpty ? s.emptyStyle : s.style[static_cast<std::size_t>(inheritFrom)];
    const std::int8_t just =
        fromEmpty ? s.emptyJustification : s.justification[static_cast<std::size_t>(inheritFrom)];
    // Text, style and justification run in parallel, one entry per UTF-16 unit, so all three must
    // grow at the same place by the same count.
    s.text.insert(at, units);
    s.style.insert(s.style.begin() + static_cast<std::ptrdiff_t>(at), units.size(), style);
    s.justification.insert(s.justification.begin() + static_cast<std::ptrdiff_t>(at), units.size(), just);
    syncFrameTexts(storyId);
    return err::none;
}

Err Document::removeText(Id storyId, std::size_t begin, std::size_t end) {
    const TextStory* s0 = findStory(storyId);
    if (!s0 || begin > end || end > s0->text.size()) return err::bad_parameter;
    if (begin == end) return err::none;
    TextStory& s = editStory(storyId);
    if (begin == 0 && end == s.text.size()) {
        // When the whole story goes, the first unit's attributes are kept, so text inserted later
        // looks like what was there. This must happen before the arrays are erased.
        s.emptyStyle = s.style[0];
        s.emptyJustification = s.justification[0];
    }
    s.text.erase(begin, end - begin);
    s.style.erase(s.style.begin() + static_cast<std::ptrdiff_t>(begin),
                  s.style.begin() + static_cast<std::ptrdiff_t>(end));
    s.justification.erase(s.justification.begin() + static_cast<std::ptrdiff_t>(begin),
                          s.justification.begin() + static_cast<std::ptrdiff_t>(end));
    // Two paragraphs joined by removing a break take the first one's attributes.
    if (begin > 0 && begin < s.text.size()) {
        // In "ab\rcd", removing [2, 3) leaves "abcd"; the joined paragraph is [0, 4) and takes the
        // justification of "a". With begin at 0 no earlier paragraph remains to take over, and at
        // the end of the text nothing follows to be joined.
        const auto [pb, pe] = s.paragraphOf(begin);
        std::fill(s.justification.begin() + static_cast<std::ptrdiff_t>(pb),
                  s.justification.begin() + static_cast<std::ptrdiff_t>(pe), s.justification[pb]);
    }
    syncFrameTexts(storyId);
    return err::none;
}

Err Document::setCharStyle(Id storyId, std::size_t begin, std::size_t end, const CharStyle& local) {
    const TextStory* s0 = findStory(storyId);
    if (!s0 || begin > end || end > s0->text.size()) return err::bad_parameter;
    TextStory& s = editStory(storyId);
    // The new style replaces the units' local style completely: attributes it does not assign fall
    // back to the defaults. addCharStyle keeps them instead.
    const std::uint32_t idx = s.intern(local);
    // An empty story has no units to fill, so the style is remembered for the next insertion.
    if (s.text.empty()) s.emptyStyle = idx;
    std::fill(s.style.begin() + static_cast<std::ptrdiff_t>(begin),
              s.style.begin() + static_cast<std::ptrdiff_t>(end), idx);
    return err::none;
}

Err Document::addCharStyle(Id storyId, std::size_t begin, std::size_t end, const CharStyle& local) {
    const TextStory* s0 = findStory(storyId);
    if (!s0 || begin > end || end > s0->text.size()) return err::bad_parameter;
    TextStory& s = editStory(storyId);
    // The merged style is returned by value, so intern may grow the palette without leaving a
    // reference into its old storage.
    auto over = [&](const CharStyle& c) { return overlayStyle(c, local); };
    if (s.text.empty()) s.emptyStyle = s.intern(over(s.palette[s.emptyStyle]));
    std::unordered_map<std::uint32_t, std::uint32_t> done; // old palette index to merged one
    // Units in the range may have different styles, and each keeps what the new one does not
    // assign. The map makes every old palette index merge once, however many units use it.
    for (std::size_t i = begin; i < end; ++i) {
        auto it = done.find(s.style[i]);
        if (it == done.end()) it = done.emplace(s.style[i], s.intern(over(s.palette[s.style[i]]))).first;
        s.style[i] = it->second;
    }
    return err::none;
}

Err Document::setJustification(Id storyId, std::size_t begin, std::size_t end, std::int8_t value) {
    const TextStory* s0 = findStory(storyId);
    if (!s0 || begin > end || end > s0->text.size()) return err::bad_parameter;
    TextStory& s = editStory(storyId);
    if (s.text.empty()) {
        s.emptyJustification = value;
        return err::none;
    }
    // Justification belongs to whole paragraphs, so the range is widened to their bounds. In
    // "ab\rcd\ref", the range [1, 4) sets units 0 to 5.
    const std::size_t pb = s.paragraphOf(begin).first;
    // The last unit inside the range is looked up, not end itself: a range that stops just past a
    // carriage return would otherwise take in the next paragraph.
    const std::size_t pe = s.paragraphOf(end > begin ? end - 1 : begin).second;
    std::fill(s.justification.begin() + static_cast<std::ptrdiff_t>(pb),
              s.justification.begin() + static_cast<std::ptrdiff_t>(pe), value);
    return err::none;
}

Err Document::setStoryRuns(Id frame, const std::vector<std::pair<std::u16string, CharStyle>>& runs) {
    const ArtNode* n = findArt(frame);
    if (!n || n->type != at::text_frame || !findStory(n->story)) return err::bad_parameter;
    const Id id = n->story;
    // The story is shared by its thread, so this replaces the text of every frame in it, not just
    // of the one given.
    TextStory& s = editStory(id);
    s.text.clear();
    s.style.clear();
    s.justification.clear();
    // The palette starts again with entry 0, the style that assigns nothing; a run without local
    // attributes interns to it.
    s.palette.assign(1, CharStyle{});
    for (const auto& [units, style] : runs) {
        const std::uint32_t idx = s.intern(style);
        s.text += units;
        s.style.insert(s.style.end(), units.size(), idx);
        s.justification.insert(s.justification.end(), units.size(), -1);
    }
    syncFrameTexts(id);
    return err::none;
}

Err Document::setText(Id id, const std::string& text) {
    const ArtNode* n = findArt(id);
    if (!n || n->type != at::text_frame) return err::bad_parameter;
    // One run with nothing assigned: the text takes the document's defaults throughout.
    return setStoryRuns(id, {{utf8ToUtf16(text), CharStyle{}}});
}

Err Document::threadFrames(Id first, Id next) {
    const ArtNode* a = findArt(first);
    const ArtNode* b = findArt(next);
    // Frames that already share a story cannot be threaded again, which also rejects passing the
    // same frame twice.
    if (!a || !b || a->type != at::text_frame || b->type != at::text_frame || a->story == b->story)
        return err::bad_parameter;
    if (a->textKind == tk::point || b->textKind == tk::point) return err::bad_parameter;
    const Id into = a->story;
    const Id from = b->story;
    // Works on a copy, because the source story is erased further down.
    TextStory moved = *findStory(from);
    TextStory& s = editStory(into);
    // The moved palette is appended as it stands, so the moved indices shift by the old size: with
    // three entries before, index 2 becomes 5. Duplicate entries are possible and do no harm.
    const std::size_t base = s.palette.size();
    s.palette.insert(s.palette.end(), moved.palette.begin(), moved.palette.end());
    s.text += moved.text;
    for (std::uint32_t st : moved.style)
        s.style.push_back(static_cast<std::uint32_t>(base + st));
    s.justification.insert(s.justification.end(), moved.justification.begin(), moved.justification.end());
    for (Id f : moved.frames) {
        s.frames.push_back(f);
        // Each moved frame must point to the joined story before the old one is erased.
        state_.art.at(f).story = into;
    }
    state_.stories.erase(from);
    std::erase(state_.storyOrder, from);
    syncFrameTexts(into);
    return err::none;
}

Err Document::setReflowSuspended(Id story, bool suspend) {
    if (!findStory(story)) return err::bad_parameter;
    // Reflow state is not part of the document's history.
    TextStory& s = state_.stories.at(story);
    // Suspensions nest: the count must return to zero, and a resume without a matching suspend is
    // an error. The document-wide counter below ignores such a resume silently.
    if (suspend)
        ++s.reflowSuspended;
    else if (s.reflowSuspended > 0)
        --s.reflowSuspended;
    else
        return err::cant_happen;
    return err::none;
}

void Document::setDocumentReflowSuspended(bool suspend) {
    if (suspend)
        ++state_.textReflowSuspended;
    else if (state_.textReflowSuspended > 0)
        --state_.textReflowSuspended;
}

// ---- Frames -----------------------------------------------------------------------------------------------

Err Document::newPointText(std::int16_t order, Id reference, std::int16_t orientation, RealPoint anchor,
                           Id* out) {
    // The anchor goes straight into the matrix, so infinities and NaN are refused before any art
    // is created.
    if (!std::isfinite(anchor.h) || !std::isfinite(anchor.v)) return err::bad_parameter;
    Id id = 0;
    if (Err e = newArt(at::text_frame, order, reference, &id)) return e;
    ArtNode& n = editArt(id);
    n.textKind = tk::point;
    n.orientation = orientation ? sdk::text_orientation::vertical : sdk::text_orientation::horizontal;
    n.baseRect = {0, 0, 0, 0};
    // No scaling or rotation, just a move to the anchor; the layout of point text starts at the
    // origin of these coordinates.
    n.matrix = {1, 0, 0, 1, anchor.h, anchor.v};
    *out = id;
    return err::none;
}

Err Document::newInPathText(std::int16_t order, Id reference, std::int16_t orientation, Id path, Id baseFrame,
                            bool append, Id* out) {
    const ArtNode* p = findArt(path);
    // A path can contain one frame at most, so one that is already a container is refused.
    if (!p || !isValidArt(path, false) || p->type != at::path || p->containerOf) return err::bad_art;
    const ArtNode* base = baseFrame ? findArt(baseFrame) : nullptr;
    if (baseFrame && (!base || base->type != at::text_frame || base->textKind == tk::point))
        return err::bad_parameter;
    Id id = 0;
    // The path is about to leave the tree, so it cannot serve as the reference for placing the
    // frame.
    if (Err e = newArt(at::text_frame, order, reference == path ? 0 : reference, &id)) return e;
    // The parent is read before detaching, because its selection state is refreshed once the path
    // has left it.
    const Id oldParent = findArt(path)->parent;
    detach(path);
    if (oldParent) refreshSelectionFrom(oldParent);
    ArtNode& c = editArt(path);
    c.containerOf = id;
    c.selected = false;
    ArtNode& n = editArt(id);
    n.textKind = tk::in_path;
    n.orientation = orientation ? sdk::text_orientation::vertical : sdk::text_orientation::horizontal;
    n.containerPath = path;
    n.baseRect = {0, 0, 0, 0};
    if (base) {
        const Id storyId = base->story;
        TextStory& s = editStory(storyId);
        // The new frame came with a story of its own, which is dropped as it joins the base
        // frame's. Both erasures read the old id from the frame, so they must precede the
        // assignment of storyId.
        state_.stories.erase(state_.art.at(id).story);
        std::erase(state_.storyOrder, state_.art.at(id).story);
        auto it = std::find(s.frames.begin(), s.frames.end(), baseFrame);
        // With the thread {A, B} and base A, appending gives {A, new, B}; otherwise the result is
        // {new, A, B}.
        s.frames.insert(append ? it + 1 : it, id);
        state_.art.at(id).story = storyId;
        syncFrameTexts(storyId);
    }
    *out = id;
    return err::none;
}

// Fills lines from start until the text or the frame ends. Point text breaks at carriage returns
// alone; area text also wraps at the container's width and stops at its height.
void Document::layoutFrameInto(const ArtNode& frame, const TextStory& s, std::int32_t start,
                               FrameLayout& out) const {
    out.start = start;
    out.lines.clear();
    const CharStyle defaults = textDefaults();
    const std::size_t n = s.text.size();
    std::size_t pos =
        static_cast<std::size_t>(std::clamp<std::int32_t>(start, 0, static_cast<std::int32_t>(n)));
    const bool point = frame.textKind == tk::point;
    double width = 0, height = 0;
    if (!point) {
        std::optional<RealRect> box;
        if (frame.containerPath) {
            if (const ArtNode* c = findArt(frame.containerPath)) box = pathBounds(c->segments, c->closed);
        } else {
            box = transformedBounds(frame.baseRect, frame.matrix);
        }
        // Without bounds the box is empty, so text of ordinary size finds no room and the frame
        // shows nothing.
        out.box = box ? normalised(*box) : RealRect{0, 0, 0, 0};
        out.area = true;
        width = out.box.right - out.box.left;
        height = out.box.top - out.box.bottom;
    }
    double baseline = 0;
    while (pos < n) {
        TextLine line;
        line.start = static_cast<std::int32_t>(pos);
        double w = 0, lead = 0, asc = 0, desc = 0;
        std::size_t i = pos, lastBreak = 0;
        bool ended = false;
        while (i < n) {
            std::size_t len = 1;
            const char32_t cp = codePointAt(s.text, i, &len);
            const CharStyle e = effectiveStyle(s.styleAt(i), defaults);
            // Metrics are gathered before the carriage return is tested, so an empty paragraph
            // still has the height of its return's style.
            lead = std::max(lead, leadingOf(e));
            asc = std::max(asc, 0.8 * e.size * e.vscale);
            desc = std::max(desc, 0.2 * e.size * e.vscale);
            if (cp == U'\r') {
                i += len;
                ended = true;
                break;
            }
            const double adv = advanceOf(cp, e);
            // The test i > pos lets the first character through even if it is too wide. Without it
            // a narrow container would give empty lines and the outer loop would never advance.
            if (!point && w + adv > width + 1e-9 && i > pos) {
                // Goes back to the last break, if the line has one; otherwise the word is split
                // here. With 6-point characters and a width of 40, "abc defg" overflows at "f" and
                // the line becomes "abc ".
                if (lastBreak > pos) i = lastBreak;
                break;
            }
            w += adv;
            i += len;
            // Taken after the step, so the blank, hyphen or wide character stays on the line it
            // ends.
            if (cp == U' ' || cp == U'\t' || cp == U'-' || isWide(cp)) lastBreak = i;
        }
        (void)ended;
        if (i < n && !ended && i > static_cast<std::size_t>(line.start)) {
            // The width of what stays on the line (a break moved back).
            w = 0;
            for (std::size_t k = static_cast<std::size_t>(line.start); k < i;) {
                std::size_t len = 1;
                const char32_t cp = codePointAt(s.text, k, &len);
                w += advanceOf(cp, effectiveStyle(s.styleAt(k), defaults));
                k += len;
            }
        }
        // Y points up, so baselines go down from the top. At 12 points with automatic leading,
        // area text has baselines at -9.6 and -24; point text starts at 0.
        baseline = out.lines.empty() ? (point ? 0 : -asc) : baseline - lead;
        // Leaves before pos moves on, so out.end stays at the first unit not shown and the next
        // frame can start there. For 12-point text the first line needs a height of 12, the second
        // 26.4.
        if (!point && -baseline + desc > height + 0.01) break;
        line.end = static_cast<std::int32_t>(i);
        line.baseline = baseline;
        line.width = w;
        line.ascent = asc;
        line.descent = desc;
        const std::int8_t j = s.justification[static_cast<std::size_t>(line.start)];
        // In a width of 100, a line of 60 has 40 left: centred it starts at 20, right-aligned at
        // 40. Point text has no width, so the line shifts left of the anchor by half or all of its
        // own width.
        const double room = point ? -w : width - w;
        line.x = j == sdk::justification::right || j == sdk::justification::justify_last_right     ? room
                 : j == sdk::justification::center || j == sdk::justification::justify_last_center ? room / 2
                 : point                                                                           ? 0
                                                                                                   : 0;
        if (point && !(j == 1 || j == 2 || j == 4 || j == 5)) line.x = 0;
        if (out.area) {
            // Only the stored line moves into document coordinates; the local baseline stays
            // relative to the top for the next line and the height test.
            line.x += out.box.left;
            line.baseline += out.box.top;
        }
        out.lines.push_back(line);
        pos = i;
    }
    out.end = static_cast<std::int32_t>(pos);
    out.rangeEnd = out.end;
}

std::vector<FrameLayout> Document::layoutStory(Id storyId) const {
    std::vector<FrameLayout> out;
    const TextStory* s = findStory(storyId);
    if (!s) return out;
    std::int32_t pos = 0;
    for (Id f : s->frames) {
        const ArtNode* n = findArt(f);
        FrameLayout l;
        if (n) layoutFrameInto(*n, *s, pos, l);
        // Each frame starts where the one before stopped, so the thread has to be laid out in
        // order.
        pos = l.end;
        out.push_back(std::move(l));
    }
    // Text that fits nowhere counts towards the last frame: if two frames show 40 and 30 of 100
    // units, the second has end 70 and rangeEnd 100.
    if (!out.empty()) out.back().rangeEnd = static_cast<std::int32_t>(s->text.size());
    return out;
}

FrameLayout Document::layoutFrame(Id frame) const {
    const ArtNode* n = findArt(frame);
    if (!n) return {};
    const TextStory* s = findStory(n->story);
    if (!s) return {};
    // A single frame starts at 0. In a longer thread the start depends on the frames before, so
    // the whole story is laid out and one result picked.
    if (s->frames.size() == 1) {
        FrameLayout l;
        layoutFrameInto(*n, *s, 0, l);
        l.rangeEnd = static_cast<std::int32_t>(s->text.size());
        return l;
    }
    std::vector<FrameLayout> all = layoutStory(n->story);
    auto it = std::find(s->frames.begin(), s->frames.end(), frame);
    return it == s->frames.end() ? FrameLayout{} : all[static_cast<std::size_t>(it - s->frames.begin())];
}

std::pair<std::int32_t, std::int32_t> Document::frameRange(Id frame, bool includeOverflow) const {
    const ArtNode* n = findArt(frame);
    const TextStory* s = n ? findStory(n->story) : nullptr;
    if (!s) return {0, 0};
    const auto size = static_cast<std::int32_t>(s->text.size());
    // A frame of its own covers its whole story without any layout.
    if (s->frames.size() == 1 && includeOverflow) return {0, size};
    const FrameLayout l = layoutFrame(frame);
    return {l.start, includeOverflow ? l.rangeEnd : l.end};
}

std::optional<RealRect> Document::textBounds(const ArtNode& n) const {
    // Area text is as large as its container, whatever it holds; point text is measured from its
    // lines.
    if (n.textKind != tk::point) {
        if (n.containerPath) {
            const ArtNode* c = findArt(n.containerPath);
            return c ? pathBounds(c->segments, c->closed) : std::nullopt;
        }
        return transformedBounds(n.baseRect, n.matrix);
    }
    const FrameLayout l = layoutFrame(n.id);
    RealRect r{0, 0, 0, 0};
    if (l.lines.empty()) {
        const CharStyle d = textDefaults();
        // Empty point text still gets a position and a height: at the default 12 points, a box
        // without width from 9.6 above the baseline to 2.4 below.
        r = {0, 0.8 * d.size, 0, -0.2 * d.size};
    } else {
        bool first = true;
        for (const TextLine& line : l.lines) {
            const RealRect b{line.x, line.baseline + line.ascent, line.x + line.width,
                             line.baseline - line.descent};
            r = first ? b : unite(r, b);
            first = false;
        }
    }
    return transformedBounds(r, n.matrix);
}

void Document::growContainerToFit(Id frame) {
    const ArtNode* n = findArt(frame);
    if (!n || !n->containerPath) return;
    const TextStory* s = findStory(n->story);
    // A threaded frame is left alone, since its surplus text flows on to other frames.
    if (!s || s->frames.size() != 1) return;
    const ArtNode* c = findArt(n->containerPath);
    auto b = c ? pathBounds(c->segments, c->closed) : std::nullopt;
    if (!b) return;
    RealRect r = normalised(*b);
    for (int k = 0; k < 64; ++k) {
        const FrameLayout l = layoutFrame(frame);
        // Checked before the first change, so a container that already shows everything keeps its
        // path as drawn.
        if (l.end >= static_cast<std::int32_t>(s->text.size())) break;
        // The top stays and the bottom moves down by half the height, at least 12: a height of 10
        // grows to 22, 34, 51. The limit of 64 rounds ends the loop for text that never fits.
        r.bottom -= std::max(12.0, (r.top - r.bottom) * 0.5);
        // Growing replaces the container's outline by a rectangle, whatever its shape was.
        editArt(n->containerPath).segments = rectangleSegments(r);
        n = findArt(frame);
    }
}

Err Document::newRaster(Id reference, std::int16_t order, const RealRect& rect, std::int32_t width,
                        std::int32_t height, std::int16_t bytes, std::int16_t colorSpace,
                        std::vector<std::uint8_t> argb, Id* out) {
    // The buffer must match the dimensions exactly: 10 by 20 pixels of 4 bytes need 800. The
    // product is formed in size_t, so it is not limited to 32-bit signed arithmetic.
    if (width < 1 || height < 1 || bytes < 1 || bytes > 5 ||
        argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                           static_cast<std::size_t>(bytes))
        return err::bad_parameter;
    Id id = 0;
    if (Err e = newArt(at::raster, order, reference, &id)) return e;
    ArtNode& n = editArt(id);
    n.baseRect = normalised(rect);
    // The pixels are immutable and shared, so copying the node copies a pointer and not the
    // buffer.
    n.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(argb));
    n.pixelWidth = width;
    n.pixelHeight = height;
    n.pixelBytes = bytes;
    n.pixelColorSpace = colorSpace;
    *out = id;
    return err::none;
}

} // namespace tesk::sim
