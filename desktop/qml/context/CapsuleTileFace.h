#pragma once
// A shelf tile's face painted as one item: the icon box in its state's colours, the tinted disc
// with the capsule's icon, the source, parameter and shortcut badges and the elided name under
// the box. A shelf makes a tile per capsule in view at its first frame; as a dozen items, their
// bindings and nodes each tile cost more than the painting of all of it. The face also takes the
// pointer (hover, press, click, the drag of sort mode), handing its clicks and drags to the shelf
// tab's root, and follows the shelf's tile state (sort mode, the drag, the drop target, the
// badges' icons) from that root by itself, for the same reason: an item and a dozen bindings per
// tile were most of its making.
// The shelf's tile (CapsuleTile) is this item with what the shelf gives it on top.

#include "AssistiveNaming.h"
#include "PaintedFace.h"
#include "shelf/ShelfRowsModel.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class ShelfTileHost;

class CapsuleTileFace : public PaintedFace, public AssistiveNaming {
    Q_OBJECT
    QML_ELEMENT
    // What the tile shows of its capsule, with the defaults already applied, and what the views
    // read of it: set once per capsule, so that a tile binds none of these one by one.
    Q_PROPERTY(tesk::desktop::ShelfTile capsule READ capsule WRITE setCapsule NOTIFY capsuleChanged FINAL)
    // The capsule's published record whole (read through, never copied at creation).
    Q_PROPERTY(QVariantMap capsuleData READ capsuleData NOTIFY capsuleChanged FINAL)
    Q_PROPERTY(QString capsuleId READ capsuleId NOTIFY capsuleChanged FINAL)
    Q_PROPERTY(QString labelText READ labelText NOTIFY capsuleChanged FINAL)
    // The capsule's accent as text ("#2563EB" when it has none); an unreadable one draws in the
    // theme's accent.
    Q_PROPERTY(QString accentHex READ accentHex NOTIFY capsuleChanged FINAL)
    Q_PROPERTY(QString iconName READ iconName NOTIFY capsuleChanged FINAL)
    Q_PROPERTY(QString groupIdText READ groupIdText NOTIFY capsuleChanged FINAL)
    Q_PROPERTY(int orderIndex READ orderIndex NOTIFY capsuleChanged FINAL)
    Q_PROPERTY(int groupTotal READ groupTotal NOTIFY capsuleChanged FINAL)
    Q_PROPERTY(bool transpiled READ transpiled NOTIFY capsuleChanged FINAL)
    Q_PROPERTY(bool hasParams READ hasParams NOTIFY capsuleChanged FINAL)
    Q_PROPERTY(bool promptOnClick READ promptOnClick NOTIFY capsuleChanged FINAL)
    Q_PROPERTY(bool hasShortcut READ hasShortcut NOTIFY capsuleChanged FINAL)
    // The icon's path data on the 24 × 24 grid (a name already looked up, or the capsule's own).
    Q_PROPERTY(QString iconPath READ iconPath WRITE setIconPath NOTIFY iconPathChanged FINAL)
    // The icon alone fades while it is being drawn.
    Q_PROPERTY(qreal iconOpacity READ iconOpacity WRITE setIconOpacity NOTIFY iconOpacityChanged FINAL)
    // The paths of the source badge's and the shortcut badge's icons.
    Q_PROPERTY(
        QString sourceIconPath READ sourceIconPath WRITE setSourceIconPath NOTIFY sourceIconPathChanged FINAL)
    Q_PROPERTY(QString shortcutIconPath READ shortcutIconPath WRITE setShortcutIconPath NOTIFY
                   shortcutIconPathChanged FINAL)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged FINAL)
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY pressedChanged FINAL)
    Q_PROPERTY(bool sortMode READ sortMode WRITE setSortMode NOTIFY sortModeChanged FINAL)
    Q_PROPERTY(bool isDropTarget READ isDropTarget WRITE setIsDropTarget NOTIFY isDropTargetChanged FINAL)
    // What the parameter badge says ("Alt", or "调参" when a click asks for the parameters), ""
    // while none is drawn; whether the shortcut badge is drawn.
    Q_PROPERTY(QString paramBadge READ paramBadge NOTIFY badgesChanged FINAL)
    Q_PROPERTY(bool shortcutBadge READ shortcutBadge NOTIFY badgesChanged FINAL)
    // Where the icon box ends, for what is placed over it.
    Q_PROPERTY(qreal iconBoxHeight READ iconBoxHeight CONSTANT FINAL)
    // What the face follows of the shelf tab's root: whether a tile is being dragged, and
    // whether it is this one (drawn faded).
    Q_PROPERTY(bool dragActive READ dragActive NOTIFY dragStateChanged FINAL)
    Q_PROPERTY(bool isBeingDragged READ isBeingDragged NOTIFY dragStateChanged FINAL)
    // Whether the capsule's icon is being drawn (its icon pulses; whole again once it ends).
    Q_PROPERTY(bool isIconGenerating READ isIconGenerating WRITE setIsIconGenerating NOTIFY
                   isIconGeneratingChanged FINAL)
    // Whether the tile needs what only some moments show (sort marks, the pulse, the tooltip).
    Q_PROPERTY(bool extrasWanted READ extrasWanted NOTIFY extrasWantedChanged FINAL)
    // Whether the press under way has become a drag (sort mode, left button, past 7 pixels).
    Q_PROPERTY(bool didDrag READ didDrag NOTIFY didDragChanged FINAL)

