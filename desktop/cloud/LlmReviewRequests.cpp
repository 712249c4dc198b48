// One-shot requests of the model client: the execution review, the capsule icon and the three
// requests of the legacy script import. Each is a fixed system prompt and one user message.

#include "cloud/LlmClient.h"

#include "platform/TextCut.h"

#include <QJsonDocument>

namespace tesk::desktop {

namespace {

const QString kChatPath = QStringLiteral("/api/products/tesk/ai/chat");
const QString kTranspilePath = QStringLiteral("/api/products/tesk/ai/transpile");

// Qt keeps a QJsonObject sorted by key, so the text lists its keys alphabetically, whatever order
// the callers below name them in.
QString compactText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The content is a QJsonValue rather than a string because the execution review may pass an array
// of text and image parts instead of plain text.
QJsonObject message(const QString& role, const QJsonValue& content) {
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

QJsonArray twoMessages(const QString& systemPrompt, const QJsonValue& userContent) {
    return {message(QStringLiteral("system"), systemPrompt), message(QStringLiteral("user"), userContent)};
}

// An analysis without this entry gives an empty array, so the key built from it is still sent.
QJsonArray detectedApis(const QVariantMap& analysis) {
    return QJsonArray::fromStringList(analysis.value(QStringLiteral("detectedApis")).toStringList());
}

// Long sources go without their comments, unless nothing would be left.
QString shortenedSource(const QString& source, int limit) {
    // The limit counts UTF-16 units and only decides whether comments go. A long script may still
    // exceed it afterwards, so callers cut the result themselves with left().
    if (source.size() <= limit) return source;
    const QString stripped = stripScriptComments(source);
    return stripped.isEmpty() ? source : stripped;
}

} // namespace

// The 2000 is the point from which comments are dropped, not a maximum length: a script of 9000
// characters without comments comes back almost whole. requestJsxSpec applies kJsxSpecSourceLimit
// afterwards.
QString jsxSpecSourceText(const QString& source) {
    return shortenedSource(source, 2000);
}

// The requirement and the result travel as one JSON text. Without attachments that text is the
// whole message content; with them it becomes the first part of an array and the pictures follow
// it.
void LlmClient::requestExecutionReview(const QString& originalRequirement, const QJsonObject& executionResult,
                                       CompletionCallback done, const QList<VisionAttachment>& attachments) {
    QJsonObject user{{QStringLiteral("originalRequirement"), originalRequirement},
                     {QStringLiteral("executionResult"), executionResult}};
    // Decided by the list alone: attachments that carry no data still select the array form and
    // the larger numbers passed at the end, and the array then holds just the text part.
    const bool withImages = !attachments.isEmpty();
    if (withImages) {
        QJsonArray labels;
        for (const VisionAttachment& a : attachments)
            if (!a.label.isEmpty()) labels.append(a.label);
        if (!labels.isEmpty()) user.insert(QStringLiteral("visualAttachments"), labels);
    }
    const QString userText = compactText(user);
    QJsonValue content = userText;
    if (withImages) {
        QJsonArray parts{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                     {QStringLiteral("text"), userText}}};
        for (const VisionAttachment& a : attachments) {
            // An attachment without data adds no image part, though its label, if it has one, is
            // already in the text.
            if (a.dataUrl.isEmpty()) continue;
            parts.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                                     {QStringLiteral("image_url"),
                                      QJsonObject{{QStringLiteral("url"), a.dataUrl},
                                                  {QStringLiteral("detail"),
                                                   a.detail.isEmpty() ? QStringLiteral("low") : a.detail}}}});
        }
        content = parts;
    }
    callHostedEndpoint(kChatPath, twoMessages(executionReviewPrompt(), content), withImages ? 2048 : 1024,
                       withImages ? 45000 : 35000, std::move(done));
}

void LlmClient::requestCapsuleIcon(const QString& name, const QString& desc, const QString& code,
                                   CompletionCallback done) {
    // Comments are stripped before the cut so that the 1400 characters are spent on code: a script
    // opening with a 1500-character comment would otherwise contribute none. Code that is nothing
    // but comments gives an empty snippet here, without the fallback shortenedSource has.
    const QJsonObject user{
        {QStringLiteral("name"), leftWholeCharacters(name.trimmed(), 80)},
        {QStringLiteral("desc"), leftWholeCharacters(desc.trimmed(), 240)},
        {QStringLiteral("codeSnippet"), leftWholeCharacters(stripScriptComments(code), 1400)}};
    callHostedEndpoint(kChatPath, twoMessages(capsuleIconPrompt(), compactText(user)), 2048, 35000,
                       std::move(done));
}

