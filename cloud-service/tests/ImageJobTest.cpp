// The image endpoints on a scripted image model: the keys of every reply, items that show
// after some polls, done or failed, the money of each item, the pictures served to their
// owner only, and every download fault the script can make.
#include "ImageTestSupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

namespace {

// Price 100 a picture.
const QByteArray kScript = R"({
  "model": "script-image-1",
  "polish": [{"match": {"prompt": "坏"}, "status": 503}, {"prompt": "精修：{{prompt}}"}],
  "rules": [
    {"match": {"prompt": "两张"},
     "items": [{"polls": 2, "picture": {"solid": "#ff0000", "width": 64, "height": 32}, "assetId": "a-red"},
               {"status": "error", "error": "内容不符合规范"}]},
    {"match": {"prompt": "出血", "mode": "bleed", "mask": true, "images": 1},
     "items": [{"picture": {"echo": 0, "dx": 10, "dy": 5}, "assetId": "bleed-1"}]},
    {"match": {"prompt": "拒绝"}, "submit": {"status": 503}},
    {"match": {"prompt": "消失"}, "missing": true, "items": [{"status": "never"}]},
    {"match": {"prompt": "坏图"}, "items": [{"fault": "status", "faultStatus": 503, "assetId": "f-status"},
                                           {"fault": "empty", "assetId": "f-empty"},
                                           {"fault": "cut", "assetId": "f-cut"},
                                           {"fault": "corrupt", "assetId": "f-corrupt"}]},
    {"match": {"prompt": "巨图"}, "items": [{"fault": "oversized", "assetId": "f-big"}]},
    {"match": {"prompt": "路径"}, "items": [{"assetId": "../x"}]}
  ],
  "fallback": {"items": [{"picture": {"solid": "#00ff00"}}]}
})";

// Prices are in thousandths of a yuan: 100 shows below as unitCostYuan 0.1 and as 100 off
// balanceMilliYuan. The polish price differs, so a charge at the wrong price shows in the balance.
const QStringList kArgs{"--image-price", "100", "--polish-price", "7"};

// One service and one account serve the whole suite, so the wallet carries over from test to test.
// Tests that check money therefore read the balance first and compare differences, not fixed
// amounts.
class ImageJobs : public ::testing::Test {
protected:
    // release() hands the service to the raw static pointer, which TearDownTestSuite must delete.
    static void SetUpTestSuite() { running_ = startImageService("script:", kScript, kArgs).release(); }
    // The reset to null leaves no dangling pointer when the suite is set up again, as under
    // --gtest_repeat.
    static void TearDownTestSuite() {
        delete running_;
        running_ = nullptr;
    }
    ImageClient client() const { return clientOf(*running_); }
    static Running* running_;
};
Running* ImageJobs::running_ = nullptr;

} // namespace

