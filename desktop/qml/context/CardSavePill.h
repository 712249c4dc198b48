#pragma once
// A script card's "存为胶囊" as it is drawn until the pointer first reaches the card (the card
// then makes the template button in its place): the accent pill, its bookmark icon and label as
// one face, and still the button for whoever has no pointer: reached by Tab (framed while it has
// the keyboard), pressed by Space or Enter, and tapped by a finger, which never hovers the card.
// Its look is the button's own and fixed, its icon included, so it is set here instead of by a
// dozen bindings on every card.

#include "AssistiveNaming.h"
#include "ControlFace.h"

#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

// The screen reader reads it as the button, with its tooltip's words, and can press it.
class CardSavePill : public ControlFace, public AssistiveNaming {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit CardSavePill(QQuickItem* parent = nullptr);

signals:
    // Space, Return or Enter while it has the keyboard (not a key held down), or an assistive
    // tool's press.
    void activated();
    // A press released on the pill (a finger's tap arrives as one).
    void tapped();

protected:
    // An assistive tool's press, called by this name by the accessibility layer.
    Q_INVOKABLE void accessiblePressAction();
    void componentComplete() override;
    QString spokenName() const override { return text(); }
    QString spokenDescription() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void fitContent();
};

} // namespace tesk::desktop
