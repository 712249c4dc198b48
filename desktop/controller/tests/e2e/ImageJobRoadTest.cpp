// Image jobs on the real road: the controller's manager beside tesk-cloud on loopback with a
// scripted image model, and the real plug-in in the simulated Illustrator. A request ends as a
// placed picture, or as one clear failure with nothing stored or placed.

#include "AgentE2eFixture.h"
#include "ImageGenTestSupport.h"

#include "cloud/CloudAccountClient.h"
#include "imagegen/ImageGenManager.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace tesk::desktop::testing {
namespace {

class ImageJobRoad : public AgentE2eTest {
protected:
    // Starts tesk-cloud whose image model follows these rules, and the simulated Illustrator.
    void startWith(const QJsonArray& imageRules, const QJsonObject& modelRules = modelScript({}),
                   const nlohmann::json& document = simpleDocument()) {
        const QStringList model =
            scriptedImageModel(tempPath(QStringLiteral("image-script.json")), imageRules);
        ASSERT_FALSE(model.isEmpty());
        ASSERT_TRUE(startCloud(modelRules, model));
        ASSERT_TRUE(startSim(document));
        controller();
    }
    ImageGenManager& images() { return *controller().imageGenManager(); }
    int balance() { return controller().cloud()->balanceMilliYuan(); }
    QVariantList placedImages() { return readDocument(QStringLiteral("return doc.listImages();")).toList(); }
    QStringList assetFiles() {
        return QDir(images().assetsDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Asks for a picture as the agent's tool does and waits for its one answer.
    std::optional<QJsonObject> askForPicture(const QString& prompt, int limitMs = 60000) {
        std::optional<QJsonObject> answer;
        int answers = 0;
        images().generateForAgent(prompt, 0, 0, false, {}, [&](const QJsonObject& o) {
            answer = o;
            ++answers;
        });
        if (!waitUntil([&] { return answers > 0 && !images().placing(); }, limitMs)) return std::nullopt;
        EXPECT_EQ(answers, 1);
        return answer;
    }
};

TEST_F(ImageJobRoad, APromptEndsAsAPlacedPictureAndCostsItsPrice) {
    startWith({QJsonObject{
        {"match", QJsonObject{{"prompt", "海报"}}},
        {"items", QJsonArray{QJsonObject{
                      {"polls", 2},
                      {"picture", QJsonObject{{"solid", "#ff0000"}, {"width", 640}, {"height", 320}}},
                      {"assetId", "a1"}}}}}});
    const int before = balance();
    const auto answer = askForPicture(QStringLiteral("一张海报背景"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->value("ok").toBool()) << QJsonDocument(*answer).toJson().toStdString();
    EXPECT_TRUE(answer->value("summary").toString().startsWith(QStringLiteral("已置入画布（")));
    const QVariantList placed = placedImages();
    ASSERT_EQ(placed.size(), 1);
    EXPECT_EQ(placed.first().toMap().value("pixelWidth").toInt(), 640);
    EXPECT_EQ(placed.first().toMap().value("pixelHeight").toInt(), 320);
    // The job as the history keeps it, the picture stored under its asset id.
    ASSERT_EQ(images().history().size(), 1);
    const QVariantMap job = images().history().first().toMap();
    EXPECT_EQ(job.value("status").toString(), QStringLiteral("done"));
    EXPECT_EQ(job.value("model").toString(), QStringLiteral("scripted-image"));
    const QVariantMap item = job.value("items").toList().first().toMap();
    EXPECT_EQ(item.value("localPath").toString(),
              QDir(images().assetsDir()).absoluteFilePath(QStringLiteral("a1.png")));
    EXPECT_EQ(assetFiles(), QStringList{QStringLiteral("a1.png")});
    EXPECT_FALSE(images().jobPollTimer().isActive());
    EXPECT_EQ(balance(), before - 80);
    // The request went out as the agent's entry asks: one picture, no aspect, no palette.
    const QList<QJsonObject> sent = cloud_->recordedRequests(QStringLiteral("/image/jobs"));
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.first().value("body").toObject();
    EXPECT_EQ(body.value("count").toInt(), 1);
    EXPECT_EQ(body.value("prompt").toString(), QStringLiteral("一张海报背景"));
    EXPECT_FALSE(body.contains("aspectWidth"));
    EXPECT_FALSE(body.contains("paletteHexes"));
    EXPECT_FALSE(body.contains("mask"));
}

// Each fault of the service ends in one failure: an error toast, the agent's answer with ok
// false, nothing stored in the assets folder and nothing placed.
TEST_F(ImageJobRoad, EachFaultIsOneClearFailure) {
    struct Case {
        const char* name;
        QJsonObject item;
        QString errorPart;
        bool charged; // the service made the picture, so it is paid for
        bool toast;   // a failed job is shown in the history, a failed download as a toast
    };
    const Case cases[] = {
        {"item error",
         {{"status", "error"}, {"error", "内容不符合规范"}},
         QStringLiteral("内容不符合规范"),
         false,
         false},
        {"download status", {{"fault", "status"}}, QString(), true, true},
        {"empty download", {{"fault", "empty"}}, QString(), true, true},
        {"cut picture", {{"fault", "cut"}}, QStringLiteral("损坏"), true, true},
        {"corrupt picture", {{"fault", "corrupt"}}, QStringLiteral("图片"), true, true},
        {"decompression bomb", {{"fault", "oversized"}}, QStringLiteral("尺寸过大"), true, true},
        {"asset id with a path", {{"assetId", "../x"}}, QStringLiteral("图片下载失败"), true, true},
    };
    QJsonArray rules;
    for (const Case& c : cases)
        rules.append(QJsonObject{{"match", QJsonObject{{"prompt", QString::fromUtf8(c.name)}}},
                                 {"items", QJsonArray{c.item}}});
    startWith(rules);
    for (const Case& c : cases) {
        const int before = balance();
        const QStringList filesBefore = assetFiles();
        const auto answer = askForPicture(QString::fromUtf8(c.name));
        ASSERT_TRUE(answer) << c.name;
        EXPECT_FALSE(answer->value("ok").toBool()) << c.name;
        const QString error = answer->value("error").toString();
        EXPECT_FALSE(error.isEmpty()) << c.name;
        if (!c.errorPart.isEmpty()) {
            EXPECT_TRUE(error.contains(c.errorPart)) << c.name << ": " << error.toStdString();
        }
        if (c.toast) {
            EXPECT_TRUE(controller().lastToastIsError()) << c.name;
            EXPECT_TRUE(controller().lastToast().contains(error)) << c.name;
        }
        EXPECT_EQ(assetFiles(), filesBefore) << c.name;
        EXPECT_TRUE(placedImages().isEmpty()) << c.name;
        EXPECT_FALSE(images().agentRequestPending()) << c.name;
        // A failed item costs nothing; a picture the service made is charged even when it
        // could not be brought home.
        EXPECT_TRUE(waitUntil([&] { return !images().hasActiveJobs(); })) << c.name;
        controller().refreshAccount();
        EXPECT_TRUE(waitUntil([&] { return balance() == before - (c.charged ? 80 : 0); })) << c.name;
    }
}

TEST_F(ImageJobRoad, ARefusedSubmissionAnswersAtOnceAndChargesNothing) {
    startWith({QJsonObject{{"match", QJsonObject{{"prompt", "拒绝"}}},
                           {"submit", QJsonObject{{"status", 503}, {"message", "生图服务繁忙"}}}}});
    const int before = balance();
    const auto answer = askForPicture(QStringLiteral("拒绝这张"));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->value("ok").toBool());
    EXPECT_TRUE(images().history().isEmpty());
    EXPECT_EQ(balance(), before);
    EXPECT_TRUE(controller().lastToastIsError());
}

TEST_F(ImageJobRoad, OneRequestAtATimeAndItsTimeOut) {
    startWith({QJsonObject{{"match", QJsonObject{{"prompt", "慢"}}},
                           {"items", QJsonArray{QJsonObject{{"status", "never"}}}}}});
    images().setAgentTimeoutMs(3000);
    std::optional<QJsonObject> first;
    images().generateForAgent(QStringLiteral("慢慢画"), 0, 0, false, {},
                              [&](const QJsonObject& o) { first = o; });
    // A second request of any kind is refused while the first waits.
    std::optional<QJsonObject> second;
    images().editSelectionForAgent(QStringLiteral("去掉文字"), true,
                                   [&](const QJsonObject& o) { second = o; });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value("error").toString(), QStringLiteral("图像引擎正忙，请稍后再试"));
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first->value("error").toString(), QStringLiteral("AI 文生图等待超时（150 秒）"));
    EXPECT_FALSE(images().agentRequestPending());
    // The job itself runs on and stays in the history.
    ASSERT_EQ(images().history().size(), 1);
    EXPECT_EQ(images().history().first().toMap().value("status").toString(), QStringLiteral("running"));
}

// A request that timed out leaves its job running; when that job's picture is placed later, it is
// no answer to the agent's next request, which waits for a job of its own.
TEST_F(ImageJobRoad, APictureOfAnEndedRequestIsNoAnswerToTheNextOne) {
    startWith(
        {QJsonObject{{"match", QJsonObject{{"prompt", "第一张"}}},
                     {"items",
                      QJsonArray{QJsonObject{
                          {"polls", 3},
                          {"picture", QJsonObject{{"solid", "#00aa00"}, {"width", 200}, {"height", 100}}}}}}},
         QJsonObject{{"match", QJsonObject{{"prompt", "第二张"}}},
                     {"items", QJsonArray{QJsonObject{{"status", "never"}}}}}});
    images().setAgentTimeoutMs(1000);
    std::optional<QJsonObject> first;
    images().generateForAgent(QStringLiteral("第一张图"), 0, 0, false, {},
                              [&](const QJsonObject& o) { first = o; });
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    ASSERT_EQ(first->value("error").toString(), QStringLiteral("AI 文生图等待超时（150 秒）"));
    images().setAgentTimeoutMs(120000);
    std::optional<QJsonObject> second;
    images().generateForAgent(QStringLiteral("第二张图"), 0, 0, false, {},
                              [&](const QJsonObject& o) { second = o; });
    ASSERT_TRUE(waitUntil([&] { return images().history().size() == 2; }));
    ASSERT_TRUE(placedImages().isEmpty()) << "the first picture came before the second job was sent";
    // The first job's picture is placed as its job asked.
    ASSERT_TRUE(waitUntil([&] { return placedImages().size() == 1 && !images().placing(); }, 60000));
    EXPECT_EQ(placedImages().first().toMap().value("pixelWidth").toInt(), 200);
    EXPECT_FALSE(second.has_value()) << QJsonDocument(second.value_or(QJsonObject{})).toJson().toStdString();
    EXPECT_TRUE(images().agentRequestPending());
    images().cancelAgentRequest();
}

// The agent's edit: the selected picture is read through the plug-in, sent as the job's one
// input, and the result takes its place in the document.
TEST_F(ImageJobRoad, AnEditReplacesTheSelectedPicture) {
    startWith({QJsonObject{{"match", QJsonObject{{"mode", "edit"}}},
                           {"items", QJsonArray{QJsonObject{
                                         {"picture", QJsonObject{{"echo", 0}, {"tint", "#8000ff00"}}}}}}}},
              modelScript({}), nlohmann::json::parse(R"({
      "fileName": "改图.ai",
      "layers": [{"title": "图层 1", "art": [
        {"type": "path", "rect": [20, 80, 120, 20], "fill": {"rgb": [30, 120, 200]}, "selected": true}]}]
    })"));
    const QVariantMap before = selectionBounds();
    std::optional<QJsonObject> answer;
    images().editSelectionForAgent(QStringLiteral("换成绿色"), true,
                                   [&](const QJsonObject& o) { answer = o; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value() && !images().placing(); }, 60000));
    EXPECT_TRUE(answer->value("ok").toBool()) << QJsonDocument(*answer).toJson().toStdString();
    EXPECT_EQ(answer->value("replacedCount").toInt(), 1);
    const QList<QJsonObject> sent = cloud_->recordedRequests(QStringLiteral("/image/jobs"));
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.first().value("body").toObject();
    EXPECT_EQ(body.value("images").toArray().size(), 1);
    EXPECT_FALSE(body.contains("mask"));
    EXPECT_TRUE(body.value("prompt").toString().contains(QStringLiteral("换成绿色")));
    // The picture stands where the rectangle stood, which is gone.
    const QVariantList placed = placedImages();
    ASSERT_EQ(placed.size(), 1);
    const QVariantMap after = selectionBounds();
    // Fitted inside the box it replaces (its stroke included), keeping its proportions, centred.
    auto centreX = [](const QVariantMap& b) {
        return b.value("leftMm").toDouble() + b.value("widthMm").toDouble() / 2;
    };
    auto centreY = [](const QVariantMap& b) {
        return b.value("topMm").toDouble() - b.value("heightMm").toDouble() / 2;
    };
    EXPECT_NEAR(centreX(after), centreX(before), 0.05);
    EXPECT_NEAR(centreY(after), centreY(before), 0.05);
    EXPECT_LE(after.value("widthMm").toDouble(), before.value("widthMm").toDouble() + 0.01);
    EXPECT_LE(after.value("heightMm").toDouble(), before.value("heightMm").toDouble() + 0.01);
    EXPECT_EQ(layerArtCounts().value(QStringLiteral("图层 1")).toInt(), 1);
    const QVariantMap job = images().history().first().toMap();
    EXPECT_EQ(job.value("jobKind").toString(), QStringLiteral("edit"));
    EXPECT_TRUE(QFileInfo::exists(job.value("sourceLocalPath").toString()));
}

