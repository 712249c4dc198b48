// Analysis, parameters, suggestions and templates of legacy scripts, as tables of cases; every
// generated script goes through the program's own pre-check (QuickJS-NG compile included).

#include "jsx/JsxAnalysis.h"
#include "jsx/JsxParams.h"
#include "jsx/JsxPatterns.h"
#include "jsx/JsxSuggestions.h"
#include "jsx/JsxTemplates.h"
#include "jsx/ScriptPrecheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

#include <quickjs.h>

using namespace tesk::desktop;

namespace {

// The name, the file name and the hint default to empty, so a case passes only what it is about.
// With all three empty the outcome rests on the source text alone.
QVariantMap analyze(const QString& src, const QString& name = {}, const QString& file = {},
                    const QString& hint = {}) {
    return analyzeJsxSource(src, name, file, hint);
}

// The script is read from the map by key. If the analysis produced none, the lookup yields an
// empty string, which precheckScript refuses as empty code, so a missing script fails here just
// like one that does not compile. The whole script is printed on failure because the error's line
// number is of little use without it.
void expectCompiles(const QVariantMap& a) {
    const QString code = a.value(QStringLiteral("generatedCode")).toString();
    const ScriptPrecheckResult r = precheckScript(code);
    EXPECT_TRUE(r.ok) << r.message.toStdString() << "\n" << code.toStdString();
}

// Runs a generated script as the plug-in does (the body of a function of doc, params and
// console) against a document that records which natives were called.
struct ScriptRun {
    // Stays false when the evaluation ends in an exception; then only error is filled and the
    // other three strings stay empty.
    bool ok = false;
    // calls is the comma-joined order in which the stub's natives ran, log the lines passed to
    // console.log joined by newlines, and scriptField the script property of the object the
    // generated script returned.
    QString error, calls, log, scriptField;
};

// Unlike the pre-check, this really executes the script. The wrapper hands it the stub doc, an
// empty params object and the stub console, then ends in a JSON.stringify expression that carries
// everything recorded back as one string. The stub has three natives: calling another one throws,
// as does a script that returns nothing, since result.script is then read from undefined. Both
// come back with ok false.
ScriptRun runWithStubDocument(const QString& code) {
    ScriptRun out;
    JSRuntime* rt = JS_NewRuntime();
    JSContext* ctx = JS_NewContext(rt);
    // params is an empty object, so a script that reads fields runs on its own fallbacks. The
    // newline before the closing brace keeps a line comment at the script's end from swallowing
    // it. The code is joined with + and not put in through a placeholder, so a percent sign in it
    // is left as it is.
    const QByteArray src =
        (QStringLiteral("var calls = []; var logged = [];\n"
                        "var doc = { getStats() { calls.push('getStats'); return { totalPaths: 3 }; },\n"
                        "  getSelectionBounds() { calls.push('getSelectionBounds');\n"
                        "    return { count: 1, widthMm: 2, heightMm: 3 }; },\n"
                        "  removeEmptyLayers() { calls.push('removeEmptyLayers'); return 0; } };\n"
                        "var console = { log(t) { logged.push(String(t)); } };\n"
                        "var result = (function(doc, params, console) {\n") +
         code +
         QStringLiteral("\n})(doc, {}, console);\n"
                        "JSON.stringify({ calls: calls.join(','), log: logged.join('\\n'),"
                        " script: result.script });"))
            .toUtf8();
    // A global evaluation returns the value of the last expression statement, here the JSON
    // string. The engine wants a terminating zero after the given length, which QByteArray's
    // constData supplies.
    JSValue v = JS_Eval(ctx, src.constData(), size_t(src.size()), "<template>", JS_EVAL_TYPE_GLOBAL);
    if (JS_IsException(v)) {
        // Fetching the exception also clears it from the context and passes ownership to the
        // caller, so it needs a free of its own besides the one for v below.
        JSValue e = JS_GetException(ctx);
        const char* t = JS_ToCString(ctx, e);
        out.error = QString::fromUtf8(t ? t : "?");
        JS_FreeCString(ctx, t);
        JS_FreeValue(ctx, e);
    } else {
        // The engine's string is copied into a QByteArray and parsed before it is released;
        // nothing of it may be used after JS_FreeCString. If the conversion gives null, an empty
        // object is parsed instead, and the recorded strings come out empty.
        const char* t = JS_ToCString(ctx, v);
        const QJsonObject o = QJsonDocument::fromJson(QByteArray(t ? t : "{}")).object();
        JS_FreeCString(ctx, t);
        out.ok = true;
        out.calls = o.value("calls").toString();
        out.log = o.value("log").toString();
        out.scriptField = o.value("script").toString();
    }
    // Values go first, then the context, then the runtime: the runtime expects no live objects
    // when it is freed. After an exception v holds no object, so freeing it does nothing and both
    // branches can share this line.
    JS_FreeValue(ctx, v);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
    return out;
}

} // namespace

