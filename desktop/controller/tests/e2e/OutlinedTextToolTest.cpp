// Outlined lettering back to live text through the agent's two tools: text made in the
// simulated Illustrator with real fonts, outlined there, recognised by the real OCR program over
// the real pipe, replaced by the model's second call and read back from the document.

#include "ToolDispatchFixture.h"

#include "agent/AgentHarness.h"
#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>

#include <QFile>
#include <QFont>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>
#include <QVariantList>

using nlohmann::json;

namespace tesk::desktop::testing {
namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

json labelDocument() {
    json back = {{"type", "path"},
                 {"name", "底板"},
                 {"rect", {0, 120 * kPtPerMm, 200 * kPtPerMm, 0}},
                 {"fill", {{"cmyk", {0, 0, 0.1, 0}}}},
                 {"locked", true}};
    return {{"fileName", "标签.ai"},
            {"colors", {{{"name", "PANTONE 185 C"}, {"cmyk", {0, 0.91, 0.76, 0}}, {"spot", true}}}},
            {"layers", {{{"title", "文字"}, {"art", json::array()}}, {{"title", "背景"}, {"art", {back}}}}}};
}

class OutlinedTextTool : public ToolDispatchTest {
protected:
    // The rules of a run that recognises the outlined lines with `recognise` as its arguments,
    // then replaces `replacements` in its second step.
    static QJsonArray recogniseThenReplace(const QJsonObject& recognise, const QJsonArray& replacements) {
        QJsonArray rules = firstReplyCalls({call("recognize_outlined_text", recognise)});
        rules.insert(
            1, QJsonObject{
                   {"name", "replace"},
                   {"match", QJsonObject{{"endpoint", "agent-stream"}, {"step", 2}}},
                   {"reply", QJsonObject{{"content", ""},
                                         {"toolCalls",
                                          QJsonArray{call("replace_outlined_text",
                                                          QJsonObject{{"replacements", replacements}})}}}}});
        return rules;
    }
    void startWithTwoPrompts();
    void openASecondDocumentOfTheSameName(json* first, json* second);
    void expectRefusedAfterTheSwitch();
    bool restartIllustratorWithOtherArt();

    void SetUp() override {
        ToolDispatchTest::SetUp();
        qputenv("TESK_OCR_EXE", TESK_OCR_PROGRAM_FILE);
    }
    void TearDown() override {
        qunsetenv("TESK_OCR_EXE");
        ToolDispatchTest::TearDown();
    }

    // Writes the lines as live text and outlines them as a designer would; the outlines stay
    // selected.
    QVariantMap writeAndOutline(const QJsonArray& lines) {
        std::optional<HostEvalOutcome> got;
        const QString code = QStringLiteral(R"JS(
const ids = [];
for (const l of params.lines) {
  const t = doc.addText(l.text, l.x, l.y, { fontSizePt: l.size, fontName: l.font, fill: l.fill, layer: l.layer, select: false });
  ids.push(t.id);
}
doc.selectByIds(ids);
const n = doc.outlineTextSelected();
return { converted: n };
)JS");
        controller_->hostLink()->evalInHost(code, {{QStringLiteral("lines"), lines.toVariantList()}},
                                            QStringLiteral("写字并转曲"), 10000, false,
                                            [&](const HostEvalOutcome& o) { got = o; });
        EXPECT_TRUE(waitFor([&] { return got.has_value(); }));
        settle(*controller_);
        EXPECT_TRUE(got && got->ok) << (got ? got->error.toStdString() : std::string());
        return got ? got->value.toMap() : QVariantMap{};
    }

    // A script that changes the document (in its own undo step).
    void change(const QString& code, const QVariantMap& params = {}) {
        std::optional<HostEvalOutcome> got;
        controller_->hostLink()->evalInHost(code, params, QStringLiteral("改动"), 10000, false,
                                            [&](const HostEvalOutcome& o) { got = o; });
        EXPECT_TRUE(waitFor([&] { return got.has_value(); }));
        settle(*controller_);
        EXPECT_TRUE(got && got->ok) << (got ? got->error.toStdString() : std::string());
    }

    void lockHideRecogniseAndReplace(bool nested);

    // A replacement refused for want of a recognition: the model is told to recognise again, and
    // nothing was deleted (the dots and the 30 decorations all stay) or written as live text.
    void expectRefusedKeepingEveryDot(const QJsonObject& replaced, int dots) {
        const QVariantMap layers = layerArtCounts();
        EXPECT_EQ(layers.value(QStringLiteral("圆点")).toInt(), dots)
            << QJsonDocument(replaced).toJson().toStdString();
        EXPECT_EQ(layers.value(QStringLiteral("装饰")).toInt(), 30);
        EXPECT_FALSE(replaced.value("ok").toBool(true));
        EXPECT_EQ(replaced.value("error").toString(),
                  QStringLiteral("尚未识别转曲文字，请先调用 recognize_outlined_text。"));
        EXPECT_TRUE(liveTexts().isEmpty());
    }

