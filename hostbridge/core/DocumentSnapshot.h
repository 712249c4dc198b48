#pragma once
#include <nlohmann/json.hpp>

namespace tesk::bridge {

class HostSuites;

inline constexpr double kPointsPerMm = 2.83464567;

// Rounds to two decimals, halves away from zero.
double roundTo2(double value);

// Every reply carries this summary, so it must never make a reply fail: anything the host
// cannot tell us is left at zero, empty or out. withSignature adds `contentSignature` (see
// documentContentSignature), for the replies an undo of a step may later be checked against.
nlohmann::json buildDocumentSnapshot(const HostSuites& suites, bool withSignature = false);

} // namespace tesk::bridge