// The prompt picks the rule with two items: the first is done on its second poll, the second fails
// at once. The money goes from 200 reserved at submission to 100 paid at the end.
TEST_F(ImageJobs, ItemsShowAfterTheirPollsAndOnlyDoneItemsCost) {
    const ImageClient c = client();
    const qint64 before = c.balance();
    // Two pictures at 100 each are reserved at submission. Stopping here tells a wallet emptied by
    // earlier tests apart from a broken job.
    ASSERT_GE(before, 200);
    int status = 0;
    const QJsonObject reply = c.submit({{"prompt", "两张 海报"},
                                        {"count", 2},
                                        {"transparentBackground", false},
                                        {"aspectWidth", 300},
                                        {"aspectHeight", 200}},
                                       &status);
    ASSERT_EQ(status, 200) << QJsonDocument(reply).toJson().toStdString();
    EXPECT_TRUE(reply.value("success").toBool());
    const QJsonObject job = reply.value("job").toObject();
    EXPECT_FALSE(job.value("id").toString().isEmpty());
    EXPECT_EQ(job.value("status").toString(), "running");
    EXPECT_EQ(job.value("model").toString(), "script-image-1");
    // 300 by 200 is 3:2, and so is 1536 by 1024.
    EXPECT_EQ(job.value("requestedSize").toString(), "1536x1024");
    // The default of true makes a missing key fail; with the plain toBool() it would read as false
    // and pass.
    EXPECT_EQ(job.value("transparentBackground").toBool(true), false);
    EXPECT_EQ(job.value("count").toInt(), 2);
    EXPECT_DOUBLE_EQ(job.value("unitCostYuan").toDouble(), 0.1);
    EXPECT_EQ(job.value("balanceMilliYuan").toInteger(), before - 200); // both reserved
    const QJsonArray items = job.value("items").toArray();
    ASSERT_EQ(items.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i].toObject().value("index").toInt(), i);
        EXPECT_EQ(items[i].toObject().value("status").toString(), "pending");
        EXPECT_FALSE(items[i].toObject().value("id").toString().isEmpty());
    }
    const QString id = job.value("id").toString();

    // The first item has "polls": 2 and is still pending after one, while the second already shows
    // its error. One pending item keeps the whole job running.
    const QJsonObject first = c.poll(id);
    EXPECT_EQ(first.value("status").toString(), "running");
    EXPECT_EQ(first.value("items").toArray()[0].toObject().value("status").toString(), "pending");
    const QJsonObject failed = first.value("items").toArray()[1].toObject();
    EXPECT_EQ(failed.value("status").toString(), "error");
    EXPECT_EQ(failed.value("error").toString(), "内容不符合规范");

    // The second poll completes the first item. The job ends as "done" although its other item
    // failed.
    const QJsonObject second = c.poll(id);
    EXPECT_EQ(second.value("status").toString(), "done");
    const QJsonObject done = second.value("items").toArray()[0].toObject();
    EXPECT_EQ(done.value("status").toString(), "done");
    EXPECT_EQ(done.value("assetId").toString(), "a-red");
    EXPECT_EQ(done.value("assetUrl").toString(), "/api/products/tesk/image/assets/a-red");
    EXPECT_EQ(done.value("width").toInt(), 64);
    EXPECT_EQ(done.value("height").toInt(), 32);
    EXPECT_DOUBLE_EQ(done.value("costYuan").toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(second.value("items").toArray()[1].toObject().value("costYuan").toDouble(), 0);
    EXPECT_EQ(second.value("balanceMilliYuan").toInteger(), before - 100); // the failed item came back
    EXPECT_EQ(c.balance(), before - 100);
    // A finished job stays as it is.
    EXPECT_EQ(c.poll(id).value("status").toString(), "done");
    // Polling a finished job must not settle it again: a second refund would bring the balance
    // back to its starting value.
    EXPECT_EQ(c.balance(), before - 100);

    const HttpReply picture = c.get(done.value("assetUrl").toString());
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.header("content-type"), "image/png");
    const QImage image = decoded(picture.body);
    EXPECT_EQ(image.size(), QSize(64, 32));
    // PNG is lossless, so the colour can be compared exactly.
    EXPECT_EQ(image.pixelColor(5, 5), QColor("#ff0000"));

    // The picture and the job are the owner's only.
    const Login other = running_->cloud->login("somebody-else");
    ASSERT_TRUE(other.ok);
    // The same service with another account's token. The stranger gets 404, the status an unknown
    // job id gets too.
    const ImageClient stranger{running_->cloud.get(), other.accessToken};
    EXPECT_EQ(stranger.get(done.value("assetUrl").toString()).status, 404);
    int pollStatus = 0;
    stranger.poll(id, &pollStatus);
    EXPECT_EQ(pollStatus, 404);
    // Without a login nothing is served.
    EXPECT_EQ(httpRequest("GET", running_->cloud->url(done.value("assetUrl").toString())).status, 401);
}

