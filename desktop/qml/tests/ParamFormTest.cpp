// The capsule parameter form in a window of its own beside the real controller: its values
// from the schema and the starting values, the visibility rules, and each editor driven by the
// mouse and keys as the designer uses it.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColor>
#include <QImage>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "MainWindowDriver.h"
#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

class ParamFormTest : public ViewTest {
protected:
    // A form with this schema and these starting values (QML literals), counting its edits.
    bool load(const QByteArray& schema, const QByteArray& initial = "({})") {
        const QByteArray qml =
            "import QtQuick\nimport QtQuick.Controls\nimport TeskDesktop\n"
            "ApplicationWindow { id: w; width: 420; height: 520; visible: true; color: \"#FFFFFF\"\n"
            "property int edits: 0\nproperty var lastEdit: null\n"
            "CapsuleParamForm { objectName: \"form\"; x: 10; y: 10; width: 400\n"
            "schema: " +
            schema + "\ninitialValues: " + initial +
            "\nonValuesEdited: next => { w.edits += 1; w.lastEdit = next } } }\n";
        return ui_->loadQml(qml);
    }
    QVariantMap values() const {
        return ui_->object("form")->property("values").value<QJSValue>().toVariant().toMap();
    }
    int edits() const { return ui_->root()->property("edits").toInt(); }
    void retype(const QString& field, const QString& text) {
        ASSERT_TRUE(ui_->click(field));
        ui_->key(Qt::Key_A, Qt::ControlModifier);
        ui_->type(text);
    }
    // What a screen reader finds in this role under an item (itself included), shown parts only.
    static QAccessibleInterface* accessibleIn(QQuickItem* root, QAccessible::Role role) {
        if (root == nullptr || !root->isVisible()) return nullptr;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(root);
        if (a != nullptr && a->role() == role) return a;
        for (QQuickItem* child : root->childItems())
            if (QAccessibleInterface* found = accessibleIn(child, role)) return found;
        return nullptr;
    }
    static bool press(QAccessibleInterface* a) {
        if (a == nullptr || a->actionInterface() == nullptr) return false;
        if (!a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            return false;
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }
};

TEST_F(ParamFormTest, ValuesStartFromTheSchemaAndTheStartingValues) {
    ASSERT_TRUE(
        load("[{key: 'a', type: 'boolean', defaultValue: true}, {key: 'b', type: 'number', defaultValue: 3},"
             " {key: 'c', type: 'text', defaultValue: 'x'}, {key: 'd', type: 'text'}, {key: 'b', type: "
             "'number', defaultValue: 9}]",
             "({a: false, b: 0, c: '', stray: 1})"));
    const QVariantMap v = values();
    EXPECT_EQ(v.value("a"), QVariant(false));
    EXPECT_EQ(v.value("b").toDouble(), 0); // the later field of the same key overwrites with the start value
    EXPECT_EQ(v.value("c"), QVariant(QString()));
    EXPECT_FALSE(v.contains("stray"));
    EXPECT_EQ(edits(), 0) << "a reset is no edit";
    ui_->screenshot("param-form-start");
}

TEST_F(ParamFormTest, RowsFollowTheirVisibilityRules) {
    ASSERT_TRUE(load(
        "[{key: 'on', type: 'boolean', defaultValue: false},"
        " {key: 'shownWhenOn', type: 'text', defaultValue: 'kept', visibleWhen: {key: 'on', equals: true}},"
        " {key: 'shownWhenText', type: 'text', visibleWhen: {key: 'mode', equals: 'true'}},"
        " {key: 'mode', type: 'select', options: ['true', 'b'], defaultValue: 'b'},"
        " {key: 'hiddenWhenB', type: 'text', visibleWhen: {key: 'mode', notEquals: 'b'}}]"));
    EXPECT_FALSE(ui_->shown("paramField_shownWhenOn"));
    EXPECT_FALSE(ui_->shown("paramField_hiddenWhenB"));
    EXPECT_EQ(values().value("shownWhenOn").toString(), "kept") << "a hidden field keeps its value";
    ASSERT_TRUE(ui_->click("paramField_on"));
    EXPECT_TRUE(ui_->waitShown("paramField_shownWhenOn"));
    EXPECT_EQ(edits(), 1);
    EXPECT_EQ(values().value("on"), QVariant(true));
}

TEST_F(ParamFormTest, NumbersClampRoundAndFormat) {
    ASSERT_TRUE(
        load("[{key: 'mm', type: 'number', min: 0.5, max: 50, step: 0.5, unit: 'mm', defaultValue: 2.5},"
             " {key: 'n', type: 'number', min: 1, step: 1, defaultValue: 2},"
             " {key: 'free', type: 'number', defaultValue: 1}]"));
    QQuickItem* box = ui_->item("paramField_mm");
    EXPECT_EQ(box->property("text").toString(), "2.5");
    EXPECT_EQ(box->property("horizontalAlignment").toInt(), Qt::AlignRight);
    EXPECT_EQ(int(box->parentItem()->parentItem()->width()), 78);
    retype("paramField_mm", "80");
    EXPECT_EQ(values().value("mm").toDouble(), 50);
    EXPECT_EQ(box->property("text").toString(), "80") << "the text stays as typed";
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(box->property("text").toString(), "50");

    retype("paramField_n", "0");
    EXPECT_EQ(values().value("n").toDouble(), 1);
    retype("paramField_n", "2.5");
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(values().value("n").toDouble(), 3);
    EXPECT_EQ(ui_->property("paramField_n", "horizontalAlignment").toInt(), Qt::AlignLeft);

    retype("paramField_free", "2.25");
    ui_->key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(values().value("free").toDouble(), 2.3);
    retype("paramField_free", "3.0");
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(ui_->property("paramField_free", "text").toString(), "3");
    ui_->screenshot("param-form-numbers");
}

// What a designer types into a millimetre box, on a plain or a Chinese keyboard, and Enter.
struct TypedMm {
    const char* name;
    QString typed;
    double stored;
    QString shown;
};

class TypedMillimetres : public ParamFormTest, public ::testing::WithParamInterface<TypedMm> {};

TEST_P(TypedMillimetres, MeanWhatTheDesignerMeans) {
    ASSERT_TRUE(
        load("[{key: 'bleed', type: 'number', min: 0, max: 50, step: 0.01, unit: 'mm', defaultValue: 2}]"));
    retype("paramField_bleed", GetParam().typed);
    // Nothing typed over the chosen text: it is cleared.
    if (GetParam().typed.isEmpty()) ui_->key(Qt::Key_Backspace);
    ui_->key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(values().value("bleed").toDouble(), GetParam().stored);
    EXPECT_EQ(ui_->property("paramField_bleed", "text").toString(), GetParam().shown);
    EXPECT_DOUBLE_EQ(ui_->property("paramSlider_bleed", "value").toDouble(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedMillimetres,
    ::testing::Values(TypedMm{"whole", "3", 3, "3"}, TypedMm{"pointZero", "3.0", 3, "3"},
                      TypedMm{"point", "3.5", 3.5, "3.5"}, TypedMm{"comma", "3,5", 3.5, "3.5"},
                      TypedMm{"fullWidthDigit", QString::fromUtf8("\xEF\xBC\x93"), 3, "3"},
                      TypedMm{"fullWidthComma",
                              QString::fromUtf8("3\xEF\xBC\x8C"
                                                "5"),
                              3.5, "3.5"},
                      TypedMm{"fullWidthAll", QString::fromUtf8("\xEF\xBC\x93\xEF\xBC\x8E\xEF\xBC\x95"), 3.5,
                              "3.5"},
                      TypedMm{"ideographicFullStop",
                              QString::fromUtf8("2\xE3\x80\x82"
                                                "25"),
                              2.25, "2.25"},
                      TypedMm{"lettersRefused", "3a", 3, "3"},
                      // The validator refuses a second mark or a sign inside, key by key.
                      TypedMm{"minusInside", "3-5", 35, "35"}, TypedMm{"twoMarks", "3..5", 3.5, "3.5"},
                      TypedMm{"markThenPoint", "3,5.2", 3.52, "3.52"},
                      TypedMm{"leadingComma", ",5", 0.5, "0.5"},
                      TypedMm{"onlyAMark", QString::fromUtf8("\xEF\xBC\x8C"), 2, "2"},
                      TypedMm{"fullWidthMinusClamped", QString::fromUtf8("\xEF\xBC\x8D\xEF\xBC\x93"), 0, "0"},
                      TypedMm{"empty", "", 2, "2"}),
    [](const ::testing::TestParamInfo<TypedMm>& info) { return std::string(info.param.name); });

// Bounds written the wrong way round bound the number all the same: typed values within them
// stay, those past them are clamped to the nearer end, and the slider moves across the range.
TEST_F(ParamFormTest, BoundsWrittenTheWrongWayRoundStillBoundTheNumber) {
    ASSERT_TRUE(load("[{key: 'w', type: 'number', min: 10, max: 2, step: 1, defaultValue: 5}]"));
    QQuickItem* slider = ui_->item("paramSlider_w");
    ASSERT_NE(slider, nullptr);
    retype("paramField_w", "7");
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(values().value("w").toDouble(), 7);
    retype("paramField_w", "12");
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(values().value("w").toDouble(), 10);
    retype("paramField_w", "1");
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(values().value("w").toDouble(), 2);
    ASSERT_TRUE(
        ui_->click(slider, QPoint(int(13 + 0.5 * (slider->width() - 26)), int(slider->height() / 2))));
    EXPECT_EQ(values().value("w").toDouble(), 6);
    EXPECT_EQ(ui_->property("paramField_w", "text").toString(), "6");
}

// A choice without options shows its value as text; a value that was never set (null, as a
// remembered run can hold it, or none at all) shows as an empty box, not as a word of script.
TEST_F(ParamFormTest, AChoiceWithoutOptionsShowsNoWordForAValueNotSet) {
    ASSERT_TRUE(load("[{key: 'n', type: 'select'}, {key: 'm', type: 'select', options: []},"
                     " {key: 'k', type: 'select', options: []}, {key: 'z', type: 'select'}]",
                     "({n: null, k: 3, z: 0})"));
    const std::pair<const char*, const char*> shown[] = {{"n", ""}, {"m", ""}, {"k", "3"}, {"z", "0"}};
    for (const auto& [key, text] : shown)
        EXPECT_EQ(ui_->property(QStringLiteral("paramField_") + key, "displayText").toString(), text) << key;
    EXPECT_TRUE(values().value("n").isNull() && values().value("n").isValid()) << "the value itself stays";
}

TEST_F(ParamFormTest, SelectsColoursFontsAndPaths) {
    shell_->dialogAnswer = tempPath("导出");
    ASSERT_TRUE(load("[{key: 's', type: 'select', options: ['A', 'B'], defaultValue: 'Z'},"
                     " {key: 'c', type: 'color', defaultValue: [0, 100, 0, 0]},"
                     " {key: 'f', type: 'font', defaultValue: 'SimHei'},"
                     " {key: 'dir', type: 'folder', label: '导出文件夹'}]"));
    // A value no option holds shows the first option and stays until the designer chooses.
    EXPECT_EQ(ui_->property("paramField_s", "displayText").toString(), "A");
    EXPECT_EQ(values().value("s").toString(), "Z");

    // The presets are one picture of six 20 px chips, 5 px apart: the first (magenta) is ringed.
    QQuickItem* presets = ui_->item("paramPresets_c");
    ASSERT_NE(presets, nullptr);
    const auto chipCentre = [&](int i) { return presets->mapToScene(QPointF(i * 25 + 10, 10)).toPoint(); };
    QImage shot = ui_->window()->grabWindow();
    EXPECT_EQ(shot.pixelColor(chipCentre(0)), QColor("#FF00FF"));
    EXPECT_EQ(shot.pixelColor(chipCentre(2)), QColor("#000000"));
    EXPECT_EQ(presets->property("selected").toInt(), 0);
    ASSERT_TRUE(ui_->click(presets, QPoint(2 * 25 + 10, 10)));
    EXPECT_EQ(values().value("c").toList(), (QVariantList{0, 0, 0, 100}));
    EXPECT_EQ(ui_->property("paramSwatch_c", "color").value<QColor>(), QColor("#000000"));
    EXPECT_EQ(presets->property("selected").toInt(), 2);
    const int beforeGap = edits();
    ASSERT_TRUE(ui_->click(presets, QPoint(22, 10))); // between two chips
    EXPECT_EQ(edits(), beforeGap);
    retype("paramChannel_c_C", "7");
    EXPECT_EQ(values().value("c").toList(), (QVariantList{7, 0, 0, 100}));
    retype("paramChannel_c_K", "50");
    EXPECT_EQ(values().value("c").toList(), (QVariantList{7, 0, 0, 50}));
    EXPECT_EQ(ui_->property("paramChannel_c_C", "text").toString(), "7");
    retype("paramChannel_c_K", "100");

    EXPECT_EQ(ui_->property("paramField_f", "editText").toString(), "黑体 (SimHei)");
    retype("paramField_f", "arial-boldmt");
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(values().value("f").toString(), "Arial-BoldMT");
    retype("paramField_f", "Unknown Sans");
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(values().value("f").toString(), "Unknown Sans");
    EXPECT_FALSE(ui_->shown("paramFontRefresh_f")) << "no host, no refresh";

    ASSERT_TRUE(ui_->click("paramBrowse_dir"));
    ASSERT_FALSE(shell_->dialogs.empty());
    EXPECT_EQ(shell_->dialogs.back().caption, "导出文件夹");
    EXPECT_EQ(values().value("dir").toString(), tempPath("导出"));
    shell_->dialogAnswer.clear(); // cancelled: nothing changes
    const int before = edits();
    ASSERT_TRUE(ui_->click("paramBrowse_dir"));
    EXPECT_EQ(edits(), before);
    EXPECT_GE(before, 6) << "every edit above was signalled";
    ui_->screenshot("param-form");
}

// A font name typed and entered is stored as typed unless it names an entry of the list (by
// name or shown name, in any letters): a name that only starts an entry's shown name is not
// completed to it, and the arrow keys and the list still choose entries.
TEST_F(ParamFormTest, AFontNameIsEnteredAsTypedNotCompletedToAnEntry) {
    ASSERT_TRUE(load("[{key: 'f', type: 'font', defaultValue: 'SimHei'}, {key: 't', type: 'text'}]"));
    const struct {
        const char* typed;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Arial", "Arial", "Arial"}, // starts "Arial Bold" and "Arial (ArialMT)"
        {"Adobe", "Adobe", "Adobe"}, // starts "Adobe 黑体"
        {"arial bold", "Arial-BoldMT", "Arial Bold"},
        {"simsun", "SimSun", "宋体 (SimSun)"},
        {"simhei", "SimHei", "黑体 (SimHei)"}, // the value already: shown as the entry again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        retype("paramField_f", QString::fromUtf8(c.typed));
        EXPECT_EQ(ui_->property("paramField_f", "editText").toString(), QString::fromUtf8(c.typed))
            << "the text stays as typed until Enter";
        ui_->key(Qt::Key_Return);
        EXPECT_EQ(values().value("f").toString(), QString::fromUtf8(c.stored));
        EXPECT_EQ(ui_->property("paramField_f", "editText").toString(), QString::fromUtf8(c.shown));
    }
    // Typed and left without Enter: the value stays, and so does the entry shown for it.
    retype("paramField_f", "Myr");
    ASSERT_TRUE(ui_->click("paramField_t"));
    EXPECT_EQ(values().value("f").toString(), "SimHei");
    EXPECT_EQ(ui_->property("paramField_f", "editText").toString(), QStringLiteral("黑体 (SimHei)"));
    // The arrow keys step from the value's entry, as on the styled box.
    retype("paramField_f", "x");
    ui_->key(Qt::Key_Down);
    EXPECT_EQ(values().value("f").toString(), "SimSun");
    EXPECT_EQ(ui_->property("paramField_f", "editText").toString(), QStringLiteral("宋体 (SimSun)"));
}

// A choice box is drawn closed until it is first used (the tab key still stops on it and the
// arrow keys choose, and a first click opens its list); a multi-line box and a hint behave as
// the styled parts did.
TEST_F(ParamFormTest, PartsMadeOnFirstUseStillTakeKeysClicksAndHovers) {
    ASSERT_TRUE(load(
        "[{key: 'on', type: 'boolean', defaultValue: false},"
        " {key: 's', type: 'select', options: [{value: 'a', label: '甲'}, {value: 'b', label: '乙'}, 'c'],"
        " defaultValue: 'a'},"
        " {key: 'u', type: 'select', options: ['x', 'y'], defaultValue: 'x', hint: '出血方向'},"
        " {key: 'note', type: 'text', multiline: true, placeholder: '备注'}]"));
    EXPECT_EQ(ui_->property("paramField_s", "displayText").toString(), "甲");
    ASSERT_TRUE(ui_->click("paramField_on"));
    ui_->key(Qt::Key_Tab);
    ui_->key(Qt::Key_Down);
    EXPECT_EQ(values().value("s").toString(), "b");
    EXPECT_EQ(ui_->property("paramField_s", "displayText").toString(), "乙");
    ui_->key(Qt::Key_Down);
    ui_->key(Qt::Key_Up);
    EXPECT_EQ(values().value("s").toString(), "b");
    EXPECT_EQ(edits(), 4);

    ASSERT_TRUE(ui_->click("paramField_u"));
    auto* box = ui_->item("paramField_u")->property("box").value<QObject*>();
    ASSERT_NE(box, nullptr);
    auto* popup = box->property("popup").value<QObject*>();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return popup->property("opened").toBool(); }));
    ui_->key(Qt::Key_Down);
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(values().value("u").toString(), "y");
    EXPECT_EQ(ui_->property("paramField_u", "displayText").toString(), "y");
    ui_->screenshot("param-form-choices");

