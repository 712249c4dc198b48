/*
 * Acquires and releases the host's suites by name and version through the basic suite. Each
 * successful acquireSuite has to be matched by one releaseSuite with the same name and version.
 */
#include "core/SdkTypes.h"

namespace tesk::bridge {

bool acquireSuite(BasicSuitePtr basic, const char* name, int version, const void** out) {
    *out = nullptr;
    // A missing ReleaseSuite refuses the call too, since the suite could then not be given back.
    if (!basic || !basic->AcquireSuite || !basic->ReleaseSuite) return false;
    const void* suite = nullptr;
    if (basic->AcquireSuite(name, version, &suite) != 0) return false;
    if (!suite) {
        // A success without a table still counts as an acquisition the host expects back.
        basic->ReleaseSuite(name, version);
        return false;
    }
    *out = suite;
    return true;
}

void releaseSuite(BasicSuitePtr basic, const char* name, int version) {
    if (basic && basic->ReleaseSuite) basic->ReleaseSuite(name, version);
}

bool suiteAvailable(BasicSuitePtr basic, const char* name, int version) {
    const void* suite = nullptr;
    if (!acquireSuite(basic, name, version, &suite)) return false;
    releaseSuite(basic, name, version);
    return true;
}

} // namespace tesk::bridge
