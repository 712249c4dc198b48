#pragma once
#include <nlohmann/json.hpp>

namespace tesk::bridge {

// The answer to `host.getManifest`: who this host is and what it can do. Built anew per call.
nlohmann::json buildManifest();

} // namespace tesk::bridge
