#pragma once
// The text model of the simulated host: stories of UTF-16 text with per-character attributes
// and per-paragraph justification, and a deterministic layout of stories into their frames.
//
// Metrics are simple and fixed so that tests can predict them: a character advances half its
// size (a wide East Asian character its whole size), times its horizontal scale, plus its
// tracking; ascent is 0.8 and descent 0.2 of the size; a line is as high as the largest leading
// in it (automatic leading: 1.2 times the size). Area text wraps at blanks and between wide
// characters; a line that does not fit the container's height ends the frame.

#include <cstdint>
#include <string>
#include <vector>

#include "tesk/sdk/types.h"
#include "tesk/sim/Geometry.h"

namespace tesk::sim {

using Id = std::uint64_t;

// Attribute bits of a character style: which attributes are set.
namespace char_attr {
inline constexpr std::uint32_t font = 1u << 0;
inline constexpr std::uint32_t size = 1u << 1;
inline constexpr std::uint32_t hscale = 1u << 2;
inline constexpr std::uint32_t vscale = 1u << 3;
inline constexpr std::uint32_t autoLeading = 1u << 4;
inline constexpr std::uint32_t leading = 1u << 5;
inline constexpr std::uint32_t tracking = 1u << 6;
inline constexpr std::uint32_t fillColor = 1u << 7;
inline constexpr std::uint32_t fillOn = 1u << 8;
inline constexpr std::uint32_t strokeOn = 1u << 9;
inline constexpr std::uint32_t strokeColor = 1u << 10;
inline constexpr std::uint32_t fillOverprint = 1u << 11;
inline constexpr std::uint32_t strokeOverprint = 1u << 12;
inline constexpr std::uint32_t all = (1u << 13) - 1;
} // namespace char_attr

struct CharStyle {
    std::uint32_t assigned = 0; // char_attr bits
    Id font = 0;                // a font key of the host's font list
    double size = 12;
    double hscale = 1;
    double vscale = 1;
    bool autoLeading = true;
    double leading = 14.4;
    std::int32_t tracking = 0;
    sdk::Color fill{};
    bool fillOn = true;
    bool strokeOn = false;
    sdk::Color stroke{};
    bool fillOverprint = false;
    bool strokeOverprint = false;
};

bool sameColor(const sdk::Color& a, const sdk::Color& b);
// Equal in the attributes both assign and in which they assign.
bool sameStyle(const CharStyle& a, const CharStyle& b);
// `local` over `defaults`: every attribute assigned.
CharStyle effectiveStyle(const CharStyle& local, const CharStyle& defaults);
// `base` with the attributes `local` assigns written over it; the assigned set is `base`'s
// joined with `local`'s.
CharStyle overlayStyle(const CharStyle& base, const CharStyle& local);
// The document's defaults: 12 pt black fill in the default font, automatic leading.
CharStyle defaultCharStyle(Id defaultFont);

struct TextStory {
    Id id = 0;
    std::u16string text;
    std::vector<std::uint32_t> style;       // per unit: index into palette
    std::vector<std::int8_t> justification; // per unit: its paragraph's local justification, -1 none
    std::vector<CharStyle> palette;         // distinct local styles (index 0: nothing local)
    std::vector<Id> frames;                 // the thread, first frame first
    // What text inserted into the empty story takes.
    std::uint32_t emptyStyle = 0;
    std::int8_t emptyJustification = -1;
    int reflowSuspended = 0;

    std::uint32_t intern(const CharStyle& s);
    const CharStyle& styleAt(std::size_t unit) const { return palette[style[unit]]; }
    // The paragraph [begin, end) holding the unit (end past its carriage return).
    std::pair<std::size_t, std::size_t> paragraphOf(std::size_t unit) const;
};

struct TextLine {
    std::int32_t start = 0;
    std::int32_t end = 0; // past the line's carriage return, if any
    double x = 0;         // start of the line in frame coordinates (after alignment)
    double baseline = 0;  // y of the baseline in frame coordinates (Y up; the first line near 0)
    double width = 0;
    double ascent = 0;
    double descent = 0;
};

// Where a frame's characters go. Frame coordinates: point text from its anchor (the matrix maps
// them into the document); area text from the container's top-left corner, in document units.
struct FrameLayout {
    std::int32_t start = 0;
    std::int32_t end = 0;      // past the last character shown
    std::int32_t rangeEnd = 0; // the frame's range: `end`, or the story's end for the last frame
    std::vector<TextLine> lines;
    RealRect box{0, 0, 0, 0}; // area text: the container's bounds (document)
    bool area = false;
};

// Advance of one code point in a style (points, before the frame's matrix).
double advanceOf(char32_t cp, const CharStyle& effective);
bool isWide(char32_t cp);

// UTF-8 and UTF-16 (invalid input becomes U+FFFD).
std::u16string utf8ToUtf16(const std::string& s);
std::string utf16ToUtf8(const std::u16string& s);
// One code point as UTF-8.
std::string utf8Of(char32_t cp);

} // namespace tesk::sim
