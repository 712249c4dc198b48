#pragma once
// Protection of a small secret (the stored refresh token) so that only the current user on
// this machine can read it back. Windows uses the user's data protection; Linux encrypts with
// AES-256-GCM under a random key kept in a file only the user can open
// ($XDG_CONFIG_HOME/TESK/session.key), made on first use. Both return nothing on any failure,
// so a caller never stores the secret unprotected by accident.

#include <optional>
#include <string>

namespace tesk::platform {

// The protected form of plain (opaque bytes), or nothing when protection is not available.
std::optional<std::string> protectForCurrentUser(const std::string& plain, const std::string& description);

// The plain bytes of a protected form, or nothing when it was not made by this user on this
// machine, was changed, or cannot be read.
std::optional<std::string> unprotectForCurrentUser(const std::string& protectedBytes);

} // namespace tesk::platform
