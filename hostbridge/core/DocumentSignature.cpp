#include "core/DocumentSignature.h"

#include "core/ArtTraversal.h"
#include "core/HostSuites.h"
#include "core/SdkTypes.h"
#include "core/UnicodeString.h"

#include <tesk/sdk/art_property_suites.h>
#include <tesk/sdk/art_suite.h>
#include <tesk/sdk/artboard_suite.h>
#include <tesk/sdk/ate_suites.h>
#include <tesk/sdk/document_suite.h>
#include <tesk/sdk/layer_suite.h>
#include <tesk/sdk/path_suite.h>
#include <tesk/sdk/text_suites.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tesk::bridge {
namespace {

// Bounds the recursion of feedArt. Art directly in a layer's group has depth 0; art at depth 64 is
// still fed itself, but its children are not visited.
constexpr int kMaxDepth = 64;

// A 64-bit mix fed a word at a time: cheap enough to cover every object of a large document on
// each reply that carries it, and two documents that differ in what is fed differ in the result
// but for chance.
class Fingerprint {
public:
    void word(std::uint64_t v) {
        hash_ ^= v;
        hash_ *= 0x9e3779b97f4a7c15ULL;
        hash_ ^= hash_ >> 31;
    }
    template <class T> void value(T v) {
        static_assert(sizeof(T) <= sizeof(std::uint64_t));
        std::uint64_t w = 0;
        std::memcpy(&w, &v, sizeof v);
        word(w);
    }
    void real(double v) { value(v == 0.0 ? 0.0 : v); } // -0 and 0 are the same place
    void text(const std::string& s) { bytes(s.data(), s.size()); }
    void bytes(const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        word(size);
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t w = 0;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        if (i < size) {
            std::uint64_t w = 0;
            std::memcpy(&w, p + i, size - i);
            word(w);
        }
    }
    void point(const sdk::RealPoint& p) {
        real(p.h);
        real(p.v);
    }
    void rect(const sdk::RealRect& r) {
        for (double v : {r.left, r.top, r.right, r.bottom})
            real(v);
    }
    void matrix(const sdk::RealMatrix& m) {
        for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
            real(v);
    }
    std::string hex() const {
        char out[17];
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash_));
        return out;
    }

private:
    // Must not be zero: from a zero state, feeding a zero word leaves zero, and leading zeros
    // would go uncounted.
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The colour's own fields only: the rest of the union is whatever the host left there.
void feedColor(Fingerprint& f, const sdk::Color& c) {
    // The kind is fed before the fields, so equal numbers under two kinds still differ. A kind
    // without a case below adds nothing more.
    f.value(c.kind);
    const sdk::ColorValue& v = c.value;
    switch (c.kind) {
    case sdk::color_kind::gray:
        f.real(v.gray.gray);
        break;
    case sdk::color_kind::process:
        for (double x : {v.process.cyan, v.process.magenta, v.process.yellow, v.process.black})
            f.real(x);
        break;
    case sdk::color_kind::rgb:
        for (double x : {v.rgb.red, v.rgb.green, v.rgb.blue})
            f.real(x);
        break;
    case sdk::color_kind::custom:
        f.value(v.custom.color);
        f.real(v.custom.tint);
        break;
    case sdk::color_kind::gradient:
        f.value(v.gradient.gradient);
        f.point(v.gradient.origin);
        for (double x :
             {v.gradient.angle, v.gradient.length, v.gradient.highlightAngle, v.gradient.highlightLength})
            f.real(x);
        f.matrix(v.gradient.matrix);
        break;
    case sdk::color_kind::pattern:
        f.value(v.pattern.pattern);
        f.matrix(v.pattern.matrix);
        break;
    default:
        break;
    }
}

