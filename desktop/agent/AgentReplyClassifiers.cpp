/*
 * Judges model replies by the words in their code, message or JSON, without keeping any state. The
 * plain loop uses the empty, truncated and image tests to choose between resending a step and
 * giving up, and the title and retry tests to build the error message. Matching is by substring,
 * so a marker added here can change which retry a failure gets.
 */
#include "agent/AgentReplyClassifiers.h"

#include <QStringList>

namespace tesk::desktop {

namespace {

bool containsAny(const QString& text, const QStringList& markers, Qt::CaseSensitivity cs) {
    for (const QString& m : markers)
        if (text.contains(m, cs)) return true;
    return false;
}

} // namespace

bool looksTruncatedReply(const LlmCompletionResult& result) {
    // Upper-casing lets a code such as "length_limit" match. The message is searched only when the
    // code says nothing.
    const QString code = result.code.toUpper();
    if (code.contains(QLatin1String("TRUNCATED")) || code.contains(QLatin1String("LENGTH"))) return true;
    // "截断" already covers the two longer phrasings; they stay listed as the service's words.
    static const QStringList exact{QStringLiteral("长度截断"), QStringLiteral("输出被截断"),
                                   QStringLiteral("截断")};
    return containsAny(result.message, exact, Qt::CaseSensitive) ||
           result.message.contains(QLatin1String("max_tokens"), Qt::CaseInsensitive);
}

bool looksEmptyReply(const LlmCompletionResult& result) {
    const QString code = result.code.toUpper();
    if (code.contains(QLatin1String("EMPTY")) || code.contains(QLatin1String("NO_CONTENT"))) return true;
    static const QStringList exact{QStringLiteral("返回内容为空"), QStringLiteral("内容为空")};
    static const QStringList anyCase{QStringLiteral("empty response"), QStringLiteral("empty content")};
    return containsAny(result.message, exact, Qt::CaseSensitive) ||
           containsAny(result.message, anyCase, Qt::CaseInsensitive);
}

bool analyzeLegacyReply(const LlmCompletionResult& result) {
    // In a successful reply only a chat answer can be a complaint about lost images; a tool,
    // script or ask reply shows the model had something to work with and is kept.
    if (result.ok) {
        const QString mode = result.json.value(QLatin1String("mode")).toString().trimmed().toLower();
        if (mode != QLatin1String("chat")) return false;
        const QString text = result.json.value(QLatin1String("title")).toString() + QLatin1Char('\n') +
                             result.json.value(QLatin1String("reply")).toString();
        static const QStringList exact{QStringLiteral("空对象"),         QStringLiteral("未识别到具体指令"),
                                       QStringLiteral("没有正确解析"),   QStringLiteral("未收到有效"),
                                       QStringLiteral("未收到具体指令"), QStringLiteral("[{},")};
        return containsAny(text, exact, Qt::CaseSensitive) ||
               text.contains(QLatin1String("empty object"), Qt::CaseInsensitive);
    }
    // Lower-casing the text once lets the lower-case markers match "Expected String" as well.
    const QString text = (result.code + QLatin1Char(' ') + result.message).toLower();
    static const QStringList markers{
        QStringLiteral("image_url"),       QStringLiteral("multimodal"),
        QStringLiteral("vision"),          QStringLiteral("content must be a string"),
        QStringLiteral("expected string"), QStringLiteral("不支持图片"),
        QStringLiteral("多模态")};
    return containsAny(text, markers, Qt::CaseSensitive);
}

QString modelFailureTitle(const QString& code) {
    if (code == QLatin1String("INSUFFICIENT_BALANCE")) return QStringLiteral("算力余额不足");
    if (code == QLatin1String("PROMPT_TOO_LONG")) return QStringLiteral("输入内容过长");
    return QStringLiteral("AI 云端服务提示");
}

bool modelFailureMayPassOnRetry(const QString& code) {
    return code != QLatin1String("INSUFFICIENT_BALANCE") && code != QLatin1String("PROMPT_TOO_LONG");
}

bool reviewVerdictPassed(const QJsonObject& verdict) {
    // A missing or null verdict passes, so a review that leaves the field out does not count as a
    // failure. Other values pass only if their text is "true": " TRUE " passes, the number 1 does
    // not.
    const QJsonValue v = verdict.value(QLatin1String("passed"));
    if (v.isUndefined() || v.isNull()) return true;
    if (v.isBool()) return v.toBool();
    return v.toVariant().toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace tesk::desktop
