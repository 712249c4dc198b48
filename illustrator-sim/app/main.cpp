// tesk-illustrator-sim: the simulated Illustrator as a program. It opens a document (empty, or
// described in a JSON file), loads the plug-in, and serves until SIGTERM or SIGINT, then shuts the
// plug-in down as Illustrator does when quitting.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>

#include "ControlChannel.h"
#include "DocumentWindow.h"

#include "tesk/sim/Application.h"
#include "tesk/sim/DocumentJson.h"

namespace fs = std::filesystem;

namespace {

void usage() {
    std::cerr << "用法: tesk-illustrator-sim [--document 文件.json | --no-document] [--plugin 插件路径 | "
                 "--no-plugin]\n"
                 "                           [--pipe 管道名] [--tmpdir 目录] [--dump-on-exit 文件.json] "
                 "[--quiet] [--show]\n"
                 "                           [--control 管道名] [文件.pdf]\n"
                 "  文件.pdf 像 Illustrator 一样打开这个文件（PDF 或 JSON "
                 "文档）；已有同一插件管道的模拟程序在运行时，"
                 "交给它打开后退出。\n"
                 "  --pipe 通过环境变量 TESK_PIPE_NAME 告诉插件在哪个管道上服务（默认 "
                 "\\\\.\\pipe\\tesk-host-default）。\n"
                 "  --control 在这个管道上开控制通道（保存、指针和按键、切换文档、扣下套件、读回文档，见 "
                 "README）。\n"
                 "  --show 在 X 显示（DISPLAY）上打开一个窗口，画出当前文档，每次改动后重画。\n";
}

std::string findDefaultPlugin(const char* argv0) {
    std::vector<fs::path> dirs;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::path(argv0);
    // Laid out as an Illustrator install (".../Support Files/Contents/Windows/Illustrator.exe"),
    // the program loads the plug-in from the install's Plug-ins folder, where Illustrator finds
    // it and where the desktop program deploys it.
    const fs::path windowsDir = self.parent_path();
    if (windowsDir.filename() == "Windows" && windowsDir.parent_path().filename() == "Contents")
        dirs.push_back(windowsDir.parent_path().parent_path().parent_path() / "Plug-ins");
    dirs.push_back(windowsDir);
    dirs.emplace_back(TESK_SIM_DEFAULT_PLUGIN_DIR);
    for (const fs::path& d : dirs)
        for (const char* name : {"TeskHostBridge.so", "libTeskHostBridge.so", "TeskHostBridge.aip"})
            if (fs::exists(d / name, ec)) return (d / name).string();
    return {};
}

// The channel on which a running copy takes files handed to a second start, as Illustrator
// passes a double-clicked file to the copy already open: named after the plug-in's pipe, so
// copies serving different pipes (tests side by side) never meet.
std::string instanceChannelName() {
    const char* pipe = std::getenv("TESK_PIPE_NAME");
    const std::string base = pipe && *pipe ? pipe : "\\\\.\\pipe\\tesk-host-default";
    return base + "-app";
}

// Hands the file to a running copy. Returns the exit code when one took the request (0 opened,
// 2 refused, with its message), nothing when no copy answers.
std::optional<int> handToRunningCopy(const std::string& file) {
    tesk::ipc::NamedPipeClient client;
    if (!client.connect(instanceChannelName(), 200)) return std::nullopt;
    std::error_code ec;
    const std::string absolute = fs::absolute(file, ec).string();
    std::string error;
    auto reply = client.call(tesk::ipc::makeRpcRequest("1", "openFile", {{"path", ec ? file : absolute}}),
                             &error, std::chrono::milliseconds(30000));
    if (!reply) return std::nullopt;
    if (reply->contains("error")) {
        std::cerr << (*reply)["error"].value("message", std::string("打开失败")) << "\n";
        return 2;
    }
    std::cout << "tesk-illustrator-sim: 已交给正在运行的模拟程序打开 " << file << std::endl;
    return 0;
}

// Takes SIGINT and SIGTERM on a thread of its own and turns them into a quit of the loop. It is
// joined before the application it reaches is destroyed, on every way out of main (several
// return early, before the thread has even started waiting): a detached thread could otherwise
// still be reading main's stack, or post to a loop that no longer exists.
class StopSignalThread {
public:
    explicit StopSignalThread(std::function<void()> onStop) {
        sigset_t set = waitedSignals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        thread_ = std::thread([this, set, onStop = std::move(onStop)] {
            int sig = 0;
            while (sigwait(&set, &sig) == 0) {
                if (sig == kLeave) return;
                if (!leaving_.load()) onStop();
            }
        });
    }
    ~StopSignalThread() {
        leaving_.store(true);
        pthread_kill(thread_.native_handle(), kLeave);
        thread_.join();
    }
    StopSignalThread(const StopSignalThread&) = delete;
    StopSignalThread& operator=(const StopSignalThread&) = delete;

private:
    static constexpr int kLeave = SIGUSR2; // only ever sent by the destructor, to this thread
    static sigset_t waitedSignals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, kLeave);
        return set;
    }
    std::atomic<bool> leaving_{false};
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv) {
    std::string openPath, documentPath, pluginPath, pipeName, tmpDir, dumpPath, controlName;
    bool noDocument = false, noPlugin = false, quiet = false, show = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "缺少 " << a << " 的参数\n";
                usage();
                std::exit(3);
            }
            out = argv[++i];
        };
        if (a == "--document")
            value(documentPath);
        else if (a == "--no-document")
            noDocument = true;
        else if (a == "--plugin")
            value(pluginPath);
        else if (a == "--no-plugin")
            noPlugin = true;
        else if (a == "--pipe")
            value(pipeName);
        else if (a == "--tmpdir")
            value(tmpDir);
        else if (a == "--dump-on-exit")
            value(dumpPath);
        else if (a == "--control")
            value(controlName);
        else if (a == "--quiet")
            quiet = true;
        else if (a == "--show")
            show = true;
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] != '-' && openPath.empty()) {
            openPath = a;
        } else {
            std::cerr << "未知参数: " << a << "\n";
            usage();
            return 3;
        }
    }
    if (!pipeName.empty()) setenv("TESK_PIPE_NAME", pipeName.c_str(), 1);
    if (!tmpDir.empty()) setenv("TMPDIR", tmpDir.c_str(), 1);
    if (!openPath.empty()) {
        if (!documentPath.empty() || noDocument) {
            std::cerr << "文件参数不能与 --document 或 --no-document 同时使用\n";
            return 3;
        }
        if (auto handed = handToRunningCopy(openPath)) return *handed;
        documentPath = openPath;
    }

    // Signals are taken by one thread; every other thread (the plug-in's pipe threads too)
    // inherits the blocked mask. A closed pipe peer must not kill the process.
    signal(SIGPIPE, SIG_IGN);
    tesk::sim::Application app;
    app.setLogToStderr(!quiet);
    StopSignalThread stopSignals([&app] { app.loop().postTask([&app] { app.loop().requestQuit(); }); });

    try {
        if (!documentPath.empty()) {
            app.openDocumentFile(documentPath);
        } else if (!noDocument) {
            app.newDocument("");
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }

    tesk::sim::LoadedPlugin* plugin = nullptr;
    if (!noPlugin) {
        if (pluginPath.empty()) pluginPath = findDefaultPlugin(argv[0]);
        if (pluginPath.empty()) {
            std::cerr << "找不到插件 TeskHostBridge；请用 --plugin 指定插件路径。\n";
            return 2;
        }
        std::string error;
        plugin = app.loadPlugin(pluginPath, &error);
        if (!plugin) {
            std::cerr << error << "\n";
            return 2;
        }
        const tesk::sdk::Err e = app.startPlugin(*plugin);
        if (e != 0) {
            std::cerr << "插件启动失败，错误码 " << e << "\n";
            app.unloadPlugin(*plugin);
            return 2;
        }
    }
    std::unique_ptr<tesk::sim::DocumentWindow> window;
    if (show) {
        std::string error;
        window = tesk::sim::DocumentWindow::open(app, &error);
        if (!window) {
            std::cerr << error << "\n";
            if (plugin) {
                app.shutdownPlugin(*plugin);
                app.unloadPlugin(*plugin);
            }
            return 2;
        }
        window->poll();
    }
    std::unique_ptr<tesk::sim::ControlChannel> control;
    if (!controlName.empty()) {
        control = std::make_unique<tesk::sim::ControlChannel>(app, controlName);
        if (!control->start()) {
            std::cerr << "无法打开控制通道: " << controlName << "\n";
            if (plugin) {
                app.shutdownPlugin(*plugin);
                app.unloadPlugin(*plugin);
            }
            return 2;
        }
    }
    // The instance channel; when another copy already holds it, this one takes no hand-offs.
    std::unique_ptr<tesk::sim::ControlChannel> instance;
    if (controlName != instanceChannelName()) {
        instance = std::make_unique<tesk::sim::ControlChannel>(app, instanceChannelName());
        if (!instance->start()) instance.reset();
    }
    std::cout << "tesk-illustrator-sim ready" << (pipeName.empty() ? "" : " on " + pipeName) << std::endl;

    // The loop looks at its condition every few milliseconds: the window redraws from there.
    while (!app.loop().quitRequested())
        app.loop().runUntil(
            [&] {
                if (window && !window->poll()) app.loop().requestQuit();
                return app.loop().quitRequested();
            },
            std::chrono::hours(24));
    window.reset();
    control.reset();
    instance.reset();

    if (plugin) {
        app.shutdownPlugin(*plugin);
        app.unloadPlugin(*plugin);
    }
    if (!dumpPath.empty()) {
        std::ofstream out(dumpPath);
        out << app.dumpDocument().dump(2) << "\n";
    }
    std::cout << "tesk-illustrator-sim stopped" << std::endl;
    return 0;
}
