// The Linux stand-in of the deployment's Windows machine against the registry fixture that the
// Windows tests import with regedit: the same values and subkeys from the same text.

#include "AdobeHostFixture.h"

#include "platform/AdobeHostSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tesk::platform {
namespace {

class StandInRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tesk-standin-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        std::ofstream(root_ + "/registry.reg", std::ios::binary)
            << "\xEF\xBB\xBF" << testing::kAdobeRegistryFixture;
        ::setenv(kWindowsRootEnv, root_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(kWindowsRootEnv);
        std::system(("rm -rf '" + root_ + "'").c_str());
    }
    std::string root_;
};

TEST_F(StandInRegistryTest, TheFixtureReadsAsOnWindows) {
    for (const testing::RegistryValueCase& c : testing::kAdobeRegistryValues)
        EXPECT_EQ(registryString(c.key, c.value), c.text) << c.key << " / " << c.value;
    std::vector<std::string> subkeys = registrySubkeys(testing::kAdobeIllustratorKey);
    std::sort(subkeys.begin(), subkeys.end());
    EXPECT_EQ(subkeys, testing::kAdobeIllustratorSubkeys);
    EXPECT_TRUE(registrySubkeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Photoshop").empty());
}

} // namespace
} // namespace tesk::platform