// The balance is compared once after the loop, so a charge made by one of the cases fails there
// without its name.
TEST_F(ImageJobs, RequestsThatAreRefusedCostNothing) {
    const ImageClient c = client();
    const qint64 before = c.balance();
    struct Case {
        const char* name;
        QJsonObject body;
        int status;
        QString code;
    };
    // Counts 0 and 5 lie just outside the range of 1 to 4. The prompt of two blanks has to count
    // as none. The mode case carries an image and a mask, which leaves the mode itself as the
    // reason for the refusal.
    const QList<Case> cases{
        {"scripted submit status", {{"prompt", "拒绝"}, {"count", 1}}, 503, "IMAGE_UPSTREAM_ERROR"},
        {"count zero", {{"prompt", "x"}, {"count", 0}}, 400, "INVALID_REQUEST"},
        {"count five", {{"prompt", "x"}, {"count", 5}}, 400, "INVALID_REQUEST"},
        {"no prompt", {{"prompt", "  "}, {"count", 1}}, 400, "INVALID_REQUEST"},
        {"unknown mode",
         {{"prompt", "x"},
          {"count", 1},
          {"images", QJsonArray{pngDataUrl(QImage(8, 8, QImage::Format_RGBA8888))}},
          {"mask", pngDataUrl(QImage(8, 8, QImage::Format_RGBA8888))},
          {"mode", "paint"}},
         400,
         "INVALID_REQUEST"},
    };
    for (const Case& k : cases) {
        const HttpReply r = c.post("/image/jobs", k.body);
        EXPECT_EQ(r.status, k.status) << k.name;
        EXPECT_EQ(r.json.value("code").toString(), k.code) << k.name;
        EXPECT_FALSE(r.json.value("message").toString().isEmpty()) << k.name;
    }
    // Compared before the next submission, because an accepted job reserves its price.
    EXPECT_EQ(c.balance(), before);
    // A job the service no longer knows answers 404, as does an id that is no plain name.
    const QJsonObject job = c.submit({{"prompt", "消失"}, {"count", 1}}).value("job").toObject();
    int status = 0;
    c.poll(job.value("id").toString(), &status);
    EXPECT_EQ(status, 404);
    // The slash is sent escaped, which keeps the id a single path segment instead of changing the
    // path.
    c.poll("..%2Fx", &status);
    EXPECT_EQ(status, 404);
    c.poll("imgjob_unknown", &status);
    EXPECT_EQ(status, 404);
}

// The four scripted items have the same order as the indexes used below. Their faults show only at
// the download: the job itself ends normally and gives each item an address.
TEST_F(ImageJobs, EveryDownloadFaultIsServedAsScripted) {
    const ImageClient c = client();
    const QJsonObject job = c.submit({{"prompt", "坏图"}, {"count", 4}}).value("job").toObject();
    const QJsonArray items = c.pollUntilEnded(job.value("id").toString()).value("items").toArray();
    ASSERT_EQ(items.size(), 4);
    // Downloads anew on each call, so the paired checks on items 0 and 1 also need the fault to
    // repeat.
    auto fetch = [&](int i) { return c.get(items[i].toObject().value("assetUrl").toString()); };
    EXPECT_EQ(fetch(0).status, 503);
    EXPECT_EQ(fetch(0).json.value("code").toString(), "IMAGE_ASSET_UNAVAILABLE");
    EXPECT_EQ(fetch(1).status, 200);
    EXPECT_TRUE(fetch(1).body.isEmpty());
    const HttpReply cut = fetch(2);
    EXPECT_EQ(cut.status, 200);
    EXPECT_FALSE(cut.body.isEmpty());
    // Bytes did arrive with status 200, but decoded() gives a null image when they make no
    // picture.
    EXPECT_TRUE(decoded(cut.body).isNull());
    const HttpReply corrupt = fetch(3);
    EXPECT_EQ(corrupt.status, 200);
    // The PNG signature is intact, so looking at the first bytes is not enough and only decoding
    // shows the damage. The hex escape ends before P, which is no hex digit.
    EXPECT_TRUE(corrupt.body.startsWith("\x89PNG"));
    EXPECT_TRUE(decoded(corrupt.body).isNull());

    const QJsonObject big = c.submit({{"prompt", "巨图"}, {"count", 1}}).value("job").toObject();
    const QJsonObject bigItem =
        c.pollUntilEnded(big.value("id").toString()).value("items").toArray()[0].toObject();
    // A named, non-const array, because QBuffer works on the array it is given and does not copy
    // it.
    QByteArray bytes = c.get(bigItem.value("assetUrl").toString()).body;
    EXPECT_LT(bytes.size(), 64 * 1024);
    QBuffer buffer(&bytes);
    // The reader takes the size from the header without decoding. Decoding 60000 by 60000 pixels
    // at 4 bytes each would need about 14.4 GB.
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.size(), QSize(60000, 60000)); // a small file declaring a huge picture
}