    ASSERT_TRUE(ui_->click("paramField_note"));
    ui_->type(QStringLiteral("一"));
    ui_->key(Qt::Key_Return);
    ui_->type(QStringLiteral("二"));
    EXPECT_EQ(values().value("note").toString(), QStringLiteral("一\n二"));

    // Only a label with a hint shows one, while the pointer rests on it.
    EXPECT_TRUE(ui_->item("paramLabel_s")->childItems().isEmpty());
    QQuickItem* label = ui_->item("paramLabel_u");
    ASSERT_TRUE(ui_->hover(label));
    QObject* tip = label->findChild<QObject*>(QStringLiteral("paramHintTip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("出血方向"));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return tip->property("visible").toBool(); }));
}

// The one-line and multi-line boxes are plain text editors; the tab key still walks through
// them in order, as it did through the styled fields.
TEST_F(ParamFormTest, TextBoxesTakeTheTabKey) {
    ASSERT_TRUE(load("[{key: 't', type: 'text'}, {key: 'note', type: 'text', multiline: true},"
                     " {key: 'dir', type: 'folder'}, {key: 'last', type: 'text'}]"));
    ASSERT_TRUE(ui_->click("paramField_t"));
    ui_->type("a");
    ui_->key(Qt::Key_Tab);
    ui_->type("b");
    ui_->key(Qt::Key_Tab);
    ui_->type("/c");
    ui_->key(Qt::Key_Tab);
    ui_->type("d");
    ui_->key(Qt::Key_Backtab);
    ui_->key(Qt::Key_Backtab);
    ui_->type("e");
    ui_->key(Qt::Key_Backtab);
    ui_->type("f");
    const QVariantMap v = values();
    EXPECT_EQ(v.value("t").toString(), "af") << "back past the multi-line box, made on first use";
    EXPECT_EQ(v.value("note").toString(), "be") << "tab moves on rather than typing a tab";
    EXPECT_EQ(v.value("dir").toString(), "/c");
    EXPECT_EQ(v.value("last").toString(), "d");
}

// The tab keys walk every box that takes typing, in order: number boxes (past their sliders)
// and each channel box of a colour, as through the text boxes; the shift-tab keys walk back.
TEST_F(ParamFormTest, TheTabKeysWalkEveryBoxInOrder) {
    ASSERT_TRUE(load("[{key: 't', type: 'text'},"
                     " {key: 'mm', type: 'number', min: 0, max: 50, step: 1, defaultValue: 3},"
                     " {key: 'n', type: 'number', defaultValue: 1},"
                     " {key: 'c', type: 'color', defaultValue: [0, 100, 0, 0]},"
                     " {key: 'last', type: 'text'}]"));
    ASSERT_TRUE(ui_->click("paramField_t"));
    ui_->type("a");
    const QStringList typed = {"4", "5", "1", "2", "3", "4"};
    for (const QString& t : typed) {
        ui_->key(Qt::Key_Tab);
        ui_->key(Qt::Key_A, Qt::ControlModifier);
        ui_->type(t);
    }
    ui_->key(Qt::Key_Tab);
    ui_->type("z");
    QVariantMap v = values();
    EXPECT_EQ(v.value("t").toString(), "a");
    EXPECT_EQ(v.value("mm").toDouble(), 4);
    EXPECT_EQ(v.value("n").toDouble(), 5);
    EXPECT_EQ(v.value("c").toList(), (QVariantList{1, 2, 3, 4}));
    EXPECT_EQ(v.value("last").toString(), "z");

    // Back from the last box through the channels (K, then Y) to the number before them.
    ui_->key(Qt::Key_Backtab);
    ui_->key(Qt::Key_A, Qt::ControlModifier);
    ui_->type("9");
    ui_->key(Qt::Key_Backtab);
    ui_->key(Qt::Key_A, Qt::ControlModifier);
    ui_->type("8");
    for (int i = 0; i < 3; ++i)
        ui_->key(Qt::Key_Backtab);
    ui_->key(Qt::Key_A, Qt::ControlModifier);
    ui_->type("6");
    v = values();
    EXPECT_EQ(v.value("c").toList(), (QVariantList{1, 2, 8, 9}));
    EXPECT_EQ(v.value("n").toDouble(), 6);
}

// A channel box signals each change of its text and once more when its editing ends (Enter,
// another box taken by click or tab, the focus leaving): the same count whichever way it ends,
// and nothing for a box left untouched.
TEST_F(ParamFormTest, EachChannelEditIsSignalledOnceAndItsEndOnce) {
    ASSERT_TRUE(load("[{key: 'c', type: 'color', defaultValue: [0, 100, 0, 0]}, {key: 't', type: 'text'}]"));
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"enter", [&] { ui_->key(Qt::Key_Return); }},
        {"click on another box", [&] { ASSERT_TRUE(ui_->click("paramChannel_c_K")); }},
        {"tab to the next box", [&] { ui_->key(Qt::Key_Tab); }},
        {"focus leaving", [&] { ASSERT_TRUE(ui_->click("paramField_t")); }},
    };
    int value = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ui_->click("paramChannel_c_C"));
        ui_->key(Qt::Key_A, Qt::ControlModifier);
        const int before = edits();
        ui_->type(QString::number(++value)); // two characters: two changes
        EXPECT_EQ(edits(), before + 2);
        c.end();
        EXPECT_EQ(edits(), before + 3) << "the end of the editing signals once";
        EXPECT_EQ(values().value("c").toList().value(0).toInt(), value);
        EXPECT_EQ(ui_->root()->property("lastEdit").value<QJSValue>().property("c").property(0).toInt(),
                  value);
    }
    // Taking a box and leaving it untouched changes nothing and signals nothing.
    const int before = edits();
    ASSERT_TRUE(ui_->click("paramChannel_c_M"));
    ASSERT_TRUE(ui_->click("paramChannel_c_Y"));
    ui_->key(Qt::Key_Tab);
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(edits(), before);
}

