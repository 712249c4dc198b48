/*
 * Starts a child that installs the crash handler for a folder and then crashes, and checks from
 * outside what is left: how the child ended, and the name and text of its dump. The crash has to
 * happen in a child, because an end by signal would take the test process along. The formatter of
 * the dump's path is also called directly with a fixed time, so its naming and cutting are checked
 * without a crash.
 */
#include "platform/CrashDumps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "PlatformTestSupport.h"

namespace tesk::platform {
namespace {

using testing::ChildProcess;
using testing::ScratchDir;

const char* kChild = TESK_PLATFORM_TEST_CHILD;

// A missing or unreadable folder gives an empty list instead of an exception, so an empty result
// proves something only when the folder is known to exist.
std::vector<std::string> dumpsIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    return names;
}

// The word in how goes to the child as its argument and also names the test. It must be one the
// child's crash() knows: any other returns 1, an ordinary exit, and the test fails at
// killedBySignal().
struct CrashCase {
    const char* how;
    int signal;
};

// Failure messages show the way of crashing, not a pointer.
void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.how;
}

class CrashDumpOnSignal : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashDumpOnSignal, ACrashingChildLeavesOneDumpAndStillDiesByItsSignal) {
    ScratchDir dir;
    const std::string crashes = dir.file("crashes");
    std::filesystem::create_directory(crashes);
    ChildProcess child(kChild, {"crash", crashes, GetParam().how});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait());
    // The system's own handling still runs: the process ends by the signal, not by an exit.
    ASSERT_TRUE(child.killedBySignal());
    // The signal number is read from the wait status, which holds one only after a death by
    // signal, hence the assertion before it.
    EXPECT_EQ(child.signal(), GetParam().signal);

    const auto names = dumpsIn(crashes);
    // Fatal on purpose: names[0] is read next and must exist.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(tesk-crash-\d{8}-\d{6}\.dmp)"))) << names[0];
    const std::string dump = testing::readFile(crashes + "/" + names[0]);
    EXPECT_NE(dump.find("signal: " + std::to_string(GetParam().signal)), std::string::npos)
        << dump.substr(0, 200);
    EXPECT_NE(dump.find("stack:"), std::string::npos);
    EXPECT_NE(dump.find("modules:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashDumpOnSignal,
                         ::testing::Values(CrashCase{"segv", SIGSEGV}, CrashCase{"abort", SIGABRT},
                                           CrashCase{"fpe", SIGFPE}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                             return std::string(info.param.how);
                         });

TEST(CrashDumps, AFolderLongerThan259CharactersWritesNothing) {
    ScratchDir dir;
    std::string folder = dir.path() + "/";
    // The scratch path with its slash has 17 characters, so 243 are added. That keeps the last
    // component below Linux's 255-byte limit for a name, and the folder can really be created.
    while (folder.size() < 260)
        folder += "d";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(folder.size(), 260u);
    ChildProcess child(kChild, {"crash", folder, "segv"});
    ASSERT_TRUE(child.wait());
    ASSERT_TRUE(child.killedBySignal());
    EXPECT_EQ(child.signal(), SIGSEGV);
    // The folder was created above, so the empty list means that no dump was written, not that the
    // listing failed.
    EXPECT_TRUE(dumpsIn(folder).empty());
    EXPECT_FALSE(installCrashDumpHandler(folder));
    EXPECT_FALSE(installCrashDumpHandler(""));
}

TEST(CrashDumps, TheLimitCountsCharactersNotBytes) {
    // 259 Chinese characters are 777 bytes of UTF-8 and still within the limit; 260 are not.
    struct Case {
        int characters;
        int exitCode; // 0 installed, 5 refused
    } cases[] = {{259, 0}, {260, 5}};
    for (const auto& c : cases) {
        // The slash is the first character, so the loop adds 258 more for the case of 259. The
        // folder is not created; "none" makes the child report only whether the handler was
        // installed.
        std::string folder = "/";
        for (int i = 1; i < c.characters; ++i)
            folder += "档";
        ChildProcess child(kChild, {"crash", folder, "none"});
        ASSERT_TRUE(child.wait());
        ASSERT_TRUE(child.exitedNormally());
        EXPECT_EQ(child.exitCode(), c.exitCode) << c.characters;
    }
}

TEST(CrashDumpPath, NameFollowsTheLocalTimeOfTheCrash) {
    char out[600];
    const CivilTime t{2025, 3, 7, 9, 5, 2};
    // One-digit fields are padded to two: month 3 and day 7 give 0307, and 9:05:02 gives 090502.
    formatCrashDumpPath(out, sizeof out, "C:\\Users\\d\\AppData\\Local\\TESK\\TESK Studio\\crashes", '\\', t);
    EXPECT_STREQ(out,
                 "C:\\Users\\d\\AppData\\Local\\TESK\\TESK Studio\\crashes\\tesk-crash-20250307-090502.dmp");

    // Two crashes within the same second get the same name (the later replaces the earlier).
    char again[600];
    formatCrashDumpPath(again, sizeof again, "C:\\Users\\d\\AppData\\Local\\TESK\\TESK Studio\\crashes", '\\',
                        t);
    EXPECT_STREQ(out, again);
}

TEST(CrashDumpPath, TheWholePathIsCutAt519Characters) {
    std::string folder(600, 'x');
    char out[1024];
    // The buffer of 1024 has room for the whole path, so the cut at 519 comes from the path limit
    // and not from the buffer.
    const std::size_t n =
        formatCrashDumpPath(out, sizeof out, folder.c_str(), '/', CivilTime{2025, 1, 1, 0, 0, 0});
    EXPECT_EQ(n, kCrashPathMaxChars);
    EXPECT_EQ(std::string(out).size(), kCrashPathMaxChars);

    char small[8];
    // Here the buffer is the tighter bound: 8 bytes hold 7 characters and the terminator.
    formatCrashDumpPath(small, sizeof small, "abcdefghij", '/', CivilTime{});
    EXPECT_STREQ(small, "abcdefg");
}

} // namespace
} // namespace tesk::platform
