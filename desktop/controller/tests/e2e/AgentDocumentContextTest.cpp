// What the model is told about a designer's real document: the context of the prompt and what
// the tools that read the document answer, through the real plug-in and the real tesk-cloud.

#include "AgentE2eFixture.h"

#include "agent/AgentHarness.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace tesk::desktop::testing {
namespace {

class AgentDocumentContext : public AgentE2eTest {};

// A packaging file: two artboards, the second off the origin, a locked die-cut layer whose
// name holds quotes, brackets and a line break, a group and a loose path.
nlohmann::json packagingDocument() {
    return nlohmann::json::parse(R"({
    "fileName": "礼盒展开图.ai",
    "artboards": [{"name": "正面", "rect": [0, 841.89, 595.28, 0]},
                  {"name": "背面", "rect": [1000, 500, 1283.46, 216.54]}],
    "activeArtboard": 1,
    "layers": [
      {"title": "刀版\"}]，线\n二", "locked": true, "art": [
         {"type": "path", "name": "外框", "rect": [1000, 500, 1283.46, 216.54], "selected": true}]},
      {"title": "图层 1", "art": [
         {"type": "group", "name": "标志组", "children": [
            {"type": "path", "rect": [1010, 490, 1100, 400]},
            {"type": "path", "rect": [1100, 490, 1150, 440]}]},
         {"type": "path", "rect": [20, 80, 80, 20]}]}
    ]
  })");
}

QJsonObject toolContent(const QJsonValue& toolMessage) {
    return QJsonDocument::fromJson(toolMessage.toObject().value("content").toString().toUtf8()).object();
}

// A script that lists a big document line by line, or returns it as one JSON text, would hand
// the model hundreds of thousands of characters: both come back cut, with a mark that says so.
TEST_F(AgentDocumentContext, LongScriptOutputReachesTheModelCutWithAMark) {
    const QString code =
        QStringLiteral("for (let i = 0; i < 3000; ++i) console.log('对象 ' + i + ' 名称与尺寸说明');\n"
                       "return 'x'.repeat(100000);");
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1),
             callTools({toolCall("execute_script",
                                 {{"thought", "逐个列出"}, {"title", "列出名称"}, {"code", code}})})),
        rule(match(2), answer("已列出。")),
    })));
    ASSERT_TRUE(startSim(packagingDocument()));
    ASSERT_TRUE(runPrompt(QStringLiteral("列出所有对象的名称")));

    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 2);
    const QJsonArray messages = sent[1].value("messages").toArray();
    ASSERT_FALSE(messages.isEmpty());
    const QJsonValue toolMessage = messages.last();
    ASSERT_EQ(toolMessage.toObject().value("role").toString(), QStringLiteral("tool"));
    EXPECT_LT(toolMessage.toObject().value("content").toString().size(), 12000);

    const QJsonObject result = toolContent(toolMessage);
    EXPECT_TRUE(result.value("ok").toBool());
    const QJsonArray logs = result.value("logs").toArray();
    ASSERT_GE(logs.size(), 2);
    EXPECT_EQ(logs.first().toString(), QStringLiteral("对象 0 名称与尺寸说明"));
    EXPECT_TRUE(logs.last().toString().contains(QStringLiteral("已省略其余内容（脚本共输出 3000 行")))
        << logs.last().toString().toStdString();
    const QJsonObject value = result.value("value").toObject();
    EXPECT_TRUE(value.value("truncated").toBool());
    EXPECT_EQ(value.value("originalChars").toInt(), 100000);
    EXPECT_TRUE(value.value("preview").toString().startsWith(QStringLiteral("xxxx")));
}