// The slider is drawn by hand: a press moves it to the step under the pointer, a drag follows,
// and the arrow keys step it once it was pressed; the box shows each committed value.
TEST_F(ParamFormTest, TheSliderFollowsPressesDragsAndArrowKeys) {
    ASSERT_TRUE(load("[{key: 'mm', type: 'number', min: 0, max: 10, step: 1, unit: 'mm', defaultValue: 3}]"));
    QQuickItem* slider = ui_->item("paramSlider_mm");
    ASSERT_NE(slider, nullptr);
    const auto at = [&](double fraction) {
        // The knob's travel: 6 px of padding and half a 14 px knob at each end.
        return QPoint(int(13 + fraction * (slider->width() - 26)), int(slider->height() / 2));
    };
    const int before = edits();
    ASSERT_TRUE(ui_->press(slider, at(0.72)));
    EXPECT_EQ(values().value("mm").toDouble(), 7);
    ui_->moveTo(ui_->scenePoint(slider, at(0.18)));
    EXPECT_EQ(values().value("mm").toDouble(), 2);
    ui_->release();
    EXPECT_EQ(ui_->property("paramField_mm", "text").toString(), "2");
    ui_->key(Qt::Key_Right);
    ui_->key(Qt::Key_Right);
    ui_->key(Qt::Key_Left);
    EXPECT_EQ(values().value("mm").toDouble(), 3);
    EXPECT_EQ(edits(), before + 5);
    for (int i = 0; i < 12; ++i)
        ui_->key(Qt::Key_Right);
    EXPECT_EQ(values().value("mm").toDouble(), 10) << "the slider stops at its end";
    EXPECT_EQ(ui_->property("paramField_mm", "text").toString(), "10");
}

