// The parameter form's schema read into rows: a table of schemas as capsule files and models
// write them, well formed and not, with the rows and starting values each must give.

#include "qml/context/ParamSchemaModel.h"

#include <QJSEngine>
#include <QJSValue>

#include <functional>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// A schema or a map written as a script literal, as QML hands it over.
QVariant js(const char* literal) {
    // One engine serves every call: it is made on the first one and lives until the program ends.
    static QJSEngine engine;
    // The parentheses make a leading brace open an object. Bare, {a: 4} would be read as a block
    // holding the label a, and evaluate to the number 4.
    const QJSValue v = engine.evaluate(QStringLiteral("(%1)").arg(QString::fromUtf8(literal)));
    // Objects become maps and arrays become lists. A script undefined gives an invalid QVariant
    // and null a valid one that isNull(), a difference the starting value cases rely on.
    return v.toVariant();
}

// Both literals go through js(). A case whose check is nullptr asserts only its rows.
struct Case {
    const char* name;
    const char* schema;
    const char* initial;
    // Each row as "key kind label", in order.
    QStringList rows;
    // What to check of the first row (and of the values) beyond that.
    std::function<void(const ParamSchemaModel&)> check;
};

TEST(ParamSchemaModelTest, ReadsEveryShapeOfSchema) {
    using F = ParamSchemaModel::Field;
    const Case cases[] = {
        {"every kind",
         "[{key: 'a', type: 'number'}, {key: 'b', type: 'number', min: 0, max: 5},"
         " {key: 'c', type: 'number', min: 0, max: 5, widget: 'input'}, {key: 'd', type: 'boolean'},"
         " {key: 'e', type: 'select'}, {key: 'f', type: 'color'}, {key: 'g', type: 'font'},"
         " {key: 'h', type: 'folder'}, {key: 'i', type: 'file'}, {key: 'j', type: 'text', multiline: 1},"
         " {key: 'k', type: 'text'}, {key: 'l', type: 'date'}, {key: 'm'}, {key: 'n', multiline: true}]",
         "({})",
         {"a number a", "b slider b", "c number c", "d boolean d", "e select e", "f color f", "g font g",
          "h path h", "i path i", "j multiline j", "k text k", "l text l", "m text m", "n text n"},
         [](const ParamSchemaModel& m) {
             EXPECT_TRUE(m.hasFontField());
             // Folder and file rows share the kind "path", so this flag is what tells them apart.
             EXPECT_TRUE(m.fields().at(7).folder);
             EXPECT_EQ(m.fields().at(7).placeholder, QStringLiteral("选择文件夹..."));
             EXPECT_EQ(m.fields().at(8).placeholder, QStringLiteral("选择文件..."));
             // Without a label the row shows its key, "i", but the picker gets this general title
             // instead. A label, where there is one, becomes the title, as the row "文件" of a later
             // case shows.
             EXPECT_EQ(m.fields().at(8).pickerTitle, QStringLiteral("选择文件"));
         }},
        {"entries without a key or not maps show no row and keep the others",
         "[{type: 'text', label: 'x'}, 'loose', 7, null, {key: '', type: 'text'}, {key: 'ok', label: '好'}]",
         "({})",
         {"ok text 好"},
         [](const ParamSchemaModel& m) { EXPECT_EQ(m.values().keys(), QStringList{"ok"}); }},
        {"not a list", "({key: 'a'})", "({})", {}, nullptr},
        {"nothing", "undefined", "undefined", {}, nullptr},
        {"bounds and steps as texts count, others are absent",
         "[{key: 'n', type: 'number', min: '1', max: 'many', step: 'x'},"
         " {key: 's', type: 'number', min: null, max: 9, step: 0.05, unit: 'mm'},"
         " {key: 't', type: 'number', min: -2, max: 2, step: 2}]",
         "({})",
         {"n number n", "s number s", "t slider t"},
         [](const ParamSchemaModel& m) {
             const F& n = m.fields().at(0);
             EXPECT_TRUE(n.hasMin);
             EXPECT_EQ(n.minimum, 1);
             // A single usable bound is not enough for a slider, so this row stays a "number".
             EXPECT_FALSE(n.hasMax);
             // The unreadable step falls back to 0.1, and the decimals follow from the step in
             // use: 0.1 gives 1, 0.05 gives 2 and 2 gives 0.
             EXPECT_EQ(n.step, 0.1);
             EXPECT_EQ(n.decimals, 1);
             const F& s = m.fields().at(1);
             EXPECT_FALSE(s.hasMin);
             EXPECT_EQ(s.decimals, 2);
             EXPECT_EQ(s.unit, "mm");
             EXPECT_EQ(m.fields().at(2).decimals, 0);
         }},
        {"options as maps or plain values",
         "[{key: 's', type: 'select', options: [{value: 'a', label: '甲'}, {value: 2}, {value: 'c', label: "
         "''},"
         " 'd', 4.5, true]}, {key: 'u', type: 'select', options: 'a,b'}]",
         "({})",
         {"s select s", "u select u"},
         [](const ParamSchemaModel& m) {
             const F& s = m.fields().at(0);
             // An option with a missing or empty label shows its value as text: {value: 2} reads
             // "2" and the 'c' with label '' reads "c".
             EXPECT_EQ(s.optionTexts, (QStringList{"甲", "2", "c", "d", "4.5", "true"}));
             // The reads by index below need all six entries. A failure here leaves only this
             // lambda, so the remaining cases still run.
             ASSERT_EQ(s.optionValues.size(), 6);
             EXPECT_EQ(s.optionValues.at(1).toInt(), 2);
             EXPECT_EQ(s.optionValues.at(5), QVariant(true));
             // A single text is not split at its commas. The row stays, with no options.
             EXPECT_TRUE(m.fields().at(1).optionTexts.isEmpty());
         }},
        {"starting values win when defined, null and false included; strays dropped; the later key wins",
         "[{key: 'a', type: 'boolean', defaultValue: true}, {key: 'b', defaultValue: 'x'},"
         " {key: 'c', defaultValue: 1}, {key: 'd'}, {key: 'c', type: 'number', defaultValue: 2}]",
         "({a: false, b: null, c: undefined, stray: 1})",
         {"a boolean a", "b text b", "c text c", "d text d", "c number c"},
         [](const ParamSchemaModel& m) {
             const QVariantMap v = m.values();
             // The keys are compared because value("d") is invalid both for a missing entry and
             // for one without a value. Here d must be present.
             EXPECT_EQ(v.keys(), (QStringList{"a", "b", "c", "d"}));
             EXPECT_EQ(v.value("a"), QVariant(false));
             EXPECT_TRUE(v.value("b").isNull() && v.value("b").isValid());
             // The undefined start counts as not given, so the defaults decide: 1 from the first c
             // row, then 2 from the second.
             EXPECT_EQ(v.value("c").toInt(), 2);
             EXPECT_FALSE(v.value("d").isValid());
             // Row 2 is the first c row, whose own default is 1.
             EXPECT_EQ(m.data(m.index(2), ParamSchemaModel::FieldValueRole).toInt(), 2)
                 << "both rows of a key start from its value";
         }},
        {"labels, hints, placeholders and rules",
         "[{key: 'k', label: '', hint: '', placeholder: '写点什么'}, {key: 'p', type: 'file', label: '文件',"
         " filter: '*.pdf', hint: '导出', visibleWhen: {key: 'k', equals: 'x'}},"
         " {key: 'q', visibleWhen: {key: ''}}, {key: 'r', label: 3}]",
         "({})",
         {"k text k", "p path 文件", "q text q", "r text 3"},
         [](const ParamSchemaModel& m) {
             EXPECT_EQ(m.fields().at(0).placeholder, QStringLiteral("写点什么"));
             EXPECT_EQ(m.fields().at(1).pickerTitle, QStringLiteral("文件"));
             EXPECT_EQ(m.fields().at(1).filter, "*.pdf");
             EXPECT_TRUE(m.fields().at(1).ruled);
             // A rule that names an empty key is no rule.
             EXPECT_FALSE(m.fields().at(2).ruled);
             // These are row numbers. Row 0 has a hint too, but an empty one does not count.
             EXPECT_EQ(m.hintRows(), QList<int>{1});
             EXPECT_FALSE(m.hasFontField());
         }},
        {"bounds the wrong way round are the range they name",
         "[{key: 'w', type: 'number', min: 10, max: 2, step: 1}, {key: 'x', type: 'number', min: 3, max: 3}]",
         "({})",
         {"w slider w", "x slider x"},
         [](const ParamSchemaModel& m) {
             const F& w = m.fields().at(0);
             EXPECT_EQ(w.minimum, 2);
             EXPECT_EQ(w.maximum, 10);
             // Equal bounds are still a range, so the row is a slider from 3 to 3.
             EXPECT_EQ(m.fields().at(1).minimum, 3);
             EXPECT_EQ(m.fields().at(1).maximum, 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamSchemaModel m;
        int resets = 0;
        QObject::connect(&m, &ParamSchemaModel::valuesReset, [&] { ++resets; });
        // The starting values arrive while the model has no rows, so it has to hold them until the
        // schema names their keys. The next test takes the opposite order.
        m.setInitialValues(js(c.initial));
        m.setSchema(js(c.schema));
        // Each setter announces the values once, even when it is handed undefined.
        EXPECT_EQ(resets, 2);
        QStringList rows;
        for (const auto& f : m.fields())
            rows << f.key + ' ' + f.kind + ' ' + f.label;
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(m.rowCount(), c.rows.size());
        if (c.check) c.check(m);
    }
}

// New starting values keep the rows and rebuild the values; the roles read what the rows hold.
TEST(ParamSchemaModelTest, NewStartingValuesKeepTheRows) {
    ParamSchemaModel m;
    m.setSchema(js("[{key: 'a', type: 'number', min: 0, max: 9, defaultValue: 1}]"));
    int resets = 0;
    // Connected after setSchema, so only a reset caused by the new starting values would be
    // counted.
    QObject::connect(&m, &ParamSchemaModel::modelReset, [&] { ++resets; });
    m.setInitialValues(js("({a: 4})"));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(m.values().value("a").toInt(), 4);
    const QModelIndex i = m.index(0);
    const QHash<int, QByteArray> roles = m.roleNames();
    // Roles are looked up by the names a QML delegate uses, so renaming one fails here.
    EXPECT_EQ(m.data(i, roles.key("fieldValue")).toInt(), 4);
    EXPECT_EQ(m.data(i, roles.key("kind")).toString(), "slider");
    EXPECT_EQ(m.data(i, roles.key("maximum")).toDouble(), 9);
    // The model has one row, so index(1) is an invalid index and must read as no value.
    EXPECT_FALSE(m.data(m.index(1), roles.key("key")).isValid());
    EXPECT_TRUE(m.fieldAt(3).isEmpty());
}

} // namespace
} // namespace tesk::desktop
