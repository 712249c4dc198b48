/*
 * Turns a loosely typed list of field maps into typed rows that a view reads by role, and into one
 * map of starting values. The helpers at the top settle what counts as a list, a map, absent, set
 * or a number, and readField builds each row from their answers alone. setSchema fills the rows,
 * their hint index and the font flag together; both setters then go through rebuildValues, so the
 * values come out the same whichever property is set first. Listeners are told after the stored
 * state is complete.
 */
#include "ParamSchemaModel.h"

#include <QJSValue>
#include <QLocale>
#include <QSequentialIterable>

#include <cmath>
#include <utility>

namespace tesk::desktop {

namespace {

// Lists and maps reach the model as QML gave them: plain variants, script values or the
// controller's sequences.
QVariant unwrapped(const QVariant& v) {
    // Only a script value needs converting; its toVariant turns script arrays and objects into
    // variant lists and maps, which the type checks in asList and asMap can then recognise.
    return v.metaType() == QMetaType::fromType<QJSValue>() ? v.value<QJSValue>().toVariant() : v;
}

QVariantList asList(const QVariant& raw) {
    const QVariant v = unwrapped(raw);
    const int id = v.metaType().id();
    if (id == QMetaType::QVariantList) return v.toList();
    // Texts and maps are turned away before the general conversion is tried, so neither can be
    // spread into entries: options given as "abc" yield no options rather than letters.
    if (id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QVariantMap ||
        id == QMetaType::QVariantHash || !v.canConvert<QVariantList>())
        return {};
    return v.toList();
}

QVariantMap asMap(const QVariant& raw) {
    const QVariant v = unwrapped(raw);
    const int id = v.metaType().id();
    if (id == QMetaType::QVariantMap) return v.toMap();
    // A hash is copied key by key so that callers handle one map type. Anything that is neither
    // map nor hash gives an empty map, which readField turns into a field without a key and
    // setSchema then skips.
    if (id == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash h = v.toHash();
        for (auto it = h.begin(); it != h.end(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    return {};
}

bool isNull(const QVariant& v) {
    // Covers both script cases: undefined arrives as an invalid variant, null as a nullptr_t one.
    // An empty text, 0 and false are not null here.
    return !v.isValid() || v.metaType() == QMetaType::fromType<std::nullptr_t>();
}

// The schema came from script-written JSON, whose authors test a flag or a text by its truth: so
// does the form, and only values that would pass such a test count as set.
bool truthy(const QVariant& v) {
    if (isNull(v)) return false;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
        return !v.toString().isEmpty();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        // NaN compares unequal to 0, so it needs its own test to count as unset.
        const double d = v.toDouble();
        return d != 0 && !std::isnan(d);
    }
    default:
        // Other types count as set whatever they hold, an empty list or map included.
        return true;
    }
}

// A value as text the way the form shows it: numbers in their shortest form, true / false.
QString textOf(const QVariant& v) {
    // Must come before the null test, which is also true for an invalid variant. An absent entry
    // thus reads "undefined", so callers that want an empty text instead check isNull or truthy
    // first.
    if (!v.isValid()) return QStringLiteral("undefined");
    if (isNull(v)) return QStringLiteral("null");
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest digits that read back as the same number: 3.0 gives "3" and 0.1 gives
        // "0.1".
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& item : v.toList())
            parts << textOf(item);
        return parts.join(u',');
    }
    default:
        return v.toString();
    }
}

// A bound or step: a number, or a text that reads as one; anything else counts as absent.
bool readNumber(const QVariant& v, double* out) {
    // On every failing path `out` is left untouched, so a caller's default survives. A boolean is
    // refused by the type switch and never becomes 0 or 1.
    if (isNull(v)) return false;
    bool ok = false;
    double d = 0;
    switch (v.metaType().id()) {
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) return false;
        d = t.toDouble(&ok);
        break;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        d = v.toDouble(&ok);
        break;
    default:
        return false;
    }
    // A text such as "inf" or "nan" parses successfully, so finiteness is checked apart from `ok`.
    if (!ok || !std::isfinite(d)) return false;
    *out = d;
    return true;
}

} // namespace

ParamSchemaModel::ParamSchemaModel(QObject* parent) : QAbstractListModel(parent) {}

