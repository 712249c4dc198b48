/*
 * Turns a Windows-style pipe name into the path of a Unix socket. The name is checked first, then
 * the length of the full path, and the folder is created and checked last, so a refused name
 * leaves nothing on disk. Failures return false with an errno value in error.
 */
#include "UnixPipePath.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tesk::ipc::detail {

namespace {

bool hasPipePrefix(std::string_view name) {
    // The "pipe" part is case-insensitive, as Windows has it.
    if (name.size() < 9 || name.substr(0, 4) != "\\\\.\\" || name[8] != '\\') return false;
    const std::string_view word = name.substr(4, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        // Setting bit 0x20 lowers an ASCII letter: 'P' (0x50) becomes 'p' (0x70).
        const char c = static_cast<char>(word[i] | 0x20);
        if (c != "pipe"[i]) return false;
    }
    return true;
}

} // namespace

std::string pipeFolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/tesk-pipes";
    return "/tmp/tesk-pipes-" + std::to_string(static_cast<unsigned long>(geteuid()));
}

bool ensurePipeFolder(const std::string& folder, int& error) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    struct stat st{};
    // mkdir accepts EEXIST for whatever sits there, so the entry is examined here; lstat does not
    // follow a link, which then fails the S_ISDIR test.
    if (lstat(folder.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        error = EACCES;
        return false;
    }
    return true;
}

bool socketPathForPipe(const std::string& pipeName, std::string& path, int& error) {
    if (!hasPipePrefix(pipeName)) {
        error = EINVAL;
        return false;
    }
    const std::string name = pipeName.substr(9);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        error = EINVAL;
        return false;
    }
    const std::string folder = pipeFolderPath();
    std::string candidate = folder + "/" + name;
    // The >= keeps one byte for the terminating NUL.
    if (candidate.size() >= sizeof(sockaddr_un{}.sun_path)) {
        error = ENAMETOOLONG;
        return false;
    }
    if (!ensurePipeFolder(folder, error)) return false;
    // path is written on success alone.
    path = std::move(candidate);
    return true;
}

} // namespace tesk::ipc::detail