// The agent's bleed and edit tools through the loop: each tool's answer is what the model reads.
TEST_F(ImageJobRoad, TheAgentsBleedAndEditToolsAnswerThroughTheLoop) {
    startWith({QJsonObject{{"match", QJsonObject{{"mode", "edit"}}}, {"items", QJsonArray{QJsonObject{}}}}},
              modelScript({
                  rule(match(1),
                       callTools({toolCall("ai_outpaint_bleed", {{"bleedMm", 3}, {"thought", "补出血"}})})),
                  rule(match(2), callTools({toolCall("ai_edit_selection", {{"instruction", "提亮"},
                                                                           {"replaceOriginal", true},
                                                                           {"thought", "改图"}})})),
                  rule(match(3), answer("都好了")),
              }),
              nlohmann::json::parse(R"({
      "fileName": "圆标.ai",
      "layers": [{"title": "图层 1", "art": [
        {"type": "path", "ellipse": [20, 120, 120, 20], "fill": {"rgb": [220, 40, 40]}, "selected": true}]}]
    })"));
    ASSERT_TRUE(runPrompt(QStringLiteral("给圆标补 3mm 出血再提亮"), 120000));
    const QList<QJsonObject> sent = modelRequests();
    ASSERT_EQ(sent.size(), 3);
    auto lastTool = [](const QJsonObject& request) {
        QJsonObject tool;
        for (const QJsonValue& m : request.value("messages").toArray())
            if (m.toObject().value("role") == "tool") tool = m.toObject();
        return QJsonDocument::fromJson(tool.value("content").toString().toUtf8()).object();
    };
    const QJsonObject bleed = lastTool(sent[1]);
    EXPECT_TRUE(bleed.value("ok").toBool()) << QJsonDocument(bleed).toJson().toStdString();
    EXPECT_TRUE(bleed.value("localFlowTrack").toBool());
    const QJsonObject edit = lastTool(sent[2]);
    EXPECT_TRUE(edit.value("ok").toBool()) << QJsonDocument(edit).toJson().toStdString();
    EXPECT_EQ(images().history().size(), 2);
    EXPECT_FALSE(images().agentRequestPending());
}

