#include "ShelfTileHost.h"

#include "shelf/CapsuleTimes.h"

#include <QQmlEngine>

namespace tesk::desktop {

ShelfTileHost::ShelfTileHost(QQuickItem* parent) : QQuickItem(parent) {}

ShelfTileHost::~ShelfTileHost() {
    // The tiles may outlive this part of the item (they go with the tree after it).
    for (const QPointer<QObject>& t : std::as_const(tiles_))
        if (t != nullptr) disconnect(t, nullptr, this, nullptr);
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
    if (auto* face = qobject_cast<CapsuleTileFace*>(tile)) relayGestures(face);
}

void ShelfTileHost::unregisterTile(QObject* tile) {
    if (tile != nullptr) disconnect(tile, nullptr, this, nullptr);
    tiles_.removeOne(tile);
    // Tiles destroyed without leaving drop out with the next change.
    tiles_.removeIf([](const QPointer<QObject>& t) { return t.isNull(); });
}

void ShelfTileHost::relayGestures(CapsuleTileFace* face) {
    connect(face, &CapsuleTileFace::clicked, this, [this, face](qreal x, qreal y, int button, int modifiers) {
        emit tileClicked(face, x, y, button, modifiers);
    });
    connect(face, &CapsuleTileFace::dragStarted, this, [this, face](qreal x, qreal y) {
        dragTile_ = face;
        const QPointF at = face->mapToItem(this, QPointF(x, y));
        emit tileDragStarted(face, at.x(), at.y());
    });
    connect(face, &CapsuleTileFace::dragMoved, this, [this, face](qreal x, qreal y) {
        const QPointF at = face->mapToItem(this, QPointF(x, y));
        emit tileDragMoved(at.x(), at.y());
    });
    connect(face, &CapsuleTileFace::dragFinished, this, [this, face] {
        if (dragTile_ == face) dragTile_ = nullptr;
        emit tileDragFinished();
    });
    connect(face, &CapsuleTileFace::dragLost, this, [this, face] {
        if (dragTile_ == face) dragTile_ = nullptr;
        emit tileDragLost();
    });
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

} // namespace tesk::desktop
