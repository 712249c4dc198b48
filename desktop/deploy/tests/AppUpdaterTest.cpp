// The updater against real manifest and installer files: what a check finds, what a download
// keeps, and that no installer is kept or started unless its digest and length are the release's.

#include "deploy/AppUpdater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

#include <functional>
#include <sys/resource.h>

namespace tesk::desktop {
namespace {

// Gives each test a folder of its own with the installer, the manifest and the updater's data
// folder, and points the updater at them through environment variables. A test calls manifest()
// before it checks for updates. The variables belong to the whole process, so TearDown clears them
// for the next test.
class UpdaterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // 17 bytes of script and 200000 of filler, 200017 in all: more than the 64 KiB file limit that
    // one test sets. Tests that need an installer that really runs replace these bytes.
    QByteArray installer = QByteArray("#!/bin/sh\nexit 0\n") + QByteArray(200000, '#');

    void SetUp() override {
        qputenv("TESK_DATA_DIR", dir.filePath(QStringLiteral("data")).toUtf8());
        writeFile(QStringLiteral("setup.exe"), installer);
    }
    void TearDown() override {
        qunsetenv("TESK_DATA_DIR");
        qunsetenv("TESK_UPDATE_MANIFEST_URL");
    }
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A manifest naming the installer; fields given override the sound ones.
    void manifest(const QJsonObject& overrides) {
        // Digest and length are taken from the installer's bytes at this moment, so a test that
        // swaps the installer has to do it before calling.
        QJsonObject release{
            {QStringLiteral("version"), QStringLiteral("0.9.5")},
            {QStringLiteral("installerUrl"),
             QUrl::fromLocalFile(dir.filePath(QStringLiteral("setup.exe"))).toString()},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())},
            {QStringLiteral("sizeBytes"), static_cast<double>(installer.size())},
        };
        for (auto it = overrides.begin(); it != overrides.end(); ++it) {
            // A null override takes the field out of the manifest instead of writing a JSON null;
            // that is how the tests leave out the digest or the length.
            if (it.value().isNull())
                release.remove(it.key());
            else
                release.insert(it.key(), it.value());
        }
        writeFile(QStringLiteral("manifest.json"),
                  QJsonDocument(QJsonObject{{QStringLiteral("release"), release}}).toJson());
        // With the manifest a local file, checkForUpdates has its finding when it returns, so the
        // tests read it without running an event loop.
        qputenv("TESK_UPDATE_MANIFEST_URL", dir.filePath(QStringLiteral("manifest.json")).toUtf8());
    }
    // Returns once the download has ended or after 30 seconds, whichever comes first, so a caller
    // that must know which one asks downloading() again.
    static void waitDownload(AppUpdater& u) {
        QEventLoop loop;
        QObject::connect(&u, &AppUpdater::stateChanged, &loop, [&] {
            if (!u.downloading()) loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        // A download that ended inside startDownload sends no further signal; entering the loop
        // then would sit out the whole limit.
        if (u.downloading()) loop.exec();
    }
    QStringList updateFiles() const {
        return QDir(dir.filePath(QStringLiteral("data/updates"))).entryList(QDir::Files);
    }
};

TEST_F(UpdaterTest, AVerifiedDownloadIsKeptAndReusedAndAnAlteredOneDeleted) {
    manifest({});
    {
        // The manifest file answers this check, so nothing has to listen at this address.
        AppUpdater u(QStringLiteral("http://127.0.0.1:9/"));
        u.checkForUpdates(false);
        ASSERT_TRUE(u.updateAvailable());
        EXPECT_EQ(u.statusText(), QStringLiteral("发现新版本 v0.9.5"));
        u.startDownload();
        waitDownload(u);
        EXPECT_TRUE(u.downloadedReady()) << u.statusText().toStdString();
        EXPECT_EQ(u.statusText(), QStringLiteral("v0.9.5 下载并校验完成，点击「立即安装并重启」完成升级"));
        EXPECT_EQ(updateFiles(), QStringList{QStringLiteral("TESK-Setup-0.9.5-win-x64.exe")});
    }
    {
        // A new updater has no memory of the download. It finds the stored installer by itself and
        // has it ready without startDownload.
        AppUpdater u{QString()};
        u.checkForUpdates(true);
        EXPECT_TRUE(u.downloadedReady());
        EXPECT_EQ(u.statusText(), QStringLiteral("新版本 v0.9.5 已下载就绪，点击即可安装"));
    }
    QFile stored(dir.filePath(QStringLiteral("data/updates/TESK-Setup-0.9.5-win-x64.exe")));
    // Appending keeps the sound bytes in front and adds 8, so the file grows from 200017 to 200025
    // bytes and neither its length nor its digest matches any more.
    ASSERT_TRUE(stored.open(QIODevice::Append));
    stored.write("tampered");
    stored.close();
    AppUpdater u{QString()};
    u.checkForUpdates(true);
    EXPECT_FALSE(u.downloadedReady());
    // The check itself deletes the altered file; no download or install was asked for.
    EXPECT_TRUE(updateFiles().isEmpty());
}

// What earlier runs left in the updates folder and no check can use again goes at the next
// check: cut-short transfers and installers of releases below this program's. The running
// release's installer, one of a newer release and the designer's own files stay.
TEST_F(UpdaterTest, ACheckSweepsWhatEarlierRunsLeftOfNoUse) {
    manifest({});
    const QString updates = dir.filePath(QStringLiteral("data/updates"));
    ASSERT_TRUE(QDir().mkpath(updates));
    const struct {
        const char* name;
        bool kept;
    } files[] = {
        {"TESK-Setup-0.9.3-win-x64.exe", false},
        {"TESK-Setup-v0.8-win-x64.exe", false},
        {"TESK-Setup-0.9.2-win-x64.exe.part", false},
        {"TESK-Setup-0.9.5-win-x64.exe.part", false},
        {"TESK-Setup-0.9.4-win-x64.exe", true},
        {"TESK-Setup-0.9.6-win-x64.exe", true},
        // Written as the file system keeps it, not as the updater names it.
        {"TESK-Setup-0.9.6-WIN-X64.EXE", true},
        {"TESK-Setup-0.9.3-Win-X64.exe", false},
        // "0.9.5+7" as a file name can hold it.
        {"TESK-Setup-0.9.5_7-win-x64.exe", true},
        {"notes.txt", true},
    };
    QStringList kept;
    for (const auto& f : files) {
        writeFile(QStringLiteral("data/updates/") + QString::fromLatin1(f.name), "left by an earlier run");
        if (f.kept) kept << QString::fromLatin1(f.name);
    }
    AppUpdater u{QString()};
    u.checkForUpdates(true);
    ASSERT_TRUE(u.updateAvailable());
    QStringList left = updateFiles();
    left.sort();
    kept.sort();
    EXPECT_EQ(left.join(' ').toStdString(), kept.join(' ').toStdString());
}

// A release whose version carries a build suffix is downloaded under a name that cannot hold
// its "+"; the next check still knows the installer for the newer release's and offers it ready.
TEST_F(UpdaterTest, AnInstallerOfAReleaseWithABuildSuffixOutlivesTheNextCheck) {
    manifest({{QStringLiteral("version"), QStringLiteral("0.9.5+7")}});
    {
        AppUpdater u{QString()};
        u.checkForUpdates(true);
        ASSERT_TRUE(u.updateAvailable());
        u.startDownload();
        waitDownload(u);
        ASSERT_TRUE(u.downloadedReady()) << u.statusText().toStdString();
        EXPECT_EQ(updateFiles(), QStringList{QStringLiteral("TESK-Setup-0.9.5_7-win-x64.exe")});
        // The designer checks again before installing.
        u.checkForUpdates(true);
        EXPECT_TRUE(u.downloadedReady());
    }
    AppUpdater u{QString()};
    u.checkForUpdates(true);
    EXPECT_TRUE(u.downloadedReady());
    EXPECT_EQ(u.statusText().toStdString(), "新版本 v0.9.5+7 已下载就绪，点击即可安装");
    EXPECT_EQ(updateFiles(), QStringList{QStringLiteral("TESK-Setup-0.9.5_7-win-x64.exe")});
}

// A check asked for during a download does nothing, so the transfer's file stays.
TEST_F(UpdaterTest, ACheckDuringADownloadLeavesItsFile) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] { server.nextPendingConnection(); });
    manifest({{QStringLiteral("installerUrl"),
               QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(server.serverPort())}});
    AppUpdater u{QString()};
    u.checkForUpdates(true);
    ASSERT_TRUE(u.updateAvailable());
    u.startDownload();
    ASSERT_TRUE(u.downloading());
    const QStringList during{QStringLiteral("TESK-Setup-0.9.5-win-x64.exe.part")};
    ASSERT_EQ(updateFiles(), during);
    u.checkForUpdates(true);
    EXPECT_TRUE(u.downloading());
    EXPECT_EQ(updateFiles(), during);
    u.cancelDownload();
}