    // The model recognises the selected outlines, then asks to replace the first line as it was;
    // the review passes.
    QJsonArray recogniseThenReplaceTheFirstLine() {
        return recogniseThenReplace(QJsonObject{{"selectedOnly", true}},
                                    QJsonArray{QJsonObject{{"lineIndex", 0}}});
    }

    // One line of live text on the decorated document's text layer, written and outlined in the
    // simulated Illustrator; its outlines stay selected.
    void outlineTheHeadline() {
        ASSERT_EQ(evalInSim(QStringLiteral(R"JS(
const t = doc.addText('新品上市', 20, 60, { fontSizePt: 36, fontName: 'NotoSansCJKsc-Bold', layer: '文字', select: false });
doc.selectByIds([t.id]);
return doc.outlineTextSelected();)JS"),
                            false)
                      .value.toInt(),
                  1);
    }

    QVariantList liveTexts() { return evalValue(QStringLiteral("return doc.listTexts({})")).toList(); }
    int paintedPaths() {
        return evalValue(QStringLiteral("return doc.readPaths({selectedOnly: false}).filter(p => p.fill && "
                                        "p.fill.painted && !p.isGuide)."
                                        "length"))
            .toInt();
    }
};

TEST_F(OutlinedTextTool, OutlinedLinesComeBackAsLiveTextWithTheirWordsFontSizeColourAndLayer) {
    const QJsonArray lines{
        QJsonObject{{"text", "新品上市"},
                    {"x", 20},
                    {"y", 90},
                    {"size", 36},
                    {"font", "NotoSansCJKsc-Bold"},
                    {"fill", QJsonObject{{"kind", "cmyk"}, {"c", 0}, {"m", 100}, {"y", 100}, {"k", 0}}},
                    {"layer", "文字"}},
        QJsonObject{{"text", "SALE 50% OFF"},
                    {"x", 20},
                    {"y", 60},
                    {"size", 28},
                    {"font", "DejaVuSerif-Bold"},
                    {"fill", QJsonObject{{"kind", "spot"}, {"name", "PANTONE 185 C"}, {"tint", 100}}},
                    {"layer", "文字"}},
        QJsonObject{{"text", "Net 500g"},
                    {"x", 20},
                    {"y", 35},
                    {"size", 18},
                    {"font", "DejaVuSans"},
                    {"fill", QJsonObject{{"kind", "gray"}, {"gray", 80}}},
                    {"layer", "文字"}},
    };
    const QJsonArray replaceAll{QJsonObject{{"lineIndex", 0}}, QJsonObject{{"lineIndex", 1}},
                                QJsonObject{{"lineIndex", 2}}};
    const QJsonArray rules =
        recogniseThenReplace(QJsonObject{{"selectedOnly", true}, {"quality", "balanced"}}, replaceAll);
    start(rules, labelDocument());
    const QVariantMap outlined = writeAndOutline(lines);
    ASSERT_EQ(outlined.value("converted").toInt(), 3);
    ASSERT_TRUE(liveTexts().isEmpty());
    const int glyphPaths = paintedPaths();
    ASSERT_GT(glyphPaths, 20);

    runPrompt(QStringLiteral("把转曲文字还原成可编辑文字"));
    const QList<QJsonObject> results = toolResults();
    ASSERT_EQ(results.size(), 2);
    const QJsonObject recognized = results[0];
    ASSERT_TRUE(recognized.value("ok").toBool()) << QJsonDocument(recognized).toJson().toStdString();
    EXPECT_EQ(recognized.value("mode").toString(), "outline");
    const QJsonArray got = recognized.value("lines").toArray();
    ASSERT_EQ(got.size(), 3) << QJsonDocument(recognized).toJson().toStdString();
    const QStringList words{"新品上市", "SALE 50% OFF", "Net 500g"};
    const QStringList fonts{"NotoSansCJKsc-Bold", "DejaVuSerif-Bold", "DejaVuSans"};
    const QStringList kinds{"cmyk", "spot", "gray"};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject l = got[i].toObject();
        SCOPED_TRACE(words[i].toStdString());
        EXPECT_EQ(l.value("text").toString(), words[i]);
        EXPECT_EQ(l.value("fontMatch").toObject().value("name").toString(), fonts[i]);
        EXPECT_EQ(l.value("color").toObject().value("kind").toString(), kinds[i]);
        EXPECT_EQ(l.value("layer").toString(), "文字");
        EXPECT_TRUE(l.value("canReplaceCleanly").toBool());
        // One unit per visible character: its own glyphs, none of the line beside it.
        EXPECT_EQ(l.value("glyphPathCount").toInt(), QString(words[i]).remove(' ').size());
    }
    const QJsonObject replaced = results[1];
    ASSERT_TRUE(replaced.value("ok").toBool()) << QJsonDocument(replaced).toJson().toStdString();
    EXPECT_EQ(replaced.value("result").toObject().value("count").toInt(), 3);

