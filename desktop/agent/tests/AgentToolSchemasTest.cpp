// The tool array the model is given: its order and texts exactly, and that every schema is of
// the restricted JSON Schema kind a chat-completions endpoint accepts for function tools.

#include "agent/AgentToolSchemas.h"
#include "agent/AgentTools.h"
#include "agent/SkillCatalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <vector>

namespace tesk::desktop {
namespace {

// Compares the generated function tool schemas with tables of expected tools and properties, and
// with the tool table that dispatches calls. Small helpers find a tool by name and compare key
// sets, while two recursive walks look for disallowed keywords and for values that are not text.
// The property test works in both directions: it looks up each table row in the schemas, counting
// rows per object, then goes through the schemas to show that nothing else is declared. A change
// to a tool's text, order or parameters therefore has to be made in the tables as well.
struct ExpectedTool {
    const char* name;
    const char* description;
};
// One row describes one property, either directly on a tool or inside the objects of an array. An
// array of objects takes a row for itself, typed "array of object", and one row for each property
// of its items.
struct ExpectedProperty {
    const char* tool;
    const char* path; // "name" or "array[].name"
    const char* type; // "string", …, "array of object", "array of string"
    bool required;
    const char* description; // nullptr: the property has no description
    std::vector<const char*> enumValues;
};
#include "ToolSchemaExpectations.inc"

// The expectations hold Chinese text, so they are decoded as UTF-8 before comparing.
QString qs(const char* s) {
    return QString::fromUtf8(s);
}

// A set makes the comparison independent of key order while still failing on an extra or missing
// key.
QSet<QString> keySet(const QJsonObject& o) {
    const QStringList keys = o.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

// Returns the inner function object, not the wrapper with the type. An unknown name gives an empty
// object, and lookups chained onto it stay empty until a check fails.
QJsonObject toolNamed(const QJsonArray& tools, const QString& name) {
    for (const QJsonValue& t : tools)
        if (t.toObject().value("function").toObject().value("name").toString() == name)
            return t.toObject().value("function").toObject();
    return {};
}

// Checks one schema node and everything below it; returns the problems found.
void checkSchema(const QJsonObject& s, const QString& where, QStringList* problems) {
    // Keywords outside this list are reported, so a default, a minimum or additionalProperties
    // cannot slip in at any depth the walk reaches.
    static const QSet<QString> kKeys = {"type", "description", "enum", "items", "properties", "required"};
    static const QSet<QString> kTypes = {"string", "integer", "number", "boolean", "object", "array"};
    for (auto it = s.begin(); it != s.end(); ++it)
        if (!kKeys.contains(it.key())) problems->append(where + ": keyword " + it.key());
    const QString type = s.value("type").toString();
    // A missing type reads as an empty string and is reported here too, so each node must state
    // its type.
    if (!kTypes.contains(type)) problems->append(where + ": type " + type);
    if (s.contains("description") &&
        (!s.value("description").isString() || s.value("description").toString().isEmpty()))
        problems->append(where + ": description not a text");
    // Enums are allowed on strings alone, must not be empty, and may not repeat a value. For an
    // array of choices the enum therefore sits on the items, not on the array.
    if (s.contains("enum")) {
        const QJsonArray values = s.value("enum").toArray();
        if (type != "string" || values.isEmpty()) problems->append(where + ": enum misplaced or empty");
        QSet<QString> seen;
        for (const QJsonValue& v : values) {
            if (!v.isString() || seen.contains(v.toString())) problems->append(where + ": enum value");
            seen.insert(v.toString());
        }
    }
    // Comparing two booleans reports both mistakes at once: an array without items, and items on
    // something that is not an array.
    if ((type == "array") != s.contains("items")) problems->append(where + ": items and array go together");
    // The path grows with the recursion, "[]" for items and ".name" for properties, so a problem
    // deep in a schema can be traced from its message.
    if (type == "array") checkSchema(s.value("items").toObject(), where + "[]", problems);
    if (s.contains("properties") || s.contains("required")) {
        if (type != "object") problems->append(where + ": properties on a " + type);
        const QJsonObject props = s.value("properties").toObject();
        for (auto it = props.begin(); it != props.end(); ++it)
            checkSchema(it.value().toObject(), where + "." + it.key(), problems);
        if (s.contains("required")) {
            // Each required name must exist among the properties and appear once. When properties
            // is absent the lookup object is empty, so each name in the list is reported.
            const QJsonArray req = s.value("required").toArray();
            if (req.isEmpty()) problems->append(where + ": empty required");
            QSet<QString> seen;
            for (const QJsonValue& r : req) {
                if (!props.contains(r.toString()) || seen.contains(r.toString()))
                    problems->append(where + ": required " + r.toString());
                seen.insert(r.toString());
            }
        }
    }
}

// True when some leaf of the value is a number, a boolean or a null.
bool holdsNonText(const QJsonValue& v) {
    // Containers count only through their contents, so an empty object or array holds nothing that
    // is not text.
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (holdsNonText(it.value())) return true;
        return false;
    }
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (holdsNonText(e)) return true;
        return false;
    }
    // What remains is a leaf, and anything but a string counts.
    return !v.isString();
}

TEST(AgentToolSchemas, ToolsComeInTheirOrderWithTheirTexts) {
    const QJsonArray tools = buildAgentToolSchemas();
    // The size is asserted rather than expected, because the loop below indexes the table by the
    // same number and would run past its end if there were more tools.
    ASSERT_EQ(tools.size(), static_cast<qsizetype>(std::size(kExpectedTools)));
    for (qsizetype i = 0; i < tools.size(); ++i) {
        const QJsonObject tool = tools.at(i).toObject();
        // The key sets are exact, so an additional field beside type and function fails as surely
        // as a missing one.
        EXPECT_EQ(keySet(tool), (QSet<QString>{"type", "function"}));
        EXPECT_EQ(tool.value("type").toString(), "function");
        const QJsonObject fn = tool.value("function").toObject();
        EXPECT_EQ(keySet(fn), (QSet<QString>{"name", "description", "parameters"}));
        EXPECT_EQ(fn.value("name").toString(), qs(kExpectedTools[i].name)) << i;
        EXPECT_EQ(fn.value("description").toString(), qs(kExpectedTools[i].description))
            << kExpectedTools[i].name;
    }
    // A second call must give an equal array, order included.
    EXPECT_EQ(buildAgentToolSchemas(), tools) << "every run is given the same array";
}

TEST(AgentToolSchemas, TheSchemasAreTheStreamedToolsOfTheToolTable) {
    QSet<QString> schemaNames;
    for (const QJsonValue& t : buildAgentToolSchemas())
        schemaNames.insert(t.toObject().value("function").toObject().value("name").toString());
    QSet<QString> streamed;
    for (const AgentToolInfo& tool : agentTools()) {
        const QString name = QString::fromLatin1(tool.name);
        // Addresses are compared, not contents: the lookup must return the entry of the table
        // itself rather than a copy. The next check closes the circle from the enum value back to
        // the name.
        EXPECT_EQ(findAgentTool(name), &tool) << tool.name;
        EXPECT_EQ(agentToolName(tool.tool), name);
        // The older name of the inspection stays callable without a schema of its own.
        if (tool.streamed && tool.tool != AgentTool::InspectContext) streamed.insert(name);
    }
    // Equality works both ways: a streamed tool without a schema fails, and so does a schema whose
    // tool is not streamed.
    EXPECT_EQ(schemaNames, streamed);
    // This is a list and not a set, so the order of the names is part of the expectation.
    EXPECT_EQ(plainPathToolNames(),
              (QStringList{"inspect_context", "capture_visual", "preview_overlay", "search_capsules",
                           "run_capsule", "execute_script", "rollback_last", "inspect_pdf",
                           "recognize_outlined_text", "replace_outlined_text"}));
    EXPECT_EQ(findAgentTool("Execute_Script"), nullptr) << "names are exact";
}

TEST(AgentToolSchemas, EverySchemaIsOfTheRestrictedFunctionToolKind) {
    // Names start with a lowercase letter and have 1 to 64 characters: the first plus up to 63
    // more.
    static const QRegularExpression kName("^[a-z][a-z0-9_]{0,63}$");
    const QJsonArray tools = buildAgentToolSchemas();
    for (const QJsonValue& t : tools) {
        const QJsonObject fn = t.toObject().value("function").toObject();
        const QString name = fn.value("name").toString();
        EXPECT_TRUE(kName.match(name).hasMatch()) << name.toStdString();
        const QJsonObject params = fn.value("parameters").toObject();
        EXPECT_EQ(params.value("type").toString(), "object") << name.toStdString();
        // Checked here because the recursive walk accepts an object without properties; at the top
        // level even a tool without parameters must carry the object.
        EXPECT_TRUE(params.value("properties").isObject()) << name.toStdString();
        QStringList problems;
        checkSchema(params, name, &problems);
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
        // Complements the keyword list by looking at values: a number, boolean or null anywhere in
        // the parameters fails, whatever key it stands under.
        EXPECT_FALSE(holdsNonText(params))
            << name.toStdString() << ": a default or bound crept into the schema";
    }
}

TEST(AgentToolSchemas, EveryPropertyHasItsTypeDescriptionEnumAndRequiredness) {
    const QJsonArray tools = buildAgentToolSchemas();
    // Properties per object, to prove that nothing beyond the table is declared.
    QHash<QString, int> declared;
    // Names gather here in the order of the table rows, and that order is later compared with the
    // schema's own list.
    QHash<QString, QStringList> required;
    for (const ExpectedProperty& p : kExpectedProperties) {
        const QString path = qs(p.path);
        const QString where = qs(p.tool) + ":" + path;
        const QJsonObject params = toolNamed(tools, qs(p.tool)).value("parameters").toObject();
        // By default a property belongs to the tool's parameters, and its owner key is the tool
        // name.
        QJsonObject owner = params;
        QString ownerKey = qs(p.tool);
        QString name = path;
        // A path such as "a[].b" on tool t is looked up in the items of array a: the owner key
        // becomes "t/a" and the name "b". The same key is rebuilt in the second pass, so both
        // places must form it alike.
        if (path.contains("[].")) {
            const QString array = path.section("[].", 0, 0);
            owner = params.value("properties").toObject().value(array).toObject().value("items").toObject();
            ownerKey += "/" + array;
            name = path.section("[].", 1);
        }
        ++declared[ownerKey];
        if (p.required) required[ownerKey].append(name);
        const QJsonObject s = owner.value("properties").toObject().value(name).toObject();
        // An absent property reads as an empty object; stopping here avoids a string of follow-on
        // failures that would hide the cause.
        ASSERT_FALSE(s.isEmpty()) << where.toStdString();
        const QString type = qs(p.type);
        QJsonObject leaf = s;
        // The prefix "array of " has nine characters, so mid(9) leaves the item type: "array of
        // string" gives "string". The leaf then moves to the items, where the enum of an array is
        // kept.
        if (type.startsWith("array of ")) {
            EXPECT_EQ(s.value("type").toString(), "array") << where.toStdString();
            leaf = s.value("items").toObject();
            EXPECT_EQ(leaf.value("type").toString(), type.mid(9)) << where.toStdString();
        } else {
            EXPECT_EQ(s.value("type").toString(), type) << where.toStdString();
        }
        if (p.description)
            EXPECT_EQ(s.value("description").toString(), qs(p.description)) << where.toStdString();
        else
            EXPECT_FALSE(s.contains("description")) << where.toStdString();
        // Both lists stay empty when there is no enum, so one that the table does not mention
        // fails as well. Order counts.
        QStringList expectedEnum;
        for (const char* v : p.enumValues)
            expectedEnum.append(qs(v));
        QStringList actualEnum;
        for (const QJsonValue& v : leaf.value("enum").toArray())
            actualEnum.append(v.toString());
        EXPECT_EQ(actualEnum, expectedEnum) << where.toStdString();
    }
    // The second pass starts from the schemas and finds what the table lacks, which the first pass
    // cannot see.
    for (const QJsonValue& t : tools) {
        const QJsonObject params = t.toObject().value("function").toObject().value("parameters").toObject();
        const QString tool = t.toObject().value("function").toObject().value("name").toString();
        std::vector<std::pair<QString, QJsonObject>> owners{{tool, params}};
        const QJsonObject props = params.value("properties").toObject();
        // Arrays whose items declare properties become owners of their own; arrays of plain
        // strings are covered by their row on the tool.
        for (auto it = props.begin(); it != props.end(); ++it)
            if (it.value().toObject().value("items").toObject().contains("properties"))
                owners.emplace_back(tool + "/" + it.key(), it.value().toObject().value("items").toObject());
        for (const auto& [key, owner] : owners) {
            // An owner without rows has a default count of 0, so a tool with no parameters passes
            // only if it really declares none.
            EXPECT_EQ(owner.value("properties").toObject().size(), declared.value(key)) << key.toStdString();
            QStringList req;
            for (const QJsonValue& r : owner.value("required").toArray())
                req.append(r.toString());
            EXPECT_EQ(req, required.value(key)) << key.toStdString();
            // An empty list and a missing one read alike above, so presence is checked separately.
            EXPECT_EQ(owner.contains("required"), !required.value(key).isEmpty())
                << key.toStdString() << ": no required list rather than an empty one";
        }
    }
}

TEST(AgentToolSchemas, SkillEnumFollowsTheCatalogue) {
    const QJsonObject skill = toolNamed(buildAgentToolSchemas(), "load_skill")
                                  .value("parameters")
                                  .toObject()
                                  .value("properties")
                                  .toObject();
    // The ids must match the catalogue in content and order, so a new skill has to reach the
    // model's choices too. If the tool or its enum were absent, this list would stay empty.
    QStringList ids;
    for (const QJsonValue& v : skill.value("skillId").toObject().value("enum").toArray())
        ids.append(v.toString());
    EXPECT_EQ(ids, skillIds());
}

} // namespace
} // namespace tesk::desktop