// An imposition sheet with 45 layers and 35 artboards named at length: the lists the model reads
// are cut, and it is told how long they are, as is the designer in the step. Thirty such
// artboards are more than the model's share of one answer even with short numbers: the answer
// is cut, and the count comes before the cut.
TEST_F(AgentDocumentContext, CutListsOfABigDocumentSayHowLongTheyAre) {
    nlohmann::json document{{"fileName", "拼版.ai"}};
    for (int i = 0; i < 45; ++i)
        document["layers"].push_back(
            {{"title", "版位 " + std::to_string(i + 1)}, {"art", nlohmann::json::array()}});
    for (int i = 0; i < 35; ++i)
        document["artboards"].push_back(
            {{"name",
              "P" + std::to_string(i + 1) + " · 正面 · 成品 100×100 mm · 出血 3 mm · 咬口 10 mm · 专色刀线"},
             {"rect", {i * 300.0, 400.0, i * 300.0 + 283.46, 116.54}}});
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1),
             callTools({toolCall("inspect_document",
                                 {{"thought", "看图层"}, {"include", QJsonArray{"layers", "spots"}}})})),
        rule(match(2), callTools({toolCall("inspect_document",
                                           {{"thought", "看画板"}, {"include", QJsonArray{"artboards"}}})})),
        rule(match(3), answer("看完了。")),
    })));
    ASSERT_TRUE(startSim(document));
    ASSERT_TRUE(runPrompt(QStringLiteral("检查每个版位图层")));

    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 3);
    const QJsonObject layers =
        toolContent(sent[1].value("messages").toArray().last()).value("result").toObject();
    EXPECT_EQ(layers.value("layers").toArray().size(), 30);
    EXPECT_EQ(layers.value("layerCount").toInt(), 45);
    EXPECT_EQ(layers.value("spotColorCount").toInt(), 0);
    const QJsonObject boards =
        toolContent(sent[2].value("messages").toArray().last()).value("result").toObject();
    EXPECT_TRUE(boards.value("truncated").toBool());
    EXPECT_TRUE(
        boards.value("preview").toString().startsWith(QStringLiteral(R"({"artboardCount":35,"artboards":[)")))
        << boards.value("preview").toString().left(200).toStdString();

    const QVariantList steps = lastMessage().value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_TRUE(steps[0].toMap().value("summary").toString().startsWith(QStringLiteral("45 图层")))
        << steps[0].toMap().value("summary").toString().toStdString();
}

// A sheet of 36 artboards placed by computed offsets (millimetres turned into points): their
// numbers reach the model short, with the same values to a few decimals, so the thirty listed
// fit its share of one answer whole instead of being cut.
TEST_F(AgentDocumentContext, ManyArtboardsAtOddPositionsReachTheModelWhole) {
    nlohmann::json document{{"fileName", "拼版.ai"}};
    const double mmToPt = 72.0 / 25.4;
    for (int i = 0; i < 36; ++i) {
        const double left = (i * 103.3 + 0.1) * mmToPt;
        const double top = (i % 3 * 0.1 + 0.2 + 297.7) * mmToPt;
        document["artboards"].push_back({{"name", "P" + std::to_string(i + 1)},
                                         {"rect", {left, top, left + 100.3 * mmToPt, top - 210.1 * mmToPt}}});
    }
    document["layers"] = nlohmann::json::array({{{"title", "版面"}, {"art", nlohmann::json::array()}}});
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), callTools({toolCall("inspect_document",
                                           {{"thought", "看画板"}, {"include", QJsonArray{"artboards"}}})})),
        rule(match(2), answer("看完了。")),
    })));
    ASSERT_TRUE(startSim(document));
    ASSERT_TRUE(runPrompt(QStringLiteral("检查每个画板的位置")));

    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 2);
    const QString content = sent[1].value("messages").toArray().last().toObject().value("content").toString();
    const QJsonObject boards =
        toolContent(sent[1].value("messages").toArray().last()).value("result").toObject();
    ASSERT_FALSE(boards.value("truncated").toBool()) << content.left(400).toStdString();
    EXPECT_EQ(boards.value("artboardCount").toInt(), 36);
    const QJsonArray listed = boards.value("artboards").toArray();
    ASSERT_EQ(listed.size(), 30);
    // No number carries the noise of a computed double ("0.30000000000000004").
    static const QRegularExpression longFraction(QStringLiteral("\\.\\d{8,}"));
    EXPECT_FALSE(content.contains(longFraction)) << content.left(400).toStdString();
    // The values are the same to well within a hundredth of a millimetre.
    const QJsonObject last = listed.last().toObject();
    EXPECT_EQ(last.value("name").toString(), QStringLiteral("P30"));
    bool sawLeft = false;
    for (auto it = last.begin(); it != last.end(); ++it) {
        if (it.key().startsWith(QStringLiteral("left")) && it.value().isDouble()) {
            const double expected =
                it.key().endsWith(QStringLiteral("Mm")) ? 29 * 103.3 + 0.1 : (29 * 103.3 + 0.1) * mmToPt;
            EXPECT_NEAR(it.value().toDouble(), expected, 0.005) << it.key().toStdString();
            sawLeft = true;
        }
    }
    EXPECT_TRUE(sawLeft) << QJsonDocument(last).toJson().toStdString();
}

