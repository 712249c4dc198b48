// The demo model tesk-cloud ships, as a designer meets it in `tools/run`: several prompts in one
// thread, each a run of the agent against the real plug-in. Every prompt must run its own
// script and change the document, and the closing message may only report what the run did,
// however much history the thread already holds.

#include "AgentE2eFixture.h"

#include "imagegen/ImageGenManager.h"
#include "platform/tests/PlatformTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/stat.h>

#include <ostream>

namespace tesk::desktop::testing {
namespace {

class DemoModelE2e : public AgentE2eTest {
protected:
    // The assistant messages the model received as the thread's history in the request that
    // opened the latest run.
    int historyAnswersOfLastRun() {
        const QList<QJsonObject> sent = modelRequests();
        for (qsizetype i = sent.size() - 1; i >= 0; --i) {
            const QJsonArray messages = sent[i].value("messages").toArray();
            if (messages.isEmpty() || messages.last().toObject().value("role").toString() != "user") continue;
            int answers = 0;
            for (const QJsonValue& m : messages)
                answers += m.toObject().value("role").toString() == "assistant" ? 1 : 0;
            return answers;
        }
        return -1;
    }

    // What the last run's script logged, as the chat's step list shows it.
    QString scriptSummary() {
        for (const QVariant& step : lastMessage().value("loopSteps").toList())
            if (step.toMap().value("label").toString() == QStringLiteral("执行脚本"))
                return step.toMap().value("summary").toString();
        return {};
    }

