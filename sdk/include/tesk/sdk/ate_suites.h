#pragma once
// The text engine: stories of UTF-16 text with character and paragraph attributes, ranges over
// them, the frames they flow through and the lines laid out in a frame.
//
// Every reference an entry hands out belongs to the caller, who gives it back with its suite's
// Release (the host counts references still out). Positions and lengths are UTF-16 code units
// within a story; paragraphs end with a carriage return (U+000D). A range is a fixed span
// [start, end) of its story: it does not move when text is inserted or removed elsewhere, and a
// span that lies past the story's end is clamped to it.
//
// Features are attribute sets. Each attribute of a set is either assigned or not; a getter
// answers the value and whether it is assigned. A range's uniform features assign exactly the
// attributes whose effective value (the local one, else the document's default) is the same
// over the whole range. Setting a range's local features replaces all its local attributes of
// that kind: what the set does not assign falls back to the default.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

struct TextRangeOpaque;
using TextRangeRef = TextRangeOpaque*;
struct TextRangesOpaque;
using TextRangesRef = TextRangesOpaque*;
struct StoryOpaque;
using StoryRef = StoryOpaque*;
struct CharFeaturesOpaque;
using CharFeaturesRef = CharFeaturesOpaque*;
struct ParaFeaturesOpaque;
using ParaFeaturesRef = ParaFeaturesOpaque*;
struct ApplicationPaintOpaque;
using ApplicationPaintRef = ApplicationPaintOpaque*;
struct AteFontOpaque;
using AteFontRef = AteFontOpaque*;
struct TextFrameOpaque;
using TextFrameRef = TextFrameOpaque*;
struct TextLineOpaque;
using TextLineRef = TextLineOpaque*;
struct TextLinesIteratorOpaque;
using TextLinesIteratorRef = TextLinesIteratorOpaque*;

// Paragraph justification values.
namespace justification {
inline constexpr std::int32_t left = 0;
inline constexpr std::int32_t right = 1;
inline constexpr std::int32_t center = 2;
inline constexpr std::int32_t justify_last_left = 3;
inline constexpr std::int32_t justify_last_right = 4;
inline constexpr std::int32_t justify_last_center = 5;
inline constexpr std::int32_t justify_all = 6;
} // namespace justification

inline constexpr const char* kAteTextRangeSuiteName = "ATE TextRange Suite";
inline constexpr std::int32_t kAteTextRangeSuiteVersion = 2;
// The version that adds ReplaceOrAddLocalCharFeatures (entry 13); in a table of version 2 that
// slot is reserved.
inline constexpr std::int32_t kAteTextRangeSuiteMergingVersion = 3;
struct AteTextRangeSuite {
    Err (*Release)(TextRangeRef range);                       // 0
    Err (*GetSize)(TextRangeRef range, std::int32_t* size);   // 1
    Err (*GetStart)(TextRangeRef range, std::int32_t* start); // 2
    Err (*GetEnd)(TextRangeRef range, std::int32_t* end);     // 3
    Err (*GetStory)(TextRangeRef range, StoryRef* story);     // 4
    // Copies up to `capacity` units of the range into `buffer` (no terminator) and tells how many.
    Err (*GetContents)(TextRangeRef range, char16_t* buffer, std::int32_t capacity, std::int32_t* read); // 5
    // Inserts units in front of the range's first character; they take that character's
    // attributes (of an empty story: the attributes it last had).
    Err (*InsertBefore)(TextRangeRef range, const char16_t* units, std::int32_t count); // 6
    // Inserts units behind the range's last character; they take its attributes.
    Err (*InsertAfter)(TextRangeRef range, const char16_t* units, std::int32_t count); // 7
    Err (*Remove)(TextRangeRef range);                                                 // 8
    Err (*SetLocalCharFeatures)(TextRangeRef range, CharFeaturesRef features);         // 9
    // Replaces the paragraph attributes of every paragraph the range touches.
    Err (*SetLocalParaFeatures)(TextRangeRef range, ParaFeaturesRef features);    // 10
    Err (*GetUniformCharFeatures)(TextRangeRef range, CharFeaturesRef* features); // 11
    Err (*GetUniformParaFeatures)(TextRangeRef range, ParaFeaturesRef* features); // 12
    // Writes the attributes the set assigns over every character of the range; the attributes
    // it leaves unassigned keep each character's local value. From version 3 on.
    Err (*ReplaceOrAddLocalCharFeatures)(TextRangeRef range, CharFeaturesRef features); // 13
    ReservedEntry reserved14_31[18];
};
TESK_SDK_SLOT(AteTextRangeSuite, Release, 0);
TESK_SDK_SLOT(AteTextRangeSuite, GetSize, 1);
TESK_SDK_SLOT(AteTextRangeSuite, GetStart, 2);
TESK_SDK_SLOT(AteTextRangeSuite, GetEnd, 3);
TESK_SDK_SLOT(AteTextRangeSuite, GetStory, 4);
TESK_SDK_SLOT(AteTextRangeSuite, GetContents, 5);
TESK_SDK_SLOT(AteTextRangeSuite, InsertBefore, 6);
TESK_SDK_SLOT(AteTextRangeSuite, InsertAfter, 7);
TESK_SDK_SLOT(AteTextRangeSuite, Remove, 8);
TESK_SDK_SLOT(AteTextRangeSuite, SetLocalCharFeatures, 9);
TESK_SDK_SLOT(AteTextRangeSuite, SetLocalParaFeatures, 10);
TESK_SDK_SLOT(AteTextRangeSuite, GetUniformCharFeatures, 11);
TESK_SDK_SLOT(AteTextRangeSuite, GetUniformParaFeatures, 12);
TESK_SDK_SLOT(AteTextRangeSuite, ReplaceOrAddLocalCharFeatures, 13);
TESK_SDK_SIZE(AteTextRangeSuite, 32);

