#pragma once
#include "core/SdkTypes.h"
#include "platform/Platform.h"

#include <tesk/sdk/context_suite.h>

namespace tesk::bridge {

// Enters Illustrator's application context for one request or script run and leaves it when
// the scope ends; the host opens its undo transaction on entry and closes it on exit.
class AppContextScope {
public:
    AppContextScope(BasicSuitePtr basic, PluginRef plugin);
    ~AppContextScope();
    AppContextScope(const AppContextScope&) = delete;
    AppContextScope& operator=(const AppContextScope&) = delete;

    bool entered() const { return entered_; }

private:
    BasicSuitePtr basic_ = nullptr;
    const sdk::ContextSuite* suite_ = nullptr;
    sdk::ContextHandle context_ = nullptr;
    int version_ = 0;
    bool entered_ = false;
};

// Acquires the context suite trying the versions 10, 9 and 8; a lower version is tried only
// when the higher one is not offered at all. Returns the acquired version, 0 when none.
int acquireContextSuite(BasicSuitePtr basic, const sdk::ContextSuite** suite);

// Illustrator's main window, looked up anew at every call; null when it cannot be found.
platform::WindowHandle hostPlatformWindow(BasicSuitePtr basic);

} // namespace tesk::bridge
