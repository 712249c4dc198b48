#pragma once
// The shelf tab's root as a type of C++: the state its parts share (what the tiles follow of a
// drag and sort mode, the search, the capsule or group each modal works on, the drag's source
// and pointer) and the helpers that only read or reset it. The tab's view derives from it and
// keeps what reaches its own items. Declared here rather than in the view, so that a window's
// start builds no type of its own for thirty properties: a tile reads them typed, and compiled
// ahead, through this type.

#include "qml/context/CapsuleTileFace.h"
#include "shelf/ShelfRowsModel.h"

#include <QHash>
#include <QJSValue>
#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class TeskController;

class ShelfTileHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // Whether the shelf shows the paged layout (else the vertical one), bound by the view to the
    // chosen layout. The properties the view binds come first: a binding on a property past
    // the object's first 64 has the engine build the view type's whole meta object at the
    // window's start, with every function of the view in it.
    Q_PROPERTY(bool pagedMode READ pagedMode WRITE setPagedMode NOTIFY pagedModeChanged FINAL)
    // The published shelf as the layouts show it, filtered by the search: the grid's rows, the
    // pages, and the record of a capsule acted on (the view gives it its source).
    Q_PROPERTY(tesk::desktop::ShelfRowsModel* shelfRows READ shelfRows CONSTANT FINAL)

    // ---- What the tiles follow -----------------------------------------------------------
    Q_PROPERTY(bool sortMode READ sortMode WRITE setSortMode NOTIFY sortModeChanged FINAL)
    Q_PROPERTY(bool dragActive READ dragActive WRITE setDragActive NOTIFY dragActiveChanged FINAL)
    // The dragged capsule's record (null while nothing is dragged), and its id as text, "" then:
    // what each tile compares its own with.
    Q_PROPERTY(QJSValue dragCapsule READ dragCapsule WRITE setDragCapsule NOTIFY dragCapsuleChanged FINAL)
    Q_PROPERTY(QString dragCapsuleId READ dragCapsuleId NOTIFY dragCapsuleChanged FINAL)
    Q_PROPERTY(QString hoverTargetGroupId READ hoverTargetGroupId WRITE setHoverTargetGroupId NOTIFY
                   hoverTargetGroupIdChanged FINAL)
    Q_PROPERTY(int hoverTargetIndex READ hoverTargetIndex WRITE setHoverTargetIndex NOTIFY
                   hoverTargetIndexChanged FINAL)
    // The icons of the tiles' source and shortcut badges, looked up once for all of them (in the
    // icon table, "bolt" and "keyboard", unless the view gives others).
    Q_PROPERTY(QString sourceBadgeIcon READ sourceBadgeIcon WRITE setSourceBadgeIcon NOTIFY
                   sourceBadgeIconChanged FINAL)
    Q_PROPERTY(QString shortcutBadgeIcon READ shortcutBadgeIcon WRITE setShortcutBadgeIcon NOTIFY
                   shortcutBadgeIconChanged FINAL)
    // The icon table the tiles look their capsules' icons up in: the built-in icons
    // (IconTable.h) unless the view gives an object from icon names to their path data, which
    // then replaces them whole. And the capsules whose icons are being drawn: one binding for
    // the whole shelf rather than one per tile.
    Q_PROPERTY(QJSValue iconPaths READ iconPaths WRITE setIconPaths NOTIFY iconPathsChanged FINAL)
    Q_PROPERTY(QStringList iconGeneratingIds READ iconGeneratingIds WRITE setIconGeneratingIds NOTIFY
                   iconGeneratingIdsChanged FINAL)

    // ---- The search ----------------------------------------------------------------------
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged FINAL)

    // ---- What each modal works on (kept after closing; the next opening overwrites it) ------
    Q_PROPERTY(QJSValue activeParamCapsule READ activeParamCapsule WRITE setActiveParamCapsule NOTIFY
                   activeParamCapsuleChanged FINAL)
    Q_PROPERTY(QJSValue activeCodeCapsule READ activeCodeCapsule WRITE setActiveCodeCapsule NOTIFY
                   activeCodeCapsuleChanged FINAL)
    Q_PROPERTY(int codeTabIndex READ codeTabIndex WRITE setCodeTabIndex NOTIFY codeTabIndexChanged FINAL)
    Q_PROPERTY(QJSValue activeShortcutCapsule READ activeShortcutCapsule WRITE setActiveShortcutCapsule NOTIFY
                   activeShortcutCapsuleChanged FINAL)
    Q_PROPERTY(QJSValue activeRenameCapsule READ activeRenameCapsule WRITE setActiveRenameCapsule NOTIFY
                   activeRenameCapsuleChanged FINAL)
    Q_PROPERTY(QJSValue activeMoveCapsule READ activeMoveCapsule WRITE setActiveMoveCapsule NOTIFY
                   activeMoveCapsuleChanged FINAL)
    Q_PROPERTY(QJSValue activeSortCapsule READ activeSortCapsule WRITE setActiveSortCapsule NOTIFY
                   activeSortCapsuleChanged FINAL)
    Q_PROPERTY(QJSValue activeGroupTarget READ activeGroupTarget WRITE setActiveGroupTarget NOTIFY
                   activeGroupTargetChanged FINAL)
    Q_PROPERTY(bool groupModalIsRename READ groupModalIsRename WRITE setGroupModalIsRename NOTIFY
                   groupModalIsRenameChanged FINAL)

    // ---- The drag ------------------------------------------------------------------------
    Q_PROPERTY(QString dragSourceGroupId READ dragSourceGroupId WRITE setDragSourceGroupId NOTIFY
                   dragSourceGroupIdChanged FINAL)
    Q_PROPERTY(
        int dragSourceIndex READ dragSourceIndex WRITE setDragSourceIndex NOTIFY dragSourceIndexChanged FINAL)
    Q_PROPERTY(qreal dragOverlayX READ dragOverlayX WRITE setDragOverlayX NOTIFY dragOverlayXChanged FINAL)
    Q_PROPERTY(qreal dragOverlayY READ dragOverlayY WRITE setDragOverlayY NOTIFY dragOverlayYChanged FINAL)
    // The tile that began the drag is gone (the lazy grid dropped its row while the view
    // scrolled on) with the button still held: the root follows the pointer to the drop.
    Q_PROPERTY(bool dragOrphaned READ dragOrphaned WRITE setDragOrphaned NOTIFY dragOrphanedChanged FINAL)

    // ---- Parts made on first use and kept ---------------------------------------------------
    Q_PROPERTY(QJSValue pagedView READ pagedView WRITE setPagedView NOTIFY pagedViewChanged FINAL)
    Q_PROPERTY(QJSValue jsxImportDialog READ jsxImportDialog WRITE setJsxImportDialog NOTIFY
                   jsxImportDialogChanged FINAL)