// Illustrator withholds a host interface the plug-in needs: the designer reads in Chinese what
// went wrong and what to do, in the step of each tool that met it, with the plug-in's own words
// kept for the model and for support.
TEST_F(AgentDocumentContext, AMissingHostInterfaceIsToldInChinese) {
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), callTools({toolCall("inspect_document",
                                           {{"thought", "看画板"}, {"include", QJsonArray{"artboards"}}})})),
        rule(match(2), callTools({toolCall("execute_script", {{"thought", "列出画板"},
                                                              {"title", "读取画板"},
                                                              {"code", "return doc.getArtboards();"}})})),
        rule(match(3), answer("读取画板失败。")),
    })));
    ASSERT_TRUE(startSim(packagingDocument(), {QStringLiteral("--control"), kSimControlPipe}));
    ASSERT_TRUE(withholdHostSuite("AI Artboard Suite"));
    ASSERT_TRUE(runPrompt(QStringLiteral("列出每个画板")));

    const QString told =
        QStringLiteral("Illustrator 没有提供这一步所需的宿主功能（Artboard suite unavailable），"
                       "操作未能完成。请重启 Illustrator 后重试；仍然出现时，请重新安装岚舟插件。");
    const QVariantList steps = lastMessage().value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 2);
    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 3);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].toMap().value("status").toString(), QStringLiteral("error"));
        EXPECT_EQ(steps[i].toMap().value("summary").toString(), told);
        const QJsonObject result = toolContent(sent[i + 1].value("messages").toArray().last());
        EXPECT_FALSE(result.value("ok").toBool(true));
        EXPECT_EQ(result.value("error").toString(), told);
    }
}

// A script the plug-in's watchdog stops: the designer's step says in Chinese that the run was
// stopped and the artboard put back, while the model reads the plug-in's own words beside the
// flag, as it reads every failure.
TEST_F(AgentDocumentContext, AScriptStoppedByTheWatchdogIsToldInChineseInItsStep) {
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), callTools({toolCall("execute_script", {{"thought", "逐个处理"},
                                                              {"title", "批量处理"},
                                                              {"timeoutMs", 1000},
                                                              {"code", "while (true) {}"}})})),
        rule(match(2), answer("处理超时。")),
    })));
    ASSERT_TRUE(startSim(packagingDocument()));
    ASSERT_TRUE(runPrompt(QStringLiteral("逐个处理每个画板")));

    const QVariantList steps = lastMessage().value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].toMap().value("status").toString(), QStringLiteral("error"));
    EXPECT_EQ(steps[0].toMap().value("summary").toString(),
              QStringLiteral("执行超时，已自动中断并恢复画板原状。"));
    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 2);
    const QJsonObject result = toolContent(sent[1].value("messages").toArray().last());
    EXPECT_FALSE(result.value("ok").toBool(true));
    EXPECT_TRUE(result.value("timedOut").toBool());
    EXPECT_EQ(result.value("error").toString(),
              QStringLiteral("Script execution timed out after 1000 ms (watchdog interrupted)"));
}

