/*
 * Fills a row with capsule tiles, at most ShelfRowsModel::kColumns of them, laid out left to right
 * at equal widths. A new tile list, a new shelf and the item's completion all lead to sync(),
 * which hands new capsules to the tiles already made, drops the surplus and makes what is lacking.
 * Changes of spacing or size go to place(), which moves and resizes the tiles without making any.
 */
#include "qml/context/ShelfTileRow.h"

#include "qml/context/CapsuleTile.h"

#include <algorithm>

namespace tesk::desktop {

ShelfTileRow::ShelfTileRow(QQuickItem* parent) : QQuickItem(parent) {}

void ShelfTileRow::setTiles(const QList<ShelfTile>& v) {
    if (v == tiles_) return;
    tiles_ = v;
    emit tilesChanged();
    sync();
}

void ShelfTileRow::setShelf(ShelfTileHost* v) {
    if (v == shelf_) return;
    // A tile is made for one shelf, so none is reused: with made_ emptied, sync() makes them all
    // for the new one.
    dropMade();
    shelf_ = v;
    emit shelfChanged();
    sync();
}

void ShelfTileRow::dropMade() {
    // Tiles made for another shelf are not the shelf's tiles any more.
    const bool had = !made_.isEmpty();
    for (const QPointer<CapsuleTile>& t : std::as_const(made_))
        if (t != nullptr) {
            t->setParentItem(nullptr);
            t->deleteLater();
        }
    made_.clear();
    if (had) emit countChanged();
}

void ShelfTileRow::setSpacing(qreal v) {
    if (v == spacing_) return;
    spacing_ = v;
    emit layoutChanged();
    place();
}

QQuickItem* ShelfTileRow::itemAt(int index) const {
    return index >= 0 && index < made_.size() ? made_[index].data() : nullptr;
}

void ShelfTileRow::componentComplete() {
    QQuickItem::componentComplete();
    // Until now sync() returned at once, so the setters only stored their values; the first tiles
    // are made here.
    sync();
}

void ShelfTileRow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) place();
}

CapsuleTile* ShelfTileRow::make(const ShelfTile& capsule, int index) {
    const qreal w = placeWidth();
    return CapsuleTile::make(shelf_, this, capsule,
                             QRectF(QPointF(index * (w + spacing_), 0), QSizeF(w, height())));
}

void ShelfTileRow::sync() {
    if (!isComponentComplete()) return;
    const int wanted =
        shelf_ != nullptr ? std::min<int>(static_cast<int>(tiles_.size()), ShelfRowsModel::kColumns) : 0;
    const int before = count();
    // Taken from the end, so the tiles that stay keep their index and place.
    while (made_.size() > wanted) {
        // Out of the scene at once, the object gone with the next turn of the loop (as a
        // repeater drops its items).
        if (CapsuleTile* t = made_.takeLast().data(); t != nullptr) {
            t->setParentItem(nullptr);
            t->deleteLater();
        }
    }
    for (int i = 0; i < wanted; ++i) {
        if (i < made_.size()) {
            if (made_[i] != nullptr) made_[i]->setCapsule(tiles_[i]);
            continue;
        }
        made_.append(make(tiles_[i], i));
    }
    if (count() != before) emit countChanged();
}

qreal ShelfTileRow::placeWidth() const {
    // Divided by the full column count even in a short row, so columns line up: 4 columns, width
    // 430 and spacing 10 give (430 - 30) / 4 = 100.
    return (width() - (ShelfRowsModel::kColumns - 1) * spacing_) / ShelfRowsModel::kColumns;
}

void ShelfTileRow::place() {
    if (made_.isEmpty()) return;
    const qreal w = placeWidth();
    for (int i = 0; i < made_.size(); ++i) {
        if (made_[i] == nullptr) continue;
        made_[i]->setPosition(QPointF(i * (w + spacing_), 0));
        made_[i]->setSize(QSizeF(w, height()));
    }
}

} // namespace tesk::desktop
