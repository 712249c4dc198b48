// The demo image model's real pictures: sizes by ratio, transparency, edits that change the
// input, and bleeds that fill the open pixels from the locked artwork without touching it.
#include "ImageTestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

namespace {

// Drives the demo image and text models over HTTP against one service, started once for the suite
// and shared through running_. The picture tests go through picture(), which takes a job from
// submission to the decoded file, and then compare single pixels or whole images. The chat tests
// go through demoStep(), which sends one conversation and collects what the model answered. The
// tests also share one account, so the price check compares with a balance read just before it and
// not with a fixed sum.
class ImageDemo : public ::testing::Test {
protected:
    // release() passes ownership to the raw static pointer, so TearDownTestSuite has to delete it.
    static void SetUpTestSuite() { running_ = startImageService("demo").release(); }
    static void TearDownTestSuite() {
        delete running_;
        running_ = nullptr;
    }
    static ImageClient client() { return clientOf(*running_); }
    // Submits, polls to the end and downloads the first picture.
    static QImage picture(const QJsonObject& body) {
        const ImageClient c = client();
        const QJsonObject job = c.submit(body).value("job").toObject();
        const QJsonObject ended = c.pollUntilEnded(job.value("id").toString());
        // These checks are EXPECT and not ASSERT because a fatal gtest assertion can only stand in
        // a function returning void. After a failure the helper therefore runs on and the caller's
        // own checks follow.
        EXPECT_EQ(ended.value("status").toString(), "done");
        const QJsonObject item = ended.value("items").toArray().at(0).toObject();
        const HttpReply r = c.get(item.value("assetUrl").toString());
        EXPECT_EQ(r.header("content-type"), "image/png");
        // One fixed pixel format lets callers compare whole images, whatever format the PNG
        // decoder chose.
        const QImage image = decoded(r.body).convertToFormat(QImage::Format_RGBA8888);
        // The size announced in the job must be that of the downloaded file.
        EXPECT_EQ(image.width(), item.value("width").toInt());
        EXPECT_EQ(image.height(), item.value("height").toInt());
        return image;
    }
    static Running* running_;
};
Running* ImageDemo::running_ = nullptr;

} // namespace

TEST_F(ImageDemo, CreateDrawsAtTheRatioAndLeavesTheBackgroundOpenWhenAsked) {
    struct Case {
        double w, h;
        bool transparent;
        QSize size;
    };
    for (const Case& k : {Case{0, 0, false, {1024, 1024}}, Case{300, 200, true, {1536, 1024}},
                          Case{100, 160, false, {1024, 1536}}}) {
        QJsonObject body{
            {"prompt", "红色的灯笼与金色星星"}, {"count", 1}, {"transparentBackground", k.transparent}};
        // A width of 0 stands for a request without a ratio, so both fields are left out and not
        // sent as zeros.
        if (k.w > 0) {
            body["aspectWidth"] = k.w;
            body["aspectHeight"] = k.h;
        }
        const QImage image = picture(body);
        EXPECT_EQ(image.size(), k.size);
        // The pixel near the corner stands for the background, which must be fully clear or fully
        // opaque.
        EXPECT_EQ(image.pixelColor(2, 2).alpha(), k.transparent ? 0 : 255);
        // Something is drawn: the centre differs from the corner.
        EXPECT_NE(image.pixelColor(k.size.width() / 2, k.size.height() / 2), image.pixelColor(2, 2));
    }
}