ParamSchemaModel::Field ParamSchemaModel::readField(const QVariantMap& e) {
    Field f;
    f.raw = e;
    const QVariant key = e.value(QStringLiteral("key"));
    if (!isNull(key)) f.key = textOf(key);
    const QString type =
        isNull(e.value(QStringLiteral("type"))) ? QString() : textOf(e.value(QStringLiteral("type")));
    // An absent bound leaves the number at 0, so hasMin and hasMax are what tell a missing bound
    // from a real bound of 0.
    f.hasMin = readNumber(e.value(QStringLiteral("min")), &f.minimum);
    f.hasMax = readNumber(e.value(QStringLiteral("max")), &f.maximum);
    // Bounds written the wrong way round would clamp every value to the smaller one, and the
    // slider would stand still: they are taken as the range they name.
    if (f.hasMin && f.hasMax && f.minimum > f.maximum) std::swap(f.minimum, f.maximum);
    if (!readNumber(e.value(QStringLiteral("step")), &f.step)) f.step = 0.1;
    // Decimals follow the step's size: 5 gives 0, 0.5 gives 1, 0.05 gives 2, and smaller steps
    // stay at 2.
    f.decimals = f.step >= 1 ? 0 : (f.step >= 0.1 ? 1 : 2);
    if (type == u"number") {
        // A missing widget reads "undefined", which differs from "input", so a number with both
        // bounds becomes a slider unless the schema asks for the box.
        const bool boxOnly = textOf(e.value(QStringLiteral("widget"))) == u"input";
        f.kind = !boxOnly && f.hasMin && f.hasMax ? QStringLiteral("slider") : QStringLiteral("number");
    } else if (type == u"boolean" || type == u"select" || type == u"color" || type == u"font") {
        f.kind = type;
    } else if (type == u"folder" || type == u"file") {
        f.kind = QStringLiteral("path");
        f.folder = type == u"folder";
    } else if (type == u"text" && truthy(e.value(QStringLiteral("multiline")))) {
        f.kind = QStringLiteral("multiline");
    } else {
        f.kind = QStringLiteral("text");
    }
    const QVariant label = e.value(QStringLiteral("label"));
    f.label = truthy(label) ? textOf(label) : f.key;
    if (truthy(e.value(QStringLiteral("hint")))) f.hint = textOf(e.value(QStringLiteral("hint")));
    const QVariant placeholder = e.value(QStringLiteral("placeholder"));
    if (truthy(placeholder))
        f.placeholder = textOf(placeholder);
    else if (f.kind == u"path")
        f.placeholder = f.folder ? QStringLiteral("选择文件夹...") : QStringLiteral("选择文件...");
    f.pickerTitle = truthy(label) ? textOf(label)
                                  : (f.folder ? QStringLiteral("选择文件夹") : QStringLiteral("选择文件"));
    if (truthy(e.value(QStringLiteral("filter")))) f.filter = textOf(e.value(QStringLiteral("filter")));
    const QVariant unit = e.value(QStringLiteral("unit"));
    // Tested for null rather than truth, unlike the texts above: a unit of 0 is kept as "0".
    if (!isNull(unit)) f.unit = textOf(unit);
    f.defaultValue = e.value(QStringLiteral("defaultValue"));
    // The two option lists grow together, so one index serves both. {value: 3} without a label
    // shows "3", and a bare entry is its own value and text.
    for (const QVariant& raw : asList(e.value(QStringLiteral("options")))) {
        const QVariant o = unwrapped(raw);
        const int id = o.metaType().id();
        if (id == QMetaType::QVariantMap || id == QMetaType::QVariantHash) {
            const QVariantMap m = asMap(o);
            const QVariant value = m.value(QStringLiteral("value"));
            const QVariant optionLabel = m.value(QStringLiteral("label"));
            const QString labelText = isNull(optionLabel) ? QString() : textOf(optionLabel);
            f.optionValues << value;
            f.optionTexts << (labelText.isEmpty() ? textOf(value) : labelText);
        } else {
            f.optionValues << o;
            f.optionTexts << textOf(o);
        }
    }
    const QVariantMap rule = asMap(e.value(QStringLiteral("visibleWhen")));
    const QVariant ruleKey = rule.value(QStringLiteral("key"));
    f.ruled = !isNull(ruleKey) && !textOf(ruleKey).isEmpty();
    return f;
}