struct RefusedCase {
    const char* what;
    const char* member;
    QJsonValue value;
    QString error;
};

// Each refusal says what was wrong: only a digest that differs is mended by downloading again.
TEST_F(UpdaterTest, AnInstallerThatCannotBeVerifiedIsDiscarded) {
    const RefusedCase cases[] = {
        {"a wrong digest", "sha256", QStringLiteral("00") + QString(62, QLatin1Char('a')),
         QStringLiteral("安装包 SHA-256 校验失败，已自动丢弃，请重试")},
        {"no digest", "sha256", QJsonValue(QJsonValue::Null),
         QStringLiteral("更新清单未提供安装包的 SHA-256，无法校验，已自动丢弃，请稍后重新检查更新")},
        {"another length", "sizeBytes", 12345.0,
         QStringLiteral("更新清单中的安装包大小与下载内容不符，已自动丢弃，请稍后重新检查更新")},
    };
    for (const RefusedCase& c : cases) {
        manifest({{QString::fromLatin1(c.member), c.value}});
        AppUpdater u{QString()};
        QStringList toasts;
        QObject::connect(&u, &AppUpdater::toastRequested, [&](const QString& m, bool) { toasts << m; });
        u.checkForUpdates(true);
        ASSERT_TRUE(u.updateAvailable()) << c.what;
        u.startDownload();
        waitDownload(u);
        EXPECT_FALSE(u.downloadedReady()) << c.what;
        EXPECT_EQ(u.errorText().toStdString(), c.error.toStdString()) << c.what;
        ASSERT_FALSE(toasts.isEmpty()) << c.what;
        EXPECT_EQ(toasts.first().toStdString(), c.error.toStdString()) << c.what;
        EXPECT_TRUE(updateFiles().isEmpty()) << c.what;
        EXPECT_FALSE(u.installAndRestart()) << c.what;
        EXPECT_EQ(toasts.last(), QStringLiteral("安装包尚未下载完成")) << c.what;
    }
}

