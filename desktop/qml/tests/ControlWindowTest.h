#pragma once
// One control of the module alone in a small white window, counting its clicks, beside a spot
// far from it where the pointer rests: the fixture of the tests that size a control, light it
// under the mouse and click it, each case in a window of its own beside the same controller.

#include "WindowFixture.h"

#include <QByteArray>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::desktop::testing {

class ControlWindowTest : public ViewTest {
protected:
    // A new window `width` × 80 with the control of QML type `type` and properties `props` at
    // 10,10; the previous case's window goes with its warnings checked. Null when it does not load.
    QQuickItem* show(int width, const QByteArray& type, const QByteArray& props) {
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        const QByteArray qml =
            "import QtQuick\nimport TeskDesktop\nWindow { width: " + QByteArray::number(width) +
            "; height: 80; visible: true; color: \"#FFFFFF\"\n"
            "Item { objectName: \"away\"; x: " +
            QByteArray::number(width - 40) + "; y: 60; width: 40; height: 20 }\n" + type +
            " { objectName: \"control\"; x: 10; y: 10\n"
            "property int clicks: 0\nonClicked: clicks += 1\n" +
            props + "\n} }\n";
        if (!ui_->loadQml(qml)) {
            ADD_FAILURE() << ui_->warnings().join('\n').toStdString();
            return nullptr;
        }
        return ui_->item(QStringLiteral("control"));
    }
    // The pointer rests on the spot far from the control.
    void moveAway() {
        QTest::mouseMove(ui_->window(),
                         ui_->item(QStringLiteral("away"))->mapToScene(QPointF(20, 10)).toPoint());
    }
    static int clicks(const QQuickItem* control) { return control->property("clicks").toInt(); }
};

} // namespace tesk::desktop::testing
