// The seeded shelf through the real window: on a new data folder Ctrl+Shift+4 runs the built-in
// preflight against the simulated Illustrator with the real plug-in, and its three report lines
// land in the chat as the run's execution record.

#include "AgentE2eFixture.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

namespace tesk::desktop::testing {
namespace {

class PreflightShortcutTest : public OpenedWindowTest<AgentE2eTest> {};

TEST_F(PreflightShortcutTest, CtrlShift4PutsThePreflightsThreeLinesIntoTheChat) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());
    ASSERT_EQ(controller().shelf()->capsuleIdForShortcut(QStringLiteral("Ctrl+Shift+4")),
              QStringLiteral("cap-prepress-check"));
    const qsizetype before = controller().messages().size();
    ui_->key(Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return controller().messages().size() > before; }, 60000));
    ASSERT_TRUE(waitForRunEnd());
    const QVariantMap record = controller().messages().last().toMap();
    EXPECT_TRUE(record.value("isExecutionLog").toBool());
    const QStringList lines = record.value("body").toString().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << record.value("body").toString().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("文档「测试稿.ai」：3 路径 · 2 图层 · 1 画板"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("色彩体检：RGB "))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("专色：无专色 | 未转曲文本：0 处"));
    // The window counts the record among the thread's executions.
    EXPECT_TRUE(MainWindowDriver::waitFor(
        [&] { return ui_->property("execCountLbl", "text").toString() == QStringLiteral("1"); }));
}

} // namespace
} // namespace tesk::desktop::testing
