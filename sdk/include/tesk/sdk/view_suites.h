#pragma once
// The canvas views, drawing on them and picking in them.
//
// The host offers these suites so that a plug-in can acquire them; their entries are filled in as
// the parts of the system that call them are built. Until then every slot is reserved.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kAnnotatorDrawerSuiteName = "AI Annotator Drawer Suite";
inline constexpr std::int32_t kAnnotatorDrawerSuiteVersion = 9;

struct AnnotatorDrawerSuite {
    ReservedEntry reserved0_47[48];
};
TESK_SDK_SIZE(AnnotatorDrawerSuite, 48);

inline constexpr const char* kDocumentViewSuiteName = "AI Document View Suite";
inline constexpr std::int32_t kDocumentViewSuiteVersion = 16;

struct DocumentViewSuite {
    ReservedEntry reserved0_63[64];
};
TESK_SDK_SIZE(DocumentViewSuite, 64);

inline constexpr const char* kHitTestSuiteName = "AI Hit Test Suite";
inline constexpr std::int32_t kHitTestSuiteVersion = 7;

struct HitTestSuite {
    ReservedEntry reserved0_23[24];
};
TESK_SDK_SIZE(HitTestSuite, 24);

inline constexpr const char* kCursorSnapSuiteName = "AI Cursor Snap Suite";
inline constexpr std::int32_t kCursorSnapSuiteVersion = 16;

struct CursorSnapSuite {
    ReservedEntry reserved0_23[24];
};
TESK_SDK_SIZE(CursorSnapSuite, 24);

inline constexpr const char* kColorSpaceSuiteName = "AI Color Space Suite";
inline constexpr std::int32_t kColorSpaceSuiteVersion = 7;

struct ColorSpaceSuite {
    ReservedEntry reserved0_31[32];
};
TESK_SDK_SIZE(ColorSpaceSuite, 32);

} // namespace tesk::sdk
