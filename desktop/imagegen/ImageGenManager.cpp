#include "imagegen/ImageGenManager.h"

namespace tesk::desktop {

namespace {

QJsonObject notAvailable() {
    QJsonObject o;
    o.insert(QStringLiteral("ok"), false);
    o.insert(QStringLiteral("code"), QStringLiteral("ENDPOINT_UNAVAILABLE"));
    o.insert(QStringLiteral("error"),
             QStringLiteral("图像生成服务尚未接入本版本，本次未生成图像，也未扣费。"));
    return o;
}

} // namespace

ImageGenManager::ImageGenManager(CloudAccountClient* cloud, ImageGenHostHooks hooks, QObject* parent)
    : QObject(parent), cloud_(cloud), hooks_(std::move(hooks)) {}

void ImageGenManager::cancelAgentRequest() {}

void ImageGenManager::generateBleedForAgent(double, const QString&, bool, bool,
                                            std::function<void(const QJsonObject&)> done) {
    if (done) done(notAvailable());
}

void ImageGenManager::editSelectionForAgent(const QString&, bool,
                                            std::function<void(const QJsonObject&)> done) {
    if (done) done(notAvailable());
}

void ImageGenManager::generateForAgent(const QString&, double, double, bool, const QString&,
                                       std::function<void(const QJsonObject&)> done) {
    if (done) done(notAvailable());
}

void ImageGenManager::refreshCanvasContext() {
    emit canvasContextChanged();
    emit bleedPreviewChanged();
}

} // namespace tesk::desktop