    const QVariantList texts = liveTexts();
    ASSERT_EQ(texts.size(), 3);
    QMap<QString, QVariantMap> byText;
    for (const QVariant& t : texts)
        byText.insert(t.toMap().value("text").toString(), t.toMap());
    const double sizes[] = {36, 28, 18};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(words[i].toStdString());
        ASSERT_TRUE(byText.contains(words[i]));
        const QVariantMap t = byText.value(words[i]);
        EXPECT_EQ(t.value("fontName").toString(), fonts[i]);
        EXPECT_NEAR(t.value("fontSizePt").toDouble(), sizes[i], 0.5);
        EXPECT_EQ(t.value("layer").toString(), "文字");
    }
    // The glyphs are gone; the locked background stays.
    EXPECT_EQ(paintedPaths(), 1);

    // One undo step brings the outlines back and takes the live text away.
    std::optional<HostUndoOutcome> undone;
    controller_->hostLink()->undoInHost([&](const HostUndoOutcome& o) { undone = o; });
    ASSERT_TRUE(waitFor([&] { return undone.has_value(); }));
    settle(*controller_);
    EXPECT_TRUE(liveTexts().isEmpty());
    EXPECT_EQ(paintedPaths(), glyphPaths);
}

TEST_F(OutlinedTextTool, OverAPlacedImageTheImageIsReadAndTheHybridPassNamesTheFont) {
    json doc = labelDocument();
    doc["layers"][1]["art"] =
        json::array({{{"type", "placed"}, {"bounds", {0, 100 * kPtPerMm, 150 * kPtPerMm, 0}}}});
    start(firstReplyCalls({call("recognize_outlined_text",
                                QJsonObject{{"selectedOnly", false}, {"targetTextHint", "SALE"}})}),
          doc);
    writeAndOutline({QJsonObject{{"text", "SALE 50% OFF"},
                                 {"x", 20},
                                 {"y", 60},
                                 {"size", 30},
                                 {"font", "DejaVuSerif-Bold"},
                                 {"fill", QJsonObject{{"kind", "gray"}, {"gray", 100}}},
                                 {"layer", "文字"}},
                     QJsonObject{{"text", "新品上市"},
                                 {"x", 20},
                                 {"y", 30},
                                 {"size", 30},
                                 {"font", "NotoSansCJKsc-Regular"},
                                 {"fill", QJsonObject{{"kind", "gray"}, {"gray", 100}}},
                                 {"layer", "文字"}}});
    runPrompt(QStringLiteral("识别转曲文字"));
    const QJsonObject r = onlyToolResult();
    ASSERT_TRUE(r.value("ok").toBool()) << QJsonDocument(r).toJson().toStdString();
    EXPECT_TRUE(r.value("isMixedArtwork").toBool());
    EXPECT_EQ(r.value("mode").toString(), "hybrid_outline");
    const QJsonArray lines = r.value("lines").toArray();
    QJsonObject sale;
    for (const QJsonValue& v : lines)
        if (v.toObject().value("text").toString().contains("SALE")) sale = v.toObject();
    ASSERT_FALSE(sale.isEmpty()) << QJsonDocument(r).toJson().toStdString();
    EXPECT_TRUE(sale.value("canReplaceCleanly").toBool());
    EXPECT_EQ(sale.value("fontMatch").toObject().value("name").toString(), "DejaVuSerif-Bold");
}

// Three outlined lines; the designer locks the second and hides the third, each outline group
// standing on the layer itself or, when `nested`, inside one group of all three. Only the open
// line is recognised, and replacing it leaves the locked and hidden glyphs alone.
void OutlinedTextTool::lockHideRecogniseAndReplace(bool nested) {
    const QJsonArray rules =
        recogniseThenReplace(QJsonObject{{"selectedOnly", false}}, QJsonArray{QJsonObject{{"lineIndex", 0}}});
    start(rules, labelDocument());
    QJsonArray lines;
    const char* words[] = {"OPEN 24", "LOCKED 7", "HIDDEN 9"};
    for (int i = 0; i < 3; ++i)
        lines.append(QJsonObject{{"text", words[i]},
                                 {"x", 20},
                                 {"y", 80 - 25 * i},
                                 {"size", 30},
                                 {"font", "DejaVuSans-Bold"},
                                 {"fill", QJsonObject{{"kind", "gray"}, {"gray", 100}}},
                                 {"layer", "文字"}});
    writeAndOutline(lines);
    change(QStringLiteral(R"JS(
const groups = doc.queryItems({ selectedOnly: false, recursive: false, limit: 100 }).filter(i => i.type === 'group');
groups.sort((a, b) => b.topMm - a.topMm);
if (params.nested) doc.groupByIds(groups.map(g => g.id), { name: '三行' });
doc.setItemProps(groups[1].id, { locked: true });
doc.setItemProps(groups[2].id, { hidden: true });
return groups.length;
)JS"),
           {{QStringLiteral("nested"), nested}});
    const int before = paintedPaths();
    runPrompt(QStringLiteral("把转曲文字还原成可编辑文字"));
    const QList<QJsonObject> results = toolResults();
    ASSERT_EQ(results.size(), 2);
    const QJsonArray got = results[0].value("lines").toArray();
    ASSERT_EQ(got.size(), 1) << QJsonDocument(results[0]).toJson().toStdString();
    EXPECT_EQ(got[0].toObject().value("text").toString(), "OPEN 24");
    EXPECT_EQ(results[0].value("totalVectorUnits").toInt(), 6);
    // Only the open line's six glyphs went (nine contours: O, P and 4 have counters); the locked
    // and hidden glyphs are all still there.
    EXPECT_EQ(results[1].value("result").toObject().value("totalDeletedGlyphs").toInt(), 6);
    EXPECT_EQ(paintedPaths(), before - 9);
}

