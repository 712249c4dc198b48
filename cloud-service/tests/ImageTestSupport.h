#pragma once
// What the image service tests share: a logged-in account on a service with an image model,
// its requests, and pictures as data URLs.

#include "TestSupport.h"

#include <QImage>
#include <QJsonArray>

namespace tesk::cloud::test {

struct ImageClient {
    CloudServiceProcess* cloud = nullptr;
    QString token;
    HttpReply post(const QString& tail, const QJsonObject& body) const;
    HttpReply get(const QString& pathOrTail) const; // a full "/api/…" path, or a tail of /api/products/tesk
    qint64 balance() const;                         // from the profile
    QJsonObject submit(const QJsonObject& body, int* status = nullptr) const;
    QJsonObject poll(const QString& jobId, int* status = nullptr) const;
    // Polls until the job leaves "running" (at most `maxPolls`); the last job seen.
    QJsonObject pollUntilEnded(const QString& jobId, int maxPolls = 40) const;
};

// Starts a service with the image model `imageSpec` ("script:" specs get `script` written
// to a file) and `args`, logged in as `account`.
std::unique_ptr<Running> startImageService(const QString& imageSpec, const QByteArray& script = {},
                                           QStringList args = {}, const QString& account = "designer");
ImageClient clientOf(const Running& r);

QString pngDataUrl(const QImage& image);
QString dataUrl(const QByteArray& bytes, const char* type = "image/png");
QImage decoded(const QByteArray& bytes);

} // namespace tesk::cloud::test
