#include "CardParts.h"

#include "CardSavePill.h"
#include "FeedSection.h"
#include "chat/ChatFeedRow.h"

#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>

namespace tesk::desktop {

namespace {

struct PartFile {
    const char* file;
    // Whether the part takes the card too, the width of its column, and decides its visibility
    // itself (an ask's options stay made out of sight while its answer is folded).
    bool takesCard;
    bool fillsWidth;
};

constexpr PartFile kParts[CardParts::PartCount] = {
    {"CardSaveButton.qml", false, false},   {"CardTitleMarks.qml", false, false},
    {"CardUpperDetail.qml", false, true},   {"CardLowerDetail.qml", true, true},
    {"CardFooterButtons.qml", true, false},
};

} // namespace

CardParts::CardParts(QObject* parent) : QObject(parent) {}

void CardParts::componentComplete() {
    if (row_) {
        // What the parts' showing reads from the row; each of its changes is read again.
        const QMetaMethod again = metaObject()->method(metaObject()->indexOfMethod("follow()"));
        const QMetaObject* mo = row_->metaObject();
        for (const char* name : {"fields", "askOptionsExpanded", "pointerSeen", "justCopied"}) {
            const QMetaProperty p = mo->property(mo->indexOfProperty(name));
            if (p.hasNotifySignal()) connect(row_, p.notifySignal(), this, again);
        }
    }
    follow();
}

void CardParts::follow() {
    if (!row_) return;
    const ChatFeedRow f = row_->property("fields").value<ChatFeedRow>();
    const bool askOptionsExpanded = row_->property("askOptionsExpanded").toBool();
    const bool showUpperDetail = !f.isResolvedAsk || askOptionsExpanded;
    const bool pointerSeen = row_->property("pointerSeen").toBool();
    const bool pointerNear = pointerSeen || row_->property("justCopied").toBool();
    const bool shown[PartCount] = {
        f.canSolidify,
        f.solidified || f.applied,
        f.isResolvedAsk || (f.hasLoopSteps && showUpperDetail) || f.showSummaryCallout,
        f.isAskMsg || f.barsShown,
        f.canCollapse || (f.copyable && pointerNear),
    };
    for (int i = 0; i < PartCount; ++i) {
        FeedSection* s = sections_[i];
        if (s == nullptr && shown[i]) s = make(Part(i));
        if (s == nullptr) continue;
        if (i == Save) {
            // The drawn pill until the pointer comes, then the button.
            s->setVisible(shown[i]);
            if (pointerSeen) dropPill();
            s->setShown(shown[i] && pointerSeen);
            continue;
        }
        s->setShown(shown[i]);
        // With nothing in sight the lower part leaves the card: no spacing for it under the
        // body.
        if (i == Lower) s->setVisible((f.isAskMsg && showUpperDetail) || f.barsShown);
    }
}

FeedSection* CardParts::make(Part part) {
    QQmlContext* context = qmlContext(this);
    QQuickItem* holder = nullptr;
    QQuickItem* after = nullptr;
    switch (part) {
    case Save:
    case Marks:
        holder = titleRow_;
        break;
    case Upper:
        after = titleRow_;
        holder = after ? after->parentItem() : nullptr;
        break;
    case Lower:
        after = body_;
        holder = after ? after->parentItem() : nullptr;
        break;
    case FooterButtons:
        holder = footer_;
        break;
    case PartCount:
        break;
    }
    if (context == nullptr || holder == nullptr) return nullptr;
    const PartFile& p = kParts[part];
    auto* s = new FeedSection(holder);
    // The part's file is named, and made, as the card's own items are.
    QQmlEngine::setContextForObject(s, context);
    s->setParentItem(holder);
    if (after) s->stackAfter(after);
    // The title row's end: the save button first, then the marks.
    if (part == Save && holder->childItems().size() > 1) s->stackAfter(holder->childItems().constFirst());
    if (part == Marks && sections_[Save]) s->stackAfter(sections_[Save]);
    s->setFollowsShown(part != Lower && part != Save);
    s->setFile(QString::fromLatin1(p.file));
    s->setRow(row_);
    if (p.takesCard) s->setCard(card_);
    s->setFillsWidth(p.fillsWidth);
    sections_[part] = s;
    if (part == Save && !row_->property("pointerSeen").toBool()) makePill(s);
    return s;
}

void CardParts::makePill(FeedSection* holder) {
    auto* pill = new CardSavePill();
    auto* status = static_cast<QQmlParserStatus*>(pill);
    status->classBegin();
    pill->setObjectName(QStringLiteral("saveCapBtn"));
    pill->setParentItem(holder);
    pill->setParent(holder);
    // Without a pointer the drawn pill is the button: in the Tab chain, pressed by Space or
    // Enter, tapped on a touch screen (the row makes the button only once the finger has lifted)
    // and pressed by assistive tools (it names itself for them).
    pill->setFocus(true);
    connect(pill, &CardSavePill::activated, this, &CardParts::save);
    // The row becomes the pointer's once the tap is handled, never inside it: the button
    // replaces the pill.
    connect(pill, &CardSavePill::tapped, this, [this] {
        save();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (row_) row_->setProperty("pointerSeen", true);
            },
            Qt::QueuedConnection);
    });
    // The section is as large as what it holds.
    const auto fit = [holder, pill] {
        holder->setImplicitWidth(pill->width());
        holder->setImplicitHeight(pill->height());
    };
    connect(pill, &QQuickItem::widthChanged, holder, fit);
    connect(pill, &QQuickItem::heightChanged, holder, fit);
    status->componentComplete();
    fit();
    pill_ = pill;
}

void CardParts::dropPill() {
    if (!pill_) return;
    QQuickItem* pill = pill_;
    pill_ = nullptr;
    disconnect(pill, nullptr, this, nullptr);
    disconnect(pill, nullptr, pill->parentItem(), nullptr);
    // Out of the scene at once (its focus stays with the section, for the button); the object
    // goes once the event that brought the pointer is handled.
    pill->setParentItem(nullptr);
    pill->setVisible(false);
    pill->deleteLater();
}

void CardParts::save() {
    if (row_) QMetaObject::invokeMethod(row_, "saveAsCapsule");
}

} // namespace tesk::desktop
