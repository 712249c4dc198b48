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

TEST(ScriptPrecheck, ForbiddenApiScreenAlone) {
    EXPECT_TRUE(findForbiddenScriptApi("   require('child_process')"));
    EXPECT_TRUE(findForbiddenScriptApi("new Socket()"));
    EXPECT_FALSE(findForbiddenScriptApi("const requirement = 1;"));
    EXPECT_FALSE(findForbiddenScriptApi("function f() {}"));
    EXPECT_FALSE(findForbiddenScriptApi(""));
}

} // namespace
} // namespace tesk::desktop
