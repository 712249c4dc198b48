#include "jsx/JsxParams.h"

#include "jsx/JsxDialogFields.h"
#include "jsx/JsxPatterns.h"

#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tesk::desktop {

// Linear as the engine runs it: the message runs to the next quote, and the optional default
// that follows always matches on its first path, so every call costs a bounded number of steps.
const char* const kPromptPattern =
    R"RX(\bprompt\s*\(\s*["']([^"'\n]{1,36})["'](?:\s*,\s*["']?([^"'\),\n]{0,24})["']?)?)RX";

namespace {

constexpr int kMaxParams = 6;

QVariantMap numberField(const QString& key, const QString& label, double value, double max, double step) {
    return QVariantMap{{QStringLiteral("key"), key},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("type"), QStringLiteral("number")},
                       {QStringLiteral("defaultValue"), value},
                       {QStringLiteral("min"), 0.0},
                       {QStringLiteral("max"), max},
                       {QStringLiteral("step"), step}};
}

QVariantMap textField(const QString& key, const QString& label, const QString& value) {
    return QVariantMap{{QStringLiteral("key"), key},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("type"), QStringLiteral("text")},
                       {QStringLiteral("defaultValue"), value}};
}

// A default as a number, in C-locale notation. QString's conversion also reads "nan", "inf" and
// "-inf": as a number field such a default (and the bounds made from it) would be stored as
// JSON null, so the designer's value would be lost; it stays a text field instead.
bool parseNumber(const QString& text, double* value) {
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && std::isfinite(*value);
}

// The label without a trailing run of colons (ASCII or full-width) and white space ("[:：\s]+$").
QString cleanLabel(QString label) {
    int end = int(label.size());
    while (end > 0) {
        const QChar c = label.at(end - 1);
        const ushort u = c.unicode();
        // The ASCII white space of the expression's \s, not Unicode's.
        if (u == ':' || u == 0xFF1A || u == ' ' || (u >= 0x09 && u <= 0x0D))
            --end;
        else
            break;
    }
    label.truncate(end);
    return label;
}

// Whether the label of a match is the text between the literal 'statictext' and the next
// string argument: a label too long for the pattern leaves it the one quoted run in reach, so
// `add('statictext', undefined, 'a label longer than that')` yields ", undefined, " (or the
// bounds array written there). That is an argument list, not a label, and no key.
bool labelIsBetweenArguments(const QString& source, const DialogFieldMatch& m) {
    const int word = 10; // "statictext"
    if (!m.hasLabel || m.start < 1 || m.labelStart != m.start + word + 1) return false;
    const QChar quote = source.at(m.start + word);
    return (quote == QLatin1Char('\'') || quote == QLatin1Char('"')) && source.at(m.start - 1) == quote;
}

// A captured piece of a string literal as the old dialog showed it: its Unicode escapes
// ('\u0394X:', '30\u00B0') are the characters they stand for.
QString literalText(const QString& raw) {
    return jsxPatternText(jsxEscapesResolved(raw)).trimmed();
}

bool isQuote(const QString& text, qsizetype at) {
    return at >= 0 && at < text.size() &&
           (text.at(at) == QLatin1Char('\'') || text.at(at) == QLatin1Char('"'));
}

// Whether the edittext's initial text was written as a string, a quote opening it: its match
// ends with the text, an optional closing quote, blanks and the call's parenthesis.
bool initialTextQuoted(const QString& source, const DialogFieldMatch& m) {
    if (!m.hasInitialText) return false;
    qsizetype end = m.end - 1; // the parenthesis
    qsizetype at = end - 1;
    while (at >= m.start && source.at(at).isSpace())
        --at;
    if (isQuote(source, at)) end = at;
    return isQuote(source, end - m.initialText.size() - 1);
}

} // namespace

QString makeParamKey(const QString& text, int n) {
    QString kept;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool ascii = u < 128;
        if ((ascii && (std::isalnum(u) || u == '_')) || (!ascii && c.isLetterOrNumber())) kept.append(c);
    }
    const bool digitFirst =
        !kept.isEmpty() &&
        (kept.at(0).unicode() < 128 ? std::isdigit(kept.at(0).unicode()) != 0 : kept.at(0).isDigit());
    if (kept.isEmpty() || digitFirst) return QStringLiteral("param_%1").arg(n);
    return kept.left(28);
}

QVariantList extractJsxParams(const QString& script) {
    // Fields and prompts read the same text, made valid UTF-16 for the prompt's pattern.
    const QString source = jsxPatternText(script);
    QVariantList out;
    QSet<QString> used;
    int n = 1;

    DialogFieldScanner fields(source);
    DialogFieldMatch m;
    while (out.size() < kMaxParams && fields.next(&m)) {
        const QString label =
            labelIsBetweenArguments(source, m) ? QString() : cleanLabel(literalText(m.label));
        QString initial = literalText(m.initialText);
        double v = 0;
        const bool isNumber = parseNumber(initial, &v);
        // An initial value that is neither a number nor a string is an expression of the old
        // script ("CFG.bleed", "round(initW"), whose value only that script knew: shown as the
        // default it put a piece of code into the form, and a template reading it as a colour
        // name named a spot colour after it. It counts as no initial text.
        if (!isNumber && !initialTextQuoted(source, m)) initial.clear();
        const QString key = makeParamKey(label.isEmpty() ? QStringLiteral("input_%1").arg(n) : label, n);
        if (!used.contains(key)) {
            used.insert(key);
            const QString shown = !label.isEmpty() ? label
                                  : isNumber       ? QStringLiteral("数值参数 %1").arg(n)
                                                   : QStringLiteral("文本参数 %1").arg(n);
            if (isNumber)
                out.append(numberField(key, shown, v, std::max(4 * v, 20.0), v < 10 ? 0.5 : 1.0));
            else
                out.append(textField(key, shown, initial.isEmpty() ? QStringLiteral("默认") : initial));
        }
        ++n;
    }

    static const QRegularExpression prompt(QString::fromLatin1(kPromptPattern),
                                           QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it =
        prompt.globalMatch(source, 0, QRegularExpression::NormalMatch, kJsxMatchOptions);
    while (out.size() < kMaxParams && it.hasNext()) {
        const QRegularExpressionMatch pm = it.next();
        const QString message = literalText(pm.captured(1));
        QString initial = literalText(pm.captured(2));
        double v = 0;
        const bool isNumber = parseNumber(initial, &v);
        if (!isNumber && !isQuote(source, pm.capturedStart(2) - 1)) initial.clear();
        const QString key = makeParamKey(QStringLiteral("prompt_%1").arg(n), n);
        if (!used.contains(key)) {
            used.insert(key);
            const QString label = message.size() > 18 ? message.left(18) : message;
            if (isNumber)
                out.append(numberField(key, label, v, std::max(4 * v, 50.0), 0.5));
            else
                out.append(textField(key, label, initial));
        }
        ++n;
    }
    return out;
}

} // namespace tesk::desktop
