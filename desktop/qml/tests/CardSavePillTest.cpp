// The drawn save pill of a script card, in a real window: the keys that press it and those that do
// not, a press released on it or beside it, a finger's tap, its place in the Tab chain with its
// frame while it has the keyboard, the size the button that replaces it takes, and what the screen
// reader reads of it and its press.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "WindowFixture.h"
#include "qml/context/IconTable.h"

namespace tesk::desktop::testing {
namespace {

class CardSavePillTest : public ViewTest {
public:
    // A field first in the Tab chain, then the pill; each counts what it was given.
    QQuickItem* show() {
        const QByteArray qml = "import QtQuick\nimport TeskDesktop\n"
                               "Window { width: 240; height: 80; visible: true; color: \"#FFFFFF\"\n"
                               "TextInput { objectName: \"field\"; x: 4; y: 4; width: 60; height: 20; focus: "
                               "true; activeFocusOnTab: true }\n"
                               "CardSavePill { objectName: \"pill\"; x: 100; y: 40\n"
                               "  property int activations: 0; property int taps: 0\n"
                               "  onActivated: activations += 1; onTapped: taps += 1 } }\n";
        if (!ui_->loadQml(qml)) return nullptr;
        return ui_->item(QStringLiteral("pill"));
    }
};

TEST_F(CardSavePillTest, KeysPressAndTapsReachItOnlyAsTheButtonsWould) {
    static QPointingDevice* const finger = QTest::createTouchDevice();
    struct Case {
        const char* name;
        std::function<void(MainWindowDriver&, QQuickItem*)> act;
        int activations;
        int taps;
    };
    const auto keyed = [](int key, bool repeat) {
        return [key, repeat](MainWindowDriver& ui, QQuickItem* pill) {
            ui.key(Qt::Key_Tab);
            ASSERT_TRUE(pill->hasActiveFocus());
            if (repeat) {
                QKeyEvent held(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
                QGuiApplication::sendEvent(ui.window(), &held);
            } else {
                ui.key(key);
            }
        };
    };
    const Case cases[] = {
        {"Space", keyed(Qt::Key_Space, false), 1, 0},
        {"Return", keyed(Qt::Key_Return, false), 1, 0},
        {"Enter", keyed(Qt::Key_Enter, false), 1, 0},
        {"Space held down", keyed(Qt::Key_Space, true), 0, 0},
        {"another key", keyed(Qt::Key_A, false), 0, 0},
        {"a click", [](MainWindowDriver& ui, QQuickItem* pill) { ASSERT_TRUE(ui.click(pill)); }, 0, 1},
        {"a press released beside it",
         [](MainWindowDriver& ui, QQuickItem* pill) {
             ASSERT_TRUE(ui.press(pill));
             ui.dragTo(ui.scenePoint(pill, QPointF(-30, 10)));
             ui.release();
         },
         0, 0},
        {"a finger's tap",
         [](MainWindowDriver& ui, QQuickItem* pill) {
             const QPoint at = ui.scenePoint(pill, QPointF(pill->width() / 2, pill->height() / 2));
             QTest::touchEvent(ui.window(), finger).press(0, at);
             QTest::touchEvent(ui.window(), finger).release(0, at);
         },
         0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case in a window of its own.
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        QQuickItem* pill = show();
        ASSERT_NE(pill, nullptr) << ui_->warnings().join('\n').toStdString();
        k.act(*ui_, pill);
        EXPECT_EQ(pill->property("activations").toInt(), k.activations);
        EXPECT_EQ(pill->property("taps").toInt(), k.taps);
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
    }
}

// Framed while it has the keyboard, as wide as the button's content and padding, and with the
// button's icon, the table's bookmark, given by no view.
TEST_F(CardSavePillTest, IsFramedWhileItHasTheKeyboardAndSizedAsTheButton) {
    QQuickItem* pill = show();
    ASSERT_NE(pill, nullptr) << ui_->warnings().join('\n').toStdString();
    EXPECT_EQ(pill->height(), 24);
    EXPECT_EQ(pill->width(), pill->property("contentWidth").toReal() + 19);
    EXPECT_EQ(pill->property("text").toString(), QStringLiteral("存为胶囊"));
    EXPECT_EQ(pill->property("iconName").toString(), QStringLiteral("bookmark"));
    EXPECT_FALSE(pill->property("iconPath").toString().isEmpty());
    EXPECT_EQ(pill->property("iconPath").toString(), icons::builtInPath(u"bookmark"));
    EXPECT_EQ(pill->property("borderWidth").toReal(), 0);
    ui_->key(Qt::Key_Tab);
    ASSERT_TRUE(pill->hasActiveFocus());
    EXPECT_EQ(pill->property("borderWidth").toReal(), 1);
    ui_->key(Qt::Key_Tab);
    EXPECT_FALSE(pill->hasActiveFocus());
    EXPECT_EQ(pill->property("borderWidth").toReal(), 0);
}

// The screen reader reads the drawn pill as the button it stands for: a focusable button named by
// its label, described by the button's tooltip, that a tool's press activates once; asked before
// any tool started, and about a pill made while a tool runs.
TEST_F(CardSavePillTest, ReadsOutAsTheButtonThatAToolPresses) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "made while a tool runs" : "asked before any tool");
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        if (running) QAccessible::setActive(true);
        QQuickItem* pill = show();
        ASSERT_NE(pill, nullptr) << ui_->warnings().join('\n').toStdString();
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(pill);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::Button);
        EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("存为胶囊"));
        EXPECT_EQ(access->text(QAccessible::Description), QStringLiteral("保存为常用胶囊，下次一键直接运行"));
        EXPECT_TRUE(access->state().focusable);
        QAccessibleActionInterface* actions = access->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(pill->property("activations").toInt(), 1);
        EXPECT_EQ(pill->property("taps").toInt(), 0);
        QAccessible::setActive(false);
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
    }
}

} // namespace
} // namespace tesk::desktop::testing