// Each row is refused, and the tier label tells which refusal it was. The loop then holds all of
// them to the same result shape, so callers can rely on a tier D map having a reason and the
// untouched source but no script.
TEST(JsxAnalysis, RefusalsInTheirOrder) {
    struct Case {
        const char* source;
        const char* tierLabel;
        bool encrypted;
    };
    // A doubled backslash reaches the analysis as script text, so the escape row holds sixteen
    // four-character escapes, while \r and \n are real line ends. The directive rows vary what may
    // surround a directive: leading blanks and tabs, a bare carriage return as the line end, the
    // //@ form and other letter case. The word jsxbin counts even inside a comment.
    const Case cases[] = {
        {"  \n\t \r\n", "源码为空", false},
        {"// compiled with jsxbin once\nalert(1)", "暂不支持 (加密/混淆)", true},
        {"var _0xab12 = 1;", "暂不支持 (加密/混淆)", true},
        {"var s = '\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41';",
         "暂不支持 (加密/混淆)", true},
        {"var w = new Window('palette'); #include 'x.jsx'", "暂不支持 (常驻浮窗)", false},
        {"  \t#IncludePath '/x'\nalert(1)", "暂不支持 (外部依赖)", false},
        {"alert(1);\r\t#include 'x.jsx'\rmain();", "暂不支持 (外部依赖)", false}, // old Mac line ends
        {"alert(1);\r\n#targetengine 'session'\r\n", "暂不支持 (外部依赖)", false},
        {"//@targetengine 'cycle'\nmain();", "暂不支持 (外部依赖)", false}, // the comment form
        {"  //@INCLUDE \"lib.jsxinc\"\nmain();", "暂不支持 (外部依赖)", false},
        {"var b = new BridgeTalk();", "暂不支持 (外部通信)", false},
    };
    for (const Case& c : cases) {
        const QVariantMap a = analyze(QString::fromUtf8(c.source), QStringLiteral("n"));
        EXPECT_EQ(a.value("tier").toString(), "D") << c.source;
        EXPECT_FALSE(a.value("eligible").toBool());
        EXPECT_EQ(a.value("tierLabel").toString(), QString::fromUtf8(c.tierLabel)) << c.source;
        EXPECT_EQ(a.value("executionMode").toString(), "unsupported");
        EXPECT_EQ(a.value("isEncrypted").toBool(), c.encrypted);
        EXPECT_FALSE(a.value("reason").toString().isEmpty());
        // The source comes back exactly as given, blanks and line ends included, also for the row
        // that is nothing but white space.
        EXPECT_EQ(a.value("originalJsx").toString(), QString::fromUtf8(c.source));
        // The key itself must be missing. Checking only for an empty value would let an empty
        // script through as if it were a result.
        EXPECT_FALSE(a.contains("generatedCode"));
    }
    // Blank text is turned away before any list of APIs is made, so that key is absent as well.
    // The length is still that of the received text: a space, a newline and a space count as 3,
    // not as the 0 left after trimming.
    EXPECT_FALSE(analyze(QStringLiteral("   ")).contains("detectedApis"));
    EXPECT_EQ(analyze(QStringLiteral(" \n ")).value("sourceLength").toLongLong(), 3);
}

// The counterpart of the refusals: each text comes close to a refusing pattern without matching
// it. Loosening a pattern breaks a row here, tightening one breaks a row in the table above.
TEST(JsxAnalysis, AcceptedByTheBoundariesOfThePatterns) {
    // Three hex digits after _0x pass where four are refused, and fifteen escapes pass where
    // sixteen are refused. An #include inside a string is accepted even when its line follows a
    // bare carriage return, because the directive is not the first thing on that line. #target is
    // accepted although #targetengine is not.
    const char* accepted[] = {
        "#target illustrator\nalert(1)",
        "var _0xab1 = 1;", // three hex digits
        "var s = '\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41';", // fifteen
        "var x = 1; var s = \"#include 'a.jsx'\";", // not at a line start
        "var x = 1;\rvar s = \"#include 'a.jsx'\";",
        "// @include is only a comment here\n//@target illustrator\nalert(1)",
        "var MySocketPool = 1; socket = 2;", // word boundary and letter case
        "app.ExecuteMenuCommand('x');",
    };
    for (const char* s : accepted) {
        const QVariantMap a = analyze(QString::fromUtf8(s));
        EXPECT_TRUE(a.value("eligible").toBool())
            << s << " " << a.value("tierLabel").toString().toStdString();
        // The last row spells the call with a capital E, so a match that ignored letter case would
        // raise it to tier C.
        EXPECT_NE(a.value("tier").toString(), "C") << s; // only the exact executeMenuCommand makes C
        // Being eligible is not enough: the script generated for the text must also pass the
        // pre-check, its compile included.
        expectCompiles(a);
    }
}

// The mark stands before the # and would make the directive look as if it did not open the line,
// so the include has to be found in spite of it.
TEST(JsxAnalysis, ByteOrderMarkNeverHidesAFirstLineInclude) {
    const QVariantMap a = analyze(QStringLiteral("\uFEFF#include \"lib.jsxinc\"\nmain();"));
    EXPECT_EQ(a.value("tierLabel").toString(), "暂不支持 (外部依赖)");
    // One for the mark, 21 for the directive with its quoted name, one for the newline and 7 for
    // the call make 30.
    EXPECT_EQ(a.value("sourceLength").toLongLong(), 30); // as received, the mark counted
}

// Checks what an accepted script is told to need. In these rows a dialog alone gives tier B, file
// access or a menu command gives tier C even beside a dialog, and the rest stay A.
TEST(JsxAnalysis, TiersListsAndFlags) {
    struct Case {
        const char* source;
        const char* tier;
        // Compared as ordered lists, so the order in which the APIs are reported is part of the
        // contract. It is not the order of the source: the last row writes the color first and the
        // text frames last, yet textFrames leads its list.
        QStringList apis;
        QStringList capabilities;
        bool hasAlt;
        int warnings;
    };
    // General JSX stands in when nothing more specific is found. SELECTION in capitals still
    // counts as selection. The number of warnings follows the reasons for tier C: one for the file
    // access, two when an export and a menu command come together, none for a plain dialog.
    const Case cases[] = {
        {"alert(1);", "A", {"General JSX"}, {"doc:read", "doc:write"}, false, 0},
        {"if (isAlt) {}", "A", {"General JSX"}, {"doc:read", "doc:write"}, true, 0},
        {"var s = app.activeDocument.SELECTION; var x = doc.pathItems;",
         "A",
         {"selection", "pathItems"},
         {"doc:read", "doc:write", "geom:bounds"},
         false,
         0},
        {"var v = prompt('间距', '5'); new File('/tmp/a');",
         "C",
         {"prompt()", "File / Export"},
         {"doc:read", "doc:write", "fs:export"},
         true,
         1},
        {"var w = new Window('dialog'); doc.exportFile(f); app.executeMenuCommand('x');",
         "C",
         {"ScriptUI Dialog", "File / Export", "executeMenuCommand"},
         {"doc:read", "doc:write", "fs:export", "doc:menuCommand"},
         true,
         2},
        {"var w = new Window('dialog');", "B", {"ScriptUI Dialog"}, {"doc:read", "doc:write"}, true, 0},
        {"var c = new CMYKColor(); doc.artboards; t.textFrames; VXGetBounds(x);",
         "A",
         {"textFrames", "artboards", "Color / Spot", "VX 辅助库"},
         {"doc:read", "doc:write"},
         false,
         0},
    };
    for (const Case& c : cases) {
        const QVariantMap a = analyze(QString::fromUtf8(c.source), QStringLiteral("脚本"));
        EXPECT_EQ(a.value("tier").toString(), QString::fromUtf8(c.tier)) << c.source;
        EXPECT_EQ(a.value("detectedApis").toStringList(), c.apis) << c.source;
        EXPECT_EQ(a.value("capabilities").toStringList(), c.capabilities) << c.source;
        EXPECT_EQ(a.value("hasAlt").toBool(), c.hasAlt) << c.source;
        EXPECT_EQ(a.value("warnings").toStringList().size(), c.warnings) << c.source;
        // An accepted script carries no reason. A missing key and an empty value both read as an
        // empty string, so either satisfies this.
        EXPECT_EQ(a.value("reason").toString(), QString());
        expectCompiles(a);
    }
}

