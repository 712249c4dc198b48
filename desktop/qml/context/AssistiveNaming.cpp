#include "AssistiveNaming.h"

#include <QHash>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>

namespace tesk::desktop {

namespace {

// The live named items, by their item (on the GUI thread, where items are made and asked about).
QHash<const QObject*, AssistiveNaming*>& liveItems() {
    static QHash<const QObject*, AssistiveNaming*> items;
    return items;
}

} // namespace

struct AssistiveNamingHooks : QAccessible::ActivationObserver {
    void accessibilityActiveChanged(bool active) override {
        if (!active) return;
        // Some platforms report tools as started again at each request of theirs: an item named
        // once keeps its name (it follows its own changes), so only the unnamed are named.
        // Naming may make interfaces, which may make or drop no item, but copy the list anyway
        // (a write into QML runs bindings) and look each item up again before touching it.
        const QList<const QObject*> objects = liveItems().keys();
        for (const QObject* object : objects) {
            AssistiveNaming* item = liveItems().value(object);
            if (item != nullptr && !item->named_) item->nameForAssistiveTools();
        }
    }
    static QAccessibleInterface* factory(const QString&, QObject* object) {
        // With tools active every item is named when it is made: naming one here would make its
        // interface a second time, inside the lookup that is making it.
        if (QAccessible::isActive()) return nullptr;
        AssistiveNaming* item = liveItems().value(object);
        if (item != nullptr && !item->named_) item->nameForAssistiveTools();
        // Making the interface is left to Qt Quick.
        return nullptr;
    }
    static void install() {
        // Installed once, when the first item is made, and kept for the program's life: Qt calls
        // the observer and the factory as long as it may.
        static AssistiveNamingHooks observer;
        static const bool installed = [] {
            QAccessible::installActivationObserver(&observer);
            QAccessible::installFactory(&AssistiveNamingHooks::factory);
            return true;
        }();
        Q_UNUSED(installed);
    }
};

AssistiveNaming::AssistiveNaming(QQuickItem* item, QAccessible::Role role) : item_(item), role_(role) {
    liveItems().insert(item, this);
    AssistiveNamingHooks::install();
}

AssistiveNaming::~AssistiveNaming() {
    liveItems().remove(item_);
}

void AssistiveNaming::completeNaming() {
    completed_ = true;
    if (QAccessible::isActive()) nameForAssistiveTools();
}

void AssistiveNaming::followSpokenName() {
    if (named_ && (spokenName() != spoken_ || spokenIgnored() != ignored_)) nameForAssistiveTools();
}

void AssistiveNaming::nameForAssistiveTools() {
    if (!completed_) return;
    // Writing the attached properties tells the accessibility layer, which may ask about the
    // item again from inside the write.
    if (naming_) return;
    // An item made in C++ (a shelf row's tile) has no context of its own: the nearest one
    // around it names the attached type as well.
    QQmlContext* context = nullptr;
    for (const QQuickItem* it = item_; it != nullptr && context == nullptr; it = it->parentItem())
        context = qmlContext(it);
    if (context == nullptr) return;
    naming_ = true;
    if (!named_) {
        named_ = true;
        QQmlProperty(item_, QStringLiteral("Accessible.role"), context).write(int(role_));
        const QString description = spokenDescription();
        if (!description.isEmpty())
            QQmlProperty(item_, QStringLiteral("Accessible.description"), context).write(description);
        // An item in the Tab chain is one the reader can put the focus on.
        if (item_->activeFocusOnTab())
            QQmlProperty(item_, QStringLiteral("Accessible.focusable"), context).write(true);
        startFollowingName();
    }
    if (spokenIgnored() != ignored_) {
        ignored_ = !ignored_;
        QQmlProperty(item_, QStringLiteral("Accessible.ignored"), context).write(ignored_);
    }
    spoken_ = spokenName();
    QQmlProperty(item_, QStringLiteral("Accessible.name"), context).write(spoken_);
    naming_ = false;
}

} // namespace tesk::desktop
