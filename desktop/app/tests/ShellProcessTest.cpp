// The real program, started as the user or the elevated relaunch would start it, on the
// offscreen platform with its own data and runtime folders.

#include <gtest/gtest.h>

#include <filesystem>

#include "PlatformTestSupport.h"

namespace {

using tesk::testing::ChildProcess;
using tesk::testing::eventually;
using tesk::testing::fileExists;
using tesk::testing::readFile;
using tesk::testing::ScratchDir;
using tesk::testing::writeFile;

const std::string kProgram = TESK_DESKTOP_EXE;

// Every process a test starts shares `runtime`, and that folder is how they find each other as
// instances. The two data folders keep their logs apart, so a test can tell which process wrote
// what.
class ShellProcessTest : public ::testing::Test {
protected:
    std::vector<std::string> env(const ScratchDir& dataDir) const {
        return {"TESK_DATA_DIR=" + dataDir.path(), "XDG_RUNTIME_DIR=" + runtime.path(),
                "QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dataDir.path() + "/config",
                "TMPDIR=" + dataDir.path()};
    }
    std::string logOf(const ScratchDir& dataDir) const {
        return readFile(dataDir.path() + "/logs/tesk-desktop.log");
    }
    // Runs the program to its end and returns its exit code. The two failures get negative
    // numbers, which no real exit code takes here (0 to 255): -100 means it never finished in
    // time, -101 that it did not exit by itself.
    int runToEnd(const std::vector<std::string>& args, const ScratchDir& dataDir) {
        ChildProcess p(kProgram, args, env(dataDir));
        if (!p.wait()) return -100;
        if (!p.exitedNormally()) return -101;
        return p.exitCode();
    }
    // Starts a first instance and waits until its window is up and its activation server listens.
    std::unique_ptr<ChildProcess> startFirstInstance(const std::vector<std::string>& args = {}) {
        auto p = std::make_unique<ChildProcess>(kProgram, args, env(firstData));
        // A process that has died also ends the wait, so a crash at start-up fails at once instead
        // of using up the whole timeout. That is why `up` alone proves nothing and `running()` is
        // asked again below.
        const bool up = eventually([&] {
            return !p->running() || (logOf(firstData).find("TESK window ready.") != std::string::npos &&
                                     fileExists(runtime.path() + "/TESK_Desktop_Activate_v1"));
        });
        // An ASSERT cannot stand here, since it returns nothing from a function that must return a
        // value. The pointer therefore comes back even after a failure, and callers check
        // `running()` themselves.
        EXPECT_TRUE(up && p->running()) << logOf(firstData);
        return p;
    }