public:
    explicit ShelfTileHost(QQuickItem* parent = nullptr);
    ~ShelfTileHost() override;

    bool pagedMode() const { return pagedMode_; }
    void setPagedMode(bool v) { assign(pagedMode_, v, &ShelfTileHost::pagedModeChanged); }
    bool sortMode() const { return sortMode_; }
    void setSortMode(bool v) { assign(sortMode_, v, &ShelfTileHost::sortModeChanged); }
    bool dragActive() const { return dragActive_; }
    void setDragActive(bool v) { assign(dragActive_, v, &ShelfTileHost::dragActiveChanged); }
    QJSValue dragCapsule() const { return dragCapsule_; }
    void setDragCapsule(const QJSValue& v) { assign(dragCapsule_, v, &ShelfTileHost::dragCapsuleChanged); }
    QString dragCapsuleId() const;
    QString hoverTargetGroupId() const { return hoverTargetGroupId_; }
    void setHoverTargetGroupId(const QString& v) {
        assign(hoverTargetGroupId_, v, &ShelfTileHost::hoverTargetGroupIdChanged);
    }
    int hoverTargetIndex() const { return hoverTargetIndex_; }
    void setHoverTargetIndex(int v) { assign(hoverTargetIndex_, v, &ShelfTileHost::hoverTargetIndexChanged); }
    QString sourceBadgeIcon() const { return sourceBadgeIcon_; }
    void setSourceBadgeIcon(const QString& v) {
        assign(sourceBadgeIcon_, v, &ShelfTileHost::sourceBadgeIconChanged);
    }
    QString shortcutBadgeIcon() const { return shortcutBadgeIcon_; }
    void setShortcutBadgeIcon(const QString& v) {
        assign(shortcutBadgeIcon_, v, &ShelfTileHost::shortcutBadgeIconChanged);
    }
    QJSValue iconPaths() const { return iconPaths_; }
    // The badges' icons follow the table unless the view gives its own.
    void setIconPaths(const QJSValue& v);
    QStringList iconGeneratingIds() const { return iconGeneratingIds_; }
    void setIconGeneratingIds(const QStringList& v) {
        assign(iconGeneratingIds_, v, &ShelfTileHost::iconGeneratingIdsChanged);
    }
    // The path data of the icon of that name in the table, "" for a name it lacks. For the
    // view's own icons too: a call of C++ its bindings run compiled, where the script table's
    // lookup ran in the engine's interpreter, and with the built-in table the view loads no
    // script at all.
    Q_INVOKABLE QString iconPathOf(const QString& name) const;

    QString searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& v);

    QJSValue activeParamCapsule() const { return activeParamCapsule_; }
    void setActiveParamCapsule(const QJSValue& v) {
        assign(activeParamCapsule_, v, &ShelfTileHost::activeParamCapsuleChanged);
    }
    QJSValue activeCodeCapsule() const { return activeCodeCapsule_; }
    void setActiveCodeCapsule(const QJSValue& v) {
        assign(activeCodeCapsule_, v, &ShelfTileHost::activeCodeCapsuleChanged);
    }
    int codeTabIndex() const { return codeTabIndex_; }
    void setCodeTabIndex(int v) { assign(codeTabIndex_, v, &ShelfTileHost::codeTabIndexChanged); }
    QJSValue activeShortcutCapsule() const { return activeShortcutCapsule_; }
    void setActiveShortcutCapsule(const QJSValue& v) {
        assign(activeShortcutCapsule_, v, &ShelfTileHost::activeShortcutCapsuleChanged);
    }
    QJSValue activeRenameCapsule() const { return activeRenameCapsule_; }
    void setActiveRenameCapsule(const QJSValue& v) {
        assign(activeRenameCapsule_, v, &ShelfTileHost::activeRenameCapsuleChanged);
    }
    QJSValue activeMoveCapsule() const { return activeMoveCapsule_; }
    void setActiveMoveCapsule(const QJSValue& v) {
        assign(activeMoveCapsule_, v, &ShelfTileHost::activeMoveCapsuleChanged);
    }
    QJSValue activeSortCapsule() const { return activeSortCapsule_; }
    void setActiveSortCapsule(const QJSValue& v) {
        assign(activeSortCapsule_, v, &ShelfTileHost::activeSortCapsuleChanged);
    }
    QJSValue activeGroupTarget() const { return activeGroupTarget_; }
    void setActiveGroupTarget(const QJSValue& v) {
        assign(activeGroupTarget_, v, &ShelfTileHost::activeGroupTargetChanged);
    }
    bool groupModalIsRename() const { return groupModalIsRename_; }
    void setGroupModalIsRename(bool v) {
        assign(groupModalIsRename_, v, &ShelfTileHost::groupModalIsRenameChanged);
    }

    // Every live tile of both layouts, in registration order.
    QList<QObject*> registeredTiles() const;
    QString dragSourceGroupId() const { return dragSourceGroupId_; }
    void setDragSourceGroupId(const QString& v) {
        assign(dragSourceGroupId_, v, &ShelfTileHost::dragSourceGroupIdChanged);
    }
    int dragSourceIndex() const { return dragSourceIndex_; }
    void setDragSourceIndex(int v) { assign(dragSourceIndex_, v, &ShelfTileHost::dragSourceIndexChanged); }
    qreal dragOverlayX() const { return dragOverlayX_; }
    void setDragOverlayX(qreal v) { assign(dragOverlayX_, v, &ShelfTileHost::dragOverlayXChanged); }
    qreal dragOverlayY() const { return dragOverlayY_; }
    void setDragOverlayY(qreal v) { assign(dragOverlayY_, v, &ShelfTileHost::dragOverlayYChanged); }
    bool dragOrphaned() const { return dragOrphaned_; }
    void setDragOrphaned(bool v) { assign(dragOrphaned_, v, &ShelfTileHost::dragOrphanedChanged); }

    QJSValue pagedView() const { return pagedView_; }
    void setPagedView(const QJSValue& v) { assign(pagedView_, v, &ShelfTileHost::pagedViewChanged); }
    // What a tile shows only at some moments (CapsuleTileExtras), one component for every tile,
    // loaded the first time a tile asks: the first frame loads none of its types.
    QQmlComponent* tileExtras();
    QJSValue jsxImportDialog() const { return jsxImportDialog_; }
    void setJsxImportDialog(const QJSValue& v) {
        assign(jsxImportDialog_, v, &ShelfTileHost::jsxImportDialogChanged);
    }

    // A value as text: "" for null and undefined, else what String() makes of it.
    Q_INVOKABLE QString textOf(const QJSValue& value) const;
    // The made and changed times of a capsule's record, as its menu shows them.
    Q_INVOKABLE QVariant capsuleTimeInfo(const QVariant& capsule) const;
    // The tiles enter the registry when made and leave it when destroyed. A registered tile
    // face reads the root's state again at each change of it (CapsuleTileFace::readHost), and
    // its gestures are relayed by the signals below.
    Q_INVOKABLE void registerTile(QObject* tile);
    Q_INVOKABLE void unregisterTile(QObject* tile);
    // A registered face's gestures, from the face itself: a click, a drag's start and moves at
    // the pointer's place in the face, and its end (dropped, or lost).
    void relayClick(CapsuleTileFace* face, qreal x, qreal y, int button, int modifiers);
    void relayDragStart(CapsuleTileFace* face, qreal x, qreal y);
    void relayDragMove(CapsuleTileFace* face, qreal x, qreal y);
    void relayDragEnd(CapsuleTileFace* face, bool dropped);
    // Ends a drag without a move: the source, the target and the orphan mark are cleared.
    Q_INVOKABLE void cancelDrag();

    // ---- Menus and modals ------------------------------------------------------------------
    // Each is made on first use from its file and kept, so the tab's first frame pays for none
    // of them and each keeps its state once made. The object gets `shelfRoot` (this item) and
    // its objectName (the key), lives in the window's popup overlay and reads what it works on
    // from the properties above when it opens.
    //   groupCtxMenu, scriptCtxMenu: context menus, placed by openContextPopup; each carries
    //     anchorOverlayX, anchorOverlayY, anchorAlignRight, anchorFlipHeight and calls
    //     clampContextPopup with them once it has opened. scriptCtxMenu has targetCapsule.
    //   groupPopup: openWithName(text) fills and focuses its name input and opens.
    //   sortPosPopup: openAt(position) fills, focuses and selects its number field and opens.
    //   paramPopup, codePopup, renameCapPopup, shortcutPopup, movePopup: open().
    // Here rather than in the view: the view's functions are built into its type at every
    // window's start, and the overlay is the templates' to give, whose module the window's
    // first frame then does not import.

    // The menu or modal of that key, made the first time it is asked for; null when its file
    // is not there.
    Q_INVOKABLE QVariant popup(const QString& key);
    // The popup of that key when it has been made and is shown (fading in too), else null.
    Q_INVOKABLE QVariant openPopup(const QString& key) const;
    // Opens a context menu at that point of the source item, kept inside the window: from the
    // point rightwards and downwards, leftwards from it with alignRightEdge or when the menu
    // would leave the window on the right, above it (less flipHeight) when it would leave it
    // at the bottom. Without an overlay or a source item it opens where it is.
    Q_INVOKABLE void openContextPopup(const QVariant& popup, const QVariant& sourceItem, double localX,
                                      double localY, bool alignRightEdge, double flipHeight);
    // Places an opened context menu for that anchor (in the overlay) by the rule above, 10 px
    // from the window's edges, on whole pixels.
    Q_INVOKABLE void clampContextPopup(const QVariant& popup, double anchorX, double anchorY,
                                       bool alignRightEdge, double flipHeight);
    // The window's popup overlay (made when first asked for), null outside a window.
    QQuickItem* overlay();

    // ---- What the parts ask of the shelf -------------------------------------------------
    // Sort mode on (a search under way is cleared first: the two never hold together) or off
    // (a drag under way ends without a move).
    Q_INVOKABLE void toggleSortMode();
    // The parameters' or the code's modal for that capsule's record, with the capsule's whole
    // detail (nothing when the controller knows no such capsule); the code's opens on its first
    // tab.
    Q_INVOKABLE void openParamDialogFor(const QVariant& capsule);
    Q_INVOKABLE void openCodeDialogFor(const QVariant& capsule);
    // The position modal for that capsule (its published record when there is one), filled
    // with its place in its group (1..the group's count).
    Q_INVOKABLE void openSortPositionDialogFor(const QVariant& capsule);
    // The group name modal: a new group (no target, empty name) or a rename of `group`.
    Q_INVOKABLE void openGroupNameDialog(bool isRename, const QVariant& group);
    // The script import dialog (made once and kept, so its state survives closing), opened
    // for that group ("" for none).
    Q_INVOKABLE void openImportDialog(const QVariant& groupId);
    // A click on a tile outside sort mode: the parameters' modal for a capsule with parameters
    // clicked with Alt or asking for them on each click, else the capsule runs.
    Q_INVOKABLE void handleTileClick(const QVariant& capsule, int modifiers);

    ShelfRowsModel* shelfRows() const { return rows_; }
    // The published record of the capsule of that id (a value as textOf reads it), or null when
    // none bears it.
    Q_INVOKABLE QVariant findCapsuleLive(const QVariant& capsuleId) const;
    // The paged layout's pages, `rowsInput` rows of four tiles each (0, nothing or a non-number:
    // four rows; clamped to 2..6).
    Q_INVOKABLE QVariant buildPagedPages(const QVariant& rowsInput) const;
    // A drag of that capsule's record begins with the pointer there (in this item).
    Q_INVOKABLE void beginTileDrag(const QJSValue& capsule, qreal rootX, qreal rootY);
    // The pointer of the drag is there: the target is the registered tile of the layout shown
    // (in the paged layout, of the page shown) under it, 4 px of slack around, shown through
    // all its ancestors; none: no target.
    Q_INVOKABLE void updateDragHitTest(qreal rootX, qreal rootY);
    // The drag's drop: the drag ends, and a capsule dropped onto another place than its own is
    // announced (tileDropped).
    Q_INVOKABLE void finishTileDrag();
    // The tile that held the gesture lost it: with the button still held the drag goes on
    // without its tile (dragOrphaned), else it ends without a move.
    Q_INVOKABLE void tileGestureLost(bool buttonHeld);
    // The button of an orphaned drag came up: its drop.
    Q_INVOKABLE void finishOrphanedDrag();
    // One step of the vertical layout's scrolling (its scroll view) while a drag holds the
    // pointer near its top or bottom edge; faster the deeper the pointer is in the edge zone.
    Q_INVOKABLE void autoScrollStep(QQuickItem* scroll);

