#include "qml/context/ShelfScrollArea.h"

#include "qml/context/ShelfScrollBar.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

namespace tesk::desktop {

ShelfScrollArea::ShelfScrollArea(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemIsFocusScope);
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setCursor(Qt::ArrowCursor);
}

QQuickItem* ShelfScrollArea::verticalBar() const {
    return bar_;
}

void ShelfScrollArea::setContentItem(QQuickItem* v) {
    if (v == content_) return;
    content_ = v;
    if (v != nullptr && v->parentItem() != this) v->setParentItem(this);
    attachBar();
    emit contentItemChanged();
}

void ShelfScrollArea::componentComplete() {
    QQuickItem::componentComplete();
    attachBar();
}

void ShelfScrollArea::attachBar() {
    if (!isComponentComplete()) return;
    if (bar_ == nullptr) bar_ = new ShelfScrollBar(this);
    // In front of the content, which would otherwise take the bar's pointer.
    if (content_ != nullptr) bar_->stackAfter(content_);
    bar_->setFlickable(content_);
}

bool ShelfScrollArea::childMouseEventFilter(QQuickItem* item, QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
        touched_ = true;
        return false;
    case QEvent::TouchEnd:
        touched_ = false;
        return false;
    case QEvent::MouseButtonPress:
        // A mouse's own press reaches what is under it; one made from a touch reaches the
        // flickable only while a touch is under way.
        if (static_cast<QMouseEvent*>(event)->source() == Qt::MouseEventNotSynthesized) {
            touched_ = false;
            return false;
        }
        return !touched_ && item == content_;
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // The mouse never drags the content.
        if (static_cast<QMouseEvent*>(event)->source() == Qt::MouseEventNotSynthesized)
            return item == content_;
        return false;
    default:
        return false;
    }
}

void ShelfScrollArea::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ShelfScrollArea::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void ShelfScrollArea::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void ShelfScrollArea::wheelEvent(QWheelEvent* event) {
    event->accept();
}

} // namespace tesk::desktop
