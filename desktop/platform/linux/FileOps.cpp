// Linux happily overwrites or unlinks a file another process has mapped, where Windows refuses;
// copying to a temporary name and renaming keeps a running host's mapping intact.

#include "platform/FileOps.h"
#include "platform/AdobeHostSystem.h"
#include "platform/PartFileName.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::platform {

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A process that exists, whether or not this one may signal it. An id beyond pid_t's range
// (which another system's copy may have used) is no process here, and must not reach kill(),
// which would read it as a negative id: a process group or every process.
bool processAlive(std::uint32_t id) {
    if (id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
    const pid_t pid = static_cast<pid_t>(id);
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::string partFileFor(const std::string& target) {
    return partFileName(target, static_cast<std::uint32_t>(::getpid()));
}

// A copy killed half-way (the elevated file mode ended from outside, a crash) leaves its
// temporary file beside the target, named after its process. The next copy to the same target
// removes those whose process has gone; a live one may belong to a copy still under way. A
// process id the system has since given to another program only keeps its file a while longer.
void removeAbandonedParts(const std::string& target) {
    const std::string folder = parentOf(target);
    // Windows itself refuses the removal in a folder this process may not write; here the
    // stand-in's protected folders would let unlink() through, so the sweep asks first, as the
    // replacement itself does.
    if (!folderWritable(folder)) return;
    const std::string targetName = nameOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::optional<std::uint32_t> pid = partFileProcessId(name, targetName);
        if (!pid || *pid == static_cast<std::uint32_t>(::getpid()) || processAlive(*pid)) continue;
        const std::string path = folder + "/" + name;
        struct stat st{};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

bool copyFileReplacing(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) return false;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st{};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    removeAbandonedParts(target);
    const std::string temp = partFileFor(target);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!writeAll(out, buffer, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    if (ok && replaceFile(temp, target) != ReplaceResult::Replaced) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

RemoveResult removeFile(const std::string& path) {
    if (path.empty()) return RemoveResult::Failed;
    // A loaded plug-in or a protected folder refuses, as Windows does.
    struct stat existing{};
    if (::lstat(path.c_str(), &existing) == 0 && (fileInUse(path) || !folderWritable(parentOf(path))))
        return RemoveResult::Failed;
    if (::unlink(path.c_str()) == 0) return RemoveResult::Removed;
    if (errno != ENOENT) return RemoveResult::Failed;
    // ENOENT also stands for a missing folder, which Windows reports as a different error
    // (path not found) and the file mode treats as a failure.
    struct stat st{};
    if (::stat(parentOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return RemoveResult::Failed;
    return RemoveResult::NotFound;
}

// A rename is in the folder's entries, which fsync of the file does not write: the folder itself
// is flushed.
bool flushFolder(const std::string& folder) {
    int fd;
    do
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    ::close(fd);
    return result == 0;
}

std::string longPathName(const std::string& path) {
    return path;
}

} // namespace tesk::platform
