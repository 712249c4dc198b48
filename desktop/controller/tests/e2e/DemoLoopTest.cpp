// The zero-token demo loops end to end: started by their chat keywords, they inspect and
// capture the simulated document read-only and never reach the hosted service.

#include "LegacyAgentFixture.h"

#include "agent/AgentDemoLoops.h"

namespace tesk::desktop::testing {
namespace {

// Builds a shelf entry with just the two keys these cases use. The text goes through fromUtf8
// because group names such as 印前 are not ASCII.
QVariantMap capsule(const char* name, const char* group) {
    return {{"name", QString::fromUtf8(name)}, {"groupName", QString::fromUtf8(group)}};
}

// The result holds at most five names and keeps the order of the shelf. With six entries and the
// only 印前 one last, that one takes the fifth place and "e" drops out; with eight 印前 entries the
// first five stay; a shelf of three comes back whole.
TEST(DemoLoopTexts, CapsuleNamesPreferPrepress) {
    struct Case {
        QVariantList shelf;
        QStringList names;
    };
    const Case cases[] = {
        {{}, {}},
        {{capsule("a", "x"), capsule("b", "x"), capsule("c", "x"), capsule("d", "x"), capsule("e", "x"),
          capsule("f", "印前")},
         {"a", "b", "c", "d", "f"}},
        {{capsule("p1", "印前"), capsule("p2", "印前"), capsule("p3", "印前"), capsule("p4", "印前"),
          capsule("p5", "印前"), capsule("p6", "印前"), capsule("p7", "印前"), capsule("p8", "印前")},
         {"p1", "p2", "p3", "p4", "p5"}},
        {{capsule("a", "x"), capsule("b", "印前 "), capsule("c", "x")}, {"a", "b", "c"}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(demoCapsuleNames(k.shelf), k.names);
    // Bytes become whole units of 1024, rounded down but never below 1: 1500 / 1024 = 1.46 gives
    // 1, 5000 / 1024 = 4.88 gives 4, and 0 is lifted to 1.
    EXPECT_EQ(demoKilobytes(0), 1);
    EXPECT_EQ(demoKilobytes(1500), 1);
    EXPECT_EQ(demoKilobytes(5000), 4);
}

TEST_F(LegacyAgentTest, DemoLoopsWorkOnTheDocumentWithoutAnyCloudCall) {
    auto c = connectedController(); // never logged in: the demos do not ask for an account
    // Without a live host the inspection step would end in its offline error, so nothing below
    // would hold; the simulator's output is printed to show why the connection failed.
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_->output().toStdString();
    // Taken before either loop and compared after both, so a path added or removed by one of them
    // shows up at the end.
    const int pathsBefore = documentPathCount(*c);

    const RunResult local = runPrompt(*c, "给我演示多步循环");
    // An assertion rather than an expectation, since front() on an empty list is undefined.
    ASSERT_EQ(local.messages.size(), 1) << local.describe();
    const QVariantMap done = local.messages.front();
    // Pins the exact number of fields, so a field added to the message or dropped from it fails
    // here.
    EXPECT_EQ(done.size(), 6);
    EXPECT_EQ(done.value("title").toString(), "多步 Agent Loop 演练完成");
    EXPECT_EQ(done.value("meta").toString(), "2 步工具链 · 0 Token 演练");
    const QVariantList steps = done.value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 2);
    const QVariantMap inspect = steps[0].toMap();
    const QVariantMap search = steps[1].toMap();
    EXPECT_EQ(inspect.value("tool").toString(), "inspect_context");
    EXPECT_EQ(search.value("tool").toString(), "search_capsules");
    EXPECT_EQ(search.value("status").toString(), "done");
    EXPECT_TRUE(search.value("summary").toString().startsWith("命中 "));
    // The inspection read the simulated document itself.
    const QString first = inspect.value("summary").toString();
    EXPECT_EQ(inspect.value("status").toString(), "done");
    EXPECT_EQ(first, "文档「测试稿.ai」：3 路径 · 2 图层 · 0 专色 · 四色黑 0 处");
    EXPECT_EQ(local.toasts, QStringList{"⚡ 多步 Agent Loop 演练完成"});
    // The body is rebuilt from the two step summaries, so the text and the step list must agree.
    // Whatever follows the blank line is left open.
    EXPECT_TRUE(done.value("body").toString().startsWith(
        "已完成 2 步多工具循环演练：\n1. " + first + "\n2. " + search.value("summary").toString() + "\n\n"));
    EXPECT_FALSE(c->agent()->isRunning());

    const RunResult visual = runPrompt(*c, "测试画布截图");
    ASSERT_EQ(visual.messages.size(), 1) << visual.describe();
    const QVariantMap shot = visual.messages.front();
    const QVariantList shotSteps = shot.value("loopSteps").toList();
    ASSERT_EQ(shotSteps.size(), 1);
    EXPECT_EQ(shotSteps[0].toMap().value("tool").toString(), "capture_visual");
    EXPECT_EQ(shot.value("role").toString(), "assistant");
    EXPECT_EQ(shot.value("title").toString(), "画布视觉探针演练完成");
    // Only the ending is compared, because the elapsed time in front of it differs from run to
    // run.
    EXPECT_TRUE(shot.value("meta").toString().endsWith(" ms · 0 Token 演练"));
    // No artboard in this document: the A4 fallback at 768 px on the long side.
    const QString size = shotSteps[0].toMap().value("summary").toString();
    // The height of 297 mm is 11.69 in, and 768 / 11.69 = 65.7, shown as 66. The width follows
    // from the proportions, 768 × 210 / 297 = 543; multiplying by the rounded 66 DPI would give a
    // height of 772 instead.
    EXPECT_TRUE(size.startsWith("自适应 66 DPI · 543×768px · ")) << size.toStdString();
    EXPECT_TRUE(size.endsWith(" KB（已垫浅灰底）")) << size.toStdString();
    EXPECT_TRUE(
        shot.value("body").toString().startsWith("已按当前画布尺寸（210.0×297.0 mm）自动换算 66 DPI 渲染"));
    // The toast repeats the step's summary word for word, so the expected text is built from it
    // and holds for any file size.
    EXPECT_EQ(visual.toasts, QStringList{"📷 视觉自检截图已压缩完成（" + size + "）"});
    EXPECT_TRUE(shotSteps[0].toMap().value("previewImage").toString().startsWith("data:image/jpeg;base64,"));

    // Both looks were read-only, and the hosted service heard nothing at all.
    EXPECT_EQ(documentPathCount(*c), pathsBefore);
    EXPECT_TRUE(cloud_->recordedRequests().isEmpty());
}

// The document's own count of layers, not the length of the part of the list the inspection
// sends.
TEST_F(LegacyAgentTest, DemoLoopCountsEveryLayerOfABigDocument) {
    // The fixture's simulator holds its default document, so it has to go before another is
    // started with this one.
    sim_->stop();
    sim_.reset();
    nlohmann::json document{{"fileName", "拼版.ai"}};
    // The first push_back turns the missing "layers" value into an array. The layers hold no art,
    // which is why the summary below expects 0 paths next to 45 layers.
    for (int i = 0; i < 45; ++i)
        document["layers"].push_back(
            {{"title", "版位 " + std::to_string(i + 1)}, {"art", nlohmann::json::array()}});
    ASSERT_TRUE(startSim(document));
    // Created only now, so that it connects to the simulator with the big document.
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_->output().toStdString();

    const RunResult local = runPrompt(*c, "给我演示多步循环");
    ASSERT_EQ(local.messages.size(), 1) << local.describe();
    const QVariantList steps = local.messages.front().value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].toMap().value("summary").toString(),
              "文档「拼版.ai」：0 路径 · 45 图层 · 0 专色 · 四色黑 0 处");
}

TEST_F(LegacyAgentTest, DemoLoopsWithoutIllustratorOrCloud) {
    // Here the simulator is not replaced and the cloud is stopped as well, so both loops have only
    // local data to work with.
    sim_->stop();
    sim_.reset();
    cloud_->stop();
    auto c = makeController();
    // A shorter phrase than in the tests above starts the same two-step loop.
    const RunResult local = runPrompt(*c, "演示循环");
    ASSERT_EQ(local.messages.size(), 1) << local.describe();
    const QVariantMap done = local.messages.front();
    const QVariantList steps = done.value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 2);
    // A failed inspection does not end the loop: its step is marked as an error, the capsule
    // search still runs and the closing message still counts two steps.
    EXPECT_EQ(steps[0].toMap().value("status").toString(), "error");
    EXPECT_EQ(steps[0].toMap().value("summary").toString(), "未连接宿主，跳过实时画布探测");
    EXPECT_EQ(local.toasts, QStringList{"多步循环演练完成（离线模式）"});
    EXPECT_TRUE(done.value("body").toString().startsWith(
        "已完成 2 步多工具循环演练：\n1. 未连接宿主，跳过实时画布探测\n2. 命中 "));

    // The visual loop has nothing to fall back on without a host: it ends in a single error
    // message and, unlike the loop above, shows no toast.
    const RunResult visual = runPrompt(*c, "演示视觉自检");
    ASSERT_EQ(visual.messages.size(), 1) << visual.describe();
    const QVariantMap error = visual.messages.front();
    EXPECT_EQ(error.value("role").toString(), "error");
    EXPECT_EQ(error.value("title").toString(), "视觉自检演练未连接宿主");
    EXPECT_EQ(error.value("body").toString(), "未连接设计软件，无法截取画布预览");
    EXPECT_TRUE(visual.toasts.isEmpty());
    // The error path too must leave the agent idle.
    EXPECT_FALSE(c->agent()->isRunning());
}

} // namespace
} // namespace tesk::desktop::testing
