#pragma once
// Small helpers shared by the desktop's tests: private scratch folders and real child processes
// (spawned, waited for, stopped), so tests run the real program and the real crash path.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace tesk::testing {

// A scratch folder removed at the end of the test. Short (/tmp/tesk-XXXXXX) so socket paths
// inside it stay within the 108 bytes of a Unix socket address.
class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/tesk-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool fileExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// Makes the file permissions bind the calling thread even when the tests run as root (as CI
// runs them): the two capabilities that let root write into read-only folders and read
// unreadable files leave the thread's effective set until the scope ends. A user without them
// is not affected.
class PermissionChecksEnforced {
public:
    PermissionChecksEnforced() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~PermissionChecksEnforced() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionChecksEnforced(const PermissionChecksEnforced&) = delete;
    PermissionChecksEnforced& operator=(const PermissionChecksEnforced&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// A full disk for the process and the children it starts while the scope lasts: a write that
// would make any file longer than `bytes` fails (EFBIG), for root as for anyone. The signal the
// limit raises is ignored, so the write reports the failure as a full disk's would.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

// What becomes of a child when the test process dies before it could stop the child.
enum class Orphan { Lives, Killed };

// A child process started with the current environment plus overrides ("NAME=value").
class ChildProcess {
public:
    // Orphan::Killed is for servers the test talks to: a test that dies (a sanitizer report, a
    // crash) takes them along, instead of leaving them holding ctest's output pipe until its
    // time-out.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& envOverrides = {}, Orphan orphan = Orphan::Lives) {
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> envStore;
        for (char** e = environ; e && *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            bool overridden = false;
            for (const auto& o : envOverrides)
                overridden = overridden || o.substr(0, o.find('=')) == name;
            if (!overridden) envStore.push_back(entry);
        }
        for (const auto& o : envOverrides)
            envStore.push_back(o);
        std::vector<char*> envp;
        for (auto& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        if (orphan == Orphan::Lives) {
            if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
                pid_ = -1;
            return;
        }
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec. The parent may already be gone
            // by the time the death signal is asked for.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
    }
    // A child still running is asked to end (so it can stop its own children), then killed.
    ~ChildProcess() {
        if (pid_ > 0 && !finished_) {
            ::kill(pid_, SIGTERM);
            if (!wait(10)) {
                ::kill(pid_, SIGKILL);
                int status = 0;
                ::waitpid(pid_, &status, 0);
            }
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Waits for the end (generous bound: only a hung child reaches it). False when it did not end.
    bool wait(int timeoutSeconds = 60) {
        if (pid_ <= 0) return false;
        if (finished_) return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
            if (r == pid_) {
                finished_ = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool running() {
        if (pid_ <= 0 || finished_) return false;
        const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) finished_ = true;
        return !finished_;
    }
    void terminate() {
        if (pid_ > 0 && !finished_) ::kill(pid_, SIGTERM);
    }
    bool exitedNormally() const { return finished_ && WIFEXITED(status_); }
    // The exit code as the program returned it, as a signed byte (so -1 reads as -1).
    int exitCode() const { return static_cast<signed char>(WEXITSTATUS(status_)); }
    bool killedBySignal() const { return finished_ && WIFSIGNALED(status_); }
    int signal() const { return WTERMSIG(status_); }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool finished_ = false;
};

// The id of a process that has ended and been reaped (what a killed copy leaves its files named
// after): no process has it until the system has gone round its ids. 0 when none could start.
inline pid_t endedProcessId() {
    ChildProcess child("/bin/true", {});
    return child.started() && child.wait() ? child.pid() : 0;
}

// A private X server for tests that need a real display. Xvfb picks a free display number
// itself (-displayfd), so parallel tests never race for one.
struct PrivateXServer {
    std::unique_ptr<ChildProcess> process;
    std::string display; // ":N"; empty when the server did not come up
};

// screen is Xvfb's size and depth of its one screen, "WxHxD"; extraArgs go to Xvfb after the rest
// (e.g. an extension to enable).
inline PrivateXServer startPrivateXServer(const std::string& screen = "1024x768x24",
                                          const std::vector<std::string>& extraArgs = {}) {
    PrivateXServer x;
    if (!fileExists("/usr/bin/Xvfb")) return x;
    int fds[2];
    if (::pipe(fds) != 0) return x;
    // The write end is inherited by the server; the read end is ours alone.
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args{"-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                                  "tcp"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    x.process =
        std::make_unique<ChildProcess>("/usr/bin/Xvfb", args, std::vector<std::string>{}, Orphan::Killed);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 30000) > 0) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.empty() && x.process->running()) x.display = ":" + number;
    return x;
}

// The processes whose parent is pid, read from /proc.
inline std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile(entry.path().string() + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid) children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return children;
}

// Polls a condition until it holds (bounded only against a hang, never as a speed check).
template <typename Condition> bool eventually(Condition condition, int timeoutSeconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

} // namespace tesk::testing
