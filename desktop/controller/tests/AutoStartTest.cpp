// Start with the system: the switch writes and removes the real autostart entry (an XDG
// autostart file here, in this test's own config folder) and reads it back.

#include "ControllerTestSupport.h"

#include <ostream>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace tesk::desktop::testing {
namespace {

// Switches autostart through the controller and compares the entry file with what the controller
// reports. The state is read from the stored entry on each query and not remembered, so a test can
// write a file first and see it reflected. The switch tests also count signals and toasts, while
// the parameterized ones only read prepared entries.
class AutoStartTest : public ControllerTest {
protected:
    QString entryPath() const { return configPath("autostart/TESKDesktop.desktop"); }
};

TEST_F(AutoStartTest, OnWritesTheEntryAndOffRemovesIt) {
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &TeskController::autoStartChanged);
    ASSERT_FALSE(controller->autoStartEnabled());

    controller->setAutoStartEnabled(true);
    EXPECT_TRUE(controller->autoStartEnabled());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controller->lastToast(), "已开启 Windows 开机自动启动");
    const QString entry = QString::fromUtf8(readFile(entryPath()));
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nType=Application\n")) << entry.toStdString();
    // The line breaks on both sides make this match a whole line, so a key such as TryExec could
    // not pass for it. The quotes keep a program path with spaces in one piece.
    EXPECT_TRUE(entry.contains("\nExec=\"" + program + "\"\n")) << entry.toStdString();

    controller->setAutoStartEnabled(false);
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_FALSE(controller->autoStartEnabled());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(controller->lastToast(), "已关闭开机自动启动");
}

// Unlike the view settings, this switch does not return early when nothing changes: each call
// signals once and shows a toast.
TEST_F(AutoStartTest, OffWithoutAnEntryStillSignalsAndToasts) {
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &TeskController::autoStartChanged);
    QSignalSpy toast(controller.get(), &TeskController::toastChanged);
    controller->setAutoStartEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(toast.count(), 1);
    EXPECT_FALSE(controller->autoStartEnabled());
}

TEST_F(AutoStartTest, OnRepairsAnEntryThatPointsElsewhere) {
    writeFile(entryPath(), "[Desktop Entry]\nType=Application\nExec=\"/old/place/tesk-desktop\"\n");
    auto controller = makeController();
    EXPECT_TRUE(controller->autoStartEnabled()) << "any stored command counts as on";
    // Already on, yet the entry is written again, which is what replaces the old path.
    controller->setAutoStartEnabled(true);
    EXPECT_FALSE(readFile(entryPath()).contains("/old/place"));
}

// The label also becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
struct ReadCase {
    const char* label;
    const char* content;
    bool enabled;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.label;
}

// Only the parameter interface is added, because the base fixture already brings in the test
// class.
class AutoStartReadTest : public AutoStartTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(AutoStartReadTest, ReadsTheEntryAsTheDesktopDoes) {
    writeFile(entryPath(), GetParam().content);
    auto controller = makeController();
    EXPECT_EQ(controller->autoStartEnabled(), GetParam().enabled) << GetParam().label;
}

// A blank command, Hidden=true or a command in another group each count as off; a command without
// quotes counts as on.
INSTANTIATE_TEST_SUITE_P(
    Entries, AutoStartReadTest,
    ::testing::Values(ReadCase{"blankCommand", "[Desktop Entry]\nExec=   \n", false},
                      ReadCase{"switchedOffByTheDesktop", "[Desktop Entry]\nExec=\"/x/tesk\"\nHidden=true\n",
                               false},
                      ReadCase{"commandInAnotherGroup", "[Desktop Action x]\nExec=\"/x/tesk\"\n", false},
                      ReadCase{"plainCommand", "[Desktop Entry]\nExec=/x/tesk\n", true}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace tesk::desktop::testing