// New starting values (the shelf's modal opening again) go into the rows there are: each editor
// shows its new value, and nothing is signalled.
TEST_F(ParamFormTest, NewStartingValuesReachEveryEditorWithoutAnEdit) {
    ASSERT_TRUE(
        load("[{key: 'mm', type: 'number', min: 0, max: 50, step: 0.5, defaultValue: 3},"
             " {key: 'n', type: 'number', defaultValue: 1}, {key: 't', type: 'text', defaultValue: 'a'},"
             " {key: 'on', type: 'boolean', defaultValue: false},"
             " {key: 's', type: 'select', options: ['x', 'y'], defaultValue: 'x'},"
             " {key: 'c', type: 'color', defaultValue: [0, 100, 0, 0]},"
             " {key: 'f', type: 'font', defaultValue: 'SimHei'}, {key: 'dir', type: 'folder'},"
             " {key: 'note', type: 'text', multiline: true}]"));
    QQuickItem* rowsBefore = ui_->item("paramField_t");
    retype("paramField_t", "typed");
    const int before = edits();
    ui_->object("form")->setProperty("initialValues", QVariantMap{{"mm", 7.5},
                                                                  {"n", 4},
                                                                  {"t", "b"},
                                                                  {"on", true},
                                                                  {"s", "y"},
                                                                  {"c", QVariantList{1, 2, 3, 4}},
                                                                  {"f", "ArialMT"},
                                                                  {"dir", "/d"},
                                                                  {"note", "多行"}});
    EXPECT_EQ(edits(), before);
    EXPECT_EQ(ui_->item("paramField_t"), rowsBefore) << "the rows stay";
    EXPECT_EQ(ui_->property("paramField_mm", "text").toString(), "7.5");
    EXPECT_EQ(ui_->property("paramField_n", "text").toString(), "4");
    EXPECT_EQ(ui_->property("paramField_t", "text").toString(), "b");
    EXPECT_TRUE(ui_->property("paramField_on", "checked").toBool());
    EXPECT_EQ(ui_->property("paramField_s", "displayText").toString(), "y");
    EXPECT_EQ(ui_->property("paramChannel_c_K", "text").toString(), "4");
    EXPECT_EQ(ui_->property("paramField_f", "editText").toString(), "Arial (ArialMT)");
    EXPECT_EQ(ui_->property("paramField_dir", "text").toString(), "/d");
    const QVariantMap v = values();
    EXPECT_EQ(v.value("mm").toDouble(), 7.5);
    EXPECT_EQ(v.value("note").toString(), QStringLiteral("多行"));
    EXPECT_EQ(v.value("c").toList(), (QVariantList{1, 2, 3, 4}));
    // The multi-line box, made now, starts from its value too.
    ASSERT_TRUE(ui_->click("paramField_note"));
    ui_->key(Qt::Key_End);
    ui_->type("x");
    EXPECT_EQ(values().value("note").toString(), QStringLiteral("多行x"));
}