// The leading 0 or 1 separates a style that could not be read from one whose fields happen to be
// zero.
void feedStyle(Fingerprint& f, const sdk::PathStyleSuite* ps, ArtHandle a) {
    sdk::PathStyle style;
    std::memset(&style, 0, sizeof style);
    if (!ps || !ps->GetPathStyle || ps->GetPathStyle(a, &style) != 0) {
        f.value(std::uint8_t{0});
        return;
    }
    f.value(std::uint8_t{1});
    f.value(style.fillPaint);
    f.value(style.strokePaint);
    feedColor(f, style.fill.color);
    f.value(style.fill.overprint);
    feedColor(f, style.stroke.color);
    f.value(style.stroke.overprint);
    f.real(style.stroke.width);
    f.value(style.stroke.dash.count);
    f.real(style.stroke.dash.offset);
    // The count above is fed as the host gave it, but at most six lengths are read: a count of 8
    // feeds six, a negative one none.
    for (int i = 0; i < style.stroke.dash.count && i < 6; ++i)
        f.real(style.stroke.dash.lengths[i]);
    f.value(style.stroke.cap);
    f.value(style.stroke.join);
    f.real(style.stroke.miterLimit);
    f.value(style.clip);
    f.value(style.evenOdd);
}

// The text engine's suites, held for one walk: a frame's characters are read through them.
class TextEngine {
public:
    explicit TextEngine(BasicSuitePtr basic) : basic_(basic) {
        const void* p = nullptr;
        if (acquireSuite(basic_, sdk::kAteTextRangeSuiteName, sdk::kAteTextRangeSuiteVersion, &p))
            ranges_ = static_cast<const sdk::AteTextRangeSuite*>(p);
        if (acquireSuite(basic_, sdk::kAteStorySuiteName, sdk::kAteStorySuiteVersion, &p))
            stories_ = static_cast<const sdk::AteStorySuite*>(p);
        if (acquireSuite(basic_, sdk::kAteCharFeaturesSuiteName, sdk::kAteCharFeaturesSuiteVersion, &p))
            chars_ = static_cast<const sdk::AteCharFeaturesSuite*>(p);
        if (acquireSuite(basic_, sdk::kAteApplicationPaintSuiteName, sdk::kAteApplicationPaintSuiteVersion,
                         &p))
            paints_ = static_cast<const sdk::AteApplicationPaintSuite*>(p);
    }
    ~TextEngine() {
        if (paints_)
            releaseSuite(basic_, sdk::kAteApplicationPaintSuiteName, sdk::kAteApplicationPaintSuiteVersion);
        if (chars_) releaseSuite(basic_, sdk::kAteCharFeaturesSuiteName, sdk::kAteCharFeaturesSuiteVersion);
        if (stories_) releaseSuite(basic_, sdk::kAteStorySuiteName, sdk::kAteStorySuiteVersion);
        if (ranges_) releaseSuite(basic_, sdk::kAteTextRangeSuiteName, sdk::kAteTextRangeSuiteVersion);
    }
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;
    const sdk::AteTextRangeSuite* ranges() const { return ranges_; }
    const sdk::AteStorySuite* stories() const { return stories_; }
    const sdk::AteCharFeaturesSuite* chars() const { return chars_; }
    const sdk::AteApplicationPaintSuite* paints() const { return paints_; }

private:
    BasicSuitePtr basic_;
    const sdk::AteTextRangeSuite* ranges_ = nullptr;
    const sdk::AteStorySuite* stories_ = nullptr;
    const sdk::AteCharFeaturesSuite* chars_ = nullptr;
    const sdk::AteApplicationPaintSuite* paints_ = nullptr;
};

// A reference the text engine handed out, given back however the read ends.
template <class Ref> class EngineRef {
public:
    explicit EngineRef(sdk::Err (*release)(Ref)) : release_(release) {}
    ~EngineRef() {
        if (ref_ && release_) release_(ref_);
    }
    EngineRef(const EngineRef&) = delete;
    EngineRef& operator=(const EngineRef&) = delete;
    Ref* out() { return &ref_; }
    Ref get() const { return ref_; }

private:
    sdk::Err (*release_)(Ref);
    Ref ref_ = nullptr;
};

// The walk's suites and the buffers every path's anchors and every frame's characters are read into.
struct Walk {
    Fingerprint& f;
    const HostSuites& s;
    const sdk::ArtSuite* art;
    const sdk::PathSuite* path;
    const sdk::PathStyleSuite* style;
    const sdk::BlendStyleSuite* blend;
    const sdk::TextFrameSuite* frames;
    const sdk::AteTextRangeSuite* ranges;
    const sdk::AteStorySuite* stories;
    const sdk::AteCharFeaturesSuite* chars;
    const sdk::AteApplicationPaintSuite* paints;
    const sdk::AtePaintSuite* colors;
    std::vector<sdk::PathSegment> segments;
    std::vector<char16_t> characters;
};

