#include "platform/Platform.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

// Files on the local file system, where a backslash of a Windows-style path text separates
// folders as well.

namespace tesk::bridge::platform {

std::string appDataFolder() {
    const char* value = std::getenv("APPDATA");
    if (!value || !*value) return {};
    // The Windows build reads the variable into 260 UTF-16 units; count the same units here.
    std::size_t units = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; ++p) {
        if ((*p & 0xC0) == 0x80) continue;
        units += (*p >= 0xF0) ? 2 : 1;
    }
    return units <= 259 ? std::string(value) : std::string();
}

std::filesystem::path nativePath(const std::string& utf8Path) {
    std::string text = utf8Path;
    std::replace(text.begin(), text.end(), '\\', '/');
    return std::filesystem::path(text);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

bool createFolders(const std::string& utf8Path) {
    std::error_code ec;
    const std::filesystem::path p = nativePath(utf8Path);
    std::filesystem::create_directories(p, ec);
    return std::filesystem::is_directory(p, ec);
}

bool fileSize(const std::string& utf8Path, std::uint64_t* size) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(nativePath(utf8Path), ec);
    if (ec) return false;
    if (size) *size = static_cast<std::uint64_t>(n);
    return true;
}

} // namespace tesk::bridge::platform
