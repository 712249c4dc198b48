#include "qml/context/ShelfGridRow.h"

#include "qml/context/ShelfGroupHeader.h"
#include "qml/context/ShelfTileRow.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantMap>
#include <QtQml/qqmlinfo.h>

namespace tesk::desktop {

namespace {

const QString kHeader = QStringLiteral("header");
const QString kHint = QStringLiteral("hint");
const QString kTiles = QStringLiteral("tiles");

// A group's last row ends its card with this margin.
constexpr qreal kCardEnd = 10;
// A header's own height, and the gap an empty group's hint keeps below its words.
constexpr qreal kHeaderHeight = 24;
constexpr qreal kHintEnd = 8;
// Before a header that is not the list's first: the card's end, the line between cards and
// the gaps around it.
constexpr qreal kBetweenCards = 10 + 1 + 2 + 8;
constexpr qreal kFirstHeader = 2;

} // namespace

ShelfGridRow::ShelfGridRow(QQuickItem* parent) : QQuickItem(parent) {}

void ShelfGridRow::setFields(const ShelfRow& v) {
    if (v == fields()) return;
    // The place first, so that a row that becomes one of tiles makes them in their place.
    setField(groupId_, v.groupId);
    setField(groupName_, v.groupName);
    setField(expanded_, v.expanded);
    setField(groupCount_, v.groupCount);
    setFirst(v.first);
    setLast(v.last);
    setKind(v.kind);
    setTiles(v.tiles);
    emit rowChanged();
}

void ShelfGridRow::setKind(const QString& v) {
    if (v == kind_) return;
    kind_ = v;
    emit kindChanged();
    emit placeChanged();
    makeParts();
    relayout();
}

void ShelfGridRow::setFirst(bool v) {
    if (v == first_) return;
    first_ = v;
    emit placeChanged();
    relayout();
}

void ShelfGridRow::setLast(bool v) {
    if (v == last_) return;
    last_ = v;
    emit placeChanged();
    relayout();
}

void ShelfGridRow::setTiles(const QList<ShelfTile>& v) {
    if (v == tiles_) return;
    tiles_ = v;
    emit tilesChanged();
    makeParts();
}

void ShelfGridRow::setKit(ShelfGridKit* v) {
    if (v == kit_) return;
    if (kit_ != nullptr) disconnect(kit_, nullptr, this, nullptr);
    kit_ = v;
    if (v != nullptr)
        connect(v, &ShelfGridKit::changed, this, [this] {
            emit placeChanged();
            emit innerWidthChanged();
            relayout();
        });
    emit kitChanged();
    emit placeChanged();
    emit innerWidthChanged();
    makeParts();
    relayout();
}

qreal ShelfGridRow::lead() const {
    if (kind_ == kHeader) return first_ ? kFirstHeader : kBetweenCards;
    return kit_ != nullptr ? kit_->rowSpacing() : 8;
}

qreal ShelfGridRow::innerWidth() const {
    return width() - 2 * (kit_ != nullptr ? kit_->sideMargin() : 10);
}

QQuickItem* ShelfGridRow::tileRow() const {
    return tileRow_;
}

void ShelfGridRow::componentComplete() {
    QQuickItem::componentComplete();
    makeParts();
    relayout();
}

void ShelfGridRow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) {
        emit innerWidthChanged();
        relayout();
    }
}

QQuickItem* ShelfGridRow::makePart(QQmlComponent* component) {
    QQmlContext* context = component->creationContext();
    if (context == nullptr) context = qmlContext(this);
    QObject* object = component->beginCreate(context);
    if (object == nullptr) {
        qmlWarning(this) << "a part of a shelf row could not be made: " << component->errorString();
        return nullptr;
    }
    component->setInitialProperties(object, QVariantMap{{QStringLiteral("row"), QVariant::fromValue(this)}});
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item != nullptr) {
        item->setParent(this);
        item->setParentItem(this);
    }
    component->completeCreate();
    if (item == nullptr) delete object;
    return item;
}

void ShelfGridRow::makeParts() {
    if (!isComponentComplete() || kit_ == nullptr) return;
    bool made = false;
    if (kind_ == kHeader && header_ == nullptr) {
        header_ = ShelfGroupHeader::make(this, kit_);
        made = true;
    }
    if (kind_ == kHint && hint_ == nullptr && kit_->hint() != nullptr) {
        hint_ = makePart(kit_->hint());
        if (hint_ != nullptr) {
            connect(hint_, &QQuickItem::implicitHeightChanged, this, &ShelfGridRow::relayout);
            made = true;
        }
    }
    if (kind_ == kTiles && tileRow_ == nullptr && kit_->shelf() != nullptr) {
        tileRow_ = new ShelfTileRow(this);
        tileRow_->setShelf(kit_->shelf());
        made = true;
    }
    if (made) {
        emit partsChanged();
        relayout();
    }
    // After the row of tiles has its place, so that its tiles are made in theirs. A row that is
    // no longer one of tiles has none (the model gives it no capsules).
    if (tileRow_ != nullptr) tileRow_->setTiles(tiles_);
}

void ShelfGridRow::relayout() {
    if (!isComponentComplete()) return;
    const qreal tileHeight = kit_ != nullptr ? kit_->tileHeight() : 92;
    qreal content = 0;
    if (kind_ == kHeader)
        content = kHeaderHeight;
    else if (kind_ == kHint)
        content = (hint_ != nullptr ? hint_->implicitHeight() : 0) + kHintEnd;
    else if (kind_ == kTiles)
        content = tileHeight;
    setHeight(lead() + content + (last_ ? kCardEnd : 0));
    if (tileRow_ != nullptr) {
        if (kit_ != nullptr) tileRow_->setSpacing(kit_->columnSpacing());
        tileRow_->setPosition(QPointF(kit_ != nullptr ? kit_->sideMargin() : 10, lead()));
        tileRow_->setSize(QSizeF(innerWidth(), tileHeight));
    }
}

} // namespace tesk::desktop
