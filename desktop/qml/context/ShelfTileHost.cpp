/*
 * Holds the state the shelf's tiles share, and carries out the clicks, drags, menus and modals
 * around them. Registered tile faces are told to read the state when it changes, and their
 * gestures come back through the relays as signals. A drag runs from beginTileDrag through
 * updateDragHitTest, which finds the tile under the pointer, to finishTileDrag, which clears the
 * state and then reports the drop. Menus and modals are made at first use and kept by key, and the
 * openers set the active record before they open one. Records handed in from QML may be old, so
 * several methods look them up again in rows_ by id.
 */
#include "ShelfTileHost.h"

#include "qml/context/AppContext.h"
#include "qml/context/IconTable.h"
#include "qml/context/TemplatesScope.h"
#include "shelf/CapsuleTimes.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

ShelfTileHost::ShelfTileHost(QQuickItem* parent)
    : QQuickItem(parent), rows_(new ShelfRowsModel(this)), sourceBadgeIcon_(icons::builtInPath(u"bolt")),
      shortcutBadgeIcon_(icons::builtInPath(u"keyboard")) {
    // These are the changes passed on to the faces; a further state that faces read has to join
    // the list, or they keep showing its old value.
    for (const auto changed :
         {&ShelfTileHost::sortModeChanged, &ShelfTileHost::dragActiveChanged,
          &ShelfTileHost::dragCapsuleChanged, &ShelfTileHost::hoverTargetGroupIdChanged,
          &ShelfTileHost::hoverTargetIndexChanged, &ShelfTileHost::sourceBadgeIconChanged,
          &ShelfTileHost::shortcutBadgeIconChanged, &ShelfTileHost::iconPathsChanged,
          &ShelfTileHost::iconGeneratingIdsChanged})
        connect(this, changed, this, &ShelfTileHost::tellTiles);
}

void ShelfTileHost::setSearchQuery(const QString& v) {
    if (v == searchQuery_) return;
    searchQuery_ = v;
    // The rows get the query before the change is told, so a listener that reads them finds it
    // set.
    rows_->setQuery(v);
    emit searchQueryChanged();
}

ShelfTileHost::~ShelfTileHost() {
    // The tiles may outlive this part of the item (they go with the tree after it).
    for (const QPointer<QObject>& t : std::as_const(tiles_)) {
        if (t == nullptr) continue;
        disconnect(t, nullptr, this, nullptr);
        // A face that has since moved to another host keeps that one.
        if (auto* face = qobject_cast<CapsuleTileFace*>(t.data()); face != nullptr && face->host_ == this)
            face->host_ = nullptr;
    }
}

QString ShelfTileHost::dragCapsuleId() const {
    if (dragCapsule_.isNull() || dragCapsule_.isUndefined()) return {};
    return dragCapsule_.property(QStringLiteral("id")).toString();
}

QList<QObject*> ShelfTileHost::registeredTiles() const {
    QList<QObject*> out;
    out.reserve(tiles_.size());
    for (const QPointer<QObject>& t : tiles_) {
        if (t != nullptr) out.append(t.data());
    }
    return out;
}

void ShelfTileHost::setIconPaths(const QJSValue& v) {
    // Script objects are compared by identity, so a table changed in place counts as the same
    // table.
    if (iconPaths_.strictlyEquals(v)) return;
    // Read while the old table still stands: a badge icon that differs from the old table's path
    // was set on its own and stays.
    const QString source = iconPathOf(QStringLiteral("bolt"));
    const QString shortcut = iconPathOf(QStringLiteral("keyboard"));
    iconPaths_ = v;
    // A badge's icon that was the old table's follows the new one.
    if (sourceBadgeIcon_ == source) setSourceBadgeIcon(iconPathOf(QStringLiteral("bolt")));
    if (shortcutBadgeIcon_ == shortcut) setShortcutBadgeIcon(iconPathOf(QStringLiteral("keyboard")));
    emit iconPathsChanged();
}

// With no table the built-in icons serve; a table that lacks the name gives an empty path and does
// not fall back to them.
QString ShelfTileHost::iconPathOf(const QString& name) const {
    if (!iconPaths_.isObject()) return icons::builtInPath(name);
    return iconPaths_.hasOwnProperty(name) ? iconPaths_.property(name).toString() : QString();
}

