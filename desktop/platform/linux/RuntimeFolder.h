#pragma once
// The per-user folder for sockets and lock files: $XDG_RUNTIME_DIR, else a private folder
// (mode 0700, owned by this user) in the system temporary folder. Empty when neither can be had.

#include <string>

namespace tesk::platform::linux_impl {

std::string perUserRuntimeFolder();

} // namespace tesk::platform::linux_impl