// A disk that takes only part of the installer (here a file-size limit, as a full disk does):
// the download is not called verified, whether or not the manifest gives the length, and no
// piece of it stays.
TEST_F(UpdaterTest, AnInstallerTheDiskCouldNotTakeIsNotKept) {
    struct rlimit before{};
    // The limit applies to every file this process writes, so the old one is remembered and put
    // back in each round.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it leaves
    // the write to fail with an error the updater can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Without sizeBytes the updater has no length from the manifest to compare the short file
    // with, yet must report the same disk error.
    for (const bool sized : {true, false}) {
        manifest(sized ? QJsonObject{}
                       : QJsonObject{{QStringLiteral("sizeBytes"), QJsonValue(QJsonValue::Null)}});
        AppUpdater u{QString()};
        u.checkForUpdates(true);
        ASSERT_TRUE(u.updateAvailable());
        struct rlimit small = before;
        // Only the soft limit is lowered, since a process without privileges could not raise a
        // lowered hard limit again. 65536 bytes hold about a third of the installer.
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        u.startDownload();
        waitDownload(u);
        // Put back before the checks, so that a failed expectation and the next round's manifest
        // are written under the normal limit.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
        EXPECT_FALSE(u.downloadedReady()) << sized;
        EXPECT_EQ(u.errorText(), QStringLiteral("保存安装包失败，请检查磁盘空间")) << sized;
        EXPECT_TRUE(updateFiles().isEmpty()) << sized;
    }
    std::signal(SIGXFSZ, oldHandler);
}

// A server that sends the installer's first bytes and then goes quiet, as a dead connection
// does: the transfer is given up, and the designer is told it failed, not that it was cancelled.
TEST_F(UpdaterTest, ADownloadThatStallsIsAFailureNotACancel) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The server runs on this thread's event loop, so it answers only while waitDownload turns
    // that loop.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // The reply promises 200000 bytes and delivers 10, and the socket stays open: the client
        // sees neither a complete body nor a closed connection, only silence.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n#!/bin/sh\n");
        });
    });
    manifest({{QStringLiteral("installerUrl"),
               QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(server.serverPort())}});
    AppUpdater u{QString()};
    // 300 ms, far below the 30 seconds of waitDownload, so it is the stall limit that ends the
    // transfer.
    u.setDownloadStallTimeout(300);
    QStringList errors;
    QObject::connect(&u, &AppUpdater::toastRequested, [&](const QString& m, bool isError) {
        if (isError) errors << m;
    });
    u.checkForUpdates(true);
    ASSERT_TRUE(u.updateAvailable());
    u.startDownload();
    ASSERT_TRUE(u.downloading());
    waitDownload(u);
    // Tells a transfer that was given up from a waitDownload that merely ran out of time.
    ASSERT_FALSE(u.downloading());
    EXPECT_FALSE(u.downloadedReady());
    EXPECT_TRUE(u.errorText().startsWith(QStringLiteral("下载更新失败："))) << u.errorText().toStdString();
    EXPECT_EQ(u.statusText(), u.errorText());
    // Exactly one error toast, with the same text as the status line.
    EXPECT_EQ(errors, QStringList{u.errorText()});
    EXPECT_TRUE(updateFiles().isEmpty()) << updateFiles().join(' ').toStdString();
}

