#include "FeedSection.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QVariantMap>

namespace tesk::desktop {

FeedSection::FeedSection(QQuickItem* parent) : QQuickItem(parent) {
    // A part that takes the keyboard (an ask's field) is reached through the section, as
    // through a Loader.
    setFlag(ItemIsFocusScope);
}

void FeedSection::setFile(const QString& v) {
    if (v == file_) return;
    file_ = v;
    // A part made from another file is made again from the new one.
    if (item_) drop();
    follow();
    emit fileChanged();
}

void FeedSection::setRow(QObject* v) {
    // A binding evaluated anew gives the same row: the part and what the designer did in it stay.
    if (v == row_) return;
    row_ = v;
    renew();
    emit rowChanged();
}

void FeedSection::setCard(QObject* v) {
    if (v == card_) return;
    card_ = v;
    renew();
    emit cardChanged();
}

void FeedSection::renew() {
    // The part is made with its row and card, so a part made with others would show what is no
    // longer the card's: it is made again with the new ones.
    if (item_) drop();
    follow();
}

void FeedSection::setFollowsShown(bool v) {
    if (v == followsShown_) return;
    followsShown_ = v;
    followVisibility();
    emit followsShownChanged();
}

void FeedSection::setFillsWidth(bool v) {
    if (v == fillsWidth_) return;
    fillsWidth_ = v;
    fillWidth();
    emit fillsWidthChanged();
}

void FeedSection::fillWidth() {
    QQuickItem* holder = fillsWidth_ && item_ ? parentItem() : nullptr;
    if (holder != filled_) {
        if (filled_) disconnect(filled_, &QQuickItem::widthChanged, this, nullptr);
        filled_ = holder;
        if (holder) connect(holder, &QQuickItem::widthChanged, this, [this] { setWidth(filled_->width()); });
    }
    if (holder) setWidth(holder->width());
}

void FeedSection::followVisibility() {
    if (followsShown_ && isComponentComplete()) setVisible(shown_);
}

void FeedSection::setShown(bool v) {
    if (v == shown_) return;
    shown_ = v;
    follow();
    followVisibility();
    emit shownChanged();
}

void FeedSection::componentComplete() {
    QQuickItem::componentComplete();
    follow();
    followVisibility();
}

void FeedSection::follow() {
    if (!isComponentComplete()) return;
    if (shown_ && !item_)
        make();
    else if (!shown_ && item_)
        drop();
}

void FeedSection::make() {
    QQmlContext* context = qmlContext(this);
    QQmlEngine* engine = qmlEngine(this);
    if (context == nullptr || engine == nullptr || file_.isEmpty()) return;
    QQmlComponent component(engine, context->resolvedUrl(QUrl(file_)));
    if (!component.isReady()) {
        qmlWarning(this) << component.errorString();
        return;
    }
    // Given its properties and put in the section before its bindings first run, as a Loader
    // does: a part that reads its parent (its width, its place) meets the section, not nothing.
    QObject* made = component.beginCreate(context);
    auto* part = qobject_cast<QQuickItem*>(made);
    if (part == nullptr) {
        if (made != nullptr) {
            component.completeCreate();
            delete made;
            qmlWarning(this) << component.url().toString() << ": the part is not an Item";
        } else {
            qmlWarning(this) << component.errorString();
        }
        return;
    }
    QVariantMap given;
    if (row_) given.insert(QStringLiteral("row"), QVariant::fromValue(row_.data()));
    if (card_) given.insert(QStringLiteral("card"), QVariant::fromValue(card_.data()));
    component.setInitialProperties(part, given);
    part->setParentItem(this);
    component.completeCreate();
    if (component.isError()) {
        // A required property the properties left out: the part is not whole.
        qmlWarning(this) << component.errorString();
        delete part;
        return;
    }
    QQmlEngine::setObjectOwnership(part, QQmlEngine::CppOwnership);
    part->setParent(this);
    item_ = part;
    const auto resized = [this] { updateSize(); };
    connect(part, &QQuickItem::widthChanged, this, resized);
    connect(part, &QQuickItem::heightChanged, this, resized);
    connect(part, &QQuickItem::implicitWidthChanged, this, resized);
    connect(part, &QQuickItem::implicitHeightChanged, this, resized);
    fillWidth();
    updateSize();
    emit itemChanged();
}

void FeedSection::drop() {
    QQuickItem* part = item_;
    item_ = nullptr;
    disconnect(part, nullptr, this, nullptr);
    // Out of the scene at once; the object goes once the event that hid it is handled.
    part->setParentItem(nullptr);
    part->setVisible(false);
    part->deleteLater();
    setImplicitSize(0, 0);
    fillWidth();
    emit itemChanged();
}

void FeedSection::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (item_ && newGeometry.size() != oldGeometry.size()) updateSize();
}

void FeedSection::updateSize() {
    if (!item_) return;
    // A size given to the section is the part's; a size not given is the part's own.
    if (widthValid()) item_->setWidth(width());
    if (heightValid()) item_->setHeight(height());
    setImplicitSize(widthValid() ? item_->implicitWidth() : item_->width(),
                    heightValid() ? item_->implicitHeight() : item_->height());
}

} // namespace tesk::desktop