TEST_F(ImageDemo, EditChangesTheInputAndABleedFillsOnlyTheOpenPixels) {
    // The artwork is a block from x 50 to 149 and y 30 to 89 inside a transparent margin. Its left
    // half is red and its right half blue, so a filled pixel shows which side its colour came
    // from.
    QImage art(200, 120, QImage::Format_RGBA8888);
    art.fill(Qt::transparent);
    for (int y = 30; y < 90; ++y)
        for (int x = 50; x < 150; ++x)
            art.setPixelColor(x, y, x < 100 ? QColor(220, 30, 30) : QColor(30, 60, 220));
    // Without a mask and a mode this is a plain edit of the whole picture, which must keep the
    // size of its input.
    const QImage edited =
        picture({{"prompt", "换成夏天的配色"}, {"count", 1}, {"images", QJsonArray{pngDataUrl(art)}}});
    ASSERT_EQ(edited.size(), art.size());
    // (60, 60) lies in the red half, so the difference is in the artwork itself and not in the
    // margin.
    EXPECT_NE(edited.pixelColor(60, 60), art.pixelColor(60, 60));

    // Locked: the artwork shrunk by one pixel; everything else is open.
    QImage mask(200, 120, QImage::Format_RGBA8888);
    // The mask speaks through its alpha: 0 leaves a pixel open to the model, 255 locks it. It
    // starts fully open, and the loop then locks x 51 to 148 and y 31 to 88, which leaves the
    // outermost ring of the block open too.
    mask.fill(QColor(255, 255, 255, 0));
    for (int y = 31; y < 89; ++y)
        for (int x = 51; x < 149; ++x)
            mask.setPixelColor(x, y, QColor(0, 0, 0, 255));
    const QImage bled = picture({{"prompt", "出血"},
                                 {"count", 1},
                                 {"images", QJsonArray{pngDataUrl(art)}},
                                 {"mask", pngDataUrl(mask)},
                                 {"mode", "bleed"},
                                 {"inputFidelity", "high"}});
    ASSERT_EQ(bled.size(), art.size());
    EXPECT_EQ(bled.pixelColor(70, 50), art.pixelColor(70, 50)); // locked pixels as sent
    EXPECT_EQ(bled.pixelColor(120, 50), art.pixelColor(120, 50));
    // The probes lie in the margin: two near opposite corners, one above the red half and one
    // below the blue half.
    for (const QPoint p : {QPoint(2, 2), QPoint(197, 117), QPoint(60, 5), QPoint(140, 115)}) {
        const QColor got = bled.pixelColor(p);
        // The margin was sent transparent, so full opacity shows that it was really filled.
        EXPECT_EQ(got.alpha(), 255) << p.x() << "," << p.y();
        // The halves meet at x 100, so the expected colour is that of the half on the probe's
        // side.
        const QColor near = p.x() < 100 ? QColor(220, 30, 30) : QColor(30, 60, 220);
        // Red and blue differ by 190 in each of the two channels, 380 in sum. A limit of 40 allows
        // for some blending but not for the colour of the wrong half.
        EXPECT_LT(std::abs(got.red() - near.red()) + std::abs(got.blue() - near.blue()), 40)
            << p.x() << "," << p.y() << " " << got.name().toStdString();
    }
}

// In the test above the open pixels were transparent; here they are open but already painted. The
// unchanged result shows that an open pixel alone is no reason to repaint it.
TEST_F(ImageDemo, ABandTheCanvasAlreadyPaintsIsKept) {
    // White around, the artwork in the middle, a painted band around it open to the model.
    QImage canvas(100, 60, QImage::Format_RGBA8888);
    canvas.fill(Qt::white);
    QImage mask(100, 60, QImage::Format_RGBA8888);
    // This mask starts fully locked and the loop opens only the band, so the white surroundings
    // stay locked as well.
    mask.fill(QColor(0, 0, 0, 255));
    for (int y = 10; y < 50; ++y)
        for (int x = 20; x < 80; ++x) {
            // The block runs from x 20 to 79 and y 10 to 49, and the band is its outer six pixels:
            // x 20 to 25 and 74 to 79, y 10 to 15 and 44 to 49.
            const bool band = x < 26 || x >= 74 || y < 16 || y >= 44;
            canvas.setPixelColor(x, y, band ? QColor(40, 160, 60) : QColor(200, 40, 40));
            if (band) mask.setPixelColor(x, y, QColor(255, 255, 255, 0));
        }
    const QImage bled = picture({{"prompt", "精修出血带"},
                                 {"count", 1},
                                 {"images", QJsonArray{pngDataUrl(canvas)}},
                                 {"mask", pngDataUrl(mask)},
                                 {"mode", "bleed"}});
    // Every pixel is compared. picture() returns RGBA8888, so both sides have the same format.
    EXPECT_EQ(bled, canvas.convertToFormat(QImage::Format_RGBA8888));
}

