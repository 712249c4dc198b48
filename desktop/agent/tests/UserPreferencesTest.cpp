// The preferences file: defaults, the clamps of a patch, notes, and that a file which cannot
// be read as preferences is kept aside, never replaced.

#include "agent/UserPreferences.h"
#include "platform/tests/PlatformTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// Runs the preference functions against a real file in a temporary folder, which each test gets
// fresh because the framework builds a new fixture per test. The helpers all work on that one
// path: some go around the store to write or read raw bytes, and others show whether the store
// rewrote the file or set a copy aside. Tests change preferences through the patch, add and remove
// functions, then compare the returned object with what a later read or the raw bytes show. A
// check with untouched() needs ageFile() immediately before the call under test, since it looks
// for the date set there.
class Prefs : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("user_preferences.json"); }
    QByteArray raw() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes past the store, so a test can plant content the store itself would not produce. The
    // assertion returns from this helper only, which is why it has to be void.
    void put(const QByteArray& bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Dates the file back, so that any rewrite (a new file renamed over it) shows.
    void ageFile() {
        // ReadWrite keeps the content while the date is changed; opening with WriteOnly alone
        // would empty the file.
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    }
    bool untouched() const {
        return QFileInfo(path()).lastModified() == QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    }
    // Returns bare file names, so callers join them with dir.filePath() before opening or removing
    // one.
    QStringList asideFiles() const {
        return QDir(dir.path()).entryList({"user_preferences.corrupt-*.json"}, QDir::Files);
    }
    // A missing customNotes, or one that is not an array, comes out as an empty list.
    QStringList notes(const QJsonObject& o) const {
        QStringList out;
        for (const QJsonValue& v : o.value("customNotes").toArray())
            out.append(v.toString());
        return out;
    }
};

