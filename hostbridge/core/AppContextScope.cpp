/*
 * Finds the newest context suite the host offers and uses it in two ways: a scope object pushes
 * the application context on construction and pops it on destruction, while hostPlatformWindow
 * borrows the suite for a single lookup. Both go through acquireContextSuite and must release the
 * suite under the exact version it returned.
 */
#include "core/AppContextScope.h"

namespace tesk::bridge {

int acquireContextSuite(BasicSuitePtr basic, const sdk::ContextSuite** suite) {
    *suite = nullptr;
    if (!basic || !basic->AcquireSuite || !basic->ReleaseSuite) return 0;
    for (const int version :
         {sdk::kContextSuiteVersion, sdk::kContextSuiteVersionOlder, sdk::kContextSuiteVersionOldest}) {
        const void* table = nullptr;
        const ErrorCode err = basic->AcquireSuite(sdk::kContextSuiteName, version, &table);
        if (err == 0) {
            // Success without a table still counts as an acquisition, so it is given back before
            // reporting none.
            if (!table) {
                basic->ReleaseSuite(sdk::kContextSuiteName, version);
                return 0;
            }
            *suite = static_cast<const sdk::ContextSuite*>(table);
            return version;
        }
        // If version 10 fails with any error but "not found", 9 is not tried.
        if (err != sdk::err::suite_not_found) return 0;
    }
    return 0;
}

AppContextScope::AppContextScope(BasicSuitePtr basic, PluginRef plugin) : basic_(basic) {
    const int version = acquireContextSuite(basic, &suite_);
    if (!suite_) return;
    version_ = version;
    if (suite_->PushAppContext && suite_->PopAppContext && suite_->PushAppContext(plugin, &context_) == 0) {
        entered_ = true;
        return;
    }
    // Not entered: the suite goes back at once, so a failed entry holds nothing.
    context_ = nullptr;
    basic_->ReleaseSuite(sdk::kContextSuiteName, version_);
    suite_ = nullptr;
    version_ = 0;
}

AppContextScope::~AppContextScope() {
    // A failed entry left suite_ null, so nothing is released twice.
    if (!suite_ || !basic_) return;
    // The pop comes first because its function pointer belongs to the suite released next.
    if (entered_ && context_) suite_->PopAppContext(context_);
    basic_->ReleaseSuite(sdk::kContextSuiteName, version_);
}

platform::WindowHandle hostPlatformWindow(BasicSuitePtr basic) {
    const sdk::ContextSuite* suite = nullptr;
    const int version = acquireContextSuite(basic, &suite);
    if (!suite) return nullptr;
    sdk::PlatformWindow window = nullptr;
    if (suite->GetPlatformAppWindow) suite->GetPlatformAppWindow(&window);
    basic->ReleaseSuite(sdk::kContextSuiteName, version);
    return window;
}

} // namespace tesk::bridge
