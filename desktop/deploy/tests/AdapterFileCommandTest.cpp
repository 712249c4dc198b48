/*
 * Runs handleAdapterFileCommand in this process on real files in a scratch folder, then checks
 * both its result and what is on disk afterwards. The fixture lays two source plug-ins and two
 * target folders, and run() puts a program name in front so that the switch sits at index 1 as on
 * a real command line. The tests tell four results apart: 0 for done, 2 for a file operation that
 * failed, 3 for paths that are refused, and -1 for a command line that is not this mode.
 */
#include "deploy/AdapterFileCommand.h"

#include <gtest/gtest.h>

#include "PlatformTestSupport.h"

namespace tesk::desktop {
namespace {

using tesk::testing::ChildProcess;
using tesk::testing::fileExists;
using tesk::testing::readFile;
using tesk::testing::ScratchDir;
using tesk::testing::writeFile;

class FileModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.file("ai2025.aip"), "plug-in 2025");
        writeFile(dir.file("ai2024.aip"), "plug-in 2024");
        std::filesystem::create_directories(dir.file("Plug-ins A"));
        std::filesystem::create_directories(dir.file("Plug-ins B"));
    }
    // The list is taken by value, so the inserted program name stays out of the caller's case
    // tables. An empty list becomes the program name alone.
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "tesk-desktop");
        return handleAdapterFileCommand(args);
    }
    ScratchDir dir;
};

TEST_F(FileModeTest, InstallCopiesEveryPair) {
    // An older file already stands at the first target, so the copy has to replace it; the second
    // target starts out absent.
    writeFile(dir.file("Plug-ins A/TeskHostBridge.aip"), "old");
    EXPECT_EQ(run({"--install-aip", dir.file("ai2025.aip"), dir.file("Plug-ins A/TeskHostBridge.aip"),
                   dir.file("ai2024.aip"), dir.file("Plug-ins B/TeskHostBridge.aip")}),
              0);
    EXPECT_EQ(readFile(dir.file("Plug-ins A/TeskHostBridge.aip")), "plug-in 2025");
    EXPECT_EQ(readFile(dir.file("Plug-ins B/TeskHostBridge.aip")), "plug-in 2024");
}

TEST_F(FileModeTest, BadArgumentsExitWith3) {
    const std::string target = dir.file("Plug-ins A/TeskHostBridge.aip");
    // Sources have to end in .aip, targets in the plug-in's own file name, and paths have to come
    // in pairs. The two short strings make sure a suffix longer than the path is a plain mismatch.
    const std::vector<std::vector<std::string>> cases = {
        {"--install-aip", dir.file("ai2025.aip"), dir.file("Plug-ins A/other.aip")},
        {"--install-aip", dir.file("ai2025.aip"), target, dir.file("ai2024.aip")}, // three paths
        {"--install-aip", dir.file("ai2025.txt"), target},
        {"--install-aip", dir.file("ai2025.aip"), dir.file("Plug-ins A/TeskHostBridge.aip.bak")},
        {"--install-aip", "aip", target},                       // shorter than the suffix
        {"--install-aip", dir.file("ai2025.aip"), "ridge.aip"}, // shorter than the target name
        {"--uninstall-aip", dir.file("Plug-ins A/other.aip")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c), 3) << c[1] << " " << c[2];
    }
    // The second case begins with a sound pair and ends with a lone path. That the target is still
    // absent shows the whole list is checked before the first copy.
    EXPECT_FALSE(fileExists(target)) << "nothing copied for bad arguments of the first pair";
}

TEST_F(FileModeTest, SuffixesCompareWithoutCase) {
    writeFile(dir.file("A.AIP"), "upper");
    EXPECT_EQ(run({"--install-aip", dir.file("A.AIP"), dir.file("Plug-ins A/teskhostbridge.AIP")}), 0);
    EXPECT_EQ(readFile(dir.file("Plug-ins A/teskhostbridge.AIP")), "upper");
    // Where file names are case-sensitive this names a file that does not exist, which also gives
    // 0, so the line proves that the name is accepted, not that a file was deleted.
    EXPECT_EQ(run({"--uninstall-aip", dir.file("Plug-ins A/TESKHOSTBRIDGE.aip")}), 0);
}

