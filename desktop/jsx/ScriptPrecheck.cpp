#include "jsx/ScriptPrecheck.h"

#include "jsx/JsxPatterns.h"

#include <QByteArray>
#include <QRegularExpression>

#include <quickjs.h>

namespace tesk::desktop {

namespace {

constexpr size_t kCompileMemoryLimit = 16 * 1024 * 1024;

const QString& forbiddenPattern() {
    static const QString kPattern =
        QStringLiteral("\\b(eval|Function|require|BridgeTalk|ExternalObject|Socket|XMLHttpRequest|fetch)\\b");
    return kPattern;
}

const QRegularExpression& forbiddenApi() {
    static const QRegularExpression kRe(forbiddenPattern());
    return kRe;
}

const QRegularExpression& legacySyntax() {
    static const QRegularExpression kRe(
        QStringLiteral("\\b(app\\.activeDocument|app\\.selection|app\\.executeMenuCommand|new\\s+Window\\s*"
                       "\\(|alert\\s*\\()"));
    return kRe;
}

// The engine's text and line of the pending exception; the context stays usable for freeing.
void describeException(JSContext* ctx, QString* text, int* line) {
    JSValue exception = JS_GetException(ctx);
    const char* str = JS_ToCString(ctx, exception);
    if (str) {
        *text = QString::fromUtf8(str);
        JS_FreeCString(ctx, str);
    } else {
        *text = QStringLiteral("JS 语法错误");
        JS_FreeValue(ctx, JS_GetException(ctx)); // the conversion's own failure
    }
    *line = 0;
    JSValue lineValue = JS_GetPropertyStr(ctx, exception, "lineNumber");
    if (JS_IsException(lineValue)) {
        JS_FreeValue(ctx, JS_GetException(ctx));
    } else if (!JS_IsUndefined(lineValue)) {
        int32_t n = 0;
        if (JS_ToInt32(ctx, &n, lineValue) == 0)
            *line = n;
        else
            JS_FreeValue(ctx, JS_GetException(ctx));
    }
    JS_FreeValue(ctx, lineValue);
    // This engine keeps a syntax error's position only in its stack text ("at <precheck.js>:3:11").
    if (*line == 0) {
        JSValue stack = JS_GetPropertyStr(ctx, exception, "stack");
        if (JS_IsException(stack)) {
            JS_FreeValue(ctx, JS_GetException(ctx));
        } else if (JS_IsString(stack)) {
            if (const char* s = JS_ToCString(ctx, stack)) {
                static const QRegularExpression kAt(QStringLiteral("<precheck\\.js>:(\\d+)"));
                const QRegularExpressionMatch m = kAt.match(QString::fromUtf8(s));
                if (m.hasMatch()) *line = m.captured(1).toInt();
                JS_FreeCString(ctx, s);
            }
        }
        JS_FreeValue(ctx, stack);
    }
    JS_FreeValue(ctx, exception);
}

// The text the screens match: made valid UTF-16 (a lone surrogate anywhere would otherwise hide
// every name from them), with names read as the engine reads them, escapes resolved
// (`\u0065val` is eval).
QString screenedText(const QString& code) {
    return jsxPatternText(jsxEscapesResolved(code));
}

// The plug-in's globals, which a native script receives as the parameters of its function.
const QString kNativeParameters = QStringLiteral("doc, geom, pdf, ui, params, console");

// Compiles the text, without running it, as the body of a function of the given parameters, so
// a top-level return is legal and a trailing line comment cannot swallow the closing brace. The
// line of an error counts in the text itself. Without an engine nothing is reported.
struct CompileError {
    bool failed = false;
    QString text;
    int line = 0;
};

CompileError compileAsFunctionBody(const QString& body, const QString& parameters) {
    CompileError error;
    JSRuntime* rt = JS_NewRuntime();
    if (!rt) {
        qWarning("[Precheck] no script engine; script passed on unchecked");
        return error;
    }
    JS_SetMemoryLimit(rt, kCompileMemoryLimit);
    JSContext* ctx = JS_NewContext(rt);
    if (!ctx) {
        qWarning("[Precheck] no script context; script passed on unchecked");
        JS_FreeRuntime(rt);
        return error;
    }
    const QByteArray source =
        (QStringLiteral("(function(%1) {\n").arg(parameters) + body + QStringLiteral("\n})")).toUtf8();
    JSValue compiled = JS_Eval(ctx, source.constData(), static_cast<size_t>(source.size()), "<precheck.js>",
                               JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
    if (JS_IsException(compiled)) {
        int line = 0;
        describeException(ctx, &error.text, &line);
        error.failed = true;
        error.line = line >= 2 ? line - 1 : 0;
    }
    JS_FreeValue(ctx, compiled);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
    return error;
}

} // namespace

bool findForbiddenScriptApi(const QString& code) {
    // Its own compiled instance, so the plain path's screen does not depend on the full check.
    static const QRegularExpression kRe(forbiddenPattern());
    return jsxMatch(kRe, screenedText(code)).hasMatch();
}

ScriptPrecheckResult precheckScript(const QString& code) {
    ScriptPrecheckResult result;
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) {
        result.ok = false;
        result.message = QStringLiteral("脚本代码为空");
        return result;
    }

