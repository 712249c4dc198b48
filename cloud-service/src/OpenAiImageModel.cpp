/*
 * Sends one picture job to an images server and hands back one outcome per requested item. start()
 * chooses the endpoint by whether the job has input pictures, posts JSON or multipart, and returns
 * at once; the outcomes arrive later from the reply's finished handler. That handler decodes each
 * returned picture with decodeDataUrl and encodes it again with encodePng before calling done.
 * Prompt polishing stays local and makes no network call.
 */
#include "OpenAiImageModel.h"

#include "DemoImageModel.h"
#include "Pictures.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tesk::cloud {

OpenAiImageModel::OpenAiImageModel(QUrl url, ImageSettings settings)
    : url_(std::move(url)), settings_(std::move(settings)) {}

PolishOutcome OpenAiImageModel::polish(const QString& prompt, bool transparent, int referenceCount,
                                       const QStringList& palette) {
    // Images servers have no text model: the prompt is improved here.
    PolishOutcome o;
    o.prompt = demoPolish(prompt, transparent, referenceCount, palette);
    return o;
}

namespace {

QHttpPart textPart(const char* name, const QString& value) {
    QHttpPart p;
    p.setHeader(QNetworkRequest::ContentDispositionHeader,
                QStringLiteral("form-data; name=\"%1\"").arg(name));
    p.setBody(value.toUtf8());
    return p;
}

QHttpPart filePart(const QString& name, const QString& fileName, const QByteArray& png) {
    QHttpPart p;
    p.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
    p.setHeader(QNetworkRequest::ContentDispositionHeader,
                QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, fileName));
    p.setBody(png);
    return p;
}

} // namespace

void OpenAiImageModel::start(const ImageRequest& request,
                             std::function<void(int, const ImageOutcome&)> done) {
    QString base = url_.toString();
    // Trailing slashes go first, so base paths "/v1" and "/v1/" both end up as "/v1/images/edits".
    while (base.endsWith('/'))
        base.chop(1);
    const bool edit = !request.images.isEmpty();
    QNetworkRequest nr(QUrl(base + (edit ? "/images/edits" : "/images/generations")));
    nr.setTransferTimeout(settings_.openaiTimeoutMs);
    // The key is looked up for each job, and an empty one sends no Authorization header, which
    // suits servers that need none.
    const QByteArray key = qgetenv(settings_.openaiKeyEnv.toLocal8Bit().constData()).trimmed();
    if (!key.isEmpty()) nr.setRawHeader("Authorization", "Bearer " + key);
    const QString size = request.requestedSize;
    QNetworkReply* reply = nullptr;
    if (!edit) {
        nr.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QJsonObject body{{"model", settings_.openaiModel},
                         {"prompt", request.prompt},
                         {"n", request.count},
                         {"size", size}};
        if (request.transparent) body["background"] = "transparent";
        reply = nam_.post(nr, QJsonDocument(body).toJson(QJsonDocument::Compact));
    } else {
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        multi->append(textPart("model", settings_.openaiModel));
        multi->append(textPart("prompt", request.prompt));
        multi->append(textPart("n", QString::number(request.count)));
        multi->append(textPart("size", size));
        if (request.transparent) multi->append(textPart("background", "transparent"));
        if (!request.inputFidelity.isEmpty())
            multi->append(textPart("input_fidelity", request.inputFidelity));
        // A single picture uses the field "image" and several share "image[]"; the file names
        // count from 1.
        for (int i = 0; i < request.images.size(); ++i)
            multi->append(filePart(request.images.size() > 1 ? "image[]" : "image",
                                   QStringLiteral("image-%1.png").arg(i + 1), encodePng(request.images[i])));
        if (!request.mask.isNull()) multi->append(filePart("mask", "mask.png", encodePng(request.mask)));
        reply = nam_.post(nr, multi);
        // The multipart body must live until the upload is over, so the reply owns it and
        // deleteLater() on the reply frees both.
        multi->setParent(reply);
    }
    // The count is copied because request is only a reference and may be gone when the reply
    // finishes.
    const int count = request.count;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, count, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
        const QJsonArray data = body.value("data").toArray();
        QString failure;
        // Status is 0 when no HTTP answer came, for instance after a timeout, so the reply's error
        // is tested as well.
        if (reply->error() != QNetworkReply::NoError || status >= 400)
            failure = QStringLiteral("生图服务暂时不可用（上游 HTTP %1），本次未扣费").arg(status);
        // Each index from 0 to count - 1 gets exactly one done call. If 3 were asked for and 2
        // came back, data.at(2) is undefined, its text is empty, and only item 2 reports an error.
        for (int i = 0; i < count; ++i) {
            ImageOutcome o;
            if (!failure.isEmpty()) {
                o.error = failure;
                done(i, o);
                continue;
            }
            const QString b64 = data.at(i).toObject().value("b64_json").toString();
            QImage image;
            QByteArray bytes;
            QString why;
            // Upstream output is checked like any input before it is served.
            if (b64.isEmpty() ||
                !decodeDataUrl("data:image/png;base64," + b64, PictureLimits{}, &image, &bytes, &why)) {
                o.error = b64.isEmpty() ? QStringLiteral("生图服务未返回图片，本次未扣费")
                                        : QStringLiteral("生图服务返回的图片无效：%1").arg(why);
                done(i, o);
                continue;
            }
            o.ok = true;
            // The "png" label above only satisfies the prefix test; the decoder goes by content
            // and also takes JPEG or WebP. Encoding again makes the content type below true in
            // each case.
            o.bytes = encodePng(image);
            o.contentType = "image/png";
            o.width = image.width();
            o.height = image.height();
            done(i, o);
        }
    });
}

} // namespace tesk::cloud