TEST_F(FileModeTest, AFailingSecondCopyExitsWith2AndKeepsTheFirst) {
    // The pairs are copied in order and a later failure does not undo an earlier copy.
    EXPECT_EQ(run({"--install-aip", dir.file("ai2025.aip"), dir.file("Plug-ins A/TeskHostBridge.aip"),
                   dir.file("missing.aip"), dir.file("Plug-ins B/TeskHostBridge.aip")}),
              2);
    EXPECT_EQ(readFile(dir.file("Plug-ins A/TeskHostBridge.aip")), "plug-in 2025");
    EXPECT_FALSE(fileExists(dir.file("Plug-ins B/TeskHostBridge.aip")));
    // A target folder that does not exist is a failed copy; the pair itself is well formed, hence
    // 2 and not 3.
    EXPECT_EQ(run({"--install-aip", dir.file("ai2025.aip"), dir.file("no folder/TeskHostBridge.aip")}), 2);
}

TEST_F(FileModeTest, ACopyRemovesWhatAKilledCopyLeftButNotTheFileOfOneUnderWay) {
    // Two copies into the same folder: one killed (its process is gone), one still running.
    ChildProcess running("/bin/sleep", {"600"});
    ASSERT_TRUE(running.started());
    const pid_t ended = tesk::testing::endedProcessId();
    ASSERT_GT(ended, 0);
    const std::string target = dir.file("Plug-ins A/TeskHostBridge.aip");
    const std::string dead = std::to_string(ended);
    // A part file is the target's path, ".tesk-part-" and the id of the process writing it; the id
    // decides whether the file is abandoned.
    const std::string abandoned = target + ".tesk-part-" + dead;
    writeFile(abandoned, "half a plug-in");
    const std::vector<std::string> kept = {
        target + ".tesk-part-" + std::to_string(running.pid()),
        dir.file("Plug-ins A/Other.aip.tesk-part-") + dead,          // another target's
        target + ".tesk-part-" + dead + ".bak",                      // not a part file's name
        dir.file("Plug-ins B/TeskHostBridge.aip.tesk-part-") + dead, // another folder
    };
    for (const std::string& path : kept)
        writeFile(path, "x");

    EXPECT_EQ(run({"--install-aip", dir.file("ai2025.aip"), target}), 0);
    EXPECT_EQ(readFile(target), "plug-in 2025");
    EXPECT_FALSE(fileExists(abandoned));
    for (const std::string& path : kept)
        EXPECT_TRUE(fileExists(path)) << path;
    // The helper must have outlived the copy, or its part file would have been kept for a process
    // already gone and the check above would prove nothing.
    EXPECT_TRUE(running.running());
}

TEST_F(FileModeTest, UninstallDeletesAndToleratesAnAlreadyMissingFile) {
    writeFile(dir.file("Plug-ins A/TeskHostBridge.aip"), "installed");
    EXPECT_EQ(run({"--uninstall-aip", dir.file("Plug-ins A/TeskHostBridge.aip")}), 0);
    EXPECT_FALSE(fileExists(dir.file("Plug-ins A/TeskHostBridge.aip")));
    EXPECT_EQ(run({"--uninstall-aip", dir.file("Plug-ins A/TeskHostBridge.aip")}), 0);
    // A missing file in an existing folder counts as uninstalled, but a missing folder is a
    // failure.
    EXPECT_EQ(run({"--uninstall-aip", dir.file("missing folder/TeskHostBridge.aip")}), 2);
    // Only the first path counts.
    writeFile(dir.file("Plug-ins B/TeskHostBridge.aip"), "kept");
    EXPECT_EQ(run({"--uninstall-aip", dir.file("Plug-ins A/TeskHostBridge.aip"),
                   dir.file("Plug-ins B/TeskHostBridge.aip")}),
              0);
    EXPECT_TRUE(fileExists(dir.file("Plug-ins B/TeskHostBridge.aip")));
}

TEST_F(FileModeTest, ASwitchWithoutItsPathsIsNotTheFileMode) {
    // One path after the install switch is too few for a single pair and gives -1, while three
    // paths, a pair and a half, give 3 in the test of bad arguments.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--install-aip"},
        {"--install-aip", dir.file("ai2025.aip")},
        {"--uninstall-aip"},
        {"--smoke-test"},
        {"x", "--install-aip", dir.file("ai2025.aip"),
         dir.file("Plug-ins A/TeskHostBridge.aip")}, // not argument 1
        {"--INSTALL-AIP", dir.file("ai2025.aip"),
         dir.file("Plug-ins A/TeskHostBridge.aip")}, // exact switch only
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c), -1) << (c.empty() ? "" : c[0]);
    EXPECT_FALSE(fileExists(dir.file("Plug-ins A/TeskHostBridge.aip")));
}

} // namespace
} // namespace tesk::desktop