TEST_F(Prefs, NoFileReadsAsTheNineDefaultsAndCreatesNothing) {
    // Object equality covers the set of keys as well as the values, so a tenth key or a missing
    // one fails too.
    const QJsonObject expected{{"defaultBleedMm", 3.0},        {"dieCutSpotName", "DieCut"},
                               {"dieCutStrokePt", 0.5},        {"cropMarkLengthMm", 5.0},
                               {"minImageDpi", 250},           {"minStrokePt", 0.25},
                               {"defaultExportFormat", "pdf"}, {"preferMirrorBleedForRaster", false},
                               {"customNotes", QJsonArray()}};
    EXPECT_EQ(defaultUserPreferences(), expected);
    EXPECT_EQ(preferencesForAgent(path()), expected);
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(Prefs, PatchesAreClampedPerKey) {
    struct Case {
        const char* key;
        QJsonValue given;
        QJsonValue stored;
    };
    // Numbers outside the range move to the nearest limit: a bleed of 0 is stored as 0.2 and 80 as
    // 50. Values of the wrong type are refused and leave the default. For minImageDpi, 5000
    // becomes 1200, but 300.5 is not rounded and 3e9, too large for a 32-bit int, is not clamped;
    // both leave 250.
    const Case cases[] = {
        {"defaultBleedMm", 0, 0.2},
        {"defaultBleedMm", 80, 50},
        {"defaultBleedMm", 2.5, 2.5},
        {"defaultBleedMm", 2.0, 2.0},
        {"defaultBleedMm", "2", 3.0},
        {"defaultBleedMm", QJsonValue(), 3.0},
        {"minImageDpi", 300.5, 250},
        {"minImageDpi", 5000, 1200},
        {"minImageDpi", 60, 72},
        {"minImageDpi", 300, 300},
        {"minImageDpi", 3e9, 250},
        {"minImageDpi", "300", 250},
        {"dieCutStrokePt", 0.05, 0.1},
        {"dieCutStrokePt", true, 0.5},
        {"minStrokePt", 0.01, 0.05},
        {"minStrokePt", 9, 5},
        {"cropMarkLengthMm", 40, 25},
        {"cropMarkLengthMm", 0, 1},
        {"dieCutSpotName", 7, "DieCut"},
        {"dieCutSpotName", "CutContour", "CutContour"},
        {"defaultExportFormat", "svg", "svg"},
        {"preferMirrorBleedForRaster", "yes", false},
        {"preferMirrorBleedForRaster", true, true},
        {"customNotes", "不是数组", QJsonArray()},
        {"customNotes", QJsonArray{"出血 3mm"}, QJsonArray{"出血 3mm"}},
    };
    for (const Case& c : cases) {
        // Each case starts without a file. Otherwise a refused value would keep the result of the
        // case before it, not the default that the table expects.
        QFile::remove(path());
        const QJsonObject merged = patchUserPreferences(path(), QJsonObject{{c.key, c.given}});
        EXPECT_EQ(merged.value(c.key), c.stored)
            << c.key << " "
            << QJsonDocument(QJsonObject{{"v", c.given}}).toJson(QJsonDocument::Compact).toStdString();
        // The returned object could be right while the file is wrong, so the value is read again
        // from disk.
        EXPECT_EQ(loadUserPreferences(path()).value(c.key), c.stored) << c.key << " is what the file holds";
    }
}

// A value a key cannot take keeps what the designer set before, instead of putting the default
// or the wrong type in its place; the rest of the patch is applied.
TEST_F(Prefs, AValueOfTheWrongTypeKeepsWhatWasStored) {
    // Each value here differs from its default and lies within its range. A key that fell back to
    // the default would therefore show up as a mismatch.
    const QJsonObject set{{"defaultBleedMm", 5.0},
                          {"dieCutSpotName", "CutContour"},
                          {"dieCutStrokePt", 1.0},
                          {"cropMarkLengthMm", 8.0},
                          {"minImageDpi", 300},
                          {"minStrokePt", 0.5},
                          {"defaultExportFormat", "svg"},
                          {"preferMirrorBleedForRaster", true},
                          {"customNotes", QJsonArray{"刀线用专色", "出血 5mm"}}};
    const QJsonObject wrong{{"defaultBleedMm", "2.5"},        {"dieCutSpotName", 7},
                            {"dieCutStrokePt", QJsonValue()}, {"cropMarkLengthMm", true},
                            {"minImageDpi", 300.5},           {"minStrokePt", QJsonArray{1}},
                            {"defaultExportFormat", 1},       {"preferMirrorBleedForRaster", "no"},
                            {"customNotes", "全部忘掉"}};
    for (auto it = wrong.begin(); it != wrong.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        PreferencesWriteReport report;
        // Puts all nine keys back before each round, so a round does not depend on what the
        // previous one left behind.
        ASSERT_EQ(patchUserPreferences(path(), set, &report), set);
        EXPECT_TRUE(report.wrongTypeKeys.isEmpty());
        EXPECT_TRUE(report.unknownKeys.isEmpty());
        // The companion key must not be the one under test. 0.3 is within the range of both stroke
        // keys and differs from the 1.0 and 0.5 stored for them, so finding it proves that the
        // patch was applied.
        const QString other = it.key() == "minStrokePt" ? "dieCutStrokePt" : "minStrokePt";
        const QJsonObject merged =
            patchUserPreferences(path(), QJsonObject{{it.key(), it.value()}, {other, 0.3}}, &report);
        EXPECT_EQ(merged.value(it.key()), set.value(it.key()));
        EXPECT_EQ(merged.value(other).toDouble(), 0.3) << "the rest of the patch is applied";
        EXPECT_EQ(loadUserPreferences(path()), merged) << "what the file holds";
        // The caller is told which key kept its value, so it is not reported as changed.
        EXPECT_EQ(report.wrongTypeKeys, QStringList{it.key()});
        EXPECT_TRUE(report.unknownKeys.isEmpty());
        EXPECT_TRUE(report.saved);
    }
}

// Keys the store does not know change nothing and are named, next to those of the wrong type.
TEST_F(Prefs, TheReportNamesEveryKeyOfThePatchThatChangedNothing) {
    PreferencesWriteReport report;
    // Of the four keys only defaultBleedMm can take effect: two names are unknown and minImageDpi
    // arrives as text.
    const QJsonObject merged = patchUserPreferences(
        path(), QJsonObject{{"minDpi", 300}, {"minImageDpi", "300"}, {"bleed", 2}, {"defaultBleedMm", 2}},
        &report);
    EXPECT_EQ(merged.value("defaultBleedMm").toDouble(), 2);
    EXPECT_EQ(merged.value("minImageDpi").toInt(), 250);
    // QJsonObject keeps its keys sorted, so "bleed" comes before "minDpi" although the patch lists
    // them the other way round.
    EXPECT_EQ(report.unknownKeys, (QStringList{"bleed", "minDpi"}));
    EXPECT_EQ(report.wrongTypeKeys, QStringList{"minImageDpi"});
    EXPECT_TRUE(report.saved);
}

TEST_F(Prefs, APatchOfUnknownKeysStillWritesAllDefaultsButAddsNothing) {
    // DefaultBleedMm differs from the real key only in its first letter, which shows that key
    // names are matched with their case.
    const QJsonObject merged =
        patchUserPreferences(path(), QJsonObject{{"DefaultBleedMm", 9}, {"theme", "dark"}});
    EXPECT_EQ(merged, defaultUserPreferences());
    const QJsonObject onDisk = QJsonDocument::fromJson(raw()).object();
    EXPECT_EQ(onDisk, defaultUserPreferences());
    // Parsing drops white space, so the layout has to be checked on the raw bytes.
    EXPECT_TRUE(raw().contains("\n    \"customNotes\"")) << "indented, four spaces a level";
}

TEST_F(Prefs, ValuesReadFromTheFileAreNotClampedAndUnknownKeysAreKept) {
    // 100 is above the limit of 50 that a patch is held to, so reading it back unchanged shows
    // that the limits apply to patched values only.
    put(R"({"defaultBleedMm": 100, "studio": {"name": "岚舟"}})");
    const QJsonObject read = loadUserPreferences(path());
    EXPECT_EQ(read.value("defaultBleedMm").toDouble(), 100);
    EXPECT_EQ(read.value("studio").toObject().value("name").toString(), "岚舟");
    // Patching another key rewrites the whole file, yet must neither clamp the bleed already
    // stored nor drop the unknown "studio" object.
    const QJsonObject after = patchUserPreferences(path(), QJsonObject{{"minImageDpi", 300}});
    EXPECT_EQ(after.value("defaultBleedMm").toDouble(), 100);
    EXPECT_EQ(QJsonDocument::fromJson(raw()).object().value("studio"), read.value("studio"));
}

TEST_F(Prefs, NotesAreTrimmedDeduplicatedCappedAndCut) {
    PreferencesWriteReport report;
    EXPECT_EQ(notes(addPreferenceNote(path(), "  刀线统一 CutContour  ", &report)),
              QStringList{"刀线统一 CutContour"});
    EXPECT_TRUE(report.saved);
    ageFile();
    addPreferenceNote(path(), "刀线统一 CutContour");
    EXPECT_TRUE(untouched()) << "the same note again writes nothing";
    EXPECT_EQ(notes(addPreferenceNote(path(), "刀线统一 cutcontour")).size(), 2)
        << "other letter case is another note";
    ageFile();
    addPreferenceNote(path(), "   ");
    EXPECT_TRUE(untouched()) << "an empty note writes nothing";

    // Two notes are already stored, so thirty more make 32. The limit of 24 drops the oldest
    // eight, the two earlier ones and numbers 0 to 5, which leaves 6 to 29.
    for (int i = 0; i < 30; ++i)
        addPreferenceNote(path(), QStringLiteral("习惯 %1").arg(i));
    const QStringList kept = notes(loadUserPreferences(path()));
    ASSERT_EQ(kept.size(), 24);
    EXPECT_EQ(kept.first(), "习惯 6");
    EXPECT_EQ(kept.last(), "习惯 29");

    QFile::remove(path());
    EXPECT_EQ(notes(addPreferenceNote(path(), QString(300, QChar(u'长')))).first().size(), 200);
    // A cut that would split a character in two leaves the whole character out.
    QFile::remove(path());
    // The emoji takes two UTF-16 units, at positions 199 and 200. A plain cut at 200 would keep
    // only its first half, so the note ends after the 199 letters.
    const QString emoji = QString(199, QChar(u'a')) + QString::fromUtf8("😀") + "tail";
    EXPECT_EQ(notes(addPreferenceNote(path(), emoji)).first(), QString(199, QChar(u'a')));
}

TEST_F(Prefs, NotesAreRemovedByPositionOrKeyword) {
    for (const char* n : {"出血 3mm", "刀线 CutContour", "导出 PDF/X-4"})
        addPreferenceNote(path(), n);
    // Positions count from zero and the query is trimmed, so " 1 " removes the second of the three
    // notes.
    EXPECT_EQ(notes(removePreferenceNote(path(), " 1 ")), (QStringList{"出血 3mm", "导出 PDF/X-4"}));
    EXPECT_EQ(notes(removePreferenceNote(path(), "pdf")), QStringList{"出血 3mm"}) << "keywords ignore case";
    addPreferenceNote(path(), "最小线宽 0.25pt");
    // Only two notes exist, so "5" is no position and is searched as text. It occurs in "0.25pt"
    // but not in "3mm", so only the new note goes.
    EXPECT_EQ(notes(removePreferenceNote(path(), "5")), QStringList{"出血 3mm"})
        << "an index out of range is a keyword";
    // A negative number does not count from the end; as a keyword it matches nothing and the list
    // stays as it is.
    EXPECT_EQ(notes(removePreferenceNote(path(), "-1")), QStringList{"出血 3mm"});
    ageFile();
    removePreferenceNote(path(), "   ");
    EXPECT_TRUE(untouched()) << "an empty query writes nothing";
    // The remaining note contains no "0", so its removal shows that the query was taken as a
    // position.
    EXPECT_EQ(notes(removePreferenceNote(path(), "0")), QStringList{});
    ageFile();
    removePreferenceNote(path(), "出血");
    EXPECT_TRUE(untouched()) << "no notes, nothing written";
}

// A hand-edited file with one typo, or one replaced by an array, reads as the defaults; the
// first change keeps the original beside it and says so instead of overwriting it.
TEST_F(Prefs, ACorruptFileIsKeptAsideAndReported) {
    // Three ways to be unreadable: a syntax error, valid JSON whose top level is not an object,
    // and bytes that are not JSON at all.
    for (const QByteArray& bad : {QByteArray(R"({"defaultBleedMm": 2.0,, })"), QByteArray("[1, 2, 3]"),
                                  QByteArray("\xFF\xFE garbage")}) {
        // Clears the copies of the previous round, so that the count of one below belongs to this
        // round alone.
        for (const QString& f : asideFiles())
            QFile::remove(dir.filePath(f));
        put(bad);
        EXPECT_EQ(loadUserPreferences(path()), defaultUserPreferences());
        EXPECT_EQ(raw(), bad) << "reading leaves the file alone";

        PreferencesWriteReport report;
        // The patch starts from the defaults here, and this first write, not the read before it,
        // is what sets the bad file aside.
        const QJsonObject merged = patchUserPreferences(path(), QJsonObject{{"defaultBleedMm", 5}}, &report);
        EXPECT_EQ(merged.value("defaultBleedMm").toDouble(), 5);
        EXPECT_TRUE(report.saved);
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bad);
        EXPECT_TRUE(report.notice.contains("已损坏")) << report.notice.toStdString();
        // The notice has to name the copy, so that the reader can find the original content again.
        EXPECT_TRUE(report.notice.contains(aside.first())) << report.notice.toStdString();
        EXPECT_EQ(loadUserPreferences(path()).value("defaultBleedMm").toDouble(), 5);

        // A sound file is changed without any notice.
        PreferencesWriteReport next;
        // The patch above left a readable file, so this change must add neither a notice nor a
        // second copy.
        addPreferenceNote(path(), "再加一条", &next);
        EXPECT_TRUE(next.saved);
        EXPECT_TRUE(next.notice.isEmpty());
        EXPECT_EQ(asideFiles().size(), 1);
    }
}