TEST_F(OutlinedTextTool, LockedAndHiddenOutlinesAreNeverRecognisedNorDeleted) {
    lockHideRecogniseAndReplace(false);
}

TEST_F(OutlinedTextTool, LockedAndHiddenOutlinesInsideAVisibleGroupAreNeverRecognisedNorDeleted) {
    lockHideRecogniseAndReplace(true);
}

TEST_F(OutlinedTextTool, PureShapesFallBackToThePreviewAndFailWithItsText) {
    json art = json::array();
    for (int i = 0; i < 5; ++i)
        art.push_back(
            {{"type", "path"},
             {"ellipse", {(20 + 12 * i) * kPtPerMm, 60 * kPtPerMm, (28 + 12 * i) * kPtPerMm, 52 * kPtPerMm}},
             {"fill", {{"gray", 1}}},
             {"stroke", "none"},
             {"selected", true}});
    start(firstReplyCalls({call("recognize_outlined_text", QJsonObject{{"selectedOnly", true}})}),
          {{"fileName", "圆点.ai"}, {"layers", {{{"title", "图层 1"}, {"art", art}}}}});
    runPrompt(QStringLiteral("识别转曲文字"));
    const QJsonObject r = onlyToolResult();
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_EQ(r.value("error").toString(), QStringLiteral("未在当前选区识别到清晰文字。"))
        << QJsonDocument(r).toJson().toStdString();
}

TEST_F(OutlinedTextTool, TheDemoRulesWriteAndOutlineTwoLinesThenRestoreThem) {
    QFile f(QStringLiteral(TESK_DEMO_MODEL_FILE));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray rules = QJsonDocument::fromJson(f.readAll()).object().value("rules").toArray();
    start(rules, labelDocument());
    runPrompt(QStringLiteral("写两行字并转曲"));
    ASSERT_TRUE(liveTexts().isEmpty());
    ASSERT_GT(paintedPaths(), 10);
    runPrompt(QStringLiteral("把转曲文字还原成可编辑文字"));
    QStringList words;
    for (const QVariant& t : liveTexts())
        words << t.toMap().value("text").toString();
    words.sort();
    EXPECT_EQ(words, (QStringList{"SALE 50% OFF", "新品上市"}));
    EXPECT_EQ(paintedPaths(), 1);
}

} // namespace
} // namespace tesk::desktop::testing

namespace tesk::desktop::testing {
namespace {

json decoratedDocument() {
    json squares = json::array();
    for (int i = 0; i < 30; ++i)
        squares.push_back(
            {{"type", "path"},
             {"name", "装饰"},
             {"rect", {(5 + 6 * i) * kPtPerMm, 115 * kPtPerMm, (9 + 6 * i) * kPtPerMm, 111 * kPtPerMm}},
             {"fill", {{"cmyk", {0.5, 0, 0, 0}}}}});
    return {{"fileName", "标签.ai"},
            {"layers", {{{"title", "装饰"}, {"art", squares}}, {{"title", "文字"}, {"art", json::array()}}}}};
}

QJsonObject replyWithCalls(const QString& userWords, const QJsonArray& calls) {
    return QJsonObject{{"match", QJsonObject{{"endpoint", "agent-stream"}, {"step", 1}, {"user", userWords}}},
                       {"reply", QJsonObject{{"content", ""}, {"toolCalls", calls}}}};
}

// Illustrator quits after a recognition and the designer works on in the reopened document: the
// item numbers of the recognised glyphs belonged to the plug-in that is gone, and the new one
// hands the same numbers to other art. A replacement asked for afterwards must not delete that art.
TEST_F(OutlinedTextTool, AfterIllustratorRestartsAReplacementNeverDeletesArtByTheOldNumbers) {
    const QJsonArray rules{
        replyWithCalls(QStringLiteral("识别"),
                       {call("recognize_outlined_text", QJsonObject{{"selectedOnly", true}})}),
        replyWithCalls(
            QStringLiteral("还原"),
            {call("execute_script",
                  QJsonObject{{"title", "清点图稿"},
                              {"code", "return doc.queryItems({selectedOnly: false, recursive: true, limit: "
                                       "500}).length;"}}),
             call("replace_outlined_text",
                  QJsonObject{{"replacements", QJsonArray{QJsonObject{{"lineIndex", 0}}}}})}),
        QJsonObject{
            {"match", QJsonObject{{"endpoint", "chat"}}},
            {"reply", QJsonObject{{"json", QJsonObject{{"passed", true}, {"verifiedSummary", "一致"}}}}}},
    };
    start(rules, decoratedDocument());
    ASSERT_NO_FATAL_FAILURE(outlineTheHeadline());
    runPrompt(QStringLiteral("识别这些转曲文字"));
    ASSERT_TRUE(toolResults().last().value("ok").toBool())
        << QJsonDocument(toolResults().last()).toJson().toStdString();

    ASSERT_TRUE(loseConnectionToARestartedPlugIn(decoratedDocument()));
    // In the reopened document the designer adds dots, then outlines the words once more.
    ASSERT_TRUE(
        evalInSim(QStringLiteral(
                      "for (let i = 0; i < 40; i++) doc.addPath([[5 + 4 * i, 20], [7 + 4 * i, "
                      "20], [7 + 4 * i, 22]], { closed: true, layer: '圆点', fillGray: 50 }); return 1;"),
                  false)
            .ok);
    ASSERT_NO_FATAL_FAILURE(outlineTheHeadline());
    ASSERT_EQ(layerArtCounts().value(QStringLiteral("圆点")).toInt(), 40);

    runPrompt(QStringLiteral("还原成可编辑文字"));
    expectRefusedKeepingEveryDot(toolResults().last(), 40);
}

} // namespace
} // namespace tesk::desktop::testing