// How a span of characters is painted, as far as the engine tells it the same over the span.
struct CharPaint {
    bool read = false;  // false: the engine could not tell
    bool whole = false; // every attribute below is the same over the span
    bool fillOn = false, fillOnSet = false;
    bool strokeOn = false, strokeOnSet = false;
    bool fillOverprint = false, fillOverprintSet = false;
    bool strokeOverprint = false, strokeOverprintSet = false;
    bool fillSet = false, strokeSet = false;
    bool fillKnown = false, strokeKnown = false; // the colour could be read back
    sdk::Color fill{}, stroke{};
};

bool readColor(Walk& w, sdk::Err (*get)(sdk::CharFeaturesRef, sdk::ApplicationPaintRef*, bool*),
               sdk::CharFeaturesRef features, bool& set, sdk::Color& color) {
    EngineRef<sdk::ApplicationPaintRef> paint(w.paints->Release);
    set = false;
    if (!get || get(features, paint.out(), &set) != 0 || !set || !paint.get()) return false;
    std::memset(&color, 0, sizeof color);
    return w.colors && w.colors->GetAIColor && w.colors->GetAIColor(paint.get(), &color) == 0;
}

CharPaint readCharPaint(Walk& w, sdk::TextRangeRef range) {
    CharPaint p;
    EngineRef<sdk::CharFeaturesRef> features(w.chars->Release);
    if (!w.ranges->GetUniformCharFeatures || w.ranges->GetUniformCharFeatures(range, features.out()) != 0 ||
        !features.get())
        return p;
    const sdk::AteCharFeaturesSuite& c = *w.chars;
    const auto flag = [&](sdk::Err (*get)(sdk::CharFeaturesRef, bool*, bool*), bool& on, bool& set) {
        set = false;
        if (!get || get(features.get(), &on, &set) != 0) set = false;
        if (!set) on = false;
    };
    flag(c.GetFill, p.fillOn, p.fillOnSet);
    flag(c.GetStroke, p.strokeOn, p.strokeOnSet);
    flag(c.GetFillOverPrint, p.fillOverprint, p.fillOverprintSet);
    flag(c.GetStrokeOverPrint, p.strokeOverprint, p.strokeOverprintSet);
    p.fillKnown = readColor(w, c.GetFillColor, features.get(), p.fillSet, p.fill);
    p.strokeKnown = readColor(w, c.GetStrokeColor, features.get(), p.strokeSet, p.stroke);
    p.read = true;
    p.whole = p.fillOnSet && p.strokeOnSet && p.fillOverprintSet && p.strokeOverprintSet && p.fillSet &&
              p.strokeSet;
    return p;
}

void feedCharPaint(Fingerprint& f, const CharPaint& p) {
    f.value(p.fillOnSet);
    f.value(p.fillOn);
    f.value(p.strokeOnSet);
    f.value(p.strokeOn);
    f.value(p.fillOverprintSet);
    f.value(p.fillOverprint);
    f.value(p.strokeOverprintSet);
    f.value(p.strokeOverprint);
    f.value(p.fillSet);
    f.value(p.fillKnown);
    if (p.fillKnown) feedColor(f, p.fill);
    f.value(p.strokeSet);
    f.value(p.strokeKnown);
    if (p.strokeKnown) feedColor(f, p.stroke);
}

