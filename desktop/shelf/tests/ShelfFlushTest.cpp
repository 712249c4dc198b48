// The order in which a capsule's set of files reaches the disk, on real files: each flush of a
// folder is watched as the system call it is, and the folder's names are read at that moment.
// A load after a power cut sees the folder as it was at the last flush; the set must then be
// whole, old or new, by the rules the load settles a killed save with.
//
// This is a program of its own: the watch replaces the C library's fsync for the whole process
// (each call is handed on), which the other shelf tests need not share.

#include "shelf/ShelfFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FolderFlush {
    std::string folder;
    std::set<std::string> pending; // the names ending in ".pending" at the flush
};

std::mutex flushesLock;
std::vector<FolderFlush> flushes;

void recordFolderFlush(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return;
    FolderFlush flush{std::string(target, static_cast<size_t>(n)), {}};
    if (DIR* dir = ::opendir(flush.folder.c_str())) {
        static const std::string suffix = ".pending";
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                flush.pending.insert(name);
        }
        ::closedir(dir);
    }
    const std::lock_guard<std::mutex> lock(flushesLock);
    flushes.push_back(std::move(flush));
}

} // namespace

// The C library's fsync, watched: a folder's flush is recorded before it is handed on.
extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) recordFolderFlush(fd);
    return real(fd);
}

namespace tesk::desktop {
namespace {

using Names = std::set<std::string>;

// The pending names of each flush of `folder` since the last call, in order.
std::vector<Names> takeFlushesOf(const QString& folder) {
    const std::string wanted = QFile::encodeName(QFileInfo(folder).canonicalFilePath()).toStdString();
    const std::lock_guard<std::mutex> lock(flushesLock);
    std::vector<Names> out;
    for (const FolderFlush& f : flushes)
        if (f.folder == wanted) out.push_back(f.pending);
    flushes.clear();
    return out;
}

// Whether `expected` appears in `seen` in its order, other flushes between them allowed.
bool inOrder(const std::vector<Names>& seen, const std::vector<Names>& expected) {
    size_t at = 0;
    for (const Names& s : seen)
        if (at < expected.size() && s == expected[at]) ++at;
    return at == expected.size();
}

std::string describe(const std::vector<Names>& flushesSeen) {
    std::string out;
    for (const Names& names : flushesSeen) {
        out += "{";
        for (const std::string& n : names)
            out += " " + n;
        out += " } ";
    }
    return out.empty() ? "no flush" : out;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A save of three files over an old set, and a load settling a save that was killed once every
// pending copy was written: the pending copies of the first two are on the disk before the
// manifest's appears, the first two are in their places before the manifest takes its own, and
// the folder is flushed once all are placed.
TEST(ShelfFlush, ASetReachesTheDiskInTheOrderALoadSettlesIt) {
    const QStringList names{"entry.js", "schema.params.json", "manifest.json"};
    const struct {
        const char* name;
        bool killedSave; // the pending copies are there already and a load settles them
        std::vector<Names> expected;
    } cases[] = {
        {"a save",
         false,
         {{"entry.js.pending", "schema.params.json.pending"}, {"manifest.json.pending"}, {}}},
        {"a load settling a killed save", true, {{"manifest.json.pending"}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path();
        for (const QString& n : names)
            write(folder + "/" + n, "old " + n.toUtf8());
        takeFlushesOf(folder);
        if (c.killedSave) {
            for (const QString& n : names)
                write(folder + "/" + n + ".pending", "new " + n.toUtf8());
            takeFlushesOf(folder);
            ASSERT_TRUE(settleFilesTogether(folder, names));
        } else {
            QList<FileInSet> files;
            for (const QString& n : names)
                files.append({folder + "/" + n, "new " + n.toUtf8(), false});
            QStringList failed;
            ASSERT_TRUE(writeFilesTogether(files, &failed));
        }
        const std::vector<Names> seen = takeFlushesOf(folder);
        EXPECT_TRUE(inOrder(seen, c.expected)) << describe(seen);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), Names{}) << "the last flush is of the placed set";
        for (const QString& n : names) {
            QFile f(folder + "/" + n);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "new " + n.toUtf8());
        }
    }
}

} // namespace
} // namespace tesk::desktop
