// A process saving the shelf in a loop is killed with SIGKILL at random moments; after each kill
// the library loads without complaint and every file is a whole file, old or new.

#include "ShelfTestSupport.h"

#include "shelf/ShelfFiles.h"

#include <QDirIterator>

#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace tesk::desktop::testing {
namespace {

// Starts the save loop on root; returns its pid once it printed "ready", or -1.
pid_t startSaveLoop(const QString& root) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const QByteArray program = QByteArray(TESK_SHELF_SAVE_LOOP);
        const QByteArray arg = root.toLocal8Bit();
        ::execl(program.constData(), program.constData(), arg.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char buf[16] = {};
    const ssize_t n = ::read(out[0], buf, sizeof buf - 1); // blocks until the child says ready
    ::close(out[0]);
    if (n <= 0 || QByteArray(buf).trimmed() != "ready") {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

class ShelfKill : public ShelfTest {};

TEST_F(ShelfKill, EveryFileIsWholeAfterEachKill) {
    std::mt19937 random(20261226);
    std::uniform_int_distribution<int> delayUs(0, 40000);
    int previousGen = -1;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const pid_t pid = startSaveLoop(root_);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));

        // Every JSON file parses and every script ends with its marker.
        QDirIterator it(root_, {"*.json", "*.js"}, QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QString p = it.next();
            ++files;
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << p.toStdString();
            const QByteArray bytes = f.readAll();
            if (p.endsWith(".js")) {
                EXPECT_TRUE(bytes.startsWith("// gen ") && bytes.endsWith("// end")) << p.toStdString();
            } else {
                QJsonParseError e{};
                QJsonDocument::fromJson(bytes, &e);
                EXPECT_EQ(e.error, QJsonParseError::NoError) << p.toStdString();
            }
        }
        EXPECT_GT(files, 10);

        ShelfStore store(root_);
        store.setBuiltinCatalogue({});
        store.initialize();
        EXPECT_TRUE(store.takeNotices().isEmpty());
        for (int i = 0; i < 5; ++i) {
            const CapsuleManifest c = store.capsuleById(QStringLiteral("cap-loop-%1").arg(i));
            ASSERT_FALSE(c.isEmpty()) << i;
            EXPECT_TRUE(c.value("code").toString().endsWith("// end"));
            EXPECT_EQ(store.loadCapsuleChat(c.value("id").toString()).size() % 20, 0);
        }
        EXPECT_TRUE(store.takeNotices().isEmpty());
        // The loop made progress across rounds: the group name carries the generation.
        const QString name = store.groups().last().name;
        previousGen = std::max(previousGen, name.section(' ', 1).toInt());
    }
    EXPECT_GT(previousGen, 0);
}

} // namespace
} // namespace tesk::desktop::testing