    // Runs the prompt with the assets folder read-only (as for any user the folder refuses) and
    // hands back the one tool's answer; `assets` is that folder. Empty when the run or its
    // answer went otherwise (the failure already reported).
    QJsonObject toolAnswerWithReadOnlyAssets(const QString& prompt, QString* assets) {
        *assets = controller().imageGenManager()->assetsDir();
        if (!QDir().mkpath(*assets)) {
            ADD_FAILURE() << "no assets folder";
            return {};
        }
        const tesk::testing::PermissionChecksEnforced checks;
        if (::chmod(QFile::encodeName(*assets).constData(), 0555) != 0) {
            ADD_FAILURE() << "the assets folder cannot be made read-only";
            return {};
        }
        const bool ran = runPrompt(prompt, 120000);
        ::chmod(QFile::encodeName(*assets).constData(), 0755);
        const QJsonArray results = lastToolResults();
        if (!ran || results.size() != 1) {
            ADD_FAILURE() << "ran " << ran << ", tool answers " << results.size();
            return {};
        }
        return QJsonDocument::fromJson(results.at(0).toObject().value("content").toString().toUtf8())
            .object();
    }
};

const QString kDone =
    QStringLiteral("已完成。结果已写入画板，可以按 Ctrl+Z 撤销，或把这一步固化成胶囊反复使用。");

TEST_F(DemoModelE2e, ThreePromptsInOneThreadEachRunTheirScript) {
    ASSERT_TRUE(startDemoCloud());
    nlohmann::json document = simpleDocument();
    document["layers"].push_back({{"title", "空白层"}, {"art", nlohmann::json::array()}});
    ASSERT_TRUE(startSim(document));
    controller();

    // The die line: a new path on the die-cut layer, one undo step.
    int depth = undoDepth();
    ASSERT_TRUE(runPrompt(QStringLiteral("给选中的对象做 3mm 外扩刀线")));
    EXPECT_EQ(lastMessage().value("body").toString(), kDone);
    EXPECT_EQ(layerArtCounts().value("DieCut").toInt(), 2);
    EXPECT_EQ(undoDepth(), depth + 1);

    // Scaling, with the first run in the thread's history: the selection grows by half.
    const QVariantMap before = selectionBounds();
    ASSERT_GT(before.value("widthPt").toDouble(), 0);
    depth = undoDepth();
    ASSERT_TRUE(runPrompt(QStringLiteral("把选中的对象放大 1.5 倍")));
    EXPECT_GE(historyAnswersOfLastRun(), 1);
    EXPECT_EQ(lastMessage().value("body").toString(), kDone);
    const QVariantMap after = selectionBounds();
    EXPECT_NEAR(after.value("widthPt").toDouble(), 1.5 * before.value("widthPt").toDouble(), 0.01);
    EXPECT_NEAR(after.value("heightPt").toDouble(), 1.5 * before.value("heightPt").toDouble(), 0.01);
    EXPECT_EQ(undoDepth(), depth + 1);

    // The empty layer goes, the others stay.
    depth = undoDepth();
    ASSERT_TRUE(runPrompt(QStringLiteral("删除所有空图层")));
    EXPECT_GE(historyAnswersOfLastRun(), 2);
    EXPECT_EQ(lastMessage().value("body").toString(), kDone);
    EXPECT_EQ(scriptSummary(), QStringLiteral("已清理 1 个空图层"));
    const QVariantMap left = layerArtCounts();
    EXPECT_FALSE(left.contains(QStringLiteral("空白层")));
    EXPECT_TRUE(left.contains(QStringLiteral("DieCut")));
    EXPECT_TRUE(left.contains(QStringLiteral("图层 1")));
    EXPECT_EQ(undoDepth(), depth + 1);
}

TEST_F(DemoModelE2e, AScriptThatChangesNothingOrFailsIsNotReportedDone) {
    // No empty layer, nothing selected: the first script finds nothing to do, the scaling
    // script stops at its own check and the plug-in rolls back.
    ASSERT_TRUE(startDemoCloud());
    nlohmann::json document = simpleDocument();
    document["layers"][1]["art"][1].erase("selected");
    ASSERT_TRUE(startSim(document));
    controller();
    ASSERT_TRUE(runPrompt(QStringLiteral("删除所有空图层"))); // none there: nothing to report done
    EXPECT_EQ(lastMessage().value("body").toString(),
              QStringLiteral("脚本已运行，但没有找到需要处理的对象，文档没有改动。"));
    EXPECT_EQ(scriptSummary(), QStringLiteral("没有找到空图层，文档没有改动"));
    const int depth = undoDepth();
    ASSERT_TRUE(runPrompt(QStringLiteral("把选中的对象放大 1.5 倍")));
    const QString body = lastMessage().value("body").toString();
    EXPECT_NE(body, kDone);
    EXPECT_TRUE(body.contains(QStringLiteral("没有成功执行"))) << body.toStdString();
    EXPECT_EQ(undoDepth(), depth);
}

// The first-run guide's three missions, as its cards send them.
const char* const kImpositionMission =
    "请对当前画布中的全部贴纸图形（如未选中请先全选）执行完整印前出片准备：1）沿图形外轮廓外扩 3mm "
    "生成名为 DieCut 的专色叠印刀线；2）在单枚贴纸外侧添加宽高毫米尺寸标注；3）将含刀线的整体按 "
    "2×2、间距 8mm 进行网格拼版；4）最后将画板自适应到整版外框并保留 10mm 边距。";
const char* const kPrepressMission =
    "请对当前画布中的全部图形（如未选中请先全选）执行印前工艺处理：1）先扫描全稿色彩分布，把四色黑对象"
    "统一转为纯黑 K100 并开启叠印；2）沿主图形外轮廓外扩 2.5mm 在 DieCut 图层生成专色刀线；3）沿轮廓"
    "内缩 0.3mm 在 WhiteInk 图层生成白墨专色叠印层；4）在外框四角添加 5mm 裁切角线，最后汇报修改摘要。";
const char* const kRulerMission =
    "请对当前画布中的全部贴纸图形（如未选中请先全选）执行批量拼版与标尺标注：1）沿外轮廓外扩 2mm "
    "生成圆角专色刀线（DieCut）；2）将含刀线的贴纸按 3 列 2 行、间距 6mm 整齐网格拼版；3）为整个拼版"
    "外框绘制完整的水平与垂直毫米尺寸标尺标注；4）将画板自适应到最终边界并保留 12mm 边距。";

// The first-run guide's missions on a sheet of two stickers apart: each sticker gets its own die
// line, and what a mission does after the die line takes every one of them along, the copies of
// an imposition as much as the crop marks around the whole.
struct MissionCase {
    const char* what;
    const char* prompt;
    int dieCutUses;       // fills and strokes of the spot DieCut afterwards
    bool cropMarksAround; // the crop marks stand 6 mm outside every die line
};

void PrintTo(const MissionCase& c, std::ostream* os) {
    *os << c.what;
}

class DemoMissionE2e : public DemoModelE2e, public ::testing::WithParamInterface<MissionCase> {
protected:
    // The union of the items of one layer: [left, top, right, bottom] in mm.
    QVariantList extentOf(const QString& layer) {
        return readDocument(QStringLiteral("const o = doc.queryItems({ recursive: false, layer: '%1' });"
                                           "return [Math.min(...o.map(i => i.leftMm)), "
                                           "Math.max(...o.map(i => i.topMm)), "
                                           "Math.max(...o.map(i => i.rightMm)), "
                                           "Math.min(...o.map(i => i.bottomMm))];")
                                .arg(layer))
            .toList();
    }
};

TEST_P(DemoMissionE2e, TakesTheDieLineOfEveryStickerAlong) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(startSim(nlohmann::json::parse(R"({
      "fileName": "贴纸.ai",
      "layers": [{"title": "贴纸", "art": [
        {"type": "path", "rect": [10, 90, 40, 60], "fill": {"cmyk": [0, 60, 100, 0]}},
        {"type": "path", "rect": [100, 40, 150, 10], "fill": {"cmyk": [60, 0, 100, 0]}}]}]
    })")));
    controller();
    ASSERT_TRUE(runPrompt(QString::fromUtf8(GetParam().prompt), 120000));
    ASSERT_EQ(lastMessage().value("body").toString(), kDone);
    EXPECT_EQ(readDocument(QStringLiteral("const c = doc.listSpotColors().find(c => c.name === 'DieCut');"
                                          "return c ? c.usedCount : 0;"))
                  .toInt(),
              GetParam().dieCutUses);
    if (!GetParam().cropMarksAround) return;
    const QVariantList cut = extentOf(QStringLiteral("DieCut"));
    const QVariantList marks = extentOf(QStringLiteral("CropMarks"));
    ASSERT_EQ(cut.size(), 4);
    ASSERT_EQ(marks.size(), 4);
    for (int edge = 0; edge < 4; ++edge) {
        const double outward = edge == 0 || edge == 3 ? -6 : 6;
        EXPECT_NEAR(marks.at(edge).toDouble(), cut.at(edge).toDouble() + outward, 0.05) << "edge " << edge;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Missions, DemoMissionE2e,
    ::testing::Values(MissionCase{"die line, dimensions, 2x2 imposition", kImpositionMission, 2 * 4, false},
                      MissionCase{"rich black, die line, white ink, crop marks", kPrepressMission, 2, true},
                      MissionCase{"rounded die line, 3x2 imposition, rulers", kRulerMission, 2 * 6, false}));

// The die-cut layer a designer locked stays locked after every demo script that draws its die line
// there, though drawing on it unlocks it for the while.
struct LockedDieCutCase {
    const char* what;
    const char* prompt;
    bool stickerSelected; // the first sticker is selected before the prompt
    const char* logged;   // what the script that should run logs, in part
};

void PrintTo(const LockedDieCutCase& c, std::ostream* os) {
    *os << c.what;
}

class DemoLockedDieCutE2e : public DemoModelE2e, public ::testing::WithParamInterface<LockedDieCutCase> {};

TEST_P(DemoLockedDieCutE2e, LeavesTheDieCutLayerLocked) {
    ASSERT_TRUE(startDemoCloud());
    nlohmann::json document = nlohmann::json::parse(R"({
      "fileName": "贴纸.ai",
      "layers": [
        {"title": "DieCut", "locked": true, "art": [{"type": "path", "rect": [200, 20, 210, 10]}]},
        {"title": "贴纸", "art": [
          {"type": "path", "rect": [10, 90, 40, 60], "fill": {"cmyk": [0, 60, 100, 0]}},
          {"type": "path", "rect": [100, 40, 150, 10], "fill": {"cmyk": [60, 0, 100, 0]}}]}]
    })");
    document["layers"][1]["art"][0]["selected"] = GetParam().stickerSelected;
    ASSERT_TRUE(startSim(document));
    controller();
    ASSERT_TRUE(runPrompt(QString::fromUtf8(GetParam().prompt), 120000));
    ASSERT_EQ(lastMessage().value("body").toString(), kDone);
    EXPECT_TRUE(scriptSummary().contains(QString::fromUtf8(GetParam().logged)))
        << scriptSummary().toStdString();
    const QVariantMap dieCut =
        readDocument(QStringLiteral("return doc.listLayers().find(l => l.name === 'DieCut');")).toMap();
    EXPECT_GT(dieCut.value("artCount").toInt(), 1) << "the die line was drawn there";
    EXPECT_FALSE(dieCut.value("editable").toBool());
}

INSTANTIATE_TEST_SUITE_P(
    DieLines, DemoLockedDieCutE2e,
    ::testing::Values(LockedDieCutCase{"around the selection", "外扩 3mm 刀线", true, "已生成 3mm 外扩刀线"},
                      LockedDieCutCase{"around the whole artwork", "没有选中就全选，做外扩刀线", false,
                                       "已全选并生成 3mm 外扩刀线"},
                      LockedDieCutCase{"the first mission", kImpositionMission, false, "已完成 4 步"},
                      LockedDieCutCase{"the second mission", kPrepressMission, false, "已完成 4 步"},
                      LockedDieCutCase{"the third mission", kRulerMission, false, "已完成 4 步"}));

// The scripts the demo model hands out whole, as a plain step's reply or as a converted legacy
// script, which a designer runs as they come: each that draws a die line leaves the die-cut layer
// the designer locked locked, as the streamed steps do.
TEST_F(DemoModelE2e, ItsWholeScriptsThatDrawADieLineLeaveTheDieCutLayerLocked) {
    QFile file(QStringLiteral(TESK_DEMO_MODEL_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray rules = QJsonDocument::fromJson(file.readAll()).object().value("rules").toArray();
    ASSERT_TRUE(startSim(nlohmann::json::parse(R"({
      "fileName": "贴纸.ai",
      "layers": [
        {"title": "DieCut", "locked": true, "art": [{"type": "path", "rect": [200, 20, 210, 10]}]},
        {"title": "贴纸", "art": [{"type": "path", "rect": [10, 90, 40, 60], "fill": {"cmyk": [0, 60, 100, 0]}}]}]
    })")));
    const auto dieCut = [&] {
        return readDocument(QStringLiteral("return doc.listLayers().find(l => l.name === 'DieCut');"))
            .toMap();
    };
    int dieLines = 0;
    for (const QJsonValue& rule : rules) {
        const QJsonObject reply = rule.toObject().value("reply").toObject().value("json").toObject();
        const QString code = reply.value("code").toString();
        if (!code.contains(QLatin1String("addDieCutOffset"))) continue;
        ++dieLines;
        SCOPED_TRACE(rule.toObject().value("name").toString().toStdString());
        // Each script finds the layer locked and the sticker selected, whatever the one before did.
        const HostEvalOutcome prepared = evalIn(controller(), QStringLiteral(R"(
            doc.setLayerState('DieCut', { editable: false });
            doc.selectByIds(doc.queryItems({ layer: '贴纸' }).map(o => o.id));
            return doc.getSelectionItems().length;)"),
                                                false);
        ASSERT_TRUE(prepared.ok && prepared.value.toInt() == 1) << prepared.error.toStdString();
        const int before = dieCut().value("artCount").toInt();
        ASSERT_FALSE(dieCut().value("editable").toBool());
        const HostEvalOutcome ran =
            evalIn(controller(), code, false, reply.value("params").toObject().toVariantMap());
        ASSERT_TRUE(ran.replied && ran.ok) << ran.ipcError.toStdString() << ran.error.toStdString();
        EXPECT_GT(dieCut().value("artCount").toInt(), before) << "the die line was drawn there";
        EXPECT_FALSE(dieCut().value("editable").toBool());
    }
    // The plain step's and the two of the conversion.
    EXPECT_EQ(dieLines, 3);
}

// A designer's requests the demo model does not carry out, in one thread after one it does: no
// script runs for them, the document stays as it was and the answer is the list of what the
// demo knows, not "done".
TEST_F(DemoModelE2e, ARequestItDoesNotCarryOutChangesNothingAndIsNotReportedDone) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(startSim(simpleDocument()));
    controller();
    ASSERT_TRUE(runPrompt(QStringLiteral("外扩 3mm 刀线")));
    ASSERT_EQ(lastMessage().value("body").toString(), kDone);
    for (const QString& prompt : {QStringLiteral("删除所有刀线"), QStringLiteral("把选中的对象放大 2 倍"),
                                  QStringLiteral("给选中的对象做 5mm 外扩刀线")}) {
        const int depth = undoDepth();
        const QVariantMap layers = layerArtCounts();
        const QVariantMap selection = selectionBounds();
        ASSERT_TRUE(runPrompt(prompt));
        const QString body = lastMessage().value("body").toString();
        EXPECT_TRUE(body.startsWith(QStringLiteral("这里是演示模式的岚舟胶囊云端引擎")))
            << body.toStdString();
        EXPECT_EQ(undoDepth(), depth) << prompt.toStdString();
        EXPECT_EQ(layerArtCounts(), layers) << prompt.toStdString();
        EXPECT_EQ(selectionBounds(), selection) << prompt.toStdString();
    }
}

// A prompt stopped while the model was still answering leaves no answer in the thread; the
// next prompt runs its own script, not the stopped one's.
TEST_F(DemoModelE2e, APromptAfterAStoppedOneRunsItsOwnScript) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    const int depth = undoDepth();
    const QVariantMap before = layerArtCounts();
    ASSERT_TRUE(
        startPromptUntil(QStringLiteral("外扩 3mm 刀线"), [&] { return !c.streamingToolName().isEmpty(); }));
    c.stopAgentLoop();
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_EQ(undoDepth(), depth) << "stopped before its script ran";

    ASSERT_TRUE(runPrompt(QStringLiteral("给选区加 2mm 矩形边框")));
    EXPECT_EQ(lastMessage().value("body").toString(), kDone);
    const QVariantMap after = layerArtCounts();
    EXPECT_EQ(after.value(QStringLiteral("边框")).toInt(), 1);
    EXPECT_EQ(after.value(QStringLiteral("DieCut")), before.value(QStringLiteral("DieCut")));
    EXPECT_EQ(undoDepth(), depth + 1);
}

// Without the recognition engine on the machine the tool cannot look for outlined text at all:
// the closing message names the missing engine, not a selection without outlined text.
TEST_F(DemoModelE2e, ARecognitionWithoutItsEngineSaysTheEngineIsMissing) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(startSim(simpleDocument()));
    controller();
    ASSERT_TRUE(runPrompt(QStringLiteral("写两行字并转曲")));
    ASSERT_EQ(lastMessage().value("body").toString(), kDone);
    const int depth = undoDepth();
    ASSERT_TRUE(runPrompt(QStringLiteral("把转曲文字还原成可编辑文字")));
    const QJsonArray results = lastToolResults();
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(
        results.at(0).toObject().value("content").toString().contains(QStringLiteral("ocrRuntimeMissing")))
        << "no engine in the test's environment";
    EXPECT_EQ(lastMessage().value("body").toString(),
              QStringLiteral("本机没有找到转曲文字识别引擎，这次没有进行识别，文档没有改动。请按提示安装 OCR "
                             "识别组件后再试一次。"));
    EXPECT_EQ(undoDepth(), depth);
}

// A picture the demo image model made but the assets folder refuses (read-only, as for any
// user): the tool's answer and the closing message say it was made and not saved, and what to
// do, never that it was not generated or not charged.
TEST_F(DemoModelE2e, APictureThatCouldNotBeSavedIsNotReportedAsNotGenerated) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(startSim(simpleDocument()));
    QString assets;
    const QJsonObject tool =
        toolAnswerWithReadOnlyAssets(QStringLiteral("生成一张星空海报背景图片"), &assets);
    ASSERT_FALSE(tool.isEmpty());
    EXPECT_FALSE(tool.value("ok").toBool());
    EXPECT_TRUE(tool.value("error").toString().startsWith(
        QStringLiteral("图片已生成，但未能保存到本地文件夹「") + QDir::toNativeSeparators(assets)))
        << tool.value("error").toString().toStdString();
    const QString body = lastMessage().value("body").toString();
    EXPECT_EQ(body,
              QStringLiteral(
                  "图片已经生成，但没能保存到本地文件夹，所以没有置入画板。请按提示清理磁盘空间或检查该文件"
                  "夹的写入权限。"));
    EXPECT_FALSE(body.contains(QStringLiteral("扣费")));
    EXPECT_EQ(readDocument(QStringLiteral("return doc.listImages().length;")).toInt(), 0);
}

// The same for the cloud's bleed (a filled box: the picture fills its frame): the closing
// message names the folder as the cause, not the selection.
TEST_F(DemoModelE2e, ABleedThatCouldNotBeSavedNamesTheFolderAsTheCause) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(
        startSim(nlohmann::json::parse(R"({"fileName": "色块.ai", "layers": [{"title": "图层 1", "art": [
      {"type": "path", "rect": [20, 80, 80, 20], "fill": {"rgb": [220, 40, 40]}, "selected": true}]}]})")));
    QString assets;
    const QJsonObject tool = toolAnswerWithReadOnlyAssets(QStringLiteral("给选中的对象补 3mm 出血"), &assets);
    ASSERT_FALSE(tool.isEmpty());
    EXPECT_FALSE(tool.value("ok").toBool());
    EXPECT_TRUE(tool.value("error").toString().contains(QStringLiteral("未能保存到本地文件夹「") +
                                                        QDir::toNativeSeparators(assets)))
        << tool.value("error").toString().toStdString();
    EXPECT_EQ(lastMessage().value("body").toString(),
              QStringLiteral(
                  "出血图已经生成，但没能保存到本地文件夹，所以没有置入画板。请按提示清理磁盘空间或检查该文件"
                  "夹的写入权限。"));
}

} // namespace
} // namespace tesk::desktop::testing