public:
    explicit CapsuleTileFace(QQuickItem* parent = nullptr);
    ~CapsuleTileFace() override;

    const ShelfTile& capsule() const { return capsule_; }
    void setCapsule(const ShelfTile& v);
    QVariantMap capsuleData() const { return capsule_.record; }
    QString capsuleId() const { return capsule_.id; }
    QString labelText() const { return capsule_.label; }
    QString accentHex() const { return capsule_.accent; }
    QString iconName() const { return capsule_.iconKey; }
    QString groupIdText() const { return capsule_.groupId; }
    int orderIndex() const { return capsule_.orderIndex; }
    int groupTotal() const { return capsule_.groupTotal; }
    bool transpiled() const { return capsule_.transpiled; }
    bool hasParams() const { return capsule_.hasParams; }
    bool promptOnClick() const { return capsule_.promptOnClick; }
    bool hasShortcut() const { return !capsule_.shortcut.isEmpty(); }
    QString iconPath() const { return iconPath_; }
    void setIconPath(const QString& v);
    qreal iconOpacity() const { return iconOpacity_; }
    void setIconOpacity(qreal v);
    QString sourceIconPath() const { return sourceIconPath_; }
    void setSourceIconPath(const QString& v);
    QString shortcutIconPath() const { return shortcutIconPath_; }
    void setShortcutIconPath(const QString& v);
    bool hovered() const { return hovered_; }
    void setHovered(bool v);
    bool pressed() const { return pressed_; }
    void setPressed(bool v);
    bool sortMode() const { return sortMode_; }
    void setSortMode(bool v);
    bool isDropTarget() const { return dropTarget_; }
    void setIsDropTarget(bool v);
    QString paramBadge() const;
    bool shortcutBadge() const { return hasShortcut() && !sortMode_; }
    static constexpr qreal iconBoxHeight() { return 68; }
    bool dragActive() const { return dragActive_; }
    bool isBeingDragged() const { return beingDragged_; }
    bool isIconGenerating() const { return iconGenerating_; }
    void setIsIconGenerating(bool v);
    bool extrasWanted() const { return sortMode_ || iconGenerating_ || hovered_; }
    bool didDrag() const { return didDrag_; }

    // How far (across plus down) a left press in sort mode moves before it is a drag.
    static constexpr qreal kDragDistance = 7;

    void paint(QPainter* painter) override;

    // Reads the shelf tab's root's state again: the root calls it on each face it has
    // registered when that state changes, rather than each face connecting to each of its
    // signals (a dozen connections per tile at every window's start).
    virtual void readHost();

signals:
    void capsuleChanged();
    void iconPathChanged();
    void iconOpacityChanged();
    void sourceIconPathChanged();
    void shortcutIconPathChanged();
    void hoveredChanged();
    void pressedChanged();
    void sortModeChanged();
    void isDropTargetChanged();
    void badgesChanged();
    void dragStateChanged();
    void isIconGeneratingChanged();
    void extrasWantedChanged();
    void didDragChanged();

protected:
    // The shelf tab's root the face follows and hands its gestures to (null: none, or gone),
    // given by the shelf's tile (CapsuleTile). The root hears, at the pointer's place in the
    // tile, a click (released over the tile, not after a drag) of either button with the keys
    // held; in sort mode a drag's start, its moves while the shelf drags, its drop, and its loss
    // (the press taken away).
    ShelfTileHost* host() const { return host_; }
    // Follows another root: the old one no longer tells the face of its state, the new one does
    // once the face is complete.
    void setHost(ShelfTileHost* v);

    void componentComplete() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // The tile is a button named by its capsule for assistive tools (it has no text item of its
    // own), named only when they run or ask: made for every tile at a first frame, the naming
    // would cost each tile a sixth of its making.
    QString spokenName() const override { return capsule_.label; }

    template <typename T> bool assign(T& field, const T& value, void (CapsuleTileFace::*changed)());
    // Follows the shelf tab's root, which calls readHost at its state's changes and hears the
    // gestures from the face itself.
    void followHost();
    // The drag state, drop target and cursor from the root's state last read and the capsule.
    void updateDragState();
    void updateCursor();
    void setDidDrag(bool v);

    // Cleared by the root as it goes, before its tiles do.
    friend class ShelfTileHost;
    ShelfTileHost* host_ = nullptr;

    ShelfTile capsule_;
    QColor accent_;
    QString iconPath_;
    QString sourceIconPath_;
    QString shortcutIconPath_;
    qreal iconOpacity_ = 1;
    bool hovered_ = false;
    bool pressed_ = false;
    bool sortMode_ = false;
    bool dropTarget_ = false;
    bool dragActive_ = false;
    bool beingDragged_ = false;
    bool iconGenerating_ = false;
    bool didDrag_ = false;
    QPointF pressStart_;
};

} // namespace tesk::desktop
