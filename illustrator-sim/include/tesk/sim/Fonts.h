#pragma once
// The host's font list: the fonts fontconfig finds on the machine (sorted by family and style,
// so the list is the same on every run), or a list a test sets.
//
// Name roles of the Font suite: `reported` (GetFontName) and `listed` (GetUserFontName) are the
// PostScript name, `interface` (GetUserFontUIName) and `display` the full name, `family` and
// `style` fontconfig's. Fixtures may make any of them differ, repeat or be empty.

#include <cstdint>
#include <string>
#include <vector>

namespace tesk::sim {

struct FontRecord {
    std::string reported;
    std::string listed;
    std::string interfaceName;
    std::string display;      // asked with the native flag set
    std::string displayPlain; // with the flag clear
    std::string family;       // native flag set
    std::string familyPlain;  // flag clear
    std::string style;
    std::string familyBytes; // the family display name as bytes (empty: the entry fails)
    std::string styleBytes;
    std::vector<std::int16_t> scripts; // font_script codes it covers (any is always covered)
    std::string file;                  // the font file, for drawing ("" for made-up fixtures)
    int faceIndex = 0;
};

class FontCatalogue {
public:
    // Keys are 1-based positions; 0 is no font.
    const std::vector<FontRecord>& fonts() const;
    const FontRecord* byKey(std::uint64_t key) const;
    // The font of text without a font of its own.
    std::uint64_t defaultKey() const;
    // Replaces the list (tests); an empty list goes back to fontconfig's.
    void setFonts(std::vector<FontRecord> fonts);
    // A font that draws the family's glyphs (CJK text falls back to a CJK font).
    const FontRecord* drawingFont(std::uint64_t key, bool wide) const;

private:
    void load() const;
    mutable bool loaded_ = false;
    mutable std::vector<FontRecord> fonts_;
    mutable std::uint64_t default_ = 0;
};

// The process's catalogue.
FontCatalogue& fontCatalogue();

} // namespace tesk::sim