// The paint of [begin, end) of a story, `range` covering it: recolouring text leaves its bounds as
// they were. A span painted alike is fed whole; a mixed one is halved until each part is painted
// alike, so a story of R runs costs about R times the depth of the halving (its length's log) in
// calls, never its length squared.
void feedPaintRuns(Walk& w, sdk::TextRangeRef range, sdk::StoryRef story, std::int32_t begin,
                   std::int32_t end) {
    const CharPaint p = readCharPaint(w, range);
    if (!p.read) {
        w.f.value(std::int32_t{-1});
        return;
    }
    if (p.whole || end - begin < 2 || !story || !w.stories->GetTextRangeSub) {
        w.f.value(std::uint8_t{1});
        w.f.value(end - begin);
        feedCharPaint(w.f, p);
        return;
    }
    w.f.value(std::uint8_t{2});
    const std::int32_t middle = begin + (end - begin) / 2;
    for (const auto& [b, e] : {std::pair{begin, middle}, std::pair{middle, end}}) {
        EngineRef<sdk::TextRangeRef> part(w.ranges->Release);
        if (w.stories->GetTextRangeSub(story, b, e, part.out()) != 0 || !part.get()) {
            w.f.value(std::int32_t{-1});
            continue;
        }
        feedPaintRuns(w, part.get(), story, b, e);
    }
}

void feedPaint(Walk& w, sdk::TextRangeRef range) {
    if (!w.chars || !w.chars->Release || !w.paints || !w.paints->Release) {
        w.f.value(std::int32_t{-1});
        return;
    }
    std::int32_t begin = 0;
    std::int32_t end = 0;
    if (!w.ranges->GetStart || !w.ranges->GetEnd || w.ranges->GetStart(range, &begin) != 0 ||
        w.ranges->GetEnd(range, &end) != 0 || end < begin) {
        w.f.value(std::int32_t{-1});
        return;
    }
    // Without its story a mixed range is fed as the engine tells it whole.
    EngineRef<sdk::StoryRef> story(w.stories ? w.stories->Release : nullptr);
    if (w.stories && w.ranges->GetStory && w.ranges->GetStory(range, story.out()) != 0)
        *story.out() = nullptr;
    feedPaintRuns(w, range, story.get(), begin, end);
}

// A range's characters, read in full or not at all: one the engine cannot give feeds a mark of its own.
void feedRange(Walk& w, sdk::TextRangeRef range) {
    std::int32_t size = 0;
    if (!w.ranges->GetSize || w.ranges->GetSize(range, &size) != 0 || size < 0) {
        w.f.value(std::int32_t{-1});
        return;
    }
    w.characters.resize(static_cast<std::size_t>(size));
    std::int32_t read = 0;
    if (size > 0 && w.ranges->GetContents(range, w.characters.data(), size, &read) != 0) read = -1;
    if (read < 0 || read > size) {
        w.f.value(std::int32_t{-1});
        return;
    }
    w.f.bytes(w.characters.data(), static_cast<std::size_t>(read) * sizeof(char16_t));
    feedPaint(w, range);
}

// A threaded frame's part of its story moves as the text reflows, and the engine lays the whole
// thread out to tell it: read frame by frame, a long thread would cost its length squared. Its
// story is read once, at the thread's first frame, and every frame feeds its place in the thread.
// False when the frame is not threaded or its thread cannot be read that way.
bool feedThread(Walk& w, ArtHandle a) {
    bool linked = false;
    if (!w.stories || !w.stories->GetTextRange || !w.ranges->GetStory || !w.frames->IsPartOfLinkedText ||
        !w.frames->GetFrameIndex || w.frames->IsPartOfLinkedText(a, &linked) != 0 || !linked)
        return false;
    std::int32_t index = -1;
    if (w.frames->GetFrameIndex(a, &index) != 0 || index < 0) return false;
    w.f.value(index);
    if (index > 0) return true;
    EngineRef<sdk::TextRangeRef> part(w.ranges->Release);
    EngineRef<sdk::StoryRef> story(w.stories->Release);
    EngineRef<sdk::TextRangeRef> whole(w.ranges->Release);
    if (w.frames->GetATETextRange(a, part.out()) != 0 || !part.get() ||
        w.ranges->GetStory(part.get(), story.out()) != 0 || !story.get() ||
        w.stories->GetTextRange(story.get(), whole.out()) != 0 || !whole.get()) {
        w.f.value(std::int32_t{-1});
        return true;
    }
    feedRange(w, whole.get());
    return true;
}