// Made at the first call and kept. Before the item has an engine the answer is null and nothing is
// stored, so a later call tries again.
QQmlComponent* ShelfTileHost::tileExtras() {
    if (tileExtras_ == nullptr) {
        QQmlEngine* engine = qmlEngine(this);
        if (engine == nullptr) return nullptr;
        tileExtras_ = new QQmlComponent(engine, this);
        tileExtras_->loadFromModule(u"TeskDesktop", u"CapsuleTileExtras");
    }
    return tileExtras_;
}

QString ShelfTileHost::textOf(const QJSValue& value) const {
    return value.isNull() || value.isUndefined() ? QString() : value.toString();
}

// A record from the script comes wrapped as a QJSValue and is unwrapped first; a value that is no
// map is read as an empty one.
QVariant ShelfTileHost::capsuleTimeInfo(const QVariant& capsule) const {
    const QVariant plain = capsule.metaType() == QMetaType::fromType<QJSValue>()
                               ? capsule.value<QJSValue>().toVariant()
                               : capsule;
    return tesk::desktop::capsuleTimeInfo(plain.toMap());
}

// A second registration does nothing, so a tile has one place in the list and one connection to
// tileGone.
void ShelfTileHost::registerTile(QObject* tile) {
    if (tile == nullptr || tiles_.contains(tile)) return;
    tiles_.append(tile);
    connect(tile, &QObject::destroyed, this, &ShelfTileHost::tileGone);
}

void ShelfTileHost::unregisterTile(QObject* tile) {
    // This cuts the destroyed connection too, so a tile that has left does not reach tileGone at
    // its end.
    if (tile != nullptr) disconnect(tile, nullptr, this, nullptr);
    tiles_.removeOne(tile);
    // Tiles destroyed without leaving drop out with the next change.
    tiles_.removeIf([](const QPointer<QObject>& t) { return t.isNull(); });
}

// Goes by address alone. The relays ask it first, so a gesture from a face that has left goes
// nowhere.
bool ShelfTileHost::registered(const QObject* tile) const {
    for (const QPointer<QObject>& t : tiles_)
        if (t == tile) return true;
    return false;
}

void ShelfTileHost::tellTiles() {
    // A copy: a face reading the state may make or drop what it shows.
    const QList<QPointer<QObject>> tiles = tiles_;
    // A guard in the copy turns null if its tile dies during the loop, and the cast passes over
    // null as over tiles that are no faces.
    for (const QPointer<QObject>& t : tiles)
        if (auto* face = qobject_cast<CapsuleTileFace*>(t.data())) face->readHost();
}

// The point goes out in the face's own coordinates, unlike those of a drag, which are mapped to
// this item.
void ShelfTileHost::relayClick(CapsuleTileFace* face, qreal x, qreal y, int button, int modifiers) {
    if (registered(face)) emit tileClicked(face, x, y, button, modifiers);
}

void ShelfTileHost::relayDragStart(CapsuleTileFace* face, qreal x, qreal y) {
    if (!registered(face)) return;
    // Remembered so that tileGone can tell whether a destroyed tile was the one holding the drag.
    dragTile_ = face;
    const QPointF at = face->mapToItem(this, QPointF(x, y));
    emit tileDragStarted(face, at.x(), at.y());
}

void ShelfTileHost::relayDragMove(CapsuleTileFace* face, qreal x, qreal y) {
    if (!registered(face)) return;
    const QPointF at = face->mapToItem(this, QPointF(x, y));
    emit tileDragMoved(at.x(), at.y());
}

void ShelfTileHost::relayDragEnd(CapsuleTileFace* face, bool dropped) {
    if (!registered(face)) return;
    // Cleared before the signal, so a handler that destroys the tile does not bring a tileDragLost
    // as well.
    if (dragTile_ == face) dragTile_ = nullptr;
    if (dropped)
        emit tileDragFinished();
    else
        emit tileDragLost();
}

void ShelfTileHost::tileGone(QObject* tile) {
    // The tile's guard is already cleared when it announces its end.
    tiles_.removeIf([](const QPointer<QObject>& t) { return t.isNull(); });
    // The lazy grid drops rows that scroll far out of view, the one holding a drag too: the
    // shelf carries the drag on (or ends it) as for a lost press.
    if (tile == dragTile_) {
        dragTile_ = nullptr;
        emit tileDragLost();
    }
}

