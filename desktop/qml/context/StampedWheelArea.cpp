#include "StampedWheelArea.h"

#include <QQmlEngine>
#include <QWheelEvent>

namespace tesk::desktop {

void StampedWheelEvent::reset(const QWheelEvent& event, double timestamp) {
    angleDelta_ = event.angleDelta();
    pixelDelta_ = event.pixelDelta();
    phase_ = event.phase();
    timestamp_ = timestamp;
    accepted_ = false;
}

StampedWheelArea::StampedWheelArea(QQuickItem* parent) : QQuickItem(parent) {
    // The handler only borrows the event: the engine must never take it for its own.
    QQmlEngine::setObjectOwnership(&current_, QQmlEngine::CppOwnership);
    unstamped_.start();
}

void StampedWheelArea::wheelEvent(QWheelEvent* event) {
    const quint64 stamp = event->timestamp();
    current_.reset(*event, stamp != 0 ? double(stamp) : double(unstamped_.elapsed()));
    emit wheel(&current_);
    event->setAccepted(current_.accepted());
}

} // namespace tesk::desktop
