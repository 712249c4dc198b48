#pragma once
// The parts of a feed card that many cards never show: the save button and the marks after its
// title, what stands above its body (a folded ask, a tool trace, a change summary), what stands
// under it (an ask's options, the bars) and the buttons at the end of its footer. Each is a
// FeedSection made only when the card first shows the part, put in its place among the card's
// items (at the end of the title row, after the title row, after the body, at the end of the
// footer), and kept, shown or not, from then on. Whether a part shows is read here from the
// row's value and its own state, once per change: a section per part on every card, with a
// binding for each, cost every card opened more than the card's text.
//
// A control costs several times its look: until the pointer reaches the row the save button is
// only drawn (a CardSavePill), then it is the button (before a click can land), as the copy
// buttons are. Both stand in one section, a focus scope: a drawn pill reached by Tab hands the
// focus to the button that replaces it when the pointer comes.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class FeedSection;

class CardParts : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The card's row (its `fields`, `askOptionsExpanded`, `pointerSeen`, `justCopied`) and the
    // card, given to the parts as their `row` and `card`.
    Q_PROPERTY(QQuickItem* row MEMBER row_ FINAL)
    Q_PROPERTY(QQuickItem* card MEMBER card_ FINAL)
    // Where the parts go: the title row (its marks at its end, the upper part after it in its
    // column), the body (the lower part after it) and the footer (its buttons at its end).
    Q_PROPERTY(QQuickItem* titleRow MEMBER titleRow_ FINAL)
    Q_PROPERTY(QQuickItem* body MEMBER body_ FINAL)
    Q_PROPERTY(QQuickItem* footer MEMBER footer_ FINAL)

public:
    explicit CardParts(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    // The section of each part (null until the part is first shown), in the card's order.
    enum Part { Save, Marks, Upper, Lower, FooterButtons, PartCount };
    FeedSection* section(Part part) const { return sections_[part]; }

private:
    Q_INVOKABLE void follow();
    FeedSection* make(Part part);
    void makePill(FeedSection* holder);
    void dropPill();
    void save();

    QPointer<QQuickItem> row_;
    QPointer<QQuickItem> card_;
    QPointer<QQuickItem> titleRow_;
    QPointer<QQuickItem> body_;
    QPointer<QQuickItem> footer_;
    QPointer<QQuickItem> pill_;
    QPointer<FeedSection> sections_[PartCount];
};

} // namespace tesk::desktop
