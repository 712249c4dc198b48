#pragma once
// The shelf's vertical scroll bar: a thin rounded handle at the right edge of a flickable, as tall
// as the part of the content in view and where that part is, shown only while the content does
// not fit. It lights while the view moves, while the pointer is over it or while it is held, and
// fades out 150 ms after; a press on the track brings the handle's middle there, a drag of the
// handle scrolls the view with it, and the wheel over the bar scrolls the view. Made by the
// shelf's scroll area (ShelfScrollArea) in C++: a template scroll bar and its handle cost the
// window's start a control, a rectangle, an animation and their bindings, and the templates'
// module.

#include <QPointer>
#include <QQuickItem>

class QVariantAnimation;

namespace tesk::desktop {

class ShelfScrollBar : public QQuickItem {
    Q_OBJECT
    // The part of the content in view (0..1) and where it starts (0 at the top), as the
    // flickable's visible area tells them.
    Q_PROPERTY(qreal viewSize READ viewSize NOTIFY areaChanged FINAL)
    Q_PROPERTY(qreal viewPosition READ viewPosition NOTIFY areaChanged FINAL)
    // The view moves, the pointer is over the bar, the bar is held.
    Q_PROPERTY(bool active READ active NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool hovered READ hovered NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool pressed READ pressed NOTIFY stateChanged FINAL)
    // The handle (its place and size in the bar, its colour and opacity as drawn now).
    Q_PROPERTY(QQuickItem* handle READ handle CONSTANT FINAL)

public:
    explicit ShelfScrollBar(QQuickItem* parent = nullptr);

    // The flickable the bar follows and scrolls, a sibling of the bar's.
    void setFlickable(QQuickItem* flickable);
    qreal viewSize() const { return size_; }
    qreal viewPosition() const { return position_; }
    bool active() const { return moving_ || pressed_ || hovered_; }
    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }
    QQuickItem* handle() const;

signals:
    void areaChanged();
    void stateChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private slots:
    void readArea();
    void readMoving();
    void layout();

private:
    class Handle;
    void setPressed(bool v);
    void setHovered(bool v);
    // The handle's place, colour and (animated) opacity from the state.
    void placeHandle();
    void lightHandle();
    // The bar moved by the pointer to that position: the view scrolls there.
    void scrollTo(qreal position);
    qreal positionAt(qreal y) const { return height() > 0 ? y / height() : 0; }

    QPointer<QQuickItem> flickable_;
    QPointer<QObject> area_;
    Handle* handle_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    qreal size_ = 0;
    qreal position_ = 0;
    qreal offset_ = 0;
    bool moving_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
};

} // namespace tesk::desktop