// The installer's server refuses it: the designer is told in Chinese to check again later, not
// to sign in or to update the program first (which is what the download is for), and not in
// the network layer's English.
TEST_F(UpdaterTest, AnInstallerTheServerRefusesIsToldAsSuch) {
    // Each status gets a new server, and with it a port that the manifest of that round names.
    for (const int status : {403, 404, 503}) {
        SCOPED_TRACE(status);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            // The empty body completes the reply at once, so the download fails on its status and
            // not on a stall or a cut connection.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, status] {
                socket->readAll();
                socket->write(QStringLiteral("HTTP/1.1 %1 Refused\r\nContent-Length: 0\r\n\r\n")
                                  .arg(status)
                                  .toLatin1());
            });
        });
        manifest({{QStringLiteral("installerUrl"),
                   QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(server.serverPort())}});
        AppUpdater u{QString()};
        u.checkForUpdates(true);
        ASSERT_TRUE(u.updateAvailable());
        u.startDownload();
        waitDownload(u);
        ASSERT_FALSE(u.downloading());
        EXPECT_FALSE(u.downloadedReady());
        // The status is part of the message: 404 has to read "HTTP 404" within the Chinese
        // sentence.
        EXPECT_EQ(u.errorText().toStdString(),
                  QStringLiteral("下载更新失败：更新服务器暂时无法提供安装包（HTTP %1），请稍后重新检查更新")
                      .arg(status)
                      .toStdString());
        EXPECT_EQ(u.statusText(), u.errorText());
        EXPECT_TRUE(updateFiles().isEmpty()) << updateFiles().join(' ').toStdString();
    }
}

// A check and a download never overlap: a download asked for while a check is still waiting
// for the service starts nothing.
TEST_F(UpdaterTest, NoDownloadStartsWhileACheckRuns) {
    // The service takes every request and answers none.
    QTcpServer service;
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost));
    // The connection is accepted and left without a reply, which keeps a check that reaches the
    // service pending for as long as the test runs.
    QObject::connect(&service, &QTcpServer::newConnection, [&] { service.nextPendingConnection(); });
    manifest({});
    AppUpdater u{QStringLiteral("http://127.0.0.1:%1").arg(service.serverPort())};
    // This first check is answered by the manifest file, so a release is already known when the
    // download is asked for below.
    u.checkForUpdates(true);
    ASSERT_TRUE(u.updateAvailable());
    // The next check finds no manifest file and asks the service.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("manifest.json"))));
    u.checkForUpdates(true);
    // The request needs the event loop to get any further, and the test does not run it from here
    // on, so the check stays open through the lines below.
    ASSERT_TRUE(u.checking());

    u.startDownload();
    EXPECT_FALSE(u.downloading());
    EXPECT_TRUE(u.checking());
    EXPECT_TRUE(updateFiles().isEmpty()) << updateFiles().join(' ').toStdString();
}

// The manifest's size is outside input: one no 64-bit count can hold is no size at all, and the
// installer is then kept on its digest alone.
TEST_F(UpdaterTest, ASizeBeyondAnyFileIsNoSize) {
    // 9223372036854775808 is 2^63, one more than the largest qint64, and converting such a double
    // to an integer is undefined in C++; the range has to be checked first. A fraction in range
    // loses its decimals: 2.9 becomes 2.
    const struct {
        const char* what;
        double size;
        qint64 bytes;
    } cases[] = {
        {"huge", 1e300, 0},
        {"huge below zero", -1e300, 0},
        {"just beyond 64 bits", 9223372036854775808.0, 0},
        {"a fraction", 2.9, 2},
    };
    for (const auto& c : cases) {
        manifest({{QStringLiteral("sizeBytes"), c.size}});
        AppUpdater u{QString()};
        u.checkForUpdates(true);
        ASSERT_TRUE(u.updateAvailable()) << c.what;
        EXPECT_EQ(u.downloadSizeBytes(), c.bytes) << c.what;
        // A size of 2 is a real size and would not match the 200017 bytes of the installer, so
        // only the cases without a size go on to download.
        if (c.bytes != 0) continue;
        // An unknown size shows as no text at all, not as zero bytes.
        EXPECT_TRUE(u.downloadSizeText().isEmpty()) << c.what;
        u.startDownload();
        waitDownload(u);
        EXPECT_TRUE(u.downloadedReady()) << c.what << " " << u.statusText().toStdString();
    }
}

