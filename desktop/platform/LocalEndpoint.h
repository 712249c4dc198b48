#pragma once
// Where a named local socket lives. Windows names are global per session; on Unix a bare name
// would land in the shared temporary folder, where two users collide, so it goes into the
// per-user runtime folder instead.

#include <string>

namespace tesk::platform {

// The name (or full path) to hand to QLocalServer / QLocalSocket for `name`.
std::string localServerName(const std::string& name);

} // namespace tesk::platform
