// Setting a file aside on real files: where it goes, what it keeps, and that an earlier one set
// aside is never replaced by the next.

#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// Opening for writing truncates, so writing the same path again replaces its content. The file is
// closed when f goes out of scope, before the caller moves on.
bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(SaveFile, AFileSetAsideKeepsItsBytesBesideUnderItsCorruptName) {
    struct Case {
        const char* name;
        const char* pattern;
    };
    // The mark goes before the last suffix only: user.prefs.json becomes user.prefs.corrupt-, the
    // time, then .json. A name without a suffix gets it at the end. The optional number leaves
    // room for a name already taken in that second.
    const Case cases[] = {
        {"history.json", R"(^history\.corrupt-\d{8}-\d{6}(-\d+)?\.json$)"},
        {"user.prefs.json", R"(^user\.prefs\.corrupt-\d{8}-\d{6}(-\d+)?\.json$)"},
        {"notes", R"(^notes\.corrupt-\d{8}-\d{6}(-\d+)?$)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QString::fromLatin1(k.name));
        ASSERT_TRUE(write(path, "[{\"id\":\"j1\""));
        const QString aside = setFileAside(path);
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path));
        // The file must stay in its own folder.
        EXPECT_EQ(QFileInfo(aside).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        EXPECT_TRUE(
            QRegularExpression(QString::fromLatin1(k.pattern)).match(QFileInfo(aside).fileName()).hasMatch())
            << aside.toStdString();
        EXPECT_EQ(read(aside), QByteArray("[{\"id\":\"j1\""));
    }
}

TEST(SaveFile, EachFileSetAsideInTurnKeepsItsOwnName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("history.json"));
    QSet<QString> asides;
    // The rounds normally fall within the same second, so the time alone would not tell the names
    // apart.
    for (int i = 0; i < 3; ++i) {
        const QByteArray bytes = QByteArray("broken ") + QByteArray::number(i);
        ASSERT_TRUE(write(path, bytes));
        const QString aside = setFileAside(path);
        ASSERT_FALSE(aside.isEmpty()) << i;
        EXPECT_EQ(read(aside), bytes);
        asides.insert(aside);
    }
    ASSERT_EQ(asides.size(), 3);
    // Read again after the last round, because a later file could have replaced an earlier one
    // after its first check.
    for (const QString& a : std::as_const(asides))
        EXPECT_TRUE(read(a).startsWith("broken ")) << a.toStdString();
    // Three files in all: the three set aside, with nothing left at the original path.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(SaveFile, AMissingFileIsNotSetAside) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(setFileAside(dir.filePath(QStringLiteral("history.json"))), QString());
    // The refusal must not create a file either.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace tesk::desktop
