// The image manager on the real road: the controller's manager, the real plug-in in the
// simulated Illustrator over the real pipe, real pictures written by Qt and decoded by the
// simulator, the real tesk-cloud on loopback for the agent's tools.

#include "AgentE2eFixture.h"
#include "ImageGenTestSupport.h"

#include "imagegen/ImageGenManager.h"
#include "imagegen/bleed/LocalBleedWorker.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace tesk::desktop::testing {
namespace {

class ImageGenRoad : public AgentE2eTest {
protected:
    ImageGenManager& images() { return *controller().imageGenManager(); }
    QString writePicture(const QString& name, int w, int h) {
        const QString path = tempPath(name);
        EXPECT_TRUE(writeBytes(path, encodedImage(w, h, "PNG", QColor(30, 90, 200))));
        return path;
    }
    // Waits for the toast of the placement that is running to come.
    bool waitForPlacement() {
        return waitUntil([&] { return !images().placing(); });
    }
    QVariantList placedImages() { return readDocument(QStringLiteral("return doc.listImages();")).toList(); }
    QString lastToast() { return controller().lastToast(); }
    // A round red artwork, selected: what the bleed roads capture with its outline.
    static nlohmann::json roundArtwork() {
        return nlohmann::json::parse(R"({
          "fileName": "圆标.ai",
          "layers": [{"title": "图层 1", "art": [
            {"type": "path", "ellipse": [20, 120, 120, 20], "fill": {"rgb": [220, 40, 40]}, "selected": true}]}]
        })");
    }
};

TEST_F(ImageGenRoad, APlacedPictureIsOneRasterItemAndOneUndoStep) {
    ASSERT_TRUE(startSim(simpleDocument()));
    const QString file = writePicture(QStringLiteral("poster.png"), 1200, 800);
    const int undoBefore = undoDepth();
    images().placeToCanvas(QUrl::fromLocalFile(file).toString(), QStringLiteral("artboard_center"));
    ASSERT_TRUE(images().placing());
    ASSERT_TRUE(waitForPlacement());
    EXPECT_FALSE(controller().lastToastIsError()) << lastToast().toStdString();
    EXPECT_TRUE(lastToast().startsWith(QStringLiteral("已置入画布（"))) << lastToast().toStdString();
    const QVariantList placed = placedImages();
    ASSERT_EQ(placed.size(), 1);
    const QVariantMap item = placed.first().toMap();
    EXPECT_EQ(item.value("pixelWidth").toInt(), 1200);
    EXPECT_EQ(item.value("pixelHeight").toInt(), 800);
    EXPECT_EQ(item.value("kind").toString(), QStringLiteral("embedded"));
    EXPECT_GT(item.value("effectiveDpi").toDouble(), 0);
    EXPECT_NEAR(item.value("widthMm").toDouble() / item.value("heightMm").toDouble(), 1.5, 0.01);
    EXPECT_EQ(undoDepth(), undoBefore + 1);
}

TEST_F(ImageGenRoad, AMaskedPlacementSaysItWasClippedBySelection) {
    ASSERT_TRUE(startSim(simpleDocument()));
    const QVariantMap selected = selectionBounds();
    images().placeToCanvas(writePicture(QStringLiteral("texture.png"), 600, 600),
                           QStringLiteral("selection_mask"));
    ASSERT_TRUE(waitForPlacement());
    EXPECT_TRUE(lastToast().startsWith(QStringLiteral("已套入蒙版并置入画布（")))
        << lastToast().toStdString();
    const QVariantList placed = placedImages();
    ASSERT_EQ(placed.size(), 1);
    EXPECT_FALSE(selected.isEmpty());
}

TEST_F(ImageGenRoad, AFailedPlacementLeavesNothingAndSaysWhy) {
    ASSERT_TRUE(startSim(simpleDocument()));
    const QString notPicture = tempPath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeBytes(notPicture, "不是图片"));
    const int undoBefore = undoDepth();
    const QVariantMap countsBefore = layerArtCounts();
    images().placeToCanvas(notPicture, QStringLiteral("artboard_center"));
    ASSERT_TRUE(waitForPlacement());
    EXPECT_TRUE(controller().lastToastIsError());
    EXPECT_FALSE(lastToast().isEmpty());
    EXPECT_TRUE(placedImages().isEmpty());
    EXPECT_EQ(layerArtCounts(), countsBefore);
    EXPECT_EQ(undoDepth(), undoBefore);
}