// A multi-line value holding a no-break space or a line separator keeps them when its box is
// opened and typed in: the box changes only what the designer types.
TEST_F(ParamFormTest, AMultiLineValueKeepsItsCharactersWhenItsBoxIsUsed) {
    const QString note = QStringLiteral("查找\u00a0空格\u2028换行");
    ASSERT_TRUE(
        load("[{key: 'note', type: 'text', multiline: true}]", "({note: '查找\\u00a0空格\\u2028换行'})"));
    const int before = edits();
    ASSERT_TRUE(ui_->click("paramField_note"));
    EXPECT_EQ(values().value("note").toString(), note);
    EXPECT_EQ(edits(), before) << "opening the box is no edit";
    ui_->key(Qt::Key_End, Qt::ControlModifier);
    ui_->type("xy");
    EXPECT_EQ(values().value("note").toString(), note + "xy") << "the caret stays where it types";
    // New starting values still reach the open box.
    const int typed = edits();
    ui_->object("form")->setProperty("initialValues", QVariantMap{{"note", QStringLiteral("新\u00a0值")}});
    EXPECT_EQ(edits(), typed);
    EXPECT_EQ(values().value("note").toString(), QStringLiteral("新\u00a0值"));
    EXPECT_EQ(ui_->property("paramArea_note", "text").toString(), QStringLiteral("新 值"));
}