signals:
    void pagedModeChanged();
    void sortModeChanged();
    void dragActiveChanged();
    void dragCapsuleChanged();
    void hoverTargetGroupIdChanged();
    void hoverTargetIndexChanged();
    void sourceBadgeIconChanged();
    void shortcutBadgeIconChanged();
    void iconPathsChanged();
    void iconGeneratingIdsChanged();
    void searchQueryChanged();
    void activeParamCapsuleChanged();
    void activeCodeCapsuleChanged();
    void codeTabIndexChanged();
    void activeShortcutCapsuleChanged();
    void activeRenameCapsuleChanged();
    void activeMoveCapsuleChanged();
    void activeSortCapsuleChanged();
    void activeGroupTargetChanged();
    void groupModalIsRenameChanged();
    void dragSourceGroupIdChanged();
    void dragSourceIndexChanged();
    void dragOverlayXChanged();
    void dragOverlayYChanged();
    void dragOrphanedChanged();
    void pagedViewChanged();
    void jsxImportDialogChanged();

    // The gestures of every registered tile face, relayed once for the whole shelf instead of
    // a handler of each on every tile: a click at the place in the tile, with the button and
    // keys; in sort mode a drag's start and moves at the pointer's place in this item, its drop,
    // and its loss (the press taken away, or the tile holding the drag destroyed).
    void tileClicked(tesk::desktop::CapsuleTileFace* tile, qreal x, qreal y, int button, int modifiers);
    void tileDragStarted(tesk::desktop::CapsuleTileFace* tile, qreal rootX, qreal rootY);
    void tileDragMoved(qreal rootX, qreal rootY);
    void tileDragFinished();
    void tileDragLost();
    // A drag dropped that capsule onto that place of that group.
    void tileDropped(const QString& capsuleId, const QString& groupId, int index);

