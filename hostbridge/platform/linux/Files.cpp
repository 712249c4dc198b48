#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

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

bool writeFileWhole(const std::string& utf8Path, const std::string& bytes) {
    const std::string target = nativePath(utf8Path).string();
    const std::string temporary = target + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // On the disk before the rename: a crash right after it must not leave an empty file.
    if (::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

} // namespace tesk::bridge::platform