void LlmClient::requestJsxSpec(const QString& scriptSource, const QString& suggestedName,
                               const QString& fileName, const QVariantMap& analysis,
                               CompletionCallback done) {
    const QString source = jsxSpecSourceText(scriptSource);
    // Comments go first and the cut comes second, so the limit is filled with code as far as
    // possible. Of the analysis only the detected APIs are sent.
    const QJsonObject user{{QStringLiteral("suggestedName"), suggestedName},
                           {QStringLiteral("fileName"), fileName},
                           {QStringLiteral("detectedApis"), detectedApis(analysis)},
                           {QStringLiteral("originalJsx"), source.left(kJsxSpecSourceLimit)}};
    callHostedEndpoint(kTranspilePath, twoMessages(jsxSpecPrompt(), compactText(user)), 4096, 90000,
                       std::move(done));
}

// Works from the spec alone; the script itself is not part of this request. A compact retry
// changes the synthesisRule text and nothing else: path, prompt building and limits stay the same.
void LlmClient::requestJsxSynthesis(const QJsonObject& jsxSpec, const QString& suggestedName,
                                    const QString& fileName, const QVariantMap& analysis,
                                    CompletionCallback done, bool compactRetry) {
    const QJsonObject user{
        {QStringLiteral("suggestedName"), suggestedName},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("detectedApis"), detectedApis(analysis)},
        {QStringLiteral("jsxSpec"), jsxSpec},
        {QStringLiteral("synthesisRule"),
         compactRetry
             ? QStringLiteral("【紧凑重试模式】保留核心业务逻辑、边界校验与参数读取，去除冗余注释并确保单次输"
                              "出完整合法 JSON。")
             : QStringLiteral(
                   "请依据 jsxSpec 高保真重构为生产级 QuickJS-NG 胶囊代码（保留边界防呆、编组/蒙版兼容、"
                   "独立图层与原选区保护，以及完整实用的 paramsSchema），输出完整合法 JSON。")}};
    // Serialized once because the same text serves as the user message and as the last part of the
    // hint the system prompt is built from.
    const QString userText = compactText(user);
    const QString hint = suggestedName + QLatin1Char('\n') + fileName + QLatin1Char('\n') + userText;
    callHostedEndpoint(kTranspilePath, twoMessages(buildTranspilePrompt(hint), userText), 8192, 120000,
                       std::move(done));
}

// Goes from the script to the capsule in a single request, without a spec in between. Compact mode
// drops comments from shorter scripts and adds a notice; the limits passed on are the same in both
// modes.
void LlmClient::requestJsxTranspile(const QString& scriptSource, const QString& suggestedName,
                                    const QString& fileName, const QVariantMap& analysis,
                                    CompletionCallback done, bool compact) {
    // A script of 4000 characters keeps its comments in normal mode, being under 6000, and loses
    // them in compact mode, being over 2500.
    const QString source = shortenedSource(scriptSource, compact ? 2500 : 6000);
    // Analysis entries that are missing turn into an empty string, an empty list and false, so
    // localPrecheck has the same three keys for every script.
    QJsonObject user{
        {QStringLiteral("suggestedName"), suggestedName},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("localPrecheck"),
         QJsonObject{{QStringLiteral("tier"), analysis.value(QStringLiteral("tier")).toString()},
                     {QStringLiteral("detectedApis"), detectedApis(analysis)},
                     {QStringLiteral("hasScriptUi"), analysis.value(QStringLiteral("hasAlt")).toBool()}}},
        {QStringLiteral("originalJsx"), source.left(48000)}};
    if (compact)
        user.insert(QStringLiteral("compactOutputNotice"),
                    QStringLiteral("【精简模式】请大幅缩短内部推理，code "
                                   "保持紧凑简洁、不写注释，在单次输出内返回完整合法 JSON。"));
    // Only the first 4000 characters of the source reach the prompt builder, while the message
    // itself carries up to 48000. What stands later in a long script has no influence on which
    // prompt is built.
    const QString hint = suggestedName + QLatin1Char('\n') + fileName + QLatin1Char('\n') + source.left(4000);
    callHostedEndpoint(kTranspilePath, twoMessages(buildTranspilePrompt(hint), compactText(user)), 8192,
                       120000, std::move(done));
}

// ---- Comment stripping ---------------------------------------------------------------------------