protected:
    void componentComplete() override;

private slots:
    // The import dialog saved a capsule into that group: the paged layout shows the group once
    // the republished shelf has rebuilt its pages.
    void importSaved(const QString& groupId, const QString& capsuleId);
    // A republished shelf: the open capsule menu and the open position modal follow their
    // capsule, or close when it is gone.
    void followShelf();

private:
    // The controller of the window's engine (null outside one).
    TeskController* controller() const;
    // A record from the view as a map, and a value as the view's own (the same object when it
    // is one of the view's).
    static QVariantMap plainMap(const QVariant& value);
    QJSValue viewValue(const QVariant& value) const;
    // The controller's whole detail of the capsule of that record (empty for none).
    QVariantMap capsuleDetail(const QVariant& capsule) const;
    // Made from its type in the module with these properties, in `parent` before it completes.
    QObject* makeFromModule(const QString& type, QObject* parent, const QVariantMap& properties);
    bool registered(const QObject* tile) const;
    // Every registered face reads the root's state again.
    void tellTiles();
    void tileGone(QObject* tile);

    template <typename T> void assign(T& member, const T& value, void (ShelfTileHost::*changed)()) {
        if (member == value) return;
        member = value;
        emit(this->*changed)();
    }
    // A record assigned again is the same value when it is the same object (or the same
    // primitive), as a property of the view compares it.
    void assign(QJSValue& member, const QJSValue& value, void (ShelfTileHost::*changed)()) {
        if (member.strictlyEquals(value)) return;
        member = value;
        emit(this->*changed)();
    }

    ShelfRowsModel* rows_ = nullptr;
    bool pagedMode_ = false;
    bool sortMode_ = false;
    bool dragActive_ = false;
    QJSValue dragCapsule_{QJSValue::NullValue};
    QString hoverTargetGroupId_;
    int hoverTargetIndex_ = -1;
    QString sourceBadgeIcon_;
    QString shortcutBadgeIcon_;
    QJSValue iconPaths_;
    QStringList iconGeneratingIds_;
    QString searchQuery_;
    QJSValue activeParamCapsule_{QJSValue::NullValue};
    QJSValue activeCodeCapsule_{QJSValue::NullValue};
    int codeTabIndex_ = 0;
    QJSValue activeShortcutCapsule_{QJSValue::NullValue};
    QJSValue activeRenameCapsule_{QJSValue::NullValue};
    QJSValue activeMoveCapsule_{QJSValue::NullValue};
    QJSValue activeSortCapsule_{QJSValue::NullValue};
    QJSValue activeGroupTarget_{QJSValue::NullValue};
    bool groupModalIsRename_ = false;
    QList<QPointer<QObject>> tiles_;
    // The tile whose drag is under way (compared only: it may be gone).
    const QObject* dragTile_ = nullptr;
    QString dragSourceGroupId_;
    int dragSourceIndex_ = -1;
    qreal dragOverlayX_ = 0;
    qreal dragOverlayY_ = 0;
    bool dragOrphaned_ = false;
    // Untyped, as the files they come from are loaded only when first needed.
    QJSValue pagedView_{QJSValue::NullValue};
    QPointer<QQmlComponent> tileExtras_;
    QJSValue jsxImportDialog_{QJSValue::NullValue};
    QHash<QString, QPointer<QObject>> popups_;
};

} // namespace tesk::desktop