TEST_F(ImageDemo, PolishImprovesThePromptForItsPrice) {
    const ImageClient c = client();
    // Read here because other tests spend from the same account.
    const qint64 before = c.balance();
    const HttpReply r = c.post("/image/polish", {{"prompt", "一只橘猫"},
                                                 {"transparentBackground", true},
                                                 {"referenceCount", 2},
                                                 {"paletteHexes", QJsonArray{"#FF8800"}}});
    ASSERT_EQ(r.status, 200);
    const QString prompt = r.json.value("prompt").toString();
    EXPECT_TRUE(prompt.startsWith("一只橘猫"));
    // The sample prompt has 4 characters, so the answer needs more than 14: sending the prompt
    // back nearly unchanged does not pass.
    EXPECT_GT(prompt.size(), QString("一只橘猫").size() + 10);
    // The transparency flag and the palette colour have to appear in the wording of the improved
    // prompt.
    EXPECT_TRUE(prompt.contains("透明背景"));
    EXPECT_TRUE(prompt.contains("#FF8800"));
    // The reply already carries the balance after the charge of 5.
    EXPECT_EQ(r.json.value("balanceMilliYuan").toInteger(), before - 5);
}

namespace {

QJsonObject toolOffer(const char* name) {
    // The schema names no properties, yet the tests expect arguments such as prompt and bleedMm:
    // the model fills them in without being told of them.
    return {{"type", "function"},
            {"function", QJsonObject{{"name", name}, {"parameters", QJsonObject{{"type", "object"}}}}}};
}

// One agent step of the demo text model; the tool calls it made.
QList<QJsonObject> demoStep(const Running& r, const QJsonArray& messages) {
    // All three tools are offered on every step, so the choice among them is the model's own.
    const QJsonObject body{{"messages", messages},
                           {"maxTokens", 1024},
                           {"tools", QJsonArray{toolOffer("execute_script"), toolOffer("ai_generate_image"),
                                                toolOffer("ai_outpaint_bleed")}}};
    const HttpReply reply =
        httpRequest("POST", r.api("/ai/agent-stream"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                    {{"Content-Type", "application/json"},
                     {"Accept", "text/event-stream"},
                     {"Authorization", "Bearer " + r.login.accessToken.toUtf8()},
                     {"X-TESK-Device-Hash", QByteArray(64, 'e')}});
    // Calls and text share one list in the order they arrived. An entry with "name" is a tool
    // call, one with "content" is a piece of text, and events of other kinds are dropped.
    QList<QJsonObject> calls;
    for (const Event& e : parseEvents(reply.body))
        if (e.name == "tool_call.done") {
            calls << e.data;
        } else if (e.name == "content.delta") {
            calls << QJsonObject{{"content", e.data.value("text")}};
        }
    return calls;
}

} // namespace

TEST_F(ImageDemo, TheDemoModelAsksForAPictureAndABleedOnceEach) {
    struct Case {
        QString request;
        QString tool;
    };
    for (const Case& k : {Case{"生成一张红色灯笼的节日海报", "ai_generate_image"},
                          Case{"给选中的图片补 3mm 出血", "ai_outpaint_bleed"}}) {
        // Each request takes two steps: this conversation must bring the tool call, and the same
        // conversation with the tool's answer added must bring only text.
        const QJsonArray first{QJsonObject{{"role", "system"}, {"content", "你是助手"}},
                               QJsonObject{{"role", "user"}, {"content", k.request}}};
        QJsonObject call;
        // Text may come along with the call; it is passed over here, and of several calls the last
        // would count.
        for (const QJsonObject& c : demoStep(*running_, first))
            if (c.contains("name")) call = c;
        ASSERT_EQ(call.value("name").toString(), k.tool) << k.request.toStdString();
        const QJsonObject args = call.value("arguments").toObject();
        if (k.tool == "ai_generate_image") {
            // The user's sentence is handed on word for word as the picture's prompt.
            EXPECT_EQ(args.value("prompt").toString(), k.request);
            EXPECT_EQ(args.value("placeMode").toString(), "artboard_center");
        } else {
            // The 3mm written in the request arrives as a plain number.
            EXPECT_EQ(args.value("bleedMm").toDouble(), 3.0);
        }
        // The tool's answer ends the run with text, no second call.
        QJsonArray second = first;
        // The assistant's turn repeats the call under its id, and the tool message below refers to
        // the same id, which ties the answer to its call. The arguments are a JSON text here,
        // while the stream's event delivered them as an object.
        second.append(QJsonObject{
            {"role", "assistant"},
            {"content", ""},
            {"tool_calls",
             QJsonArray{QJsonObject{{"id", call.value("id")},
                                    {"type", "function"},
                                    {"function", QJsonObject{{"name", k.tool}, {"arguments", "{}"}}}}}}});
        second.append(QJsonObject{{"role", "tool"},
                                  {"tool_call_id", call.value("id")},
                                  {"content", R"({"ok":true,"summary":"完成"})"}});
        QString text;
        // The answer may arrive in several pieces, so they are joined before the check for
        // emptiness.
        for (const QJsonObject& c : demoStep(*running_, second)) {
            EXPECT_FALSE(c.contains("name")) << k.request.toStdString();
            text += c.value("content").toString();
        }
        EXPECT_FALSE(text.isEmpty());
    }
    // The designer's other first prompts keep their own rules.
    for (const QString& other : {QString("删除所有空图层"), QString("给选中的对象做 3mm 外扩刀线")}) {
        const QJsonArray first{QJsonObject{{"role", "user"}, {"content", other}}};
        // A reply without a call passes too: what is ruled out is that these prompts reach one of
        // the picture tools.
        for (const QJsonObject& c : demoStep(*running_, first))
            if (c.contains("name")) {
                EXPECT_EQ(c.value("name").toString(), "execute_script") << other.toStdString();
            }
    }
}

// The demo model carries out its sample prompts as they are written; a request to remove,
// change or inspect something, or for another size, is not one of them and gets the list of
// what it knows, so the chat never reports a die line, scaling, border, bleed or removal of
// layers nobody asked for.
TEST_F(ImageDemo, OnlyTheRequestsItCarriesOutGetItsScripts) {
    struct Case {
        QString request;
        QString tool;  // empty: no tool call, the list of sample prompts
        QString title; // the script's title for execute_script
    };
    // Only the opening sentence is compared, so the samples listed after it can change freely.
    const QString kList = "这里是演示模式的岚舟胶囊云端引擎，只认识几条示例指令。";
    // Many refused prompts differ from an accepted one in a single point: 5mm or 1.5mm in place of
    // 3mm, 2 times in place of 1.5, or empty layers to be counted or kept and not deleted. The
    // titles are fixed texts, so asking to enlarge once more gives the same title as scaling by
    // 1.5.
    for (const Case& k : {
             Case{"外扩 3mm 刀线", "execute_script", "外扩 3mm 刀线"},
             Case{"给选中的对象做 3mm 外扩刀线", "execute_script", "外扩 3mm 刀线"},
             Case{"缩放 1.5 倍", "execute_script", "放大 1.5 倍"},
             Case{"再放大一次", "execute_script", "放大 1.5 倍"},
             Case{"给选区加 2mm 矩形边框", "execute_script", "2mm 矩形边框"},
             Case{"删除所有空图层", "execute_script", "删除空图层"},
             Case{"检查文档里有没有空图层", "", ""},
             Case{"统计空图层的数量", "", ""},
             Case{"不要删除空图层，先把它们隐藏", "", ""},
             Case{"给选中的图片补 3mm 出血", "ai_outpaint_bleed", ""},
             Case{"把画板上的图片补 3mm 出血", "ai_outpaint_bleed", ""},
             Case{"生成一张红色灯笼的节日海报", "ai_generate_image", ""},
             Case{"删除所有刀线", "", ""},
             Case{"把刀线改成红色", "", ""},
             Case{"给选中的对象做 5mm 外扩刀线", "", ""},
             Case{"外扩 1.5mm 刀线", "", ""},
             Case{"内缩 2mm 刀线", "", ""},
             Case{"缩放到 50%", "", ""},
             Case{"把选中的对象放大 2 倍", "", ""},
             Case{"删除边框", "", ""},
             Case{"给选区加 5mm 边框", "", ""},
             Case{"补 5mm 出血", "", ""},
         }) {
        const QJsonArray first{QJsonObject{{"role", "user"}, {"content", k.request}}};
        // Declared afresh for each request: without a call it stays empty, and its missing name
        // then equals the empty tool of the refused cases.
        QJsonObject call;
        QString text;
        for (const QJsonObject& c : demoStep(*running_, first)) {
            if (c.contains("name")) call = c;
            text += c.value("content").toString();
        }
        EXPECT_EQ(call.value("name").toString().toStdString(), k.tool.toStdString())
            << k.request.toStdString();
        // This holds for every row: calls to the picture tools must carry no title, and without a
        // call there is none.
        EXPECT_EQ(call.value("arguments").toObject().value("title").toString().toStdString(),
                  k.title.toStdString())
            << k.request.toStdString();
        if (k.tool.isEmpty()) {
            // A refused prompt has to be answered with the list; silence is not enough.
            EXPECT_TRUE(text.startsWith(kList)) << k.request.toStdString() << ": " << text.toStdString();
        }
    }
}
