/*
 * Turns the designer's answer to an ask card into one prompt text, and searches the message list
 * for what a retry has to send again. Both reply builders prefer an option's own replyPrompt and
 * otherwise compose a sentence from its label. The retry search uses stripImageNote so that the
 * attachment note does not become part of the prompt. Nothing is kept between calls except a
 * compiled pattern.
 */
#include "chat/AskAnswers.h"

#include <QRegularExpression>
#include <QStringList>

#include <QSet>

namespace tesk::desktop {

QString singleChoiceReply(const QVariantMap& option) {
    const QString replyPrompt = option.value(QStringLiteral("replyPrompt")).toString().trimmed();
    if (!replyPrompt.isEmpty()) return replyPrompt;
    const QString label = option.value(QStringLiteral("label")).toString().trimmed();
    const QString description = option.value(QStringLiteral("description")).toString().trimmed();
    // The brackets belong to the detail, so an option without a description leaves no empty pair
    // behind.
    const QString detail = description.isEmpty() ? QString() : QStringLiteral("（%1）").arg(description);
    const bool pointsAtObject = !option.value(QStringLiteral("target")).toMap().isEmpty();
    // Both texts go into one arg call, which replaces the markers in a single pass; a label that
    // itself contains %2 stays as written.
    return (pointsAtObject ? QStringLiteral("我确认选择「%1」%2，请按此对象继续执行刚才的需求。")
                           : QStringLiteral("我确认选择「%1」%2，请按此方案继续执行刚才的需求。"))
        .arg(label, detail);
}

// With three options, the indices 2, 0, 2, 9 give chosen 2, 0: the repeat and the out-of-range
// value are dropped, and the labels follow the same order.
MultiChoiceAnswer composeMultiChoiceAnswer(const QVariantList& options, const QVariantList& selectedIndices,
                                           const QString& customText) {
    const QString text = customText.trimmed();
    MultiChoiceAnswer answer;
    QSet<int> taken;
    QStringList labels;
    QStringList replyPrompts;
    for (const QVariant& v : selectedIndices) {
        bool isNumber = false;
        const int index = v.toInt(&isNumber);
        if (!isNumber || index < 0 || index >= options.size() || taken.contains(index)) continue;
        taken.insert(index);
        answer.chosen.append(index);
        const QVariantMap option = options.at(index).toMap();
        const QString label = option.value(QStringLiteral("label")).toString().trimmed();
        // An option without a label still counts as chosen but adds nothing to the reply.
        if (!label.isEmpty()) labels.append(QStringLiteral("「%1」").arg(label));
        // Gathered for each chosen option, yet used only for a lone choice without free text.
        const QString replyPrompt = option.value(QStringLiteral("replyPrompt")).toString().trimmed();
        if (!replyPrompt.isEmpty()) replyPrompts.append(replyPrompt);
    }
    // replyPrompts holds at most the one prompt of a lone choice when that choice has one.
    if (answer.chosen.size() == 1 && text.isEmpty() && replyPrompts.size() == 1)
        answer.reply = replyPrompts.first();
    else if (labels.isEmpty())
        answer.reply = text;
    else if (!text.isEmpty())
        answer.reply = QStringLiteral("%1；%2").arg(labels.join(QStringLiteral("、")), text);
    else
        answer.reply = labels.join(QStringLiteral("、"));
    return answer;
}

// Only a note at the very end is removed, together with the line break before it. A body that
// holds nothing else becomes empty.
QString stripImageNote(const QString& body) {
    static const QRegularExpression note(QStringLiteral("\\n?\\[已附带\\s*\\d+\\s*张剪贴板参考图\\]\\s*$"));
    QString out = body;
    out.remove(note);
    return out;
}

RetrySource findRetrySource(const QVariantList& messages, int index, bool textOnly) {
    RetrySource source;
    if (index < 0 || index >= messages.size()) return source;
    const QVariantMap failed = messages.at(index).toMap();
    source.prompt = failed.value(QStringLiteral("retryPrompt")).toString().trimmed();
    if (!textOnly) source.image = failed.value(QStringLiteral("retryImage")).toString();
    // Complete already, so the earlier messages are not searched.
    if (!source.prompt.isEmpty() && (textOnly || !source.image.isEmpty())) return source;
    for (int i = index - 1; i >= 0; --i) {
        const QVariantMap m = messages.at(i).toMap();
        // Assistant messages and notices are skipped.
        if (m.value(QStringLiteral("role")).toString() != QLatin1String("user")) continue;
        if (source.prompt.isEmpty())
            source.prompt = stripImageNote(m.value(QStringLiteral("body")).toString()).trimmed();
        if (!textOnly && source.image.isEmpty()) source.image = m.value(QStringLiteral("image")).toString();
        // Prompt and image are filled separately and may come from different messages. If one is
        // never found, the search runs to the first message and that field stays empty.
        if (!source.prompt.isEmpty() && (textOnly || !source.image.isEmpty())) break;
    }
    return source;
}

} // namespace tesk::desktop