namespace tesk::desktop::testing {
namespace {

// Runs a script in the plug-in over a connection of the test's own, beside the program's.
bool evalOverOwnConnection(const QString& code) {
    tesk::ipc::NamedPipeClient own;
    if (!own.connect("\\\\.\\pipe\\tesk-host-default", 2000)) return false;
    std::string error;
    const auto reply = own.call(tesk::ipc::makeRpcRequest("own-1", "runtime.eval",
                                                          {{"code", code.toStdString()},
                                                           {"params", json::object()},
                                                           {"transactionName", "测试改动"},
                                                           {"timeoutMs", 10000},
                                                           {"readOnly", false}}),
                                &error);
    own.disconnect();
    return reply && reply->contains("result");
}

// Illustrator quits and starts again on the document, where the designer then draws 200 dots
// that take the item numbers the old plug-in had handed out; whether they were drawn.
bool OutlinedTextTool::restartIllustratorWithOtherArt() {
    sim_->stop();
    if (!sim_->start(decoratedDocument(), tempPath({}))) return false;
    return evalOverOwnConnection(QStringLiteral(
        "for (let i = 0; i < 200; i++) doc.addPath([[5 + i, 20], [6 + i, 20], [6 + i, 22]], "
        "{ closed: true, layer: '圆点', fillGray: 50 });"
        "return doc.queryItems({ selectedOnly: false, recursive: true, limit: 1000 }).length;"));
}

// Illustrator restarts while the model is between its two calls: the program still holds the
// link to the plug-in that is gone and learns of the restart only from the baseline picture
// the replacement takes first. The replacement then must not reach the new plug-in with the
// old plug-in's item numbers, which there name the designer's other art.
TEST_F(OutlinedTextTool, IllustratorRestartingBetweenRecognitionAndReplacementLosesNoArt) {
    const QJsonArray rules = recogniseThenReplaceTheFirstLine();
    start(rules, decoratedDocument());
    ASSERT_NO_FATAL_FAILURE(outlineTheHeadline());

    // When the replacement's step opens, Illustrator has been restarted with the document, and
    // the designer's dots there have taken the first item numbers of the new plug-in.
    bool restarted = false, dotsMade = false;
    AgentHarness* agent = controller().agent();
    QObject::connect(agent, &AgentHarness::stateChanged, agent, [&] {
        const QVariantList steps = agent->liveLoopSteps();
        if (restarted || steps.isEmpty() ||
            steps.last().toMap().value("tool").toString() != QLatin1String("replace_outlined_text"))
            return;
        restarted = true;
        dotsMade = restartIllustratorWithOtherArt();
    });
    // Asked about the words' place, so the replacement takes its baseline picture first.
    runPrompt(QStringLiteral("把转曲文字在原位置还原成可编辑文字"));
    ASSERT_TRUE(restarted);
    ASSERT_TRUE(dotsMade);

    expectRefusedKeepingEveryDot(toolResults().last(), 200);
}

} // namespace
} // namespace tesk::desktop::testing