TEST_F(UpdaterTest, ChecksThatFindNothingToDownload) {
    struct {
        const char* what;
        QByteArray body;
        const char* status;
    } cases[] = {
        {"not JSON", "<html>", "更新清单格式无效"},
        {"a downgrade", R"({"version":"0.9.3","installerUrl":"http://x/y.exe"})", "当前已是最新版本 v0.9.4"},
        {"the same version", R"({"data":{"version":"v0.9.4-beta","installerUrl":"http://x/y.exe"}})",
         "当前已是最新版本 v0.9.4"},
        {"the same version without an installer", R"({"version":"0.9.4"})", "当前已是最新版本 v0.9.4"},
        {"no version", R"({"installerUrl":"http://x/y.exe"})", "更新清单格式无效"},
        {"an empty object", "{}", "更新清单格式无效"},
        {"a newer version without an installer", R"({"release":{"version":"0.9.5","installerUrl":""}})",
         "更新清单格式无效"},
    };
    for (const auto& c : cases) {
        writeFile(QStringLiteral("manifest.json"), c.body);
        qputenv("TESK_UPDATE_MANIFEST_URL", dir.filePath(QStringLiteral("manifest.json")).toUtf8());
        AppUpdater u{QString()};
        u.checkForUpdates(false);
        EXPECT_FALSE(u.checking()) << c.what;
        EXPECT_FALSE(u.updateAvailable()) << c.what;
        EXPECT_EQ(u.statusText(), QString::fromUtf8(c.status)) << c.what;
        // Only the damaged manifests are errors.
        EXPECT_EQ(u.errorText().isEmpty(), !u.statusText().contains(QStringLiteral("无效"))) << c.what;
        u.startDownload();
        EXPECT_TRUE(updateFiles().isEmpty()) << c.what;
    }
}

TEST_F(UpdaterTest, InstallAndRestartHandsOverToTheInstaller) {
    // The build passes the stub's path in as a macro. The stub runs as the installer and logs its
    // arguments and its progress.
    QFile stub(QStringLiteral(TESK_SETUP_STUB));
    ASSERT_TRUE(stub.open(QIODevice::ReadOnly));
    // Replaced before manifest() so that digest and length are those of the stub; otherwise the
    // verified download would be refused.
    installer = stub.readAll();
    writeFile(QStringLiteral("setup.exe"), installer);
    // The quotes hold together an argument with a space in it, and the backslash and the Chinese
    // characters have to reach the installer unchanged.
    manifest({{QStringLiteral("silentArgs"), QStringLiteral("/SILENT \"/DIR=C:\\岚舟 胶囊\"")}});
    const QString log = dir.filePath(QStringLiteral("stub.log"));
    // The installer is started from this process and inherits the variable, which tells the stub
    // where to log.
    qputenv("TESK_SETUP_STUB_LOG", log.toUtf8());
    AppUpdater u{QString()};
    QSignalSpy quit(&u, &AppUpdater::requestQuitForUpdate);
    u.checkForUpdates(true);
    u.startDownload();
    waitDownload(u);
    ASSERT_TRUE(u.downloadedReady()) << u.statusText().toStdString();
    ASSERT_TRUE(u.installAndRestart());
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(u.statusText(), QStringLiteral("正在退出并安装 v0.9.5 ..."));
    // The stub reports once no desktop program runs (none does here).
    QByteArray text;
    // Up to 200 rounds of 50 ms, about 10 seconds. The installer is a process of its own, so its
    // log is read anew each round until the last line awaited is there.
    for (int i = 0; i < 200 && !text.contains("desktop ended"); ++i) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        QFile f(log);
        if (f.open(QIODevice::ReadOnly)) text = f.readAll();
    }
    // Two arguments are expected, split at the space outside the quotes, with the quotes
    // themselves gone.
    EXPECT_TRUE(text.contains(QStringLiteral("args: [/SILENT] [/DIR=C:\\岚舟 胶囊]").toUtf8()))
        << text.toStdString();
    EXPECT_TRUE(text.contains("desktop ended"));
    qunsetenv("TESK_SETUP_STUB_LOG");
}

// Runs the event loop until pred holds; the limit only keeps a broken test from hanging.
bool waitUntil(const std::function<bool()>& pred, int limitMs = 60000) {
    QElapsedTimer t;
    t.start();
    // The condition is looked at before the first wait and before the limit, so one that already
    // holds costs no time. The 20 ms loops in between let this process's own timers, sockets and
    // child processes make progress.
    while (!pred()) {
        if (t.elapsed() > limitMs) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A file that cannot be opened reads as empty, so callers can poll a log before its writer has
// created it.
QByteArray fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ids of the tesk-desktop processes working on this data folder.
QList<qint64> desktopsOn(const QString& dataDir) {
    QList<qint64> ids;
    // On Linux /proc has a folder for each process, named by its id; the other entries there are
    // not numbers and are skipped.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        if (!numeric) continue;
        // The exe link leads to the program's file, and only its last path part is compared,
        // wherever the program is installed. A link that cannot be read gives an empty name and is
        // passed over.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid))
                .symLinkTarget()
                .section(QLatin1Char('/'), -1) != QStringLiteral("tesk-desktop"))
            continue;
        // The entries of environ are separated by zero bytes. Comparing whole entries keeps out a
        // process whose data folder merely begins with the same path.
        if (fileText(QStringLiteral("/proc/%1/environ").arg(pid))
                .split('\0')
                .contains("TESK_DATA_DIR=" + dataDir.toUtf8()))
            ids << id;
    }
    return ids;
}

TEST_F(UpdaterTest, TheInstallerWaitsForTheRealProgramToQuitThenStartsItAgain) {
    QFile stub(QStringLiteral(TESK_SETUP_STUB));
    ASSERT_TRUE(stub.open(QIODevice::ReadOnly));
    installer = stub.readAll();
    writeFile(QStringLiteral("setup.exe"), installer);
    manifest({});
    const QString log = dir.filePath(QStringLiteral("stub.log"));
    qputenv("TESK_SETUP_STUB_LOG", log.toUtf8());
    const QString data = dir.filePath(QStringLiteral("data"));

    // The program the update replaces, on the same data folder, with a runtime and config folder
    // of its own; the installer and the program it starts again inherit them from here.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedConfig = qgetenv("XDG_CONFIG_HOME"),
                     savedPlatform = qgetenv("QT_QPA_PLATFORM");
    QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
    // Readable and writable by the owner alone, as the XDG rules ask of a runtime folder.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("runtime")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    // Lets the real program open its window without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QProcess desktop;
    desktop.start(QStringLiteral(TESK_DESKTOP_PROGRAM), {});
    ASSERT_TRUE(desktop.waitForStarted(10000));
    // Also stops waiting when the program ends early, so the assertion below fails at once instead
    // of after a minute.
    ASSERT_TRUE(waitUntil([&] {
        return desktop.state() != QProcess::Running ||
               fileText(data + QStringLiteral("/logs/tesk-desktop.log")).contains("TESK window ready.");
    }));
    ASSERT_EQ(desktop.state(), QProcess::Running);

    // The updater lives in this test and shares only the data folder with the running program, so
    // its request to quit does not reach that program; the test ends it by hand further down.
    AppUpdater u{QString()};
    u.checkForUpdates(true);
    u.startDownload();
    waitDownload(u);
    ASSERT_TRUE(u.downloadedReady()) << u.statusText().toStdString();
    ASSERT_TRUE(u.installAndRestart());
    // The installer has started and waits while the program still runs.
    ASSERT_TRUE(waitUntil([&] { return fileText(log).contains("args:"); }));
    // The installer has logged its arguments but must not yet have seen the program end, because
    // that is still running.
    EXPECT_FALSE(fileText(log).contains("desktop ended")) << fileText(log).toStdString();
    // Asks the program to quit with SIGTERM; the installer goes on only once the process is gone.
    desktop.terminate();
    ASSERT_TRUE(desktop.waitForFinished(30000));
    ASSERT_TRUE(waitUntil([&] { return fileText(log).contains("relaunched"); }))
        << fileText(log).toStdString();
    // This manifest gives no silentArgs, so these are the updater's default arguments. Matching
    // them together with the next line also fixes the order of the two steps.
    EXPECT_TRUE(fileText(log).contains(
        "args: [/SILENT] [/CLOSEAPPLICATIONS] [/LAUNCHAFTERUPDATE=1]\ndesktop ended\n"))
        << fileText(log).toStdString();
    // The program the installer started again; ended here.
    QList<qint64> again;
    // The condition stores what it finds in again, so the ids of the last look are at hand below.
    // The new process may show up in /proc a little after the log line, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return !(again = desktopsOn(data)).isEmpty(); }, 10000));
    // The program was started by the installer and is no child of the QProcess above, so it has to
    // be ended by id, before the fixture removes the folder it works in.
    for (qint64 id : again)
        ::kill(static_cast<pid_t>(id), SIGKILL);
    qunsetenv("TESK_SETUP_STUB_LOG");
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    qputenv("QT_QPA_PLATFORM", savedPlatform);
}

TEST(UpdaterBanner, TextOfEachState) {
    // Progress is rounded to the nearest percent: 0.004 is 0.4 and shows 0%, 0.005 is 0.5 and
    // shows 1%, 0.994 shows 99%. The mark for a required update belongs to the found state only;
    // downloading and ready texts go without it.
    struct {
        bool downloading;
        double progress;
        bool ready;
        const char* version;
        bool mandatory;
        const char* text;
    } cases[] = {
        {false, 0.0, false, "2.4.0", false, "发现新版客户端 v2.4.0"},
        {false, 0.0, false, "2.5.0", true, "发现新版客户端 v2.5.0（必需）"},
        {false, 1.0, true, "2.4.0", true, "v2.4.0 已下载就绪，可立即升级"},
        {true, 0.0, false, "2.4.0", false, "正在下载 v2.4.0 (0%)"},
        {true, 0.004, false, "2.4.0", false, "正在下载 v2.4.0 (0%)"},
        {true, 0.005, false, "2.4.0", false, "正在下载 v2.4.0 (1%)"},
        {true, 0.994, false, "2.4.0", true, "正在下载 v2.4.0 (99%)"},
        {true, 1.0, false, "2.4.0", false, "正在下载 v2.4.0 (100%)"},
        // A download started anew over a ready installer speaks of the download.
        {true, 0.5, true, "2.4.0", false, "正在下载 v2.4.0 (50%)"},
        // The version is the manifest's text: a placeholder in it stays text.
        {true, 0.25, false, "%2", false, "正在下载 v%2 (25%)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppUpdater::bannerTextFor(c.downloading, c.progress, c.ready, QString::fromUtf8(c.version),
                                            c.mandatory),
                  QString::fromUtf8(c.text))
            << c.text;
    }
}

