// tesk-setup-stub: the installer a test release carries. It logs its arguments, waits until the
// tesk-desktop on its data folder has ended (the program quits to let the installer work), reports
// that, and with /LAUNCHAFTERUPDATE=1 starts the program again, as the real installer does.
// The log goes to TESK_SETUP_STUB_LOG (default: tesk-setup-stub.log beside the stub).

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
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

// The value of name in a process's environment ("" when it has none).
std::string environmentValue(const std::string& environ, const std::string& name) {
    const std::string key = name + "=";
    std::size_t at = 0;
    while (at < environ.size()) {
        const std::size_t end = environ.find('\0', at);
        const std::string entry = environ.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (entry.compare(0, key.size(), key) == 0) return entry.substr(key.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

// Whether a process works on our data folder: the program that started us (its environment is
// ours), as an installer waits only for the copy of the program it replaces. Other copies
// running on the machine (other users' folders, tests) are not waited for.
bool sameDataFolder(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/environ", std::ios::binary);
    if (!in) return false;
    const std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* name : {"TESK_DATA_DIR", "XDG_DATA_HOME", "HOME"}) {
        const char* mine = std::getenv(name);
        if (environmentValue(theirs, name) != (mine ? mine : "")) return false;
    }
    return true;
}

// The executable of a running tesk-desktop on our data folder, or empty when none runs.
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
        if (exe.substr(slash == std::string::npos ? 0 : slash + 1) == "tesk-desktop" &&
            sameDataFolder(e->d_name)) {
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
