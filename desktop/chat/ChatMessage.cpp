#include "chat/ChatMessage.h"

#include <QDateTime>

#include <array>

namespace tesk::desktop {

QString chatTimestampNow() {
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
}

QString formatTokenCount(int count) {
    if (count < 1) return {};
    if (count <= 999) return QStringLiteral("%1 tok").arg(count);
    if (count <= 999999) return QStringLiteral("%1k tok").arg(count / 1000.0, 0, 'f', 1);
    return QStringLiteral("%1M tok").arg(count / 1000000.0, 0, 'f', 2);
}

// Looked up in place: the feed asks this of every message of a thread each time the thread
// changes, and copying each value out of the map costs more than the test itself.
bool isExecutionRecord(const QVariantMap& message) {
    static const QString logKey = QStringLiteral("isExecutionLog");
    static const QString roleKey = QStringLiteral("role");
    static const QString metaKey = QStringLiteral("meta");
    static const QString offlineRun = QStringLiteral("离线原生执行");
    const auto end = message.cend();
    const auto log = message.constFind(logKey);
    if (log != end && log->toBool()) return true;
    const auto role = message.constFind(roleKey);
    if (role != end && role->toString() == QLatin1String("system")) return true;
    const auto meta = message.constFind(metaKey);
    return meta != end && meta->toString().contains(offlineRun);
}

bool isAskCardMessage(const QVariantMap& message) {
    return message.value(QStringLiteral("isAskCard")).toBool() ||
           !message.value(QStringLiteral("options")).toList().isEmpty();
}

QVariantMap makeUserPromptMessage(const QString& trimmedPrompt, const QString& imageDataUrl) {
    QVariantMap m;
    m.insert(QStringLiteral("role"), QStringLiteral("user"));
    m.insert(QStringLiteral("title"), QStringLiteral("我"));
    m.insert(QStringLiteral("body"),
             imageDataUrl.isEmpty() ? trimmedPrompt : trimmedPrompt + kImageAttachedNote);
    m.insert(QStringLiteral("image"), imageDataUrl);
    m.insert(QStringLiteral("canSolidify"), false);
    return m;
}

QVariantMap makeNoticeMessage(const QString& role, const QString& title, const QString& body) {
    return {{QStringLiteral("role"), role},
            {QStringLiteral("title"), title},
            {QStringLiteral("body"), body},
            {QStringLiteral("canSolidify"), false}};
}

QVariantMap unansweredAskState() {
    return {{QStringLiteral("resolved"), false},
            {QStringLiteral("cancelled"), false},
            {QStringLiteral("selectedOptionIndex"), -1},
            {QStringLiteral("selectedOptionIndices"), QVariantList()},
            {QStringLiteral("canSolidify"), false}};
}

QVariantMap makeOpenChoiceCard(const QString& title, const QString& body, const QString& askKind,
                               bool hasCanvasTargets, const QString& customPlaceholder,
                               const QVariantList& options) {
    QVariantMap card{{QStringLiteral("role"), QStringLiteral("assistant")},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("body"), body},
                     {QStringLiteral("isAskCard"), true},
                     {QStringLiteral("askKind"), askKind},
                     {QStringLiteral("hasCanvasTargets"), hasCanvasTargets},
                     {QStringLiteral("multiSelect"), false},
                     {QStringLiteral("allowCustomInput"), true},
                     {QStringLiteral("customPlaceholder"), customPlaceholder},
                     {QStringLiteral("options"), options}};
    card.insert(unansweredAskState());
    return card;
}

QString defaultOptionBadge(int position) {
    static const std::array<QString, 5> badges{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                               QStringLiteral("D"), QStringLiteral("E")};
    return badges[static_cast<std::size_t>(((position % 5) + 5) % 5)];
}

QString defaultOptionAccent(int position) {
    static const std::array<QString, 5> accents{QStringLiteral("#2563EB"), QStringLiteral("#E11D48"),
                                                QStringLiteral("#0D9488"), QStringLiteral("#D97706"),
                                                QStringLiteral("#7C3AED")};
    return accents[static_cast<std::size_t>(((position % 5) + 5) % 5)];
}

} // namespace tesk::desktop