inline constexpr const char* kAteTextRangesSuiteName = "ATE TextRanges Suite";
inline constexpr std::int32_t kAteTextRangesSuiteVersion = 2;
struct AteTextRangesSuite {
    Err (*Release)(TextRangesRef ranges);                                       // 0
    Err (*GetSize)(TextRangesRef ranges, std::int32_t* count);                  // 1
    Err (*Item)(TextRangesRef ranges, std::int32_t index, TextRangeRef* range); // 2
    ReservedEntry reserved3_15[13];
};
TESK_SDK_SLOT(AteTextRangesSuite, Release, 0);
TESK_SDK_SLOT(AteTextRangesSuite, GetSize, 1);
TESK_SDK_SLOT(AteTextRangesSuite, Item, 2);
TESK_SDK_SIZE(AteTextRangesSuite, 16);

inline constexpr const char* kAteStorySuiteName = "ATE Story Suite";
inline constexpr std::int32_t kAteStorySuiteVersion = 1;
// A story reference names its story: every reference to one story has the same value.
struct AteStorySuite {
    Err (*Release)(StoryRef story);                           // 0
    Err (*GetIndex)(StoryRef story, std::int32_t* index);     // 1 the story's place among the document's
    Err (*GetTextRange)(StoryRef story, TextRangeRef* range); // 2 the whole story
    // [begin, end) of the story; err::bad_parameter unless 0 <= begin <= end <= size.
    Err (*GetTextRangeSub)(StoryRef story, std::int32_t begin, std::int32_t end, TextRangeRef* range); // 3
    // While suspended (counted) the story is not laid out again after each edit.
    Err (*SuspendReflow)(StoryRef story); // 4
    Err (*ResumeReflow)(StoryRef story);  // 5
    ReservedEntry reserved6_15[10];
};
TESK_SDK_SLOT(AteStorySuite, Release, 0);
TESK_SDK_SLOT(AteStorySuite, GetIndex, 1);
TESK_SDK_SLOT(AteStorySuite, GetTextRange, 2);
TESK_SDK_SLOT(AteStorySuite, GetTextRangeSub, 3);
TESK_SDK_SLOT(AteStorySuite, SuspendReflow, 4);
TESK_SDK_SLOT(AteStorySuite, ResumeReflow, 5);
TESK_SDK_SIZE(AteStorySuite, 16);