// A frame's characters: retyping a word may leave its bounds as they were.
void feedCharacters(Walk& w, ArtHandle a) {
    if (!w.frames || !w.frames->GetATETextRange || !w.ranges || !w.ranges->GetContents) {
        w.f.value(std::int32_t{-1});
        return;
    }
    if (feedThread(w, a)) return;
    EngineRef<sdk::TextRangeRef> range(w.ranges->Release);
    if (w.frames->GetATETextRange(a, range.out()) != 0 || !range.get()) {
        w.f.value(std::int32_t{-1});
        return;
    }
    feedRange(w, range.get());
}

// The count and the closed flag are fed even when the anchors cannot be read.
void feedSegments(Walk& w, ArtHandle a) {
    const sdk::PathSuite* path = w.path;
    std::int16_t count = 0;
    if (!path || !path->GetPathSegmentCount || path->GetPathSegmentCount(a, &count) != 0) count = 0;
    w.f.value(count);
    bool closed = false;
    if (path && path->GetPathClosed && path->GetPathClosed(a, &closed) != 0) closed = false;
    w.f.value(closed);
    // A positive count implies that path is not null, since the count is forced to 0 otherwise. A
    // negative count has to stop here too, before the cast to size_t turns it into a huge size.
    if (count <= 0 || !path->GetPathSegments) return;
    // Sharing the buffer across the recursion works because its contents are used up before this
    // function returns.
    w.segments.resize(static_cast<std::size_t>(count));
    if (path->GetPathSegments(a, 0, count, w.segments.data()) != 0) return;
    for (const sdk::PathSegment& seg : w.segments) {
        w.f.point(seg.p);
        w.f.point(seg.in);
        w.f.point(seg.out);
        w.f.value(seg.corner);
    }
}

void feedArt(Walk& w, ArtHandle a, int depth) {
    const sdk::ArtSuite* art = w.art;
    Fingerprint& f = w.f;
    std::int16_t type = -1;
    if (!art->GetArtType || art->GetArtType(a, &type) != 0) type = -1;
    f.value(type);
    f.text(artName(w.s, a));
    std::int32_t attr = 0;
    // Only what a step changes: the selection bits are left out.
    if (art->GetArtUserAttr &&
        art->GetArtUserAttr(a, sdk::art_attr::locked | sdk::art_attr::hidden, &attr) != 0)
        attr = 0;
    f.value(attr & (sdk::art_attr::locked | sdk::art_attr::hidden));
    double opacity = 1;
    if (!w.blend || !w.blend->GetOpacity || w.blend->GetOpacity(a, &opacity) != 0) opacity = -1;
    f.real(opacity);
    // Set beside the opacity, and as often left with the bounds as they were.
    std::int32_t blending = 0;
    if (!w.blend || !w.blend->GetBlendingMode || w.blend->GetBlendingMode(a, &blending) != 0) blending = -1;
    f.value(blending);
    // A path's place is its anchors, a group's and a compound path's their members': their bounds
    // follow from what is fed below. Every other kind (text, placed and raster images, symbols…)
    // is seen by its bounds, a text frame also by its characters.
    const bool placedByContent =
        type == sdk::art_type::path || type == sdk::art_type::compound_path || type == sdk::art_type::group;
    sdk::RealRect bounds{};
    if (!placedByContent && art->GetArtBounds && art->GetArtBounds(a, &bounds) == 0) f.rect(bounds);
    if (type == sdk::art_type::path) {
        feedSegments(w, a);
        feedStyle(f, w.style, a);
    } else if (type == sdk::art_type::compound_path) {
        feedStyle(f, w.style, a);
    } else if (type == sdk::art_type::text_frame) {
        feedCharacters(w, a);
    }
    if (depth >= kMaxDepth || !art->GetArtFirstChild) return;
    ArtHandle child = nullptr;
    if (art->GetArtFirstChild(a, &child) != 0) return;
    std::uint32_t children = 0;
    for (; child; ++children) {
        feedArt(w, child, depth + 1);
        ArtHandle next = nullptr;
        if (!art->GetArtSibling || art->GetArtSibling(child, &next) != 0) break;
        child = next;
    }
    f.value(children);
}

