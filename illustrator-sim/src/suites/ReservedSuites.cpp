// Suites offered so that a plug-in can acquire them; every entry is still a reserved slot that
// fails loudly.

#include "SuiteCommon.h"

namespace tesk::sim {

void registerReservedSuites(SuiteHost& host) {
    host.add(sdk::kPlacedSuiteName, {sdk::kPlacedSuiteVersion}, sdk::PlacedSuite{});
}

} // namespace tesk::sim
