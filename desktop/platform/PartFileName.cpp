/*
 * Builds part file names and parses them back, so a name made from a nonzero process id yields the
 * same id again. The parser peels off target name and infix, then leaves the digits to the last
 * function.
 */
#include "platform/PartFileName.h"

namespace tesk::platform {

std::string partFileName(const std::string& target, std::uint32_t processId) {
    return target + std::string(kPartFileInfix) + std::to_string(processId);
}

std::optional<std::uint32_t> partFileProcessId(std::string_view name, std::string_view targetName) {
    // Equal length is refused too, since no digit would follow the infix. This also keeps the
    // substr positions below within the name.
    if (name.size() <= targetName.size() + kPartFileInfix.size()) return std::nullopt;
    if (name.substr(0, targetName.size()) != targetName) return std::nullopt;
    if (name.substr(targetName.size(), kPartFileInfix.size()) != kPartFileInfix) return std::nullopt;
    return partFileProcessIdText(name.substr(targetName.size() + kPartFileInfix.size()));
}

std::optional<std::uint32_t> partFileProcessIdText(std::string_view text) {
    // Ten digits hold every 32-bit value; more would only be leading zeros or an overflow.
    if (text.empty() || text.size() > 10) return std::nullopt;
    // 64 bits wide so that ten digits, at most 9999999999, cannot wrap before the range check.
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

} // namespace tesk::platform
