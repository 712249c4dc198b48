// The times a capsule's menu shows, from the texts its record stores.

#include "shelf/CapsuleTimes.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tesk::desktop::testing {
namespace {

// The local text of a UTC moment, reached another way than the code under test.
QString local(int y, int mo, int d, int h, int mi, int s) {
    // The fields are read as UTC and then shifted to the zone of the machine, so the expected
    // texts hold wherever the test runs: 8:00:00 becomes 16:00:00 at UTC+8.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::UTC)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A gap of 5.000 s leaves only the making, while 5.001 s puts the update first and the making
// second. The gap counts in both directions, so an update 10 s before the making is named too.
// When only one time can be read, it takes the primary text alone.
TEST(CapsuleTimesTest, NamesTheUpdateOnlyWhenItCameMoreThanFiveSecondsAfterTheMaking) {
    const QString made = local(2026, 3, 1, 8, 0, 0);
    // Written out rather than built with local(), because a stored text without an offset is
    // already local time and must come back unshifted.
    const QString naiveLocal = QStringLiteral("2026-03-01 09:30:00");
    struct Case {
        const char* name;
        QVariantMap record;
        // An empty text also matches a key the result does not hold, since a missing value
        // converts to an empty string.
        QString primary, secondary;
    } cases[] = {
        {"five seconds later is the same moment",
         {{"createdAt", "2026-03-01T08:00:00.000Z"}, {"updatedAt", "2026-03-01T08:00:05.000Z"}},
         "创建 " + made,
         ""},
        {"a millisecond more is an update",
         {{"createdAt", "2026-03-01T08:00:00.000Z"}, {"updatedAt", "2026-03-01T08:00:05.001Z"}},
         "更新 " + local(2026, 3, 1, 8, 0, 5),
         "创建 " + made},
        {"an update before the making counts the same way",
         {{"createdAt", "2026-03-01T08:00:10Z"}, {"updatedAt", "2026-03-01T08:00:00Z"}},
         "更新 " + made,
         "创建 " + local(2026, 3, 1, 8, 0, 10)},
        {"an offset is honoured", {{"createdAt", "2026-03-01T16:00:00+08:00"}}, "创建 " + made, ""},
        {"a blank making falls back to the conversion",
         {{"createdAt", "  "}, {"convertedAt", "2026-03-02T09:10:11Z"}},
         "创建 " + local(2026, 3, 2, 9, 10, 11),
         ""},
        {"a made time wins over the conversion",
         {{"createdAt", "2026-03-01T08:00:00Z"}, {"convertedAt", "2026-03-02T09:10:11Z"}},
         "创建 " + made,
         ""},
        {"an update alone, padded with blanks",
         {{"updatedAt", " 2026-03-02T09:10:11Z "}},
         "更新 " + local(2026, 3, 2, 9, 10, 11),
         ""},
        {"a date alone is midnight UTC",
         {{"createdAt", "2026-03-01"}},
         "创建 " + local(2026, 3, 1, 0, 0, 0),
         ""},
        {"no offset is local time", {{"createdAt", "2026-03-01T09:30:00"}}, "创建 " + naiveLocal, ""},
        {"text that is no time", {{"createdAt", "不是时间"}, {"updatedAt", "昨天"}}, "", ""},
        {"an unreadable making leaves the update",
         {{"createdAt", "x"}, {"updatedAt", "2026-03-01T08:00:00Z"}},
         "更新 " + made,
         ""},
        {"nothing at all", {}, "", ""},
    };
    for (const Case& k : cases) {
        // Names the row in a failure message; the EXPECT checks let the remaining rows run after
        // one fails.
        SCOPED_TRACE(k.name);
        const QVariantMap info = capsuleTimeInfo(k.record);
        EXPECT_EQ(info.value("primary").toString(), k.primary);
        EXPECT_EQ(info.value("secondary").toString(), k.secondary);
        // The flag follows the primary text alone, as no row expects a secondary without a
        // primary.
        EXPECT_EQ(info.value("hasAny").toBool(), !k.primary.isEmpty());
    }
}

} // namespace
} // namespace tesk::desktop::testing