// A lone surrogate (a UTF-16 file's or a paste's broken character) anywhere in the script: the
// patterns still read all of it, before and after.
TEST(JsxAnalysis, ALoneSurrogateLeavesThePatternsSeeing) {
    // The high half of a pair, with its low half placed two lines further down. As text lies
    // between them they never join into a valid character, and the dialog and the prompt stand
    // after the first and the second of them respectively.
    const QString lone = QString(QChar(0xD83D));
    const QString script = QStringLiteral("// 说明 ") + lone +
                           QStringLiteral("\nvar w = new Window('dialog');\n// ") + QString(QChar(0xDE00)) +
                           QStringLiteral("\nvar d = prompt('间距', '5');");
    const QVariantMap a = analyze(script, QStringLiteral("脚本"));
    EXPECT_EQ(a.value("tier").toString(), QStringLiteral("B"));
    EXPECT_EQ(a.value("detectedApis").toStringList(), (QStringList{"ScriptUI Dialog", "prompt()"}));
    const QVariantList params = a.value("paramsSchema").toList();
    ASSERT_EQ(params.size(), 1);
    EXPECT_EQ(params[0].toMap().value("defaultValue").toDouble(), 5.0);
    // The repair applies to the copy the patterns read. The stored source keeps its broken
    // characters, so this comparison fails if the repaired text is ever stored instead.
    EXPECT_EQ(a.value("originalJsx").toString(), script);
    // Nor does it let a refused call through.
    const QVariantMap refused =
        analyze(QStringLiteral("var s = new Socket(); // ") + lone, QStringLiteral("脚本"));
    EXPECT_EQ(refused.value("tier").toString(), QStringLiteral("D"));
    EXPECT_EQ(refused.value("tierLabel").toString(), QStringLiteral("暂不支持 (外部通信)"));

    // A valid pair stays as it is; each lone half becomes one replacement character.
    const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00);
    // The valid pair comes through as two units and only the unpaired half after it is replaced,
    // one for one, so the length of the text does not change. The next check puts the lone low
    // half at the very start, where there is nothing before it to look at.
    EXPECT_EQ(jsxPatternText(QStringLiteral("a") + pair + lone), QStringLiteral("a") + pair + QChar(0xFFFD));
    EXPECT_EQ(jsxPatternText(QString(QChar(0xDE00)) + QStringLiteral("b")),
              QString(QChar(0xFFFD)) + QStringLiteral("b"));
}

// Follows dialog fields and prompts through extraction: where labels come from, how keys are
// numbered, how ranges are derived from the default, and how many fields are kept.
TEST(JsxParams, DialogFieldsAndPrompts) {
    // Fields further apart than the label's reach, as the expression takes them one by one.
    const QString gap = QStringLiteral("\n// ") + QString(170, QLatin1Char('-')) + QStringLiteral("\n");
    const QVariantList p = extractJsxParams(
        QStringLiteral(
            "g.add('statictext', undefined, '外扩距离(mm):'); g.add('edittext', undefined, '2.5');") +
        gap +
        QStringLiteral("g.add('statictext', undefined, '外扩距离(mm)'); g.add('edittext', undefined, '9');") +
        gap + QStringLiteral("g.add('edittext', undefined, '30');") + gap +
        QStringLiteral("g.add('statictext', undefined, '3D'); g.add('edittext', undefined, '');") + gap +
        QStringLiteral(
            "var a = prompt('这是一个二十个字符长度的提示信息文字内容啊', '15'); var b = prompt(msg, 1);"));
    // Six inputs give four fields. The second edittext has the first one's label once the colon is
    // dropped, and no second field appears for it. The last prompt has a variable as its message
    // and is not taken.
    ASSERT_EQ(p.size(), 4);
    const QVariantMap f0 = p[0].toMap(), f1 = p[1].toMap(), f2 = p[2].toMap(), f3 = p[3].toMap();
    // The key drops the parentheses and the colon; the label drops only the colon.
    EXPECT_EQ(f0.value("key").toString(), "外扩距离mm");
    EXPECT_EQ(f0.value("label").toString(), "外扩距离(mm)");
    // The defaults 30 and 15 give maxima of 120 and 60, four times the value. Small defaults get
    // more room: 2.5 gives 20 in a dialog field, and a prompt's 5 gives 50 further down. The
    // fractional default also brings a step of 0.5 where 30 has a step of 1.
    EXPECT_EQ(f0.value("max").toDouble(), 20.0);
    EXPECT_EQ(f0.value("step").toDouble(), 0.5);
    // The number in a fallback key is the input's place among those found, not among those kept:
    // this is the second field returned but the third edittext, so it is input_3. The prompt after
    // four edittexts is prompt_5 for the same reason.
    EXPECT_EQ(f1.value("key").toString(), "input_3");
    EXPECT_EQ(f1.value("label").toString(), "数值参数 3");
    EXPECT_EQ(f1.value("max").toDouble(), 120.0);
    EXPECT_EQ(f1.value("step").toDouble(), 1.0);
    // The label 3D starts with a digit and cannot serve as a key, so the numbered form replaces
    // it. Its empty initial text makes it a text field with the stock default.
    EXPECT_EQ(f2.value("key").toString(), "param_4");
    EXPECT_EQ(f2.value("type").toString(), "text");
    EXPECT_EQ(f2.value("defaultValue").toString(), "默认");
    EXPECT_EQ(f3.value("key").toString(), "prompt_5");
    // The prompt's message is longer than this and is cut to 18 characters for the label.
    EXPECT_EQ(f3.value("label").toString().size(), 18);
    EXPECT_EQ(f3.value("max").toDouble(), 60.0);

    QString eight;
    // The labels are numbered because a repeated label would be dropped as a duplicate, and the
    // count below would then say nothing about the limit.
    for (int i = 0; i < 8; ++i)
        eight += QStringLiteral("g.add('statictext', u, 'f%1'); g.add('edittext', u, '1');").arg(i) + gap;
    // At most six fields are returned. The eight dialog fields use that up on their own, so the
    // prompt finds no place.
    EXPECT_EQ(extractJsxParams(eight + QStringLiteral("prompt('p', '1');")).size(), 6);

    QString four;
    for (int i = 0; i < 4; ++i)
        four += QStringLiteral("g.add('statictext', u, 'f%1'); g.add('edittext', u, '1');").arg(i) + gap;
    // Four dialog fields leave two places for three prompts. They are filled in source order, so
    // the prompts a and b get in and c is left out; the maximum of 50 below belongs to b, whose
    // default is 5.
    const QVariantList mixed =
        extractJsxParams(four + QStringLiteral("prompt('a','1'); prompt('b','5'); prompt('c','2');"));
    ASSERT_EQ(mixed.size(), 6);
    EXPECT_EQ(mixed[4].toMap().value("key").toString(), "prompt_5");
    EXPECT_EQ(mixed[5].toMap().value("key").toString(), "prompt_6");
    EXPECT_EQ(mixed[5].toMap().value("max").toDouble(), 50.0);
}

