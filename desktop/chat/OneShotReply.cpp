/*
 * Turns the model's JSON object into either a typed reply with a bounded timeout or the message
 * map of an ask card; the two readings don't depend on each other. Both go through the same strict
 * text and flag readers, which convert nothing between JSON types. The card is built options
 * first, because whether one of them points at the canvas decides the defaults for its kind,
 * title, body and free-text field. Two separate checks screen a script's text and recognise a
 * failure caused by a cut-off answer.
 */
#include "chat/OneShotReply.h"

#include "chat/ChatMessage.h"
#include "jsx/ScriptPrecheck.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

namespace {

// The fallback stands in for a missing key or another type, not for blank text: a title of "  "
// reads as "". Callers that want a default for blank text too test isEmpty() themselves.
QString textAt(const QJsonObject& o, const char* key, const QString& fallback = QString()) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : fallback;
}

// A 1 or a "true" in quotes is no boolean and gives the fallback.
bool boolAt(const QJsonObject& o, const char* key, bool fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

} // namespace

OneShotReply readOneShotReply(const QJsonObject& json, int attempt) {
    OneShotReply r;
    r.mode = textAt(json, "mode", QStringLiteral("chat")).toLower();
    r.title = textAt(json, "title", QStringLiteral("AI 助手"));
    r.reply = textAt(json, "reply");
    r.changeSummary = textAt(json, "changeSummary");
    r.code = textAt(json, "code");
    if (const QJsonValue p = json.value(QLatin1String("params")); p.isObject())
        r.params = p.toObject().toVariantMap();
    if (const QJsonValue s = json.value(QLatin1String("paramsSchema")); s.isArray()) {
        for (const QJsonValue& field : s.toArray())
            if (field.isObject()) r.paramsSchema.append(field.toObject().toVariantMap());
    }
    // Attempts count from 1; on a retry the flag stays false whatever the reply says.
    r.undoPrevious = attempt == 1 && boolAt(json, "undoPrevious", false);
    r.promptParamsOnClick = boolAt(json, "promptParamsOnClick", false);
    const QJsonValue t = json.value(QLatin1String("timeoutMs"));
    if (t.isDouble() && std::isfinite(t.toDouble())) {
        // Clamped while still a double, since casting a negative or huge value to unsigned is
        // undefined. 2500.9 gives 2500, 200 gives 1000 and 60000 gives 15000; anything but a
        // number leaves the default.
        const double ms = std::clamp(std::trunc(t.toDouble()), 1000.0, 15000.0);
        r.timeoutMs = static_cast<unsigned>(ms);
    }
    return r;
}

QVariantMap buildOneShotAskCard(const QJsonObject& json, const QString& tokenMeta) {
    QVariantList options;
    bool canvasTargets = false;
    const QJsonArray entries = json.value(QLatin1String("options")).toArray();
    for (int i = 0; i < entries.size(); ++i) {
        // An entry that is no object reads as an empty one, so it has no label and is skipped
        // below.
        const QJsonObject entry = entries.at(i).toObject();
        const QString label = textAt(entry, "label");
        // A skipped entry still counts for the position of the default marks.
        if (label.isEmpty()) continue;
        const QVariantMap target = entry.value(QLatin1String("target")).toObject().toVariantMap();
        // The presence of either key is enough, while a target with just a layer name doesn't
        // count. Skipped entries never get here, so they can't make the card a canvas one.
        if (!target.isEmpty() &&
            (target.contains(QStringLiteral("boundsMm")) || target.contains(QStringLiteral("leftMm"))))
            canvasTargets = true;
        QString id = textAt(entry, "id");
        // With a blank first entry, the second gets "opt_2" and the badge and accent of index 1.
        if (id.isEmpty()) id = QStringLiteral("opt_%1").arg(i + 1);
        QString badge = textAt(entry, "badge");
        if (badge.isEmpty()) badge = defaultOptionBadge(i);
        QString accent = textAt(entry, "accentColor");
        if (accent.isEmpty()) accent = defaultOptionAccent(i);
        options.append(QVariantMap{{QStringLiteral("id"), id},
                                   {QStringLiteral("label"), label},
                                   {QStringLiteral("description"), textAt(entry, "description")},
                                   {QStringLiteral("badge"), badge},
                                   {QStringLiteral("accentColor"), accent},
                                   {QStringLiteral("target"), target},
                                   {QStringLiteral("replyPrompt"), textAt(entry, "replyPrompt")}});
    }
    QString askKind = textAt(json, "askKind").toLower();
    if (askKind.isEmpty())
        askKind = canvasTargets ? QStringLiteral("canvas_target") : QStringLiteral("choice");
    // Free text is offered by default unless an option points at the canvas; a boolean in the
    // reply overrides this either way.
    const bool allowCustom = boolAt(json, "allowCustomInput", !canvasTargets);
    QString title = textAt(json, "title");
    if (title.isEmpty())
        title = canvasTargets ? QStringLiteral("请确认目标对象") : QStringLiteral("请确认处理方式");
    QString body = textAt(json, "reply");
    if (body.isEmpty())
        body = canvasTargets ? QStringLiteral("请将鼠标悬停在下方选项上查看画布高亮位置，点击确认：")
                             : QStringLiteral("请从下方选择一个处理方案，或输入你的补充要求：");
    // isAskCard is false only when there are no options and free text is off, which would leave
    // nothing to answer with.
    QVariantMap card{{QStringLiteral("role"), QStringLiteral("assistant")},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("body"), body},
                     {QStringLiteral("meta"), tokenMeta},
                     {QStringLiteral("isAskCard"), allowCustom || !options.isEmpty()},
                     {QStringLiteral("askKind"), askKind},
                     {QStringLiteral("hasCanvasTargets"), canvasTargets},
                     {QStringLiteral("multiSelect"), boolAt(json, "multiSelect", false)},
                     {QStringLiteral("allowCustomInput"), allowCustom},
                     {QStringLiteral("customPlaceholder"), textAt(json, "customPlaceholder")},
                     {QStringLiteral("confirmLabel"), textAt(json, "confirmLabel")},
                     {QStringLiteral("options"), options}};
    // Inserted last, so its values replace those of the same keys set above.
    card.insert(unansweredAskState());
    return card;
}

bool scriptUsesForbiddenCall(const QString& code) {
    // The same screen as every other script path, so a name spelled with escapes or a lone
    // surrogate in the reply hides nothing from it either.
    return findForbiddenScriptApi(code);
}

bool isTruncatedFailure(const QString& code, const QString& message) {
    // Upper-casing and substring matching let a code such as "output_truncated" count; the message
    // is searched for the Chinese wording instead.
    const QString upper = code.toUpper();
    return upper.contains(QLatin1String("TRUNCATED")) || upper.contains(QLatin1String("LENGTH")) ||
           message.contains(QStringLiteral("长度截断")) || message.contains(QStringLiteral("截断"));
}

} // namespace tesk::desktop
