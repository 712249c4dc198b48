#pragma once
// What the mock host answers. It stands in for Illustrator when none is running, so it
// answers honestly that there is no document and no canvas rather than pretending that scripts
// ran: the desktop program then shows real errors instead of false successes.

#include <nlohmann/json.hpp>

namespace tesk::mockhost {

// The host name contains "Mock", which is how the desktop program tells a mock from Illustrator.
inline constexpr const char* kMockHostName = "TESK Mock Host";
inline constexpr const char* kDefaultMockPipeName = "\\\\.\\pipe\\tesk-mock-host";

// The reply envelope for one request envelope. Never throws: a request of an unexpected shape
// gets a JSON-RPC error.
nlohmann::json handleMockHostRequest(const nlohmann::json& request);

// The document summary of a host with no open document.
nlohmann::json emptyDocumentSnapshot();

} // namespace tesk::mockhost
