#pragma once
// A tile of the shelf tab: its painted face (CapsuleTileFace) with what the shelf gives it beside
// its capsule: the layout and the page it sits in, its icon looked up in the shelf's table,
// whether that icon is being drawn, its tooltip's words, and what only some moments show
// (CapsuleTileExtras: sort marks and steps, the drawing pulse, the tooltip), made over the face
// while they are wanted. A type of C++, so that the grid makes a tile as an object of its own:
// as a QML type around the face, with its bindings, its functions and a component, a tile cost
// the window more than the face's own making.

#include "qml/context/CapsuleTileFace.h"
#include "qml/context/ShelfTileHost.h"

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class CapsuleTile : public CapsuleTileFace {
    Q_OBJECT
    QML_ELEMENT
    // The shelf tab's root: the face follows its sort and drag state, the tile its icon table,
    // the icons being drawn and the extras' component.
    Q_PROPERTY(tesk::desktop::ShelfTileHost* shelfRoot READ shelfRoot WRITE setShelfRoot NOTIFY
                   shelfRootChanged REQUIRED FINAL)
    // Where the tile sits ("vertical" or "paged", and the page of the paged layout, -1 else):
    // the drag searches only the tiles of the layout shown.
    Q_PROPERTY(QString layoutMode READ layoutMode WRITE setLayoutMode NOTIFY layoutModeChanged FINAL)
    Q_PROPERTY(int pageIndex READ pageIndex WRITE setPageIndex NOTIFY pageIndexChanged FINAL)
    // No tooltip while the layout around it moves.
    Q_PROPERTY(bool suppressTooltip READ suppressTooltip WRITE setSuppressTooltip NOTIFY
                   suppressTooltipChanged FINAL)
    // What is made over the face while it is wanted (null otherwise).
    Q_PROPERTY(QQuickItem* extras READ extras NOTIFY extrasChanged FINAL)
    // The tooltip's words: the name with its position and the sorting help in sort mode, else
    // the name, the description, how a click runs it, its shortcut, its last run's time and
    // whether its icon is being drawn, one to a line. A property, so that a tooltip showing
    // follows the capsule, the sorting and the drawing; announced only when one of those
    // changed, not at the shelf's other changes (the drag's target at each move of a sort drag).
    Q_PROPERTY(QString tooltipText READ tooltipText NOTIFY tooltipTextChanged FINAL)

public:
    explicit CapsuleTile(QQuickItem* parent = nullptr);
    ~CapsuleTile() override;

    // A tile of the grid, made and completed in its place with its capsule, as the shelf's
    // QML would make one.
    static CapsuleTile* make(ShelfTileHost* shelf, QQuickItem* parent, const ShelfTile& capsule,
                             const QRectF& place);

    ShelfTileHost* shelfRoot() const { return host(); }
    void setShelfRoot(ShelfTileHost* v);
    QString layoutMode() const { return layoutMode_; }
    void setLayoutMode(const QString& v);
    int pageIndex() const { return pageIndex_; }
    void setPageIndex(int v);
    bool suppressTooltip() const { return suppressTooltip_; }
    void setSuppressTooltip(bool v);
    QQuickItem* extras() const { return extras_; }
    QString tooltipText() const;

    void readHost() override;

signals:
    void shelfRootChanged();
    void layoutModeChanged();
    void pageIndexChanged();
    void suppressTooltipChanged();
    void extrasChanged();
    void tooltipTextChanged();

protected:
    void componentComplete() override;

private:
    // The icon (the capsule's own drawing, else its name looked up in the shelf's table) and
    // whether it is being drawn, from the capsule and the shelf; and the tooltip's words
    // announced when what they are made of changed.
    void readShelf();
    void updateExtras();

    // What the tooltip's words are made of, as last announced.
    struct TooltipSource {
        QString label;
        QString desc;
        QString shortcut;
        int orderIndex = 0;
        int groupTotal = 0;
        double lastEngineMs = 0;
        bool hasParams = false;
        bool promptOnClick = false;
        bool sortMode = false;
        bool iconGenerating = false;
        bool operator==(const TooltipSource&) const = default;
    };
    TooltipSource tooltipSource() const;

    TooltipSource tooltipRead_;
    QString layoutMode_ = QStringLiteral("vertical");
    int pageIndex_ = -1;
    bool suppressTooltip_ = false;
    QPointer<QQuickItem> extras_;
};

} // namespace tesk::desktop
