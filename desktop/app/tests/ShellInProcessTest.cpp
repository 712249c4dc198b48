// The shell's exits that need a root component other than the program's own: run in this
// process, one application object at a time.

#include "app/DesktopShell.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace tesk::desktop {
namespace {

class ShellInProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TESK_DATA_DIR", QByteArray::fromStdString(data.path()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(data.path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(data.path() + "/config"));
  }
  int run(const ShellOptions& options) {
    char program[] = "tesk-desktop";
    char smoke[] = "--smoke-test";
    char* argv[] = {program, smoke, nullptr};
    return runDesktopShell(2, argv, options);
  }
  tesk::testing::ScratchDir data;
};

TEST_F(ShellInProcessTest, ARootThatIsNotAWindowExitsWith2) {
  EXPECT_EQ(run({QStringLiteral("QtQuick"), QStringLiteral("Item")}), 2);
  const std::string log = tesk::testing::readFile(data.path() + "/logs/tesk-desktop.log");
  EXPECT_NE(log.find("TESK --smoke-test passed. mainWin= false"), std::string::npos) << log;
}

TEST_F(ShellInProcessTest, NoRootObjectExitsWithMinus1AndSaysSo) {
  EXPECT_EQ(run({QStringLiteral("TeskDesktop"), QStringLiteral("NoSuchComponent")}), -1);
  const std::string log = tesk::testing::readFile(data.path() + "/logs/tesk-desktop.log");
  EXPECT_NE(log.find("[CRT] No QML root objects created!"), std::string::npos) << log;
}

}  // namespace
}  // namespace tesk::desktop