TEST_F(UpdaterTest, TheBannerTextFollowsACheckAndADownload) {
    // The program is 0.9.4, below the required 0.9.5, which makes the update mandatory.
    manifest({{QStringLiteral("minRequiredVersion"), QStringLiteral("0.9.5")}});
    AppUpdater u{QString()};
    QStringList texts;
    QObject::connect(&u, &AppUpdater::bannerTextChanged, [&] { texts << u.bannerText(); });
    u.checkForUpdates(true);
    ASSERT_TRUE(u.mandatory());
    // The whole check brings a single change of the text.
    EXPECT_EQ(texts, QStringList{QStringLiteral("发现新版客户端 v0.9.5（必需）")});
    u.startDownload();
    waitDownload(u);
    ASSERT_TRUE(u.downloadedReady()) << u.statusText().toStdString();
    // At least the finding, the download's first text and the ready text; how many percent steps
    // lie between them depends on how the data arrives.
    ASSERT_GE(texts.size(), 3) << texts.join('|').toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("正在下载 v0.9.5 (0%)"));
    EXPECT_EQ(texts.last(), QStringLiteral("v0.9.5 已下载就绪，可立即升级"));
    // Each notice brings a new text: progress steps within one percent stay silent.
    for (qsizetype i = 1; i < texts.size(); ++i)
        EXPECT_NE(texts[i], texts[i - 1]) << texts.join('|').toStdString();
}