inline constexpr const char* kAteCharFeaturesSuiteName = "ATE CharFeatures Suite";
inline constexpr std::int32_t kAteCharFeaturesSuiteVersion = 102;
// Sizes and leadings in points; scales as factors (1 = 100 %); tracking in thousandths of an em.
struct AteCharFeaturesSuite {
    Err (*New)(CharFeaturesRef* features);                                                // 0
    Err (*Release)(CharFeaturesRef features);                                             // 1
    Err (*GetFont)(CharFeaturesRef f, AteFontRef* font, bool* assigned);                  // 2
    Err (*SetFont)(CharFeaturesRef f, AteFontRef font);                                   // 3
    Err (*GetFontSize)(CharFeaturesRef f, Real* size, bool* assigned);                    // 4
    Err (*SetFontSize)(CharFeaturesRef f, Real size);                                     // 5
    Err (*GetHorizontalScale)(CharFeaturesRef f, Real* scale, bool* assigned);            // 6
    Err (*SetHorizontalScale)(CharFeaturesRef f, Real scale);                             // 7
    Err (*GetVerticalScale)(CharFeaturesRef f, Real* scale, bool* assigned);              // 8
    Err (*SetVerticalScale)(CharFeaturesRef f, Real scale);                               // 9
    Err (*GetAutoLeading)(CharFeaturesRef f, bool* on, bool* assigned);                   // 10
    Err (*SetAutoLeading)(CharFeaturesRef f, bool on);                                    // 11
    Err (*GetLeading)(CharFeaturesRef f, Real* leading, bool* assigned);                  // 12
    Err (*SetLeading)(CharFeaturesRef f, Real leading);                                   // 13
    Err (*GetTracking)(CharFeaturesRef f, std::int32_t* tracking, bool* assigned);        // 14
    Err (*SetTracking)(CharFeaturesRef f, std::int32_t tracking);                         // 15
    Err (*GetFillColor)(CharFeaturesRef f, ApplicationPaintRef* paint, bool* assigned);   // 16
    Err (*SetFillColor)(CharFeaturesRef f, ApplicationPaintRef paint);                    // 17
    Err (*GetFill)(CharFeaturesRef f, bool* on, bool* assigned);                          // 18
    Err (*SetFill)(CharFeaturesRef f, bool on);                                           // 19
    Err (*GetStroke)(CharFeaturesRef f, bool* on, bool* assigned);                        // 20
    Err (*SetStroke)(CharFeaturesRef f, bool on);                                         // 21
    Err (*GetStrokeColor)(CharFeaturesRef f, ApplicationPaintRef* paint, bool* assigned); // 22
    Err (*SetStrokeColor)(CharFeaturesRef f, ApplicationPaintRef paint);                  // 23
    Err (*GetFillOverPrint)(CharFeaturesRef f, bool* on, bool* assigned);                 // 24
    Err (*SetFillOverPrint)(CharFeaturesRef f, bool on);                                  // 25
    Err (*GetStrokeOverPrint)(CharFeaturesRef f, bool* on, bool* assigned);               // 26
    Err (*SetStrokeOverPrint)(CharFeaturesRef f, bool on);                                // 27
    ReservedEntry reserved28_63[36];
};
TESK_SDK_SLOT(AteCharFeaturesSuite, New, 0);
TESK_SDK_SLOT(AteCharFeaturesSuite, Release, 1);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetFont, 2);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetFont, 3);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetFontSize, 4);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetFontSize, 5);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetHorizontalScale, 6);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetHorizontalScale, 7);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetVerticalScale, 8);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetVerticalScale, 9);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetAutoLeading, 10);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetAutoLeading, 11);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetLeading, 12);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetLeading, 13);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetTracking, 14);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetTracking, 15);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetFillColor, 16);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetFillColor, 17);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetFill, 18);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetFill, 19);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetStroke, 20);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetStroke, 21);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetStrokeColor, 22);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetStrokeColor, 23);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetFillOverPrint, 24);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetFillOverPrint, 25);
TESK_SDK_SLOT(AteCharFeaturesSuite, GetStrokeOverPrint, 26);
TESK_SDK_SLOT(AteCharFeaturesSuite, SetStrokeOverPrint, 27);
TESK_SDK_SIZE(AteCharFeaturesSuite, 64);

inline constexpr const char* kAteParaFeaturesSuiteName = "ATE ParaFeatures Suite";
inline constexpr std::int32_t kAteParaFeaturesSuiteVersion = 102;
struct AteParaFeaturesSuite {
    Err (*New)(ParaFeaturesRef* features);                                           // 0
    Err (*Release)(ParaFeaturesRef features);                                        // 1
    Err (*GetJustification)(ParaFeaturesRef f, std::int32_t* value, bool* assigned); // 2
    Err (*SetJustification)(ParaFeaturesRef f, std::int32_t value);                  // 3
    ReservedEntry reserved4_63[60];
};
TESK_SDK_SLOT(AteParaFeaturesSuite, New, 0);
TESK_SDK_SLOT(AteParaFeaturesSuite, Release, 1);
TESK_SDK_SLOT(AteParaFeaturesSuite, GetJustification, 2);
TESK_SDK_SLOT(AteParaFeaturesSuite, SetJustification, 3);
TESK_SDK_SIZE(AteParaFeaturesSuite, 64);