    ScratchDir runtime;
    ScratchDir firstData;
    ScratchDir secondData;
};

TEST_F(ShellProcessTest, TheSmokeTestCreatesTheMainWindowWithoutShowingIt) {
    EXPECT_EQ(runToEnd({"--smoke-test"}, firstData), 0);
    const std::string log = logOf(firstData);
    EXPECT_NE(log.find("=== TESK Studio v 0.9.4  started | log="), std::string::npos) << log;
    EXPECT_NE(log.find("Qt runtime paths | plugins="), std::string::npos);
    EXPECT_NE(log.find("[INF] TESK --smoke-test passed. mainWin= true"), std::string::npos) << log;
    EXPECT_EQ(log.find("TESK window ready."), std::string::npos) << "the smoke test never shows the window";
    EXPECT_EQ(log.find("QML warning"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_directory(firstData.path() + "/crashes"));
}

TEST_F(ShellProcessTest, ASecondStartActivatesTheFirstAndTheSmokeTestRunsBesideIt) {
    auto first = startFirstInstance();
    ASSERT_TRUE(first->running());
    // Written right after the window is ready, by the same start-up step: the file may not hold
    // it yet when the window's line is seen.
    EXPECT_TRUE(eventually([&] {
        return logOf(firstData).find(
                   "System tray is not available on this platform; enabling quitOnLastWindowClosed.") !=
               std::string::npos;
    })) << "offscreen has no tray";

    // Same runtime folder but another data folder: the start hands over to the first instance and
    // ends with 0. The log check has to come before the smoke test below, which runs on the same
    // data folder and gets past this early exit.
    EXPECT_EQ(runToEnd({}, secondData), 0);
    EXPECT_FALSE(fileExists(secondData.path() + "/logs/tesk-desktop.log"))
        << "the second start exits before logging";
    EXPECT_TRUE(first->running());

    EXPECT_EQ(runToEnd({"--smoke-test"}, secondData), 0);
    EXPECT_TRUE(first->running());

    first->terminate();
    // The first instance must be gone before the restart. A start beside a living one exits with
    // 0, as above, and `startFirstInstance` would then find it not running.
    ASSERT_TRUE(first->wait());
    // With the first instance gone, the next start is a first instance again.
    auto again = startFirstInstance();
    EXPECT_TRUE(again->running());
}

TEST_F(ShellProcessTest, FileModeExitCodesOnRealFiles) {
    const ScratchDir& d = firstData;
    writeFile(d.path() + "/TeskHostBridge-ai2025.aip", "new build");
    std::filesystem::create_directories(d.path() + "/Plug-ins");
    const std::string target = d.path() + "/Plug-ins/TeskHostBridge.aip";
    writeFile(target, "old build");

    // The cases run in this order on the same files, so each sees what the earlier ones left. Code
    // 3 goes to a wrong target name or a surplus path, code 2 to a missing source or a missing
    // target folder. Uninstalling twice gives 0 both times: a file already gone from an existing
    // folder counts as done.
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"--install-aip", d.path() + "/TeskHostBridge-ai2025.aip", target}, 0},
        {{"--install-aip", d.path() + "/TeskHostBridge-ai2025.aip", d.path() + "/Plug-ins/other.aip"}, 3},
        {{"--install-aip", d.path() + "/a.aip", target, d.path() + "/b.aip"}, 3},
        {{"--install-aip", d.path() + "/missing.aip", target}, 2},
        {{"--uninstall-aip", target}, 0},
        {{"--uninstall-aip", target}, 0},
        {{"--uninstall-aip", d.path() + "/gone/TeskHostBridge.aip"}, 2},
        {{"--uninstall-aip", d.path() + "/Plug-ins/x.dll"}, 3},
    };
    std::string installed;
    for (const auto& c : cases) {
        EXPECT_EQ(runToEnd(c.args, secondData), c.code) << c.args[0] << " " << c.args[1];
        // Read inside the loop, because the uninstall cases delete the target later. Only the
        // first content found is kept, so an install that left the file alone would show up as
        // "old build".
        if (installed.empty() && fileExists(target)) installed = readFile(target);
    }
    EXPECT_EQ(installed, "new build");
    EXPECT_FALSE(fileExists(target));
    EXPECT_FALSE(fileExists(secondData.path() + "/logs/tesk-desktop.log"))
        << "the file mode runs before everything";
}

TEST_F(ShellProcessTest, ATerminationRequestQuitsTheNormalWayAndStopsTheMockHost) {
    auto first = startFirstInstance();
    ASSERT_TRUE(first->running());
    // With no Illustrator answering, the program starts the mock host as its child.
    std::vector<pid_t> children;
    // The children are collected while the program still runs, since they can no longer be found
    // through their parent once it has exited.
    ASSERT_TRUE(eventually([&] {
        children = tesk::testing::childrenOf(first->pid());
        return !children.empty();
    })) << logOf(firstData);
    first->terminate();
    ASSERT_TRUE(first->wait());
    EXPECT_TRUE(first->exitedNormally()) << "ended by the signal instead of quitting";
    EXPECT_EQ(first->exitCode(), 0);
    for (pid_t child : children)
        EXPECT_FALSE(fileExists("/proc/" + std::to_string(child)))
            << "child " << child << " outlived the program";
}

// One path is too few for the file mode, which takes a source and a target, so the switch is
// ignored and the window comes up. A surplus path is treated differently: it ends with code 3, as
// in the cases above.
TEST_F(ShellProcessTest, ASwitchWithoutItsPathsStartsTheProgramNormally) {
    auto first = startFirstInstance({"--install-aip", firstData.path() + "/a.aip"});
    EXPECT_TRUE(first->running());
}

} // namespace
