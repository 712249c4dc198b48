#pragma once
// Error codes. 0 is success everywhere; callers outside this list only compare with 0.

#include "tesk/sdk/types.h"

namespace tesk::sdk {

// Four-character codes, written in the order they read ('PARM' = 0x5041524D).
constexpr Err fourCharCode(const char (&code)[5]) {
    return static_cast<Err>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

namespace err {
inline constexpr Err none = 0;
inline constexpr Err bad_parameter = fourCharCode("PARM");   // 0x5041524D
inline constexpr Err cant_happen = fourCharCode("CANT");     // 0x43414E54: refused in this state
inline constexpr Err suite_not_found = fourCharCode("S!Fd"); // 0x53214664: name or version not offered
inline constexpr Err image_empty = fourCharCode("IMer");     // 0x494D6572: an export produced nothing
// Codes of this host (the system itself only tells them from 0):
inline constexpr Err not_found = fourCharCode("NoFn");      // a lookup by name or title found nothing
inline constexpr Err bad_art = fourCharCode("BArt");        // a stale, disposed or foreign art handle
inline constexpr Err no_bounds = fourCharCode("NoBd");      // art without geometry (an empty group)
inline constexpr Err locked = fourCharCode("Lckd");         // the target layer or art is locked
inline constexpr Err empty_stack = fourCharCode("UEmp");    // nothing to undo or redo
inline constexpr Err no_transaction = fourCharCode("NoTx"); // a change outside any plug-in call or context
inline constexpr Err wrong_thread = fourCharCode("Thrd");   // a suite call off the main thread
inline constexpr Err unimplemented = fourCharCode("UNIM");  // a reserved slot was called
inline constexpr Err injected = fourCharCode("Flt!");       // a failure a test asked the host for
} // namespace err

} // namespace tesk::sdk