// A script of the image tab that outruns its time in the plug-in reads in Chinese and says what
// to do; the time-out is the test's, short, on a script that never ends.
TEST_F(ImageGenRoad, AScriptThatTimesOutSaysSoInChinese) {
    ASSERT_TRUE(startSim(simpleDocument()));
    const QVariantMap countsBefore = layerArtCounts();
    std::optional<HostEvalOutcome> seen;
    images().hooks().evalInHost(QStringLiteral("doc.addPath([[0, 0], [10, 0], [10, 10]], {closed: true}); "
                                               "while (true) {}"),
                                {}, QStringLiteral("置入 AI 生成图片"), 300, false,
                                [&](const HostEvalOutcome& o) { seen = o; });
    ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }));
    EXPECT_TRUE(seen->replied);
    EXPECT_FALSE(seen->ok);
    EXPECT_TRUE(seen->timedOut);
    EXPECT_EQ(seen->error,
              QStringLiteral("Illustrator 处理超时，已自动中断并恢复画板原状；请等 Illustrator 空闲后重试"));
    EXPECT_EQ(layerArtCounts(), countsBefore) << "the path the script drew is gone again";
}

TEST_F(ImageGenRoad, AnEditResultTakesThePlaceOfTheSelectedItem) {
    ASSERT_TRUE(startSim(simpleDocument()));
    // The job as the history holds it once its picture is downloaded.
    const QString picture = dataPath(QStringLiteral("image-gen/assets/edit-1.png"));
    ASSERT_TRUE(writeBytes(picture, encodedImage(1024, 1024, "PNG")));
    ASSERT_TRUE(writeHistory(dataPath(QStringLiteral("image-gen")),
                             {finishedJob(QStringLiteral("job-e1"), QStringLiteral("edit"), picture)}));
    const QVariantMap before = selectionBounds();
    const QVariantMap countsBefore = layerArtCounts();
    ASSERT_EQ(images().history().size(), 1);
    images().applyEditResult(QStringLiteral("job-e1"), 0, true);
    ASSERT_TRUE(waitForPlacement());
    EXPECT_FALSE(controller().lastToastIsError()) << lastToast().toStdString();
    EXPECT_TRUE(lastToast().startsWith(QStringLiteral("已原位替换选中图（"))) << lastToast().toStdString();
    const QVariantList placed = placedImages();
    ASSERT_EQ(placed.size(), 1);
    // The square picture is fitted inside the selected box, centred, and is selected now.
    const QVariantMap after = selectionBounds();
    const double boxW = before.value("widthMm").toDouble(), boxH = before.value("heightMm").toDouble();
    const double side = std::min(boxW, boxH);
    EXPECT_NEAR(after.value("widthMm").toDouble(), side, 0.05);
    EXPECT_NEAR(after.value("heightMm").toDouble(), side, 0.05);
    EXPECT_NEAR(after.value("leftMm").toDouble(), before.value("leftMm").toDouble() + (boxW - side) / 2,
                0.05);
    // One item gone (the selected rectangle), one picture added, on the same layer.
    int totalBefore = 0, totalAfter = 0;
    for (const QVariant& v : countsBefore)
        totalBefore += v.toInt();
    for (const QVariant& v : layerArtCounts())
        totalAfter += v.toInt();
    EXPECT_EQ(totalAfter, totalBefore);
}

