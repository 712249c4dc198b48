/*
 * Starts a cloud service with an image model and sends its HTTP requests as a logged-in account.
 * startImageService builds the service, clientOf ties its address to the login's token, and the
 * client methods go through post and get, except balance, which reads the profile. A client only
 * borrows the service, so the service must outlive it.
 */
#include "ImageTestSupport.h"

#include <QBuffer>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace tesk::cloud::test {

HttpReply ImageClient::post(const QString& tail, const QJsonObject& body) const {
    return postJson(cloud->url("/api/products/tesk" + tail), body, token);
}

HttpReply ImageClient::get(const QString& pathOrTail) const {
    // Accepts the assetUrl of a reply as it stands as well as a short tail.
    const QString path = pathOrTail.startsWith("/api/") ? pathOrTail : "/api/products/tesk" + pathOrTail;
    return httpRequest(
        "GET", cloud->url(path), {},
        {{"Authorization", "Bearer " + token.toUtf8()}, {"X-TESK-Device-Hash", QByteArray(64, 'd')}});
}

// Gives -1 when the reply holds no balance, which cannot be mistaken for an empty wallet.
qint64 ImageClient::balance() const {
    return getJson(cloud->url("/api/products/tesk/me?tzOffsetMinutes=480"), token)
        .json.value("wallet")
        .toObject()
        .value("balanceMilliYuan")
        .toInteger(-1);
}

QJsonObject ImageClient::submit(const QJsonObject& body, int* status) const {
    const HttpReply r = post("/image/jobs", body);
    if (status) *status = r.status;
    return r.json;
}

QJsonObject ImageClient::poll(const QString& jobId, int* status) const {
    const HttpReply r = get("/image/jobs/" + jobId);
    if (status) *status = r.status;
    // A refused poll gives an empty object; the status tells why.
    return r.json.value("job").toObject();
}

QJsonObject ImageClient::pollUntilEnded(const QString& jobId, int maxPolls) const {
    QJsonObject job;
    // Polls without a pause, which suits scripts that count polls.
    for (int i = 0; i < maxPolls; ++i) {
        job = poll(jobId);
        if (job.value("status").toString() != "running") break;
    }
    return job;
}

std::unique_ptr<Running> startImageService(const QString& imageSpec, const QByteArray& script,
                                           QStringList args, const QString& account) {
    return startRunning(
        [&](Running& r, CloudServiceOptions& o) {
            QString spec = imageSpec;
            // The file goes into the directory kept by Running, so it lasts as long as the
            // service.
            if (spec == "script:") spec += writeScript(r.scripts, script);
            o.extraArgs = args << "--image-model" << spec;
        },
        account);
}

ImageClient clientOf(const Running& r) {
    return ImageClient{r.cloud.get(), r.login.accessToken};
}

QString dataUrl(const QByteArray& bytes, const char* type) {
    return QStringLiteral("data:%1;base64,").arg(type) + QString::fromLatin1(bytes.toBase64());
}

QString pngDataUrl(const QImage& image) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return dataUrl(bytes);
}

// Bytes that make no picture give a null image.
QImage decoded(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes);
    return image;
}

} // namespace tesk::cloud::test
