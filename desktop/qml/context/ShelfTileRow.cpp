#include "qml/context/ShelfTileRow.h"

#include "qml/context/CapsuleTile.h"
#include "qml/context/CapsuleTileFace.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlinfo.h>

#include <algorithm>

namespace tesk::desktop {

ShelfTileRow::ShelfTileRow(QQuickItem* parent) : QQuickItem(parent) {}

void ShelfTileRow::setTiles(const QList<ShelfTile>& v) {
    if (v == tiles_) return;
    tiles_ = v;
    emit tilesChanged();
    sync();
}

void ShelfTileRow::setTile(QQmlComponent* v) {
    if (v == component_) return;
    dropMade();
    component_ = v;
    emit tileChanged();
    sync();
}

void ShelfTileRow::setShelf(ShelfTileHost* v) {
    if (v == shelf_) return;
    dropMade();
    shelf_ = v;
    emit tileChanged();
    sync();
}

void ShelfTileRow::dropMade() {
    // Tiles made from another component or for another shelf are not the shelf's tiles any more.
    const bool had = !made_.isEmpty();
    for (const QPointer<CapsuleTileFace>& t : std::as_const(made_))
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
    sync();
}

void ShelfTileRow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) place();
}

CapsuleTileFace* ShelfTileRow::make(const ShelfTile& capsule, int index) {
    const qreal w = placeWidth();
    const QPointF at(index * (w + spacing_), 0);
    if (component_ == nullptr)
        return CapsuleTile::make(shelf_, this, capsule, QRectF(at, QSizeF(w, height())));
    QQmlContext* context = component_->creationContext();
    if (context == nullptr) context = qmlContext(this);
    QObject* object = component_->beginCreate(context);
    auto* face = qobject_cast<CapsuleTileFace*>(object);
    if (face == nullptr) {
        if (object != nullptr) {
            component_->completeCreate();
            delete object;
        }
        qmlWarning(this) << "a shelf tile could not be made: " << component_->errorString();
        return nullptr;
    }
    // The capsule and the place before the tile completes, so that it registers with the
    // shelf and is first drawn as what it shows.
    face->setParent(this);
    face->setParentItem(this);
    face->setCapsule(capsule);
    face->setPosition(at);
    face->setSize(QSizeF(w, height()));
    component_->completeCreate();
    return face;
}

void ShelfTileRow::sync() {
    if (!isComponentComplete()) return;
    const int wanted = component_ != nullptr || shelf_ != nullptr
                           ? std::min<int>(static_cast<int>(tiles_.size()), ShelfRowsModel::kColumns)
                           : 0;
    const int before = count();
    while (made_.size() > wanted) {
        // Out of the scene at once, the object gone with the next turn of the loop (as a
        // repeater drops its items).
        if (CapsuleTileFace* t = made_.takeLast().data(); t != nullptr) {
            t->setParentItem(nullptr);
            t->deleteLater();
        }
    }
    for (int i = 0; i < wanted; ++i) {
        if (i < made_.size()) {
            if (made_[i] != nullptr) made_[i]->setCapsule(tiles_[i]);
            continue;
        }
        CapsuleTileFace* t = make(tiles_[i], i);
        if (t == nullptr) break;
        made_.append(t);
    }
    if (count() != before) emit countChanged();
}

qreal ShelfTileRow::placeWidth() const {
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
