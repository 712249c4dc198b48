// Text Frame, Font, AIATE Paint and Preference suites, and the twelve suites of the text engine.
//
// Text engine references are host objects kept in tables here; each Get hands out a new one
// that the caller releases. Story references are the story's identity, so every reference to
// one story compares equal.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SuiteCommon.h"
#include "tesk/sdk/ate_suites.h"
#include "tesk/sdk/text_suites.h"
#include "tesk/sim/Fonts.h"

namespace tesk::sim {
namespace {
using namespace suites;
namespace tk = sdk::text_kind;

// Each id holds what host.add returned for its suite and stays -1 until registerTextSuites has
// run. The entry functions pass their suite's id and their slot number to TESK_SIM_ENTRY, so a
// function moved to another suite or slot needs both changed.
int kText = -1, kFont = -1, kPaint = -1, kPref = -1;
int kRange = -1, kRanges = -1, kStory = -1, kChar = -1, kPara = -1, kAppPaint = -1, kAteFont = -1,
    kFrame = -1, kLine = -1, kLines = -1;

// ---- Reference tables ---------------------------------------------------------------------------------

struct RangeObj {
    // Half-open span in UTF-16 units of the story text. The offsets are kept as they were given
    // and do not move when the text is edited; span() fits them to the story each time they are
    // used.
    Id story = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
};
// Justification of a paragraph features object. When rangeUniformPara meets mixed paragraphs it
// clears assigned but leaves value at the first paragraph's setting, so value alone says nothing
// about uniformity.
struct ParaObj {
    bool assigned = false;
    std::int32_t value = 0;
};
// A list of lines taken at one moment, with a cursor. index runs from 0 to lines.size(), and index
// == lines.size() means the iteration is done.
struct LinesObj {
    std::vector<RangeObj> lines;
    std::size_t index = 0;
};

// Maps handles to host objects and keeps liveTextRefs in step: add raises it and a successful
// release lowers it, so the counter shows references a plug-in has not given back. Objects live in
// std::map nodes, so a pointer from find stays good while other entries are added or removed,
// until its own entry is released.
template <class T> struct Table {
    std::map<Id, T> items;
    // The id comes from newId and doubles as the handle value. Each add needs one matching
    // release.
    Id add(T v) {
        const Id id = newId();
        items.emplace(id, std::move(v));
        ++app().mutableCounters().liveTextRefs;
        return id;
    }
    // Null for a handle this table does not hold, such as one already released. Callers turn that
    // into bad_parameter.
    T* find(const void* h) {
        auto it = items.find(idOf(h));
        return it == items.end() ? nullptr : &it->second;
    }
    // The counter drops only if an entry was really erased, so releasing the same handle twice
    // gives bad_parameter the second time and leaves the count right.
    Err release(const void* h) {
        if (!items.erase(idOf(h))) return err::bad_parameter;
        --app().mutableCounters().liveTextRefs;
        return err::none;
    }
};

Table<RangeObj> g_ranges;
Table<CharStyle> g_chars;
Table<ParaObj> g_paras;
Table<sdk::Color> g_paints;
Table<std::uint64_t> g_fonts; // 0: a null font
// Holds the art id and not an ArtNode pointer, so a reference may outlive its frame; frameOfRef
// looks the art up again on each use.
Table<Id> g_frames;           // the frame art
Table<LinesObj> g_lines;
// Lines handed out by linesItem, each a copy of its range, so a line remains usable after its
// iterator is released.
Table<RangeObj> g_line;
// Number of open references per story. A story handle is the story's own id, so several references
// share one key and have to be counted here; a Table would give each a different handle.
std::map<Id, int> g_storyRefs;

template <class H> H hand(Id id) {
    return handleOf<H>(id);
}

// Returns the same handle each time for one story and adds one to its count. Two calls need two
// storyRelease calls.
sdk::StoryRef storyRef(Id story) {
    ++g_storyRefs[story];
    ++app().mutableCounters().liveTextRefs;
    return handleOf<sdk::StoryRef>(story);
}

// Looks the story up afresh, since the document may have been switched or the story removed after
// the range was made. Null covers both cases.
const TextStory* storyOf(const RangeObj& r) {
    Document* d = doc();
    return d ? d->findStory(r.story) : nullptr;
}

// The range clamped to its story as it is now.
bool span(const RangeObj& r, std::size_t& b, std::size_t& e) {
    // False only when the story cannot be found. With a story now 6 units long, 4..10 becomes 4..6
    // and 8..10 becomes 6..6. The end is clamped from b upwards, so e >= b holds for every caller
    // and e - b cannot wrap around.
    const TextStory* s = storyOf(r);
    if (!s) return false;
    const auto n = static_cast<std::int32_t>(s->text.size());
    b = static_cast<std::size_t>(std::clamp(r.start, 0, n));
    e = static_cast<std::size_t>(std::clamp(r.end, static_cast<std::int32_t>(b), n));
    return true;
}

// Stores the offsets without checking them and hands out a new reference. The callers own the
// range check, or rely on span() later.
sdk::TextRangeRef newRange(Id story, std::int32_t start, std::int32_t end) {
    return hand<sdk::TextRangeRef>(g_ranges.add({story, start, end}));
}

// ---- Text Frame suite ------------------------------------------------------------------------------------

const ArtNode* frameArt(Document* d, sdk::ArtHandle h) {
    // Null both for art that is not live in the current document and for live art of another type;
    // the frame getters answer bad_art in either case.
    const ArtNode* n = liveArt(d, h);
    return n && n->type == sdk::art_type::text_frame ? n : nullptr;
}

Err createOutline(sdk::ArtHandle frame, sdk::ArtHandle* outline) {
    TESK_SIM_ENTRY_ART(kText, 0, frame);
    if (!outline) return err::bad_parameter;
    *outline = nullptr;
    // Only liveness is tested here, not that the art is a text frame; that case goes to
    // Document::createOutline, whose error code is returned as it is.
    Document* d = doc();
    if (!liveArt(d, frame)) return err::bad_art;
    // Comes after the argument checks, so a bad handle is reported as such even when changes are
    // not allowed, and before the first call that alters the document. The other editing entries
    // keep the same order.
    if (!mayChange("CreateOutline")) return err::no_transaction;
    Id id = 0;
    if (Err e = d->createOutline(idOf(frame), &id)) return e;
    *outline = handleOf<sdk::ArtHandle>(id);
    return err::none;
}

Err newPointText(std::int16_t order, sdk::ArtHandle ref, std::int16_t orientation, sdk::RealPoint anchor,
                 sdk::ArtHandle* frame) {
    TESK_SIM_ENTRY(kText, 1);
    // The output is cleared before anything else can fail, so on an error the caller reads null
    // and not a stale handle.
    if (!frame) return err::bad_parameter;
    *frame = nullptr;
    Document* d = doc();
    if (!d) return err::cant_happen;
    if (!mayChange("NewPointText")) return err::no_transaction;
    Id id = 0;
    if (Err e = d->newPointText(order, idOf(ref), orientation, anchor, &id)) return e;
    *frame = handleOf<sdk::ArtHandle>(id);
    return err::none;
}

Err newInPathText(std::int16_t order, sdk::ArtHandle ref, std::int16_t orientation, sdk::ArtHandle path,
                  sdk::ArtHandle base, bool append, sdk::ArtHandle* frame) {
    TESK_SIM_ENTRY_ART(kText, 2, path);
    if (!frame) return err::bad_parameter;
    *frame = nullptr;
    Document* d = doc();
    if (!d) return err::cant_happen;
    // Only the path is checked here. ref and base are passed on as ids for the document to judge.
    if (!liveArt(d, path)) return err::bad_art;
    if (!mayChange("NewInPathText")) return err::no_transaction;
    Id id = 0;
    if (Err e = d->newInPathText(order, idOf(ref), orientation, idOf(path), idOf(base), append, &id))
        return e;
    // The preference that getBoolPref and putBoolPref reach as prefix "text" and name
    // "autoSizing".
    auto& prefs = app().booleanPreferences();
    // count comes first because operator[] on a missing key would insert a false entry, and
    // getBoolPref would then find a value where it should answer not_found. The container is grown
    // before the handle is given out, so the caller sees the frame at its final size.
    if (prefs.count("text/autoSizing") && prefs["text/autoSizing"]) d->growContainerToFit(id);
    *frame = handleOf<sdk::ArtHandle>(id);
    return err::none;
}

Err textType(sdk::ArtHandle frame, std::int16_t* kind) {
    TESK_SIM_ENTRY_ART(kText, 3, frame);
    const ArtNode* n = frameArt(doc(), frame);
    // A bad frame takes precedence: bad_art if the frame is not usable, bad_parameter if only the
    // output pointer is null. The getters below repeat this test.
    if (!n || !kind) return n ? err::bad_parameter : err::bad_art;
    *kind = n->textKind;
    return err::none;
}

Err textOrientation(sdk::ArtHandle frame, std::int16_t* o) {
    TESK_SIM_ENTRY_ART(kText, 4, frame);
    const ArtNode* n = frameArt(doc(), frame);
    if (!n || !o) return n ? err::bad_parameter : err::bad_art;
    *o = n->orientation;
    return err::none;
}

Err pathObject(sdk::ArtHandle frame, sdk::ArtHandle* path) {
    TESK_SIM_ENTRY_ART(kText, 5, frame);
    if (!path) return err::bad_parameter;
    *path = nullptr;
    const ArtNode* n = frameArt(doc(), frame);
    if (!n) return err::bad_art;
    // A frame with no container path has nothing to return; *path is already null at this point.
    if (!n->containerPath) return err::bad_parameter;
    *path = handleOf<sdk::ArtHandle>(n->containerPath);
    return err::none;
}

Err ateTextRange(sdk::ArtHandle frame, sdk::TextRangeRef* range) {
    TESK_SIM_ENTRY_ART(kText, 6, frame);
    if (!range) return err::bad_parameter;
    *range = nullptr;
    Document* d = doc();
    const ArtNode* n = frameArt(d, frame);
    if (!n) return err::bad_art;
    // true is the flag that the text engine's frameRange leaves to its caller as overflow; here it
    // is fixed. The offsets are positions in the story, not in the frame, so a later frame of a
    // linked story need not start at 0.
    const auto [b, e] = d->frameRange(n->id, true);
    *range = newRange(n->story, b, e);
    return err::none;
}

Err ateTextFrame(sdk::ArtHandle frame, sdk::TextFrameRef* out) {
    TESK_SIM_ENTRY_ART(kText, 7, frame);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    const ArtNode* n = frameArt(doc(), frame);
    // A new reference per call, which the caller gives back through the text frame suite's
    // Release.
    if (!n) return err::bad_art;
    *out = hand<sdk::TextFrameRef>(g_frames.add(n->id));
    return err::none;
}

Err storyIndex(sdk::ArtHandle frame, std::int32_t* index) {
    TESK_SIM_ENTRY_ART(kText, 8, frame);
    Document* d = doc();
    const ArtNode* n = frameArt(d, frame);
    if (!n || !index) return n ? err::bad_parameter : err::bad_art;
    *index = d->storyIndex(n->story);
    return err::none;
}

Err frameIndex(sdk::ArtHandle frame, std::int32_t* index) {
    TESK_SIM_ENTRY_ART(kText, 9, frame);
    Document* d = doc();
    const ArtNode* n = frameArt(d, frame);
    if (!n || !index) return n ? err::bad_parameter : err::bad_art;
    const TextStory* s = d->findStory(n->story);
    // The position of this frame in the story's chain. If the story is missing, the empty iterator
    // is only a placeholder of the right type and is not read, since the next line then reports 0.
    auto it = s ? std::find(s->frames.begin(), s->frames.end(), n->id) : std::vector<Id>::const_iterator{};
    *index = s ? static_cast<std::int32_t>(it - s->frames.begin()) : 0;
    return err::none;
}

Err linkedText(sdk::ArtHandle frame, bool* linked) {
    TESK_SIM_ENTRY_ART(kText, 10, frame);
    Document* d = doc();
    const ArtNode* n = frameArt(d, frame);
    if (!n || !linked) return n ? err::bad_parameter : err::bad_art;
    // A story counts as linked once it runs through two or more frames; a story that cannot be
    // found reports false.
    const TextStory* s = d->findStory(n->story);
    *linked = s && s->frames.size() > 1;
    return err::none;
}

// ---- Text range ----------------------------------------------------------------------------------------

Err rangeRelease(sdk::TextRangeRef r) {
    TESK_SIM_ENTRY(kRange, 0);
    return g_ranges.release(r);
}

// One body for GetSize, GetStart and GetEnd, told apart by slot 1, 2 and 3. The numbers are those
// of the clamped range: for 2..9 on a story of 6 units they are 4, 2 and 6.
template <int Slot> Err rangeNumber(sdk::TextRangeRef r, std::int32_t* out) {
    TESK_SIM_ENTRY(kRange, Slot);
    RangeObj* o = g_ranges.find(r);
    std::size_t b = 0, e = 0;
    if (!o || !out || !span(*o, b, e)) return err::bad_parameter;
    *out = Slot == 1   ? static_cast<std::int32_t>(e - b)
           : Slot == 2 ? static_cast<std::int32_t>(b)
                       : static_cast<std::int32_t>(e);
    return err::none;
}

Err rangeStory(sdk::TextRangeRef r, sdk::StoryRef* story) {
    TESK_SIM_ENTRY(kRange, 4);
    RangeObj* o = g_ranges.find(r);
    // The story must still exist, as a reference counted for a missing one would be of no use to
    // the caller. The returned reference is released separately from the range.
    if (!o || !story || !storyOf(*o)) return err::bad_parameter;
    *story = storyRef(o->story);
    return err::none;
}

Err rangeContents(sdk::TextRangeRef r, char16_t* buffer, std::int32_t capacity, std::int32_t* read) {
    TESK_SIM_ENTRY(kRange, 5);
    RangeObj* o = g_ranges.find(r);
    std::size_t b = 0, e = 0;
    // A null buffer is accepted together with capacity 0; the call then succeeds with *read = 0.
    if (!o || !read || capacity < 0 || (!buffer && capacity > 0) || !span(*o, b, e))
        return err::bad_parameter;
    // Copies as much as fits and adds no terminator, so the caller must go by *read. With 10 units
    // in the range and a capacity of 4, four units are written and *read is 4, with no error for
    // the rest.
    const std::size_t n = std::min(e - b, static_cast<std::size_t>(capacity));
    // Skipped for zero units because buffer may then be null, which memcpy does not permit even
    // for a length of 0.
    if (n) std::memcpy(buffer, storyOf(*o)->text.data() + b, n * sizeof(char16_t));
    *read = static_cast<std::int32_t>(n);
    return err::none;
}

// Inserts at the clamped start or end. The range object keeps its old offsets: after three units
// are inserted before 2..5, it still says 2..5 and so covers the new text, not the old.
template <bool Before> Err rangeInsert(sdk::TextRangeRef r, const char16_t* units, std::int32_t count) {
    TESK_SIM_ENTRY(kRange, Before ? 6 : 7);
    RangeObj* o = g_ranges.find(r);
    std::size_t b = 0, e = 0;
    if (!o || count < 0 || (!units && count > 0) || !span(*o, b, e)) return err::bad_parameter;
    if (!mayChange(Before ? "InsertBefore" : "InsertAfter")) return err::no_transaction;
    const TextStory* s = storyOf(*o);
    // Index of the existing unit passed along as the style source. In 6 units with range 2..4,
    // InsertBefore gives 2 and InsertAfter gives 3, the nearest unit inside the range. At the end
    // of the text (6..6) InsertBefore falls back to 5, the last unit; InsertAfter at e == 0 uses
    // unit 0. An empty story has no unit to take, hence -1.
    const std::int64_t inherit = s->text.empty() ? -1
                                 : Before        ? static_cast<std::int64_t>(std::min(b, s->text.size() - 1))
                                 : e > 0         ? static_cast<std::int64_t>(e - 1)
                                                 : 0;
    // With a null units pointer and count 0 both iterators are equal, which yields an empty
    // string.
    return doc()->insertText(o->story, Before ? b : e, std::u16string(units, units + count), inherit);
}

Err rangeRemove(sdk::TextRangeRef r) {
    TESK_SIM_ENTRY(kRange, 8);
    RangeObj* o = g_ranges.find(r);
    std::size_t b = 0, e = 0;
    if (!o || !span(*o, b, e)) return err::bad_parameter;
    if (!mayChange("Remove")) return err::no_transaction;
    // The range object is not shrunk. Removing 2..5 from 6 units leaves 3, and the same reference
    // then reads as 2..3, the unit that used to follow. Get a new range before going on.
    return doc()->removeText(o->story, b, e);
}

Err rangeSetChar(sdk::TextRangeRef r, sdk::CharFeaturesRef f) {
    TESK_SIM_ENTRY(kRange, 9);
    RangeObj* o = g_ranges.find(r);
    // The features object stays in its table after the call, so the caller can apply it to more
    // ranges and must still release it.
    CharStyle* c = g_chars.find(f);
    std::size_t b = 0, e = 0;
    if (!o || !c || !span(*o, b, e)) return err::bad_parameter;
    if (!mayChange("SetLocalCharFeatures")) return err::no_transaction;
    return doc()->setCharStyle(o->story, b, e, *c);
}

Err rangeAddChar(sdk::TextRangeRef r, sdk::CharFeaturesRef f) {
    TESK_SIM_ENTRY(kRange, 13);
    RangeObj* o = g_ranges.find(r);
    CharStyle* c = g_chars.find(f);
    std::size_t b = 0, e = 0;
    if (!o || !c || !span(*o, b, e)) return err::bad_parameter;
    if (!mayChange("ReplaceOrAddLocalCharFeatures")) return err::no_transaction;
    // Same checks as rangeSetChar; the difference lies wholly in the document call, addCharStyle
    // in place of setCharStyle.
    return doc()->addCharStyle(o->story, b, e, *c);
}

Err rangeSetPara(sdk::TextRangeRef r, sdk::ParaFeaturesRef f) {
    TESK_SIM_ENTRY(kRange, 10);
    RangeObj* o = g_ranges.find(r);
    ParaObj* p = g_paras.find(f);
    std::size_t b = 0, e = 0;
    if (!o || !p || !span(*o, b, e)) return err::bad_parameter;
    if (!mayChange("SetLocalParaFeatures")) return err::no_transaction;
    // -1 stands for no justification of its own, the same mark rangeUniformPara reads back as
    // left. An unassigned features object therefore clears the setting instead of writing its
    // value.
    return doc()->setJustification(o->story, b, e, p->assigned ? static_cast<std::int8_t>(p->value) : -1);
}

// Begins with the effective style of the first unit and clears the assigned bit of each attribute
// on which a later unit differs, so what remains assigned is shared by the whole range. The result
// is a new features object that the caller releases.
Err rangeUniformChar(sdk::TextRangeRef r, sdk::CharFeaturesRef* out) {
    TESK_SIM_ENTRY(kRange, 11);
    RangeObj* o = g_ranges.find(r);
    std::size_t b = 0, e = 0;
    if (!o || !out || !span(*o, b, e)) return err::bad_parameter;
    const TextStory* s = storyOf(*o);
    const CharStyle d = doc()->textDefaults();
    CharStyle u;
    if (b == e) {
        // An empty range reports what typing there would take.
        const std::uint32_t idx = s->text.empty() ? s->emptyStyle : s->style[std::min(b, s->text.size() - 1)];
        // style has one entry per unit, so a caret at the very end has none of its own and uses
        // the last unit's. A story without text has no entries at all and uses emptyStyle.
        u = effectiveStyle(s->palette[idx], d);
    } else {
        // Effective styles are compared, not the stored ones, so an attribute left to the document
        // defaults equals one set explicitly to the same value.
        u = effectiveStyle(s->styleAt(b), d);
        std::uint32_t last = s->style[b];
        // Stops early once no attribute is left in common, as bits are only ever cleared here.
        for (std::size_t i = b + 1; i < e && u.assigned; ++i) {
            // Units with the same palette index as the one before share its style, so the costly
            // comparison runs once for each change of style and not for each unit.
            if (s->style[i] == last) continue;
            last = s->style[i];
            const CharStyle x = effectiveStyle(s->palette[last], d);
            namespace ca = char_attr;
            // Only the bit is cleared; u keeps the first unit's value as the yardstick for the
            // units that follow. For sizes 12, 12 and 14 the size bit goes at the third unit, and
            // charGet then reports the size as not assigned with value 0.
            if (u.font != x.font) u.assigned &= ~ca::font;
            if (u.size != x.size) u.assigned &= ~ca::size;
            if (u.hscale != x.hscale) u.assigned &= ~ca::hscale;
            if (u.vscale != x.vscale) u.assigned &= ~ca::vscale;
            if (u.autoLeading != x.autoLeading) u.assigned &= ~ca::autoLeading;
            if (u.leading != x.leading) u.assigned &= ~ca::leading;
            if (u.tracking != x.tracking) u.assigned &= ~ca::tracking;
            // Colours go through sameColor, since sdk::Color is a tagged record in which kind
            // decides what part of value counts.
            if (!sameColor(u.fill, x.fill)) u.assigned &= ~ca::fillColor;
            if (u.fillOn != x.fillOn) u.assigned &= ~ca::fillOn;
            if (u.strokeOn != x.strokeOn) u.assigned &= ~ca::strokeOn;
            if (!sameColor(u.stroke, x.stroke)) u.assigned &= ~ca::strokeColor;
            if (u.fillOverprint != x.fillOverprint) u.assigned &= ~ca::fillOverprint;
            if (u.strokeOverprint != x.strokeOverprint) u.assigned &= ~ca::strokeOverprint;
        }
    }
    *out = hand<sdk::CharFeaturesRef>(g_chars.add(u));
    return err::none;
}

Err rangeUniformPara(sdk::TextRangeRef r, sdk::ParaFeaturesRef* out) {
    TESK_SIM_ENTRY(kRange, 12);
    RangeObj* o = g_ranges.find(r);
    std::size_t b = 0, e = 0;
    if (!o || !out || !span(*o, b, e)) return err::bad_parameter;
    const TextStory* s = storyOf(*o);
    auto justAt = [&](std::size_t i) {
        // A paragraph's justification is read at its first unit, whichever unit was asked for.
        // Negative means none was set, which is reported as left.
        const std::int8_t v = s->justification[s->paragraphOf(i).first];
        return v < 0 ? sdk::justification::left : v;
    };
    // Starts as assigned and loses that only when a second paragraph disagrees, so a range within
    // one paragraph is always uniform.
    ParaObj p{true, sdk::justification::left};
    if (s->text.empty()) {
        // Without text there is no paragraph to look up, so the story's own setting for empty text
        // is used, with 0 for an unset one.
        p.value = s->emptyJustification < 0 ? 0 : s->emptyJustification;
    } else {
        // A range at the end of the text would index one past the last unit, so it is judged by
        // the last paragraph.
        const std::size_t first = std::min(b, s->text.size() - 1);
        p.value = justAt(first);
        // Hops from one paragraph start to the next. With paragraphs 0..5 and 5..9 and the range
        // 3..8, value comes from the first and only i = 5 is tested. When they differ, value stays
        // that of the first paragraph.
        for (std::size_t i = s->paragraphOf(first).second; i < e; i = s->paragraphOf(i).second)
            if (justAt(i) != p.value) p.assigned = false;
    }
    *out = hand<sdk::ParaFeaturesRef>(g_paras.add(p));
    return err::none;
}

// ---- Text ranges (sets of ranges) -------------------------------------------------------------------------

struct RangesObj {
    std::vector<RangeObj> items;
};
Table<RangesObj> g_rangeSets;

Err rangesRelease(sdk::TextRangesRef r) {
    TESK_SIM_ENTRY(kRanges, 0);
    return g_rangeSets.release(r);
}
Err rangesSize(sdk::TextRangesRef r, std::int32_t* n) {
    TESK_SIM_ENTRY(kRanges, 1);
    RangesObj* o = g_rangeSets.find(r);
    if (!o || !n) return err::bad_parameter;
    *n = static_cast<std::int32_t>(o->items.size());
    return err::none;
}
// Every call makes a new range reference, even for the same i, and each is released on its own,
// apart from the set.
Err rangesItem(sdk::TextRangesRef r, std::int32_t i, sdk::TextRangeRef* out) {
    TESK_SIM_ENTRY(kRanges, 2);
    RangesObj* o = g_rangeSets.find(r);
    if (!o || !out || i < 0 || static_cast<std::size_t>(i) >= o->items.size()) return err::bad_parameter;
    const RangeObj& x = o->items[static_cast<std::size_t>(i)];
    *out = newRange(x.story, x.start, x.end);
    return err::none;
}

// ---- Story
// ---------------------------------------------------------------------------------------------------

const TextStory* storyOfRef(sdk::StoryRef s) {
    // The handle carries the story's id, so no table lookup is needed. The result depends on the
    // current document and is null if that has no such story.
    Document* d = doc();
    return d ? d->findStory(idOf(s)) : nullptr;
}

Err storyRelease(sdk::StoryRef s) {
    TESK_SIM_ENTRY(kStory, 0);
    // Works from the count alone, so a reference can be given back even after its story or
    // document is gone.
    auto it = g_storyRefs.find(idOf(s));
    if (it == g_storyRefs.end() || it->second <= 0) return err::bad_parameter;
    // The entry is dropped at zero. With two references open, two releases succeed and a third
    // finds no entry and returns bad_parameter without touching the counter.
    if (--it->second == 0) g_storyRefs.erase(it);
    --app().mutableCounters().liveTextRefs;
    return err::none;
}

Err storyIndexOf(sdk::StoryRef s, std::int32_t* index) {
    TESK_SIM_ENTRY(kStory, 1);
    if (!storyOfRef(s) || !index) return err::bad_parameter;
    *index = doc()->storyIndex(idOf(s));
    return err::none;
}

// The end is the text length at this moment; text added later lies outside the returned range.
Err storyRange(sdk::StoryRef s, sdk::TextRangeRef* out) {
    TESK_SIM_ENTRY(kStory, 2);
    const TextStory* st = storyOfRef(s);
    if (!st || !out) return err::bad_parameter;
    *out = newRange(st->id, 0, static_cast<std::int32_t>(st->text.size()));
    return err::none;
}

Err storySubRange(sdk::StoryRef s, std::int32_t b, std::int32_t e, sdk::TextRangeRef* out) {
    TESK_SIM_ENTRY(kStory, 3);
    const TextStory* st = storyOfRef(s);
    if (!st || !out) return err::bad_parameter;
    *out = nullptr;
    // Strict where span() is lenient: on 6 units, 4..7 is refused and not cut to 4..6. An empty
    // range such as 3..3, or 6..6 at the end, is accepted.
    if (b < 0 || e < b || e > static_cast<std::int32_t>(st->text.size())) return err::bad_parameter;
    *out = newRange(st->id, b, e);
    return err::none;
}

// SuspendReflow and ResumeReflow share this body and differ in the slot and in the flag passed to
// the document.
template <bool Suspend> Err storyReflow(sdk::StoryRef s) {
    TESK_SIM_ENTRY(kStory, Suspend ? 4 : 5);
    if (!storyOfRef(s)) return err::bad_parameter;
    return doc()->setReflowSuspended(idOf(s), Suspend);
}

// ---- Character features
// ---------------------------------------------------------------------------------------

Err charNew(sdk::CharFeaturesRef* out) {
    TESK_SIM_ENTRY(kChar, 0);
    if (!out) return err::bad_parameter;
    *out = hand<sdk::CharFeaturesRef>(g_chars.add(CharStyle{}));
    return err::none;
}
Err charRelease(sdk::CharFeaturesRef f) {
    TESK_SIM_ENTRY(kChar, 1);
    return g_chars.release(f);
}

// Reads one attribute. Bit and Member must name the same attribute; they are paired by hand in
// registerTextSuites, and a mismatch would compile. An unassigned attribute gives T{}, so 0 or
// false, and the caller has to look at *a to tell that from a real 0.
template <int Slot, class T, std::uint32_t Bit, T CharStyle::* Member>
Err charGet(sdk::CharFeaturesRef f, T* v, bool* a) {
    TESK_SIM_ENTRY(kChar, Slot);
    CharStyle* c = g_chars.find(f);
    if (!c || !v || !a) return err::bad_parameter;
    *a = (c->assigned & Bit) != 0;
    *v = *a ? c->*Member : T{};
    return err::none;
}
// Writes one attribute of the features object; text changes only when the object is applied to a
// range. Bit and Member are paired as in charGet.
template <int Slot, class T, std::uint32_t Bit, T CharStyle::* Member>
Err charSet(sdk::CharFeaturesRef f, T v) {
    TESK_SIM_ENTRY(kChar, Slot);
    CharStyle* c = g_chars.find(f);
    if (!c) return err::bad_parameter;
    // NaN and infinity are refused before anything is stored, so a failed call leaves the old
    // value and bit. For bool and integer attributes the test is not compiled at all.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v)) return err::bad_parameter;
    c->*Member = v;
    // Without the bit the stored value would stay invisible, as charGet goes by assigned.
    c->assigned |= Bit;
    return err::none;
}

Err charGetFont(sdk::CharFeaturesRef f, sdk::AteFontRef* font, bool* a) {
    TESK_SIM_ENTRY(kChar, 2);
    CharStyle* c = g_chars.find(f);
    if (!c || !font || !a) return err::bad_parameter;
    *a = (c->assigned & char_attr::font) != 0;
    // Three cases: a set font gives its key, an assigned font of key 0 gives the catalogue's
    // default, and an unassigned one gives key 0, the null font.
    const std::uint64_t key = *a ? (c->font ? c->font : fontCatalogue().defaultKey()) : 0;
    *font = hand<sdk::AteFontRef>(g_fonts.add(key));
    return err::none;
}
Err charSetFont(sdk::CharFeaturesRef f, sdk::AteFontRef font) {
    TESK_SIM_ENTRY(kChar, 3);
    CharStyle* c = g_chars.find(f);
    std::uint64_t* key = g_fonts.find(font);
    // Refuses both an unknown reference and a null font, so a null font obtained from charGetFont
    // cannot be written back.
    if (!c || !key || !*key) return err::bad_parameter;
    c->font = *key;
    c->assigned |= char_attr::font;
    return err::none;
}

template <int Slot, std::uint32_t Bit, sdk::Color CharStyle::* Member>
Err charGetPaint(sdk::CharFeaturesRef f, sdk::ApplicationPaintRef* paint, bool* a) {
    TESK_SIM_ENTRY(kChar, Slot);
    CharStyle* c = g_chars.find(f);
    if (!c || !paint || !a) return err::bad_parameter;
    *a = (c->assigned & Bit) != 0;
    *paint = nullptr;
    // Adds a paint only if the colour is assigned. On success with *a false there is nothing to
    // release.
    if (*a) *paint = hand<sdk::ApplicationPaintRef>(g_paints.add(c->*Member));
    return err::none;
}
template <int Slot, std::uint32_t Bit, sdk::Color CharStyle::* Member>
Err charSetPaint(sdk::CharFeaturesRef f, sdk::ApplicationPaintRef paint) {
    TESK_SIM_ENTRY(kChar, Slot);
    CharStyle* c = g_chars.find(f);
    sdk::Color* p = g_paints.find(paint);
    if (!c || !p) return err::bad_parameter;
    // The colour is copied, so the paint may be released directly after the call without affecting
    // the features object.
    c->*Member = *p;
    c->assigned |= Bit;
    return err::none;
}

// ---- Paragraph features
// -----------------------------------------------------------------------------------------

Err paraNew(sdk::ParaFeaturesRef* out) {
    TESK_SIM_ENTRY(kPara, 0);
    // The object starts unassigned with value 0. Applied to a range in that state, it passes -1 to
    // the document.
    if (!out) return err::bad_parameter;
    *out = hand<sdk::ParaFeaturesRef>(g_paras.add(ParaObj{}));
    return err::none;
}
Err paraRelease(sdk::ParaFeaturesRef f) {
    TESK_SIM_ENTRY(kPara, 1);
    return g_paras.release(f);
}
Err paraGetJust(sdk::ParaFeaturesRef f, std::int32_t* v, bool* a) {
    TESK_SIM_ENTRY(kPara, 2);
    ParaObj* p = g_paras.find(f);
    // Unlike charGet, the value is returned even when not assigned; for a mixed range that is the
    // first paragraph's setting.
    if (!p || !v || !a) return err::bad_parameter;
    *a = p->assigned;
    *v = p->value;
    return err::none;
}
Err paraSetJust(sdk::ParaFeaturesRef f, std::int32_t v) {
    TESK_SIM_ENTRY(kPara, 3);
    ParaObj* p = g_paras.find(f);
    // Accepts 0 to 6. The bound also keeps the value within the int8_t that rangeSetPara converts
    // it to.
    if (!p || v < 0 || v > 6) return err::bad_parameter;
    *p = {true, v};
    return err::none;
}

// ---- Paints and fonts
// -----------------------------------------------------------------------------------------

Err paintRelease(sdk::ApplicationPaintRef p) {
    TESK_SIM_ENTRY(kAppPaint, 0);
    return g_paints.release(p);
}
Err paintIsNull(sdk::ApplicationPaintRef p, bool* isNull) {
    TESK_SIM_ENTRY(kAppPaint, 1);
    if (!isNull) return err::bad_parameter;
    *isNull = !g_paints.find(p);
    return err::none;
}
Err ateFontRelease(sdk::AteFontRef f) {
    TESK_SIM_ENTRY(kAteFont, 0);
    return g_fonts.release(f);
}
Err ateFontIsNull(sdk::AteFontRef f, bool* isNull) {
    TESK_SIM_ENTRY(kAteFont, 1);
    if (!isNull) return err::bad_parameter;
    std::uint64_t* k = g_fonts.find(f);
    *isNull = !k || !*k;
    return err::none;
}

// The colour kinds a paint can be made from. Any other kind makes createPaint fail with
// bad_parameter and a null output.
bool convertible(const sdk::Color& c) {
    return c.kind == sdk::color_kind::gray || c.kind == sdk::color_kind::process ||
           c.kind == sdk::color_kind::rgb || c.kind == sdk::color_kind::custom;
}

Err createPaint(const sdk::Color* color, sdk::ApplicationPaintRef* out) {
    TESK_SIM_ENTRY(kPaint, 0);
    if (!color || !out) return err::bad_parameter;
    *out = nullptr;
    if (!convertible(*color)) return err::bad_parameter;
    if (color->kind == sdk::color_kind::custom) {
        Document* d = doc();
        // A custom colour refers to an entry of the document, so it must exist in the current one.
        // This is tested at creation only; paintToColor returns the stored colour as it is.
        if (!d || !d->findColor(idOf(color->value.custom.color))) return err::bad_parameter;
    }
    *out = hand<sdk::ApplicationPaintRef>(g_paints.add(*color));
    return err::none;
}
Err paintToColor(sdk::ApplicationPaintRef p, sdk::Color* color) {
    TESK_SIM_ENTRY(kPaint, 1);
    sdk::Color* c = g_paints.find(p);
    if (!c || !color) return err::bad_parameter;
    *color = *c;
    return err::none;
}

// ---- Text frames of the text engine
// ---------------------------------------------------------------------------

Err frameRelease(sdk::TextFrameRef f) {
    TESK_SIM_ENTRY(kFrame, 0);
    return g_frames.release(f);
}
// Checks validity before fetching the node, so a reference to deleted art, or to a frame of a
// document that is not current, gives null and the caller gets bad_parameter.
const ArtNode* frameOfRef(sdk::TextFrameRef f) {
    Id* art = g_frames.find(f);
    Document* d = doc();
    if (!art || !d || !d->isValidArt(*art, true)) return nullptr;
    return d->findArt(*art);
}
Err frameRange(sdk::TextFrameRef f, bool overflow, sdk::TextRangeRef* out) {
    TESK_SIM_ENTRY(kFrame, 1);
    const ArtNode* n = frameOfRef(f);
    if (!n || !out) return err::bad_parameter;
    // overflow is the caller's choice here, where ateTextRange always passes true.
    const auto [b, e] = doc()->frameRange(n->id, overflow);
    *out = newRange(n->story, b, e);
    return err::none;
}
Err frameMatrix(sdk::TextFrameRef f, sdk::RealMatrix* m) {
    TESK_SIM_ENTRY(kFrame, 2);
    const ArtNode* n = frameOfRef(f);
    if (!n || !m) return err::bad_parameter;
    *m = n->matrix;
    return err::none;
}
Err frameLines(sdk::TextFrameRef f, sdk::TextLinesIteratorRef* out) {
    TESK_SIM_ENTRY(kFrame, 3);
    const ArtNode* n = frameOfRef(f);
    if (!n || !out) return err::bad_parameter;
    LinesObj lines;
    // Lays the frame out now and copies the line offsets. Later edits do not change the list, so
    // after changing text a plug-in needs a new iterator to see the new lines.
    for (const TextLine& l : doc()->layoutFrame(n->id).lines)
        lines.lines.push_back({n->story, l.start, l.end});
    *out = hand<sdk::TextLinesIteratorRef>(g_lines.add(std::move(lines)));
    return err::none;
}

Err linesRelease(sdk::TextLinesIteratorRef it) {
    TESK_SIM_ENTRY(kLines, 0);
    return g_lines.release(it);
}
Err linesDone(sdk::TextLinesIteratorRef it, bool* done) {
    TESK_SIM_ENTRY(kLines, 1);
    LinesObj* o = g_lines.find(it);
    // For a frame without lines this is true from the start, so testing before the first Item
    // handles that case.
    if (!o || !done) return err::bad_parameter;
    *done = o->index >= o->lines.size();
    return err::none;
}
Err linesNext(sdk::TextLinesIteratorRef it) {
    TESK_SIM_ENTRY(kLines, 2);
    LinesObj* o = g_lines.find(it);
    // Stepping past the end is an error, not a no-op. With two lines, two calls succeed and the
    // third gives bad_parameter. The expected loop is IsDone, Item, Next.
    if (!o || o->index >= o->lines.size()) return err::bad_parameter;
    ++o->index;
    return err::none;
}
Err linesItem(sdk::TextLinesIteratorRef it, sdk::TextLineRef* out) {
    TESK_SIM_ENTRY(kLines, 3);
    LinesObj* o = g_lines.find(it);
    // Does not move the cursor; calling it twice yields two separate references to the same line,
    // each to be released.
    if (!o || !out || o->index >= o->lines.size()) return err::bad_parameter;
    *out = hand<sdk::TextLineRef>(g_line.add(o->lines[o->index]));
    return err::none;
}
Err lineRelease(sdk::TextLineRef l) {
    TESK_SIM_ENTRY(kLine, 0);
    return g_line.release(l);
}
Err lineRange(sdk::TextLineRef l, sdk::TextRangeRef* out) {
    TESK_SIM_ENTRY(kLine, 1);
    RangeObj* o = g_line.find(l);
    if (!o || !out) return err::bad_parameter;
    *out = newRange(o->story, o->start, o->end);
    return err::none;
}

// ---- Font suite
// --------------------------------------------------------------------------------------------------

std::string lowerAscii(std::string s) {
    // Touches A to Z only and ignores the locale, so bytes of multi-byte characters pass unchanged
    // and non-ASCII letters still compare by case.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Tries an exact name first, then, if substitute is set, a match without regard to ASCII case,
// then the default font. Keys are the catalogue position plus one, so 0 is left to mean no font.
Err findFont(const char* name, std::int16_t technology, std::int16_t script, bool substitute,
             sdk::FontKey* key) {
    TESK_SIM_ENTRY(kFont, 0);
    if (!key || !name) return err::bad_parameter;
    *key = nullptr;
    // Technology 1 is the only one served; any other value ends here, even with substitute set.
    if (technology != 1) return err::not_found;
    const auto& fonts = fontCatalogue().fonts();
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const FontRecord& f = fonts[i];
        // The script filter applies to this exact pass alone. A font with the right name but
        // without the script is skipped here and can still be picked up by the substitution below.
        const bool covers = script == sdk::font_script::any ||
                            std::find(f.scripts.begin(), f.scripts.end(), script) != f.scripts.end();
        if (covers && f.reported == name) {
            *key = handleOf<sdk::FontKey>(i + 1);
            return err::none;
        }
    }
    if (!substitute) return err::not_found;
    const std::string want = lowerAscii(name);
    // Looser pass: the reported name or the family may match, and the first hit in catalogue order
    // wins. Asking for a family name therefore yields its first listed font, whatever its style.
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (lowerAscii(fonts[i].reported) == want || lowerAscii(fonts[i].family) == want) {
            *key = handleOf<sdk::FontKey>(i + 1);
            return err::none;
        }
    // Last resort. A key of 0 means there is no default font, and the search ends in not_found.
    if (const std::uint64_t d = fontCatalogue().defaultKey()) {
        *key = handleOf<sdk::FontKey>(d);
        return err::none;
    }
    return err::not_found;
}

Err countFonts(std::int32_t* n) {
    TESK_SIM_ENTRY(kFont, 1);
    if (!n) return err::bad_parameter;
    *n = static_cast<std::int32_t>(fontCatalogue().fonts().size());
    return err::none;
}

Err indexFont(std::int32_t i, sdk::FontKey* key) {
    TESK_SIM_ENTRY(kFont, 2);
    if (!key) return err::bad_parameter;
    *key = nullptr;
    // Indexes run from 0 and keys from 1: index 0 gives key 1, and the last valid index gives a
    // key equal to the font count.
    if (i < 0 || static_cast<std::size_t>(i) >= fontCatalogue().fonts().size()) return err::bad_parameter;
    *key = handleOf<sdk::FontKey>(static_cast<std::uint64_t>(i) + 1);
    return err::none;
}

// Copies a name as bytes and always terminates it. One byte of capacity is kept for the
// terminator, so "Roman" with capacity 4 becomes "Rom" and the call still succeeds.
Err copyName(const std::string& v, char* buffer, std::int16_t capacity) {
    if (!buffer || capacity < 1) return err::bad_parameter;
    // An empty field means the font has no such name; the buffer is left untouched.
    if (v.empty()) return err::not_found;
    const std::size_t n = std::min(v.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, v.data(), n);
    buffer[n] = 0;
    return err::none;
}

// One body for the byte-string name getters; Member selects the field and Slot must be the entry's
// place in the font suite.
template <int Slot, std::string FontRecord::* Member>
Err fontBytes(sdk::FontKey key, char* buffer, std::int16_t capacity) {
    TESK_SIM_ENTRY(kFont, Slot);
    const FontRecord* f = fontCatalogue().byKey(idOf(key));
    if (!f) return err::bad_parameter;
    return copyName(f->*Member, buffer, capacity);
}

// As fontBytes, but writes into a host string the caller supplies. native chooses between two
// fields of the record, so one font may have the one name and lack the other.
template <int Slot, std::string FontRecord::* Native, std::string FontRecord::* Plain>
Err fontUnicode(sdk::FontKey key, sdk::UnicodeStringHandle name, bool native) {
    TESK_SIM_ENTRY(kFont, Slot);
    const FontRecord* f = fontCatalogue().byKey(idOf(key));
    // The string handle is checked up front so that setStringValue is only called on a string the
    // host knows.
    if (!f || !hostString(name)) return err::bad_parameter;
    const std::string& v = native ? f->*Native : f->*Plain;
    if (v.empty()) return err::not_found;
    setStringValue(name, v);
    return err::none;
}

Err keyToAte(sdk::FontKey key, sdk::AteFontRef* font) {
    TESK_SIM_ENTRY(kFont, 11);
    if (!font) return err::bad_parameter;
    *font = nullptr;
    // Only keys found in the catalogue get a reference, so a null font cannot be made this way;
    // charGetFont is what produces those.
    if (!fontCatalogue().byKey(idOf(key))) return err::bad_parameter;
    *font = hand<sdk::AteFontRef>(g_fonts.add(idOf(key)));
    return err::none;
}

Err ateToKey(sdk::AteFontRef font, sdk::FontKey* key) {
    TESK_SIM_ENTRY(kFont, 12);
    std::uint64_t* k = g_fonts.find(font);
    // A null font has no key, so it is refused instead of being returned as a null key with
    // success.
    if (!k || !key || !*k) return err::bad_parameter;
    *key = handleOf<sdk::FontKey>(*k);
    return err::none;
}

// ---- Preferences
// ---------------------------------------------------------------------------------------------------

std::string prefName(const char* prefix, const char* name) {
    // Joins the two parts with a slash: "text" and "autoSizing" give "text/autoSizing". A null or
    // empty prefix leaves the name alone, so the full path passed as the name reaches the same
    // entry.
    return prefix && *prefix ? std::string(prefix) + "/" + name : std::string(name);
}

Err getBoolPref(const char* prefix, const char* name, bool* value) {
    TESK_SIM_ENTRY(kPref, 0);
    if (!name || !value) return err::bad_parameter;
    auto& p = app().booleanPreferences();
    // find, not operator[], so that asking for a preference does not create it. When it is
    // missing, *value keeps what the caller had put there, which suits callers that preset a
    // default.
    auto it = p.find(prefName(prefix, name));
    if (it == p.end()) return err::not_found;
    *value = it->second;
    return err::none;
}

Err putBoolPref(const char* prefix, const char* name, bool value) {
    TESK_SIM_ENTRY(kPref, 1);
    if (!name) return err::bad_parameter;
    // Creates the entry or overwrites it. Preferences belong to the application and not to a
    // document, so no mayChange check is made.
    app().booleanPreferences()[prefName(prefix, name)] = value;
    return err::none;
}

} // namespace

// Fills one function table per suite and adds it to the host, keeping the returned id for the
// entry functions. Until this has run they would pass -1 as their suite. Entries not assigned
// below keep the defaults of their sdk type.
void registerTextSuites(SuiteHost& host) {
    sdk::TextFrameSuite t{};
    t.CreateOutline = &createOutline;
    t.NewPointText = &newPointText;
    t.NewInPathText = &newInPathText;
    t.GetType = &textType;
    t.GetOrientation = &textOrientation;
    t.GetPathObject = &pathObject;
    t.GetATETextRange = &ateTextRange;
    t.GetATETextFrame = &ateTextFrame;
    t.GetStoryIndex = &storyIndex;
    t.GetFrameIndex = &frameIndex;
    t.IsPartOfLinkedText = &linkedText;
    kText = host.add(sdk::kTextFrameSuiteName, {sdk::kTextFrameSuiteVersion}, t);

    sdk::FontSuite f{};
    f.FindFont = &findFont;
    f.CountFonts = &countFonts;
    f.IndexFontList = &indexFont;
    // The first template argument repeats the slot number, which has to agree with the entry's
    // place in the suite; the member pointer picks the font record field.
    f.GetFontName = &fontBytes<3, &FontRecord::reported>;
    f.GetUserFontName = &fontBytes<4, &FontRecord::listed>;
    f.GetUserFontUIName = &fontBytes<5, &FontRecord::interfaceName>;
    f.GetUserFontUINameUnicode = &fontUnicode<6, &FontRecord::display, &FontRecord::displayPlain>;
    f.GetFontFamilyUINameUnicode = &fontUnicode<7, &FontRecord::family, &FontRecord::familyPlain>;
    f.GetFontStyleName = &fontBytes<8, &FontRecord::style>;
    f.GetFontFamilyNameDisplayBytes = &fontBytes<9, &FontRecord::familyBytes>;
    f.GetFontStyleNameDisplayBytes = &fontBytes<10, &FontRecord::styleBytes>;
    f.FontKeyToATEFont = &keyToAte;
    f.ATEFontToFontKey = &ateToKey;
    kFont = host.add(sdk::kFontSuiteName, {sdk::kFontSuiteVersion}, f);

    sdk::AtePaintSuite p{};
    p.CreateATEApplicationPaint = &createPaint;
    p.GetAIColor = &paintToColor;
    kPaint = host.add(sdk::kAtePaintSuiteName, {sdk::kAtePaintSuiteVersion}, p);

    sdk::PreferenceSuite pr{};
    pr.GetBooleanPreference = &getBoolPref;
    pr.PutBooleanPreference = &putBoolPref;
    kPref = host.add(sdk::kPreferenceSuiteName, {sdk::kPreferenceSuiteVersion}, pr);

    sdk::AteTextRangeSuite r{};
    r.Release = &rangeRelease;
    // Slots 1 to 3 also select the result inside rangeNumber, so they cannot be renumbered for the
    // entry check alone.
    r.GetSize = &rangeNumber<1>;
    r.GetStart = &rangeNumber<2>;
    r.GetEnd = &rangeNumber<3>;
    r.GetStory = &rangeStory;
    r.GetContents = &rangeContents;
    r.InsertBefore = &rangeInsert<true>;
    r.InsertAfter = &rangeInsert<false>;
    r.Remove = &rangeRemove;
    r.SetLocalCharFeatures = &rangeSetChar;
    r.SetLocalParaFeatures = &rangeSetPara;
    r.GetUniformCharFeatures = &rangeUniformChar;
    r.GetUniformParaFeatures = &rangeUniformPara;
    r.ReplaceOrAddLocalCharFeatures = &rangeAddChar;
    // One table serves both versions, so a plug-in that acquires either gets the same functions.
    kRange = host.add(sdk::kAteTextRangeSuiteName,
                      {sdk::kAteTextRangeSuiteVersion, sdk::kAteTextRangeSuiteMergingVersion}, r);

    sdk::AteTextRangesSuite rs{};
    rs.Release = &rangesRelease;
    rs.GetSize = &rangesSize;
    rs.Item = &rangesItem;
    kRanges = host.add(sdk::kAteTextRangesSuiteName, {sdk::kAteTextRangesSuiteVersion}, rs);

    sdk::AteStorySuite s{};
    s.Release = &storyRelease;
    s.GetIndex = &storyIndexOf;
    s.GetTextRange = &storyRange;
    s.GetTextRangeSub = &storySubRange;
    s.SuspendReflow = &storyReflow<true>;
    s.ResumeReflow = &storyReflow<false>;
    kStory = host.add(sdk::kAteStorySuiteName, {sdk::kAteStorySuiteVersion}, s);

    namespace ca = char_attr;
    sdk::AteCharFeaturesSuite c{};
    c.New = &charNew;
    c.Release = &charRelease;
    c.GetFont = &charGetFont;
    c.SetFont = &charSetFont;
    // From here on each attribute takes two slots, even for the getter and odd for the setter. The
    // bit and the member on a line must belong together, and both lines of a pair must use the
    // same ones, or a value set would not be read back.
    c.GetFontSize = &charGet<4, double, ca::size, &CharStyle::size>;
    c.SetFontSize = &charSet<5, double, ca::size, &CharStyle::size>;
    c.GetHorizontalScale = &charGet<6, double, ca::hscale, &CharStyle::hscale>;
    c.SetHorizontalScale = &charSet<7, double, ca::hscale, &CharStyle::hscale>;
    c.GetVerticalScale = &charGet<8, double, ca::vscale, &CharStyle::vscale>;
    c.SetVerticalScale = &charSet<9, double, ca::vscale, &CharStyle::vscale>;
    c.GetAutoLeading = &charGet<10, bool, ca::autoLeading, &CharStyle::autoLeading>;
    c.SetAutoLeading = &charSet<11, bool, ca::autoLeading, &CharStyle::autoLeading>;
    c.GetLeading = &charGet<12, double, ca::leading, &CharStyle::leading>;
    c.SetLeading = &charSet<13, double, ca::leading, &CharStyle::leading>;
    c.GetTracking = &charGet<14, std::int32_t, ca::tracking, &CharStyle::tracking>;
    c.SetTracking = &charSet<15, std::int32_t, ca::tracking, &CharStyle::tracking>;
    c.GetFillColor = &charGetPaint<16, ca::fillColor, &CharStyle::fill>;
    c.SetFillColor = &charSetPaint<17, ca::fillColor, &CharStyle::fill>;
    c.GetFill = &charGet<18, bool, ca::fillOn, &CharStyle::fillOn>;
    c.SetFill = &charSet<19, bool, ca::fillOn, &CharStyle::fillOn>;
    c.GetStroke = &charGet<20, bool, ca::strokeOn, &CharStyle::strokeOn>;
    c.SetStroke = &charSet<21, bool, ca::strokeOn, &CharStyle::strokeOn>;
    c.GetStrokeColor = &charGetPaint<22, ca::strokeColor, &CharStyle::stroke>;
    c.SetStrokeColor = &charSetPaint<23, ca::strokeColor, &CharStyle::stroke>;
    c.GetFillOverPrint = &charGet<24, bool, ca::fillOverprint, &CharStyle::fillOverprint>;
    c.SetFillOverPrint = &charSet<25, bool, ca::fillOverprint, &CharStyle::fillOverprint>;
    c.GetStrokeOverPrint = &charGet<26, bool, ca::strokeOverprint, &CharStyle::strokeOverprint>;
    c.SetStrokeOverPrint = &charSet<27, bool, ca::strokeOverprint, &CharStyle::strokeOverprint>;
    kChar = host.add(sdk::kAteCharFeaturesSuiteName, {sdk::kAteCharFeaturesSuiteVersion}, c);

    sdk::AteParaFeaturesSuite pf{};
    pf.New = &paraNew;
    pf.Release = &paraRelease;
    pf.GetJustification = &paraGetJust;
    pf.SetJustification = &paraSetJust;
    kPara = host.add(sdk::kAteParaFeaturesSuiteName, {sdk::kAteParaFeaturesSuiteVersion}, pf);

    sdk::AteApplicationPaintSuite ap{};
    ap.Release = &paintRelease;
    ap.IsNull = &paintIsNull;
    kAppPaint = host.add(sdk::kAteApplicationPaintSuiteName, {sdk::kAteApplicationPaintSuiteVersion}, ap);

    sdk::AteFontSuite af{};
    af.Release = &ateFontRelease;
    af.IsNull = &ateFontIsNull;
    kAteFont = host.add(sdk::kAteFontSuiteName, {sdk::kAteFontSuiteVersion}, af);

    sdk::AteTextFrameSuite fr{};
    fr.Release = &frameRelease;
    fr.GetTextRange = &frameRange;
    fr.GetMatrix = &frameMatrix;
    fr.GetTextLinesIterator = &frameLines;
    kFrame = host.add(sdk::kAteTextFrameSuiteName, {sdk::kAteTextFrameSuiteVersion}, fr);

    sdk::AteTextLineSuite tl{};
    tl.Release = &lineRelease;
    tl.GetTextRange = &lineRange;
    kLine = host.add(sdk::kAteTextLineSuiteName, {sdk::kAteTextLineSuiteVersion}, tl);

    sdk::AteTextLinesIteratorSuite li{};
    li.Release = &linesRelease;
    li.IsDone = &linesDone;
    li.Next = &linesNext;
    li.Item = &linesItem;
    kLines = host.add(sdk::kAteTextLinesIteratorSuiteName, {sdk::kAteTextLinesIteratorSuiteVersion}, li);

    // The two glyph run suites are added with default tables so that they can be acquired. Their
    // ids are dropped because no function here reports under them.
    host.add(sdk::kAteGlyphRunSuiteName, {sdk::kAteGlyphRunSuiteVersion}, sdk::AteGlyphRunSuite{});
    host.add(sdk::kAteGlyphRunsIteratorSuiteName, {sdk::kAteGlyphRunsIteratorSuiteVersion},
             sdk::AteGlyphRunsIteratorSuite{});
}

} // namespace tesk::sim
