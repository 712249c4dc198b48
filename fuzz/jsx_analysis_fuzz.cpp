// libFuzzer target for the legacy script import: any text as a script (and as its name) must
// analyse without a crash, the dialog-field scanner must give exactly the matches of the
// expression it stands for, and every generated script must pass the program's pre-check,
// QuickJS-NG compile included.

#include "agent/ScriptPrecheck.h"
#include "jsx/JsxAnalysis.h"
#include "jsx/JsxDialogFields.h"
#include "jsx/JsxTemplates.h"

#include <QRegularExpression>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool ok, const char* what, const QString& detail) {
    if (ok) return;
    std::fprintf(stderr, "%s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

void compareWithExpression(const QString& text) {
    static const QRegularExpression rx(QString::fromLatin1(tesk::desktop::kDialogFieldPattern),
                                       QRegularExpression::CaseInsensitiveOption);
    tesk::desktop::DialogFieldScanner scanner(text);
    tesk::desktop::DialogFieldMatch m;
    auto it = rx.globalMatch(text);
    while (it.hasNext()) {
        const auto e = it.next();
        require(scanner.next(&m), "the scanner missed a match", text);
        require(m.start == e.capturedStart() && m.end == e.capturedEnd(), "a match differs in place", text);
        require(m.hasLabel == (e.capturedStart(1) >= 0) && m.label == e.captured(1), "group 1 differs", text);
        require(m.hasInitialText == (e.capturedStart(2) >= 0) && m.initialText == e.captured(2),
                "group 2 differs", text);
    }
    require(!scanner.next(&m), "the scanner found a match the expression does not", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QVariantMap a =
        tesk::desktop::analyzeJsxSource(text, text.left(40), QStringLiteral("f.jsx"), text.left(8));
    if (a.value(QStringLiteral("eligible")).toBool()) {
        const QString code = a.value(QStringLiteral("generatedCode")).toString();
        const auto check = tesk::desktop::precheckScript(code);
        require(check.ok, "a generated script fails the pre-check",
                code + QStringLiteral("\n") + check.message);
    }
    // The text as a script's name, which stands in comments, template literals and strings.
    QVariantList params;
    const QString named =
        tesk::desktop::transpileJsxTemplate(text.left(300), QString(), QStringLiteral("A"), params, {});
    const auto check = tesk::desktop::precheckScript(named);
    require(check.ok, "a name breaks the generated script", named + QStringLiteral("\n") + check.message);
    // Short texts only: on long ones the engine stops at its match limit.
    if (size <= 1024) compareWithExpression(text);
    return 0;
}