// Brings the drag state back to none. dragActive is cleared before the capsule and the target, so
// a listener to those finds no drag running.
void ShelfTileHost::cancelDrag() {
    setDragOrphaned(false);
    setDragActive(false);
    setDragCapsule(QJSValue(QJSValue::NullValue));
    setDragSourceGroupId(QString());
    setDragSourceIndex(-1);
    setHoverTargetGroupId(QString());
    setHoverTargetIndex(-1);
}

// Gives a QVariantMap when the id is found and a null otherwise; the callers here tell the two
// apart by the variant's type.
QVariant ShelfTileHost::findCapsuleLive(const QVariant& capsuleId) const {
    const QString id = capsuleId.isValid() && !capsuleId.isNull() ? capsuleId.toString() : QString();
    if (id.isEmpty()) return QVariant::fromValue(nullptr);
    const QVariantMap record = rows_->record(id);
    return record.contains(QStringLiteral("id")) ? QVariant(record) : QVariant::fromValue(nullptr);
}

QVariant ShelfTileHost::buildPagedPages(const QVariant& rowsInput) const {
    // As the script's Number() reads it: a number as it is, text as the number it spells (none
    // when it spells none), anything else as none; the model makes four rows of "none".
    bool ok = true;
    double rows = qQNaN();
    if (rowsInput.metaType() == QMetaType::fromType<QString>()) {
        const QString text = rowsInput.toString().trimmed();
        rows = text.isEmpty() ? 0 : text.toDouble(&ok);
        if (!ok) rows = qQNaN();
    } else if (rowsInput.canConvert<double>() && rowsInput.isValid() && !rowsInput.isNull()) {
        rows = rowsInput.toDouble();
    }
    return rows_->pages(rows);
}

namespace {

// The shelf's menus and modals by key: the types of the module they are made from.
QString popupType(const QString& key) {
    static const QHash<QString, QString> types{
        {QStringLiteral("groupCtxMenu"), QStringLiteral("ShelfGroupMenu")},
        {QStringLiteral("scriptCtxMenu"), QStringLiteral("ShelfCapsuleMenu")},
        {QStringLiteral("groupPopup"), QStringLiteral("ShelfGroupNameModal")},
        {QStringLiteral("renameCapPopup"), QStringLiteral("ShelfRenameModal")},
        {QStringLiteral("shortcutPopup"), QStringLiteral("ShelfShortcutModal")},
        {QStringLiteral("movePopup"), QStringLiteral("ShelfMoveModal")},
        {QStringLiteral("sortPosPopup"), QStringLiteral("ShelfSortPositionModal")},
        {QStringLiteral("codePopup"), QStringLiteral("ShelfCodeModal")},
        {QStringLiteral("paramPopup"), QStringLiteral("ShelfParamModal")}};
    // An unknown key gives an empty type, at which popup() answers null without loading.
    return types.value(key);
}

QVariant nullValue() {
    return QVariant::fromValue(nullptr);
}

// As the script's !value reads a record: none given, null or undefined.
bool absent(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QJSValue>()) {
        const QJSValue v = value.value<QJSValue>();
        return v.isNull() || v.isUndefined();
    }
    return !value.isValid() || value.isNull();
}