// Twenty business cards in a row, all selected: the document summary describes sixteen of them,
// and the selection's size after a script must not be taken from those sixteen.
TEST_F(AgentDocumentContext, ASelectionLargerThanTheSummaryIsNotMeasuredFromPartOfIt) {
    nlohmann::json document{{"fileName", "名片拼版.ai"}};
    nlohmann::json cards = nlohmann::json::array();
    for (int i = 0; i < 20; ++i)
        cards.push_back({{"type", "path"},
                         {"selected", true},
                         {"rect", {i * 100.0, 100.0, i * 100.0 + 90, 10.0}},
                         {"fill", {{"cmyk", {0, 1, 1, 0}}}}});
    document["layers"] = nlohmann::json::array({{{"title", "名片"}, {"art", cards}}});
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1),
             callTools({toolCall("execute_script", {{"thought", "量一下"},
                                                    {"title", "读取选区"},
                                                    {"code", "return doc.getSelectionBounds();"}})})),
        rule(match(2), answer("已读取。")),
    })));
    ASSERT_TRUE(startSim(document));
    ASSERT_TRUE(runPrompt(QStringLiteral("量一下选中名片的总宽度")));

    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 2);
    const QJsonObject result = toolContent(sent[1].value("messages").toArray().last());
    ASSERT_TRUE(result.value("ok").toBool()) << QJsonDocument(result).toJson().toStdString();
    const double realWidthMm = result.value("value").toObject().value("widthMm").toDouble();
    EXPECT_NEAR(realWidthMm, 1990 / 2.83464567, 0.01);
    // Either no size at all or the real one; never the width of the first sixteen cards.
    if (result.contains("selectionAfter")) {
        EXPECT_NEAR(result.value("selectionAfter").toObject().value("widthMm").toDouble(), realWidthMm, 0.01)
            << QJsonDocument(result).toJson().toStdString();
    }
}

// A sheet of 35 artboards with three objects on each, the 31st active and nothing selected: the
// picture of that artboard is marked with its own objects.
TEST_F(AgentDocumentContext, TheActiveArtboardOfAManyArtboardSheetIsMarkedWithItsOwnObjects) {
    nlohmann::json document{{"fileName", "拼版.ai"}, {"activeArtboard", 30}};
    nlohmann::json art = nlohmann::json::array();
    for (int i = 0; i < 35; ++i) {
        const double x = i * 300.0;
        document["artboards"].push_back(
            {{"name", "P" + std::to_string(i + 1)}, {"rect", {x, 400.0, x + 283.46, 116.54}}});
        for (int k = 0; k < 3; ++k)
            art.push_back({{"type", "path"},
                           {"name", "P" + std::to_string(i + 1) + "-" + std::to_string(k + 1)},
                           {"rect", {x + 20 + k * 80, 300.0, x + 80 + k * 80, 200.0}},
                           {"fill", {{"cmyk", {0, 1, 1, 0}}}}});
    }
    document["layers"] = nlohmann::json::array({{{"title", "版面"}, {"art", art}}});
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1), callTools({toolCall("capture_visual", {{"thought", "看当前画板"}})})),
        rule(match(2), answer("看到了。")),
    })));
    ASSERT_TRUE(startSim(document));
    ASSERT_TRUE(runPrompt(QStringLiteral("看看当前画板上的三个色块")));

    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 2);
    QJsonObject result;
    for (const QJsonValue& m : sent[1].value("messages").toArray())
        if (m.toObject().value("role") == "tool") result = toolContent(m);
    ASSERT_TRUE(result.value("ok").toBool()) << QJsonDocument(result).toJson().toStdString();
    EXPECT_EQ(result.value("scope").toString(), QStringLiteral("artboard"));
    const QJsonArray marks = result.value("marks").toArray();
    ASSERT_EQ(marks.size(), 3) << QJsonDocument(result).toJson().toStdString();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(marks.at(k).toObject().value("name").toString(), QStringLiteral("P31-%1").arg(k + 1));
}

} // namespace
} // namespace tesk::desktop::testing
