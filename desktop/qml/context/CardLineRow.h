#pragma once
// One row of a feed card with a line on the left and a few items at its end: the title with the
// save button and the marks after it, the meta line with the copy and expand buttons. The first
// child is the line; it takes what the end items leave (no wider than it asks for) and the row's
// height. The other children are the end items, laid out in their order against the right edge,
// each centred on the row's height. Every card on screen is made at once when a thread opens,
// and a row placed by bindings cost an item for the end, its anchors and a binding for each size.
//
// The row asks for the height of its tallest part; a row whose end items are not made yet can
// keep their room (`reservedWidth` × `reservedHeight`), so that it does not move once they are.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class CardLineRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Between the line and the end items, and between two end items.
    Q_PROPERTY(qreal gap READ gap WRITE setGap NOTIFY layoutChanged FINAL)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY layoutChanged FINAL)
    // The room kept at the end while no end item is shown.
    Q_PROPERTY(qreal reservedWidth READ reservedWidth WRITE setReservedWidth NOTIFY layoutChanged FINAL)
    Q_PROPERTY(qreal reservedHeight READ reservedHeight WRITE setReservedHeight NOTIFY layoutChanged FINAL)

public:
    explicit CardLineRow(QQuickItem* parent = nullptr);

    qreal gap() const { return gap_; }
    void setGap(qreal v);
    qreal spacing() const { return spacing_; }
    void setSpacing(qreal v);
    qreal reservedWidth() const { return reservedWidth_; }
    void setReservedWidth(qreal v);
    qreal reservedHeight() const { return reservedHeight_; }
    void setReservedHeight(qreal v);

signals:
    void layoutChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    template <typename T> void set(T& member, const T& value) {
        if (member == value) return;
        member = value;
        layOut();
        emit layoutChanged();
    }
    void follow(QQuickItem* child);
    void unfollow(QQuickItem* child);
    void layOut();

    qreal gap_ = 6;
    qreal spacing_ = 6;
    qreal reservedWidth_ = 0;
    qreal reservedHeight_ = 0;
    bool completed_ = false;
    // Set while the row sizes and places its children: what that changes in them is its own.
    bool laying_ = false;
};

} // namespace tesk::desktop
