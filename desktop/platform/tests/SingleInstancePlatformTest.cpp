/*
 * Checks the named mutex and the local server name on Linux, with the runtime folder pointed at a
 * scratch folder so that nothing collides with a program in use. The mutex is tried within one
 * process and then across two, where the holder is killed. The last test removes the runtime
 * folder setting to reach the fallback.
 */
#include "platform/LocalEndpoint.h"
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include "PlatformTestSupport.h"

namespace tesk::platform {
namespace {

using testing::ChildProcess;
using testing::ScratchDir;

const char* kChild = TESK_PLATFORM_TEST_CHILD;

// The variable stays set after a test, pointing at a folder that is gone by then; a test outside
// this fixture has to set or clear it itself.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1); }
    ScratchDir runtime;
};

TEST_F(RuntimeFolderTest, TheSecondHolderSeesTheMutexAndTheFirstReleaseFreesIt) {
    // Starts as true, so the check below passes only if create() writes false.
    bool existed = true;
    auto first = NamedMutex::create("Local\\TESK_Test_Mutex", existed);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(existed);

    auto second = NamedMutex::create("Local\\TESK_Test_Mutex", existed);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(existed);

    auto other = NamedMutex::create("Local\\TESK_Other_Mutex", existed);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(existed) << "different names are different mutexes";

    second.reset();
    first.reset();
    auto third = NamedMutex::create("Local\\TESK_Test_Mutex", existed);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(existed);
}

TEST_F(RuntimeFolderTest, AMutexHeldByAnotherProcessVanishesWhenThatProcessIsKilled) {
    const std::string ready = runtime.file("held");
    ChildProcess holder(kChild, {"hold-mutex", "Local\\TESK_Test_Mutex", ready},
                        {"XDG_RUNTIME_DIR=" + runtime.path()});
    ASSERT_TRUE(holder.started());
    // Also stops when the child ends early, instead of waiting out the time limit; the next line
    // then tells the two apart.
    ASSERT_TRUE(testing::eventually([&] { return testing::fileExists(ready) || !holder.running(); }));
    ASSERT_TRUE(holder.running());

    bool existed = false;
    // The returned mutex is a temporary, released at the end of this statement. Kept in a
    // variable, it would still hold the name when the test later expects it to be free.
    EXPECT_NE(NamedMutex::create("Local\\TESK_Test_Mutex", existed), nullptr);
    EXPECT_TRUE(existed);

    ::kill(holder.pid(), SIGKILL); // a crash: no clean-up code runs
    // kill() can return before the process is gone, so its end is awaited before the name is tried
    // again.
    ASSERT_TRUE(holder.wait());
    auto after = NamedMutex::create("Local\\TESK_Test_Mutex", existed);
    ASSERT_NE(after, nullptr);
    EXPECT_FALSE(existed);
}

TEST_F(RuntimeFolderTest, NamesStayInsideTheRuntimeFolder) {
    bool existed = false;
    // Separators in a name must not climb out of the folder.
    auto mutex = NamedMutex::create("Local\\..\\..\\escape/attempt", existed);
    ASSERT_NE(mutex, nullptr);
    EXPECT_FALSE(testing::fileExists("/tmp/escape_attempt.lock"));
    EXPECT_EQ(localServerName("TESK_Desktop_Activate_v1"), runtime.path() + "/TESK_Desktop_Activate_v1");
}

TEST(RuntimeFolderFallback, WithoutXdgRuntimeDirAPrivateFolderIsUsed) {
    ScratchDir tmp;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    const std::string name = localServerName("TESK_Desktop_Activate_v1");
    const std::string folder = tmp.path() + "/tesk-runtime-" + std::to_string(::getuid());
    EXPECT_EQ(name, folder + "/TESK_Desktop_Activate_v1");
    struct stat st{};
    // Nothing in the test makes this folder, so finding it shows that localServerName() created
    // it.
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type; 0700 leaves access to the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::unsetenv("TMPDIR");
}

} // namespace
} // namespace tesk::platform
