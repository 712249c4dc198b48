#pragma once
// The images of the program's Qt Quick style that views draw themselves: a box drawn closed
// until it is first used shows the arrow the style's box shows. Served as
// "image://teskstyle/NAME" rather than by the style resource's address, which the engine's file
// selector looks up afresh for every image made from it (a form of many boxes makes many).

#include <QImage>
#include <QQuickImageProvider>

class QQmlEngine;

namespace tesk::desktop {

// The provider's name in "image://teskstyle/…".
inline constexpr const char* kStyleImageProviderId = "teskstyle";

// Reads ids naming one of the style's images ("double-arrow"); any other id is an empty image.
// A requested size picks the style's larger copy (@2x, @3x, @4x) for screens of more device
// pixels per point, as an image given the resource's address would.
class StyleImageProvider : public QQuickImageProvider {
public:
    StyleImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// Each engine that loads the views gets its own provider (the engine owns it).
void addStyleImageProvider(QQmlEngine& engine);

} // namespace tesk::desktop
