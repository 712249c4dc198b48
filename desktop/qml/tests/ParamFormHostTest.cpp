// The parameter form's font field beside the simulated Illustrator with the real plug-in: the
// host's font list arriving while the box is open.

#include <QJSValue>
#include <QQuickItem>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "AgentE2eFixture.h"
#include "MainWindowDriver.h"
#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

class ParamFormHostTest : public OpenedWindowTest<AgentE2eTest> {
protected:
    bool load(const QByteArray& schema) {
        ui_ = std::make_unique<MainWindowDriver>(controller());
        const QByteArray qml =
            "import QtQuick\nimport QtQuick.Controls\nimport TeskDesktop\n"
            "ApplicationWindow { width: 420; height: 200; visible: true; color: \"#FFFFFF\"\n"
            "CapsuleParamForm { objectName: \"form\"; x: 10; y: 10; width: 400\nschema: " +
            schema + " } }\n";
        return ui_->loadQml(qml);
    }
    QVariantMap values() const {
        return ui_->object("form")->property("values").value<QJSValue>().toVariant().toMap();
    }
    QString editText() const { return ui_->property("paramField_f", "editText").toString(); }
};

// The box was opened on the built-in list; the host's list then takes its place. The value
// stays, and the box shows it as the new list has it: a font the host lacks by its own name, not
// by the built-in list's name for it, so that Enter keeps the value rather than storing that name.
TEST_F(ParamFormHostTest, TheHostsFontListArrivingWhileTheBoxIsOpenKeepsTheValueShown) {
    ASSERT_TRUE(load("[{key: 'f', type: 'font', defaultValue: 'SimHei'}]"));
    ASSERT_TRUE(ui_->click(QStringLiteral("paramField_f")));
    EXPECT_EQ(editText(), QStringLiteral("黑体 (SimHei)"));

    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    c.connectOrLaunchMockHost();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c.connected(); }));
    c.refreshHostFonts(true);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c.hostFonts().isEmpty(); }));
    for (const QVariant& f : c.hostFonts())
        ASSERT_NE(f.toMap().value("name").toString(), QStringLiteral("SimHei")) << "a host without SimHei";
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return editText() == QStringLiteral("SimHei"); }))
        << editText().toStdString();

    ui_->key(Qt::Key_Return);
    EXPECT_EQ(values().value("f").toString(), QStringLiteral("SimHei"));
    EXPECT_EQ(editText(), QStringLiteral("SimHei"));
}

} // namespace
} // namespace tesk::desktop::testing
