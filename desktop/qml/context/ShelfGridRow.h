#pragma once
// One row of the shelf's grouped grid, the list's delegate: a group's header, the hint of an
// empty group or a row of tiles, with the place the grid gives each (the gap before the row, the
// card's margin after a group's last row, the side margins). The row takes its fields from the
// rows model (ShelfRowsModel's roles) and makes its parts with the grid's one kit the first
// time it is of their kind, keeping them hidden while it is not. As a QML item with
// a dozen properties and the bindings that place it, each row cost more than its tiles.

#include "qml/context/IconTable.h"
#include "qml/context/ShelfTileHost.h"
#include "shelf/ShelfRowsModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class ShelfTileRow;

// What every row of the grid is made from and placed by, declared once by the grid.
class ShelfGridKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The parts a row makes when it first is of their kind: the hint of an empty group from
    // `hint`, given the row (`row`); the group headers (ShelfGroupHeader) and the tiles
    // (CapsuleTile, see ShelfTileRow) are the shelf's own, made for `shelf`, the tab's root.
    Q_PROPERTY(QQmlComponent* hint MEMBER hint_ NOTIFY changed FINAL)
    Q_PROPERTY(tesk::desktop::ShelfTileHost* shelf MEMBER shelf_ NOTIFY changed FINAL)
    // The grid's margin on either side, the gap before a row that is no header, the gap between
    // tiles and a tile's height.
    Q_PROPERTY(qreal sideMargin MEMBER sideMargin_ NOTIFY changed FINAL)
    Q_PROPERTY(qreal rowSpacing MEMBER rowSpacing_ NOTIFY changed FINAL)
    Q_PROPERTY(qreal columnSpacing MEMBER columnSpacing_ NOTIFY changed FINAL)
    Q_PROPERTY(qreal tileHeight MEMBER tileHeight_ NOTIFY changed FINAL)
    // The icons of a header's toggle (its group expanded or collapsed) and of its menu button:
    // the built-in chevrons and "more" unless the view gives others.
    Q_PROPERTY(QString expandedIcon MEMBER expandedIcon_ NOTIFY iconsChanged FINAL)
    Q_PROPERTY(QString collapsedIcon MEMBER collapsedIcon_ NOTIFY iconsChanged FINAL)
    Q_PROPERTY(QString menuIcon MEMBER menuIcon_ NOTIFY iconsChanged FINAL)

public:
    using QObject::QObject;

    QQmlComponent* hint() const { return hint_; }
    ShelfTileHost* shelf() const { return shelf_; }
    qreal sideMargin() const { return sideMargin_; }
    qreal rowSpacing() const { return rowSpacing_; }
    qreal columnSpacing() const { return columnSpacing_; }
    qreal tileHeight() const { return tileHeight_; }
    QString expandedIcon() const { return expandedIcon_; }
    QString collapsedIcon() const { return collapsedIcon_; }
    QString menuIcon() const { return menuIcon_; }

signals:
    void changed();
    void iconsChanged();
    // The designer clicked the toggle of that group's header (one made by the rows).
    void groupToggleRequested(const QString& groupId);

private:
    QQmlComponent* hint_ = nullptr;
    ShelfTileHost* shelf_ = nullptr;
    qreal sideMargin_ = 10;
    qreal rowSpacing_ = 8;
    qreal columnSpacing_ = 6;
    qreal tileHeight_ = 92;
    QString expandedIcon_ = icons::builtInPath(u"chevronDown");
    QString collapsedIcon_ = icons::builtInPath(u"chevronRight");
    QString menuIcon_ = icons::builtInPath(u"more");
};

class ShelfGridRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The row's fields, given whole (ShelfRowsModel's `fields` role) and read one by one.
    Q_PROPERTY(tesk::desktop::ShelfRow fields READ fields WRITE setFields NOTIFY rowChanged REQUIRED FINAL)
    Q_PROPERTY(QString kind READ kind NOTIFY kindChanged FINAL)
    Q_PROPERTY(QString groupId READ groupId NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString groupName READ groupName NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(bool expanded READ expanded NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(bool first READ first NOTIFY placeChanged FINAL)
    Q_PROPERTY(bool last READ last NOTIFY placeChanged FINAL)
    Q_PROPERTY(QList<tesk::desktop::ShelfTile> tiles READ tiles NOTIFY tilesChanged FINAL)
    Q_PROPERTY(tesk::desktop::ShelfGridKit* kit READ kit WRITE setKit NOTIFY kitChanged FINAL)
    // The gap above the row's content (a header's includes the line between cards), and the
    // content's width inside the side margins.
    Q_PROPERTY(qreal lead READ lead NOTIFY placeChanged FINAL)
    Q_PROPERTY(qreal innerWidth READ innerWidth NOTIFY innerWidthChanged FINAL)
    // The parts made so far (null until the row is first of their kind).
    Q_PROPERTY(QQuickItem* header READ header NOTIFY partsChanged FINAL)
    Q_PROPERTY(QQuickItem* hint READ hint NOTIFY partsChanged FINAL)
    Q_PROPERTY(QQuickItem* tileRow READ tileRow NOTIFY partsChanged FINAL)

public:
    explicit ShelfGridRow(QQuickItem* parent = nullptr);

    ShelfRow fields() const {
        return {kind_, groupId_, groupName_, expanded_, groupCount_, first_, last_, tiles_};
    }
    void setFields(const ShelfRow& v);
    QString kind() const { return kind_; }
    QString groupId() const { return groupId_; }
    QString groupName() const { return groupName_; }
    bool expanded() const { return expanded_; }
    int groupCount() const { return groupCount_; }
    bool first() const { return first_; }
    bool last() const { return last_; }
    const QList<ShelfTile>& tiles() const { return tiles_; }
    ShelfGridKit* kit() const { return kit_; }
    void setKit(ShelfGridKit* v);

    qreal lead() const;
    qreal innerWidth() const;
    QQuickItem* header() const { return header_; }
    QQuickItem* hint() const { return hint_; }
    QQuickItem* tileRow() const;

signals:
    void rowChanged();
    void kindChanged();
    void fieldsChanged();
    void placeChanged();
    void tilesChanged();
    void kitChanged();
    void innerWidthChanged();
    void partsChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // The fields change only together, through setFields, each announcing its own change.
    template <typename T> void setField(T& field, const T& value) {
        if (field == value) return;
        field = value;
        emit fieldsChanged();
    }
    void setKind(const QString& v);
    void setFirst(bool v);
    void setLast(bool v);
    void setTiles(const QList<ShelfTile>& v);
    // Makes the part the row's kind needs the first time, and gives the tiles their capsules.
    void makeParts();
    QQuickItem* makePart(QQmlComponent* component);
    // The row's height and its tiles' place from its kind, its place and its parts.
    void relayout();

    QString kind_;
    QString groupId_;
    QString groupName_;
    bool expanded_ = false;
    int groupCount_ = 0;
    bool first_ = false;
    bool last_ = false;
    QList<ShelfTile> tiles_;
    QPointer<ShelfGridKit> kit_;
    QPointer<QQuickItem> header_;
    QPointer<QQuickItem> hint_;
    QPointer<ShelfTileRow> tileRow_;
};

} // namespace tesk::desktop