TEST_F(ImageJobRoad, TheAgentsToolPlacesThePictureThroughTheLoop) {
    startWith(
        {QJsonObject{{"match", QJsonObject{{"prompt", "星空"}}},
                     {"items", QJsonArray{QJsonObject{
                                   {"picture",
                                    QJsonObject{{"solid", "#0000ff"}, {"width", 300}, {"height", 300}}}}}}}},
        modelScript({
            rule(match(1),
                 callTools({toolCall("ai_generate_image", {{"prompt", "星空背景"}, {"thought", "画一张"}})})),
            rule(match(2), answer("已生成")),
        }));
    ASSERT_TRUE(runPrompt(QStringLiteral("来一张星空背景")));
    const QJsonArray results = lastToolResults();
    ASSERT_EQ(results.size(), 1);
    const QJsonObject content =
        QJsonDocument::fromJson(results.at(0).toObject().value("content").toString().toUtf8()).object();
    EXPECT_TRUE(content.value("ok").toBool()) << QJsonDocument(content).toJson().toStdString();
    ASSERT_EQ(placedImages().size(), 1);
    EXPECT_EQ(placedImages().first().toMap().value("pixelWidth").toInt(), 300);
}

// ---- the AI bleed ------------------------------------------------------------------------------

QImage decodedDataUrl(const QString& url) {
    return QImage::fromData(QByteArray::fromBase64(url.mid(url.indexOf(QLatin1Char(',')) + 1).toLatin1()));
}

