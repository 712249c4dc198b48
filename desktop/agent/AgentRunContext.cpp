/*
 * Builds the conversation a run starts with, and completes a bare answer such as "确认" with the
 * earlier request it refers to. The conversation is a system message, a short stretch of the
 * thread's history, and one user message whose text is a JSON object with the instruction and its
 * context. The completion walks the thread backwards from the reply, past the card it answers, to
 * a request of the designer. Both treat execution logs as absent and first check whether the
 * thread already ends with the current prompt, so that it isn't taken for history. Message fields
 * are read by key, and a missing one counts as empty text or false.
 */
#include "agent/AgentRunContext.h"

#include "agent/AgentHarness.h"
#include "agent/AgentStepContext.h"
#include "agent/SkillCatalog.h"
#include "cloud/LlmClient.h"
#include "platform/TextCut.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace tesk::desktop {

namespace {

QString text(const QVariantMap& message, const char* key) {
    return message.value(QString::fromLatin1(key)).toString();
}

bool flag(const QVariantMap& message, const char* key) {
    return message.value(QString::fromLatin1(key)).toBool();
}

bool isExecutionLog(const QVariant& message) {
    return flag(message.toMap(), "isExecutionLog");
}

// The body trimmed equals the prompt, or starts with it and a line feed.
bool bodyIsPrompt(const QVariantMap& message, const QString& prompt) {
    // Only the body is trimmed, so the prompt must come in trimmed, as both callers do. For the
    // prompt "改成红色", a body with further lines below it matches, while "改成红色吧" does not.
    const QString body = text(message, "body").trimmed();
    return body == prompt || body.startsWith(prompt + QLatin1Char('\n'));
}

// The last message that is not an execution log, or -1.
qsizetype lastNonLog(const QVariantList& messages, qsizetype from) {
    // An empty list gives from = -1, which skips the loop and returns -1.
    for (qsizetype i = from; i >= 0; --i)
        if (!isExecutionLog(messages.at(i))) return i;
    return -1;
}

QString compactJson(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A card already answered still counts as open here; resolveAskReply reads its "resolved" flag
// separately.
bool isOpenAskCard(const QVariantMap& message) {
    return flag(message, "isAskCard") && !flag(message, "cancelled");
}

} // namespace

// Starts the conversation anew from run_.prompt and run_.pendingImages, so both must be set before
// the call. Capsule mode needs a detail with an id; a map without one is treated as an ordinary
// thread.
void AgentHarness::buildInitialMessages(const QVariantMap& docSummary, const QVariantList& threadMessages,
                                        const QVariantMap& capsuleDetail) {
    run_.conversation = QJsonArray();
    const bool capsuleMode =
        !capsuleDetail.isEmpty() && !capsuleDetail.value(QStringLiteral("id")).toString().isEmpty();

    QJsonObject system;
    system.insert(QStringLiteral("role"), QStringLiteral("system"));
    system.insert(QStringLiteral("content"), buildAgentSystemPrompt(capsuleMode, skillsCatalogPrompt()));
    run_.conversation.append(system);

    // The history ends before the current prompt when the thread already holds it.
    const QString trimmedPrompt = run_.prompt.trimmed();
    qsizetype end = 0;
    const qsizetype last = lastNonLog(threadMessages, threadMessages.size() - 1);
    if (last >= 0) {
        const QVariantMap message = threadMessages.at(last).toMap();
        // Leaves the current prompt out of the history, since it goes into the final message as
        // the instruction. With five messages and the prompt at index 4, end is 4; if the last one
        // is anything else, end is 5.
        end = text(message, "role") == QStringLiteral("user") && bodyIsPrompt(message, trimmedPrompt)
                  ? last
                  : last + 1;
    }

    QJsonObject lastExecutedScript;
    // The window is six positions, not six accepted messages: with end at 10 it covers 4 to 9, and
    // logs or skipped messages inside it are not made up for by older ones.
    for (qsizetype i = std::max<qsizetype>(0, end - 6); i < end; ++i) {
        const QVariantMap message = threadMessages.at(i).toMap();
        if (flag(message, "isExecutionLog")) continue;
        const QString role = text(message, "role");
        if (role != QStringLiteral("user") && role != QStringLiteral("assistant")) continue;
        const QString title = text(message, "title");
        if (role == QStringLiteral("assistant") && title == QStringLiteral("未识别到具体指令")) continue;
        QString body = text(message, "body");
        body = leftWholeCharacters(body, 280).trimmed();
        // A message without body text is passed over before its code is read, so its script can't
        // become the last executed one.
        if (body.isEmpty()) continue;
        const QString code = text(message, "capsuleCode").trimmed();
        if (!code.isEmpty()) {
            // Each later script replaces the one before, so the newest in the window remains. Code
            // is allowed 2000 characters against 280 for a body.
            lastExecutedScript = QJsonObject();
            lastExecutedScript.insert(QStringLiteral("title"), title);
            lastExecutedScript.insert(QStringLiteral("code"), leftWholeCharacters(code, 2000));
            lastExecutedScript.insert(
                QStringLiteral("params"),
                QJsonObject::fromVariantMap(message.value(QStringLiteral("runParams")).toMap()));
        }
        QJsonObject entry;
        entry.insert(QStringLiteral("role"), role);
        if (role == QStringLiteral("assistant") && !title.isEmpty())
            entry.insert(QStringLiteral("content"), title + QStringLiteral("：") + body);
        else
            entry.insert(QStringLiteral("content"), body);
        run_.conversation.append(entry);
    }

    QJsonObject context;
    context.insert(QStringLiteral("instruction"), run_.prompt);
    QJsonObject summary = QJsonObject::fromVariantMap(docSummary);
    const QJsonArray sceneObjects = summary.value(QStringLiteral("sceneObjects")).toArray();
    // Limits the size of the request: of 30 scene objects the first 12 are sent. The cut is made
    // in the local copy of the summary.
    if (sceneObjects.size() > 12) {
        QJsonArray cut;
        for (qsizetype i = 0; i < 12; ++i)
            cut.append(sceneObjects.at(i));
        summary.insert(QStringLiteral("sceneObjects"), cut);
    }
    context.insert(QStringLiteral("docSummary"), summary);
    if (hooks_.preferences) {
        const QJsonObject preferences = hooks_.preferences();
        if (!preferences.isEmpty()) context.insert(QStringLiteral("userPreferences"), preferences);
    }
    // The model gets either the capsule or the last executed script, never both, so there is one
    // piece of code to build on. A capsule without a revision is sent as revision 1.
    if (capsuleMode) {
        QJsonObject capsule;
        capsule.insert(QStringLiteral("id"), capsuleDetail.value(QStringLiteral("id")).toString());
        capsule.insert(QStringLiteral("name"), capsuleDetail.value(QStringLiteral("displayName")).toString());
        capsule.insert(QStringLiteral("revision"),
                       capsuleDetail.contains(QStringLiteral("revision"))
                           ? capsuleDetail.value(QStringLiteral("revision")).toInt()
                           : 1);
        capsule.insert(QStringLiteral("currentCode"), capsuleDetail.value(QStringLiteral("code")).toString());
        capsule.insert(
            QStringLiteral("currentParamsSchema"),
            QJsonArray::fromVariantList(capsuleDetail.value(QStringLiteral("paramsSchema")).toList()));
        context.insert(QStringLiteral("activeCapsule"), capsule);
    } else if (!lastExecutedScript.isEmpty()) {
        context.insert(QStringLiteral("lastExecutedScript"), lastExecutedScript);
    }

    QJsonObject user;
    user.insert(QStringLiteral("role"), QStringLiteral("user"));
    const QString contextText = compactJson(context);
    // Without pictures the content is a plain string; with them it is an array of parts, text
    // first. The images are only read here, because on the plain path stepLoopLegacy takes them
    // from pendingImages for its own request.
    if (run_.pendingImages.isEmpty()) {
        user.insert(QStringLiteral("content"), contextText);
    } else {
        QJsonArray parts;
        parts.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                 {QStringLiteral("text"), contextText}});
        for (const VisionAttachment& image : run_.pendingImages) {
            if (image.dataUrl.isEmpty()) continue;
            const QString detail = image.detail.isEmpty() ? QStringLiteral("auto") : image.detail;
            parts.append(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                            {QStringLiteral("image_url"), QJsonObject{{QStringLiteral("url"), image.dataUrl},
                                                                      {QStringLiteral("detail"), detail}}}});
        }
        user.insert(QStringLiteral("content"), parts);
    }
    run_.conversation.append(user);
}

