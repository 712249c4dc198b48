#pragma once
// Which of the document's fonts drew a line: the recognised characters are rendered in the
// candidate fonts (found through fontconfig by the names the host listed) and compared with the
// glyph outlines of the context. Only fonts that cover the characters and whose glyph
// proportions come close are compared in full.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "TemplateCache.h"

namespace tesk::ocr {

// One outlined glyph of the context with the character it was read as.
struct GlyphSample {
    char32_t cp = 0;
    double aspect = 1; // box width / height
    Bitmap bits{};
};

// The context's outline of one glyph (polylines in 0..4096 over its box), as a bitmap.
bool shapeBitmap(const nlohmann::json& shape, Bitmap* out);

struct FontScore {
    std::string name;
    double score = 0;
};

class FontMatcher {
public:
    FontMatcher(const std::vector<std::string>& names, TemplateCache* cache);
    ~FontMatcher();
    bool empty() const;
    // Candidates best first (at most `limit`); empty when no font covers the characters.
    std::vector<FontScore> rank(const std::vector<GlyphSample>& samples, std::size_t limit);

private:
    struct Face;
    const Template& templateOf(Face& face, char32_t cp);
    std::vector<std::unique_ptr<Face>> faces_;
    TemplateCache* cache_;
};

} // namespace tesk::ocr
