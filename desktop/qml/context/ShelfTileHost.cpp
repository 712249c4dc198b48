#include "ShelfTileHost.h"

#include "shelf/CapsuleTimes.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

ShelfTileHost::ShelfTileHost(QQuickItem* parent) : QQuickItem(parent), rows_(new ShelfRowsModel(this)) {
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
    rows_->setQuery(v);
    emit searchQueryChanged();
}

ShelfTileHost::~ShelfTileHost() {
    // The tiles may outlive this part of the item (they go with the tree after it).
    for (const QPointer<QObject>& t : std::as_const(tiles_)) {
        if (t == nullptr) continue;
        disconnect(t, nullptr, this, nullptr);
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

QString ShelfTileHost::iconPathOf(const QString& name) const {
    return iconPaths_.isObject() && iconPaths_.hasOwnProperty(name) ? iconPaths_.property(name).toString()
                                                                    : QString();
}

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

QVariant ShelfTileHost::capsuleTimeInfo(const QVariant& capsule) const {
    const QVariant plain = capsule.metaType() == QMetaType::fromType<QJSValue>()
                               ? capsule.value<QJSValue>().toVariant()
                               : capsule;
    return tesk::desktop::capsuleTimeInfo(plain.toMap());
}

void ShelfTileHost::registerTile(QObject* tile) {
    if (tile == nullptr || tiles_.contains(tile)) return;
    tiles_.append(tile);
    connect(tile, &QObject::destroyed, this, &ShelfTileHost::tileGone);
}

void ShelfTileHost::unregisterTile(QObject* tile) {
    if (tile != nullptr) disconnect(tile, nullptr, this, nullptr);
    tiles_.removeOne(tile);
    // Tiles destroyed without leaving drop out with the next change.
    tiles_.removeIf([](const QPointer<QObject>& t) { return t.isNull(); });
}

bool ShelfTileHost::registered(const QObject* tile) const {
    for (const QPointer<QObject>& t : tiles_)
        if (t == tile) return true;
    return false;
}

void ShelfTileHost::tellTiles() {
    // A copy: a face reading the state may make or drop what it shows.
    const QList<QPointer<QObject>> tiles = tiles_;
    for (const QPointer<QObject>& t : tiles)
        if (auto* face = qobject_cast<CapsuleTileFace*>(t.data())) face->readHost();
}

void ShelfTileHost::relayClick(CapsuleTileFace* face, qreal x, qreal y, int button, int modifiers) {
    if (registered(face)) emit tileClicked(face, x, y, button, modifiers);
}

void ShelfTileHost::relayDragStart(CapsuleTileFace* face, qreal x, qreal y) {
    if (!registered(face)) return;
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

void ShelfTileHost::cancelDrag() {
    setDragOrphaned(false);
    setDragActive(false);
    setDragCapsule(QJSValue(QJSValue::NullValue));
    setDragSourceGroupId(QString());
    setDragSourceIndex(-1);
    setHoverTargetGroupId(QString());
    setHoverTargetIndex(-1);
}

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

void ShelfTileHost::beginTileDrag(const QJSValue& capsule, qreal rootX, qreal rootY) {
    if (capsule.isNull() || capsule.isUndefined() || !capsule.isObject()) return;
    const QJSValue id = capsule.property(QStringLiteral("id"));
    if (id.isNull() || id.isUndefined()) return;
    setDragCapsule(capsule);
    setDragSourceGroupId(textOf(capsule.property(QStringLiteral("groupId"))));
    const double order = capsule.property(QStringLiteral("orderIndex")).toNumber();
    setDragSourceIndex(std::isfinite(order) ? static_cast<int>(order) : 0);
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

void ShelfTileHost::updateDragHitTest(qreal rootX, qreal rootY) {
    setDragOverlayX(rootX);
    setDragOverlayY(rootY);
    const QString mode = pagedMode_ ? QStringLiteral("paged") : QStringLiteral("vertical");
    // The paged layout's page list's current page limits the drag's targets.
    int page = -1;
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
        if (tile->property("capsuleId").toString().isEmpty() || !shownThrough(tile)) continue;
        const QPointF p = mapToItem(tile, QPointF(rootX, rootY));
        if (p.x() >= -4 && p.x() <= tile->width() + 4 && p.y() >= -4 && p.y() <= tile->height() + 4) {
            groupId = tile->property("groupIdText").toString();
            index = tile->property("orderIndex").toInt();
            break;
        }
    }
    setHoverTargetGroupId(groupId);
    setHoverTargetIndex(index);
}

void ShelfTileHost::finishTileDrag() {
    const QString id =
        textOf(dragCapsule_.isObject() ? dragCapsule_.property(QStringLiteral("id")) : QJSValue());
    const QString sourceGroup = dragSourceGroupId_;
    const int sourceIndex = dragSourceIndex_;
    const QString targetGroup = hoverTargetGroupId_;
    const int targetIndex = hoverTargetIndex_;
    cancelDrag();
    if (id.isEmpty() || targetGroup.isEmpty() || targetIndex < 0) return;
    if (targetGroup == sourceGroup && targetIndex == sourceIndex) return;
    emit tileDropped(id, targetGroup, targetIndex);
}

void ShelfTileHost::tileGestureLost(bool buttonHeld) {
    if (dragActive_ && buttonHeld)
        setDragOrphaned(true);
    else
        cancelDrag();
}

void ShelfTileHost::finishOrphanedDrag() {
    if (dragActive_ && dragOrphaned_) finishTileDrag();
}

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
        updateDragHitTest(dragOverlayX_, dragOverlayY_);
    }
}

} // namespace tesk::desktop
