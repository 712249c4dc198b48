#pragma once
// The basic suite of the start-up message and the process-level suites beside it: plug-in
// registration, memory blocks and Unicode strings.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

// Every other suite is acquired by name and version through this one and released with the
// same name and version when no longer needed. The host counts acquisitions and releases.
struct BasicSuite {
    // Returns 0 and the suite's function table, or err::suite_not_found (and null) when the host
    // does not offer that name in that version.
    Err (*AcquireSuite)(const char* name, std::int32_t version, const void** suite); // 0
    // Gives back one acquisition; err::bad_parameter when the suite was not acquired.
    Err (*ReleaseSuite)(const char* name, std::int32_t version); // 1
    ReservedEntry reserved2_7[6];
};
TESK_SDK_SLOT(BasicSuite, AcquireSuite, 0);
TESK_SDK_SLOT(BasicSuite, ReleaseSuite, 1);
TESK_SDK_SIZE(BasicSuite, 8);

inline constexpr const char* kPluginsSuiteName = "SP Plug-ins Suite";
inline constexpr std::int32_t kPluginsSuiteVersion = 6;
struct PluginsSuite {
    ReservedEntry reserved0_22[23];
    // Records the plug-in's name (shown in the host's lists).
    Err (*SetPluginName)(PluginRef plugin, const char* name); // 23
    ReservedEntry reserved24_31[8];
};
TESK_SDK_SLOT(PluginsSuite, SetPluginName, 23);
TESK_SDK_SIZE(PluginsSuite, 32);

inline constexpr const char* kBlocksSuiteName = "SP Blocks Suite";
inline constexpr std::int32_t kBlocksSuiteVersion = 2;
// Memory that the host owns on the plug-in's behalf (for the plug-in's wrapper classes).
struct BlocksSuite {
    Err (*AllocateBlock)(std::size_t size, void** block);                      // 0
    Err (*FreeBlock)(void* block);                                             // 1
    Err (*ReallocateBlock)(void* block, std::size_t newSize, void** newBlock); // 2
    ReservedEntry reserved3_7[5];
};
TESK_SDK_SLOT(BlocksSuite, AllocateBlock, 0);
TESK_SDK_SLOT(BlocksSuite, FreeBlock, 1);
TESK_SDK_SLOT(BlocksSuite, ReallocateBlock, 2);
TESK_SDK_SIZE(BlocksSuite, 8);

inline constexpr const char* kUnicodeStringSuiteName = "AI Unicode String Suite";
inline constexpr std::int32_t kUnicodeStringSuiteVersion = 9;
// Host-owned strings. Every title, name and undo text passed to the other suites is one.
struct UnicodeStringSuite {
    // Makes a string from UTF-8 bytes (`length` bytes, no terminator needed); err::bad_parameter
    // for bytes that are not valid UTF-8.
    Err (*FromUtf8)(const char* bytes, std::size_t length, UnicodeStringHandle* string); // 0
    // Copies up to `capacity` bytes of the string's UTF-8 form into `buffer` (no terminator is
    // written) and sets `needed` to the full length; call with capacity 0 to learn the size.
    Err (*ToUtf8)(UnicodeStringHandle string, char* buffer, std::size_t capacity, std::size_t* needed); // 1
    Err (*Copy)(UnicodeStringHandle source, UnicodeStringHandle* copy);                                 // 2
    Err (*Dispose)(UnicodeStringHandle string);                                                         // 3
    // The length in UTF-16 code units.
    Err (*GetLength)(UnicodeStringHandle string, std::size_t* utf16Units); // 4
    ReservedEntry reserved5_15[11];
};
TESK_SDK_SLOT(UnicodeStringSuite, FromUtf8, 0);
TESK_SDK_SLOT(UnicodeStringSuite, ToUtf8, 1);
TESK_SDK_SLOT(UnicodeStringSuite, Copy, 2);
TESK_SDK_SLOT(UnicodeStringSuite, Dispose, 3);
TESK_SDK_SLOT(UnicodeStringSuite, GetLength, 4);
TESK_SDK_SIZE(UnicodeStringSuite, 16);

} // namespace tesk::sdk
