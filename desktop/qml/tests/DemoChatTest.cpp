// The demo a new designer meets in `tools/run`, through the real window: the demo model tesk-cloud
// ships, the simulated Illustrator with the real plug-in, three prompts typed one after the other
// into one thread's composer. Each must change the document as asked, and the feed may only say
// "done" after a script really ran.

#include "AgentE2eFixture.h"
#include "WindowFixture.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace tesk::desktop::testing {
namespace {

const QString kDone = QStringLiteral("已完成。结果已写入画板");

class DemoChatTest : public OpenedWindowTest<AgentE2eTest> {
protected:
    // Types the prompt into the composer, sends it with Enter and waits until the thread holds
    // its (n)th "done" answer and the feed shows one.
    bool send(const QString& prompt, int doneAnswers) {
        if (!ui_->click(QStringLiteral("promptEdit"))) return false;
        ui_->type(prompt);
        ui_->key(Qt::Key_Return);
        const bool answered = MainWindowDriver::waitFor(
            [&] { return doneAnswerCount() == doneAnswers && doneCardShown(); }, 60000);
        return waitForRunEnd() && answered;
    }
    int doneAnswerCount() {
        int n = 0;
        for (const QVariant& m : controller().messages())
            n += m.toMap().value("body").toString().startsWith(kDone) ? 1 : 0;
        return n;
    }
    bool doneCardShown() const {
        for (QObject* o : ui_->objects(QStringLiteral("msgBodyEdit"))) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (MainWindowDriver::shown(item) && item->property("text").toString().contains(kDone))
                return true;
        }
        return false;
    }
};

TEST_F(DemoChatTest, ThreeDemoPromptsInOneThreadEachChangeTheDocument) {
    ASSERT_TRUE(startDemoCloud());
    nlohmann::json document = simpleDocument();
    document["layers"].push_back({{"title", "空白层"}, {"art", nlohmann::json::array()}});
    ASSERT_TRUE(startSim(document));
    ASSERT_TRUE(openChat());

    int depth = undoDepth();
    ASSERT_TRUE(send(QStringLiteral("给选中的对象做 3mm 外扩刀线"), 1));
    EXPECT_EQ(layerArtCounts().value("DieCut").toInt(), 2);
    EXPECT_EQ(undoDepth(), depth + 1);

    const double width = selectionBounds().value("widthPt").toDouble();
    depth = undoDepth();
    ASSERT_TRUE(send(QStringLiteral("把选中的对象放大 1.5 倍"), 2));
    EXPECT_NEAR(selectionBounds().value("widthPt").toDouble(), 1.5 * width, 0.01);
    EXPECT_EQ(undoDepth(), depth + 1);

    depth = undoDepth();
    ASSERT_TRUE(send(QStringLiteral("删除所有空图层"), 3));
    const QVariantMap layers = layerArtCounts();
    EXPECT_FALSE(layers.contains(QStringLiteral("空白层")));
    EXPECT_EQ(layers.size(), 2);
    EXPECT_EQ(undoDepth(), depth + 1);
}

} // namespace
} // namespace tesk::desktop::testing
