/*
 * Obtains two host suites and publishes them through global pointers until they are released. Each
 * pointer is set only after its own acquisition succeeded, and release returns just the suites
 * whose pointers are set, so it also cleans up after an acquisition that stopped halfway.
 */
#include "core/BaseSuites.h"

#include "core/Log.h"

#include <string>

namespace tesk::bridge {

const sdk::BlocksSuite* g_blocksSuite = nullptr;
const sdk::UnicodeStringSuite* g_unicodeStringSuite = nullptr;

ErrorCode acquireBaseSuites(BasicSuitePtr basic) {
    if (!basic || !basic->AcquireSuite) return sdk::err::bad_parameter;

    const void* blocks = nullptr;
    ErrorCode err = basic->AcquireSuite(sdk::kBlocksSuiteName, sdk::kBlocksSuiteVersion, &blocks);
    if (err != 0 || !blocks) {
        logLine("ERROR: AcquireSuite(SPBlocksSuite v" + std::to_string(sdk::kBlocksSuiteVersion) +
                ") failed err=" + std::to_string(err));
        // The host may report success and still give no suite; that must not be returned as 0,
        // which callers read as success.
        return err != 0 ? err : sdk::err::bad_parameter;
    }
    g_blocksSuite = static_cast<const sdk::BlocksSuite*>(blocks);

    const void* unicode = nullptr;
    err = basic->AcquireSuite(sdk::kUnicodeStringSuiteName, sdk::kUnicodeStringSuiteVersion, &unicode);
    if (err != 0 || !unicode) {
        logLine("ERROR: AcquireSuite(AIUnicodeStringSuite v" +
                std::to_string(sdk::kUnicodeStringSuiteVersion) +
                ", SDK=2024) failed err=" + std::to_string(err));
        // The blocks suite stays held on this path until releaseBaseSuites is called.
        return err != 0 ? err : sdk::err::bad_parameter;
    }
    g_unicodeStringSuite = static_cast<const sdk::UnicodeStringSuite*>(unicode);
    return 0;
}

void releaseBaseSuites(BasicSuitePtr basic) {
    if (!basic || !basic->ReleaseSuite) return;
    if (g_unicodeStringSuite) {
        basic->ReleaseSuite(sdk::kUnicodeStringSuiteName, sdk::kUnicodeStringSuiteVersion);
        // Clearing the pointer keeps a second call from releasing the suite again.
        g_unicodeStringSuite = nullptr;
    }
    if (g_blocksSuite) {
        basic->ReleaseSuite(sdk::kBlocksSuiteName, sdk::kBlocksSuiteVersion);
        g_blocksSuite = nullptr;
    }
}

} // namespace tesk::bridge