// Shift+Enter in a multi-line box breaks the line as Enter does: the value holds a line feed,
// never the separator the editor would type, and the caret goes on after it.
TEST_F(ParamFormTest, ShiftEnterInAMultiLineBoxTypesALineFeed) {
    ASSERT_TRUE(load("[{key: 'note', type: 'text', multiline: true}]", "({note: '甲'})"));
    ASSERT_TRUE(ui_->click("paramField_note"));
    ui_->key(Qt::Key_End, Qt::ControlModifier);
    ui_->key(Qt::Key_Return, Qt::ShiftModifier);
    ui_->type("乙");
    ui_->key(Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    ui_->type("丙");
    EXPECT_EQ(values().value("note").toString(), QStringLiteral("甲\n乙\n丙"));
}

// A channel box takes its first press as its input would: a drag over the number selects it
// (typing then replaces it), a click puts the caret where it lands; at rest each box shows its
// number once, the input gone until the next edit.
TEST_F(ParamFormTest, AChannelBoxTakesItsFirstPressAsItsInput) {
    ASSERT_TRUE(load("[{key: 'c', type: 'color', defaultValue: [100, 0, 0, 5]}, {key: 't', type: 'text'}]"));
    QQuickItem* cBox = ui_->item("paramChannel_c_C");
    QQuickItem* kBox = ui_->item("paramChannel_c_K");
    ASSERT_NE(cBox, nullptr);
    ASSERT_NE(kBox, nullptr);
    // The numbers are right-aligned: where each one starts and ends in its box, read at rest.
    const auto before = [](QQuickItem* box) {
        return QPoint(int(box->width() - box->property("contentWidth").toReal() - 2), int(box->height() / 2));
    };
    const auto after = [](QQuickItem* box) { return QPoint(int(box->width()) - 1, int(box->height() / 2)); };
    const QPoint cStart = before(cBox);
    const QPoint cEnd = after(cBox);
    const QPoint kStart = before(kBox);

    ASSERT_TRUE(ui_->press(cBox, cEnd));
    ui_->dragTo(ui_->scenePoint(cBox, cStart));
    ui_->release();
    QQuickItem* input = ui_->item("paramChannelInput_c");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->property("selectedText").toString(), "100");
    ui_->type("7");
    EXPECT_EQ(values().value("c").toList(), (QVariantList{7, 0, 0, 5}));

    ASSERT_TRUE(ui_->click(kBox, kStart));
    ui_->type("1");
    EXPECT_EQ(values().value("c").toList(), (QVariantList{7, 0, 0, 15})) << "typed before the 5";

    ASSERT_TRUE(ui_->click("paramField_t"));
    EXPECT_FALSE(ui_->shown("paramChannelInput_c")) << "the number is drawn by its box alone";
    EXPECT_EQ(ui_->property("paramChannel_c_K", "text").toString(), "15");
    EXPECT_EQ(ui_->property("paramChannel_c_C", "text").toString(), "7");
}

