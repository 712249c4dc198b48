// The local pre-check against the real QuickJS-NG: the screens, and syntax errors with their
// line counted in the model's own code.

#include "jsx/ScriptPrecheck.h"

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

QString policy(const QString& name) {
    return QStringLiteral(
               "安全策略拦截：严禁调用 `%1`（仅允许使用 doc.*、geom.*、pdf.*、ui.*、params 与标准 ES2023）。")
        .arg(name);
}
QString legacy(const QString& text) {
    return QStringLiteral("检测到 ExtendScript 旧语法 `%1`：当前运行在 QuickJS-NG 原生引擎中，请改用 `doc.*` "
                          "/ `geom.*` / "
                          "`ui.*` 原生 API。")
        .arg(text);
}

TEST(ScriptPrecheck, EmptyCode) {
    for (const char* code : {"", "   \n\t \r\n "}) {
        const ScriptPrecheckResult r = precheckScript(code);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.blockedByPolicy);
        EXPECT_EQ(r.message, "脚本代码为空");
    }
}

TEST(ScriptPrecheck, ScreensOnTheRawText) {
    struct Case {
        const char* code;
        bool ok;
        bool policyBlock;
        QString message;
    };
    const Case cases[] = {
        {"const x = eval('1');", false, true, policy("eval")},
        {"// new Function here\nreturn 1;", false, true, policy("Function")},
        {"const s = \"XMLHttpRequest\"; return s;", false, true, policy("XMLHttpRequest")},
        {"const m = require('fs');", false, true, policy("require")},
        {"fetch(url); app.selection;", false, true, policy("fetch")},
        {"app.selection[0].remove();", false, false, legacy("app.selection")},
        {"const d = app.activeDocument;", false, false, legacy("app.activeDocument")},
        {"app.executeMenuCommand('group');", false, false, legacy("app.executeMenuCommand")},
        {"alert ('完成');", false, false, legacy("alert (")},
        {"const w = new  Window ('dialog');", false, false, legacy("new  Window (")},
        {"const evaluate = 1, prefetch = 2, requirement = 3; function f() { return evaluate; } return f();",
         true, false, ""},
        {"const myapp = { activeDocument: 1 }; return myapp.activeDocument;", true, false, ""},
        {"return doc.getStats(geom, pdf, ui, params, console);", true, false, ""},
        {"return 42 // a trailing comment", true, false, ""},
        {"while (true) {}", true, false, ""},
        {"\n\n   return 1;\n\n", true, false, ""},
    };
    for (const Case& c : cases) {
        const ScriptPrecheckResult r = precheckScript(c.code);
        EXPECT_EQ(r.ok, c.ok) << c.code << " → " << r.message.toStdString();
        EXPECT_EQ(r.blockedByPolicy, c.policyBlock) << c.code;
        EXPECT_EQ(r.message, c.message) << c.code;
    }
}

TEST(ScriptPrecheck, SyntaxErrorsNameTheLineOfTheModelsCode) {
    struct Case {
        const char* code;
        const char* prefix;
    };
    const Case cases[] = {
        {"const a = ;", "本地语法预检失败（第 1 行）："},
        {"\n\n  const a = 1;\nconst b = ;\nreturn b;", "本地语法预检失败（第 2 行）："},
        {"const a = 1;\nconst b = 2;\nif (a {\n}", "本地语法预检失败（第 3 行）："},
    };
    for (const Case& c : cases) {
        const ScriptPrecheckResult r = precheckScript(c.code);
        EXPECT_FALSE(r.ok) << c.code;
        EXPECT_FALSE(r.blockedByPolicy);
        EXPECT_TRUE(r.message.startsWith(QString::fromUtf8(c.prefix))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains("SyntaxError")) << r.message.toStdString();
    }
}

// The engine gives up on nesting deeper than its stack allows before it knows a line: the
// message then has no line at all.
TEST(ScriptPrecheck, AnErrorWithoutALineHasTheShortForm) {
    const ScriptPrecheckResult r = precheckScript("return " + QString("[").repeated(100000));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.blockedByPolicy);
    EXPECT_EQ(r.message, "本地语法预检失败：RangeError: Maximum call stack size exceeded");
}

