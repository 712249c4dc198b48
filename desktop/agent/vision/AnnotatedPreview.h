#pragma once
// Pictures for the model: captures decoded from the plug-in's data URLs, put on a light
// backdrop, optionally annotated with numbered boxes over the scene objects (so the model can
// say "#3" instead of guessing coordinates), bounded in size and re-encoded as JPEG.

#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantList>

#include <optional>

namespace tesk::desktop {

// One numbered scene object of a capture.
struct AgentSceneItem {
    QString mark; // "#3"
    QString id;
    QString type; // "art" when the capture did not say
    QString name;
    QString layer;
    QString textPreview;
    QString spotColor;
    QString colorHex;
    double leftMm = 0;
    double topMm = 0;
    double rightMm = 0;
    double bottomMm = 0;
    double widthMm = 0;
    double heightMm = 0;
};

// The document area a captured picture shows (millimetres, Y up).
struct CaptureCropBox {
    bool valid = false;
    double leftMm = 0;
    double topMm = 0;
    double rightMm = 0;
    double bottomMm = 0;
};

struct AnnotatedPreview {
    QString dataUrl;          // "data:image/jpeg;base64,…"
    QString thumbnailDataUrl; // at most 240 × 180, may be empty
    int width = 0;
    int height = 0;
    int bytes = 0;
    bool ok = false;
};

// The eight mark colours, in the order marks take them.
const QStringList& markPalette();

QList<AgentSceneItem> buildSetOfMarks(const QVariantList& somMarks);

// The scene items as the model reads them (the plug-in's ids stay out).
QJsonArray sceneObjectsJson(const QList<AgentSceneItem>& items);

AnnotatedPreview composeAnnotatedPreview(const QString& dataUrl, int maxSide, int quality, bool backdrop,
                                         const std::optional<CaptureCropBox>& crop = std::nullopt,
                                         const std::optional<QList<AgentSceneItem>>& marks = std::nullopt);

// The picture of a data URL in 32-bit ARGB, or a null image.
QImage imageFromDataUrl(const QString& dataUrl);

// A label rectangle moved inside the picture, two pixels from its edges where it fits.
QRectF clampLabelRect(double imageWidth, double imageHeight, double width, double height, double left,
                      double top);

} // namespace tesk::desktop