namespace tesk::desktop::testing {
namespace {

// Illustrator restarts while the OCR program reads the picture, and the program is linked to the
// new plug-in before the reading ends. The outlines were read through the plug-in that is gone,
// so the recognition must not be kept with their item numbers for a replacement to use.
TEST_F(OutlinedTextTool, ARecognitionWhoseLinkChangedWhileTheOcrReadIsNotKept) {
    const QJsonArray rules = recogniseThenReplaceTheFirstLine();
    // The OCR program starts reading only once the test opens the gate.
    const QString gate = tempPath(QStringLiteral("ocr-gate"));
    const QString gated = tempPath(QStringLiteral("gated-ocr.sh"));
    {
        QFile script(gated);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.05; done\nexec '%2' \"$@\"\n")
                         .arg(gate, QStringLiteral(TESK_OCR_PROGRAM_FILE))
                         .toUtf8());
        script.close();
        ASSERT_TRUE(
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    qputenv("TESK_OCR_EXE", gated.toUtf8());
    start(rules, decoratedDocument());
    ASSERT_NO_FATAL_FAILURE(outlineTheHeadline());

    TeskController& c = controller();
    bool restarted = false, dotsMade = false;
    AgentHarness* agent = c.agent();
    QObject::connect(agent, &AgentHarness::stateChanged, agent, [&] {
        if (restarted || agent->progressText() != QStringLiteral("正在本地 OCR 识别并匹配本机字库…")) return;
        restarted = true;
        dotsMade = restartIllustratorWithOtherArt();
        c.refreshSnapshot();
    });
    // Asked about the words' place, so the replacement takes its baseline picture first.
    ASSERT_TRUE(startPromptUntil(QStringLiteral("把转曲文字在原位置还原成可编辑文字"),
                                 [&] { return restarted && !c.connected() && c.hostLink()->idle(); }));
    ASSERT_TRUE(dotsMade);
    c.hostLink()->connectOrLaunchMockHost();
    ASSERT_TRUE(waitFor([&] { return c.connectedToRealHostProperty() && c.hostLink()->idle(); }));
    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitForRunEnd());

    const QList<QJsonObject> results = toolResults();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.first().value("error").toString(),
              QStringLiteral(
                  "识别期间与 Illustrator 的连接已变化，请重新调用 recognize_outlined_text 识别转曲文字。"))
        << QJsonDocument(results.first()).toJson().toStdString();
    expectRefusedKeepingEveryDot(results.last(), 200);
}

} // namespace
} // namespace tesk::desktop::testing

namespace tesk::desktop::testing {
namespace {

// Asks the simulated Illustrator's control channel as the designer's hand does.
json simControl(const std::string& method, json params = json::object()) {
    tesk::ipc::NamedPipeClient control;
    if (!control.connect("\\\\.\\pipe\\tesk-sim-control", 2000)) return json();
    std::string error;
    const auto reply =
        control.call(tesk::ipc::makeRpcRequest("control-1", method, std::move(params)), &error);
    control.disconnect();
    return reply && reply->contains("result") ? (*reply)["result"] : json();
}

// The model recognises the selected outlines on a prompt with "识别" and replaces the first line
// on one with "还原"; the simulated Illustrator takes documents over its control pipe.
void OutlinedTextTool::startWithTwoPrompts() {
    const QJsonArray rules{
        replyWithCalls(QStringLiteral("识别"),
                       {call("recognize_outlined_text", QJsonObject{{"selectedOnly", true}})}),
        replyWithCalls(QStringLiteral("还原"),
                       {call("replace_outlined_text",
                             QJsonObject{{"replacements", QJsonArray{QJsonObject{{"lineIndex", 0}}}}})}),
        QJsonObject{
            {"match", QJsonObject{{"endpoint", "chat"}}},
            {"reply", QJsonObject{{"json", QJsonObject{{"passed", true}, {"verifiedSummary", "一致"}}}}}},
    };
    start(rules, decoratedDocument(),
          {QStringLiteral("--control"), QStringLiteral("\\\\.\\pipe\\tesk-sim-control")});
}

// Opens a second document of the same name beside the first, and makes the first current again.
void OutlinedTextTool::openASecondDocumentOfTheSameName(json* first, json* second) {
    *first = simControl("documents")["documents"][0]["id"];
    ASSERT_FALSE(first->is_null());
    *second = simControl("openDocument", {{"document", decoratedDocument()}})["id"];
    ASSERT_FALSE(second->is_null());
    ASSERT_FALSE(simControl("activateDocument", {{"id", *first}}).is_null());
}

// The last replacement was refused as recognised in another document, and wrote nothing here.
void OutlinedTextTool::expectRefusedAfterTheSwitch() {
    const QJsonObject replaced = toolResults().last();
    EXPECT_FALSE(replaced.value("ok").toBool(true)) << QJsonDocument(replaced).toJson().toStdString();
    EXPECT_TRUE(replaced.value("error").toString().contains(QStringLiteral(
        "识别时的转曲文字不在当前文档中（可能已切换到其他文档，或原曲线已被删除），未作任何修改。")))
        << QJsonDocument(replaced).toJson().toStdString();
    EXPECT_TRUE(liveTexts().isEmpty()) << "live text written into the other document";
}

// Two documents of the same name are open; the words are recognised in the first and the
// designer switches to the second before the replacement. The live text must not land in the
// second document at the old line's place, and the first keeps its outlines.
TEST_F(OutlinedTextTool, AReplacementAfterTheDesignerSwitchedDocumentsWritesNothingInTheOtherOne) {
    startWithTwoPrompts();
    ASSERT_NO_FATAL_FAILURE(outlineTheHeadline());
    json first, second;
    ASSERT_NO_FATAL_FAILURE(openASecondDocumentOfTheSameName(&first, &second));
    const int outlined = paintedPaths();

    runPrompt(QStringLiteral("识别这些转曲文字"));
    ASSERT_TRUE(toolResults().last().value("ok").toBool())
        << QJsonDocument(toolResults().last()).toJson().toStdString();

    ASSERT_FALSE(simControl("activateDocument", {{"id", second}}).is_null());
    runPrompt(QStringLiteral("还原成可编辑文字"));
    expectRefusedAfterTheSwitch();

    ASSERT_FALSE(simControl("activateDocument", {{"id", first}}).is_null());
    EXPECT_TRUE(liveTexts().isEmpty());
    EXPECT_EQ(paintedPaths(), outlined);
}

// The words are read from a placed picture alone, so the lines name no glyphs; the designer then
// switches to another document of the same name. The live text must not land in that one either.
TEST_F(OutlinedTextTool, APictureOnlyReplacementAfterTheDesignerSwitchedDocumentsWritesNothingInTheOtherOne) {
    startWithTwoPrompts();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sale.png"));
    QImage picture(1600, 500, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(220);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("SALE 50"));
    }
    ASSERT_TRUE(picture.save(file));
    const HostEvalOutcome placed = evalInSim(
        QStringLiteral("const r = doc.placeImage(%1, { embed: true }); doc.selectByIds([r.id]); return r.id;")
            .arg(QString::fromStdString(json(file.toStdString()).dump())),
        false);
    ASSERT_TRUE(placed.ok) << placed.error.toStdString();
    json first, second;
    ASSERT_NO_FATAL_FAILURE(openASecondDocumentOfTheSameName(&first, &second));

