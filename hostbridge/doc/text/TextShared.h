#pragma once
// What the text and font natives share: their suites, the string conversions between the
// script engine, UTF-8, UTF-16 and the text engine, the style and font names of a frame, the
// collectors of text frames, the story key, text paints and the vocabularies of fills and
// alignments.

#include <quickjs.h>
#include <tesk/sdk/file_suites.h>
#include <tesk/sdk/text_suites.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doc/DocApiFrame.h"
#include "doc/DocSuites.h"
#include "doc/text/Ate.h"

namespace tesk::bridge {

inline const sdk::FontSuite* fontSuite(const HostSuites* s) {
    return s ? s->get<sdk::FontSuite>(HostSuites::Font) : nullptr;
}
inline const sdk::AtePaintSuite* atePaintSuite(const HostSuites* s) {
    return s ? s->get<sdk::AtePaintSuite>(HostSuites::AtePaint) : nullptr;
}
inline const sdk::PreferenceSuite* preferenceSuite(const HostSuites* s) {
    return s ? s->get<sdk::PreferenceSuite>(HostSuites::Preference) : nullptr;
}

// Text natives stop reading or writing a range beyond this many units.
inline constexpr std::int32_t kMaxTextUnits = 0x3FFFF;

std::string toLowerAscii(std::string text);
// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string utf8ToWide(const std::string& utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string wideToUtf8(const std::u16string& wide);
// utf8ToWide with every line break (CR LF, LF, CR) turned into the engine's CR.
std::u16string utf8ToAteText(const std::string& utf8);
// A script string from the bytes up to the first NUL.
JSValue jsNewString(JSContext* ctx, const char* text);

// The style of a frame's first visible character and the frame's scale factors.
struct FrameTextStyle {
    ate::CharFeatures chars;
    ate::ParaFeatures paras;
    bool parasRead = false;
    double sx = 1, sy = 1;
};
void frameScaleFactors(const HostSuites* s, ArtHandle frame, double& sx, double& sy);
bool readFrameTextStyle(const HostSuites* s, ArtHandle frame, FrameTextStyle& out);
void readFontNames(const HostSuites* s, const ate::CharFeatures& chars, std::string& fontName,
                   std::string& fontDisplayName);

// The frame's text range through the Text Frame suite; an empty wrapper when it fails.
ate::TextRange frameTextRange(const HostSuites* s, ArtHandle frame);
ate::TextFrame ateFrameOf(const HostSuites* s, ArtHandle frame);

ArtList collectTextFrames(const HostSuites* s, bool selectedOnly);
ArtList collectTextFramesUnder(const HostSuites* s, const ArtList& roots);
std::int64_t storyKeyOf(const HostSuites* s, ArtHandle frame, const ate::Story& story);
JSValue textPaintToJson(JSContext* ctx, const HostSuites* s, const sdk::Color& color);

// The `ids` option as art handles (0, failed conversions and stale ids skipped); false when
// the option is not an array.
bool readIdsOption(JSContext* ctx, JSValueConst opts, ArtList& out);

bool readNumberArray(JSContext* ctx, JSValueConst obj, const char* key, std::size_t count,
                     std::vector<double>& out);
bool readTextFillPaint(JSContext* ctx, const HostSuites* s, JSValueConst opts, sdk::Color& out);
bool alignmentFromName(const std::string& name, std::int32_t& justification);
const char* alignmentName(std::int32_t justification);
sdk::FontKey resolveFontByName(const HostSuites* s, const std::string& name);

struct TextFrameMeasure {
    std::int32_t totalChars = 0;
    std::int32_t shownChars = 0;
    std::int32_t lineCount = 0;
};
TextFrameMeasure measureTextFrame(const HostSuites* s, ArtHandle frame);

// Suspends a story's reflow for a scope; resumes only what it suspended.
class StoryReflowPause {
public:
    explicit StoryReflowPause(const ate::Story& story);
    ~StoryReflowPause();
    StoryReflowPause(const StoryReflowPause&) = delete;
    StoryReflowPause& operator=(const StoryReflowPause&) = delete;

private:
    const ate::Story& story_;
    bool suspended_ = false;
};

// The same for the whole document, when the Document suite offers it.
class DocumentReflowPause {
public:
    explicit DocumentReflowPause(const HostSuites* s);
    ~DocumentReflowPause();
    DocumentReflowPause(const DocumentReflowPause&) = delete;
    DocumentReflowPause& operator=(const DocumentReflowPause&) = delete;

private:
    const sdk::DocumentSuite* doc_ = nullptr;
    bool suspended_ = false;
};

} // namespace tesk::bridge
