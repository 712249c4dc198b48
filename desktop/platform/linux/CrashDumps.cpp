// Crash dumps on Linux: a fatal-signal handler writes a text dump (signal, fault address, the
// crashing thread's stack and the loaded modules) and then lets the signal take its usual
// course. A minidump writer is not available here; the text keeps the same name, place and
// moment so the diagnostics export finds it.
//
// Everything the handler touches is prepared at install time: the folder in a fixed buffer, the
// UTC offset (localtime_r may lock), an alternate stack (a stack overflow leaves none), and one
// warm-up call of backtrace() so the unwinder is loaded before any crash.

#include "platform/CrashDumps.h"

#include "platform/CrashDumpFormat.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace tesk::platform {

namespace {

// UTF-8 needs up to four bytes for each of the folder's characters.
char g_folder[kCrashFolderCapacity * 4];
long g_utcOffsetSeconds = 0;
alignas(16) char g_altStack[64 * 1024];
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without the C library.
void civilFromEpoch(long long seconds, CivilTime& t) {
    long long days = seconds / 86400;
    long long rem = seconds % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    t.hour = static_cast<unsigned>(rem / 3600);
    t.minute = static_cast<unsigned>((rem % 3600) / 60);
    t.second = static_cast<unsigned>(rem % 60);
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    t.year = static_cast<unsigned>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    t.month = static_cast<unsigned>(m);
    t.day = static_cast<unsigned>(d);
}

void put(int fd, const char* text) {
    std::size_t size = std::strlen(text);
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

void putNumber(int fd, unsigned long long value, int base) {
    char buf[32];
    int n = 0;
    do {
        const unsigned digit = static_cast<unsigned>(value % static_cast<unsigned>(base));
        buf[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= static_cast<unsigned>(base);
    } while (value != 0 && n < 31);
    char out[34];
    int k = 0;
    if (base == 16) {
        out[k++] = '0';
        out[k++] = 'x';
    }
    while (n > 0)
        out[k++] = buf[--n];
    out[k] = '\0';
    put(fd, out);
}

const char* signalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void copyFile(int out, const char* path) {
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ssize_t off = 0;
        while (off < n) {
            const ssize_t w = ::write(out, buf + off, static_cast<std::size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ::close(in);
                return;
            }
            off += w;
        }
    }
    ::close(in);
}

void writeDump(int sig, const siginfo_t* info) {
    CivilTime when;
    civilFromEpoch(static_cast<long long>(::time(nullptr)) + g_utcOffsetSeconds, when);
    // The folder has at most 259 characters, so the name always fits and the cut never applies.
    char path[sizeof g_folder + 64];
    detail::formatCrashDumpPathT<char>(path, sizeof path, g_folder, '/', when);
    // Two crashes in one second share the name: the later one replaces the earlier.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    put(fd, "TESK crash dump\nsignal: ");
    putNumber(fd, static_cast<unsigned long long>(sig), 10);
    put(fd, " (");
    put(fd, signalName(sig));
    put(fd, ")\n");
    if (info != nullptr) {
        put(fd, "code: ");
        putNumber(fd, static_cast<unsigned long long>(static_cast<unsigned>(info->si_code)), 10);
        put(fd, "\naddress: ");
        putNumber(fd, reinterpret_cast<unsigned long long>(info->si_addr), 16);
        put(fd, "\n");
    }
    put(fd, "pid: ");
    putNumber(fd, static_cast<unsigned long long>(::getpid()), 10);
    put(fd, "\n\nstack:\n");
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, fd);
    put(fd, "\nmodules:\n");
    copyFile(fd, "/proc/self/maps");
    ::fsync(fd);
    ::close(fd);
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
    const int savedErrno = errno;
    if (g_folder[0] != '\0') writeDump(sig, info);
    errno = savedErrno;
    // SA_RESETHAND restored the default action; the re-raised signal is delivered when this
    // handler returns, so the process ends the way it would have without us (core, exit status).
    ::raise(sig);
}

long currentUtcOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

// Characters as Windows counts them (UTF-16 units), so the limit means the same on both systems.
std::size_t utf16Length(const std::string& utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

} // namespace

bool installCrashDumpHandler(const std::string& folder) {
    if (folder.empty() || utf16Length(folder) > kCrashFolderCapacity - 1 || folder.size() >= sizeof g_folder)
        return false;
    std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
    g_utcOffsetSeconds = currentUtcOffset();

    void* warmUp[4];
    (void)::backtrace(warmUp, 4);

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    bool installed = true;
    for (int sig : kFatalSignals) {
        if (::sigaction(sig, &action, nullptr) != 0) installed = false;
    }
    return installed;
}

} // namespace tesk::platform