    // The screens read the whole text, comments and strings included: a name that is only
    // mentioned there is refused too, which costs the model one rewrite at most.
    const QString screened = screenedText(trimmed);
    if (const QRegularExpressionMatch m = jsxMatch(forbiddenApi(), screened); m.hasMatch()) {
        result.ok = false;
        result.blockedByPolicy = true;
        result.message = QStringLiteral("安全策略拦截：严禁调用 `%1`（仅允许使用 "
                                        "doc.*、geom.*、pdf.*、ui.*、params 与标准 ES2023）。")
                             .arg(m.captured(1));
        return result;
    }
    if (const QRegularExpressionMatch m = jsxMatch(legacySyntax(), screened); m.hasMatch()) {
        result.ok = false;
        result.message = QStringLiteral("检测到 ExtendScript 旧语法 `%1`：当前运行在 QuickJS-NG "
                                        "原生引擎中，请改用 `doc.*` / `geom.*` / `ui.*` 原生 API。")
                             .arg(m.captured(1));
        return result;
    }

    // Without an engine the script goes on unchecked: the plug-in still compiles it and reports
    // its errors, only later and at the cost of a round trip.
    if (const CompileError e = compileAsFunctionBody(trimmed, kNativeParameters); e.failed) {
        result.ok = false;
        result.message =
            e.line >= 1
                ? QStringLiteral("本地语法预检失败（第 %1 行）：%2").arg(QString::number(e.line), e.text)
                : QStringLiteral("本地语法预检失败：%1").arg(e.text);
    }
    return result;
}

int legacyScriptSyntaxErrorLine(const QString& source) {
    // The ExtendScript preprocessor's lines ("#target illustrator") are no JavaScript; they go,
    // their lines kept, so that an error's line is the file's own.
    static const QRegularExpression kDirective(QStringLiteral("(?:^|(?<=\\r))[ \\t]*#[^\\r\\n]*"),
                                               QRegularExpression::MultilineOption);
    // Illustrator's engine also reads XML written into the code (E4X), which this one does not:
    // a text that writes it is a script of that engine.
    static const QRegularExpression kXml(QStringLiteral(
        R"(\bdefault\s+xml\s+namespace\b|[\w)\]]\.\.[A-Za-z_$@*]|\.@[A-Za-z_$*]|)"
        R"((?:[=(,:?\[{]|\breturn)\s*<(?:>|[A-Za-z_][\w.:-]*\s*/?>|[A-Za-z_][\w.:-]*\s+[\w:-]+\s*=))"));
    if (jsxMatch(kXml, source).hasMatch()) return 0;
    QString text = source;
    text.replace(kDirective, QString());
    // An old script runs on its own, not as a native one: it may declare any of the names a
    // native script is handed, and a panel's script may be a module.
    const CompileError e = compileAsFunctionBody(text, {});
    if (!e.failed) return 0;
    const QByteArray utf8 = text.toUtf8();
    if (JS_DetectModule(utf8.constData(), static_cast<size_t>(utf8.size()))) return 0;
    return e.line >= 1 ? e.line : -1;
}

} // namespace tesk::desktop