// As the script's Number(x) || 0 reads a number.
double orZero(double v) {
    // Infinity becomes 0 as well, which || alone would let through into a popup's position.
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

// The overlay is an attached property of the templates, so it is read by name in a context where
// the prefix T can be resolved. It is null while the item is in no window.
QQuickItem* ShelfTileHost::overlay() {
    QQmlEngine* engine = qmlEngine(this);
    if (engine == nullptr || window() == nullptr) return nullptr;
    QQmlContext* context = templatesContext(engine);
    if (context == nullptr) return nullptr;
    return QQmlProperty(this, QStringLiteral("T.Overlay.overlay"), context).read().value<QQuickItem*>();
}

// Made in two halves, so that the parent and the given properties are in place before the object
// completes. Null comes back, after a warning, when the type can't be loaded or begun.
QObject* ShelfTileHost::makeFromModule(const QString& type, QObject* parent, const QVariantMap& properties) {
    QQmlEngine* engine = qmlEngine(this);
    if (engine == nullptr) return nullptr;
    QQmlComponent component(engine);
    component.loadFromModule(u"TeskDesktop", type);
    // A component that is not ready at once counts as failed; nothing here waits for it to load.
    QObject* object = component.isReady() ? component.beginCreate(qmlContext(this)) : nullptr;
    if (object == nullptr) {
        qWarning().noquote() << "TESK view" << type + QStringLiteral(".qml")
                             << "could not be made:" << component.errorString();
        return nullptr;
    }
    // In its parent before it completes, as an object made there by the script is: a popup
    // takes its parent item from there.
    object->setParent(parent);
    // The QObject parent owns the object; an item also needs a parent item to be part of the
    // scene. A popup is no item and goes without.
    if (auto* item = qobject_cast<QQuickItem*>(object))
        if (auto* parentItem = qobject_cast<QQuickItem*>(parent)) item->setParentItem(parentItem);
    // Has to stand between beginCreate and completeCreate, so that the object's completion
    // handlers already see the values.
    component.setInitialProperties(object, properties);
    component.completeCreate();
    return object;
}

// One object per key, made at the first call and returned from then on. A failed make is not
// stored, so the next call tries again.
QVariant ShelfTileHost::popup(const QString& key) {
    if (QObject* made = popups_.value(key)) return QVariant::fromValue(made);
    const QString type = popupType(key);
    if (type.isEmpty() || qmlEngine(this) == nullptr) return nullValue();
    // Outside a window there is no overlay and this item becomes the parent; the choice is made
    // once, as the popup is kept.
    QQuickItem* parent = overlay();
    QObject* object = makeFromModule(
        type, parent != nullptr ? parent : this,
        {{QStringLiteral("objectName"), key}, {QStringLiteral("shelfRoot"), QVariant::fromValue(this)}});
    if (object == nullptr) return nullValue();
    popups_.insert(key, object);
    return QVariant::fromValue(object);
}

// Null without an engine or without the context singleton, so callers have to check it.
TeskController* ShelfTileHost::controller() const {
    QQmlEngine* engine = qmlEngine(this);
    auto* context =
        engine != nullptr ? engine->singletonInstance<AppContext*>("TeskDesktop", "AppContext") : nullptr;
    return context != nullptr ? context->tesk() : nullptr;
}

// A value that is no map, null included, gives an empty map; its fields then read as invalid and
// need no check beforehand.
QVariantMap ShelfTileHost::plainMap(const QVariant& value) {
    return (value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value)
        .toMap();
}

// A script value passes through as it is and stays the same object. No value, a null or a missing
// engine gives the script's null, not undefined.
QJSValue ShelfTileHost::viewValue(const QVariant& value) const {
    if (value.metaType() == QMetaType::fromType<QJSValue>()) return value.value<QJSValue>();
    QQmlEngine* engine = qmlEngine(this);
    if (!value.isValid() || value.isNull() || engine == nullptr) return QJSValue(QJSValue::NullValue);
    return engine->toScriptValue(value);
}

void ShelfTileHost::toggleSortMode() {
    // Sorting starts without a search; a query of blanks counts as none and is left as it is.
    if (!sortMode_) {
        // The search input follows the query.
        if (!searchQuery_.trimmed().isEmpty()) setSearchQuery(QString());
        setSortMode(true);
    } else {
        // Leaving in the middle of a drag ends it without a drop, before the change of mode is
        // told.
        cancelDrag();
        setSortMode(false);
    }
}

// Asks the controller by the record's id. An empty map stands for no detail, and the openers below
// notice it by the missing id.
QVariantMap ShelfTileHost::capsuleDetail(const QVariant& capsule) const {
    TeskController* c = controller();
    if (absent(capsule) || c == nullptr) return {};
    return c->getCapsuleDetail(plainMap(capsule).value(QStringLiteral("id")).toString());
}

void ShelfTileHost::openParamDialogFor(const QVariant& capsule) {
    const QVariantMap detail = capsuleDetail(capsule);
    if (!detail.contains(QStringLiteral("id"))) return;
    // Set before popup() makes the modal, so its first bindings already find the capsule.
    setActiveParamCapsule(viewValue(detail));
    if (QObject* p = popup(QStringLiteral("paramPopup")).value<QObject*>())
        QMetaObject::invokeMethod(p, "open");
}

void ShelfTileHost::openCodeDialogFor(const QVariant& capsule) {
    const QVariantMap detail = capsuleDetail(capsule);
    if (!detail.contains(QStringLiteral("id"))) return;
    setActiveCodeCapsule(viewValue(detail));
    // The dialog opens at tab 0, whichever tab was left open last time.
    setCodeTabIndex(0);
    if (QObject* p = popup(QStringLiteral("codePopup")).value<QObject*>())
        QMetaObject::invokeMethod(p, "open");
}

void ShelfTileHost::openSortPositionDialogFor(const QVariant& capsule) {
    const QVariantMap record = plainMap(capsule);
    const QVariant id = record.value(QStringLiteral("id"));
    if (!id.isValid() || id.isNull()) return;
    // The record handed in may be older than the last change of order, so the one in rows_ goes
    // first and the given one serves when the id is not found.
    const QVariant live = findCapsuleLive(id);
    const bool published = live.metaType() == QMetaType::fromType<QVariantMap>();
    setActiveSortCapsule(published ? viewValue(live) : viewValue(capsule));
    const QVariantMap row = published ? live.toMap() : record;
    // As the script's Number(x) || fallback reads a field.
    const auto number = [&row](const char* name, double fallback) {
        const double v = row.value(QLatin1String(name)).toDouble();
        return std::isfinite(v) && v != 0 ? v : fallback;
    };
    const double total = std::max(1.0, number("groupTotal", 1));
    // orderIndex counts from 0 and the dialog from 1: index 4 of 10 opens at 5, index 12 of 10 at
    // 10, and a missing total counts as 1.
    const double position = std::max(1.0, std::min(total, number("orderIndex", 0) + 1));
    if (QObject* p = popup(QStringLiteral("sortPosPopup")).value<QObject*>())
        QMetaObject::invokeMethod(p, "openAt", Q_ARG(int, static_cast<int>(position)));
}

void ShelfTileHost::openGroupNameDialog(bool isRename, const QVariant& group) {
    setGroupModalIsRename(isRename);
    // A new group has no target, so a group handed in without isRename is passed over here and in
    // the name below.
    setActiveGroupTarget(isRename ? viewValue(group) : QJSValue(QJSValue::NullValue));
    const QVariantMap record = plainMap(group);
    const QString name =
        isRename && !absent(group) ? record.value(QStringLiteral("name")).toString() : QString();
    if (QObject* p = popup(QStringLiteral("groupPopup")).value<QObject*>())
        QMetaObject::invokeMethod(p, "openWithName", Q_ARG(QString, name));
}

// A dialog already held in jsxImportDialog_ is used as it is; one made here is connected to
// importSaved once and then kept there.
void ShelfTileHost::openImportDialog(const QVariant& groupId) {
    QObject* dialog = jsxImportDialog_.toQObject();
    if (dialog == nullptr) {
        dialog = makeFromModule(QStringLiteral("JsxImportDialog"), this,
                                {{QStringLiteral("objectName"), QStringLiteral("jsxImportDialog")}});
        if (dialog == nullptr) return;
        connect(dialog, SIGNAL(capsuleSaved(QString, QString)), this, SLOT(importSaved(QString, QString)));
        // The dialog has this item as its parent, so the script's wrapper does not take ownership
        // of it.
        setJsxImportDialog(qmlEngine(this)->newQObject(dialog));
    }
    const QString group = groupId.isValid() && !groupId.isNull() ? groupId.toString() : QString();
    // Passed as a QVariant, which is what an untyped parameter of a QML function takes; a bare
    // QString would not match it.
    QMetaObject::invokeMethod(dialog, "openForGroup", Q_ARG(QVariant, QVariant(group)));
}

// A visible paged view turns to the group that got the capsule. The call is queued, so what
// handles the save directly has finished before the page is looked for.
void ShelfTileHost::importSaved(const QString& groupId, const QString&) {
    QObject* paged = pagedView_.toQObject();
    if (paged != nullptr && paged->property("visible").toBool())
        QMetaObject::invokeMethod(paged, "goToGroup", Qt::QueuedConnection, Q_ARG(QString, groupId));
}

void ShelfTileHost::componentComplete() {
    QQuickItem::componentComplete();
    // A connection of its own rather than a Connections object of the view's, which the window's
    // start would make with its function and meta object.
    if (TeskController* c = controller())
        connect(c, &TeskController::shelfChanged, this, &ShelfTileHost::followShelf);
}

// An open capsule menu or sort modal may hold a record from before the change: it gets the present
// one, or closes when the capsule is gone. A popup that is not shown is left alone.
void ShelfTileHost::followShelf() {
    // The record's id as the view's textOf reads it; "" for none.
    const auto idOf = [this](const QJSValue& record) {
        return record.isObject() ? textOf(record.property(QStringLiteral("id"))) : QString();
    };
    if (QObject* menu = openPopup(QStringLiteral("scriptCtxMenu")).value<QObject*>()) {
        const QJSValue target = menu->property("targetCapsule").value<QJSValue>();
        // Where the property holds no script value the first read comes back undefined, and what
        // it does hold is converted instead.
        const QString id = idOf(target.isUndefined() ? viewValue(menu->property("targetCapsule")) : target);
        if (!id.isEmpty()) {
            const QVariant live = findCapsuleLive(id);
            if (live.metaType() == QMetaType::fromType<QVariantMap>())
                menu->setProperty("targetCapsule", QVariant::fromValue(viewValue(live)));
            else
                QMetaObject::invokeMethod(menu, "close");
        }
    }
    if (QObject* modal = openPopup(QStringLiteral("sortPosPopup")).value<QObject*>()) {
        const QString id = idOf(activeSortCapsule_);
        if (!id.isEmpty()) {
            const QVariant live = findCapsuleLive(id);
            if (live.metaType() == QMetaType::fromType<QVariantMap>())
                setActiveSortCapsule(viewValue(live));
            else
                QMetaObject::invokeMethod(modal, "close");
        }
    }
}

// Opens the parameter dialog when the capsule has parameters and either Alt is held or the capsule
// asks for it; otherwise it runs. Alt on a capsule without parameters therefore still runs it.
void ShelfTileHost::handleTileClick(const QVariant& capsule, int modifiers) {
    const QVariantMap record = plainMap(capsule);
    TeskController* c = controller();
    if (absent(capsule) || c == nullptr) return;
    const bool alt = (modifiers & Qt::AltModifier) != 0;
    const QVariant schema = record.value(QStringLiteral("paramsSchema"));
    // A list counts when it has entries; a schema of another kind counts when it reads as text
    // that is not empty.
    const bool hasParams =
        schema.canConvert<QVariantList>() ? !schema.toList().isEmpty() : !schema.toString().isEmpty();
    const QVariant prompt = record.value(QStringLiteral("promptParamsOnClick"));
    // Just a true boolean asks; toBool alone would also take a 1 or the text "true".
    const bool asks = prompt.metaType() == QMetaType::fromType<bool>() && prompt.toBool();
    if ((alt || asks) && hasParams)
        openParamDialogFor(capsule);
    else
        c->runCapsuleById(record.value(QStringLiteral("id")).toString());
}

// Looks up without making, unlike popup(), so a change of the shelf builds no menu that was not
// yet used.
QVariant ShelfTileHost::openPopup(const QString& key) const {
    QObject* made = popups_.value(key);
    // Shown, not only fully opened: a menu still fading in already shows its capsule.
    return made != nullptr && made->property("visible").toBool() ? QVariant::fromValue(made) : nullValue();
}

void ShelfTileHost::openContextPopup(const QVariant& popup, const QVariant& sourceItem, double localX,
                                     double localY, bool alignRightEdge, double flipHeight) {
    QObject* menu = popup.value<QObject*>();
    if (menu == nullptr) return;
    QQuickItem* over = overlay();
    auto* source = qobject_cast<QQuickItem*>(sourceItem.value<QObject*>());
    if (over != nullptr && source != nullptr) {
        const QPointF p = source->mapToItem(over, QPointF(localX, localY));
        menu->setProperty("anchorOverlayX", p.x());
        menu->setProperty("anchorOverlayY", p.y());
        menu->setProperty("anchorAlignRight", alignRightEdge);
        menu->setProperty("anchorFlipHeight", orZero(flipHeight));
        // Placed before it opens, so the menu does not appear first where it was last time.
        // Without an overlay or a source item it opens at the place it has.
        clampContextPopup(popup, p.x(), p.y(), alignRightEdge, orZero(flipHeight));
    }
    QMetaObject::invokeMethod(menu, "open");
}

void ShelfTileHost::clampContextPopup(const QVariant& popup, double anchorX, double anchorY,
                                      bool alignRightEdge, double flipHeight) {
    QObject* menu = popup.value<QObject*>();
    QQuickItem* over = overlay();
    if (menu == nullptr || over == nullptr) return;
    const auto number = [menu](const char* name) { return menu->property(name).toDouble(); };
    constexpr double margin = 10;
    // A menu not yet laid out may have no width, so its implicit width counts when larger.
    const double w = std::max(number("width"), number("implicitWidth"));
    const auto* content = menu->property("contentItem").value<QQuickItem*>();
    const double h =
        content != nullptr
            ? std::max(number("implicitHeight"),
                       content->implicitHeight() + number("topPadding") + number("bottomPadding"))
            : number("implicitHeight");
    // In an overlay 800 wide, a menu of 200 at anchor 700 would end at 900, past 790, so it goes
    // to the anchor's left, at 500.
    double x = alignRightEdge ? anchorX - w : anchorX;
    if (x + w > over->width() - margin) x = anchorX - w;
    // The margin is applied last, so a menu wider than the overlay starts at 10 and overflows at
    // the right, not at the left.
    x = std::max(margin, std::min(x, over->width() - w - margin));
    double y = anchorY;
    // In an overlay 600 high, a menu of 150 at anchor 500 with flipHeight 30 would end at 650,
    // past 590; it goes above the source, at 500 - 150 - 30 = 320.
    if (y + h > over->height() - margin) y = anchorY - h - flipHeight;
    y = std::max(margin, std::min(y, over->height() - h - margin));
    // As the script's Math.round: halves upwards.
    menu->setProperty("x", std::floor(x + 0.5));
    menu->setProperty("y", std::floor(y + 0.5));
}

void ShelfTileHost::beginTileDrag(const QJSValue& capsule, qreal rootX, qreal rootY) {
    if (capsule.isNull() || capsule.isUndefined() || !capsule.isObject()) return;
    const QJSValue id = capsule.property(QStringLiteral("id"));
    // The drop is reported by id, so a record without one starts no drag.
    if (id.isNull() || id.isUndefined()) return;
    setDragCapsule(capsule);
    setDragSourceGroupId(textOf(capsule.property(QStringLiteral("groupId"))));
    const double order = capsule.property(QStringLiteral("orderIndex")).toNumber();
    setDragSourceIndex(std::isfinite(order) ? static_cast<int>(order) : 0);
    // Set after the capsule and its source, so a tile told of the drag already finds them; the hit
    // test then gives the first target.
    setDragActive(true);
    updateDragHitTest(rootX, rootY);
}

namespace {

// Whether the item and all its ancestors are visible.
bool shownThrough(const QQuickItem* item) {
    for (const QQuickItem* it = item; it != nullptr; it = it->parentItem())
        if (!it->isVisible()) return false;
    return true;
}

} // namespace

// Finds the tile under a point in this item's coordinates and makes it the drop target. Tiles of
// the other layout, or of a page not current, may be registered too and are passed over.
void ShelfTileHost::updateDragHitTest(qreal rootX, qreal rootY) {
    setDragOverlayX(rootX);
    setDragOverlayY(rootY);
    const QString mode = pagedMode_ ? QStringLiteral("paged") : QStringLiteral("vertical");
    // The paged layout's page list's current page limits the drag's targets.
    int page = -1;
    // Without a page list page stays -1, so a tile with a pageIndex of 0 or more can't be hit in
    // the paged layout.
    if (pagedView_.isQObject() && pagedView_.toQObject() != nullptr) {
        const QObject* list = pagedView_.toQObject()->property("pagedList").value<QObject*>();
        if (list != nullptr) page = list->property("currentIndex").toInt();
    }
    QString groupId;
    int index = -1;
    for (const QPointer<QObject>& t : std::as_const(tiles_)) {
        auto* tile = qobject_cast<QQuickItem*>(t.data());
        if (tile == nullptr || tile->width() <= 0 || tile->height() <= 0 ||
            tile->property("layoutMode").toString() != mode)
            continue;
        if (pagedMode_) {
            const QVariant at = tile->property("pageIndex");
            if (!at.isValid() || at.toInt() != page) continue;
        }
        // A tile without a capsule, or hidden through an ancestor, is no target even if the point
        // lies on it.
        if (tile->property("capsuleId").toString().isEmpty() || !shownThrough(tile)) continue;
        const QPointF p = mapToItem(tile, QPointF(rootX, rootY));
        // Each edge reaches 4 further, so a tile 100 wide takes x from -4 to 104 and narrow gaps
        // still hit. Where two reaches overlap, the tile registered first wins.
        if (p.x() >= -4 && p.x() <= tile->width() + 4 && p.y() >= -4 && p.y() <= tile->height() + 4) {
            groupId = tile->property("groupIdText").toString();
            index = tile->property("orderIndex").toInt();
            break;
        }
    }
    // With no tile hit this clears the target, and a drop there changes nothing.
    setHoverTargetGroupId(groupId);
    setHoverTargetIndex(index);
}

// Copies what the drop needs, since cancelDrag clears it, and cancels before the signal, so a
// handler of tileDropped finds no drag running.
void ShelfTileHost::finishTileDrag() {
    const QString id =
        textOf(dragCapsule_.isObject() ? dragCapsule_.property(QStringLiteral("id")) : QJSValue());
    const QString sourceGroup = dragSourceGroupId_;
    const int sourceIndex = dragSourceIndex_;
    const QString targetGroup = hoverTargetGroupId_;
    const int targetIndex = hoverTargetIndex_;
    cancelDrag();
    if (id.isEmpty() || targetGroup.isEmpty() || targetIndex < 0) return;
    // Dropped back on its own place, the capsule has not moved.
    if (targetGroup == sourceGroup && targetIndex == sourceIndex) return;
    emit tileDropped(id, targetGroup, targetIndex);
}

// A drag whose tile lost the press while the button is still down goes on without its tile, marked
// as orphaned, until finishOrphanedDrag; otherwise the drag is dropped.
void ShelfTileHost::tileGestureLost(bool buttonHeld) {
    if (dragActive_ && buttonHeld)
        setDragOrphaned(true);
    else
        cancelDrag();
}

void ShelfTileHost::finishOrphanedDrag() {
    // A drag that still has its tile is left alone, as it ends through that tile.
    if (dragActive_ && dragOrphaned_) finishTileDrag();
}

// Moves the content by one step while the drag is near the top or bottom edge; the speed depends
// on how often this is called.
void ShelfTileHost::autoScrollStep(QQuickItem* scroll) {
    QQuickItem* flick = scroll != nullptr ? scroll->property("contentItem").value<QQuickItem*>() : nullptr;
    if (flick == nullptr) return;
    const auto number = [flick](const char* name) {
        const double v = flick->property(name).toDouble();
        return std::isfinite(v) ? v : 0.0;
    };
    const double contentHeight = number("contentHeight");
    if (contentHeight <= flick->height()) return;
    const QPointF p = mapToItem(scroll, QPointF(dragOverlayX_, dragOverlayY_));
    constexpr double zone = 36;
    // As the script's Math.round: halves upwards.
    const auto round = [](double v) { return std::floor(v + 0.5); };
    double step = 0;
    // Deeper in the zone goes faster: at y 16 the step is (36 - 16) * 0.25 = 5 upwards, at y 30 it
    // would be 2 and is raised to 3. Beyond the edge it keeps growing.
    if (p.y() < zone)
        step = -std::max(3.0, round((zone - p.y()) * 0.25));
    else if (p.y() > scroll->height() - zone)
        step = std::max(3.0, round((p.y() - (scroll->height() - zone)) * 0.25));
    if (step == 0) return;
    // The list's own margins lie inside the scrollable range.
    const double top = number("originY") - number("topMargin");
    const double extent = contentHeight + number("topMargin") + number("bottomMargin");
    const double contentY = number("contentY");
    const double next =
        std::max(top, std::min(contentY + step, top + std::max(0.0, extent - flick->height())));
    if (next != contentY) {
        flick->setProperty("contentY", next);
        // The content has slid under a pointer that may be standing still, so the target is looked
        // for again without waiting for a move.
        updateDragHitTest(dragOverlayX_, dragOverlayY_);
    }
}

} // namespace tesk::desktop
