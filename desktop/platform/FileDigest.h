#pragma once
// SHA-256 through the system's cryptographic library: several times faster than a portable
// implementation, which matters for the plug-in scan that hashes every plug-in and package.

#include <cstddef>
#include <string>

namespace tesk::platform {

// The digest of size bytes at data as 64 lower-case hexadecimal digits; empty on failure.
std::string sha256Hex(const void* data, std::size_t size);

} // namespace tesk::platform
