/*
 * Runs the copy, sweep, delete and flush operations on real files in a scratch folder, and checks
 * both the reported result and what is left on disk. The sweep also depends on live process ids,
 * so its test keeps one child running and uses the id of another that has ended.
 */
#include "platform/FileOps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PlatformTestSupport.h"

namespace tesk::platform {
namespace {

using testing::ChildProcess;
using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

TEST(FileOps, CopyReplacesAnExistingTargetAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    writeFile(dir.file("new.aip"), "new plug-in bytes");
    // The old content is longer than the new, so a copy that wrote over it without truncating
    // would leave a visible tail.
    writeFile(dir.file("TeskHostBridge.aip"), "old plug-in bytes that are longer");
    ASSERT_TRUE(copyFileReplacing(dir.file("new.aip"), dir.file("TeskHostBridge.aip")));
    EXPECT_EQ(readFile(dir.file("TeskHostBridge.aip")), "new plug-in bytes");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    // The two entries are the source and the target; a third would be a leftover of the copy.
    EXPECT_EQ(entries, 2);
}

TEST(FileOps, CopyKeepsTheOldFileWhenTheSourceIsMissing) {
    ScratchDir dir;
    writeFile(dir.file("TeskHostBridge.aip"), "old");
    EXPECT_FALSE(copyFileReplacing(dir.file("missing.aip"), dir.file("TeskHostBridge.aip")));
    // A failed copy must not have opened or truncated the target before it found the source
    // missing.
    EXPECT_EQ(readFile(dir.file("TeskHostBridge.aip")), "old");
}

TEST(FileOps, CopyIntoAMissingFolderFails) {
    ScratchDir dir;
    writeFile(dir.file("a.aip"), "x");
    EXPECT_FALSE(copyFileReplacing(dir.file("a.aip"), dir.file("no/such/TeskHostBridge.aip")));
}

TEST(FileOps, CopyOfAFolderFails) {
    ScratchDir dir;
    ::mkdir(dir.file("folder.aip").c_str(), 0700);
    EXPECT_FALSE(copyFileReplacing(dir.file("folder.aip"), dir.file("TeskHostBridge.aip")));
    // The failure must not leave an empty target behind either.
    EXPECT_FALSE(testing::fileExists(dir.file("TeskHostBridge.aip")));
}

TEST(FileOps, TheSweepRemovesPartFilesOfEndedProcessesOnly) {
    ScratchDir dir;
    ChildProcess running("/bin/sleep", {"600"});
    ASSERT_TRUE(running.started());
    // The child behind this id has been waited for, so the id is free; a part file named after it
    // counts as abandoned.
    const pid_t ended = testing::endedProcessId();
    ASSERT_GT(ended, 0);
    const std::string target = dir.file("TeskHostBridge.aip");
    const std::string dead = std::to_string(ended);
    // As a signed 32-bit pid_t, 4294967295 becomes -1, which kill() takes to mean every process it
    // may signal. A check for life by a plain cast would find that "process" running and keep the
    // file.
    const std::vector<std::string> swept = {
        target + ".tesk-part-" + dead,
        // A Windows-sized id is no process here: its copy is not under way.
        target + ".tesk-part-4294967295",
        target + ".tesk-part-2147483648",
    };
    // Each name differs from a sweepable one in one respect: a live process, an id one above the
    // 32-bit range, text after the id, or another target's name. The target itself must stay too.
    const std::vector<std::string> kept = {
        target + ".tesk-part-" + std::to_string(running.pid()),
        target + ".tesk-part-4294967296", // no process id at all
        target + ".tesk-part-" + dead + ".bak",
        dir.file("teskhostbridge.aip.tesk-part-") + dead, // another file here, where case counts
        dir.file("Other.aip.tesk-part-") + dead,
        target,
    };
    for (const std::string& path : swept)
        writeFile(path, "half a plug-in");
    for (const std::string& path : kept)
        writeFile(path, "x");
    // The id belongs to no process, so a plain file of this name would be swept; only being a
    // folder keeps it.
    const std::string folderNamedLikeOne = target + ".tesk-part-4294967294";
    ::mkdir(folderNamedLikeOne.c_str(), 0700);

    removeAbandonedParts(target);
    for (const std::string& path : swept)
        EXPECT_FALSE(testing::fileExists(path)) << path;
    for (const std::string& path : kept)
        EXPECT_TRUE(testing::fileExists(path)) << path;
    EXPECT_TRUE(testing::fileExists(folderNamedLikeOne));
    // Asking whether the process lives must not end it.
    EXPECT_TRUE(running.running());
}

TEST(FileOps, RemoveTellsGoneFromNeverThereFromFailed) {
    ScratchDir dir;
    writeFile(dir.file("present.aip"), "x");
    ::mkdir(dir.file("a-folder").c_str(), 0700);
    // NotFound is kept for a file absent from an existing folder; a missing parent folder or an
    // empty path is Failed. The folder in the table is empty, so a call like std::remove would
    // delete it, and Failed rules that out.
    struct Case {
        std::string path;
        RemoveResult expected;
    } cases[] = {
        {dir.file("present.aip"), RemoveResult::Removed},
        {dir.file("absent.aip"), RemoveResult::NotFound},
        {dir.file("missing-folder/TeskHostBridge.aip"), RemoveResult::Failed},
        {dir.file("a-folder"), RemoveResult::Failed},
        {"", RemoveResult::Failed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(removeFile(c.path), c.expected) << c.path;
    EXPECT_FALSE(testing::fileExists(dir.file("present.aip")));
}

TEST(FileOps, RemoveBelowAFileIsAFailure) {
    ScratchDir dir;
    writeFile(dir.file("plain-file"), "x");
    // The "folder" is a file: Windows says path not found, which is a failure.
    EXPECT_EQ(removeFile(dir.file("plain-file/TeskHostBridge.aip")), RemoveResult::Failed);
}

// A folder is flushed; a missing one or a file in its place is not.
TEST(FileOps, AFolderIsFlushedAndAnythingElseIsRefused) {
    ScratchDir dir;
    writeFile(dir.file("plain-file"), "x");
    EXPECT_TRUE(flushFolder(dir.path()));
    EXPECT_FALSE(flushFolder(dir.file("no-such-folder")));
    // A plain file can be opened and flushed as well, so the refusal has to come from checking
    // that the path is a folder.
    EXPECT_FALSE(flushFolder(dir.file("plain-file")));
}

} // namespace
} // namespace tesk::platform