// The banner shows for an update found until the designer puts it away; a check that finds
// the update again brings it back, and a required update cannot be put away.
TEST_F(UpdaterTest, TheBannerShowsForAFoundUpdateUntilPutAwayUnlessRequired) {
    manifest({});
    AppUpdater u{QString()};
    EXPECT_FALSE(u.bannerShown()) << "nothing found yet";
    u.checkForUpdates(true);
    ASSERT_TRUE(u.updateAvailable()) << u.statusText().toStdString();
    EXPECT_TRUE(u.bannerShown());
    // The spy starts after the check, so it counts only the signals of putting the banner away.
    QSignalSpy changes(&u, &AppUpdater::stateChanged);
    u.dismissBanner();
    EXPECT_FALSE(u.bannerShown());
    EXPECT_EQ(changes.size(), 1);
    u.dismissBanner();
    EXPECT_EQ(changes.size(), 1) << "put away once";
    u.checkForUpdates(true);
    EXPECT_TRUE(u.bannerShown()) << "found again, shown again";

    // The same updater reads the new manifest at its next check, so the banner put away before and
    // the required update meet in one object.
    manifest({{QStringLiteral("minRequiredVersion"), QStringLiteral("0.9.5")}});
    u.checkForUpdates(true);
    ASSERT_TRUE(u.mandatory());
    u.dismissBanner();
    EXPECT_TRUE(u.bannerShown()) << "a required update keeps its banner";
}

TEST(UpdaterAboutStatus, TextOfEachState) {
    // The update's status comes first, then the connected plug-in's version, and the general
    // sentence only when both are empty.
    struct {
        const char* status;
        const char* adapterVersion;
        const char* text;
    } cases[] = {
        {"", "", "支持自动检测新版并静默升级"},
        {"", "1.4.2", "当前已连底座 v1.4.2"},
        {"发现新版本 v1.0.0", "", "发现新版本 v1.0.0"},
        // The update's own status goes before the connected plug-in.
        {"发现新版本 v1.0.0", "1.4.2", "发现新版本 v1.0.0"},
        {"网络异常，检查更新失败", "1.4.2", "网络异常，检查更新失败"},
        // The reported version is text: a placeholder in it stays text.
        {"", "%1", "当前已连底座 v%1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            AppUpdater::aboutStatusTextFor(QString::fromUtf8(c.status), QString::fromUtf8(c.adapterVersion)),
            QString::fromUtf8(c.text))
            << c.text;
    }
}

TEST_F(UpdaterTest, TheAboutStatusFollowsTheConnectedPluginAndACheck) {
    manifest({});
    AppUpdater u{QString()};
    QStringList texts;
    QObject::connect(&u, &AppUpdater::aboutStatusTextChanged, [&] { texts << u.aboutStatusText(); });
    EXPECT_EQ(u.aboutStatusText(), QStringLiteral("支持自动检测新版并静默升级"));
    u.setConnectedAdapterVersion(QStringLiteral("1.4.2"));
    u.setConnectedAdapterVersion(QStringLiteral("1.4.2")); // the same version again says nothing new
    // Two calls with the same version give one notice.
    EXPECT_EQ(texts, QStringList{QStringLiteral("当前已连底座 v1.4.2")});
    u.checkForUpdates(true);
    ASSERT_TRUE(u.updateAvailable()) << u.statusText().toStdString();
    ASSERT_FALSE(u.statusText().isEmpty());
    EXPECT_EQ(u.aboutStatusText(), u.statusText());
    // The finding replaces the plug-in's text although the plug-in is still connected.
    EXPECT_EQ(texts.last(), u.statusText());
    // Disconnected: the finding still stands.
    u.setConnectedAdapterVersion(QString());
    EXPECT_EQ(u.aboutStatusText(), u.statusText());
}

