/*
 * Turns a capsule's stored time texts into the lines its menu shows: each text is parsed to epoch
 * milliseconds, the two are compared, and the result is formatted as local time.
 */
#include "CapsuleTimes.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <optional>

namespace tesk::desktop {

namespace {

// Milliseconds since the epoch of an ISO text, as the stored records write them: with an
// offset or "Z", without one (local time), or a date alone (midnight UTC).
std::optional<qint64> parseTime(const QVariant& value) {
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Ten characters can only be a bare date, which is pinned to midnight UTC here; QDateTime
    // would read it as local midnight.
    const QDate day = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
    const QDateTime at = day.isValid() ? QDateTime(day, QTime(0, 0), QTimeZone::UTC)
                                       : QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at.toMSecsSinceEpoch();
}

QString localText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// hasAny looks at primary alone, so a secondary line must never be passed without one.
QVariantMap info(const QString& primary, const QString& secondary) {
    return {{QStringLiteral("primary"), primary},
            {QStringLiteral("secondary"), secondary},
            {QStringLiteral("hasAny"), !primary.isEmpty()}};
}

} // namespace

QVariantMap capsuleTimeInfo(const QVariantMap& capsule) {
    // Only a blank createdAt gives way to convertedAt; one that is filled but unreadable counts as
    // no creation time.
    const QVariant createdText = capsule.value(QStringLiteral("createdAt")).toString().trimmed().isEmpty()
                                     ? capsule.value(QStringLiteral("convertedAt"))
                                     : capsule.value(QStringLiteral("createdAt"));
    const std::optional<qint64> created = parseTime(createdText);
    const std::optional<qint64> updated = parseTime(capsule.value(QStringLiteral("updatedAt")));
    // The gap counts in either direction, and exactly 5000 ms still shows the creation time alone.
    if (created && updated && std::llabs(*updated - *created) > 5000)
        return info(QStringLiteral("更新 ") + localText(*updated),
                    QStringLiteral("创建 ") + localText(*created));
    if (created) return info(QStringLiteral("创建 ") + localText(*created), QString());
    if (updated) return info(QStringLiteral("更新 ") + localText(*updated), QString());
    return info(QString(), QString());
}

} // namespace tesk::desktop