// The choice and font boxes show the style's own arrow: the styled box's, and the same pixels
// where the box is drawn closed before its first use.
TEST_F(ParamFormTest, BoxesShowTheStylesArrowBeforeAndAfterTheirFirstUse) {
    ASSERT_TRUE(load("[{key: 's', type: 'select', options: ['A', 'B'], defaultValue: 'A'},"
                     " {key: 'f', type: 'font', defaultValue: 'SimHei'}, {key: 't', type: 'text'}]"));
    const QStringList boxes = {"paramField_s", "paramField_f"};
    // The arrow's room at the right end of each box, inside its frame.
    const auto arrowRoom = [&](const QString& name) {
        QQuickItem* box = ui_->item(name);
        const QPointF topLeft = box->mapToScene(QPointF(box->width() - 40, 2));
        return QRect(topLeft.toPoint(), QSize(38, int(box->height()) - 4));
    };
    const QImage closed = ui_->window()->grabWindow();
    for (const QString& name : boxes) {
        ASSERT_TRUE(ui_->click(name));
        ui_->key(Qt::Key_Escape); // the choice box's list, opened by the click
    }
    ASSERT_TRUE(ui_->click("paramField_t"));
    const QImage made = ui_->window()->grabWindow();

    QQmlComponent bare(&ui_->engine());
    bare.setData("import QtQuick.Controls\nComboBox {}", QUrl());
    std::unique_ptr<QObject> styled(bare.create());
    ASSERT_NE(styled, nullptr);
    const QVariant styleArrow = styled->property("indicator").value<QObject*>()->property("source");
    for (const QString& name : boxes) {
        SCOPED_TRACE(name.toStdString());
        auto* box = ui_->item(name)->property("box").value<QObject*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->property("indicator").value<QObject*>()->property("source"), styleArrow);
        const QRect room = arrowRoom(name);
        EXPECT_EQ(closed.copy(room), made.copy(room)) << "the closed box draws the styled box's arrow";
    }
    ui_->screenshot("param-form-arrows");
}