// Labels and defaults are string literals: the form shows what the old dialog showed, so a
// Unicode escape in them is the character it stands for.
TEST(JsxParams, EscapesInLabelsAndDefaultsAreTheirCharacters) {
    const QString gap = QStringLiteral("\n// ") + QString(170, QLatin1Char('-')) + QStringLiteral("\n");
    // The raw literals keep each escape as script text, so the decoding under test is done by the
    // extraction and not by the C++ compiler. The escaped colon after W and the escaped blank
    // after Angle disappear from the labels, which shows that escapes are resolved before a label
    // is tidied.
    const QVariantList p = extractJsxParams(
        QString::fromUtf8(
            R"(g.add('statictext', undefined, '\u0394X:'); g.add('edittext', undefined, '0');)") +
        gap +
        QString::fromUtf8(
            R"(g.add('statictext', undefined, 'Angle\u{20}'); g.add('edittext', undefined, '30\u00B0');)") +
        gap +
        QString::fromUtf8(
            R"(g.add('statictext', undefined, 'W\u003A'); g.add('edittext', undefined, '\u0031\u0032');)") +
        gap + QString::fromUtf8(R"(var w = prompt('\u8F93\u5165\u5BBD\u5EA6\uD800', '\u0035');)"));
    ASSERT_EQ(p.size(), 4);
    struct Expected {
        const char *key, *label, *type;
        // A double for the number rows and text otherwise, since the default is stored in the type
        // of its field.
        QVariant value;
    };
    // The escaped digits become the number 12, while 30 followed by a degree sign is no number and
    // stays text. The unpaired surrogate escape in the last label becomes the replacement
    // character, written here as its three UTF-8 bytes.
    const Expected expected[] = {
        {"ΔX", "ΔX", "number", 0.0},
        {"Angle", "Angle", "text", QStringLiteral("30°")},
        {"W", "W", "number", 12.0},
        {"prompt_4", "输入宽度\xEF\xBF\xBD", "number", 5.0},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QVariantMap f = p[i].toMap();
        EXPECT_EQ(f.value("key").toString(), QString::fromUtf8(expected[i].key));
        EXPECT_EQ(f.value("label").toString(), QString::fromUtf8(expected[i].label));
        EXPECT_EQ(f.value("type").toString(), QString::fromUtf8(expected[i].type));
        EXPECT_EQ(f.value("defaultValue"), expected[i].value);
    }
}

TEST(JsxParams, NonFiniteDefaultsStayTextAndSurviveStorage) {
    // Only finite numbers make number fields: the schema is stored as JSON, where a NaN or an
    // infinity would turn the default and the bounds into null.
    for (const char* initial : {"nan", "NaN", "inf", "-inf", "+INF", "1e400"}) {
        const QString text = QString::fromLatin1(initial);
        // Each initial value is tried both in a dialog field and in a prompt, as both have to
        // refuse it as a number. The row of slashes is a line comment to the script; it keeps the
        // two inputs apart.
        const QVariantList p = extractJsxParams(
            QStringLiteral("g.add('statictext', u, 'W:'); g.add('edittext', u, '%1');\n").arg(text) +
            QString(200, QLatin1Char('/')) + QStringLiteral("\nvar v = prompt('n', '%1');").arg(text));
        ASSERT_EQ(p.size(), 2) << initial;
        for (const QVariant& field : p) {
            const QVariantMap f = field.toMap();
            EXPECT_EQ(f.value("type").toString(), "text") << initial;
            // A round trip through JSON as the storage does it. A default that had turned into
            // null would read back as an empty string and fail the comparison below.
            const QJsonObject stored =
                QJsonDocument::fromJson(QJsonDocument(QJsonObject::fromVariantMap(f)).toJson()).object();
            EXPECT_EQ(stored.value("defaultValue").toString(), text) << initial;
        }
    }
    // The exponent form is accepted as long as the value is finite: -2.5e1 is the number -25. This
    // keeps the refusal above from growing into one of every e in a value.
    const QVariantList finite = extractJsxParams(QStringLiteral("var v = prompt('n', '-2.5e1');"));
    ASSERT_EQ(finite.size(), 1);
    EXPECT_EQ(finite[0].toMap().value("type").toString(), "number");
    EXPECT_EQ(finite[0].toMap().value("defaultValue").toDouble(), -25.0);
}

