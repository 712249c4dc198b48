#include "qml/context/CapsuleTile.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlinfo.h>

#include <utility>

namespace tesk::desktop {

namespace {

// The tile's height in both layouts.
constexpr qreal kTileHeight = 92;

} // namespace

CapsuleTile::CapsuleTile(QQuickItem* parent) : CapsuleTileFace(parent) {
    setImplicitHeight(kTileHeight);
    connect(this, &CapsuleTileFace::extrasWantedChanged, this, &CapsuleTile::updateExtras);
}

void CapsuleTile::readHost() {
    CapsuleTileFace::readHost();
    readShelf();
}

CapsuleTile::TooltipSource CapsuleTile::tooltipSource() const {
    const ShelfTile& c = capsule();
    return {c.label,        c.desc,      c.shortcut,      c.orderIndex, c.groupTotal,
            c.lastEngineMs, c.hasParams, c.promptOnClick, sortMode(),   isIconGenerating()};
}

CapsuleTile::~CapsuleTile() {
    // Before the tile goes: once it has gone, the extras' bindings would read a null tile.
    delete extras_.data();
}

CapsuleTile* CapsuleTile::make(ShelfTileHost* shelf, QQuickItem* parent, const ShelfTile& capsule,
                               const QRectF& place) {
    auto* tile = new CapsuleTile(parent);
    // Completed as the QML engine completes what it makes: the face follows the shelf and
    // registers with it once complete, drawn from the first frame as what it shows.
    tile->classBegin();
    tile->setObjectName(QStringLiteral("capsuleTile"));
    tile->setShelfRoot(shelf);
    tile->setCapsule(capsule);
    tile->setPosition(place.topLeft());
    tile->setSize(place.size());
    tile->componentComplete();
    return tile;
}

void CapsuleTile::setShelfRoot(ShelfTileHost* v) {
    if (v == host()) return;
    setHost(v);
    emit shelfRootChanged();
    readShelf();
}

void CapsuleTile::setLayoutMode(const QString& v) {
    if (v == layoutMode_) return;
    layoutMode_ = v;
    emit layoutModeChanged();
}

void CapsuleTile::setPageIndex(int v) {
    if (v == pageIndex_) return;
    pageIndex_ = v;
    emit pageIndexChanged();
}

void CapsuleTile::setSuppressTooltip(bool v) {
    if (v == suppressTooltip_) return;
    suppressTooltip_ = v;
    emit suppressTooltipChanged();
}

void CapsuleTile::componentComplete() {
    CapsuleTileFace::componentComplete();
    // The shelf tells its registered tiles of its changes later (readHost).
    readShelf();
    updateExtras();
}

void CapsuleTile::readShelf() {
    if (!isComponentComplete()) return;
    const ShelfTile& c = capsule();
    const ShelfTileHost* shelf = host();
    setIconPath(!c.iconSvg.isEmpty() ? c.iconSvg
                : shelf != nullptr   ? shelf->iconPathOf(c.iconKey)
                                     : QString());
    setIsIconGenerating(shelf != nullptr && !c.id.isEmpty() && shelf->iconGeneratingIds().contains(c.id));
    // The capsule, the sorting and the icons being drawn change only before this (a new capsule,
    // a change of the shelf's state), but most of the shelf's changes are the drag's, which the
    // words do not show: a tooltip reads them again only when they can differ.
    TooltipSource now = tooltipSource();
    if (now == tooltipRead_) return;
    tooltipRead_ = std::move(now);
    emit tooltipTextChanged();
}

void CapsuleTile::updateExtras() {
    if (!isComponentComplete()) return;
    if (extrasWanted() && extras_ == nullptr) {
        ShelfTileHost* shelf = host();
        QQmlComponent* component = shelf != nullptr ? shelf->tileExtras() : nullptr;
        if (component == nullptr) return;
        QQmlContext* context = qmlContext(shelf);
        QObject* object = component->beginCreate(context);
        auto* item = qobject_cast<QQuickItem*>(object);
        if (item == nullptr) {
            if (object != nullptr) {
                component->completeCreate();
                delete object;
            }
            qmlWarning(this) << "a tile's extras could not be made: " << component->errorString();
            return;
        }
        component->setInitialProperties(item,
                                        QVariantMap{{QStringLiteral("tile"), QVariant::fromValue(this)}});
        item->setParent(this);
        item->setParentItem(this);
        component->completeCreate();
        extras_ = item;
        emit extrasChanged();
    } else if (!extrasWanted() && extras_ != nullptr) {
        // Gone from view at once (its tooltip too); the object goes with the next turn of the
        // loop.
        QQuickItem* gone = extras_;
        QMetaObject::invokeMethod(gone, "dismiss");
        gone->setParentItem(nullptr);
        gone->deleteLater();
        extras_ = nullptr;
        emit extrasChanged();
    }
}

QString CapsuleTile::tooltipText() const {
    const ShelfTile& c = capsule();
    if (sortMode())
        return c.label + QStringLiteral(" · 第 ") + QString::number(c.orderIndex + 1) +
               QStringLiteral(" / ") + QString::number(c.groupTotal) +
               QStringLiteral(" 位\n拖拽可调整顺序 · 点击可指定序号 · 点 ‹ › 逐位微调");
    QStringList lines{c.label};
    if (!c.desc.isEmpty()) lines.append(c.desc);
    if (c.promptOnClick)
        lines.append(QStringLiteral("提示：左键点击直接弹出参数输入框"));
    else if (c.hasParams)
        lines.append(QStringLiteral("提示：左键静默直跑 · Alt+左键调整参数"));
    if (!c.shortcut.isEmpty()) lines.append(QStringLiteral("快捷键：") + c.shortcut);
    if (c.lastEngineMs > 0)
        lines.append(QStringLiteral("上次原生耗时：") + QString::number(c.lastEngineMs, 'f', 2) +
                     QStringLiteral(" ms"));
    if (isIconGenerating()) lines.append(QStringLiteral("AI 正在绘制专属矢量图标…"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace tesk::desktop