inline constexpr const char* kAteApplicationPaintSuiteName = "ATE ApplicationPaint Suite";
inline constexpr std::int32_t kAteApplicationPaintSuiteVersion = 1;
struct AteApplicationPaintSuite {
    Err (*Release)(ApplicationPaintRef paint);              // 0
    Err (*IsNull)(ApplicationPaintRef paint, bool* isNull); // 1
    ReservedEntry reserved2_7[6];
};
TESK_SDK_SLOT(AteApplicationPaintSuite, Release, 0);
TESK_SDK_SLOT(AteApplicationPaintSuite, IsNull, 1);
TESK_SDK_SIZE(AteApplicationPaintSuite, 8);

inline constexpr const char* kAteFontSuiteName = "ATE Font Suite";
inline constexpr std::int32_t kAteFontSuiteVersion = 1;
struct AteFontSuite {
    Err (*Release)(AteFontRef font);              // 0
    Err (*IsNull)(AteFontRef font, bool* isNull); // 1
    ReservedEntry reserved2_7[6];
};
TESK_SDK_SLOT(AteFontSuite, Release, 0);
TESK_SDK_SLOT(AteFontSuite, IsNull, 1);
TESK_SDK_SIZE(AteFontSuite, 8);

inline constexpr const char* kAteTextFrameSuiteName = "ATE TextFrame Suite";
inline constexpr std::int32_t kAteTextFrameSuiteVersion = 101;
struct AteTextFrameSuite {
    Err (*Release)(TextFrameRef frame); // 0
    // The characters laid out in the frame; with includeOverflow the last frame of a story also
    // covers what fits nowhere.
    Err (*GetTextRange)(TextFrameRef frame, bool includeOverflow, TextRangeRef* range); // 1
    Err (*GetMatrix)(TextFrameRef frame, RealMatrix* matrix);                           // 2
    Err (*GetTextLinesIterator)(TextFrameRef frame, TextLinesIteratorRef* lines);       // 3
    ReservedEntry reserved4_15[12];
};
TESK_SDK_SLOT(AteTextFrameSuite, Release, 0);
TESK_SDK_SLOT(AteTextFrameSuite, GetTextRange, 1);
TESK_SDK_SLOT(AteTextFrameSuite, GetMatrix, 2);
TESK_SDK_SLOT(AteTextFrameSuite, GetTextLinesIterator, 3);
TESK_SDK_SIZE(AteTextFrameSuite, 16);

inline constexpr const char* kAteTextLineSuiteName = "ATE TextLine Suite";
inline constexpr std::int32_t kAteTextLineSuiteVersion = 2;
struct AteTextLineSuite {
    Err (*Release)(TextLineRef line);                           // 0
    Err (*GetTextRange)(TextLineRef line, TextRangeRef* range); // 1
    ReservedEntry reserved2_7[6];
};
TESK_SDK_SLOT(AteTextLineSuite, Release, 0);
TESK_SDK_SLOT(AteTextLineSuite, GetTextRange, 1);
TESK_SDK_SIZE(AteTextLineSuite, 8);

inline constexpr const char* kAteTextLinesIteratorSuiteName = "ATE TextLinesIterator Suite";
inline constexpr std::int32_t kAteTextLinesIteratorSuiteVersion = 1;
struct AteTextLinesIteratorSuite {
    Err (*Release)(TextLinesIteratorRef lines);                 // 0
    Err (*IsDone)(TextLinesIteratorRef lines, bool* done);      // 1
    Err (*Next)(TextLinesIteratorRef lines);                    // 2
    Err (*Item)(TextLinesIteratorRef lines, TextLineRef* line); // 3
    ReservedEntry reserved4_7[4];
};
TESK_SDK_SLOT(AteTextLinesIteratorSuite, Release, 0);
TESK_SDK_SLOT(AteTextLinesIteratorSuite, IsDone, 1);
TESK_SDK_SLOT(AteTextLinesIteratorSuite, Next, 2);
TESK_SDK_SLOT(AteTextLinesIteratorSuite, Item, 3);
TESK_SDK_SIZE(AteTextLinesIteratorSuite, 8);

// Offered so that they can be acquired; no part of the system calls them yet.
inline constexpr const char* kAteGlyphRunSuiteName = "ATE GlyphRun Suite";
inline constexpr std::int32_t kAteGlyphRunSuiteVersion = 2;
struct AteGlyphRunSuite {
    ReservedEntry reserved0_15[16];
};
TESK_SDK_SIZE(AteGlyphRunSuite, 16);

inline constexpr const char* kAteGlyphRunsIteratorSuiteName = "ATE GlyphRunsIterator Suite";
inline constexpr std::int32_t kAteGlyphRunsIteratorSuiteVersion = 1;
struct AteGlyphRunsIteratorSuite {
    ReservedEntry reserved0_7[8];
};
TESK_SDK_SIZE(AteGlyphRunsIteratorSuite, 8);

} // namespace tesk::sdk