// An initial value written as a string or a number is the default the old dialog showed; any
// other is an expression of the old script, whose value the import cannot know, and counts as no
// initial text.
TEST(JsxParams, OnlyWrittenValuesBecomeDefaults) {
    struct Case {
        const char* script;
        const char* type;
        const char* defaultValue; // the text, or the number as text
    };
    // An expression leaves an edittext with the stock default but a prompt with an empty one.
    // Quotes decide: CFG.bleed is an expression when bare and plain text when quoted. A literal
    // inside a longer expression, such as the '-1' added to a name, does not count. An unclosed
    // quote still gives its text, trimmed, and a long default is cut to 24 characters.
    const Case cases[] = {
        {"w.add('edittext', undefined, CFG.bleed);", "text", "默认"},
        {"w.add('edittext', undefined, round(initW));", "text", "默认"},
        {"w.add('edittext', undefined, -1 * CFG.move );", "text", "默认"},
        {"w.add('edittext', undefined, undefined)", "text", "默认"},
        {"w.add('edittext', undefined, 'CFG.bleed')", "text", "CFG.bleed"},
        {"w.add(\"edittext\", undefined, \"12 pt\"  )", "text", "12 pt"},
        {"w.add('edittext', undefined, 'open only )", "text", "open only"},
        {"w.add('edittext', undefined, 2.5)", "number", "2.5"},
        {"w.add('edittext', undefined, '30')", "number", "30"},
        {"var v = prompt('名称', fileName);", "text", ""},
        {"var v = prompt('名称', ab.name + '-1');", "text", ""},
        {"var v = prompt('名称', 'Artboard');", "text", "Artboard"},
        {"var v = prompt('名称', \"a default longer than its limit\");", "text", "a default longer than it"},
        {"var v = prompt('倍率', 15);", "number", "15"},
    };
    for (const Case& c : cases) {
        const QVariantList p = extractJsxParams(QString::fromUtf8(c.script));
        ASSERT_EQ(p.size(), 1) << c.script;
        const QVariantMap f = p[0].toMap();
        EXPECT_EQ(f.value("type").toString(), QString::fromUtf8(c.type)) << c.script;
        // Numbers are compared as text too, so one column serves both types: 2.5 reads back as 2.5
        // and 15 as 15, without a trailing .0.
        EXPECT_EQ(f.value("defaultValue").toString(), QString::fromUtf8(c.defaultValue)) << c.script;
    }
}

// A statictext label too long for the pattern leaves the arguments between 'statictext' and it
// as the one quoted run in reach: that run is no label, so the field is unlabelled.
TEST(JsxParams, ArgumentsBeforeALongLabelAreNoLabel) {
    struct Case {
        const char* script;
        const char* key;
        const char* label;
    };
    // Both unlabelled rows fall back to input_1, but their labels follow the type: CFG.space is an
    // expression and gives the text wording, the written '4' gives the numeric one. The last row
    // has the same shape with a short label and must keep it.
    const Case cases[] = {
        {"var g = w.add('group');\n  g.add('statictext', undefined, 'Space between the baselines, pt:');\n"
         "  var spaceInp = g.add('edittext', undefined, CFG.space);",
         "input_1", "文本参数 1"},
        {"p.add(\"statictext\", [0, 0, 120, 20], \"Distance to the artboard edges:\");\n"
         "var padInp = p.add(\"edittext\", undefined, '4');",
         "input_1", "数值参数 1"},
        // A label within reach stays what it is.
        {"g.add('statictext', undefined, 'Space:');\nvar spaceInp = g.add('edittext', undefined, '2');",
         "Space", "Space"},
    };
    for (const Case& c : cases) {
        const QVariantList p = extractJsxParams(QString::fromUtf8(c.script));
        ASSERT_EQ(p.size(), 1) << c.script;
        EXPECT_EQ(p[0].toMap().value("key").toString(), QString::fromUtf8(c.key)) << c.script;
        EXPECT_EQ(p[0].toMap().value("label").toString(), QString::fromUtf8(c.label)) << c.script;
    }
}

// The second argument matters only when the label yields no usable key, because it starts with a
// digit or has nothing left once punctuation is removed. A long label is cut to 28 characters.
TEST(JsxParams, Keys) {
    EXPECT_EQ(makeParamKey(QStringLiteral("外扩距离(mm)"), 1), "外扩距离mm");
    EXPECT_EQ(makeParamKey(QStringLiteral("9 lives"), 2), "param_2");
    EXPECT_EQ(makeParamKey(QStringLiteral("：、（）"), 3), "param_3");
    EXPECT_EQ(makeParamKey(QStringLiteral("٣x"), 4), "param_4"); // a non-ASCII decimal digit first
    EXPECT_EQ(makeParamKey(QString(40, QLatin1Char('a')), 5).size(), 28);
}