// A round artwork with the designer's hint: the band is painted here first and the service only
// refines it; the result is cut to the grown outline and clipped by it in the document.
TEST_F(ImageJobRoad, AShapedArtworkWithAHintIsRefinedByTheServiceAndCutToItsOutline) {
    startWith({QJsonObject{{"match", QJsonObject{{"mode", "bleed"}, {"mask", true}}},
                           {"items", QJsonArray{QJsonObject{{"picture", QJsonObject{{"echo", 0}}}}}}}},
              modelScript({}), nlohmann::json::parse(R"({
      "fileName": "圆标.ai",
      "layers": [{"title": "图层 1", "art": [
        {"type": "path", "ellipse": [20, 120, 120, 20], "fill": {"rgb": [0.86, 0.16, 0.16]}, "selected": true}]}]
    })"));
    std::optional<QJsonObject> answer;
    images().generateBleedForAgent(3, QStringLiteral("  延续红色  "), true, true,
                                   [&](const QJsonObject& o) { answer = o; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value() && !images().placing(); }, 90000));
    ASSERT_TRUE(answer->value("ok").toBool()) << QJsonDocument(*answer).toJson().toStdString();
    EXPECT_FALSE(answer->value("localFlowTrack").toBool());
    EXPECT_TRUE(answer->value("contourClipped").toBool());
    EXPECT_EQ(answer->value("cropMarks").toInt(), 8);

    const QList<QJsonObject> sent = cloud_->recordedRequests(QStringLiteral("/image/jobs"));
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.first().value("body").toObject();
    EXPECT_EQ(body.value("mode").toString(), QStringLiteral("bleed"));
    const QString prompt = body.value("prompt").toString();
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Seamless print-bleed refinement")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral(" Additional edge continuation guidance: 延续红色")));
    // A square expanded box: 1024 × 1024 with the round artwork in the middle (radius about
    // 347 pixels) and a locally painted band of up to 112 pixels around it.
    const QImage canvas = decodedDataUrl(body.value("images").toArray().first().toString());
    const QImage mask = decodedDataUrl(body.value("mask").toString());
    ASSERT_EQ(canvas.size(), QSize(1024, 1024));
    ASSERT_EQ(mask.size(), QSize(1024, 1024));
    EXPECT_EQ(canvas.pixelColor(5, 5), QColor(255, 255, 255)); // white beyond the band, locked
    EXPECT_EQ(qAlpha(mask.pixel(5, 5)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(512, 512)), 255); // the artwork, locked
    const QColor band = canvas.pixelColor(512 - 347 - 40, 512);
    EXPECT_EQ(band.alpha(), 255);
    EXPECT_GT(band.red(), 150); // the red goes on into the band
    EXPECT_LT(band.green(), 100);
    EXPECT_EQ(qAlpha(mask.pixel(512 - 347 - 40, 512)), 0); // the band, open to the service

    const QVariantMap item = images().history().first().toMap().value("items").toList().first().toMap();
    EXPECT_TRUE(item.value("bleedContoured").toBool());
    const QImage full(item.value("bleedFullPath").toString());
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(qAlpha(full.pixel(0, 0)), 0); // outside the grown circle
    EXPECT_EQ(qAlpha(full.pixel(full.width() / 2, full.height() / 2)), 255);
    EXPECT_EQ(qAlpha(full.pixel(2, full.height() / 2)), 255); // inside the bleed, at its edge
    EXPECT_EQ(placedImages().size(), 1);
}