// The local bleed needs neither a login nor the service: the selected artwork's picture is
// extended on the worker and applied under the artwork, with eight crop marks on "Bleed".
TEST_F(ImageGenRoad, ALocalBleedGoesUnderTheSelectedArtworkWithCropMarks) {
    ASSERT_TRUE(startSim(simpleDocument()));
    const QVariantMap sel = selectionBounds();
    const double l = sel.value("leftMm").toDouble(), t = sel.value("topMm").toDouble();
    const double w = sel.value("widthMm").toDouble(), h = sel.value("heightMm").toDouble();
    ASSERT_GT(w, 1);
    QImage art(int(w * 8), int(h * 8), QImage::Format_RGBA8888);
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x)
            art.setPixelColor(x, y, (x / 12) % 2 ? QColor(20, 30, 160) : QColor(240, 220, 40));
    LocalBleedTask task;
    task.selection.image = art;
    task.selection.origLeftMm = l;
    task.selection.origTopMm = t;
    task.selection.origWidthMm = w;
    task.selection.origHeightMm = h;
    task.selection.origRightMm = l + w;
    task.selection.origBottomMm = t - h;
    task.bleedMm = 3;
    task.effectiveBleedMm = 3;
    task.keepOriginal = true;
    task.cropMarks = true;
    task.autoApply = true;
    const QVariantMap countsBefore = layerArtCounts();
    const int undoBefore = undoDepth();
    images().startLocalBleed(task);
    ASSERT_TRUE(waitUntil([&] {
        return !images().submitting() && !images().placing() &&
               lastToast().startsWith(QStringLiteral("已置底应用"));
    })) << lastToast().toStdString();
    EXPECT_TRUE(lastToast().startsWith(QStringLiteral("已置底应用 +3.0mm 出血（")))
        << lastToast().toStdString();
    EXPECT_TRUE(lastToast().contains(QStringLiteral(" · 含裁切角线")));
    const QVariantList placed = placedImages();
    ASSERT_EQ(placed.size(), 1);
    EXPECT_NEAR(placed.first().toMap().value("widthMm").toDouble(), w + 6, 0.05);
    EXPECT_NEAR(placed.first().toMap().value("heightMm").toDouble(), h + 6, 0.05);
    EXPECT_EQ(layerArtCounts().value("Bleed").toInt(), 8);
    EXPECT_EQ(undoDepth(), undoBefore + 1);
    // The artwork stays: nothing of the layers before is gone.
    const QVariantMap countsAfter = layerArtCounts();
    for (auto it = countsBefore.cbegin(); it != countsBefore.cend(); ++it)
        EXPECT_GE(countsAfter.value(it.key()).toInt(), it.value().toInt()) << it.key().toStdString();
    EXPECT_EQ(images().history().size(), 1);
}

// The agent's bleed of a round artwork, without a hint and without a login: captured with its
// outline through the plug-in, extended on the worker, applied under it and answered.
TEST_F(ImageGenRoad, TheAgentsBleedOfAShapedArtworkRunsLocallyWithoutLogin) {
    ASSERT_TRUE(startSim(roundArtwork()));
    ASSERT_FALSE(controller().loggedIn());
    std::optional<QJsonObject> answer;
    images().generateBleedForAgent(45, {}, true, true, [&](const QJsonObject& o) { answer = o; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 60000));
    EXPECT_TRUE(answer->value("ok").toBool()) << QJsonDocument(*answer).toJson().toStdString();
    EXPECT_TRUE(answer->value("localFlowTrack").toBool());
    EXPECT_DOUBLE_EQ(answer->value("bleedMm").toDouble(), 30.0); // the agent's bleed is held to 30 mm
    EXPECT_EQ(answer->value("cropMarks").toInt(), 8);
    EXPECT_DOUBLE_EQ(images().bleedMm(), 3.0); // the designer's own value is back
    ASSERT_EQ(images().history().size(), 1);
    const QVariantMap job = images().history().first().toMap();
    EXPECT_FALSE(job.value("origContours").toList().isEmpty());
    EXPECT_FALSE(job.value("bleedContours").toList().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(job.value("sourceLocalPath").toString()));
    EXPECT_EQ(placedImages().size(), 1);
    EXPECT_EQ(layerArtCounts().value("Bleed").toInt(), 8);
}

// The artwork's copy that both bleed roads read back cannot be written (a file stands where the
// picture folder should be): the bleed ends at once with the reason, and nothing is placed.
TEST_F(ImageGenRoad, ABleedWhoseArtworkCopyCannotBeWrittenEndsAtOnceWithNothingPlaced) {
    ASSERT_TRUE(startSim(roundArtwork()));
    ASSERT_TRUE(QDir(images().refsDir()).removeRecursively());
    ASSERT_TRUE(writeBytes(images().refsDir(), "not a folder"));
    const int undoBefore = undoDepth();
    std::optional<QJsonObject> answer;
    images().generateBleedForAgent(3, {}, true, true, [&](const QJsonObject& o) { answer = o; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 60000));
    EXPECT_FALSE(answer->value("ok").toBool());
    EXPECT_TRUE(answer->value("error").toString().startsWith(QStringLiteral("保存图片失败")))
        << QJsonDocument(*answer).toJson().toStdString();
    EXPECT_FALSE(images().submitting());
    EXPECT_TRUE(images().history().isEmpty());
    EXPECT_TRUE(placedImages().isEmpty());
    EXPECT_EQ(undoDepth(), undoBefore);
}

