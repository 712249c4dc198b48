#pragma once
// The fixed file information of a Windows executable's version resource, read from the file
// itself: lets a machine without Windows' version API (and tests) see the same major version.

#include <cstdint>
#include <string>
#include <vector>

namespace tesk::platform {

// The file version's most significant 32-bit word from the image's version resource, when the
// resource holds a fixed information record (at least 52 bytes, its signature checked).
bool peFileVersionMs(const std::string& path, std::uint32_t* versionMs);

// The same over the bytes of an image already read.
bool peFileVersionMs(const std::vector<unsigned char>& image, std::uint32_t* versionMs);

// Splits a parameters text the way Windows splits a command line into arguments (blanks
// separate, double quotes group, backslashes escape only before a quote).
std::vector<std::string> splitWindowsParameters(const std::string& text);

} // namespace tesk::platform
