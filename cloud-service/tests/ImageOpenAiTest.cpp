// The openai: image model against a loopback images server: the fields sent for a creation and
// for an edit with its mask, the key only in the Authorization header, and a failing upstream
// whose job fails and costs nothing.
#include "ImageTestSupport.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

namespace {

// startOn gives it to the service through the environment. The tests expect it in the
// Authorization header and nowhere in the service's error output.
const QByteArray kKey = "sk-image-loopback-456";

// The size of 32 by 16 differs from the size the service asks for, so finding it in a download
// shows that the upstream's own picture was served.
QByteArray greenPngBase64() {
    QImage image(32, 16, QImage::Format_RGBA8888);
    image.fill(QColor(0, 200, 0));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes.toBase64();
}

// Records what the service sends and answers with pictures, or with an error once failStatus is
// set. QHttpServer works from the event loop of its thread, so it replies only while that loop
// runs.
class ImagesUpstream {
public:
    ImagesUpstream() {
        // Both routes share one handler. The path is captured by value, so each copy keeps its own
        // literal after the loop has moved on.
        for (const char* path : {"/v1/images/generations", "/v1/images/edits"})
            server_.route(
                path, QHttpServerRequest::Method::Post,
                [this, path](const QHttpServerRequest& request, QHttpServerResponder& responder) {
                    paths.append(path);
                    bodies.append(request.body());
                    contentTypes.append(request.value("content-type"));
                    authorization = request.value("authorization");
                    // Checked after the recording, so refused requests appear in the lists too.
                    // Zero means success.
                    if (failStatus) {
                        responder.write(QByteArray(R"({"error":{"message":"boom"}})"), "application/json",
                                        QHttpServerResponder::StatusCode(failStatus));
                        return;
                    }
                    QByteArray data = "[";
                    // Sends four pictures whatever "n" asks for, so a job for two gets more than
                    // it ordered. Base64 needs no escaping inside a JSON string.
                    for (int i = 0; i < 4; ++i)
                        data += (i ? "," : "") + QByteArray(R"({"b64_json":")") + greenPngBase64() + "\"}";
                    responder.write("{\"data\":" + data + "]}", "application/json");
                });
        // Port 0 lets the system pick a free port. Listening comes first because bind() takes only
        // a server that already listens.
        tcp_.listen(QHostAddress::LocalHost, 0);
        server_.bind(&tcp_);
    }
    // Ends in /v1; the service appends /images/generations or /images/edits, as the recorded paths
    // show.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(tcp_.serverPort()); }

    QStringList paths;
    // Parallel to paths: the same index in the three lists is the same request. The authorization
    // below keeps only the latest one.
    QList<QByteArray> bodies, contentTypes;
    QByteArray authorization;
    int failStatus = 0;

private:
    QHttpServer server_;
    // A successful bind() makes server_ the parent of tcp_. Declared last, tcp_ is destroyed first
    // and leaves its parent; in the opposite order server_ would try to delete a member.
    QTcpServer tcp_;
};

// The key is in the test's environment only while the service starts, so processes started later
// do not inherit it.
std::unique_ptr<Running> startOn(ImagesUpstream& up) {
    qputenv("TESK_CLOUD_OPENAI_KEY", kKey);
    auto r = startImageService("openai:" + up.url(), {}, {"--image-price", "100", "--record", "/dev/null"});
    qunsetenv("TESK_CLOUD_OPENAI_KEY");
    return r;
}

} // namespace