TEST(JsxSuggestions, NamesIconsAndGroups) {
    // Only the last extension is taken off the file name. A name made of blanks counts as not
    // given, so the file name is used, and the stock name appears when neither is there.
    EXPECT_EQ(suggestJsxName({}, QStringLiteral("a.b.jsx")), "a.b");
    EXPECT_EQ(suggestJsxName({}, {}), "未命名 JSX 脚本");
    EXPECT_EQ(suggestJsxName(QStringLiteral("   "), QStringLiteral("x.jsx")), "x");

    struct Icon {
        const char* name;
        QString source;
        const char* key;
    };
    // The source can outweigh the name: CMYK near its start gives the palette although the name
    // speaks of deleting. Behind 800 blanks it is out of reach and the name decides. In the source
    // PDF counts in capitals only; in small letters the stock icon remains.
    const Icon icons[] = {
        {"专色刀线", {}, "offset"},
        {"批量删除", QStringLiteral("var c = CMYK;"), "palette"},
        {"批量删除", QString(800, QLatin1Char(' ')) + QStringLiteral("CMYK"), "shield"},
        {"导出pdf", {}, "file"},
        {"x", QStringLiteral("save PDF"), "file"},
        {"x", QStringLiteral("pdf"), "bolt"},
    };
    for (const Icon& c : icons)
        EXPECT_EQ(suggestJsxIconKey(QString::fromUtf8(c.name), c.source), QString::fromUtf8(c.key)) << c.name;

    struct Group {
        const char* name;
        const char* hint;
        const char* source;
        const char* group;
    };
    // A hint outranks the name, and of a comma-separated hint the first entry counts: with that
    // entry empty, the name decides as if there were no hint. A name with both box and die-cut
    // words goes to prepress, so the order of the keyword checks matters. The last group is the
    // one used when nothing matches.
    const Group groups[] = {
        {"专色刀线", "", "", "印前"},           {"x", "印前,刀线", "", "印前"},
        {"x", "对象处理", "", "创意"},          {"x", "排版", "", "排版"},
        {"导出", ",印前", "", "文件"},          {"导出", "印前", "", "印前"},
        {"包装盒刀线", "", "", "印前"},         {"礼盒", "", "", "包装"},
        {"x", "", "doc.exportFile(f)", "文件"}, {"x", "", "", "我的本地"},
    };
    for (const Group& c : groups)
        EXPECT_EQ(suggestJsxGroupName(QString::fromUtf8(c.name), QString::fromUtf8(c.hint),
                                      QString::fromUtf8(c.source)),
                  QString::fromUtf8(c.group))
            << c.name << "/" << c.hint;
}

// The native call found in the generated script shows which template was chosen. A name that fits
// several templates is settled by the order of the checks, so moving one can change what existing
// scripts turn into.
TEST(JsxTemplates, ChoosesByKeywordsInOrder) {
    struct Case {
        const char* name;
        QString source;
        const char* native;
    };
    // A keyword in the name is enough with an empty source. In the source it counts only near the
    // beginning, so after 2000 blanks the general script results, and only in the expected letter
    // case: scale and SpotColor match, while Scale, SCALE and spotcolor do not.
    const Case cases[] = {
        {"刀线生成", QStringLiteral("var w = 1;"), "doc.addDieCutOffset"},
        {"x", QString(2000, QLatin1Char(' ')) + QStringLiteral("刀线"), "doc.getStats"},
        {"x", QStringLiteral("Scale SCALE spotcolor"), "doc.getStats"},
        {"x", QStringLiteral("scale"), "doc.scaleSelected"},
        {"x", QStringLiteral("SpotColor"), "doc.replaceSpotColor"},
        {"颜色", {}, "doc.replaceSpotColor"},
        {"清理", {}, "doc.removeEmptyLayers"},
        {"外扩边框", {}, "doc.addDieCutOffset"},
        {"四色黑", {}, "doc.convertRichBlackToSingleBlack"},
        {"统一描边", {}, "doc.batchNormalizeStrokes"},
        {"去重", {}, "doc.removeDuplicatePaths"},
        {"智能分组", {}, "doc.spatialGroupSelected"},
        {"嵌入所有", {}, "doc.embedImages"},
        {"参考线", {}, "doc.cleanupDocument"},
        {"外框", {}, "doc.addRectBorder"},
        {"VXGetBounds", {}, "doc.getSelectionBounds"},
    };
    for (const Case& c : cases) {
        // Passed by reference and extended by the template with fields of its own, so each case
        // starts with a fresh list; a shared one would carry fields over into the next template.
        QVariantList params;
        const QString code =
            transpileJsxTemplate(QString::fromUtf8(c.name), c.source, QStringLiteral("A"), params, {});
        EXPECT_TRUE(code.contains(QString::fromUtf8(c.native))) << c.name << "\n" << code.toStdString();
        EXPECT_TRUE(code.endsWith(QLatin1Char('\n')));
        EXPECT_TRUE(precheckScript(code).ok) << code.toStdString();
    }
}

TEST(JsxTemplates, ParametersAndKeys) {
    // With no dialog fields to read, the template adds both of its own to the list, and the script
    // reads them under those same keys.
    QVariantList empty;
    const QString dieCut = transpileJsxTemplate(QStringLiteral("刀线"), {}, QStringLiteral("A"), empty, {});
    ASSERT_EQ(empty.size(), 2);
    EXPECT_EQ(empty[0].toMap().value("key").toString(), "offsetMm");
    EXPECT_TRUE(dieCut.contains("params['offsetMm']"));
    EXPECT_TRUE(dieCut.contains("params['spotName']"));

    QVariantList one{QVariantMap{{"key", "k"}, {"type", "number"}}};
    const QString withOne = transpileJsxTemplate(QStringLiteral("刀线"), {}, QStringLiteral("B"), one, {});
    ASSERT_EQ(one.size(), 2); // the spot name it reads is offered after the dialog's field
    EXPECT_EQ(one[1].toMap().value("key").toString(), "spotName");
    EXPECT_TRUE(withOne.contains("params['k']"));
    EXPECT_TRUE(withOne.contains("params['spotName']"));

    // This template adds nothing to a list that already holds a field, even one without a type.
    QVariantList rich{QVariantMap{{"key", "k"}}};
    transpileJsxTemplate(QStringLiteral("单黑"), {}, QStringLiteral("B"), rich, {});
    EXPECT_EQ(rich.size(), 1);

    // The name and the tier themselves look like placeholders. They must arrive in the header as
    // written; filling it in by chained replacements would put one value inside the other.
    QVariantList none;
    const QString general = transpileJsxTemplate(QStringLiteral("%1 %2"), {}, QStringLiteral("%2"), none, {});
    EXPECT_TRUE(general.startsWith(
        "// [TESK Transpiler · Tier %2] 由原始 JSX 升级为原生高性能脚本\n// 原脚本: %1 %2\n"
        "// 识别到的原 JSX API: \n"));
}

