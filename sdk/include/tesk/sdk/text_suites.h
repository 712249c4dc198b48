#pragma once
// Fonts and the text engine's paint conversion.

#include "tesk/sdk/ate_suites.h"
#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

struct FontKeyOpaque;
using FontKey = FontKeyOpaque*;

inline constexpr const char* kFontSuiteName = "AI Font Suite";
inline constexpr std::int32_t kFontSuiteVersion = 6;

// Script codes of FindFont.
namespace font_script {
inline constexpr std::int16_t any = -2;
inline constexpr std::int16_t roman = 0;
inline constexpr std::int16_t japanese = 1;
inline constexpr std::int16_t traditional_chinese = 2;
inline constexpr std::int16_t simplified_chinese = 25;
} // namespace font_script

// The fonts the host offers, in the order of its font list. 8-bit names are the platform's
// narrow text (UTF-8 here); a getter writes at most `capacity` - 1 bytes and a terminator.
struct FontSuite {
    // The font whose reported name is `name` exactly and that covers `script` (any covers every
    // font); technology 1 is every outline technology. With `substitute`, a name found nowhere
    // gives a font of that family (any case), else the host's default font. err::not_found and
    // null otherwise.
    Err (*FindFont)(const char* name, std::int16_t technology, std::int16_t script, bool substitute,
                    FontKey* key);                                              // 0
    Err (*CountFonts)(std::int32_t* count);                                     // 1
    Err (*IndexFontList)(std::int32_t index, FontKey* key);                     // 2
    Err (*GetFontName)(FontKey key, char* buffer, std::int16_t capacity);       // 3 reported
    Err (*GetUserFontName)(FontKey key, char* buffer, std::int16_t capacity);   // 4 listed
    Err (*GetUserFontUIName)(FontKey key, char* buffer, std::int16_t capacity); // 5 interface
    // The name shown to the user; `native` asks for the name in the font's own language.
    Err (*GetUserFontUINameUnicode)(FontKey key, UnicodeStringHandle name, bool native);   // 6
    Err (*GetFontFamilyUINameUnicode)(FontKey key, UnicodeStringHandle name, bool native); // 7
    Err (*GetFontStyleName)(FontKey key, char* buffer, std::int16_t capacity);             // 8
    // Family and style names for display, as narrow bytes.
    Err (*GetFontFamilyNameDisplayBytes)(FontKey key, char* buffer, std::int16_t capacity); // 9
    Err (*GetFontStyleNameDisplayBytes)(FontKey key, char* buffer, std::int16_t capacity);  // 10
    Err (*FontKeyToATEFont)(FontKey key, AteFontRef* font);                                 // 11
    Err (*ATEFontToFontKey)(AteFontRef font, FontKey* key);                                 // 12
    ReservedEntry reserved13_47[35];
};
TESK_SDK_SLOT(FontSuite, FindFont, 0);
TESK_SDK_SLOT(FontSuite, CountFonts, 1);
TESK_SDK_SLOT(FontSuite, IndexFontList, 2);
TESK_SDK_SLOT(FontSuite, GetFontName, 3);
TESK_SDK_SLOT(FontSuite, GetUserFontName, 4);
TESK_SDK_SLOT(FontSuite, GetUserFontUIName, 5);
TESK_SDK_SLOT(FontSuite, GetUserFontUINameUnicode, 6);
TESK_SDK_SLOT(FontSuite, GetFontFamilyUINameUnicode, 7);
TESK_SDK_SLOT(FontSuite, GetFontStyleName, 8);
TESK_SDK_SLOT(FontSuite, GetFontFamilyNameDisplayBytes, 9);
TESK_SDK_SLOT(FontSuite, GetFontStyleNameDisplayBytes, 10);
TESK_SDK_SLOT(FontSuite, FontKeyToATEFont, 11);
TESK_SDK_SLOT(FontSuite, ATEFontToFontKey, 12);
TESK_SDK_SIZE(FontSuite, 48);

inline constexpr const char* kAtePaintSuiteName = "AIATE Paint Suite";
inline constexpr std::int32_t kAtePaintSuiteVersion = 3;

// Colours of the document as the text engine's paints and back. Gray, process, RGB and custom
// colours convert; other kinds are refused with err::bad_parameter.
struct AtePaintSuite {
    Err (*CreateATEApplicationPaint)(const Color* color, ApplicationPaintRef* paint); // 0
    Err (*GetAIColor)(ApplicationPaintRef paint, Color* color);                       // 1
    ReservedEntry reserved2_15[14];
};
TESK_SDK_SLOT(AtePaintSuite, CreateATEApplicationPaint, 0);
TESK_SDK_SLOT(AtePaintSuite, GetAIColor, 1);
TESK_SDK_SIZE(AtePaintSuite, 16);

} // namespace tesk::sdk