TEST(UpdaterAboutCard, ButtonAndPillOfEachState) {
    // The button follows a fixed precedence: checking, downloading, ready, available, and last the
    // offer to check. The pill depends only on whether an update is available, so in the last case
    // it shows the program's own version while the button offers the install.
    struct {
        bool checking;
        bool downloading;
        double progress;
        bool ready;
        bool available;
        const char* button;
        const char* pill;
    } cases[] = {
        {false, false, 0.0, false, false, "检查更新", "v0.9.4"},
        {true, false, 0.0, false, false, "检查中...", "v0.9.4"},
        {false, false, 0.0, false, true, "查看更新", "新版 v1.0.0"},
        // A check again over a finding speaks of the check, and the pill keeps the finding.
        {true, false, 0.0, false, true, "检查中...", "新版 v1.0.0"},
        {false, true, 0.0, false, true, "0%", "新版 v1.0.0"},
        {false, true, 0.004, false, true, "0%", "新版 v1.0.0"},
        {false, true, 0.005, false, true, "1%", "新版 v1.0.0"},
        {false, true, 1.0, false, true, "100%", "新版 v1.0.0"},
        // A download started anew over a ready installer speaks of the download.
        {false, true, 0.5, true, true, "50%", "新版 v1.0.0"},
        {false, false, 1.0, true, true, "安装并重启", "新版 v1.0.0"},
        // An installer kept from before is ready while the finding itself is not shown.
        {false, false, 1.0, true, false, "安装并重启", "v0.9.4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            AppUpdater::updateButtonTextFor(c.checking, c.downloading, c.progress, c.ready, c.available),
            QString::fromUtf8(c.button))
            << c.button;
        EXPECT_EQ(AppUpdater::versionPillTextFor(c.available, QStringLiteral("1.0.0")),
                  QString::fromUtf8(c.pill))
            << c.pill;
    }
}

TEST_F(UpdaterTest, TheAboutCardTextsFollowACheckAndADownload) {
    manifest({});
    AppUpdater u{QString()};
    QStringList buttons, pills;
    QObject::connect(&u, &AppUpdater::updateButtonTextChanged, [&] { buttons << u.updateButtonText(); });
    QObject::connect(&u, &AppUpdater::versionPillTextChanged, [&] { pills << u.versionPillText(); });
    EXPECT_EQ(u.updateButtonText(), QStringLiteral("检查更新"));
    EXPECT_EQ(u.versionPillText(), QStringLiteral("v0.9.4"));
    u.checkForUpdates(true);
    ASSERT_TRUE(u.updateAvailable()) << u.statusText().toStdString();
    // The check runs to its end inside one call, and the button still announces both steps,
    // checking and found.
    EXPECT_EQ(buttons, QStringList({QStringLiteral("检查中..."), QStringLiteral("查看更新")}));
    EXPECT_EQ(pills, QStringList{QStringLiteral("新版 v0.9.5")});
    // Emptied so that the first entry below is the download's own first text.
    buttons.clear();
    u.startDownload();
    waitDownload(u);
    ASSERT_TRUE(u.downloadedReady()) << u.statusText().toStdString();
    ASSERT_GE(buttons.size(), 2) << buttons.join('|').toStdString();
    EXPECT_EQ(buttons.first(), QStringLiteral("0%"));
    EXPECT_EQ(buttons.last(), QStringLiteral("安装并重启"));
    // Each notice brings a new text: progress steps within one percent stay silent.
    for (qsizetype i = 1; i < buttons.size(); ++i)
        EXPECT_NE(buttons[i], buttons[i - 1]) << buttons.join('|').toStdString();
    // The list was not emptied, so the one entry is still the check's: the download does not
    // change the pill.
    EXPECT_EQ(pills.size(), 1);
}

// Parts are compared as numbers and missing ones count as zero: in 0.9.4 against 0.10 the second
// parts decide, 9 before 10, where a comparison of text would say the opposite. The part "3b" is
// not a number and counts as 0, so 1.3b equals 1.0.
TEST(UpdaterVersions, Comparison) {
    EXPECT_EQ(AppUpdater::compareVersions(QStringLiteral("1.2.0-beta"), QStringLiteral("1.2")), 0);
    EXPECT_EQ(AppUpdater::compareVersions(QStringLiteral("v1.2"), QStringLiteral("1.2.0.0")), 0);
    EXPECT_EQ(AppUpdater::compareVersions(QStringLiteral("0.9.4"), QStringLiteral("0.10")), -1);
    EXPECT_EQ(AppUpdater::compareVersions(QStringLiteral("1.3b"), QStringLiteral("1.0")), 0);
    // The slashes become underscores and the dots stay, so the version cannot lead the installer's
    // file name into another folder.
    EXPECT_EQ(AppUpdater::sanitizeVersionForFileName(QStringLiteral("1.0/../x")), QStringLiteral("1.0_.._x"));
}

} // namespace
} // namespace tesk::desktop

// The tests bring their own main because event loops, timers and sockets need an application
// object, one for the whole run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
