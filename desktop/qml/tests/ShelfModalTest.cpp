// The shelf's parameter modal in the real window beside the real controller: what a run
// remembers, the click-behaviour switch that keeps the values being edited, a capsule deleted
// under the open modal, and the preview switch without a host. The previews themselves, against
// the real plug-in, are tested where the controller meets the simulated Illustrator.

#include <QQuickItem>

#include <gtest/gtest.h>

#include "ShelfViewTestSupport.h"

namespace tesk::desktop::testing {
namespace {

class ShelfModalTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const QVariantList schema{
            QVariantMap{
                {"key", "mm"}, {"label", "外扩"}, {"type", "number"}, {"defaultValue", 3}, {"unit", "mm"}},
            QVariantMap{{"key", "note"}, {"label", "备注"}, {"type", "text"}, {"defaultValue", "刀线"}}};
        ASSERT_FALSE(
            c().shelf()
                ->upsertCapsule({{"id", "p"}, {"name", "外扩刀线"}, {"code", "1;"}, {"paramsSchema", schema}},
                                "grp-local", QString())
                .isEmpty());
        c().refreshShelfModels();
    }
    QObject* shelf() const { return shelfView(*ui_); }
    QObject* modal() const { return shelfPopup(*ui_, QStringLiteral("paramPopup")); }
    bool open(const QString& id) {
        QMetaObject::invokeMethod(shelf(), "openParamDialogFor", Q_ARG(QVariant, liveCapsule(*ui_, id)));
        return ui_->waitShown(QStringLiteral("runWithParamBtn")) != nullptr;
    }
    void retype(const QString& name, const QString& text) const {
        ASSERT_TRUE(ui_->click(name));
        ui_->key(Qt::Key_A, Qt::ControlModifier);
        ui_->type(text);
    }
    QVariantMap formValues() const { return ui_->property("modalParamForm", "values").toMap(); }
    QVariantMap remembered() const { return controller_->shelf()->lastParams().value("p"); }
};

TEST_F(ShelfModalTest, ARunRemembersTheValuesAndTheClickSwitchKeepsTheEdits) {
    ASSERT_TRUE(open("p"));
    EXPECT_EQ(ui_->property("paramPopupTitle", "text").toString(), QStringLiteral("外扩刀线 · 参数设置"));
    EXPECT_EQ(ui_->property("runWithParamBtn", "text").toString(), QStringLiteral("运行并记住参数"));
    EXPECT_FALSE(ui_->property("previewSwitch", "enabled").toBool()); // no host
    EXPECT_EQ(formValues().value("mm").toDouble(), 3);

    retype(QStringLiteral("paramField_mm"), QStringLiteral("5"));
    EXPECT_EQ(formValues().value("mm").toDouble(), 5);
    // The click behaviour is stored and shown; the value being edited stays.
    ASSERT_TRUE(ui_->click(QStringLiteral("promptOnClickSwitch")));
    EXPECT_TRUE(c().shelf()->capsuleById("p").value("promptParamsOnClick").toBool());
    EXPECT_EQ(c().lastToast(), QStringLiteral("已设为左键点击弹出参数设置框"));
    EXPECT_TRUE(ui_->property("promptOnClickSwitch", "checked").toBool());
    // Stored elsewhere, the switch follows the reloaded capsule (the click did not pin it).
    ASSERT_TRUE(ui_->click(QStringLiteral("promptOnClickSwitch")));
    EXPECT_FALSE(ui_->property("promptOnClickSwitch", "checked").toBool());
    ASSERT_TRUE(ui_->click(QStringLiteral("promptOnClickSwitch")));
    EXPECT_TRUE(c().shelf()->capsuleById("p").value("promptParamsOnClick").toBool());
    EXPECT_TRUE(ui_->shown(QStringLiteral("runWithParamBtn")));
    EXPECT_EQ(formValues().value("mm").toDouble(), 5);
    ui_->screenshot(QStringLiteral("shelf-param"));

    // The run remembers exactly the values shown (it then fails for want of a host).
    const qsizetype before = c().messages().size();
    ASSERT_TRUE(ui_->click(QStringLiteral("runWithParamBtn")));
    EXPECT_EQ(remembered().value("mm").toDouble(), 5);
    EXPECT_EQ(remembered().value("note").toString(), QStringLiteral("刀线"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c().messages().size() > before; }));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !modal()->property("visible").toBool(); }));

    // The next opening starts from the remembered values, the preview off.
    ASSERT_TRUE(open("p"));
    EXPECT_EQ(formValues().value("mm").toDouble(), 5);
    EXPECT_FALSE(ui_->property("previewSwitch", "checked").toBool());
    // Cancel changes nothing remembered.
    retype(QStringLiteral("paramField_mm"), QStringLiteral("7"));
    ASSERT_TRUE(ui_->click(QStringLiteral("cancelParamBtn")));
    EXPECT_EQ(remembered().value("mm").toDouble(), 5);
}

TEST_F(ShelfModalTest, ACapsuleDeletedUnderTheOpenModalIsNotFoundWhenRun) {
    ASSERT_TRUE(open("p"));
    ASSERT_TRUE(c().deleteCapsule("p"));
    ASSERT_TRUE(ui_->click(QStringLiteral("runWithParamBtn")));
    EXPECT_EQ(c().lastToast(), QStringLiteral("未找到该离线胶囊"));
    EXPECT_TRUE(c().lastToastIsError());
}

} // namespace
} // namespace tesk::desktop::testing
