// tesk-setup-stub: the installer a test release carries. It logs its arguments, waits until no
// tesk-desktop process runs any more (the program quits to let the installer work), reports
// that, and with /LAUNCHAFTERUPDATE=1 starts the program again, as the real installer does.
// The log goes to TESK_SETUP_STUB_LOG (default: tesk-setup-stub.log beside the stub).

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::string readLink(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The executable of a running tesk-desktop, or empty when none runs.
std::string runningDesktop() {
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return {};
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string exe = readLink(std::string("/proc/") + e->d_name + "/exe");
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() &&
            exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.resize(exe.size() - deleted.size());
        const auto slash = exe.find_last_of('/');
        if (exe.substr(slash == std::string::npos ? 0 : slash + 1) == "tesk-desktop") {
            found = exe;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    const char* logEnv = std::getenv("TESK_SETUP_STUB_LOG");
    std::string logPath = logEnv && *logEnv ? logEnv : std::string(argv[0]) + ".log";
    std::ofstream log(logPath, std::ios::app);
    bool relaunch = false;
    log << "args:";
    for (int i = 1; i < argc; ++i) {
        log << " [" << argv[i] << "]";
        if (std::strcmp(argv[i], "/LAUNCHAFTERUPDATE=1") == 0) relaunch = true;
    }
    log << "\n" << std::flush;

    std::string desktop = runningDesktop();
    const std::string program = desktop;
    // The program quits within moments of starting us; a minute is far beyond that.
    for (int i = 0; i < 600 && !desktop.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        desktop = runningDesktop();
    }
    if (!desktop.empty()) {
        log << "desktop still running\n";
        return 1;
    }
    log << "desktop ended\n" << std::flush;
    if (relaunch && !program.empty()) {
        char* args[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = 0;
        const bool started = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, environ) == 0;
        log << (started ? "relaunched " : "relaunch failed ") << program << "\n";
    }
    return 0;
}
