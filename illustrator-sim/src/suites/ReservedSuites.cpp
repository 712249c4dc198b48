// Suites offered so that a plug-in can acquire them; every entry is still a reserved slot that
// fails loudly.

#include "SuiteCommon.h"

namespace tesk::sim {

void registerReservedSuites(SuiteHost& host) {
    host.add(sdk::kPlacedSuiteName, {sdk::kPlacedSuiteVersion}, sdk::PlacedSuite{});
}

// Until the export and capture suites land, they are offered with reserved slots only.
void registerExportSuites(SuiteHost& host) {
    host.add(sdk::kActionManagerSuiteName, {sdk::kActionManagerSuiteVersion}, sdk::ActionManagerSuite{});
    host.add(sdk::kImageOptimizationSuiteName, {sdk::kImageOptimizationSuiteVersion},
             sdk::ImageOptimizationSuite{});
    host.add(sdk::kDataFilterSuiteName, {sdk::kDataFilterSuiteVersion}, sdk::DataFilterSuite{});
    host.add(sdk::kFilePathSuiteName, {sdk::kFilePathSuiteVersion}, sdk::FilePathSuite{});
    host.add(sdk::kRasterSuiteName, {sdk::kRasterSuiteVersion}, sdk::RasterSuite{});
    host.add(sdk::kArtSetSuiteName, {sdk::kArtSetSuiteVersion}, sdk::ArtSetSuite{});
    host.add(sdk::kRasterizeSuiteName, {sdk::kRasterizeSuiteVersion}, sdk::RasterizeSuite{});
}

} // namespace tesk::sim
