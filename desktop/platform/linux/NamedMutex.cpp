// The single-instance "mutex" as a lock file. The kernel drops an flock when its last holder
// dies, so a crashed instance never blocks the next start; the descriptor is close-on-exec so
// programs we start (Illustrator, the installer) do not keep the lock alive after we exit.

#include "platform/NamedMutex.h"

#include "platform/linux/RuntimeFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tesk::platform {

struct NamedMutex::Handle {
    int fd = -1;
    ~Handle() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

// "Local\NAME" and "Global\NAME" are Windows namespaces; the file name keeps only NAME, with
// path separators made harmless.
std::string lockFileName(const std::string& name) {
    std::string base = name;
    for (const char* prefix : {"Local\\", "Global\\"}) {
        const std::string p(prefix);
        if (base.rfind(p, 0) == 0) {
            base = base.substr(p.size());
            break;
        }
    }
    for (char& c : base) {
        if (c == '/' || c == '\\') c = '_';
    }
    return base + ".lock";
}

} // namespace

std::unique_ptr<NamedMutex> NamedMutex::create(const std::string& name, bool& alreadyExisted) {
    alreadyExisted = false;
    const std::string folder = linux_impl::perUserRuntimeFolder();
    if (folder.empty() || name.empty()) return nullptr;
    const std::string path = folder + "/" + lockFileName(name);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;

    std::unique_ptr<NamedMutex> mutex(new NamedMutex());
    mutex->handle_ = std::make_unique<Handle>();
    mutex->handle_->fd = fd;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno != EWOULDBLOCK) return nullptr; // no usable lock: start without the check
        alreadyExisted = true;
    }
    return mutex;
}

NamedMutex::~NamedMutex() = default;

} // namespace tesk::platform