namespace {

// Whether a slash at this point of the code (all of it before the slash already in `out`)
// opens a regular expression rather than dividing: after an operator, an opening bracket, a
// separator or a keyword that takes an expression, or at the start. A quote inside such an
// expression (/"/g) must not be read as the start of a string, or everything after it would be
// read the wrong way round and a "//" in a later string taken for a comment.
bool slashOpensRegex(const QString& out) {
    // Spaces and line breaks before the slash say nothing about its meaning, so the decision rests
    // on the last visible character. Comments are already missing from `out` and cannot hide it.
    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1).isSpace())
        --end;
    if (end == 0) return true;
    const QChar last = out.at(end - 1);
    if (last.isLetterOrNumber() || last == QLatin1Char('_') || last == QLatin1Char('$')) {
        // The whole word is taken back to its start and compared as one: the slash in "return /x/"
        // opens an expression, while "returned / 2" and "4 / 2" divide.
        qsizetype start = end;
        while (start > 0 && (out.at(start - 1).isLetterOrNumber() || out.at(start - 1) == QLatin1Char('_') ||
                             out.at(start - 1) == QLatin1Char('$')))
            --start;
        static const QStringList kKeywords{
            QStringLiteral("return"), QStringLiteral("typeof"), QStringLiteral("instanceof"),
            QStringLiteral("in"),     QStringLiteral("of"),     QStringLiteral("new"),
            QStringLiteral("delete"), QStringLiteral("void"),   QStringLiteral("throw"),
            QStringLiteral("case"),   QStringLiteral("do"),     QStringLiteral("else"),
            QStringLiteral("yield"),  QStringLiteral("await")};
        return kKeywords.contains(out.mid(start, end - start));
    }
    // i++ / 2 divides.
    if ((last == QLatin1Char('+') || last == QLatin1Char('-')) && end >= 2 && out.at(end - 2) == last)
        return false;
    // Characters that end a value are left out of this list, so the slash in "(a + b) / 2" or
    // "list[0] / 2" divides. So is the slash itself, which makes one that follows a finished
    // expression a division.
    return QStringLiteral("(,=:[!&|?{};+-*%<>~^").contains(last);
}

} // namespace

// Works in two passes. The first walks the characters with a small state machine and copies all
// but comments; the second trims each line and reduces a run of blank lines to one.
QString stripScriptComments(const QString& code) {
    enum class State { Code, LineComment, BlockComment, Single, Double, Template, Regex };
    State state = State::Code;
    bool inClass = false; // inside [...] of a regular expression, where a slash does not end it
    QString out;
    out.reserve(code.size());
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code.at(i);
        // At the last character this is a null QChar, which matches none of the pairs below, so a
        // lone slash at the very end is treated as code.
        const QChar next = i + 1 < n ? code.at(i + 1) : QChar();
        switch (state) {
        case State::Code:
            if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                state = State::LineComment;
                ++i;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = State::BlockComment;
                ++i;
            } else {
                // Asked before the slash is appended, since slashOpensRegex expects `out` to end
                // just before it. The comment checks above come first because "//" is never an
                // empty expression in JavaScript.
                if (c == QLatin1Char('/') && slashOpensRegex(out)) {
                    state = State::Regex;
                    inClass = false;
                }
                out.append(c);
                if (c == QLatin1Char('\''))
                    state = State::Single;
                else if (c == QLatin1Char('"'))
                    state = State::Double;
                else if (c == QLatin1Char('`'))
                    state = State::Template;
            }
            break;
        case State::Regex:
            out.append(c);
            if (c == QLatin1Char('\\')) {
                // The escaped character is copied unexamined, so "\/" does not end the expression.
                // A line break is left to the next round, which has to see it to return to Code.
                if (i + 1 < n && code.at(i + 1) != QLatin1Char('\n')) out.append(code.at(++i));
            } else if (c == QLatin1Char('\n')) {
                state = State::Code; // no expression after all: a line ends it
            } else if (c == QLatin1Char('[')) {
                inClass = true;
            } else if (c == QLatin1Char(']')) {
                inClass = false;
            } else if (c == QLatin1Char('/') && !inClass) {
                state = State::Code;
            }
            break;
        case State::LineComment:
            if (c == QLatin1Char('\n')) {
                // The line break outlives its comment; without it the next statement would be
                // joined to the code before the comment.
                out.append(c);
                state = State::Code;
            }
            break;
        case State::BlockComment:
            // Nothing is copied until the closing pair is found, so a block comment that is never
            // closed drops the rest of the script.
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                state = State::Code;
                ++i;
            }
            break;
        case State::Single:
        case State::Double:
        case State::Template: {
            out.append(c);
            if (c == QLatin1Char('\\')) {
                // Takes the escaped character along and leaves the switch before the comparison
                // below, so the inner quotes of "a\"b" do not close the string.
                if (i + 1 < n) out.append(code.at(++i));
                break;
            }
            const QChar close = state == State::Single   ? QLatin1Char('\'')
                                : state == State::Double ? QLatin1Char('"')
                                                         : QLatin1Char('`');
            if (c == close) state = State::Code;
            break;
        }
        }
    }
    QString result;
    result.reserve(out.size());
    bool previousEmpty = false;
    // The lines are views into `out`, which must stay unchanged while `result` is built from them.
    for (const QStringView line : QStringView(out).split(QLatin1Char('\n'))) {
        const QStringView t = line.trimmed();
        if (t.isEmpty()) {
            // Only the first blank line of a run adds a break: "a", three blank lines and "b" come
            // out as "a", one blank line and "b".
            if (!previousEmpty) result.append(QLatin1Char('\n'));
            previousEmpty = true;
            continue;
        }
        previousEmpty = false;
        result.append(t);
        result.append(QLatin1Char('\n'));
    }
    // Removes the break added after the last line and a blank one at the start. A script of
    // comments alone thus becomes an empty string, the case shortenedSource tests for.
    return result.trimmed();
}

} // namespace tesk::desktop
