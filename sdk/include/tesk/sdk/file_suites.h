#pragma once
// Preferences, actions, export, files, placed and raster images.
//
// The host offers these suites so that a plug-in can acquire them; their entries are filled in as
// the parts of the system that call them are built. Until then every slot is reserved.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kPreferenceSuiteName = "AI Preference Suite";
inline constexpr std::int32_t kPreferenceSuiteVersion = 7;

struct PreferenceSuite {
    ReservedEntry reserved0_31[32];
};
TESK_SDK_SIZE(PreferenceSuite, 32);

inline constexpr const char* kActionManagerSuiteName = "AI Action Manager Suite";
inline constexpr std::int32_t kActionManagerSuiteVersion = 5;

struct ActionManagerSuite {
    ReservedEntry reserved0_47[48];
};
TESK_SDK_SIZE(ActionManagerSuite, 48);

inline constexpr const char* kImageOptimizationSuiteName = "AI Image Optimization Suite";
inline constexpr std::int32_t kImageOptimizationSuiteVersion = 7;

struct ImageOptimizationSuite {
    ReservedEntry reserved0_15[16];
};
TESK_SDK_SIZE(ImageOptimizationSuite, 16);

inline constexpr const char* kDataFilterSuiteName = "AI Data Filter Suite";
inline constexpr std::int32_t kDataFilterSuiteVersion = 10;

struct DataFilterSuite {
    ReservedEntry reserved0_15[16];
};
TESK_SDK_SIZE(DataFilterSuite, 16);

inline constexpr const char* kFilePathSuiteName = "AI File Path Suite";
inline constexpr std::int32_t kFilePathSuiteVersion = 8;

struct FilePathSuite {
    ReservedEntry reserved0_31[32];
};
TESK_SDK_SIZE(FilePathSuite, 32);

inline constexpr const char* kPlacedSuiteName = "AI Placed Suite";
inline constexpr std::int32_t kPlacedSuiteVersion = 11;

struct PlacedSuite {
    ReservedEntry reserved0_31[32];
};
TESK_SDK_SIZE(PlacedSuite, 32);

inline constexpr const char* kRasterSuiteName = "AI Raster Suite";
inline constexpr std::int32_t kRasterSuiteVersion = 10;

struct RasterSuite {
    ReservedEntry reserved0_31[32];
};
TESK_SDK_SIZE(RasterSuite, 32);

inline constexpr const char* kArtSetSuiteName = "AI Art Set Suite";
inline constexpr std::int32_t kArtSetSuiteVersion = 9;

struct ArtSetSuite {
    ReservedEntry reserved0_15[16];
};
TESK_SDK_SIZE(ArtSetSuite, 16);

inline constexpr const char* kRasterizeSuiteName = "AI Rasterize Suite";
inline constexpr std::int32_t kRasterizeSuiteVersion = 12;

struct RasterizeSuite {
    ReservedEntry reserved0_15[16];
};
TESK_SDK_SIZE(RasterizeSuite, 16);

} // namespace tesk::sdk