TEST(ScriptPrecheck, UnterminatedConstructsAreSyntaxErrorsOnTheirLine) {
    EXPECT_EQ(precheckScript("`").message,
              "本地语法预检失败（第 1 行）：SyntaxError: unexpected end of string");
    EXPECT_EQ(precheckScript("const a = 1;\n/*").message,
              "本地语法预检失败（第 2 行）：SyntaxError: unexpected end of comment");
}

// A lone surrogate (which a model's JSON reply can carry) anywhere in the code hides nothing
// from the screens.
TEST(ScriptPrecheck, ALoneSurrogateHidesNothingFromTheScreens) {
    const QString lone(QChar(0xD800));
    const ScriptPrecheckResult forbidden = precheckScript(QStringLiteral("eval(1); // ") + lone);
    EXPECT_FALSE(forbidden.ok);
    EXPECT_TRUE(forbidden.blockedByPolicy);
    EXPECT_EQ(forbidden.message, policy("eval"));
    EXPECT_EQ(precheckScript(lone + QStringLiteral("\napp.selection[0].remove();")).message,
              legacy("app.selection"));
    EXPECT_TRUE(findForbiddenScriptApi(QStringLiteral("new Socket(); // ") + lone));
}

// The engine reads a name written with Unicode escapes as the name itself, so the screens do
// too; a spelling that only looks alike stays a different name.
TEST(ScriptPrecheck, NamesSpelledWithEscapesAreTheNamesThemselves) {
    struct Case {
        const char* code;
        const char* refused; // the name in the policy message, or empty when the code passes
    };
    const Case cases[] = {
        {R"(\u0065val('1');)", "eval"},
        {R"(e\u0076al('1');)", "eval"},
        {R"(eva\u006C('1');)", "eval"},
        {R"(\u{65}val('1');)", "eval"},
        {R"(\u{000065}v\u{61}l('1');)", "eval"},
        {R"(const f = new \u0046unction('return 1'); return f();)", "Function"},
        {R"(const m = re\u0071uire('fs');)", "require"},
        {R"(fe\u0074\u0063h('http://x');)", "fetch"},
        {R"(new \u0053ocket();)", "Socket"},
        {R"(return globalThis['\u0065val'];)", "eval"},
        {"// \\u0065val in a comment\nreturn 1;", "eval"},
        {R"(const lead = 1; \u0065val('1');)", "eval"},
        {R"(const x\u0065val = 1; return x\u0065val;)", ""},
        {R"(const \u0065valuate = 1; return \u0065valuate;)", ""},
        {R"(return '\\u0065val';)", ""},
        {R"(return "\\\\" + \u0065val;)", "eval"},
        {R"(const \u{1D49C} = 1; return \u{1D49C};)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ScriptPrecheckResult r = precheckScript(QString::fromUtf8(c.code));
        const bool refused = *c.refused != '\0';
        EXPECT_EQ(r.blockedByPolicy, refused) << r.message.toStdString();
        if (refused) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message, policy(QString::fromUtf8(c.refused)));
        } else {
            EXPECT_TRUE(r.ok) << r.message.toStdString(); // the engine takes the escapes as names
        }
        EXPECT_EQ(findForbiddenScriptApi(QString::fromUtf8(c.code)), refused);
    }
    // An escape that makes a lone surrogate hides nothing that follows it.
    EXPECT_EQ(precheckScript(QStringLiteral("const s = '\\uD800'; \\u0065val(s);")).message, policy("eval"));
    // Legacy names spelled with escapes are the legacy names too.
    EXPECT_EQ(precheckScript(QStringLiteral("app.\\u0073election[0].remove();")).message,
              legacy("app.selection"));
}

TEST(ScriptPrecheck, ForbiddenApiScreenAlone) {
    EXPECT_TRUE(findForbiddenScriptApi("   require('child_process')"));
    EXPECT_TRUE(findForbiddenScriptApi("new Socket()"));
    EXPECT_FALSE(findForbiddenScriptApi("const requirement = 1;"));
    EXPECT_FALSE(findForbiddenScriptApi("function f() {}"));
    EXPECT_FALSE(findForbiddenScriptApi(""));
}

} // namespace
} // namespace tesk::desktop
