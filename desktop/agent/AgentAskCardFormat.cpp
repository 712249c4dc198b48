/*
 * Turns the JSON of an assistant question into card content, that content into a chat message map,
 * and the options into a drawing spec for boxes on the canvas. readAskCardContent is where missing
 * or wrongly typed fields get their defaults, so askCardMessage copies its result without checking
 * it again. The option maps it builds are also the input askCardHighlightSpec expects, with the
 * same keys for target, badge, label and accentColor. One test of what counts as a canvas target
 * serves both reading and drawing, though drawing asks for more: a complete box. No state is kept
 * between calls.
 */
#include "agent/AgentAskCardFormat.h"

#include "chat/ChatMessage.h"
#include "platform/TextCut.h"

#include <QJsonValue>

namespace tesk::desktop {

namespace {

// Indexed by option position modulo 5, in step with kAccents, so a sixth option gets "A" and the
// first colour again. Both arrays must keep at least five entries.
const QString kBadges[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                           QStringLiteral("E")};
const QString kAccents[] = {QStringLiteral("#2563EB"), QStringLiteral("#E11D48"), QStringLiteral("#0D9488"),
                            QStringLiteral("#D97706"), QStringLiteral("#7C3AED")};

// A value that is not a JSON string reads as empty, so a number never becomes text.
QString stringOf(const QJsonObject& o, QLatin1String key) {
    return o.value(key).toString();
}

// Only a real JSON boolean counts: the text "true" or the number 1 yields the fallback.
bool boolOr(const QJsonObject& o, QLatin1String key, bool fallback) {
    const QJsonValue v = o.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

// Edges may sit in a nested boundsMm map or directly in the target; the nested map wins when both
// exist.
QVariantMap boxOf(const QVariantMap& target) {
    if (target.contains(QStringLiteral("boundsMm"))) return target.value(QStringLiteral("boundsMm")).toMap();
    return target;
}

} // namespace

// A loose test: leftMm alone is enough, and the other edges are not looked at.
bool isCanvasTarget(const QVariantMap& target) {
    return !target.isEmpty() &&
           (target.contains(QStringLiteral("boundsMm")) || target.contains(QStringLiteral("leftMm")));
}

AskCardContent readAskCardContent(const QJsonObject& source) {
    AskCardContent card;
    const QJsonArray options = source.value(QLatin1String("options")).toArray();
    for (qsizetype n = 0; n < options.size(); ++n) {
        const QJsonObject element = options.at(n).toObject();
        const QString label = stringOf(element, QLatin1String("label")).trimmed();
        if (label.isEmpty()) continue; // dropped, but its position still counts for the defaults
        const QJsonValue id = element.value(QLatin1String("id"));
        const QJsonValue badge = element.value(QLatin1String("badge"));
        const QJsonValue accent = element.value(QLatin1String("accentColor"));
        const QVariantMap target = element.value(QLatin1String("target")).toObject().toVariantMap();
        // Reached only for options that are kept, so a target on an option without a label does
        // not make this a canvas question.
        if (isCanvasTarget(target)) card.hasCanvasTargets = true;
        QVariantMap option;
        // With an unlabelled first entry, the second still becomes opt_2 with badge B. A string id
        // is taken as it is, even when empty or a duplicate.
        option.insert(QStringLiteral("id"),
                      id.isString() ? id.toString() : QStringLiteral("opt_%1").arg(n + 1));
        option.insert(QStringLiteral("label"), label);
        option.insert(QStringLiteral("description"),
                      stringOf(element, QLatin1String("description")).trimmed());
        option.insert(QStringLiteral("badge"), badge.isString() ? badge.toString() : kBadges[n % 5]);
        option.insert(QStringLiteral("accentColor"), accent.isString() ? accent.toString() : kAccents[n % 5]);
        option.insert(QStringLiteral("target"), target);
        option.insert(QStringLiteral("replyPrompt"),
                      stringOf(element, QLatin1String("replyPrompt")).trimmed());
        card.options.append(option);
    }
    card.askKind = stringOf(source, QLatin1String("askKind")).trimmed().toLower();
    if (card.askKind.isEmpty())
        card.askKind = card.hasCanvasTargets ? QStringLiteral("canvas_target") : QStringLiteral("choice");
    card.multiSelect = boolOr(source, QLatin1String("multiSelect"), false);
    // Must follow the loop, since the default depends on whether any kept option points at the
    // canvas.
    card.allowCustomInput = boolOr(source, QLatin1String("allowCustomInput"), !card.hasCanvasTargets);
    card.customPlaceholder = stringOf(source, QLatin1String("customPlaceholder")).trimmed();
    card.confirmLabel = stringOf(source, QLatin1String("confirmLabel")).trimmed();
    return card;
}

QVariantMap askCardMessage(const AskCardContent& content, const QString& title, const QString& body,
                           const QString& meta, const QVariantList& loopSteps) {
    QVariantMap m;
    m.insert(QStringLiteral("role"), QStringLiteral("assistant"));
    m.insert(QStringLiteral("title"), title);
    m.insert(QStringLiteral("body"), body);
    m.insert(QStringLiteral("meta"), meta);
    m.insert(QStringLiteral("loopSteps"), loopSteps);
    // False only when there are no options and custom input is off. An empty source still gives a
    // card, because custom input then defaults to on.
    m.insert(QStringLiteral("isAskCard"), !content.options.isEmpty() || content.allowCustomInput);
    m.insert(QStringLiteral("askKind"), content.askKind);
    m.insert(QStringLiteral("hasCanvasTargets"), content.hasCanvasTargets);
    m.insert(QStringLiteral("multiSelect"), content.multiSelect);
    m.insert(QStringLiteral("allowCustomInput"), content.allowCustomInput);
    m.insert(QStringLiteral("customPlaceholder"), content.customPlaceholder);
    m.insert(QStringLiteral("confirmLabel"), content.confirmLabel);
    m.insert(QStringLiteral("options"), content.options);
    // Merges a whole map; coming last, its values replace any set above under the same key.
    m.insert(unansweredAskState());
    return m;
}

QJsonObject askCardHighlightSpec(const QVariantList& options) {
    static const QString keys[] = {QStringLiteral("leftMm"), QStringLiteral("topMm"),
                                   QStringLiteral("rightMm"), QStringLiteral("bottomMm")};
    QJsonArray items;
    for (const QVariant& v : options) {
        const QVariantMap option = v.toMap();
        const QVariantMap target = option.value(QStringLiteral("target")).toMap();
        if (!isCanvasTarget(target)) continue;
        const QVariantMap box = boxOf(target);
        // All four edges must be present, so a target with only leftMm passes the test above but
        // is not drawn.
        bool drawable = true;
        for (const QString& k : keys)
            drawable = drawable && box.contains(k);
        if (!drawable) continue;
        const QString badge = option.value(QStringLiteral("badge")).toString().trimmed();
        const QString label = option.value(QStringLiteral("label")).toString();
        QJsonObject item;
        item.insert(QStringLiteral("type"), QStringLiteral("highlightBox"));
        item.insert(QStringLiteral("coordSpace"), QStringLiteral("artMm"));
        // A variant's own conversion: numeric text converts, anything else is 0.
        item.insert(QStringLiteral("left"), box.value(keys[0]).toDouble());
        item.insert(QStringLiteral("top"), box.value(keys[1]).toDouble());
        item.insert(QStringLiteral("right"), box.value(keys[2]).toDouble());
        item.insert(QStringLiteral("bottom"), box.value(keys[3]).toDouble());
        item.insert(QStringLiteral("color"), option.value(QStringLiteral("accentColor")).toString());
        // Badge "B" and label "Red" give "B: Red". Only a label behind a badge is shortened;
        // without one it goes in whole.
        item.insert(QStringLiteral("label"),
                    badge.isEmpty() ? label : QStringLiteral("%1: %2").arg(badge, leftCharacters(label, 24)));
        items.append(item);
    }
    // An empty object, not a visible spec without items, tells the caller there is nothing to
    // draw.
    if (items.isEmpty()) return {};
    return QJsonObject{{QStringLiteral("visible"), true},
                       {QStringLiteral("antiAlias"), true},
                       {QStringLiteral("items"), items}};
}

} // namespace tesk::desktop
