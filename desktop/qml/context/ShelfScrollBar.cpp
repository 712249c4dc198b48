/*
 * Turns a flickable's visible area into the size and place of a thin handle, and the pointer's
 * position into a new contentY. A drag does not place the handle itself: scrollTo writes contentY,
 * the area signals its change, and readArea then moves the handle, so the bar follows what the
 * view really did. Moving, hovered and pressed together make the bar active, and a change of one
 * of them passes through lightHandle to the fade. Until setFlickable is given a view the bar stays
 * hidden, with nothing to scroll.
 */
#include "qml/context/ShelfScrollBar.h"

#include "qml/context/PaintedFace.h"

#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace tesk::desktop {

namespace {

constexpr qreal kWidth = 6;
constexpr qreal kRadius = 3;
constexpr qreal kLitOpacity = 0.9;
constexpr int kFadeMs = 150;
const QColor kRestColour(QRgb(0xCBD5E1));
const QColor kHeldColour(QRgb(0x94A3B8));

} // namespace

// The handle: a rounded bar in its colour, painted once per size and colour.
class ShelfScrollBar::Handle : public PaintedFace {
public:
    explicit Handle(QQuickItem* parent) : PaintedFace(parent) {
        setObjectName(QStringLiteral("shelfScrollHandle"));
        // Starts clear; the first fade begins from this value.
        setOpacity(0);
    }
    void setColour(const QColor& c) {
        if (c == colour_) return;
        colour_ = c;
        update();
    }
    void paint(QPainter* p) override {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(colour_);
        p->drawRoundedRect(QRectF(0, 0, width(), height()), kRadius, kRadius);
    }

protected:
    // A scroll mostly just moves the handle, which keeps its picture; a new size needs a repaint,
    // as the round ends are drawn to it.
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override {
        PaintedFace::geometryChange(newGeometry, oldGeometry);
        if (newGeometry.size() != oldGeometry.size()) update();
    }

private:
    QColor colour_ = kRestColour;
};

ShelfScrollBar::ShelfScrollBar(QQuickItem* parent) : QQuickItem(parent) {
    setObjectName(QStringLiteral("shelfScrollBar"));
    setWidth(kWidth);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    // Held, the bar keeps the pointer: the view around does not take the drag for a flick.
    setKeepMouseGrab(true);
    setCursor(Qt::ArrowCursor);
    setVisible(false);
    handle_ = new Handle(this);
    handle_->setWidth(kWidth);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { handle_->setOpacity(v.toReal()); });
}

QQuickItem* ShelfScrollBar::handle() const {
    return handle_;
}

// Cuts the old view and its area off before following the new one, so a replaced view can't move
// the bar. With null the area reads as size 0, which hides the bar.
void ShelfScrollBar::setFlickable(QQuickItem* flickable) {
    if (flickable == flickable_) return;
    if (flickable_ != nullptr) disconnect(flickable_, nullptr, this, nullptr);
    if (area_ != nullptr) disconnect(area_, nullptr, this, nullptr);
    flickable_ = flickable;
    // Qt's Flickable has no public C++ class, so its properties and signals are reached by name
    // here and below.
    area_ = flickable != nullptr ? flickable->property("visibleArea").value<QObject*>() : nullptr;
    if (flickable != nullptr) {
        connect(flickable, SIGNAL(movingVerticallyChanged()), this, SLOT(readMoving()));
        for (const auto changed : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                                   &QQuickItem::heightChanged})
            connect(flickable, changed, this, &ShelfScrollBar::layout);
    }
    if (area_ != nullptr) {
        connect(area_, SIGNAL(heightRatioChanged(qreal)), this, SLOT(readArea()));
        connect(area_, SIGNAL(yPositionChanged(qreal)), this, SLOT(readArea()));
    }
    // The signals tell later changes alone, so the present state is read once by hand.
    layout();
    readArea();
    readMoving();
}

void ShelfScrollBar::layout() {
    if (flickable_ == nullptr) return;
    // At the flickable's right edge, as tall as it.
    setPosition(QPointF(flickable_->x() + flickable_->width() - width(), flickable_->y()));
    setHeight(flickable_->height());
}

// A view 250 high over content 1000 high, without margins, reads as size 0.25; scrolled down by
// 300 it reads as position 0.3.
void ShelfScrollBar::readArea() {
    const qreal size = area_ != nullptr ? std::clamp(area_->property("heightRatio").toReal(), 0.0, 1.0) : 0;
    const qreal position = area_ != nullptr ? area_->property("yPosition").toReal() : 0;
    // Both area signals end here; a call that finds nothing new stops before areaChanged.
    if (size == size_ && position == position_) return;
    size_ = size;
    position_ = position;
    // Only while the content does not fit.
    setVisible(size_ > 0 && size_ < 1);
    placeHandle();
    emit areaChanged();
}

void ShelfScrollBar::readMoving() {
    const bool moving = flickable_ != nullptr && flickable_->property("movingVertically").toBool();
    if (moving == moving_) return;
    moving_ = moving;
    lightHandle();
    emit stateChanged();
}