// There is no equality check: each assignment rebuilds the rows and resets attached views.
void ParamSchemaModel::setSchema(const QVariant& schema) {
    beginResetModel();
    schema_ = schema;
    fields_.clear();
    hintRows_.clear();
    hasFontField_ = false;
    for (const QVariant& entry : asList(schema)) {
        Field f = readField(asMap(entry));
        if (f.key.isEmpty()) continue;
        // The size before the append is the row this field will get. Skipped entries take no
        // number: with a, a keyless entry, then b with a hint, the list holds 1.
        if (!f.hint.isEmpty()) hintRows_ << int(fields_.size());
        hasFontField_ = hasFontField_ || f.kind == u"font";
        fields_ << std::move(f);
    }
    // Runs inside the reset, because views read fieldValue from these values as soon as the reset
    // ends.
    rebuildValues();
    endResetModel();
    emit schemaChanged();
    emit valuesReset();
}

// Rows and fields stay as they are; only the values are rebuilt, and valuesReset announces them.
void ParamSchemaModel::setInitialValues(const QVariant& initialValues) {
    initialValues_ = initialValues;
    rebuildValues();
    emit initialValuesChanged();
    emit valuesReset();
}

void ParamSchemaModel::rebuildValues() {
    const QVariantMap start = asMap(initialValues_);
    values_.clear();
    for (const Field& f : std::as_const(fields_)) {
        const auto it = start.constFind(f.key);
        // With a default of 5, a starting 0 or null is kept, while a missing or undefined one
        // gives 5. Starting keys that no field has are left out.
        values_.insert(f.key, it != start.constEnd() && it->isValid() ? *it : f.defaultValue);
    }
}

QVariantMap ParamSchemaModel::fieldAt(int row) const {
    return row >= 0 && row < fields_.size() ? fields_.at(row).raw : QVariantMap();
}

int ParamSchemaModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, being a row itself, has no children.
    return parent.isValid() ? 0 : int(fields_.size());
}

QVariant ParamSchemaModel::data(const QModelIndex& index, int role) const {
    // A valid index never has a negative row, so only the upper end is checked.
    if (!index.isValid() || index.row() >= fields_.size()) return {};
    const Field& f = fields_.at(index.row());
    switch (role) {
    case KeyRole:
        return f.key;
    case KindRole:
        return f.kind;
    case LabelRole:
        return f.label;
    case HintRole:
        return f.hint;
    case PlaceholderRole:
        return f.placeholder;
    case DefaultValueRole:
        return f.defaultValue;
    case FieldValueRole:
        // A later field of the same key won the value for both rows.
        return values_.value(f.key);
    case RuledRole:
        return f.ruled;
    case HasMinRole:
        return f.hasMin;
    case HasMaxRole:
        return f.hasMax;
    case MinimumRole:
        return f.minimum;
    case MaximumRole:
        return f.maximum;
    case StepRole:
        return f.step;
    case DecimalsRole:
        return f.decimals;
    case UnitRole:
        return f.unit;
    case OptionTextsRole:
        return f.optionTexts;
    case OptionValuesRole:
        return f.optionValues;
    case FolderRole:
        return f.folder;
    case PickerTitleRole:
        return f.pickerTitle;
    case FilterRole:
        return f.filter;
    default:
        return {};
    }
}

QHash<int, QByteArray> ParamSchemaModel::roleNames() const {
    // Views bind by these names, so a new role needs an entry here as well as its case in data().
    return {{KeyRole, "key"},
            {KindRole, "kind"},
            {LabelRole, "label"},
            {HintRole, "hint"},
            {PlaceholderRole, "placeholder"},
            {DefaultValueRole, "defaultValue"},
            {FieldValueRole, "fieldValue"},
            {RuledRole, "ruled"},
            {HasMinRole, "hasMin"},
            {HasMaxRole, "hasMax"},
            {MinimumRole, "minimum"},
            {MaximumRole, "maximum"},
            {StepRole, "step"},
            {DecimalsRole, "decimals"},
            {UnitRole, "unit"},
            {OptionTextsRole, "optionTexts"},
            {OptionValuesRole, "optionValues"},
            {FolderRole, "folder"},
            {PickerTitleRole, "pickerTitle"},
            {FilterRole, "filter"}};
}

} // namespace tesk::desktop
