#pragma once
// A wheel catcher for views that keep time by the wheel: it hands each wheel turn on with the
// time the device stamped on it. A view that counts milliseconds between turns by its own
// timers sees a busy window's late delivery as a pause the designer never made; the stamp
// says when the turn really came. Presses, hovers and drags pass through to what lies below.

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QWheelEvent;

namespace tesk::desktop {

// One wheel turn as the area's handler reads it; the same object is reused for every turn.
class StampedWheelEvent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Handed to StampedWheelArea's wheel signal")
    Q_PROPERTY(QPoint angleDelta READ angleDelta CONSTANT FINAL)
    Q_PROPERTY(QPoint pixelDelta READ pixelDelta CONSTANT FINAL)
    Q_PROPERTY(Qt::ScrollPhase phase READ phase CONSTANT FINAL)
    // Milliseconds on the device's clock: only differences between turns mean anything.
    Q_PROPERTY(double timestamp READ timestamp CONSTANT FINAL)
    Q_PROPERTY(bool accepted READ accepted WRITE setAccepted FINAL)

public:
    using QObject::QObject;

    QPoint angleDelta() const { return angleDelta_; }
    QPoint pixelDelta() const { return pixelDelta_; }
    Qt::ScrollPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    bool accepted() const { return accepted_; }
    void setAccepted(bool accepted) { accepted_ = accepted; }

    void reset(const QWheelEvent& event, double timestamp);

private:
    QPoint angleDelta_;
    QPoint pixelDelta_;
    Qt::ScrollPhase phase_ = Qt::NoScrollPhase;
    double timestamp_ = 0;
    bool accepted_ = false;
};

class StampedWheelArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit StampedWheelArea(QQuickItem* parent = nullptr);

signals:
    // The handler sets event.accepted to keep the turn from the items below.
    void wheel(tesk::desktop::StampedWheelEvent* event);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    StampedWheelEvent current_;
    // For turns made without a stamp (synthesised ones), so their time still moves on.
    QElapsedTimer unstamped_;
};

} // namespace tesk::desktop
