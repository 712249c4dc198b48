#pragma once
// Menu commands by name and their invocation.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kCommandManagerSuiteName = "AI Command Manager Suite";
inline constexpr std::int32_t kCommandManagerSuiteVersion = 5;

struct CommandManagerSuite {
    // The id of a command by its exact name; err::not_found and 0 for an unknown name.
    Err (*GetCommandIDFromName)(const char* name, CommandId* id); // 0
    ReservedEntry reserved1_15[15];
};
TESK_SDK_SLOT(CommandManagerSuite, GetCommandIDFromName, 0);
TESK_SDK_SIZE(CommandManagerSuite, 16);

inline constexpr const char* kMenuSuiteName = "AI Menu Suite";
inline constexpr std::int32_t kMenuSuiteVersion = 11;

struct MenuSuite {
    // Runs the command as if the user chose it; 0 when it ran.
    Err (*InvokeCommand)(CommandId id); // 0
    ReservedEntry reserved1_47[47];
};
TESK_SDK_SLOT(MenuSuite, InvokeCommand, 0);
TESK_SDK_SIZE(MenuSuite, 48);

} // namespace tesk::sdk
