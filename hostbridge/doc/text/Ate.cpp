/*
 * Lends the text engine's suites to one native call and turns its C-style entries into calls that
 * throw. A TextEngineScope fills the shared slot table, and the wrappers reach the engine through
 * those slots, both for their calls and for releasing their references. A scope therefore has to
 * outlive every wrapper used under it. Its constructor does not throw when suites are missing, so
 * ok() must be asked before the core wrappers are relied on. A missing suite or entry and an
 * engine error mostly surface as the same Exception type, told apart by code.
 */
#include "doc/text/Ate.h"

#include <vector>

namespace tesk::bridge::ate {

// One table serves the whole process, so scopes must not nest: when an inner one ends, it nulls
// slots the outer one still needs.
Slots& slots() {
    static Slots s;
    return s;
}

// A slot added to the table must be added here as well, or one left set after a native would go
// unnoticed.
bool allSlotsNull() {
    const Slots& s = slots();
    return !s.range && !s.rangeMerging && !s.ranges && !s.story && !s.chars && !s.paras && !s.paint &&
           !s.font && !s.frame && !s.line && !s.lines && !s.glyphRun && !s.glyphRuns;
}

namespace {
// The untyped slot pointer lets a single table fill slots of different suite types.
struct SuiteRow {
    const char* name;
    std::int32_t version;
    const void** slot;
};
} // namespace

TextEngineScope::TextEngineScope(BasicSuitePtr basic) : basic_(basic) {
    // Without a way to acquire, count_ stays 0 and ok_ stays false, so the destructor has nothing
    // to release.
    if (!basic_ || !basic_->AcquireSuite) return;
    Slots& s = slots();
    // Row order matters: the first four are the core suites that decide ok(), the rest are
    // optional. The row count must also match the capacity of held_. The last row asks for the
    // text range suite again at another version, so it has its own slot and its own release.
    const SuiteRow rows[13] = {
        {sdk::kAteTextRangeSuiteName, sdk::kAteTextRangeSuiteVersion,
         reinterpret_cast<const void**>(&s.range)},
        {sdk::kAteTextRangesSuiteName, sdk::kAteTextRangesSuiteVersion,
         reinterpret_cast<const void**>(&s.ranges)},
        {sdk::kAteStorySuiteName, sdk::kAteStorySuiteVersion, reinterpret_cast<const void**>(&s.story)},
        {sdk::kAteCharFeaturesSuiteName, sdk::kAteCharFeaturesSuiteVersion,
         reinterpret_cast<const void**>(&s.chars)},
        {sdk::kAteParaFeaturesSuiteName, sdk::kAteParaFeaturesSuiteVersion,
         reinterpret_cast<const void**>(&s.paras)},
        {sdk::kAteApplicationPaintSuiteName, sdk::kAteApplicationPaintSuiteVersion,
         reinterpret_cast<const void**>(&s.paint)},
        {sdk::kAteFontSuiteName, sdk::kAteFontSuiteVersion, reinterpret_cast<const void**>(&s.font)},
        {sdk::kAteTextFrameSuiteName, sdk::kAteTextFrameSuiteVersion,
         reinterpret_cast<const void**>(&s.frame)},
        {sdk::kAteTextLineSuiteName, sdk::kAteTextLineSuiteVersion, reinterpret_cast<const void**>(&s.line)},
        {sdk::kAteTextLinesIteratorSuiteName, sdk::kAteTextLinesIteratorSuiteVersion,
         reinterpret_cast<const void**>(&s.lines)},
        {sdk::kAteGlyphRunSuiteName, sdk::kAteGlyphRunSuiteVersion, &s.glyphRun},
        {sdk::kAteGlyphRunsIteratorSuiteName, sdk::kAteGlyphRunsIteratorSuiteVersion, &s.glyphRuns},
        {sdk::kAteTextRangeSuiteName, sdk::kAteTextRangeSuiteMergingVersion,
         reinterpret_cast<const void**>(&s.rangeMerging)},
    };
    // The slot is written only after success, and the same step records what the destructor must
    // release. An error code and a null suite both count as failure and leave the slot null.
    auto acquire = [&](const SuiteRow& r) {
        const void* p = nullptr;
        if (basic_->AcquireSuite(r.name, r.version, &p) != 0 || !p) return false;
        *r.slot = p;
        held_[count_++] = {r.name, r.version, r.slot};
        return true;
    };
    // The four core suites in a chain: each only after the one before it.
    int core = 0;
    // If the third core suite fails, for example, core stops at 2, the fourth is not asked for,
    // and the first two are still held for release.
    while (core < 4 && acquire(rows[core]))
        ++core;
    ok_ = core == 4;
    // Results are ignored here because these suites are optional, and they are tried even when the
    // core chain failed. A wrapper whose slot stayed null throws suite_not_found when it is used.
    for (int i = 4; i < 13; ++i)
        acquire(rows[i]);
}

TextEngineScope::~TextEngineScope() {
    // Releases in reverse order, once for each successful acquire and with the version it was
    // acquired at. After a slot is nulled, a wrapper that is still alive drops its reference
    // without releasing it.
    for (int i = count_ - 1; i >= 0; --i) {
        if (basic_ && basic_->ReleaseSuite) basic_->ReleaseSuite(held_[i].name, held_[i].version);
        *held_[i].slot = nullptr;
    }
}

// ---- Ranges ------------------------------------------------------------------------------------------

std::int32_t TextRange::size() const {
    std::int32_t v = 0;
    // Three failures end in an Exception here: suite() throws for a null slot, entry() for a null
    // function pointer, and check() for a nonzero result. Most wrappers below follow this pattern.
    check(entry(suite().GetSize)(ref_, &v));
    return v;
}
std::int32_t TextRange::start() const {
    std::int32_t v = 0;
    check(entry(suite().GetStart)(ref_, &v));
    return v;
}
std::int32_t TextRange::end() const {
    std::int32_t v = 0;
    check(entry(suite().GetEnd)(ref_, &v));
    return v;
}
// A success code with an empty reference is treated as an error, so callers never receive an empty
// Story. The other methods that return a range or a feature set do the same.
Story TextRange::story() const {
    Story s;
    check(entry(suite().GetStory)(ref_, s.out()));
    if (!s) throw Exception(sdk::err::bad_parameter);
    return s;
}
// The limit counts UTF-16 units, not characters. A limit of zero or less gives an empty string
// without calling the engine.
std::u16string TextRange::contents(std::int32_t max) const {
    if (max <= 0) return {};
    // One unit more than the engine is told about, so max = 5 allocates 6 and the last stays zero.
    std::vector<char16_t> buf(static_cast<std::size_t>(max) + 1, 0);
    std::int32_t read = 0;
    check(entry(suite().GetContents)(ref_, buf.data(), max, &read));
    // The reported count is clamped to 0..max before it is used as a length: a negative one would
    // turn into a huge size_t, and a larger one would read past the buffer.
    if (read < 0) read = 0;
    if (read > max) read = max;
    return std::u16string(buf.data(), static_cast<std::size_t>(read));
}
void TextRange::insertBefore(const char16_t* u, std::int32_t n) const {
    check(entry(suite().InsertBefore)(ref_, u, n));
}
void TextRange::insertAfter(const char16_t* u, std::int32_t n) const {
    check(entry(suite().InsertAfter)(ref_, u, n));
}
void TextRange::remove() const {
    check(entry(suite().Remove)(ref_));
}
// The feature set is only lent through get(); f keeps its reference and releases it itself.
void TextRange::setLocalCharFeatures(const CharFeatures& f) const {
    check(entry(suite().SetLocalCharFeatures)(ref_, f.get()));
}
bool TextRange::replaceOrAddLocalCharFeatures(const CharFeatures& f) const {
    // Only a host that offers the suite at the merging version has the entry: in older tables
    // its slot is reserved, and calling it would only fail.
    const sdk::AteTextRangeSuite* merging = slots().rangeMerging;
    // Returns false instead of throwing, so a caller can choose another way on a host without the
    // entry. An error from the entry itself still throws.
    if (!merging || !merging->ReplaceOrAddLocalCharFeatures) return false;
    check(merging->ReplaceOrAddLocalCharFeatures(ref_, f.get()));
    return true;
}
void TextRange::setLocalParaFeatures(const ParaFeatures& f) const {
    check(entry(suite().SetLocalParaFeatures)(ref_, f.get()));
}
CharFeatures TextRange::uniformCharFeatures() const {
    CharFeatures f;
    check(entry(suite().GetUniformCharFeatures)(ref_, f.out()));
    if (!f) throw Exception(sdk::err::bad_parameter);
    return f;
}
ParaFeatures TextRange::uniformParaFeatures() const {
    ParaFeatures f;
    check(entry(suite().GetUniformParaFeatures)(ref_, f.out()));
    if (!f) throw Exception(sdk::err::bad_parameter);
    return f;
}

// ---- Stories -------------------------------------------------------------------------------------------

std::int32_t Story::index() const {
    std::int32_t v = 0;
    check(entry(suite().GetIndex)(ref_, &v));
    return v;
}
TextRange Story::range() const {
    TextRange r;
    check(entry(suite().GetTextRange)(ref_, r.out()));
    if (!r) throw Exception(sdk::err::bad_parameter);
    return r;
}
TextRange Story::subRange(std::int32_t b, std::int32_t e) const {
    TextRange r;
    check(entry(suite().GetTextRangeSub)(ref_, b, e, r.out()));
    if (!r) throw Exception(sdk::err::bad_parameter);
    return r;
}
// Nothing here pairs this with resumeReflow: the caller must resume, also when a call in between
// throws.
void Story::suspendReflow() const {
    check(entry(suite().SuspendReflow)(ref_));
}
void Story::resumeReflow() const {
    check(entry(suite().ResumeReflow)(ref_));
}

// An empty wrapper is null without asking the engine, so this works even when the paint slot is
// null. Otherwise the engine decides, and v starts as true so that an answer left unwritten reads
// as null.
bool Paint::isNull() const {
    if (!ref_) return true;
    bool v = true;
    check(entry(suite().IsNull)(ref_, &v));
    return v;
}
// Same two-step answer as for Paint: no reference first, then the engine's own notion of a null
// font.
bool Font::isNull() const {
    if (!ref_) return true;
    bool v = true;
    check(entry(suite().IsNull)(ref_, &v));
    return v;
}

// ---- Features ---------------------------------------------------------------------------------------------

CharFeatures CharFeatures::create() {
    CharFeatures f;
    check(entry(suite().New)(f.out()));
    if (!f) throw Exception(sdk::err::bad_parameter);
    return f;
}

// Type must match the entry's output type exactly, since the address of value goes straight to the
// engine. Callers must look at assigned before value, which starts as 0 or false and says nothing
// on its own.
#define TESK_ATE_GET(Name, Type, Entry)                                                                      \
    Assigned<Type> CharFeatures::Name() const {                                                              \
        Assigned<Type> a;                                                                                    \
        check(entry(suite().Entry)(ref_, &a.value, &a.assigned));                                            \
        return a;                                                                                            \
    }
TESK_ATE_GET(fontSize, double, GetFontSize)
TESK_ATE_GET(horizontalScale, double, GetHorizontalScale)
TESK_ATE_GET(verticalScale, double, GetVerticalScale)
TESK_ATE_GET(autoLeading, bool, GetAutoLeading)
TESK_ATE_GET(leading, double, GetLeading)
TESK_ATE_GET(tracking, std::int32_t, GetTracking)
TESK_ATE_GET(fill, bool, GetFill)
TESK_ATE_GET(stroke, bool, GetStroke)
TESK_ATE_GET(fillOverprint, bool, GetFillOverPrint)
TESK_ATE_GET(strokeOverprint, bool, GetStrokeOverPrint)
#undef TESK_ATE_GET

Font CharFeatures::font(bool* assigned) const {
    // An empty result does not throw here, unlike in story(), because an unassigned font is an
    // ordinary answer. The caller's flag is optional and is written only after the call succeeded.
    Font f;
    bool a = false;
    check(entry(suite().GetFont)(ref_, f.out(), &a));
    if (assigned) *assigned = a;
    return f;
}
// Follows font(): test the flag, or isNull(), before using the colour.
Paint CharFeatures::fillColor(bool* assigned) const {
    Paint p;
    bool a = false;
    check(entry(suite().GetFillColor)(ref_, p.out(), &a));
    if (assigned) *assigned = a;
    return p;
}
Paint CharFeatures::strokeColor(bool* assigned) const {
    Paint p;
    bool a = false;
    check(entry(suite().GetStrokeColor)(ref_, p.out(), &a));
    if (assigned) *assigned = a;
    return p;
}
// The setters are const because they change the engine's object behind the reference, not the
// wrapper.
void CharFeatures::setFont(const Font& f) const {
    check(entry(suite().SetFont)(ref_, f.get()));
}
void CharFeatures::setFontSize(double v) const {
    check(entry(suite().SetFontSize)(ref_, v));
}
void CharFeatures::setHorizontalScale(double v) const {
    check(entry(suite().SetHorizontalScale)(ref_, v));
}
void CharFeatures::setAutoLeading(bool v) const {
    check(entry(suite().SetAutoLeading)(ref_, v));
}
void CharFeatures::setLeading(double v) const {
    check(entry(suite().SetLeading)(ref_, v));
}
void CharFeatures::setTracking(std::int32_t v) const {
    check(entry(suite().SetTracking)(ref_, v));
}
void CharFeatures::setFillColor(const Paint& p) const {
    check(entry(suite().SetFillColor)(ref_, p.get()));
}
void CharFeatures::setFill(bool v) const {
    check(entry(suite().SetFill)(ref_, v));
}
void CharFeatures::setFillOverprint(bool v) const {
    check(entry(suite().SetFillOverPrint)(ref_, v));
}
void CharFeatures::setStrokeOverprint(bool v) const {
    check(entry(suite().SetStrokeOverPrint)(ref_, v));
}

ParaFeatures ParaFeatures::create() {
    ParaFeatures f;
    check(entry(suite().New)(f.out()));
    if (!f) throw Exception(sdk::err::bad_parameter);
    return f;
}
Assigned<std::int32_t> ParaFeatures::justification() const {
    Assigned<std::int32_t> a;
    check(entry(suite().GetJustification)(ref_, &a.value, &a.assigned));
    return a;
}
void ParaFeatures::setJustification(std::int32_t v) const {
    check(entry(suite().SetJustification)(ref_, v));
}

// ---- Frames
// -------------------------------------------------------------------------------------------------

TextRange TextFrame::textRange(bool includeOverflow) const {
    TextRange r;
    check(entry(suite().GetTextRange)(ref_, includeOverflow, r.out()));
    if (!r) throw Exception(sdk::err::bad_parameter);
    return r;
}
sdk::RealMatrix TextFrame::matrix() const {
    // Starts as the identity matrix, so the entry is handed initialised values.
    sdk::RealMatrix m{1, 0, 0, 1, 0, 0};
    check(entry(suite().GetMatrix)(ref_, &m));
    return m;
}
std::int32_t TextFrame::countLines(std::int32_t limit) const {
    const Slots& s = slots();
    // Returns 0 rather than throwing when either line suite is missing, so 0 can mean "not
    // countable" as well as "no lines".
    if (!s.lines || !s.line) return 0;
    sdk::TextLinesIteratorRef it = nullptr;
    check(entry(suite().GetTextLinesIterator)(ref_, &it));
    std::int32_t n = 0;
    // Starting as true ends the loop if IsDone succeeds without writing an answer.
    bool done = true;
    // The limit is tested before the engine is asked: a frame of 5 lines with limit 2 gives 2, and
    // a limit of 0 gives 0.
    while (it && n < limit && s.lines->IsDone && s.lines->IsDone(it, &done) == 0 && !done) {
        // Counted before moving on, so the current line is included even if Next then fails.
        ++n;
        if (!s.lines->Next || s.lines->Next(it) != 0) break;
    }
    // The iterator is a raw reference with no Owned wrapper, so it is released by hand. That is
    // why the loop tests result codes instead of using check(): a throw there would skip this
    // line.
    if (it && s.lines->Release) s.lines->Release(it);
    return n;
}

} // namespace tesk::bridge::ate