class AiBleedRoad : public ImageJobRoad {
protected:
    // Places a picture of the block scene (400 × 200 pixels, embedded) fitted to the artboard,
    // and selects it; its id is kept to select it again
    // before each bleed (a bleed applied under it is selected afterwards).
    void placeArtwork() {
        const QString file = tempPath(QStringLiteral("artwork.png"));
        ASSERT_TRUE(scenePicture(400, 200, QRectF(0, 0, 400, 200)).save(file, "PNG"));
        images().placeToCanvas(file, QStringLiteral("artboard_center"));
        ASSERT_TRUE(waitUntil([&] { return !images().placing(); }));
        const QVariantList placed = placedImages();
        ASSERT_EQ(placed.size(), 1);
        artworkId_ = placed.first().toMap().value("id");
        selectArtwork();
        const QVariantMap b = selectionBounds();
        artW_ = b.value("widthMm").toDouble();
        artH_ = b.value("heightMm").toDouble();
        ASSERT_NEAR(artW_ / artH_, 2.0, 0.01);
        // The canvas sent for 3 mm of bleed: the artwork in the middle of 1536 × 1024 (for this
        // wide artwork), at the scale that fits it with its margin.
        const double margin = std::max({0.085 * std::max(artW_, artH_), 6.0, 7.5, 8.4});
        const double scale = std::min(1536 / (artW_ + 2 * margin), 1024 / (artH_ + 2 * margin));
        const int aw = int(std::round(artW_ * scale)), ah = int(std::round(artH_ * scale));
        sent_ = QRectF((1536 - aw) / 2, (1024 - ah) / 2, aw, ah);
    }
    void selectArtwork() {
        const HostEvalOutcome o = evalInSim(
            QStringLiteral("doc.selectByIds([%1]); return true;").arg(artworkId_.toString()), false);
        ASSERT_TRUE(o.ok) << o.error.toStdString();
    }
    // The scene as an outpainting service returns it: the artwork moved by (dx, dy) pixels of
    // the canvas sent and scaled about its centre, the whole picture scaled by `size`.
    QImage outpainted(double dx, double dy, double scale, double size) const {
        const QPointF c = sent_.center() + QPointF(dx, dy);
        const double w = sent_.width() * scale, h = sent_.height() * scale;
        return scenePicture(int(1536 * size), int(1024 * size),
                            QRectF((c.x() - w / 2) * size, (c.y() - h / 2) * size, w * size, h * size));
    }
    // The agent's bleed of the selection, 3 mm with crop marks, and its one answer.
    std::optional<QJsonObject> askForBleed() {
        std::optional<QJsonObject> answer;
        images().generateBleedForAgent(3, {}, true, true, [&](const QJsonObject& o) { answer = o; });
        if (!waitUntil([&] { return answer.has_value() && !images().placing(); }, 90000)) return std::nullopt;
        return answer;
    }
    QVariantMap lastItem() {
        return images().history().last().toMap().value("items").toList().first().toMap();
    }
    QVariant artworkId_;
    double artW_ = 0, artH_ = 0;
    QRectF sent_;
};

