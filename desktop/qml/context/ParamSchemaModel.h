#pragma once
// A capsule's parameter schema as the parameter form shows it: one row per field with a key,
// read once into typed roles (its editor kind, label, bounds, options, picker texts…) so the
// form's rows read plain values instead of picking the schema's maps apart in script, and the
// form's starting values (each field's starting value, else its default). Schemas come from
// capsule files and a model's output: whatever shape an entry has, the form stays usable (an
// entry without a key has no place in the values and shows no row; an unknown type is text;
// bounds and steps that are not numbers count as absent).

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class ParamSchemaModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The schema: a list of field maps (other values read as an empty list).
    Q_PROPERTY(QVariant schema READ schema WRITE setSchema NOTIFY schemaChanged FINAL)
    // The values to start from: a map from key to value; a key holding a defined value (null,
    // false, 0 and an empty text included) wins over the field's default.
    Q_PROPERTY(
        QVariant initialValues READ initialValues WRITE setInitialValues NOTIFY initialValuesChanged FINAL)
    // The starting values of every field with a key, rebuilt after each change of the two above.
    Q_PROPERTY(QVariantMap values READ values NOTIFY valuesReset FINAL)
    Q_PROPERTY(bool hasFontField READ hasFontField NOTIFY schemaChanged FINAL)
    // The rows whose label has a hint.
    Q_PROPERTY(QList<int> hintRows READ hintRows NOTIFY schemaChanged FINAL)

public:
    // What a row shows; `kind` names the editor: "number" (a box), "slider" (a number with both
    // bounds and a slider), "boolean", "select", "color", "font", "path", "multiline", "text".
    struct Field {
        QString key;
        QString kind;
        QString label;
        QString hint;
        QString placeholder;
        QVariant defaultValue;
        bool ruled = false; // a visibility rule naming a key
        bool hasMin = false;
        bool hasMax = false;
        double minimum = 0;
        double maximum = 0;
        double step = 0.1;
        int decimals = 1;
        QString unit;
        QStringList optionTexts;
        QVariantList optionValues;
        bool folder = false;
        QString pickerTitle;
        QString filter;
        QVariantMap raw;
    };

    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        LabelRole,
        HintRole,
        PlaceholderRole,
        DefaultValueRole,
        FieldValueRole, // the starting value: the row's key in `values`
        RuledRole,
        HasMinRole,
        HasMaxRole,
        MinimumRole,
        MaximumRole,
        StepRole,
        DecimalsRole,
        UnitRole,
        OptionTextsRole,
        OptionValuesRole,
        FolderRole,
        PickerTitleRole,
        FilterRole,
    };

    explicit ParamSchemaModel(QObject* parent = nullptr);

    QVariant schema() const { return schema_; }
    void setSchema(const QVariant& schema);
    QVariant initialValues() const { return initialValues_; }
    void setInitialValues(const QVariant& initialValues);
    QVariantMap values() const { return values_; }
    bool hasFontField() const { return hasFontField_; }
    QList<int> hintRows() const { return hintRows_; }
    const QList<Field>& fields() const { return fields_; }

    // The schema's own map of a row (what the visibility rules read), empty outside the rows.
    Q_INVOKABLE QVariantMap fieldAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static Field readField(const QVariantMap& entry);

signals:
    void schemaChanged();
    void initialValuesChanged();
    // After each rebuild of `values` (a new schema or new starting values).
    void valuesReset();

private:
    void rebuildValues();

    QVariant schema_;
    QVariant initialValues_;
    QList<Field> fields_;
    QVariantMap values_;
    QList<int> hintRows_;
    bool hasFontField_ = false;
};

} // namespace tesk::desktop