// The agent's own local bleed that cannot be written (a file stands where the picture folder
// should be) is its answer: the failure reaches the request that is waiting for this bleed.
TEST_F(ImageGenRoad, TheAgentsLocalBleedThatCannotBeWrittenAnswersItWithTheFailure) {
    ASSERT_TRUE(startSim(roundArtwork()));
    ASSERT_TRUE(QDir(images().assetsDir()).removeRecursively());
    ASSERT_TRUE(writeBytes(images().assetsDir(), "not a folder"));
    std::optional<QJsonObject> answer;
    images().generateBleedForAgent(3, {}, true, true, [&](const QJsonObject& o) { answer = o; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 60000));
    EXPECT_FALSE(answer->value("ok").toBool());
    EXPECT_EQ(answer->value("error").toString(), QStringLiteral("结构张量流场出血计算失败"))
        << QJsonDocument(*answer).toJson().toStdString();
    EXPECT_FALSE(images().submitting());
    EXPECT_TRUE(images().history().isEmpty());
    EXPECT_TRUE(placedImages().isEmpty());
}

TEST_F(ImageGenRoad, TheAgentsImageToolsAnswerThroughTheLoop) {
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1),
             callTools({toolCall("ai_generate_image", {{"prompt", ""}, {"thought", "生成一张图"}})})),
        rule(match(2), answer("好的")),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(runPrompt(QStringLiteral("帮我生成一张海报背景")));
    const QJsonArray results = lastToolResults();
    ASSERT_EQ(results.size(), 1);
    const QJsonObject content =
        QJsonDocument::fromJson(results.at(0).toObject().value("content").toString().toUtf8()).object();
    EXPECT_FALSE(content.value("ok").toBool());
    EXPECT_FALSE(content.value("error").toString().isEmpty());
    EXPECT_FALSE(images().agentRequestPending());
    EXPECT_FALSE(images().submitting());
}

// The agent's requests take the designer's roads; one the service refuses is answered to the
// agent, and its words never land in the image tab's prompt field. The designer's own refused
// request is handed back.
TEST_F(ImageGenRoad, OnlyTheDesignersRefusedRequestGivesItsTextBack) {
    const QStringList model = scriptedImageModel(tempPath(QStringLiteral("image-script.json")), {});
    ASSERT_FALSE(model.isEmpty());
    ASSERT_TRUE(startCloud(
        modelScript({}), model + QStringList{QStringLiteral("--image-price"), QStringLiteral("900000000")}));
    ASSERT_TRUE(startSim(simpleDocument()));
    QSignalSpy returned(&images(), &ImageGenManager::promptReturned);
    const std::function<void(ImageGenManager::AgentDone)> agentRequests[] = {
        [&](ImageGenManager::AgentDone done) {
            images().editSelectionForAgent(QStringLiteral("改成红色"), false, std::move(done));
        },
        [&](ImageGenManager::AgentDone done) {
            images().generateBleedForAgent(3.0, QStringLiteral("延续木纹"), true, false, std::move(done));
        },
        [&](ImageGenManager::AgentDone done) {
            images().generateForAgent(QStringLiteral("海报"), 0, 0, false, {}, std::move(done));
        }};
    for (const bool stopped : {false, true}) {
        for (const auto& request : agentRequests) {
            std::optional<QJsonObject> answer;
            request([&](const QJsonObject& result) { answer = result; });
            ASSERT_TRUE(images().submitting());
            // Stopped while its capture or submission is still on its way, the request is no
            // longer waited for when the refusal comes; its words are still the agent's.
            if (stopped) images().cancelAgentRequest();
            ASSERT_TRUE(waitUntil([&] { return !images().submitting(); }));
            EXPECT_EQ(answer.has_value(), !stopped);
            if (stopped) continue;
            EXPECT_FALSE(answer->value("ok").toBool());
            EXPECT_TRUE(answer->value("error").toString().startsWith(QStringLiteral("算力余额不足")))
                << answer->value("error").toString().toStdString();
        }
    }
    EXPECT_EQ(returned.size(), 0);
    images().generate(QStringLiteral(" 茶叶海报 "));
    ASSERT_TRUE(waitUntil([&] { return returned.size() == 1; }));
    EXPECT_EQ(returned.first().first().toString(), QStringLiteral("茶叶海报"));
    EXPECT_TRUE(images().history().isEmpty());
}

} // namespace
} // namespace tesk::desktop::testing
