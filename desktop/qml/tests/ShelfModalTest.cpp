// The shelf's parameter modal in the real window beside the real controller: what a run
// remembers, the click-behaviour switch that keeps the values being edited, a capsule deleted
// under the open modal, a schema longer than the window scrolling inside the modal, and the
// preview switch without a host. The previews themselves, against the real plug-in, are tested
// where the controller meets the simulated Illustrator.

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
        ASSERT_NO_FATAL_FAILURE(addCapsule("p", "外扩刀线", schema));
    }
    // A capsule of that parameter schema in the local group, shown on the shelf.
    void addCapsule(const QString& id, const QString& name, const QVariantList& schema) {
        ASSERT_FALSE(
            c().shelf()
                ->upsertCapsule({{"id", id}, {"name", name}, {"code", "1;"}, {"paramsSchema", schema}},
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

// A field run without a value is remembered without one; the default the capsule is given later
// is what the form shows and a plain run (a click on the tile) takes, while a value the designer
// chose stays.
TEST_F(ShelfModalTest, ADefaultGivenLaterIsNotHiddenByARunWithoutAValue) {
    const QVariantList before{
        QVariantMap{{"key", "gap"}, {"label", "间距"}, {"type", "number"}},
        QVariantMap{{"key", "mm"}, {"label", "外扩"}, {"type", "number"}, {"defaultValue", 3}}};
    ASSERT_TRUE(c().shelf()->updateCapsuleCode("p", "1;", before, QString(), false));
    c().refreshShelfModels();
    ASSERT_TRUE(open("p"));
    retype(QStringLiteral("paramField_mm"), QStringLiteral("5"));
    ASSERT_TRUE(ui_->click(QStringLiteral("runWithParamBtn")));
    ASSERT_TRUE(remembered().contains("gap"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !modal()->property("visible").toBool(); }));

    const QVariantList after{
        QVariantMap{{"key", "gap"}, {"label", "间距"}, {"type", "number"}, {"defaultValue", 2}},
        QVariantMap{{"key", "mm"}, {"label", "外扩"}, {"type", "number"}, {"defaultValue", 4}}};
    ASSERT_TRUE(c().shelf()->updateCapsuleCode("p", "1;", after, QString(), false));
    c().refreshShelfModels();
    ASSERT_TRUE(open("p"));
    EXPECT_EQ(formValues().value("gap").toDouble(), 2);
    EXPECT_EQ(formValues().value("mm").toDouble(), 5);
    EXPECT_EQ(c().shelf()->effectiveParams("p").value("gap").toDouble(), 2);
}

TEST_F(ShelfModalTest, ALongSchemaScrollsInsideAModalThatStaysInTheWindow) {
    QVariantList schema;
    for (int i = 0; i < 14; ++i)
        schema << QVariantMap{{"key", QStringLiteral("k%1").arg(i)},
                              {"label", QStringLiteral("参数%1").arg(i)},
                              {"type", "number"},
                              {"defaultValue", i},
                              {"min", 0},
                              {"max", 100}};
    ASSERT_NO_FATAL_FAILURE(addCapsule("tall", "多参数", schema));
    // The smallest window the program allows.
    ui_->window()->resize(ui_->window()->width(), ui_->window()->minimumHeight());
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->window()->height() == ui_->window()->minimumHeight(); }));
    ASSERT_TRUE(open("tall"));

    QQuickItem* content = ui_->window()->contentItem();
    for (const char* name : {"paramPopupTitle", "runWithParamBtn", "cancelParamBtn", "previewSwitch"})
        EXPECT_TRUE(MainWindowDriver::within(ui_->item(QString::fromLatin1(name)), content)) << name;
    QQuickItem* scroll = ui_->item(QStringLiteral("paramFormScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(MainWindowDriver::within(scroll, content));
    QQuickItem* last = ui_->item(QStringLiteral("paramField_k13"));
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(MainWindowDriver::within(last, scroll));

    // The wheel over the labels brings the last row into view, where it takes typing.
    const QPoint overLabels = ui_->scenePoint(scroll, QPointF(20, scroll->height() / 2));
    for (int i = 0; i < 20 && !MainWindowDriver::within(last, scroll); ++i) {
        const double before = scroll->property("contentY").toDouble();
        ui_->wheel(overLabels, QPoint(0, -120));
        // A notch of the mouse wheel moves the rows over a few frames.
        MainWindowDriver::waitFor([&] {
            return scroll->property("contentY").toDouble() != before && !scroll->property("moving").toBool();
        });
    }
    ASSERT_TRUE(MainWindowDriver::within(last, scroll));
    ASSERT_TRUE(ui_->click(last));
    ui_->key(Qt::Key_A, Qt::ControlModifier);
    ui_->type(QStringLiteral("42"));
    ui_->key(Qt::Key_Return);
    ASSERT_TRUE(ui_->click(QStringLiteral("runWithParamBtn")));
    QVariantMap kept = c().shelf()->lastParams().value("tall");
    EXPECT_EQ(kept.value("k13").toDouble(), 42);
    EXPECT_EQ(kept.value("k0").toDouble(), 0);

    // Opened again it starts at the first row; Tab walks the keys down to the last row, which
    // comes into view as it takes them.
    ASSERT_TRUE(open("tall"));
    QQuickItem* first = ui_->item(QStringLiteral("paramField_k0"));
    ASSERT_TRUE(MainWindowDriver::within(first, scroll));
    ASSERT_TRUE(ui_->click(first));
    last = ui_->item(QStringLiteral("paramField_k13")); // the rows are made anew at each opening
    ASSERT_FALSE(MainWindowDriver::within(last, scroll));
    ASSERT_TRUE(ui_->tabTo(last, 40));
    EXPECT_TRUE(MainWindowDriver::within(last, scroll));
}

} // namespace
} // namespace tesk::desktop::testing
