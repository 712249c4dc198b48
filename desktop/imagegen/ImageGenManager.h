#pragma once
// Image generation. So far it keeps its hooks and answers every agent request with a clear
// error object, since no image service is wired in yet.

#include "imagegen/ImageGenHostHooks.h"

#include <QJsonObject>
#include <QObject>

#include <functional>

namespace tesk::desktop {

class CloudAccountClient;

class ImageGenManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(double unitCostYuan READ unitCostYuan CONSTANT)
    // No image job can run yet, so none is ever active.
    Q_PROPERTY(bool hasActiveJobs READ hasActiveJobs NOTIFY historyChanged)

public:
    ImageGenManager(CloudAccountClient* cloud, ImageGenHostHooks hooks, QObject* parent = nullptr);

    double unitCostYuan() const { return 0.0; }
    bool hasActiveJobs() const { return false; }
    // Without an image tab there is no canvas context to read: it stays empty and the views
    // are told so.
    Q_INVOKABLE void refreshCanvasContext();
    const ImageGenHostHooks& hooks() const { return hooks_; }

    void cancelAgentRequest();
    void generateBleedForAgent(double bleedMm, const QString& hint, bool keepOriginal, bool cropMarks,
                               std::function<void(const QJsonObject&)> done);
    void editSelectionForAgent(const QString& instruction, bool replaceOriginal,
                               std::function<void(const QJsonObject&)> done);
    void generateForAgent(const QString& prompt, double widthMm, double heightMm, bool transparent,
                          const QString& placeMode, std::function<void(const QJsonObject&)> done);

signals:
    void historyChanged();
    void canvasContextChanged();
    void bleedPreviewChanged();

private:
    CloudAccountClient* cloud_ = nullptr;
    ImageGenHostHooks hooks_;
};

} // namespace tesk::desktop
