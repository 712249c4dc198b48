#pragma once
// How a copy names the temporary file it writes beside its target, and how the sweep of what
// killed copies left tells those files (and the process that made each) from the folder's
// others. One rule on every system: the names are read back by later runs, older versions'
// included, so they must not change.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::platform {

// What stands between the target's name and the process id: the file never ends in the
// target's extension, so a half-written ".aip" is nothing a host would load.
inline constexpr std::string_view kPartFileInfix = ".tesk-part-";

// "<target>.tesk-part-<process id>", the id in decimal.
std::string partFileName(const std::string& target, std::uint32_t processId);

// The id of the process that made the file called name when it is a part file of the file
// called targetName (both without folder), compared as they are spelled: targetName, the infix,
// then the id. Anything else (another target's, a tail after the id) is no part file.
std::optional<std::uint32_t> partFileProcessId(std::string_view name, std::string_view targetName);

// The id itself, the text after the infix: one to ten decimal digits for a value from 1 to
// 0xFFFFFFFF, the range of process ids on every system the program runs on.
std::optional<std::uint32_t> partFileProcessIdText(std::string_view text);

} // namespace tesk::platform
