#pragma once
// The times a capsule's menu shows: when it was made (or converted from a script) and when it
// last changed, in the designer's local time.

#include <QString>
#include <QVariantMap>

namespace tesk::desktop {

// {primary, secondary, hasAny}: "更新 …" over "创建 …" when the capsule changed more than five
// seconds after it was made, else only the one time there is ("创建 …" first); all empty when
// neither time reads as an ISO date. `createdAt` stands in for `convertedAt` unless blank.
QVariantMap capsuleTimeInfo(const QVariantMap& capsule);

} // namespace tesk::desktop