// The parts drawn by hand are what the styled ones were to a screen reader: the path's button,
// and the choice and font boxes before their first use, each named by what it shows and
// pressed by its action.
TEST_F(ParamFormTest, PartsDrawnByHandAreButtonsAndBoxesToAScreenReader) {
    shell_->dialogAnswer = tempPath("导出");
    ASSERT_TRUE(
        load("[{key: 's', type: 'select', options: [{value: 'a', label: '甲'}, 'b'], defaultValue: 'a'},"
             " {key: 'f', type: 'font', defaultValue: 'SimHei'}, {key: 'dir', type: 'folder'}]"));
    QAccessibleInterface* browse = accessibleIn(ui_->item("paramBrowse_dir"), QAccessible::Button);
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->text(QAccessible::Name), QStringLiteral("浏览..."));
    ASSERT_TRUE(press(browse));
    EXPECT_EQ(values().value("dir").toString(), tempPath("导出"));

    QAccessibleInterface* font = accessibleIn(ui_->item("paramField_f"), QAccessible::ComboBox);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->text(QAccessible::Name), QStringLiteral("黑体 (SimHei)"));

    QAccessibleInterface* select = accessibleIn(ui_->item("paramField_s"), QAccessible::ComboBox);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->text(QAccessible::Name), QStringLiteral("甲"));
    ASSERT_TRUE(press(select));
    auto* box = ui_->item("paramField_s")->property("box").value<QObject*>();
    ASSERT_NE(box, nullptr);
    auto* popup = box->property("popup").value<QObject*>();
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return popup->property("opened").toBool(); }));
    ui_->key(Qt::Key_Down);
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(values().value("s").toString(), "b");
}

} // namespace
} // namespace tesk::desktop::testing
