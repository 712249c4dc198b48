#pragma once
// The application context: plug-in code that reads or changes documents runs between a push and
// the matching pop. The outermost push opens the host's undo transaction and the matching pop
// closes it; nested pushes join the open one.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kContextSuiteName = "AI Context Suite";
// The plug-in asks for 10, then 9, then 8; all three share this table.
inline constexpr std::int32_t kContextSuiteVersion = 10;
inline constexpr std::int32_t kContextSuiteVersionOlder = 9;
inline constexpr std::int32_t kContextSuiteVersionOldest = 8;

struct ContextSuite {
    // The host's main window (null when there is none).
    Err (*GetPlatformAppWindow)(PlatformWindow* window);             // 0
    Err (*PushAppContext)(PluginRef plugin, ContextHandle* context); // 1
    // Pops the context that the matching push returned; err::bad_parameter for any other.
    Err (*PopAppContext)(ContextHandle context); // 2
    ReservedEntry reserved3_7[5];
};
TESK_SDK_SLOT(ContextSuite, GetPlatformAppWindow, 0);
TESK_SDK_SLOT(ContextSuite, PushAppContext, 1);
TESK_SDK_SLOT(ContextSuite, PopAppContext, 2);
TESK_SDK_SIZE(ContextSuite, 8);

} // namespace tesk::sdk