// The service returned the artwork moved, rescaled, or as a smaller picture: the result is
// found, put back where the artwork is, cut to the artwork plus 3 mm and laid under it with
// eight crop marks, at the price of one picture.
TEST_F(AiBleedRoad, AnOutpaintedResultIsAlignedComposedAndAppliedUnderTheArtwork) {
    struct Case {
        const char* name;
        double dx, dy, scale, size;
        double dpiShare; // of the resolution the canvas was sent at
    };
    const Case cases[] = {
        {"in place", 0, 0, 1, 1, 1},
        {"moved and rescaled", 40, -25, 1.05, 1, 1.05},
        {"a smaller picture", -20, 12, 1, 0.5, 0.5},
    };
    // The service's pictures are read when it makes them: the files are written once the
    // artwork's place is known.
    QJsonArray rules;
    for (const Case& c : cases)
        rules.append(QJsonObject{
            {"match", QJsonObject{{"mode", "bleed"}, {"mask", true}}},
            {"times", 1},
            {"items",
             QJsonArray{QJsonObject{
                 {"picture", QJsonObject{{"file", tempPath(QString::fromUtf8(c.name) + ".png")}}}}}}});
    startWith(rules);
    placeArtwork();
    for (const Case& c : cases)
        ASSERT_TRUE(outpainted(c.dx, c.dy, c.scale, c.size)
                        .save(tempPath(QString::fromUtf8(c.name) + ".png"), "PNG"));
    const double sentDpi = sent_.width() / (artW_ / 25.4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectArtwork();
        const int before = balance();
        const int picturesBefore = placedImages().size();
        const int marksBefore = layerArtCounts().value("Bleed").toInt();
        const auto answer = askForBleed();
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->value("ok").toBool()) << QJsonDocument(*answer).toJson().toStdString();
        EXPECT_FALSE(answer->value("localFlowTrack").toBool());
        EXPECT_NEAR(answer->value("widthMm").toDouble(), artW_ + 6, 0.05);
        EXPECT_NEAR(answer->value("heightMm").toDouble(), artH_ + 6, 0.05);
        EXPECT_EQ(answer->value("cropMarks").toInt(), 8);
        EXPECT_EQ(placedImages().size(), picturesBefore + 1);
        EXPECT_EQ(layerArtCounts().value("Bleed").toInt(), marksBefore + 8);
        EXPECT_TRUE(waitUntil([&] { return balance() == before - 80; }));

        // The item as the history records it, and its two pictures read back.
        const QVariantMap item = lastItem();
        EXPECT_TRUE(item.value("bleedAligned").toBool());
        EXPECT_GE(item.value("bleedNcc").toDouble(), 90);
        EXPECT_FALSE(item.value("bleedContoured").toBool());
        EXPECT_NEAR(item.value("bleedEffectiveDpi").toDouble(), sentDpi * c.dpiShare, sentDpi * 0.03);
        EXPECT_NE(item.value("rawLocalPath").toString(), item.value("localPath").toString());
        EXPECT_TRUE(QFileInfo::exists(item.value("rawLocalPath").toString()));
        const QImage full(item.value("bleedFullPath").toString());
        const QImage ring(item.value("bleedRingPath").toString());
        ASSERT_FALSE(full.isNull());
        ASSERT_FALSE(ring.isNull());
        EXPECT_EQ(full.size(), QSize(item.value("width").toInt(), item.value("height").toInt()));
        EXPECT_EQ(qAlpha(ring.pixel(full.width() / 2, full.height() / 2)), 0);
        EXPECT_EQ(qAlpha(full.pixel(0, 0)), 255);
        // 1.5 mm above the artwork, in the middle of each block column: the scene as the
        // service painted it there, wherever it had put the artwork.
        const double px = full.width() / (artW_ + 6);
        for (int bu = 1; bu < 16; ++bu) {
            const double u = bu / 16.0;
            const QColor got = full.pixelColor(int((3 + u * artW_) * px), int(1.5 * px));
            const QColor want = blockScene(u, -1.5 / artH_);
            EXPECT_LE(std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                                std::abs(got.blue() - want.blue())}),
                      6)
                << "block " << bu;
        }
    }
    // What was sent: the canvas with the artwork in its middle and the margin open, and the mask
    // that locks the artwork but for its rim.
    const QList<QJsonObject> sent = cloud_->recordedRequests(QStringLiteral("/image/jobs"));
    ASSERT_EQ(sent.size(), 3);
    const QJsonObject body = sent.first().value("body").toObject();
    EXPECT_EQ(body.value("mode").toString(), QStringLiteral("bleed"));
    EXPECT_TRUE(body.value("prompt").toString().startsWith(QStringLiteral("Photoshop Generative Expand")));
    ASSERT_EQ(body.value("images").toArray().size(), 1);
    const QImage canvas = decodedDataUrl(body.value("images").toArray().first().toString());
    const QImage mask = decodedDataUrl(body.value("mask").toString());
    ASSERT_EQ(canvas.size(), QSize(1536, 1024));
    ASSERT_EQ(mask.size(), QSize(1536, 1024));
    EXPECT_EQ(qAlpha(canvas.pixel(50, 50)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(768, 512)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(50, 50)), 0);
    EXPECT_EQ(qAlpha(mask.pixel(768, 512)), 255);
    const int left = int(sent_.x());
    EXPECT_EQ(qAlpha(mask.pixel(left, 512)), 0); // the artwork's outermost column stays open
    EXPECT_EQ(qAlpha(mask.pixel(left + 1, 512)), 255);
}