// With size 0.25, a position of -0.1 gives a handle of 0.15 at 0, and a position of 0.85 gives one
// of 0.15 at 0.85.
void ShelfScrollBar::placeHandle() {
    // A position beyond either end (the content pulled past it) shortens the handle there.
    const qreal size = std::clamp(size_ + std::min(0.0, position_), 0.0, 1.0 - position_);
    const qreal position = std::clamp(position_, 0.0, std::max(0.0, 1.0 - size));
    handle_->setY(position * height());
    handle_->setHeight(size * height());
}

void ShelfScrollBar::lightHandle() {
    handle_->setColour(pressed_ ? kHeldColour : kRestColour);
    const qreal target = active() ? kLitOpacity : 0;
    // A fade already bound for this target runs on; starting it again at each state change would
    // draw it out.
    if (fade_->endValue().isValid() && fade_->endValue().toReal() == target) return;
    fade_->stop();
    // From the opacity shown now, so a fade turned round halfway does not jump.
    fade_->setStartValue(handle_->opacity());
    fade_->setEndValue(target);
    fade_->start();
}

void ShelfScrollBar::setPressed(bool v) {
    if (v == pressed_) return;
    pressed_ = v;
    lightHandle();
    emit stateChanged();
}

void ShelfScrollBar::setHovered(bool v) {
    if (v == hovered_) return;
    hovered_ = v;
    lightHandle();
    emit stateChanged();
}

// Works by difference, so the content's origin and margins need not be known: 0.1 further, in a
// view 250 high with ratio 0.25, adds 0.1 * 250 / 0.25 = 100 to contentY.
void ShelfScrollBar::scrollTo(qreal position) {
    const qreal ratio = area_ != nullptr ? area_->property("heightRatio").toReal() : 0;
    if (flickable_ == nullptr || ratio <= 0) return;
    // The view's position is linear in its content's: one whole of it is the content with its
    // margins, the view's height over the part in view.
    const qreal now = area_->property("yPosition").toReal();
    const qreal contentY = flickable_->property("contentY").toReal();
    const qreal next = contentY + (position - now) * flickable_->height() / ratio;
    // One is added to both sides because qFuzzyCompare is no use near zero, where contentY often
    // stands.
    if (!qFuzzyCompare(next + 1, contentY + 1)) flickable_->setProperty("contentY", next);
}

void ShelfScrollBar::mousePressEvent(QMouseEvent* event) {
    // Held where it was pressed on the handle, else by its middle; the handle comes there.
    offset_ = positionAt(event->position().y()) - position_;
    // With the handle at 0.5 and 0.25 long, a press at 0.6 keeps offset 0.1; a press at 0.1 would
    // give -0.4, so the middle, 0.125, is taken.
    if (offset_ < 0 || offset_ > size_) offset_ = size_ / 2;
    setPressed(true);
    event->accept();
    // On the handle this aims at the present position and moves nothing; on the track it scrolls
    // at once.
    mouseMoveEvent(event);
}

void ShelfScrollBar::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!pressed_) return;
    // The clamp keeps a drag from pulling the content past its ends.
    scrollTo(std::clamp(positionAt(event->position().y()) - offset_, 0.0, std::max(0.0, 1.0 - size_)));
}

void ShelfScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    // The release's own point still counts, so it is scrolled to while pressed_ is set.
    mouseMoveEvent(event);
    offset_ = 0;
    setPressed(false);
}

// The grab was taken away, so there is no last point to scroll to.
void ShelfScrollBar::mouseUngrabEvent() {
    offset_ = 0;
    setPressed(false);
}

void ShelfScrollBar::hoverEnterEvent(QHoverEvent* event) {
    setHovered(true);
    event->accept();
}

void ShelfScrollBar::hoverLeaveEvent(QHoverEvent* event) {
    setHovered(false);
    event->accept();
}

void ShelfScrollBar::wheelEvent(QWheelEvent* event) {
    // The wheel over the bar scrolls the view beneath, as anywhere over the view.
    if (flickable_ == nullptr) {
        event->ignore();
        return;
    }
    const QPointF at = mapToItem(flickable_, event->position());
    // The position has to be in the flickable's coordinates, hence a new event; its constructor
    // takes no timestamp, so that is set after.
    QWheelEvent copy(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                     event->modifiers(), event->phase(), event->inverted(), event->source(),
                     event->pointingDevice());
    copy.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(flickable_, &copy);
    // A turn the view leaves alone, such as one at its end, may then go on to the items behind the
    // bar.
    event->setAccepted(copy.isAccepted());
}

void ShelfScrollBar::itemChange(ItemChange change, const ItemChangeData& value) {
    // A bar hidden (the content fits again) is neither under the pointer nor held.
    if (change == ItemVisibleHasChanged && !value.boolValue) {
        offset_ = 0;
        setPressed(false);
        setHovered(false);
    }
    QQuickItem::itemChange(change, value);
}

void ShelfScrollBar::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The handle's place and size are shares of the bar's height, so they are worked out again
    // with it.
    if (newGeometry.height() != oldGeometry.height()) placeHandle();
}

} // namespace tesk::desktop
