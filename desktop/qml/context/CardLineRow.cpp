#include "CardLineRow.h"

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

CardLineRow::CardLineRow(QQuickItem* parent) : QQuickItem(parent) {}

void CardLineRow::setGap(qreal v) {
    set(gap_, v);
}
void CardLineRow::setSpacing(qreal v) {
    set(spacing_, v);
}
void CardLineRow::setReservedWidth(qreal v) {
    set(reservedWidth_, v);
}
void CardLineRow::setReservedHeight(qreal v) {
    set(reservedHeight_, v);
}

void CardLineRow::componentComplete() {
    QQuickItem::componentComplete();
    completed_ = true;
    const QList<QQuickItem*> children = childItems();
    for (QQuickItem* child : children)
        follow(child);
    layOut();
}

void CardLineRow::follow(QQuickItem* child) {
    // The line is sized by the row and asks for its room; an end item sizes itself and shows or
    // hides. Each is followed once however often it is announced, for what it can change, since
    // every row of every card connects to its few children.
    const bool isLine = !childItems().isEmpty() && childItems().constFirst() == child;
    if (isLine) {
        connect(child, &QQuickItem::implicitWidthChanged, this, &CardLineRow::layOut, Qt::UniqueConnection);
        connect(child, &QQuickItem::implicitHeightChanged, this, &CardLineRow::layOut, Qt::UniqueConnection);
    } else {
        connect(child, &QQuickItem::widthChanged, this, &CardLineRow::layOut, Qt::UniqueConnection);
        connect(child, &QQuickItem::heightChanged, this, &CardLineRow::layOut, Qt::UniqueConnection);
        connect(child, &QQuickItem::visibleChanged, this, &CardLineRow::layOut, Qt::UniqueConnection);
    }
}

void CardLineRow::unfollow(QQuickItem* child) {
    disconnect(child, nullptr, this, nullptr);
}

void CardLineRow::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (!completed_) return;
    if (change == ItemChildAddedChange) {
        follow(value.item);
        layOut();
    } else if (change == ItemChildRemovedChange) {
        unfollow(value.item);
        layOut();
    } else if (change == ItemVisibleHasChanged) {
        layOut();
    }
}

void CardLineRow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) layOut();
}

void CardLineRow::layOut() {
    if (!completed_ || laying_) return;
    // A row out of sight (its card's tab hidden, or the row itself) keeps its places: its items
    // read as hidden then, though the card shows them, and it lays them out again once shown.
    if (!isVisible()) return;
    laying_ = true;
    const QList<QQuickItem*> children = childItems();
    QQuickItem* line = children.value(0);
    qreal endWidth = 0;
    qreal endHeight = 0;
    int shown = 0;
    for (qsizetype i = 1; i < children.size(); ++i) {
        const QQuickItem* end = children[i];
        if (!end->isVisible()) continue;
        endWidth += (shown > 0 ? spacing_ : 0) + end->width();
        endHeight = std::max(endHeight, end->height());
        ++shown;
    }
    if (shown == 0) {
        endWidth = reservedWidth_;
        endHeight = reservedHeight_;
    }
    setImplicitHeight(std::max(line ? line->implicitHeight() : 0, endHeight));
    const qreal h = height();
    if (line) {
        line->setPosition(QPointF(0, 0));
        line->setSize(QSizeF(std::min(line->implicitWidth(),
                                      std::max<qreal>(0, width() - (endWidth > 0 ? endWidth + gap_ : 0))),
                             h));
    }
    // The end is one block against the right edge, centred on whole pixels as a centred anchor
    // is; its items stand at its top, in their order.
    qreal x = width() - endWidth;
    const qreal y = std::round((h - endHeight) / 2);
    for (qsizetype i = 1; i < children.size(); ++i) {
        QQuickItem* end = children[i];
        if (!end->isVisible()) continue;
        end->setPosition(QPointF(x, y));
        x += end->width() + spacing_;
    }
    laying_ = false;
}

} // namespace tesk::desktop