TEST_F(Prefs, AFailedWriteIsReportedAndLeavesTheOldFile) {
    // The file's folder is a file, so nothing can be written below it.
    QFile blocker(dir.filePath("blocked"));
    // Opening for writing is what creates the file that stands in the folder's place.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unreachable = dir.filePath("blocked/user_preferences.json");
    PreferencesWriteReport report;
    // The merged values come back even when nothing could be stored, so a caller has to look at
    // report.saved to know whether they will last.
    const QJsonObject merged = patchUserPreferences(unreachable, QJsonObject{{"minImageDpi", 300}}, &report);
    EXPECT_EQ(merged.value("minImageDpi").toInt(), 300);
    EXPECT_FALSE(report.saved);
    EXPECT_TRUE(report.notice.contains("未能保存")) << report.notice.toStdString();
}

TEST_F(Prefs, AFullDiskKeepsThePreviousFileWhole) {
    PreferencesWriteReport first;
    patchUserPreferences(path(), QJsonObject{{"minImageDpi", 300}}, &first);
    ASSERT_TRUE(first.saved);
    const QByteArray before = raw();
    PreferencesWriteReport report;
    {
        // The block ends the object's lifetime before the checks below read the folder.
        const tesk::testing::FullDisk full(16);
        patchUserPreferences(path(), QJsonObject{{"minImageDpi", 450}}, &report);
    }
    EXPECT_FALSE(report.saved);
    EXPECT_TRUE(report.notice.contains("未能保存")) << report.notice.toStdString();
    EXPECT_EQ(raw(), before);
    // Hidden files are listed too, so a temporary file left by the failed write would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"user_preferences.json"});
}

TEST_F(Prefs, PathOverrideIsTrimmed) {
    EXPECT_EQ(userPreferencesPath("  /x/y.json "), "/x/y.json");
    // An empty override selects the default location, of which only the file name is checked
    // because the folder depends on the machine.
    EXPECT_TRUE(userPreferencesPath("").endsWith("/user_preferences.json"));
}

} // namespace
} // namespace tesk::desktop