// A bleed that fails at the service or on the way home is one clear failure: the agent is
// answered at once with the reason, and nothing is placed.
TEST_F(AiBleedRoad, AFailedBleedIsAnsweredAtOnceAndPlacesNothing) {
    struct Case {
        const char* name;
        QJsonObject item;
        QString errorPart;
        bool charged;
    };
    const Case cases[] = {
        {"the service fails",
         {{"status", "error"}, {"error", "上游扩图服务暂时不可用，请稍后重试"}},
         QStringLiteral("上游扩图服务暂时不可用"),
         false},
        {"a corrupt picture", {{"fault", "corrupt"}}, QStringLiteral("图片"), true},
        {"the composed picture cannot be written",
         {{"assetId", "blocked"}},
         QStringLiteral("AI 出血成图未能保存到本地文件夹「"),
         true},
    };
    QJsonArray rules;
    for (const Case& c : cases)
        rules.append(QJsonObject{
            {"match", QJsonObject{{"mode", "bleed"}}}, {"times", 1}, {"items", QJsonArray{c.item}}});
    startWith(rules);
    placeArtwork();
    // Where the composed picture would go stands a folder.
    ASSERT_TRUE(QDir().mkpath(QDir(images().assetsDir()).filePath(QStringLiteral("blocked_bleed_full.png"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectArtwork();
        const int before = balance();
        const QVariantMap countsBefore = layerArtCounts();
        const auto answer = askForBleed();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->value("ok").toBool());
        const QString error = answer->value("error").toString();
        EXPECT_TRUE(error.contains(c.errorPart)) << error.toStdString();
        EXPECT_FALSE(images().agentRequestPending());
        EXPECT_EQ(placedImages().size(), 1);
        EXPECT_EQ(layerArtCounts(), countsBefore);
        EXPECT_TRUE(waitUntil([&] { return !images().hasActiveJobs(); }));
        controller().refreshAccount();
        EXPECT_TRUE(waitUntil([&] { return balance() == before - (c.charged ? 80 : 0); }));
    }
    // The composed picture that could not be written leaves the download as the item's picture.
    const QVariantMap item = lastItem();
    EXPECT_EQ(item.value("localPath").toString(), item.value("rawLocalPath").toString());
    EXPECT_FALSE(item.contains("bleedFullPath"));
}

} // namespace
} // namespace tesk::desktop::testing