// The artboards' number, places and names (not which one is active: choosing it is no step).
void feedArtboards(Fingerprint& f, const HostSuites& s) {
    const auto* boards = s.get<sdk::ArtboardSuite>(HostSuites::Artboard);
    sdk::ArtboardListHandle list = nullptr;
    if (!boards || !boards->GetArtboardList || boards->GetArtboardList(&list) != 0) {
        // Keeps an unreadable list apart from a list with no artboards, which feeds 0.
        f.value(std::int32_t{-1});
        return;
    }
    std::int32_t count = 0;
    if (!boards->GetCount || boards->GetCount(list, &count) != 0) count = 0;
    f.value(count);
    sdk::ArtboardPropertiesHandle properties = nullptr;
    // One properties object is refilled for each artboard and disposed of once after the loop.
    if (count > 0 && boards->NewProperties && boards->GetArtboardProperties &&
        boards->NewProperties(&properties) == 0 && properties) {
        for (std::int32_t i = 0; i < count; ++i) {
            if (boards->GetArtboardProperties(list, i, properties) != 0) {
                f.value(std::uint8_t{0});
                continue;
            }
            sdk::RealRect rect{};
            if (boards->GetPosition && boards->GetPosition(properties, &rect) == 0) f.rect(rect);
            if (boards->GetName) {
                UnicodeString name = UnicodeString::makeEmpty();
                if (name && boards->GetName(properties, name.handle()) == 0)
                    f.text(unicodeToUtf8(name.handle()));
            }
        }
        if (boards->DisposeProperties) boards->DisposeProperties(properties);
    }
    // Nothing returns between obtaining the list and this line, so the list is released on failed
    // reads as well.
    if (boards->ReleaseArtboardList) boards->ReleaseArtboardList(list);
}

} // namespace

std::string documentContentSignature(const HostSuites& s) {
    const auto* doc = s.get<sdk::DocumentSuite>(HostSuites::Document);
    sdk::DocumentHandle document = nullptr;
    if (!doc || !doc->GetDocument || doc->GetDocument(&document) != 0 || !document) return {};
    const auto* art = s.get<sdk::ArtSuite>(HostSuites::Art);
    const auto* layers = s.get<sdk::LayerSuite>(HostSuites::Layer);
    Fingerprint f;
    f.text(documentDisplayName(s));
    feedArtboards(f, s);
    const TextEngine engine(s.basic());
    Walk walk{f,
              s,
              art,
              s.get<sdk::PathSuite>(HostSuites::Path),
              s.get<sdk::PathStyleSuite>(HostSuites::PathStyle),
              s.get<sdk::BlendStyleSuite>(HostSuites::BlendStyle),
              s.get<sdk::TextFrameSuite>(HostSuites::TextFrame),
              engine.ranges(),
              engine.stories(),
              engine.chars(),
              engine.paints(),
              s.get<sdk::AtePaintSuite>(HostSuites::AtePaint),
              {},
              {}};
    LayerList all;
    listAllLayers(s, all);
    f.value(all.size());
    for (sdk::LayerHandle layer : all) {
        std::string title;
        if (!layerTitle(s, layer, title)) title.clear();
        f.text(title);
        bool visible = true;
        bool editable = true;
        if (layers && layers->GetLayerVisible && layers->GetLayerVisible(layer, &visible) != 0)
            visible = true;
        if (layers && layers->GetLayerEditable && layers->GetLayerEditable(layer, &editable) != 0)
            editable = true;
        f.value(visible);
        f.value(editable);
        ArtHandle group = nullptr;
        // A sublayer's group is met again inside its parent's; walked once, as its own layer.
        if (!art || !art->GetFirstArtOfLayer || art->GetFirstArtOfLayer(layer, &group) != 0 || !group)
            continue;
        ArtHandle child = nullptr;
        if (!art->GetArtFirstChild || art->GetArtFirstChild(group, &child) != 0) continue;
        while (child) {
            if (!isLayerGroupArt(s, child)) feedArt(walk, child, 0);
            ArtHandle next = nullptr;
            if (!art->GetArtSibling || art->GetArtSibling(child, &next) != 0) break;
            child = next;
        }
    }
    return f.hex();
}

} // namespace tesk::bridge
