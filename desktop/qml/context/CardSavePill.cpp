/*
 * Draws a fixed bookmark pill and turns input into two signals. The look set in the constructor is
 * not measured until componentComplete(), when the base's contentChanged reaches fitContent() and
 * sizes the pill. Keys and assistive presses emit activated and a release emits tapped, so the
 * owner can handle a tap differently.
 */
#include "CardSavePill.h"

#include "Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace tesk::desktop {

CardSavePill::CardSavePill(QQuickItem* parent)
    : ControlFace(parent), AssistiveNaming(this, QAccessible::Button) {
    setRadius(Theme::radiusPill());
    setFill(Theme::accentSoft());
    setBorder(Theme::accent());
    setAlignLeft(true);
    setLeftPadding(9);
    // Takes back the hand cursor that the ControlFace constructor sets.
    setPointing(false);
    setIconName(QStringLiteral("bookmark"));
    setIconSize(11);
    setIconColor(Theme::accentText());
    setSpacing(4);
    setText(QStringLiteral("存为胶囊"));
    setTextColor(Theme::accentText());
    setFontFamily(Theme::fontSans());
    setPixelSize(11);
    setBold(true);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    // Sized as the button that takes its place is: its content, 9 px before it and 10 after.
    connect(this, &ControlFace::contentChanged, this, &CardSavePill::fitContent);
}

void CardSavePill::componentComplete() {
    ControlFace::componentComplete();
    completeNaming();
}

QString CardSavePill::spokenDescription() const {
    return QStringLiteral("保存为常用胶囊，下次一键直接运行");
}

void CardSavePill::accessiblePressAction() {
    // This call does not come as an input event, so the enabled state is checked here.
    if (isEnabled()) emit activated();
}

void CardSavePill::fitContent() {
    // contentWidth() leaves out the padding: content 60 wide gives a pill 79 wide.
    setSize(QSizeF(contentWidth() + 19, 24));
}

void CardSavePill::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Ignored keys pass on to the parent item; a held key activates once.
    if (event->isAutoRepeat() || (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)) {
        event->ignore();
        return;
    }
    event->accept();
    emit activated();
}

void CardSavePill::mousePressEvent(QMouseEvent* event) {
    // Taken, so that the release comes here.
    event->accept();
}

void CardSavePill::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A press dragged off the pill before release emits nothing.
    if (contains(event->position())) emit tapped();
}

void CardSavePill::itemChange(ItemChange change, const ItemChangeData& value) {
    ControlFace::itemChange(change, value);
    // Framed while it has the keyboard.
    if (change == ItemActiveFocusHasChanged) setBorderWidth(value.boolValue ? 1 : 0);
}

} // namespace tesk::desktop