    runPrompt(QStringLiteral("识别这些转曲文字"));
    const QJsonObject recognised = toolResults().last();
    ASSERT_TRUE(recognised.value("ok").toBool()) << QJsonDocument(recognised).toJson().toStdString();
    const QJsonObject line = recognised.value("lines").toArray().first().toObject();
    ASSERT_TRUE(line.value("isRasterOnly").toBool()) << QJsonDocument(recognised).toJson().toStdString();

    ASSERT_FALSE(simControl("activateDocument", {{"id", second}}).is_null());
    // What the designer has selected there stays selected.
    ASSERT_TRUE(evalInSim(QStringLiteral("doc.selectByIds(doc.queryItems({ selectedOnly: false, limit: 5 })"
                                         ".map(i => i.id)); return 1;"),
                          false)
                    .ok);
    const QVariantMap selected = selectionBounds();
    ASSERT_EQ(selected.value(QStringLiteral("count")).toInt(), 5);
    runPrompt(QStringLiteral("还原成可编辑文字"));
    expectRefusedAfterTheSwitch();
    EXPECT_EQ(selectionBounds(), selected);
    ASSERT_FALSE(simControl("activateDocument", {{"id", first}}).is_null());
    EXPECT_TRUE(liveTexts().isEmpty());
}

} // namespace
} // namespace tesk::desktop::testing

namespace tesk::desktop::testing {
namespace {

// Lines tilted by 8 and 20 degrees among level ones, all under a clipping mask: each comes back
// whole, as live text of its own size, where its outlines stood. A tilted line's outlines do not
// reach the corners of their turned box (its last letters are short), so the box alone would size
// its text small; on the steeper one a tall letter after short ones climbs out of their band.
TEST_F(OutlinedTextTool, TiltedLinesUnderAClippingMaskComeBackWholeAtTheirSizeAndPlace) {
    const QJsonArray replaceAll{QJsonObject{{"lineIndex", 0}}, QJsonObject{{"lineIndex", 1}},
                                QJsonObject{{"lineIndex", 2}}, QJsonObject{{"lineIndex", 3}}};
    const QJsonArray rules = recogniseThenReplace(QJsonObject{{"selectedOnly", true}}, replaceAll);
    start(rules, labelDocument());
    const HostEvalOutcome made = evalInSim(QStringLiteral(R"JS(
const a = doc.addText('限量版礼盒', 20, 90, { fontSizePt: 30, fontName: 'NotoSansCJKsc-Bold', layer: '文字', select: false });
const b = doc.addText('Limited Edition', 20, 60, { fontSizePt: 20, fontName: 'DejaVuSerif-Bold', layer: '文字', select: false });
const c = doc.addText('Net 250g', 20, 30, { fontSizePt: 12, fontName: 'DejaVuSans', layer: '文字', select: false });
const d = doc.addText('Limited Edition', 110, 70, { fontSizePt: 18, fontName: 'DejaVuSerif-Bold', layer: '文字', select: false });
doc.transformItems([{ id: b.id, rotateDeg: 8 }, { id: d.id, rotateDeg: 20 }]);
doc.selectByIds([a.id, b.id, c.id, d.id]);
doc.outlineTextSelected();
const top = doc.queryItems({ selectedOnly: false, recursive: false, limit: 50 }).filter(i => i.layer === '文字');
const boxes = top.map(i => ({ leftMm: i.leftMm, topMm: i.topMm, rightMm: i.rightMm, bottomMm: i.bottomMm }));
doc.selectByIds(top.map(i => i.id));
doc.makeClipMask({ marginMm: 2 });
doc.selectByIds(doc.queryItems({ selectedOnly: false, recursive: true, groupPenetrate: true, maskPenetrate: true,
  limit: 500 }).filter(i => i.layer === '文字' && (i.type === 'path' || i.type === 'compoundPath') && !i.isClippingMask)
  .map(i => i.id));
return boxes.sort((x, y) => y.topMm - x.topMm);)JS"),
                                           false);
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    const QVariantList boxes = made.value.toList();
    ASSERT_EQ(boxes.size(), 4);

    runPrompt(QStringLiteral("把转曲文字还原成可编辑文字"));
    const QList<QJsonObject> results = toolResults();
    ASSERT_EQ(results.size(), 2);
    ASSERT_TRUE(results[1].value("ok").toBool()) << QJsonDocument(results[1]).toJson().toStdString();
    QVariantList texts = liveTexts();
    ASSERT_EQ(texts.size(), 4);
    std::sort(texts.begin(), texts.end(), [](const QVariant& x, const QVariant& y) {
        return x.toMap().value("topMm").toDouble() > y.toMap().value("topMm").toDouble();
    });
    const QStringList words{"限量版礼盒", "Limited Edition", "Limited Edition", "Net 250g"};
    const double sizes[] = {30, 18, 20, 12};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(words[i].toStdString());
        const QVariantMap t = texts[i].toMap(), box = boxes[i].toMap();
        EXPECT_EQ(t.value("text").toString(), words[i]);
        EXPECT_NEAR(t.value("fontSizePt").toDouble(), sizes[i], 0.1 * sizes[i]);
        // The frame's box holds the font's whole height, the outlines' only their ink: the
        // centres and the widths compare.
        const auto mid = [](const QVariantMap& m, const char* a, const char* b) {
            return (m.value(a).toDouble() + m.value(b).toDouble()) / 2;
        };
        const auto width = [](const QVariantMap& m) {
            return m.value("rightMm").toDouble() - m.value("leftMm").toDouble();
        };
        EXPECT_NEAR(mid(t, "leftMm", "rightMm"), mid(box, "leftMm", "rightMm"), 1.5);
        EXPECT_NEAR(mid(t, "topMm", "bottomMm"), mid(box, "topMm", "bottomMm"), 1.5);
        EXPECT_NEAR(width(t), width(box), 0.08 * width(box));
    }
    // The glyphs are gone, the clipping path and the locked background stay.
    EXPECT_EQ(paintedPaths(), 1);
}

} // namespace
} // namespace tesk::desktop::testing