// The offset, margin and factor are numbers: they are read under the first number field, and
// under the template's own key when the dialog gave none; the second value of the die-cut and
// spot templates is the other of the first two fields, the die-cut's a text field. A value read
// under the template's own key gets the template's field after the dialog's, so the form offers it.
TEST(JsxTemplates, NumberValuesReadTheFirstNumberField) {
    const auto field = [](const char* key, const char* type) {
        return QVariant(QVariantMap{{"key", key}, {"type", type}});
    };
    struct Case {
        const char* name;
        QVariantList params;
        const char* first;  // how the first value is read
        const char* second; // how the second is read; empty when there is none
        QStringList added;  // the template's fields appended after the dialog's
    };
    const Case cases[] = {
        {"resize", {field("Units", "text")}, "params['factor'] ?? params.factor ?? 1.2", "", {"factor"}},
        {"resize",
         {field("Name", "text"), field("Factor", "number")},
         "params['Factor'] ?? params.factor ?? 1.2",
         "",
         {}},
        {"resize", {field("Factor", "number"), field("Name", "text")}, "params['Factor']", "", {}},
        {"resize", {field("prompt_1", "text")}, "params['factor']", "", {"factor"}},
        {"外框", {field("Name", "text")}, "params['marginMm'] ?? params.marginMm ?? 1.5", "", {"marginMm"}},
        {"外框", {field("Name", "text"), field("Gap", "number")}, "params['Gap']", "", {}},
        {"刀线", {field("Spot", "text")}, "params['offsetMm']", "params['Spot']", {"offsetMm"}},
        {"刀线",
         {field("Spot", "text"), field("Offset", "number")},
         "params['Offset']",
         "params['Spot']",
         {}},
        {"刀线",
         {field("Offset", "number"), field("Spot", "text")},
         "params['Offset']",
         "params['Spot']",
         {}},
        // A spot name is text: a number or a switch in its place gives way to a text field.
        {"刀线",
         {field("A", "number"), field("B", "number")},
         "params['A']",
         "params['spotName']",
         {"spotName"}},
        {"刀线",
         {field("A", "number"), field("On", "boolean")},
         "params['A']",
         "params['spotName']",
         {"spotName"}},
        {"刀线",
         {field("A", "number"), field("B", "number"), field("Spot", "text")},
         "params['A']",
         "params['Spot']",
         {}},
        {"刀线", {field("Offset", "number")}, "params['Offset']", "params['spotName']", {"spotName"}},
        {"专色", {field("N", "text")}, "params['N'] || params.fromSpot", "params['toSpot']", {"toSpot"}},
        // Spot names are text: the spot template reads the first two fields as before.
        {"专色",
         {field("N", "number"), field("T", "text")},
         "params['N'] || params.fromSpot",
         "params['T'] || params.toSpot",
         {}},
    };
    for (const Case& c : cases) {
        // A copy, because the call appends to it. The row's own list has to stay as it was for the
        // comparisons below.
        QVariantList params = c.params;
        const QString code =
            transpileJsxTemplate(QString::fromUtf8(c.name), {}, QStringLiteral("B"), params, {});
        SCOPED_TRACE(code.toStdString());
        // Fatal on purpose: the loop below indexes the appended fields and must not run on a
        // shorter list.
        ASSERT_EQ(params.size(), c.params.size() + c.added.size());
        // The dialog's fields stay in front, unchanged and in their order; the template may only
        // append.
        EXPECT_EQ(params.mid(0, c.params.size()), c.params);
        for (qsizetype i = 0; i < c.added.size(); ++i)
            EXPECT_EQ(params[c.params.size() + i].toMap().value("key").toString(), c.added[i]);
        // In these templates the first two lines are header and the values are read from the third
        // on, so index 2 is the first value and index 3 the second. Checking by line catches two
        // values that are swapped, which a search of the whole script would miss. The size check
        // guards both indexes.
        const QStringList lines = code.split(QLatin1Char('\n'));
        ASSERT_GT(lines.size(), 3);
        EXPECT_TRUE(lines[2].contains(QString::fromUtf8(c.first))) << c.name;
        // An empty text is contained in every line, so comparing it would prove nothing; such rows
        // have no second value to check.
        if (*c.second) {
            EXPECT_TRUE(lines[3].contains(QString::fromUtf8(c.second))) << c.name;
        }
        EXPECT_TRUE(precheckScript(code).ok);
    }
}

// A dialog field may hold the key a template reads its own value under, without fitting that
// value (a text field "factor", a number "spotName", the spot template's one field "toSpot"):
// the template's field then takes a key no dialog field holds, and the script reads it there.
TEST(JsxTemplates, TheTemplatesOwnFieldNeverSharesADialogFieldsKey) {
    const auto field = [](const char* key, const char* type) {
        return QVariant(QVariantMap{{"key", key}, {"type", type}});
    };
    struct Case {
        const char* name;
        QVariantList params;
        const char* added; // the key of the template's field appended after the dialog's
        const char* type;  // its type
        const char* reads; // how the script reads it
    };
    // The suffix starts at 2 and goes up until the key is free: with factor and factor_2 both
    // taken, the template gets factor_3.
    const Case cases[] = {
        {"resize", {field("factor", "text")}, "factor_2", "number", "params['factor_2'] ?? params.factor"},
        {"resize",
         {field("factor", "text"), field("factor_2", "text")},
         "factor_3",
         "number",
         "params['factor_3'] ?? params.factor"},
        {"外框", {field("marginMm", "text")}, "marginMm_2", "number", "params['marginMm_2']"},
        {"刀线", {field("offsetMm", "text")}, "offsetMm_2", "number", "params['offsetMm_2']"},
        {"刀线",
         {field("A", "number"), field("spotName", "number")},
         "spotName_2",
         "text",
         "params['spotName_2'] || params.spotName"},
        {"专色", {field("toSpot", "text")}, "toSpot_2", "text", "params['toSpot_2'] || params.toSpot"},
    };
    for (const Case& c : cases) {
        QVariantList params = c.params;
        const QString code =
            transpileJsxTemplate(QString::fromUtf8(c.name), {}, QStringLiteral("B"), params, {});
        SCOPED_TRACE(code.toStdString());
        ASSERT_EQ(params.size(), c.params.size() + 1) << c.name;
        EXPECT_EQ(params.mid(0, c.params.size()), c.params);
        const QVariantMap added = params.last().toMap();
        EXPECT_EQ(added.value("key").toString(), QString::fromUtf8(c.added));
        EXPECT_EQ(added.value("type").toString(), QString::fromUtf8(c.type));
        EXPECT_TRUE(code.contains(QString::fromUtf8(c.reads))) << c.name;
        EXPECT_TRUE(precheckScript(code).ok);
    }

    // From the script's text on: the dialog's field labelled "factor" shows no number, and the
    // factor the script scales by is the template's own field beside it.
    const QVariantMap a = analyze(QStringLiteral("var w = new Window('dialog', 'Resize');\n"
                                                 "w.add('statictext', undefined, 'factor:');\n"
                                                 "var f = w.add('edittext', undefined, CFG.factor);\n"
                                                 "w.show();\n"),
                                  QStringLiteral("resize"));
    const QVariantList schema = a.value("paramsSchema").toList();
    ASSERT_EQ(schema.size(), 2);
    EXPECT_EQ(schema[0].toMap().value("key").toString(), "factor");
    EXPECT_EQ(schema[0].toMap().value("type").toString(), "text");
    EXPECT_EQ(schema[1].toMap().value("key").toString(), "factor_2");
    EXPECT_EQ(schema[1].toMap().value("defaultValue").toDouble(), 1.2);
    EXPECT_TRUE(a.value("generatedCode").toString().contains("Number(params['factor_2'] ?? params.factor"));
}

