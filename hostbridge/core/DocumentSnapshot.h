#pragma once
#include <nlohmann/json.hpp>

namespace tesk::bridge {

class HostSuites;

inline constexpr double kPointsPerMm = 2.83464567;

// Rounds to two decimals, halves away from zero.
double roundTo2(double value);

// The compact JSON summary of the current document that every reply carries. Never throws for
// a missing suite or a failing query: what cannot be read stays 0, empty or absent.
nlohmann::json buildDocumentSnapshot(const HostSuites& suites);

} // namespace tesk::bridge