TEST(ImageOpenAi, CreationSendsTheGenerationFieldsAndServesTheUpstreamPictures) {
    ImagesUpstream up;
    auto r = startOn(up);
    const ImageClient c = clientOf(*r);
    const qint64 before = c.balance();
    const QJsonObject job = c.submit({{"prompt", "海边的灯塔"},
                                      {"count", 2},
                                      {"transparentBackground", true},
                                      {"aspectWidth", 300},
                                      {"aspectHeight", 200}})
                                .value("job")
                                .toObject();
    EXPECT_EQ(job.value("model").toString(), "gpt-image-1");
    // The upstream call takes real time and pollUntilEnded does not pause between polls, hence 200
    // polls instead of the default 40.
    const QJsonObject ended = c.pollUntilEnded(job.value("id").toString(), 200);
    ASSERT_EQ(ended.value("status").toString(), "done");
    // Exactly one request: the two pictures are ordered together through "n", not one by one.
    ASSERT_EQ(up.paths, QStringList{"/v1/images/generations"});
    const QJsonObject sent = QJsonDocument::fromJson(up.bodies[0]).object();
    EXPECT_EQ(sent.value("model").toString(), "gpt-image-1");
    EXPECT_EQ(sent.value("prompt").toString(), "海边的灯塔");
    EXPECT_EQ(sent.value("n").toInt(), 2);
    EXPECT_EQ(sent.value("size").toString(), "1536x1024");
    EXPECT_EQ(sent.value("background").toString(), "transparent");
    EXPECT_EQ(up.authorization, "Bearer " + kKey);
    for (const QJsonValue& v : ended.value("items").toArray()) {
        const QImage image = decoded(c.get(v.toObject().value("assetUrl").toString()).body);
        EXPECT_EQ(image.size(), QSize(32, 16));
        EXPECT_EQ(image.pixelColor(1, 1), QColor(0, 200, 0));
    }
    EXPECT_EQ(c.balance(), before - 200);
    EXPECT_FALSE(r->cloud->stderrText().contains(QString::fromLatin1(kKey)));
}

// The same body is sent twice to one service, and only the upstream's answer changes in between.
// The first edit is paid for, the second gives its reservation back.
TEST(ImageOpenAi, AnEditSendsThePictureAndTheMaskAsFilesAndAFailingUpstreamCostsNothing) {
    ImagesUpstream up;
    auto r = startOn(up);
    const ImageClient c = clientOf(*r);
    const qint64 before = c.balance();
    QImage canvas(64, 64, QImage::Format_RGBA8888);
    canvas.fill(QColor(200, 10, 10));
    QImage mask(64, 64, QImage::Format_RGBA8888);
    mask.fill(QColor(255, 255, 255, 0));
    const QJsonObject body{
        {"prompt", "向外扩展"},     {"count", 1},      {"images", QJsonArray{pngDataUrl(canvas)}},
        {"mask", pngDataUrl(mask)}, {"mode", "bleed"}, {"inputFidelity", "high"}};
    const QJsonObject job = c.submit(body).value("job").toObject();
    ASSERT_EQ(c.pollUntilEnded(job.value("id").toString(), 200).value("status").toString(), "done");
    ASSERT_EQ(up.paths, QStringList{"/v1/images/edits"});
    // Only the start is compared, since the multipart boundary follows it.
    EXPECT_TRUE(up.contentTypes[0].startsWith("multipart/form-data"));
    const QByteArray sent = up.bodies[0];
    // The "filename=" after image and mask shows that they travel as file parts; the prompt and
    // the fidelity are looked for by name alone.
    for (const QByteArray& part :
         {QByteArray("name=\"image\"; filename="), QByteArray("name=\"mask\"; filename="),
          QByteArray("name=\"prompt\""), QByteArray("name=\"input_fidelity\"")})
        EXPECT_TRUE(sent.contains(part)) << part.constData();
    EXPECT_TRUE(sent.contains("向外扩展"));
    // Raw PNG bytes show that the data URL was decoded from base64 before sending.
    EXPECT_TRUE(sent.contains("\x89PNG"));
    EXPECT_EQ(c.balance(), before - 100);

    up.failStatus = 500;
    const QJsonObject failing = c.submit(body).value("job").toObject();
    const QJsonObject ended = c.pollUntilEnded(failing.value("id").toString(), 200);
    // With its only item failed the job is "failed", unlike a job that still has one done item.
    EXPECT_EQ(ended.value("status").toString(), "failed");
    const QJsonObject item = ended.value("items").toArray()[0].toObject();
    EXPECT_EQ(item.value("status").toString(), "error");
    EXPECT_TRUE(item.value("error").toString().contains("500"));
    // Still the price of the first edit alone: the 100 reserved for the second came back.
    EXPECT_EQ(c.balance(), before - 100);
}