TEST(JsxTemplates, EveryNameCompilesAndStaysText) {
    // Names as file names can hold them: each place of the script must keep them as text, so
    // the general script runs its two calls and returns the name unchanged.
    const char* names[] = {"it's",
                           "a\\b",
                           "back`tick",
                           "${doc.removeEmptyLayers()}",
                           "line\nbreak",
                           "sep\u2028arator",
                           "*/ doc.removeEmptyLayers(); /*",
                           "\\'",
                           "end\\",
                           "${'"};
    for (const char* n : names) {
        QVariantList params;
        const QString name = QString::fromUtf8(n);
        const QString code = transpileJsxTemplate(name, {}, QStringLiteral("A"), params, {});
        EXPECT_TRUE(precheckScript(code).ok) << n << "\n" << code.toStdString();
        const ScriptRun run = runWithStubDocument(code);
        EXPECT_TRUE(run.ok) << n << ": " << run.error.toStdString() << "\n" << code.toStdString();
        // The returned name must equal the original exactly: a name that was escaped twice or had
        // characters stripped would compile and still fail here.
        EXPECT_EQ(run.scriptField, name);
        // The stub also records removeEmptyLayers, which two of the names try to call. It would
        // show up in this list if such a name were ever run as code.
        EXPECT_EQ(run.calls, QStringLiteral("getStats,getSelectionBounds"));
        EXPECT_TRUE(run.log.contains(name)) << run.log.toStdString();
    }
    QVariantList params;
    const QString quoted = transpileJsxTemplate(QStringLiteral("it's"), {}, QStringLiteral("A"), params, {});
    // The same escaped form is used in the header comment and in the string literal, so the
    // backslash is visible in the comment as well.
    EXPECT_TRUE(quoted.contains("// 原脚本: it\\'s\n"));
    EXPECT_TRUE(quoted.contains("script: 'it\\'s'"));
}

TEST(JsxAnalysis, FilesAsReadFromDisk) {
    // Covered with real files in JsxScanTest; here the unreadable form alone.
    const QVariantMap a = analyzeJsxSourceFile(QStringLiteral("file:///nonexistent/dir/y.jsx"));
    // The exact size keeps the read failure a small map of its own, without the lists and flags of
    // an analysis. The reason ends in the plain path although a file URL was passed in.
    EXPECT_EQ(a.size(), 4);
    EXPECT_EQ(a.value("tierLabel").toString(), "读取失败");
    EXPECT_TRUE(a.value("reason").toString().endsWith("/nonexistent/dir/y.jsx"));
}

// Scripts written for Illustrator's own engine that no probe names: each is a script, whatever
// of its syntax this program's engine would not take.
TEST(JsxAnalysis, ExtendScriptThatNoProbeNamesIsStillAScript) {
    // Several rows declare doc, params, console or ui with const. As the body of a function with
    // parameters of those names that is a syntax error, which is why legacyScriptSyntaxErrorLine
    // compiles with no parameters. The XML rows show forms its XML pattern looks for: the .. and
    // .@ accessors, a tag after an equals sign, and the default namespace statement.
    const char* scripts[] = {
        "var doc = app.activeDocument;\nvar xmp = new XML(doc.XMPString);\n$.writeln(xmp..title);\n",
        "var layers = <layers><layer name=\"cut\"/></layers>;\n$.writeln(layers.layer.@name);\n",
        "default xml namespace = \"http://ns.adobe.com/xap/1.0/\";\nvar x = new XML('<a/>');\n",
        "var x = <root>{app.documents.length}</root>;\n",
        "#target illustrator\nconst doc = app.activeDocument;\ndoc.layers[0].visible = false;\n",
        "const params = {gap: 2};\n$.writeln(params.gap);\n",
        "const console = {log: function (m) { $.writeln(m); }};\nconsole.log(app.name);\n",
        "const ui = app.documents;\n",
        "var ai = app;\nai.activeDocument.layers[0].locked = true;\n",
        "#target illustrator\n#targetengine main\nvar n = app.documents.length;\n",
        "function main() {\n  if (app.documents.length == 0) return;\n}\nmain();\n",
        // A panel's script, a module of its own.
        "import { app } from \"illustrator\";\nexport function run() { return app.documents.length; }\n",
        "const { app } = require(\"illustrator\");\nawait app.activeDocument.save();\n",
    };
    for (const char* s : scripts) {
        const QVariantMap a = analyze(QString::fromUtf8(s));
        // Only the label for text that is no script is ruled out. Another refusal is allowed: the
        // row with #targetengine, for instance, has a directive that the refusal table turns away
        // as an external dependency.
        EXPECT_NE(a.value("tierLabel").toString(), "暂不支持 (不是脚本)")
            << s << a.value("reason").toString().toStdString();
    }
}