// The poll passes the scripted id on unchanged, and the address carries it with its slash escaped.
// Fetching that address is refused with 400 for the form of the id, not with the 404 of an unknown
// picture.
TEST_F(ImageJobs, AssetIdsThatAreNoPlainNamesAreReportedButNeverLookedUp) {
    const ImageClient c = client();
    const QJsonObject job = c.submit({{"prompt", "路径"}, {"count", 1}}).value("job").toObject();
    const QJsonObject item =
        c.pollUntilEnded(job.value("id").toString()).value("items").toArray()[0].toObject();
    EXPECT_EQ(item.value("assetId").toString(), "../x");
    EXPECT_EQ(item.value("assetUrl").toString(), "/api/products/tesk/image/assets/..%2Fx");
    // The ids decode to "../x", "a:b" and "a\b". The paths are tails, which get() completes with
    // the product prefix.
    for (const QString& path :
         {QString("/image/assets/..%2Fx"), QString("/image/assets/a%3Ab"), QString("/image/assets/a%5Cb")}) {
        const HttpReply r = c.get(path);
        EXPECT_EQ(r.status, 400) << path.toStdString();
        EXPECT_EQ(r.json.value("code").toString(), "INVALID_ASSET_ID") << path.toStdString();
    }
}

// The script echoes input 0 moved by 10 to the right and 5 down. The second half checks the
// polish, which answers in its own reply without a job.
TEST_F(ImageJobs, BleedEchoesTheCanvasShiftedAndThePolishHasItsOwnPrice) {
    const ImageClient c = client();
    QImage canvas(120, 80, QImage::Format_RGBA8888);
    canvas.fill(Qt::transparent);
    // The colour changes with x and y, so a wrong shift shows up as a wrong colour: (40, 30) holds
    // (60, 200, 70).
    for (int y = 20; y < 60; ++y)
        for (int x = 30; x < 90; ++x)
            canvas.setPixelColor(x, y, QColor(20 + x, 200, 40 + y));
    // The rule matches only with a mask and exactly one image; without the mask the request would
    // fall through to the fallback.
    QImage mask(120, 80, QImage::Format_RGBA8888);
    mask.fill(QColor(255, 255, 255, 0));
    const QJsonObject body{
        {"prompt", "出血扩边"},     {"count", 1},      {"images", QJsonArray{pngDataUrl(canvas)}},
        {"mask", pngDataUrl(mask)}, {"mode", "bleed"}, {"inputFidelity", "high"}};
    const QJsonObject job = c.submit(body).value("job").toObject();
    const QJsonObject item =
        c.pollUntilEnded(job.value("id").toString()).value("items").toArray()[0].toObject();
    // Shows that the bleed rule answered. The fallback's plain green picture would make the pixel
    // checks below meaningless.
    ASSERT_EQ(item.value("assetId").toString(), "bleed-1");
    const QImage echoed =
        decoded(c.get(item.value("assetUrl").toString()).body).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(echoed.size(), canvas.size());
    // The pixel at (40, 30) has to arrive at (50, 35).
    EXPECT_EQ(echoed.pixelColor(40 + 10, 30 + 5), canvas.pixelColor(40, 30));
    // (35, 25) lies inside the original block, which starts at (30, 20), but left of the moved
    // one, which starts at (40, 25). Transparency here shows that the block moved and left no copy
    // behind.
    EXPECT_EQ(echoed.pixelColor(35, 25).alpha(), 0);

    // Read anew, since the bleed job has been paid for by now and only the polish may count from
    // here.
    const qint64 before = c.balance();
    const HttpReply polished = c.post(
        "/image/polish", {{"prompt", " 一只猫 "}, {"transparentBackground", true}, {"referenceCount", 0}});
    EXPECT_EQ(polished.status, 200);
    // The blanks around the prompt are gone before the script's template is filled in.
    EXPECT_EQ(polished.json.value("prompt").toString(), "精修：一只猫");
    EXPECT_EQ(polished.json.value("balanceMilliYuan").toInteger(), before - 7);
    const HttpReply broken = c.post("/image/polish", {{"prompt", "坏"}});
    EXPECT_EQ(broken.status, 503);
    EXPECT_EQ(c.post("/image/polish", {{"prompt", ""}}).status, 400);
    // Only the first polish is paid: neither the upstream failure nor the empty prompt adds to the
    // 7.
    EXPECT_EQ(c.balance(), before - 7);
}

