#pragma once
// One row of the shelf's grid: its capsules' tiles side by side across the row's width, made by
// the row itself for the shelf tab's root (CapsuleTile) and given their capsule and place by the
// row. A repeater per row (its delegate model, a context per tile) and four bindings of place and
// size on every tile cost each row of tiles more than the making of the tiles.
//
// The row only grows or shrinks at its end: a tile keeps its object while its place holds a
// capsule, and takes the capsule now there (a publication updates tiles in place).

#include "qml/context/ShelfTileHost.h"
#include "shelf/ShelfRowsModel.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class CapsuleTile;

class ShelfTileRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The row's capsules, left to right (at most the model's four to a row are shown).
    Q_PROPERTY(QList<tesk::desktop::ShelfTile> tiles READ tiles WRITE setTiles NOTIFY tilesChanged FINAL)
    // The shelf tab's root the tiles are made for (none: the row makes no tiles).
    Q_PROPERTY(tesk::desktop::ShelfTileHost* shelf READ shelf WRITE setShelf NOTIFY shelfChanged FINAL)
    // The gap between a row's places: each tile is a place wide and the row high.
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY layoutChanged FINAL)
    // The tiles made (one per capsule shown).
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    explicit ShelfTileRow(QQuickItem* parent = nullptr);

    const QList<ShelfTile>& tiles() const { return tiles_; }
    void setTiles(const QList<ShelfTile>& v);
    ShelfTileHost* shelf() const { return shelf_; }
    void setShelf(ShelfTileHost* v);
    qreal spacing() const { return spacing_; }
    void setSpacing(qreal v);
    int count() const { return static_cast<int>(made_.size()); }

    // The tile at that place, or nullptr.
    Q_INVOKABLE QQuickItem* itemAt(int index) const;

signals:
    void tilesChanged();
    void shelfChanged();
    void layoutChanged();
    void countChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // Makes or drops tiles so that there is one per capsule shown, and gives each its capsule.
    void sync();
    // A tile's width: the row's width less the gaps, shared by the places.
    qreal placeWidth() const;
    void place();
    CapsuleTile* make(const ShelfTile& capsule, int index);
    // Drops every tile made (they were made for a shelf that is no longer the row's).
    void dropMade();

    QList<ShelfTile> tiles_;
    QPointer<ShelfTileHost> shelf_;
    qreal spacing_ = 6;
    QList<QPointer<CapsuleTile>> made_;
};

} // namespace tesk::desktop
