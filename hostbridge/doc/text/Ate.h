#pragma once
// The text engine as the text natives use it: the suites of one native call (TextEngineScope)
// and small owning wrappers over its references that throw ate::Exception when the engine
// answers with an error, so a native can run a block of engine calls and treat any failure in
// it as one.

#include <tesk/sdk/ate_suites.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/SdkTypes.h"

namespace tesk::bridge::ate {

class Exception : public std::runtime_error {
public:
    explicit Exception(sdk::Err code) : std::runtime_error("text engine error"), code_(code) {}
    sdk::Err code() const { return code_; }

private:
    sdk::Err code_;
};

// The process-wide suite pointers the wrappers call through; null outside a TextEngineScope.
struct Slots {
    const sdk::AteTextRangeSuite* range = nullptr;
    // The same suite at the version with the merging entry; null on hosts without it.
    const sdk::AteTextRangeSuite* rangeMerging = nullptr;
    const sdk::AteTextRangesSuite* ranges = nullptr;
    const sdk::AteStorySuite* story = nullptr;
    const sdk::AteCharFeaturesSuite* chars = nullptr;
    const sdk::AteParaFeaturesSuite* paras = nullptr;
    const sdk::AteApplicationPaintSuite* paint = nullptr;
    const sdk::AteFontSuite* font = nullptr;
    const sdk::AteTextFrameSuite* frame = nullptr;
    const sdk::AteTextLineSuite* line = nullptr;
    const sdk::AteTextLinesIteratorSuite* lines = nullptr;
    const void* glyphRun = nullptr;
    const void* glyphRuns = nullptr;
};
Slots& slots();
// True when every slot is null (between natives).
bool allSlotsNull();

// Acquires the text engine's suites for one native call and releases them (nulling the
// slots) when it goes, also when the native throws.
class TextEngineScope {
public:
    explicit TextEngineScope(BasicSuitePtr basic);
    ~TextEngineScope();
    TextEngineScope(const TextEngineScope&) = delete;
    TextEngineScope& operator=(const TextEngineScope&) = delete;
    bool ok() const { return ok_; }

private:
    struct Held {
        const char* name;
        std::int32_t version;
        const void** slot;
    };
    BasicSuitePtr basic_;
    Held held_[13]{};
    int count_ = 0;
    bool ok_ = false;
};

inline void check(sdk::Err e) {
    if (e != 0) throw Exception(e);
}
template <class Suite> const Suite& need(const Suite* s) {
    if (!s) throw Exception(sdk::err::suite_not_found);
    return *s;
}
template <class Fn> Fn entry(Fn fn) {
    if (!fn) throw Exception(sdk::err::suite_not_found);
    return fn;
}

// One owned reference, released through its suite's Release.
template <class Ref, class Suite, const Suite* Slots::* Member> class Owned {
public:
    Owned() = default;
    explicit Owned(Ref r) : ref_(r) {}
    Owned(Owned&& o) noexcept : ref_(std::exchange(o.ref_, nullptr)) {}
    Owned& operator=(Owned&& o) noexcept {
        if (this != &o) {
            reset();
            ref_ = std::exchange(o.ref_, nullptr);
        }
        return *this;
    }
    ~Owned() { reset(); }
    void reset() {
        const Suite* s = slots().*Member;
        if (ref_ && s && s->Release) s->Release(ref_);
        ref_ = nullptr;
    }
    Ref get() const { return ref_; }
    Ref* out() {
        reset();
        return &ref_;
    }
    explicit operator bool() const { return ref_ != nullptr; }

protected:
    static const Suite& suite() { return need(slots().*Member); }
    Ref ref_ = nullptr;
};

class Story;
class CharFeatures;
class ParaFeatures;

class TextRange : public Owned<sdk::TextRangeRef, sdk::AteTextRangeSuite, &Slots::range> {
public:
    using Owned::Owned;
    std::int32_t size() const;
    std::int32_t start() const;
    std::int32_t end() const;
    Story story() const;
    // Up to `max` units of the range.
    std::u16string contents(std::int32_t max) const;
    void insertBefore(const char16_t* units, std::int32_t count) const;
    void insertAfter(const char16_t* units, std::int32_t count) const;
    void remove() const;
    void setLocalCharFeatures(const CharFeatures& f) const;
    // Only the attributes `f` assigns change; false when the host lacks the entry.
    bool replaceOrAddLocalCharFeatures(const CharFeatures& f) const;
    void setLocalParaFeatures(const ParaFeatures& f) const;
    CharFeatures uniformCharFeatures() const;
    ParaFeatures uniformParaFeatures() const;
};

class Story : public Owned<sdk::StoryRef, sdk::AteStorySuite, &Slots::story> {
public:
    using Owned::Owned;
    std::int32_t index() const;
    TextRange range() const;
    TextRange subRange(std::int32_t begin, std::int32_t end) const;
    // The story's identity as a number (the reference value).
    std::int64_t identity() const { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(ref_)); }
    void suspendReflow() const;
    void resumeReflow() const;
};

class Paint : public Owned<sdk::ApplicationPaintRef, sdk::AteApplicationPaintSuite, &Slots::paint> {
public:
    using Owned::Owned;
    bool isNull() const;
};

class Font : public Owned<sdk::AteFontRef, sdk::AteFontSuite, &Slots::font> {
public:
    using Owned::Owned;
    bool isNull() const;
};

template <class T> struct Assigned {
    T value{};
    bool assigned = false;
};

class CharFeatures : public Owned<sdk::CharFeaturesRef, sdk::AteCharFeaturesSuite, &Slots::chars> {
public:
    using Owned::Owned;
    static CharFeatures create();
    Assigned<double> fontSize() const;
    Assigned<double> horizontalScale() const;
    Assigned<double> verticalScale() const;
    Assigned<bool> autoLeading() const;
    Assigned<double> leading() const;
    Assigned<std::int32_t> tracking() const;
    Assigned<bool> fill() const;
    Assigned<bool> stroke() const;
    Assigned<bool> fillOverprint() const;
    Assigned<bool> strokeOverprint() const;
    // The font, or an empty Font with assigned false.
    Font font(bool* assigned) const;
    Paint fillColor(bool* assigned) const;
    Paint strokeColor(bool* assigned) const;
    void setFont(const Font& f) const;
    void setFontSize(double v) const;
    void setHorizontalScale(double v) const;
    void setAutoLeading(bool v) const;
    void setLeading(double v) const;
    void setTracking(std::int32_t v) const;
    void setFillColor(const Paint& p) const;
    void setFill(bool v) const;
    void setFillOverprint(bool v) const;
    void setStrokeOverprint(bool v) const;
};

class ParaFeatures : public Owned<sdk::ParaFeaturesRef, sdk::AteParaFeaturesSuite, &Slots::paras> {
public:
    using Owned::Owned;
    static ParaFeatures create();
    Assigned<std::int32_t> justification() const;
    void setJustification(std::int32_t v) const;
};

class TextFrame : public Owned<sdk::TextFrameRef, sdk::AteTextFrameSuite, &Slots::frame> {
public:
    using Owned::Owned;
    TextRange textRange(bool includeOverflow) const;
    sdk::RealMatrix matrix() const;
    // The number of lines, counted up to `limit`; needs the two line suites.
    std::int32_t countLines(std::int32_t limit) const;
};

} // namespace tesk::bridge::ate
