#pragma once
// Path geometry and path styles.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kPathSuiteName = "AI Path Suite";
inline constexpr std::int32_t kPathSuiteVersion = 13;
inline constexpr std::int16_t kMaxPathSegments = 32000;

struct PathSuite {
    Err (*GetPathSegmentCount)(ArtHandle path, std::int16_t* count); // 0
    // Growing the count appends segments at the last anchor; shrinking drops the last ones.
    Err (*SetPathSegmentCount)(ArtHandle path, std::int16_t count); // 1
    // Segments [start, start + count) of the path; err::bad_parameter past the end.
    Err (*GetPathSegments)(ArtHandle path, std::int16_t start, std::int16_t count,
                           PathSegment* segments); // 2
    Err (*SetPathSegments)(ArtHandle path, std::int16_t start, std::int16_t count,
                           const PathSegment* segments);  // 3
    Err (*GetPathClosed)(ArtHandle path, bool* closed);   // 4
    Err (*SetPathClosed)(ArtHandle path, bool closed);    // 5
    Err (*GetPathIsGuide)(ArtHandle path, bool* isGuide); // 6
    Err (*SetPathIsGuide)(ArtHandle path, bool isGuide);  // 7
    // The length of the path's outline, curves flattened within `flatness` points (the
    // closing segment of a closed path included).
    Err (*GetPathLength)(ArtHandle path, Real* length, Real flatness); // 8
    // The signed area enclosed by the outline as if closed: positive counter-clockwise (Y up).
    Err (*GetPathArea)(ArtHandle path, Real* area); // 9
    ReservedEntry reserved10_23[14];
};
TESK_SDK_SLOT(PathSuite, GetPathSegmentCount, 0);
TESK_SDK_SLOT(PathSuite, SetPathSegmentCount, 1);
TESK_SDK_SLOT(PathSuite, GetPathSegments, 2);
TESK_SDK_SLOT(PathSuite, SetPathSegments, 3);
TESK_SDK_SLOT(PathSuite, GetPathClosed, 4);
TESK_SDK_SLOT(PathSuite, SetPathClosed, 5);
TESK_SDK_SLOT(PathSuite, GetPathIsGuide, 6);
TESK_SDK_SLOT(PathSuite, SetPathIsGuide, 7);
TESK_SDK_SLOT(PathSuite, GetPathLength, 8);
TESK_SDK_SLOT(PathSuite, GetPathArea, 9);
TESK_SDK_SIZE(PathSuite, 24);

inline constexpr const char* kPathStyleSuiteName = "AI Path Style Suite";
inline constexpr std::int32_t kPathStyleSuiteVersion = 14;

// The paths of a compound path share one style: reading or writing it through the compound
// path or through any of its paths is the same.
struct PathStyleSuite {
    // err::bad_parameter for art that is neither a path nor a compound path.
    Err (*GetPathStyle)(ArtHandle art, PathStyle* style); // 0
    // The colours are checked: a custom colour or gradient of another document is refused.
    Err (*SetPathStyle)(ArtHandle art, const PathStyle* style); // 1
    ReservedEntry reserved2_15[14];
};
TESK_SDK_SLOT(PathStyleSuite, GetPathStyle, 0);
TESK_SDK_SLOT(PathStyleSuite, SetPathStyle, 1);
TESK_SDK_SIZE(PathStyleSuite, 16);

} // namespace tesk::sdk
