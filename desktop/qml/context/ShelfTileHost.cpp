#include "ShelfTileHost.h"

#include "shelf/CapsuleTimes.h"

#include <QQmlEngine>

namespace tesk::desktop {

ShelfTileHost::ShelfTileHost(QQuickItem* parent) : QQuickItem(parent) {}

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

void ShelfTileHost::setMadeTileExtras(QQmlComponent* v) {
    if (madeTileExtras_ == v) return;
    // Made by the view's script and kept here, where the script's collector does not see it:
    // the host holds it for as long as it lives.
    if (v != nullptr) {
        QQmlEngine::setObjectOwnership(v, QQmlEngine::CppOwnership);
        if (v->parent() == nullptr) v->setParent(this);
    }
    madeTileExtras_ = v;
    emit madeTileExtrasChanged();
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
}

void ShelfTileHost::unregisterTile(QObject* tile) {
    tiles_.removeOne(tile);
    // Tiles destroyed without leaving drop out with the next change.
    tiles_.removeIf([](const QPointer<QObject>& t) { return t.isNull(); });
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
