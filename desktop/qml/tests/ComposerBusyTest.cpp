// The composer while the agent works: Enter keeps the typed prompt (the controller is busy)
// and sends it once the run has ended. Real controller, tesk-cloud with a scripted model whose
// stream stays open, and the simulated Illustrator.

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "AgentE2eFixture.h"
#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

class ComposerBusyTest : public OpenedWindowTest<AgentE2eTest> {
protected:
    int userMessages() {
        int n = 0;
        for (const QVariant& m : controller().messages())
            n += m.toMap().value("role").toString() == QLatin1String("user") ? 1 : 0;
        return n;
    }
};

TEST_F(ComposerBusyTest, EnterWhileTheAgentWorksKeepsThePromptAndSendsItAfterwards) {
    ASSERT_TRUE(startCloud(modelScript({
        // The first run streams a first answer and keeps its stream open until it is stopped.
        rule(match(1),
             QJsonObject{{"content", "正在外扩刀线"},
                         {"fault", QJsonObject{{"kind", "silence"}, {"afterEvents", 2}}}},
             1),
        rule(match(1), answer("已替换专色。")),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());
    TeskController& c = controller();

    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("外扩 3mm 刀线"));
    ui_->key(Qt::Key_Return);
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return c.loopActive() && !c.streamingContent().isEmpty(); }, 30000));
    ASSERT_TRUE(c.busy());
    EXPECT_TRUE(composerText().isEmpty());

    // A second prompt typed while the run goes on: Enter neither sends nor clears it.
    ui_->type(QStringLiteral("替换专色 185C"));
    const int before = userMessages();
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(composerText(), QStringLiteral("替换专色 185C"));
    EXPECT_EQ(userMessages(), before);
    EXPECT_FALSE(ui_->shown(QStringLiteral("sendBtn"))) << "the stop button stands in its place";
    ui_->screenshot(QStringLiteral("composer-enter-while-busy"));

    ASSERT_TRUE(ui_->click(QStringLiteral("stopLoopBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c.busy(); }));
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->key(Qt::Key_Return);
    EXPECT_TRUE(composerText().isEmpty());
    EXPECT_EQ(userMessages(), before + 1);
    EXPECT_EQ(c.messages().last().toMap().value("body").toString(), QStringLiteral("替换专色 185C"));
    ASSERT_TRUE(waitForRunEnd());
}

TEST_F(ComposerBusyTest, EnterThatConfirmsACandidateDoesNotSendTheHalfTypedPrompt) {
    ASSERT_TRUE(startCloud(modelScript({rule(match(1), answer("已外扩刀线。"))})));
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());
    TeskController& c = controller();

    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("外扩 3mm "));
    const int before = userMessages();
    // Pinyin still being composed: the Enter belongs to the input method, which commits it.
    ui_->compose(QStringLiteral("daoxian"));
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(userMessages(), before);
    EXPECT_EQ(ui_->property("promptEdit", "preeditText").toString(), QStringLiteral("daoxian"));
    ui_->type(QStringLiteral("刀线"));
    EXPECT_EQ(composerText(), QStringLiteral("外扩 3mm 刀线"));
    EXPECT_EQ(userMessages(), before);

    ui_->key(Qt::Key_Return);
    EXPECT_TRUE(composerText().isEmpty());
    ASSERT_EQ(userMessages(), before + 1);
    EXPECT_EQ(c.messages().last().toMap().value("body").toString(), QStringLiteral("外扩 3mm 刀线"));
    ASSERT_TRUE(waitForRunEnd());
}

} // namespace
} // namespace tesk::desktop::testing
