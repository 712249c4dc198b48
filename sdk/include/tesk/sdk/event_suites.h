#pragma once
// Notifiers, timers and the isolation-mode query.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kNotifierSuiteName = "AI Notifier Suite";
inline constexpr std::int32_t kNotifierSuiteVersion = 4;

// Notifications arrive as "AI Notifier" messages from the host's main loop, after the change,
// never while a plug-in call is running.
struct NotifierSuite {
    // Subscribes to one notifier type (see plugin_main.h); err::bad_parameter for a type the
    // host does not know.
    Err (*AddNotifier)(PluginRef plugin, const char* owner, const char* type, NotifierHandle* notifier); // 0
    Err (*SetNotifierActive)(NotifierHandle notifier, bool active);                                      // 1
    Err (*GetNotifierActive)(NotifierHandle notifier, bool* active);                                     // 2
    ReservedEntry reserved3_7[5];
};
TESK_SDK_SLOT(NotifierSuite, AddNotifier, 0);
TESK_SDK_SLOT(NotifierSuite, SetNotifierActive, 1);
TESK_SDK_SLOT(NotifierSuite, GetNotifierActive, 2);
TESK_SDK_SIZE(NotifierSuite, 8);

inline constexpr const char* kTimerSuiteName = "AI Timer Suite";
inline constexpr std::int32_t kTimerSuiteVersion = 5;

// A timer fires every `period` ticks (1/60 s) while active, first one period after it became
// active, as "AI Timer" messages from the main loop. New timers are inactive.
struct TimerSuite {
    Err (*AddTimer)(PluginRef plugin, const char* name, std::int32_t period, TimerHandle* timer); // 0
    Err (*SetTimerActive)(TimerHandle timer, bool active);                                        // 1
    Err (*GetTimerActive)(TimerHandle timer, bool* active);                                       // 2
    Err (*SetTimerPeriod)(TimerHandle timer, std::int32_t period);                                // 3
    ReservedEntry reserved4_7[4];
};
TESK_SDK_SLOT(TimerSuite, AddTimer, 0);
TESK_SDK_SLOT(TimerSuite, SetTimerActive, 1);
TESK_SDK_SLOT(TimerSuite, GetTimerActive, 2);
TESK_SDK_SLOT(TimerSuite, SetTimerPeriod, 3);
TESK_SDK_SIZE(TimerSuite, 8);

inline constexpr const char* kIsolationModeSuiteName = "AI Isolation Mode";
inline constexpr std::int32_t kIsolationModeSuiteVersion = 6;
inline constexpr std::int32_t kIsolationModeSuiteVersionOlder = 5;

struct IsolationModeSuite {
    // Non-zero while the current document is in isolation mode. Returns the answer, not an Err.
    bool (*IsInIsolationMode)(); // 0
    ReservedEntry reserved1_7[7];
};
TESK_SDK_SLOT(IsolationModeSuite, IsInIsolationMode, 0);
TESK_SDK_SIZE(IsolationModeSuite, 8);

} // namespace tesk::sdk