namespace tesk::desktop::testing {
namespace {

struct TurnedLine {
    const char* name;
    const char* text;
    const char* font;
    double sizePt, angleDeg;
};

class TurnedLines : public OutlinedTextTool, public ::testing::WithParamInterface<TurnedLine> {};

// One outlined line turned either way comes back as one live text with its words, spaces
// included, at its size: a line falling to the right is read as a rising one is.
TEST_P(TurnedLines, ComeBackWithTheirWordsAndSize) {
    const TurnedLine& p = GetParam();
    const QJsonArray rules = recogniseThenReplaceTheFirstLine();
    start(rules, labelDocument());
    const HostEvalOutcome made =
        evalInSim(QStringLiteral(R"JS(
const t = doc.addText(params.text, 60, 60, { fontSizePt: params.size, fontName: params.font, layer: '文字', select: false });
if (params.angle) doc.transformItems([{ id: t.id, rotateDeg: params.angle }]);
doc.selectByIds([t.id]);
doc.outlineTextSelected();
return 1;)JS")
                      .replace("params.text", QStringLiteral("'%1'").arg(QString::fromUtf8(p.text)))
                      .replace("params.size", QString::number(p.sizePt))
                      .replace("params.font", QStringLiteral("'%1'").arg(QString::fromUtf8(p.font)))
                      .replace("params.angle", QString::number(p.angleDeg)),
                  false);
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    runPrompt(QStringLiteral("把转曲文字还原成可编辑文字"));
    const QList<QJsonObject> results = toolResults();
    ASSERT_EQ(results.size(), 2);
    const QVariantList texts = liveTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].toMap().value("text").toString(), QString::fromUtf8(p.text));
    EXPECT_NEAR(texts[0].toMap().value("fontSizePt").toDouble(), p.sizePt, 0.1 * p.sizePt);
}

INSTANTIATE_TEST_SUITE_P(
    Angles, TurnedLines,
    ::testing::Values(TurnedLine{"fallingSerif20", "Limited Edition", "DejaVuSerif-Bold", 18, -20},
                      TurnedLine{"fallingDescenders20", "jump qg yp, yes", "DejaVuSans", 18, -20},
                      TurnedLine{"fallingCjk20", "限量版礼盒", "NotoSansCJKsc-Bold", 30, -20},
                      TurnedLine{"falling8", "Limited Edition", "DejaVuSerif-Bold", 18, -8},
                      TurnedLine{"above4", "Limited Edition", "DejaVuSerif-Bold", 18, 4.5},
                      TurnedLine{"rising20", "jump qg yp, yes", "DejaVuSans", 18, 20}),
    [](const ::testing::TestParamInfo<TurnedLine>& i) { return std::string(i.param.name); });

} // namespace
} // namespace tesk::desktop::testing
