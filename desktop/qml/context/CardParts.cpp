#include "CardParts.h"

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
    {"CardTitleMarks.qml", false, false},
    {"CardUpperDetail.qml", false, true},
    {"CardLowerDetail.qml", true, true},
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
    const bool pointerNear = row_->property("pointerSeen").toBool() || row_->property("justCopied").toBool();
    const bool shown[PartCount] = {
        f.solidified || f.applied,
        f.isResolvedAsk || (f.hasLoopSteps && showUpperDetail) || (!f.isResolvedAsk && f.showSummaryCallout),
        f.isAskMsg || f.barsShown,
        f.canCollapse || (f.copyable && pointerNear),
    };
    for (int i = 0; i < PartCount; ++i) {
        FeedSection* s = sections_[i];
        if (s == nullptr && shown[i]) s = make(Part(i));
        if (s == nullptr) continue;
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
    s->setFollowsShown(part != Lower);
    s->setFile(QString::fromLatin1(p.file));
    s->setRow(row_);
    if (p.takesCard) s->setCard(card_);
    s->setFillsWidth(p.fillsWidth);
    sections_[part] = s;
    return s;
}

} // namespace tesk::desktop
