#pragma once
// Rendered glyph templates kept between runs in the --font-cache folder: one file per font face
// (named by a hash of the font file's path, face index, size and time), checked by a checksum.
// A file that does not check out is dropped and rebuilt, never trusted.

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace tesk::ocr {

inline constexpr int kBitmapSide = 40;
using Bitmap = std::array<std::uint8_t, kBitmapSide * kBitmapSide / 8>;

struct Template {
    float aspect = 0;  // ink width / ink height
    bool empty = true; // the font draws no ink for the character
    Bitmap bits{};
};

class TemplateCache {
public:
    // An empty folder keeps the templates for this run only.
    explicit TemplateCache(std::string folder);
    // The template of a character in a face, or null when not cached.
    const Template* find(const std::string& fontKey, char32_t cp);
    void put(const std::string& fontKey, char32_t cp, const Template& t);
    // Writes every face that gained templates (under a temporary name, then renamed).
    void save();
    // The key of a face: stable while the font file is unchanged.
    static std::string keyOf(const std::string& file, int index);

private:
    struct Face {
        bool loaded = false;
        bool dirty = false;
        std::map<char32_t, Template> templates;
    };
    Face& face(const std::string& key);
    std::string folder_;
    std::map<std::string, Face> faces_;
};

} // namespace tesk::ocr