QString AgentHarness::effectivePrompt() const {
    const QString trimmed = run_.prompt.trimmed();
    if (!hooks_.threadMessages) return trimmed;
    return resolveAskReply(trimmed, hooks_.threadMessages(run_.threadId));
}

// For the thread "把标题放大", open ask card, "确认", the reply is skipped, the card becomes the
// candidate, the confirmation pattern matches, and the search before the card finds the first
// message. The result is "把标题放大\n（补充确认：确认）". When no earlier request is needed or found, the
// trimmed reply is returned alone.
QString resolveAskReply(const QString& reply, const QVariantList& messages) {
    const QString r = reply.trimmed();
    if (r.isEmpty() || messages.isEmpty()) return r;

    const qsizetype last = lastNonLog(messages, messages.size() - 1);
    if (last < 0) return r;
    qsizetype start = last;
    {
        const QVariantMap message = messages.at(last).toMap();
        // The thread may or may not hold the reply already. If it does, the search starts one
        // message earlier; if the reply is the sole message, start becomes -1 and there is nothing
        // to complete it with.
        if (text(message, "role") == QStringLiteral("user") && bodyIsPrompt(message, r)) start = last - 1;
    }
    if (start < 0) return r;

    // The nearest assistant message before any user message is the card candidate.
    qsizetype candidate = -1;
    for (qsizetype i = start; i >= 0; --i) {
        const QVariantMap message = messages.at(i).toMap();
        if (flag(message, "isExecutionLog")) continue;
        const QString role = text(message, "role");
        // A user message in between means that the reply doesn't answer an older card.
        if (role == QStringLiteral("user")) break;
        if (role == QStringLiteral("assistant")) {
            candidate = i;
            break;
        }
    }
    bool openCard = false;
    bool resolved = false;
    if (candidate >= 0) {
        const QVariantMap card = messages.at(candidate).toMap();
        openCard = isOpenAskCard(card);
        resolved = openCard && flag(card, "resolved");
    }

    // Not anchored, so these phrases count anywhere in a longer reply.
    static const QRegularExpression continuation(
        QStringLiteral(
            "(继续执行|刚才的需求|刚才的要求|按刚才|按此方案继续|按此对象继续|仅处理当前选中的对象|"
            "处理整份文档的全部对象|仅处理当前激活画板范围|方案\\s*[A-E])"),
        QRegularExpression::CaseInsensitiveOption);
    // Anchored at both ends: "好的。" and "选B" match, but "好的，再加一行" brings its own request and does
    // not.
    static const QRegularExpression confirmation(
        QStringLiteral("^(确认|好的|可以|行|同意|继续|是|是的|就按这个|按这个来|选\\s*[A-E]|[A-E]|ok|yes)["
                       "。！!.,，\\s]*$"),
        QRegularExpression::CaseInsensitiveOption);
    // Anchored at the start alone, so "第2个" matches and so does a longer sentence that begins that
    // way. Such words can also open a new request, which is why they count just with an open card.
    static const QRegularExpression scopeChoice(
        QStringLiteral("^(?:仅处理|只处理|处理整份|处理全部|全部对象|当前选中|选第|第\\s*[一二三四五1-5]\\s*"
                       "个|候选\\s*[A-E1-5])"),
        QRegularExpression::CaseInsensitiveOption);

    // After a card marked resolved, the reply needs the earlier request whatever its wording.
    const bool needsContext = continuation.match(r).hasMatch() || confirmation.match(r).hasMatch() ||
                              (openCard && (resolved || scopeChoice.match(r).hasMatch()));
    if (!needsContext) return r;

    qsizetype from = start;
    if (candidate >= 0) {
        if (candidate == 0) return r;
        from = candidate - 1;
    }

    QString context;
    // Goes back over at most two requests. With request A, a card, answer B, a second card and
    // "确认", the first pass finds B, sees the card before it and moves on; the second finds A,
    // which replaces B as the context. If the second pass finds nothing, B remains.
    for (int pass = 0; pass < 2 && from >= 0; ++pass) {
        qsizetype found = -1;
        for (qsizetype i = from; i >= 0; --i) {
            const QVariantMap message = messages.at(i).toMap();
            if (flag(message, "isExecutionLog") || text(message, "role") != QStringLiteral("user")) continue;
            const QString body = text(message, "body").trimmed();
            // An earlier message with the same words as the reply, such as a second "确认", would
            // add nothing as context.
            if (body.isEmpty() || body == r) continue;
            found = i;
            context = body;
            break;
        }
        if (found < 0) break;
        // Was that request itself the answer to an earlier open card? Then look before the card.
        qsizetype nearest = -1;
        for (qsizetype i = found - 1; i >= 0; --i) {
            const QVariantMap message = messages.at(i).toMap();
            if (flag(message, "isExecutionLog")) continue;
            const QString role = text(message, "role");
            if (role != QStringLiteral("user") && role != QStringLiteral("assistant")) continue;
            nearest = i;
            break;
        }
        if (nearest < 0) break;
        const QVariantMap before = messages.at(nearest).toMap();
        if (text(before, "role") != QStringLiteral("assistant") || !isOpenAskCard(before)) break;
        from = nearest - 1;
    }
    if (context.isEmpty()) return r;
    // Both values are filled in one call, so a "%2" inside the earlier request stays as it is.
    return QStringLiteral("%1\n（补充确认：%2）").arg(context, r);
}

} // namespace tesk::desktop
