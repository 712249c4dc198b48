#pragma once
// Queries over the whole document, and the memory handles they return.
//
// Results are in document order: topmost layer first, each tree in pre-order (an object before
// its children, first child first). Every returned list is given back through DisposeHandle.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kMatchingArtSuiteName = "AI Matching Art Suite";
inline constexpr std::int32_t kMatchingArtSuiteVersion = 7;

struct MatchingArtSuite {
    // Every object with the selected bit set (containers that are only partly selected too).
    Err (*GetSelectedArt)(ArtHandle*** matches, std::int32_t* count); // 0
    // Objects matching any of the specifications. With no match the answer is 0, a count of 0
    // and a null list.
    Err (*GetMatchingArt)(const MatchingArtSpec* specs, std::int16_t specCount, ArtHandle*** matches,
                          std::int32_t* count); // 1
    Err (*DeselectAll)();                       // 2
    ReservedEntry reserved3_15[13];
};
TESK_SDK_SLOT(MatchingArtSuite, GetSelectedArt, 0);
TESK_SDK_SLOT(MatchingArtSuite, GetMatchingArt, 1);
TESK_SDK_SLOT(MatchingArtSuite, DeselectAll, 2);
TESK_SDK_SIZE(MatchingArtSuite, 16);

inline constexpr const char* kMdMemorySuiteName = "AI MdMemory Suite";
inline constexpr std::int32_t kMdMemorySuiteVersion = 3;

struct MdMemorySuite {
    // Frees a list the host handed out (the ArtHandle** itself); the host counts the lists
    // still out.
    Err (*DisposeHandle)(MemoryHandle handle); // 0
    ReservedEntry reserved1_7[7];
};
TESK_SDK_SLOT(MdMemorySuite, DisposeHandle, 0);
TESK_SDK_SIZE(MdMemorySuite, 8);

} // namespace tesk::sdk
