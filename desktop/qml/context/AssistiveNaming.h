#pragma once
// What the screen reader is told about a painted item (its role, its name and a description),
// written into the item's Accessible attached object only when something asks: every live item
// when an assistive tool starts (a tool walks the item tree, and an unnamed item is not in it),
// and one that is asked about before (the accessibility factory sees each item the first time it
// is asked about, before the item's interface is made). Most windows never have a tool, and the
// attached object costs at every button and every card's line. An item that a tool can press
// gives itself `Q_INVOKABLE void accessiblePressAction()`, which the accessibility layer calls by
// that name.

#include <QAccessible>
#include <QString>

class QQuickItem;

namespace tesk::desktop {

class AssistiveNaming {
public:
    AssistiveNaming(QQuickItem* item, QAccessible::Role role);
    virtual ~AssistiveNaming();
    AssistiveNaming(const AssistiveNaming&) = delete;
    AssistiveNaming& operator=(const AssistiveNaming&) = delete;

protected:
    // What the reader calls the item, read at each naming.
    virtual QString spokenName() const = 0;
    virtual QString spokenDescription() const { return {}; }
    // Whether the reader passes the item by (something made over it reads out instead), read at
    // each naming as the name is.
    virtual bool spokenIgnored() const { return false; }
    // Called once, when the item is first named: an item whose name follows a signal of its own
    // connects it here, so that an item never named pays no connection.
    virtual void startFollowingName() {}
    // From the item's componentComplete: the view set what the name reads only by then.
    void completeNaming();
    // What spokenName() (or spokenIgnored()) reads may have changed: the name follows it once the
    // item is named.
    void followSpokenName();

private:
    friend struct AssistiveNamingHooks;
    void nameForAssistiveTools();

    QQuickItem* item_;
    QAccessible::Role role_;
    QString spoken_;
    bool ignored_ = false;
    bool completed_ = false;
    bool named_ = false;
    bool naming_ = false;
};

} // namespace tesk::desktop