// The prices come from the service's arguments and the model name from the script. The maximum
// count of 4 agrees with the refusal of five pictures above.
TEST_F(ImageJobs, TheProfileTellsThePrices) {
    const QJsonObject pricing = getJson(running_->cloud->url("/api/products/tesk/me?tzOffsetMinutes=480"),
                                        running_->login.accessToken)
                                    .json.value("imagePricing")
                                    .toObject();
    EXPECT_TRUE(pricing.value("enabled").toBool());
    EXPECT_EQ(pricing.value("model").toString(), "script-image-1");
    EXPECT_EQ(pricing.value("costMilliYuan").toInt(), 100);
    EXPECT_EQ(pricing.value("baseCostMilliYuan").toInt(), 100);
    EXPECT_EQ(pricing.value("maxCount").toInt(), 4);
    EXPECT_EQ(pricing.value("maxReferences").toInt(), 6);
}

// Needs a service of its own, because the path of the stored picture is known only at run time and
// has to be written into the script.
TEST(ImageScript, PicturesFromAFileAndTheInputScaledAndTinted) {
    // Declared before the service, so the directory is removed only after the service has gone.
    QTemporaryDir dir;
    QImage stored(30, 20, QImage::Format_RGBA8888);
    stored.fill(QColor(1, 2, 3));
    const QString file = dir.filePath("stored.png");
    ASSERT_TRUE(stored.save(file));
    // A JSON document holds an array or an object at its top, not a bare string. The path
    // therefore goes into an array of one, ["/tmp/a.png"], and cutting off the brackets leaves the
    // string quoted and escaped.
    const QByteArray script =
        QStringLiteral(R"({"rules": [
      {"match": {"prompt": "文件"}, "items": [{"picture": {"file": %1}, "format": "jpeg"}]},
      {"match": {"prompt": "缩放"}, "items": [{"picture": {"echo": 0, "scale": 0.5, "tint": "#80ff0000"}}]}
    ]})")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{file}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1))
            .toUtf8();
    auto r = startImageService("script:", script);
    const ImageClient c = clientOf(*r);
    // Runs a job to its end and downloads its first picture.
    auto first = [&](const QJsonObject& body) {
        const QJsonObject job = c.submit(body).value("job").toObject();
        const QJsonObject item =
            c.pollUntilEnded(job.value("id").toString()).value("items").toArray()[0].toObject();
        return c.get(item.value("assetUrl").toString());
    };
    const HttpReply fromFile = first({{"prompt", "文件"}, {"count", 1}});
    // The stored file is a PNG, so this type shows that the script's "format" re-encoded it. JPEG
    // is lossy, hence only the size is compared.
    EXPECT_EQ(fromFile.header("content-type"), "image/jpeg");
    EXPECT_EQ(decoded(fromFile.body).size(), QSize(30, 20));

    QImage input(40, 40, QImage::Format_RGBA8888);
    input.fill(Qt::transparent);
    // Only the top left 20 by 20 square is filled. At scale 0.5 it covers 10 by 10 of a canvas
    // that keeps its 40 by 40, so (5, 5) is inside and (15, 15) outside.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            input.setPixelColor(x, y, QColor(0, 0, 200));
    const QImage echoed =
        decoded(first({{"prompt", "缩放"}, {"count", 1}, {"images", QJsonArray{pngDataUrl(input)}}}).body)
            .convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(echoed.size(), input.size());
    const QColor tinted = echoed.pixelColor(5, 5); // input (10, 10), half covered by red
    EXPECT_EQ(tinted.alpha(), 255);
    // The tint's alpha 0x80 is about one half: red comes to about 128 and blue falls from 200 to
    // about 100. The bounds leave room for rounding and blending.
    EXPECT_GT(tinted.red(), 100);
    EXPECT_GT(tinted.blue(), 60);
    EXPECT_EQ(echoed.pixelColor(15, 15).alpha(), 0); // beyond the scaled square: nothing
}
