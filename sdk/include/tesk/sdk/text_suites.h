#pragma once
// Fonts and the text engine's paint conversion.
//
// The host offers these suites so that a plug-in can acquire them; their entries are filled in as
// the parts of the system that call them are built. Until then every slot is reserved.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kFontSuiteName = "AI Font Suite";
inline constexpr std::int32_t kFontSuiteVersion = 6;

struct FontSuite {
    ReservedEntry reserved0_47[48];
};
TESK_SDK_SIZE(FontSuite, 48);

inline constexpr const char* kAtePaintSuiteName = "AIATE Paint Suite";
inline constexpr std::int32_t kAtePaintSuiteVersion = 3;

struct AtePaintSuite {
    ReservedEntry reserved0_15[16];
};
TESK_SDK_SIZE(AtePaintSuite, 16);

} // namespace tesk::sdk
