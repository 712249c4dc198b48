// The host scan and the plug-in installation on a stand-in Windows machine built from real
// files: one install met through several sources, protected folders reached through the real
// program's elevated file mode, a declined prompt, a loaded plug-in that cannot be replaced, a
// tampered package and a deployment destroyed while its waiter waits.

#include "DeployTestSupport.h"
#include "PlatformTestSupport.h"

#include "deploy/AdapterDeployment.h"
#include "deploy/AdapterHosts.h"
#include "deploy/AdapterPackages.h"
#include "deploy/HostScan.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <ostream>

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesk::desktop {
namespace {

using testing::WindowsRootFixture;

const QString kAi = QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator 2025");

// Gives the first record with the name, or an empty map when there is none. An empty map answers
// false and "" for each key, so a check that expects false or an empty string passes on a missing
// record too. Pair it with a check that needs a real value.
QVariantMap recordNamed(const QVariantList& records, const QString& name) {
    for (const QVariant& v : records)
        if (v.toMap().value(QStringLiteral("name")).toString() == name) return v.toMap();
    return {};
}

// True for an empty folder or one holding just the installed plug-in; a file of another name makes
// it false, whether a copy left it or not. Hidden files are listed as well, so a temporary file
// cannot escape the check by being hidden.
bool noPartFiles(const QString& folder) {
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (f != QStringLiteral("TeskHostBridge.aip")) return false;
    return true;
}

TEST(DeployScan, WithoutARootTheScanIsEmpty) {
    // A root inherited from the shell would be scanned here, so the variable is removed first. It
    // stays removed afterwards; tests that need a machine create their own WindowsRootFixture.
    qunsetenv("TESK_WINDOWS_ROOT");
    EXPECT_TRUE(scanAdobeHosts(QString()).isEmpty());
}

TEST(DeployScan, OneInstallThroughThreeSourcesGivesOneRecordAndOthersAreClassified) {
    WindowsRootFixture fx;
    fx.makeIllustrator(kAi);
    fx.makeDir(QStringLiteral("C:/Program Files/Adobe/Adobe Photoshop 2025/Plug-ins"));
    fx.makeDir(QStringLiteral("C:/Program Files/Adobe/Adobe After Effects 2025/Support Files/Plug-ins"));
    fx.makeDir(QStringLiteral("C:/Program Files/Adobe/Adobe Shared Components"));
    fx.makeIllustrator(QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator CS6"));
    fx.makeIllustrator(QStringLiteral("D:/Tools/AI"));
    // Spells the 2025 install in two more ways besides its folder: in quotes with different letter
    // case, and with a "." step plus the icon index ",0" at the end. The last key points at the
    // install on D: by a folder ending in a backslash instead of a program. Registry text doubles
    // backslashes and C++ doubles them again, so four in this source stand for one in the value.
    fx.setRegistry(QStringLiteral(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Illustrator.exe]\r\n"
        "@=\"\\\"C:\\\\PROGRAM FILES\\\\adobe\\\\Adobe Illustrator 2025\\\\Support "
        "Files\\\\Contents\\\\Windows\\\\Illustrator.exe\\\"\"\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AI2025]\r\n"
        "\"DisplayName\"=\"Adobe Illustrator 2025\"\r\n"
        "\"DisplayIcon\"=\"c:\\\\program files\\\\Adobe\\\\.\\\\Adobe Illustrator 2025\\\\Support "
        "Files\\\\Contents\\\\Windows\\\\Illustrator.exe,0\"\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Illustrator\\29.0]\r\n"
        "\"ApplicationPath\"=\"D:\\\\tools\\\\ai\\\\Support Files\\\\Contents\\\\Windows\\\\\"\r\n"));

    const QVariantList records = scanAdobeHosts(QString());
    QStringList names;
    for (const QVariant& v : records)
        names << v.toMap().value(QStringLiteral("name")).toString();
    // The exact list proves three things at once: the 2025 install appears once, the shared
    // components folder and CS6 give no record, and the order ignores case. In plain byte order
    // "AI" would come first, because 'I' (0x49) sorts before 'd' (0x64). The name "AI" also shows
    // the folder's own spelling, although the registry wrote it in lower case.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Adobe After Effects 2025"),
                                  QStringLiteral("Adobe Illustrator 2025"),
                                  QStringLiteral("Adobe Photoshop 2025"), QStringLiteral("AI")}));

    const QVariantMap ai = recordNamed(records, QStringLiteral("Adobe Illustrator 2025"));
    // Pins the number of keys in a record, so adding or dropping a field in the scan fails here
    // and has to be a deliberate change. It also proves that the record was found, which the
    // checks for false below could not.
    EXPECT_EQ(ai.size(), 17);
    EXPECT_EQ(ai.value(QStringLiteral("hostType")).toString(), QStringLiteral("illustrator"));
    EXPECT_EQ(ai.value(QStringLiteral("packageFile")).toString(),
              QStringLiteral("TeskHostBridge-ai2025.aip"));
    EXPECT_EQ(ai.value(QStringLiteral("sdkLabel")).toString(), QStringLiteral("AI 2025 原生底座"));
    EXPECT_TRUE(ai.value(QStringLiteral("pluginsDirExists")).toBool());
    EXPECT_FALSE(ai.value(QStringLiteral("adapterInstalled")).toBool());
    // The folder name "AI" holds no year, and the record falls back to the 2025 package, the same
    // default that the package test expects for a plain "Adobe Illustrator".
    EXPECT_EQ(recordNamed(records, QStringLiteral("AI")).value(QStringLiteral("packageFile")).toString(),
              QStringLiteral("TeskHostBridge-ai2025.aip"));
    // After Effects keeps its plug-ins one level deeper, under Support Files, so the scan must not
    // assume the layout of the other hosts. It is recorded as a host but gets no package, as the
    // packages are for Illustrator.
    const QVariantMap ae = recordNamed(records, QStringLiteral("Adobe After Effects 2025"));
    EXPECT_TRUE(ae.value(QStringLiteral("pluginsPath"))
                    .toString()
                    .endsWith(QStringLiteral("Support Files/Plug-ins")));
    EXPECT_TRUE(ae.value(QStringLiteral("packageFile")).toString().isEmpty());
}

// One host name and the package expected for it. An unsupported name expects an empty file and
// label, so the outputs are checked on refusal as well.
struct PackageCase {
    const char* name;
    bool supported;
    const char* file;
    const char* label;
};

TEST(DeployPackages, PackageChoiceByName) {
    // The names are chosen for their edges. With two years in the name, 2025 wins over 2024. 2028
    // is newer than the newest package and takes the 2027 one. CS6 and CC 2015 are refused, while
    // a name without a year takes the 2025 package and says so in its label.
    const PackageCase cases[] = {
        {"Adobe Illustrator 2024 2025", true, "TeskHostBridge-ai2025.aip", "AI 2025 原生底座"},
        {"Adobe Illustrator 2028", true, "TeskHostBridge-ai2027.aip", "AI 2027+ 原生底座"},
        {"Adobe Illustrator CS6", false, "", ""},
        {"Adobe Illustrator CC 2015", false, "", ""},
        {"Adobe Illustrator", true, "TeskHostBridge-ai2025.aip", "AI 原生底座 (默认 2025)"},
        {"Adobe Illustrator 2017", true, "TeskHostBridge-ai2017.aip", "AI 2017 原生底座"},
    };
    for (const PackageCase& c : cases) {
        QString file, label;
        // Starts at a value that is not a valid answer here. The install path passed below is
        // empty, so there is no program to read a version from, and the 0 expected at the end
        // shows that the function wrote the output itself.
        unsigned major = 7;
        EXPECT_EQ(resolveAdapterPackage(QString(), QString::fromUtf8(c.name), &file, &label, &major),
                  c.supported)
            << c.name;
        EXPECT_EQ(file, QString::fromUtf8(c.file)) << c.name;
        EXPECT_EQ(label, QString::fromUtf8(c.label)) << c.name;
        EXPECT_EQ(major, 0u);
    }
}

// Needs the prepared programs with version resources; without TESK_PE_FIXTURES the test is skipped
// rather than failed. In the supported rows the package year is the major version plus 1996, as in
// 21 to 2017 and 30 to 2026. Versions 16, 19 and 20 have no package and must be refused.
TEST(DeployPackages, MajorVersionFromTheExecutablesVersionResource) {
#ifndef TESK_PE_FIXTURES
    GTEST_SKIP() << "no mingw resource compiler in this build";
#else
    const struct {
        unsigned major;
        bool supported;
        const char* file;
        const char* label;
    } cases[] = {
        {16, false, "", ""},
        {19, false, "", ""},
        {20, false, "", ""},
        {21, true, "TeskHostBridge-ai2017.aip", "AI 2017 原生底座 (v21)"},
        {28, true, "TeskHostBridge-ai2024.aip", "AI 2024 原生底座 (v28)"},
        {30, true, "TeskHostBridge-ai2026.aip", "AI 2026 原生底座 (v30)"},
        {31, true, "TeskHostBridge-ai2027.aip", "AI 2027+ 原生底座 (v31)"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString exe = QStringLiteral(TESK_PE_FIXTURES "/Illustrator-v%1.exe").arg(c.major);
        EXPECT_EQ(fileMajorVersion(exe), c.major);
        // The version decides over a name that says otherwise.
        const QString install = dir.filePath(QStringLiteral("Adobe Illustrator 2025 v%1").arg(c.major));
        // Each version gets its own install folder, because QFile::copy does not overwrite an
        // existing file and a shared folder would fail on the second round.
        QDir().mkpath(install + QStringLiteral("/Support Files/Contents/Windows"));
        ASSERT_TRUE(
            QFile::copy(exe, install + QStringLiteral("/Support Files/Contents/Windows/Illustrator.exe")));
        QString file, label;
        unsigned major = 0;
        // The install path serves as the name too, and it contains "2025" in each round. Version
        // 28 must still give the 2024 package, and version 20 must be refused although the name
        // alone would be accepted.
        EXPECT_EQ(resolveAdapterPackage(install, install, &file, &label, &major), c.supported) << c.major;
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(file, QString::fromUtf8(c.file));
        EXPECT_EQ(label, QString::fromUtf8(c.label));
    }
    // Not an image at all: 0, and the name decides.
    const QString garbage = dir.filePath(QStringLiteral("garbage.exe"));
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // The file starts like a Windows program, but the bytes after "MZ" are all 0xff. The field
    // that holds the offset of the PE header therefore reads as a huge number, far beyond the 202
    // bytes of the file. The reader must notice this and answer 0 instead of following it.
    g.write(QByteArray("MZ") + QByteArray(200, '\xff'));
    g.close();
    EXPECT_EQ(fileMajorVersion(garbage), 0u);
#endif
}

TEST(DeployPackages, VersionMarker) {
    QTemporaryDir dir;
    // The first marker wins and its text ends at the zero byte, so "0.9.4" is read and the later
    // "1.0" is not. A run of 30 letters without an end comes back cut to a fixed length. A marker
    // at the very end of the file and a file without one both give an empty version.
    struct {
        QByteArray bytes;
        const char* version;
    } cases[] = {
        {QByteArray("abcTeskHostBridgeVersion=0.9.4") + QByteArray(1, '\0') + "TeskHostBridgeVersion=1.0",
         "0.9.4"},
        {"TeskHostBridgeVersion=" + QByteArray(30, 'a'), "aaaaaaaaaaaaaaaaaaaaaaaa"},
        {"xxTeskHostBridgeVersion=", ""},
        {"no marker", ""},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("p.aip"));
        QFile f(path);
        // The same path is reused for each case, so the old content must be cut off; otherwise a
        // marker from a longer earlier case could survive behind the new bytes. Closing the file
        // before the read makes sure the bytes have been written out.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(readAdapterVersionMarker(path), QString::fromLatin1(c.version));
    }
}

// A deployment with the real program as its elevated file mode and its outcomes recorded.
struct Harness {
    // Messages in the order they arrived, without their error flag. Tests read last() right after
    // a call that is expected to show one.
    QStringList toasts;
    int rescans = 0;
    // Read by the hook at the moment the deployment asks, so a test can change it between two
    // calls on the same deployment.
    bool illustratorRunning = false;
    // Declared last so that it is destroyed first, while the members its hooks write to still
    // exist. Being a pointer, it can also be replaced by a derived harness.
    std::unique_ptr<AdapterDeployment> deployment;

    // The wait is a parameter so that a test can make the waiter give up quickly. The default of
    // 25000 ms stays below the 60000 ms limit in settle(), which lets a deployment that runs out
    // of time report that itself before the test stops waiting.
    explicit Harness(int waitMs = 25000) {
        AdapterDeployment::Hooks hooks;
        hooks.rescan = [this] { ++rescans; };
        hooks.illustratorRunning = [this] { return illustratorRunning; };
        hooks.toast = [this](const QString& m, bool) { toasts << m; };
        hooks.fileModeProgram = QStringLiteral(TESK_DESKTOP_PROGRAM);
        hooks.installWaitMs = waitMs;
        deployment = std::make_unique<AdapterDeployment>(std::move(hooks));
    }

    // Waits for the elevated operation's outcome.
    bool settle() {
        QEventLoop loop;
        // The signal may come several times during one operation, so the loop ends only once
        // deploying() is false. With the loop as context object, the connection goes away together
        // with it.
        QObject::connect(deployment.get(), &AdapterDeployment::changed, &loop, [&] {
            if (!deployment->deploying()) loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // If the operation is already over, no further signal may come and the loop would run
        // until the timer fires, so it is not entered. After a timeout the return value is false
        // and the caller's ASSERT_TRUE ends the test.
        if (deployment->deploying()) loop.exec();
        return !deployment->deploying();
    }
};

TEST(DeployInstall, DirectCopyThenProtectedHostThroughTheElevatedFileModeAndDeclined) {
    WindowsRootFixture fx;
    const QString open = fx.makeIllustrator(QStringLiteral("D:/Adobe/Adobe Illustrator 2024"));
    const QString guarded = fx.makeIllustrator(kAi);
    fx.protect(QStringLiteral("C:/Program Files"));
    const QByteArray plugin = testing::pluginBytes("0.9.4");
    const QString package = fx.makePackage(QStringLiteral("TeskHostBridge-ai2025.aip"), plugin, plugin);

    Harness h;
    // This folder is not protected, so the file is in place on return and no settle() is needed.
    // The package path is taken as given: the 2025 package goes into the 2024 install without a
    // check of the year.
    ASSERT_TRUE(h.deployment->installForHost(open + QStringLiteral("/Plug-ins"), package,
                                             QStringLiteral("Adobe Illustrator 2024")));
    EXPECT_EQ(h.deployment->status(),
              QStringLiteral("已成功部署底座 v0.9.4 到 Adobe Illustrator 2024，请启动/重启软件生效"));
    EXPECT_EQ(testing::readAll(open + QStringLiteral("/Plug-ins/TeskHostBridge.aip")), plugin);
    EXPECT_TRUE(noPartFiles(open + QStringLiteral("/Plug-ins")));

    // The protected one: declined first, then accepted and copied by the real program.
    fx.scriptPrompt({QStringLiteral("decline"), QStringLiteral("accept")});
    const QString guardedPlugins = guarded + QStringLiteral("/Plug-ins");
    // A declined prompt is known before the call returns, which is why false comes back at once
    // and the status can be checked without waiting.
    EXPECT_FALSE(
        h.deployment->installForHost(guardedPlugins, package, QStringLiteral("Adobe Illustrator 2025")));
    EXPECT_EQ(h.deployment->status(), QStringLiteral("已取消管理员授权，底座未更新"));
    EXPECT_TRUE(h.deployment->isError());
    EXPECT_FALSE(QFileInfo::exists(guardedPlugins + QStringLiteral("/TeskHostBridge.aip")));
    EXPECT_TRUE(noPartFiles(guardedPlugins));

    // Here true means only that the elevated program was started. The file and the final status
    // can be checked after settle().
    ASSERT_TRUE(
        h.deployment->installForHost(guardedPlugins, package, QStringLiteral("Adobe Illustrator 2025")));
    EXPECT_TRUE(h.deployment->deploying());
    // A second request during a running one is turned away with a toast and does not queue. The
    // success status checked below shows that the first operation carries on undisturbed.
    EXPECT_FALSE(
        h.deployment->installForHost(guardedPlugins, package, QStringLiteral("Adobe Illustrator 2025")));
    EXPECT_EQ(h.toasts.last(), QStringLiteral("正在部署底座中，请稍候..."));
    ASSERT_TRUE(h.settle());
    // The elevated way reports an update even for a first installation, whereas the direct copy
    // above reports a deployment. The two texts differ, so a host that switches from one way to
    // the other also changes its message.
    EXPECT_EQ(h.deployment->status(),
              QStringLiteral("已成功更新底座 v0.9.4 到 Adobe Illustrator 2025，请启动/重启软件生效"));
    EXPECT_EQ(testing::readAll(guardedPlugins + QStringLiteral("/TeskHostBridge.aip")), plugin);
    EXPECT_TRUE(noPartFiles(guardedPlugins));
}

TEST(DeployInstall, ATamperedPackageIsRefused) {
    WindowsRootFixture fx;
    const QString ai = fx.makeIllustrator(kAi);
    // The file holds other bytes than those its digest was taken from. The version marker is the
    // same in both, so nothing but the digest can tell them apart. The refusal has to come before
    // anything is written to the plug-in folder.
    const QString package =
        fx.makePackage(QStringLiteral("TeskHostBridge-ai2025.aip"), testing::pluginBytes("0.9.4", "evil"),
                       testing::pluginBytes("0.9.4"));
    Harness h;
    EXPECT_FALSE(h.deployment->installForHost(ai + QStringLiteral("/Plug-ins"), package,
                                              QStringLiteral("Adobe Illustrator")));
    EXPECT_TRUE(h.deployment->isError());
    EXPECT_TRUE(h.deployment->status().startsWith(QStringLiteral("底座安装包校验失败")));
    EXPECT_FALSE(QFileInfo::exists(ai + QStringLiteral("/Plug-ins/TeskHostBridge.aip")));
}

TEST(DeployInstall, ALoadedPluginIsNotReplacedAndTheOldFileStaysWhole) {
    WindowsRootFixture fx;
    const QString ai = fx.makeIllustrator(kAi);
    const QString target = ai + QStringLiteral("/Plug-ins/TeskHostBridge.aip");
    const QByteArray old = testing::pluginBytes("0.9.3");
    fx.makeFile(kAi + QStringLiteral("/Plug-ins/TeskHostBridge.aip"), old);
    const QByteArray plugin = testing::pluginBytes("0.9.4");
    const QString package = fx.makePackage(QStringLiteral("TeskHostBridge-ai2025.aip"), plugin, plugin);

    // A second process holds the plug-in mapped, as a running host holds its loaded plug-in.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // Converted before the fork so that the child needs nothing but system calls. It leaves
    // through _exit, which skips the exit handlers and buffered output it shares with the test
    // program.
    const QByteArray targetPath = target.toUtf8();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(targetPath.constData(), O_RDONLY);
        void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
        // A failed open gives descriptor -1, which makes the mapping fail too, so one byte reports
        // both steps. The mapping is held but never read, so its fixed length need not match the
        // size of the file.
        char c = map == MAP_FAILED ? 'n' : 'y';
        [[maybe_unused]] auto w = ::write(ready[1], &c, 1);
        [[maybe_unused]] auto r = ::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    Harness h;
    // Decides the wording of the failure: with Illustrator running, the status blames the program
    // that holds the file. The bulk test with a mapped plug-in leaves this false and gets the
    // general text about a failed copy.
    h.illustratorRunning = true;
    // A host name without "Illustrator" is not refused up front: the copy is tried and fails.
    ASSERT_TRUE(
        h.deployment->installForHost(ai + QStringLiteral("/Plug-ins"), package, QStringLiteral("AI")));
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.deployment->status(),
              QStringLiteral("更新失败：Adobe Illustrator 仍在运行占用底座文件，请完全退出后重试"));
    EXPECT_EQ(testing::readAll(target), old);
    EXPECT_TRUE(noPartFiles(ai + QStringLiteral("/Plug-ins")));

    // The child may go only after the checks, since the mapping has to last for the whole attempt.
    // Waiting for it afterwards leaves no ended process behind.
    [[maybe_unused]] auto w = ::write(release[1], "x", 1);
    ::waitpid(child, nullptr, 0);
}

TEST(DeployInstall, NoResultReachesADestroyedDeployment) {
    WindowsRootFixture fx;
    const QString ai = fx.makeIllustrator(kAi);
    fx.protect(kAi);
    // The prompt never answers, so the operation is certain to be still open when the harness is
    // destroyed. The short wait of 200 ms lets the waiter run out within this test.
    fx.scriptPrompt({QStringLiteral("hang")});
    const QByteArray plugin = testing::pluginBytes("0.9.4");
    const QString package = fx.makePackage(QStringLiteral("TeskHostBridge-ai2025.aip"), plugin, plugin);
    auto h = std::make_unique<Harness>(200);
    ASSERT_TRUE(h->deployment->installForHost(ai + QStringLiteral("/Plug-ins"), package,
                                              QStringLiteral("Adobe Illustrator")));
    h.reset();
    // The waiter gives up after its wait and posts into nothing; the events run without it.
    QEventLoop loop;
    // 600 ms is well past the 200 ms wait, so a late result would be delivered while this loop
    // runs. There is no value to compare: the test passes if the process survives the delivery.
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
    SUCCEED();
}

// Whether the elevated copy could still be stopped mid-way: it has started its temporary file
// and not yet put it in place.
bool copyUnderWay(const QString& plugins) {
    // Looks for the name part only, not for a living process, so what a killed copy left counts as
    // well. The test below relies on that when it confirms the leftover before copying again.
    for (const QString& f : QDir(plugins).entryList(QDir::Files | QDir::Hidden))
        if (f.contains(QStringLiteral(".tesk-part"))) return true;
    return false;
}

TEST(DeployInstall, TheFileModeKilledMidCopyLeavesTheOldPluginWhole) {
    WindowsRootFixture fx;
    const QString ai = fx.makeIllustrator(kAi);
    const QString plugins = ai + QStringLiteral("/Plug-ins");
    const QString target = plugins + QStringLiteral("/TeskHostBridge.aip");
    const QByteArray old = testing::pluginBytes("0.9.3");
    fx.makeFile(kAi + QStringLiteral("/Plug-ins/TeskHostBridge.aip"), old);
    fx.protect(kAi);
    fx.scriptPrompt({QStringLiteral("accept")});
    // Large enough that the copy takes a while; the program is frozen the moment its temporary
    // file shows, and only a copy caught before its last step counts.
    const QByteArray plugin = testing::pluginBytes("0.9.4", QByteArray(96 * 1024 * 1024, 'p'));
    const QString package = fx.makePackage(QStringLiteral("TeskHostBridge-ai2025.aip"), plugin, plugin);

    Harness h;
    ASSERT_TRUE(h.deployment->installForHost(plugins, package, QStringLiteral("Adobe Illustrator 2025")));
    pid_t pid = 0;
    bool caught = false;
    for (int i = 0; i < 200000 && !caught; ++i) {
        // Text that is not a single number converts to 0, so the id is read again on each round
        // until the started program has been recorded.
        if (pid == 0) pid = testing::readAll(fx.root() + QStringLiteral("/runas.pids")).trimmed().toInt();
        if (pid > 0 && copyUnderWay(plugins)) {
            ::kill(pid, SIGSTOP);
            // The file may have been moved into place between the first look and the stop. Looking
            // again once the program is frozen tells a copy caught half-way from one that had just
            // ended. The kill that follows cannot be handled by the program, so it has no chance
            // to tidy up.
            caught = copyUnderWay(plugins);
            ::kill(pid, SIGKILL);
            break;
        }
        // The operation ended without its temporary file being seen, so there is nothing left to
        // catch and the test goes on to its skip.
        if (!h.deployment->deploying()) break;
        ::usleep(200);
    }
    // Comes before the skip, so that the deployment has taken in the end of the program in either
    // case. A missed moment depends on timing and is no failure, which is why it skips.
    ASSERT_TRUE(h.settle());
    if (!caught) GTEST_SKIP() << "the copy ended before it could be stopped";
    EXPECT_EQ(h.deployment->status(), QStringLiteral("更新未生效：复制失败或权限不足，请重试"));
    EXPECT_TRUE(h.deployment->isError());
    EXPECT_EQ(testing::readAll(target), old);
    // What the killed copy left is no plug-in file Illustrator would load.
    for (const QString& f : QDir(plugins).entryList(QDir::Files | QDir::Hidden)) {
        // The temporary name has its suffix after ".aip", as in TeskHostBridge.aip.tesk-part-123,
        // so it does not end in the extension of a plug-in. Putting the suffix in front of the
        // extension would fail here.
        const bool loadable = f != QStringLiteral("TeskHostBridge.aip") && f.endsWith(QStringLiteral(".aip"));
        EXPECT_FALSE(loadable) << f.toStdString();
    }

    // The next copy into the folder removes the file of the killed one, whose process is gone.
    ASSERT_TRUE(copyUnderWay(plugins));
    // The first answer has been used up by the killed run, so the retry needs a script of its own.
    fx.scriptPrompt({QStringLiteral("accept")});
    ASSERT_TRUE(h.deployment->installForHost(plugins, package, QStringLiteral("Adobe Illustrator 2025")));
    ASSERT_TRUE(h.settle());
    EXPECT_FALSE(h.deployment->isError()) << h.deployment->status().toStdString();
    EXPECT_EQ(testing::readAll(target), plugin);
    EXPECT_TRUE(noPartFiles(plugins))
        << QDir(plugins).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

TEST(DeployInstall, ADirectCopyRemovesWhatAKilledCopyLeftButNotTheFileOfOneUnderWay) {
    WindowsRootFixture fx;
    const QString plugins = fx.makeIllustrator(kAi) + QStringLiteral("/Plug-ins");
    const QString target = plugins + QStringLiteral("/TeskHostBridge.aip");
    const QByteArray plugin = testing::pluginBytes("0.9.4");
    const QString package = fx.makePackage(QStringLiteral("TeskHostBridge-ai2025.aip"), plugin, plugin);
    // A process that outlives the copy, so that its id marks a temporary file as belonging to a
    // copy still under way. It is stopped at the end of the test.
    QProcess running;
    running.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(running.waitForStarted());
    // The id of a process that has already ended, which marks a temporary file as abandoned. An
    // answer of 0 means that no such id could be had, and the test cannot go on.
    const QString dead = QString::number(tesk::testing::endedProcessId());
    ASSERT_NE(dead, QStringLiteral("0"));
    const QString abandoned = target + QStringLiteral(".tesk-part-") + dead;
    fx.makeFile(kAi + QStringLiteral("/Plug-ins/TeskHostBridge.aip.tesk-part-") + dead, "half a plug-in");
    // Each file breaks one condition for removal: the first belongs to a living process, the
    // second to another plug-in, and the third has text after the process id. Clean-up must match
    // the target's full name, the suffix and a number up to the end of the name.
    const QStringList kept = {
        target + QStringLiteral(".tesk-part-") + QString::number(running.processId()),
        plugins + QStringLiteral("/Other.aip.tesk-part-") + dead,               // another target's
        target + QStringLiteral(".tesk-part-") + dead + QStringLiteral(".bak"), // not a part file's name
    };
    for (const QString& path : kept) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write("x");
    }
    // The file was created through its Windows path but is checked through the local one. This
    // confirms that both name the same file; otherwise its absence after the copy would mean
    // nothing.
    ASSERT_TRUE(QFileInfo::exists(abandoned));

    Harness h;
    ASSERT_TRUE(h.deployment->installForHost(plugins, package, QStringLiteral("Adobe Illustrator 2025")));
    EXPECT_FALSE(h.deployment->isError()) << h.deployment->status().toStdString();
    EXPECT_EQ(testing::readAll(target), plugin);
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    // The copy's own temporary file is gone too: only the plug-in and the kept files remain.
    EXPECT_EQ(QDir(plugins).entryList(QDir::Files | QDir::Hidden).size(), kept.size() + 1)
        << QDir(plugins).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    running.kill();
    running.waitForFinished();
}

TEST(DeployInstall, UninstallDirectAndNotInstalled) {
    WindowsRootFixture fx;
    const QString ai = fx.makeIllustrator(kAi);
    Harness h;
    // Removing what is not there counts as success and is told by a toast. Only the second call,
    // which deletes a file, is checked by its status.
    EXPECT_TRUE(h.deployment->uninstallForHost(ai + QStringLiteral("/Plug-ins"), QStringLiteral("AI")));
    EXPECT_EQ(h.toasts.last(), QStringLiteral("AI 当前未安装底座"));
    fx.makeFile(kAi + QStringLiteral("/Plug-ins/TeskHostBridge.aip"), "x");
    EXPECT_TRUE(h.deployment->uninstallForHost(ai + QStringLiteral("/Plug-ins"), QStringLiteral("AI")));
    EXPECT_EQ(h.deployment->status(), QStringLiteral("已从 AI 卸载 TeskHostBridge.aip"));
    EXPECT_FALSE(QFileInfo::exists(ai + QStringLiteral("/Plug-ins/TeskHostBridge.aip")));
}

TEST(DeployInstall, QuoteCommandLineArgument) {
    // The whole argument is put in quotes because of the space, and the inner quote gets a
    // backslash. The backslashes of the path stay single, since Windows takes them literally
    // unless a quote follows.
    EXPECT_EQ(AdapterDeployment::quoteCommandLineArgument(QStringLiteral("C:\\Program Files\\a\"b.aip")),
              QStringLiteral("\"C:\\Program Files\\a\\\"b.aip\""));
}

// A deployment over the scan's own records, with the packages of a development build.
struct ScanHarness : Harness {
    testing::DevelopmentPackages packages;
    QVariantList hosts;

    // The base class has already built a deployment with its own hooks; the one made here replaces
    // it. The packages are in place before that, so a scan can compare installed plug-ins with
    // them.
    ScanHarness(WindowsRootFixture& fx, const QByteArray& plugin) : packages(fx, plugin) {
        AdapterDeployment::Hooks hooks;
        // The records start empty and no test fills them, so the deployment has to call for a scan
        // before it asks for the hosts. Tests read the same list afterwards to see what the latest
        // scan found.
        hooks.rescan = [this] { hosts = scanAdobeHosts(QString()); };
        hooks.hosts = [this] { return hosts; };
        hooks.illustratorRunning = [this] { return illustratorRunning; };
        hooks.toast = [this](const QString& m, bool) { toasts << m; };
        hooks.fileModeProgram = QStringLiteral(TESK_DESKTOP_PROGRAM);
        deployment = std::make_unique<AdapterDeployment>(std::move(hooks));
    }
};

// Holds a file mapped in a second process, as a running host holds its loaded plug-in.
class MappedFile {
public:
    // The constructor returns once the child has reported its mapping, so the file is held from
    // the next statement on. It uses EXPECT because the ASSERT macros return from the function and
    // cannot be used in a constructor.
    explicit MappedFile(const QString& path) {
        EXPECT_EQ(::pipe(ready_), 0);
        EXPECT_EQ(::pipe(release_), 0);
        const QByteArray p = path.toUtf8();
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(p.constData(), O_RDONLY);
            void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
            char c = map == MAP_FAILED ? 'n' : 'y';
            [[maybe_unused]] auto w = ::write(ready_[1], &c, 1);
            [[maybe_unused]] auto r = ::read(release_[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        EXPECT_EQ(::read(ready_[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
    }
    // One byte lets the child leave, and waiting for it guarantees that the mapping is gone when
    // the destructor ends.
    ~MappedFile() {
        [[maybe_unused]] auto w = ::write(release_[1], "x", 1);
        ::waitpid(child_, nullptr, 0);
    }

private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t child_ = -1;
};

TEST(DeployBulk, TwoHostsOneProtectedThenDeclinedKeepsTheDirectCopy) {
    WindowsRootFixture fx;
    const QByteArray plugin = testing::pluginBytes("0.9.4");
    const QString open = fx.makeIllustrator(QStringLiteral("D:/Adobe/Adobe Illustrator 2024"));
    const QString guarded = fx.makeIllustrator(kAi);
    fx.protect(QStringLiteral("C:/Program Files"));
    fx.scriptPrompt({QStringLiteral("decline"), QStringLiteral("accept")});
    ScanHarness h(fx, plugin);

    // A declined prompt makes the whole call false although the open host was already served. The
    // direct copy is not undone, so the next call finds a single host left to do.
    EXPECT_FALSE(h.deployment->deployMissingOrOutdated());
    EXPECT_EQ(h.deployment->status(), QStringLiteral("已取消管理员授权，底座尚未安装"));
    EXPECT_EQ(testing::readAll(open + QStringLiteral("/Plug-ins/TeskHostBridge.aip")), plugin);
    EXPECT_FALSE(QFileInfo::exists(guarded + QStringLiteral("/Plug-ins/TeskHostBridge.aip")));

    // Now only the protected one is missing: a single host goes the single-host way.
    ASSERT_TRUE(h.deployment->deployMissingOrOutdated());
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.deployment->status(),
              QStringLiteral("已成功更新底座 v0.9.4 到 Adobe Illustrator 2025，请启动/重启软件生效"));
    EXPECT_EQ(testing::readAll(guarded + QStringLiteral("/Plug-ins/TeskHostBridge.aip")), plugin);
    // False also means that there was nothing to do, so the toast is what tells this case from a
    // refusal.
    EXPECT_FALSE(h.deployment->deployMissingOrOutdated());
    EXPECT_EQ(h.toasts.last(), QStringLiteral("当前所有已检测 Illustrator 的底座均为最新版本"));
}

TEST(DeployBulk, TheSecondOfThreeElevatedPairsFailing) {
    WindowsRootFixture fx;
    const QByteArray plugin = testing::pluginBytes("0.9.4");
    QStringList dirs;
    for (const char* year : {"2023", "2024", "2025"})
        dirs << fx.makeIllustrator(
            QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator %1").arg(QLatin1String(year)));
    // The middle host gets an older plug-in, so it is outdated while its neighbours have none. All
    // three need work, which is why the status counts 3.
    fx.makeFile(QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator 2024/Plug-ins/TeskHostBridge.aip"),
                testing::pluginBytes("0.9.3"));
    fx.protect(QStringLiteral("C:/Program Files"));
    ScanHarness h(fx, plugin);
    // Declared after the machine and the harness, so it is destroyed before them and lets go of
    // the file before the scratch folder is removed.
    MappedFile loaded(dirs[1] + QStringLiteral("/Plug-ins/TeskHostBridge.aip"));

    // No prompt answers are scripted, and the elevated run goes ahead. It takes the hosts in order
    // and stops at the first failure: 2023 has the new file, 2024 keeps 0.9.3 and 2025 is not
    // reached. What was copied before the failure stays.
    ASSERT_TRUE(h.deployment->deployMissingOrOutdated());
    EXPECT_EQ(h.deployment->status(), QStringLiteral("正在为 3 个 Illustrator 部署原生底座..."));
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.deployment->status(), QStringLiteral("部署未生效：复制失败或权限不足，请重试"));
    EXPECT_TRUE(h.deployment->isError());
    EXPECT_EQ(testing::readAll(dirs[0] + QStringLiteral("/Plug-ins/TeskHostBridge.aip")), plugin);
    EXPECT_EQ(testing::readAll(dirs[1] + QStringLiteral("/Plug-ins/TeskHostBridge.aip")),
              testing::pluginBytes("0.9.3"));
    EXPECT_FALSE(QFileInfo::exists(dirs[2] + QStringLiteral("/Plug-ins/TeskHostBridge.aip")));
    for (const QString& d : dirs)
        EXPECT_TRUE(noPartFiles(d + QStringLiteral("/Plug-ins")));
    // These records show the partial result, so a new scan has run after the failure. Without it
    // 2023 would still be listed as missing its plug-in.
    const QVariantMap first = recordNamed(h.hosts, QStringLiteral("Adobe Illustrator 2023"));
    EXPECT_TRUE(first.value(QStringLiteral("adapterInstalled")).toBool());
    EXPECT_TRUE(recordNamed(h.hosts, QStringLiteral("Adobe Illustrator 2024"))
                    .value(QStringLiteral("updateAvailable"))
                    .toBool());
}

TEST(DeployStartup, MissingIsDeployedWhileRunningOutdatedWaitsForIllustratorToClose) {
    WindowsRootFixture fx;
    const QByteArray plugin = testing::pluginBytes("0.9.4");
    const QString a = fx.makeIllustrator(QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator 2024"));
    const QString b = fx.makeIllustrator(kAi);
    ScanHarness h(fx, plugin);
    // Installing a missing plug-in replaces no file, so a running Illustrator does not prevent it;
    // it just has to be restarted. The folders are not protected here, so the copies are done when
    // startupCheck returns.
    h.illustratorRunning = true;
    QString toast;
    EXPECT_EQ(h.deployment->startupCheck(false, &toast), QStringLiteral("restart_after_install"));
    EXPECT_EQ(toast, QStringLiteral("已自动为 Adobe Illustrator 2024、Adobe Illustrator 2025 部署原生底座 "
                                    "v0.9.4，请重启 Illustrator 生效"));

    const QByteArray old = testing::pluginBytes("0.9.3");
    fx.makeFile(kAi + QStringLiteral("/Plug-ins/TeskHostBridge.aip"), old);
    // Replacing a plug-in has to wait for Illustrator to close, so the check returns a reason and
    // leaves the old file alone. The toast still holds the text of the previous call, so finding
    // it empty proves that the function clears it.
    EXPECT_EQ(h.deployment->startupCheck(false, &toast), QStringLiteral("close_ai_to_update"));
    EXPECT_TRUE(toast.isEmpty());
    EXPECT_EQ(testing::readAll(b + QStringLiteral("/Plug-ins/TeskHostBridge.aip")), old);
    const HostSummary summary = summarizeHosts(h.hosts);
    EXPECT_EQ(summary.updateSummary, QStringLiteral("v0.9.3 → v0.9.4"));
    EXPECT_EQ(summary.updateHostNames, QStringLiteral("Adobe Illustrator 2025"));

    h.illustratorRunning = false;
    // With Illustrator closed the update is made, and the empty result means that no dialog is
    // needed. The toast now speaks of opening the program instead of restarting it.
    EXPECT_EQ(h.deployment->startupCheck(false, &toast), QString());
    EXPECT_EQ(
        toast,
        QStringLiteral("已自动为 Adobe Illustrator 2025 部署原生底座 v0.9.4，打开 Illustrator 即可自动连接"));
    EXPECT_EQ(testing::readAll(b + QStringLiteral("/Plug-ins/TeskHostBridge.aip")), plugin);
}

// The hosts as the controller holds them: a real Illustrator process of the stand-in machine,
// the scan's records, the toast and the dialog request in the order the designer meets them.
struct HostsHarness {
    QStringList events; // "toast: …" and "dialog: …", in order
    std::unique_ptr<AdapterHosts> hosts;

    HostsHarness() {
        AdapterHosts::Hooks hooks;
        hooks.toast = [this](const QString& m, bool isError) {
            // The prefix keeps errors apart, so a message shown as an error would not match a case
            // that expects "toast: ".
            events << (isError ? QStringLiteral("error: ") : QStringLiteral("toast: ")) + m;
        };
        hooks.fileModeProgram = QStringLiteral(TESK_DESKTOP_PROGRAM);
        hosts = std::make_unique<AdapterHosts>(std::move(hooks));
        QObject::connect(hosts.get(), &AdapterHosts::setupDialogRequested, hosts.get(),
                         [this](const QString& reason) { events << QStringLiteral("dialog: ") + reason; });
    }
};

struct StartupCase {
    // Also becomes the name of the test, so it has to be unique and made of letters and digits, as
    // GoogleTest requires.
    const char* label;
    const char* installed; // the plug-in version in Illustrator 2025, "" for none
    bool running;          // Illustrator 2025 runs
    // The complete list in its order, so a message too many fails as well. An empty list means
    // that the designer sees nothing.
    QStringList events;
    int missingAfter;
    int updatesAfter;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const StartupCase& c, std::ostream* os) {
    *os << c.label;
}

class DeployStartupThroughTheHosts : public ::testing::TestWithParam<StartupCase> {};

TEST_P(DeployStartupThroughTheHosts, ToastBeforeTheDialogAndTheSummaryOfTheNewScan) {
    const StartupCase& c = GetParam();
    WindowsRootFixture fx;
    const QByteArray plugin = testing::pluginBytes("0.9.4");
    const QString ai = fx.makeIllustrator(kAi);
    if (*c.installed)
        fx.makeFile(kAi + QStringLiteral("/Plug-ins/TeskHostBridge.aip"), testing::pluginBytes(c.installed));
    testing::DevelopmentPackages packages(fx, plugin);
    // Started before the check and kept until the end of the test, since hostRunning is compared
    // after the check has run. It stays empty in the cases where Illustrator is closed.
    std::unique_ptr<testing::RunningIllustrator> illustrator;
    if (c.running) {
        illustrator = std::make_unique<testing::RunningIllustrator>(kAi);
        ASSERT_TRUE(illustrator->started());
    }
    HostsHarness h;
    // Has to be connected before the check runs, or the scans made during it would go uncounted.
    // Their number is left open; at least one is required.
    QSignalSpy scans(h.hosts.get(), &AdapterHosts::hostsChanged);
    h.hosts->runStartupCheck(false);
    EXPECT_EQ(h.events, c.events) << c.label;
    EXPECT_GE(scans.count(), 1);
    EXPECT_EQ(h.hosts->summary().missingCount, c.missingAfter) << c.label;
    EXPECT_EQ(h.hosts->summary().updateCount, c.updatesAfter) << c.label;
    const QVariantMap record = recordNamed(h.hosts->hosts(), QStringLiteral("Adobe Illustrator 2025"));
    EXPECT_EQ(record.value(QStringLiteral("hostRunning")).toBool(), c.running) << c.label;
    EXPECT_TRUE(noPartFiles(ai + QStringLiteral("/Plug-ins")));
}

// In these cases a dialog appears exactly when Illustrator runs, and a toast exactly when a copy
// was made. The one update left over belongs to the outdated plug-in that a running Illustrator
// keeps from being replaced.
INSTANTIATE_TEST_SUITE_P(
    Startup, DeployStartupThroughTheHosts,
    ::testing::Values(
        StartupCase{
            "missingWhileIllustratorRuns",
            "",
            true,
            {QStringLiteral(
                 "toast: 已自动为 Adobe Illustrator 2025 部署原生底座 v0.9.4，请重启 Illustrator 生效"),
             QStringLiteral("dialog: restart_after_install")},
            0,
            0},
        StartupCase{"outdatedWhileIllustratorRuns",
                    "0.9.3",
                    true,
                    {QStringLiteral("dialog: close_ai_to_update")},
                    0,
                    1},
        StartupCase{
            "outdatedIllustratorClosed",
            "0.9.3",
            false,
            {QStringLiteral(
                "toast: 已自动为 Adobe Illustrator 2025 部署原生底座 v0.9.4，打开 Illustrator 即可自动连接")},
            0,
            0},
        // What counts is that the plug-in is not the one this program carries, not its version.
        StartupCase{
            "newerIllustratorClosed",
            "0.9.5",
            false,
            {QStringLiteral(
                "toast: 已自动为 Adobe Illustrator 2025 部署原生底座 v0.9.4，打开 Illustrator 即可自动连接")},
            0,
            0},
        StartupCase{"currentWhileIllustratorRunsUnconnected",
                    "0.9.4",
                    true,
                    {QStringLiteral("dialog: restart_to_connect")},
                    0,
                    0},
        StartupCase{"currentIllustratorClosed", "0.9.4", false, {}, 0, 0}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.label); });

// An empty machine must not bring up the dialog at program start, though there is no plug-in
// installed either.
TEST(DeployStartupThroughTheHostsAlone, NothingDetectedMeansNothingShown) {
    WindowsRootFixture fx;
    HostsHarness h;
    h.hosts->runStartupCheck(false);
    EXPECT_TRUE(h.events.isEmpty());
    EXPECT_FALSE(h.hosts->summary().hasDetectedIllustrator);
}

struct AdviceCase {
    const char* label;
    // Illustrator installs by year with their plug-in version ("" for none).
    std::vector<std::pair<const char*, const char*>> installs;
    QString advice;
};

[[maybe_unused]] void PrintTo(const AdviceCase& c, std::ostream* os) {
    *os << c.label;
}

class DeployConnectionAdvice : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(DeployConnectionAdvice, NamesWhatStandsInTheWay) {
    const AdviceCase& c = GetParam();
    WindowsRootFixture fx;
    testing::DevelopmentPackages packages(fx, testing::pluginBytes("0.9.4"));
    for (const auto& [year, version] : c.installs) {
        const QString dir =
            QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator %1").arg(QLatin1String(year));
        fx.makeIllustrator(dir);
        if (*version)
            fx.makeFile(dir + QStringLiteral("/Plug-ins/TeskHostBridge.aip"), testing::pluginBytes(version));
    }
    // Present in every case, so a host that is not Illustrator must not affect the advice. In the
    // case without installs it would otherwise hide the text for no detected Illustrator.
    fx.makeDir(QStringLiteral("C:/Program Files/Adobe/Adobe Photoshop 2025/Plug-ins"));
    HostsHarness h;
    // Asked without a startup check, which would install what is missing and so change the state
    // the advice is to describe.
    EXPECT_EQ(h.hosts->connectionAdvice(), c.advice) << c.label;
}

// The cases fix the order of precedence: an outdated plug-in comes before a missing one, and a
// missing one before an installed one that has not connected. With 2023 missing, 2024 at 0.9.2 and
// 2025 at 0.9.3, the advice names 2024, the first outdated host and not the first in the list.
INSTANTIATE_TEST_SUITE_P(
    Advice, DeployConnectionAdvice,
    ::testing::Values(
        AdviceCase{"noIllustrator",
                   {},
                   QStringLiteral("未检测到已安装的 Adobe Illustrator，请点击「手动目录」选择安装路径")},
        AdviceCase{"theFirstOfTwoOutdatedBeforeAMissingOne",
                   {{"2023", ""}, {"2024", "0.9.2"}, {"2025", "0.9.3"}},
                   QStringLiteral("检测到 Adobe Illustrator 2024 的原生底座需要更新，请先关闭 Illustrator "
                                  "并点击「更新」，再重启软件")},
        AdviceCase{"missingBeforeInstalled",
                   {{"2024", "0.9.4"}, {"2025", ""}},
                   QStringLiteral("检测到 Adobe Illustrator 2025 "
                                  "尚未安装原生底座，请在下方点击「一键安装」后重启 Illustrator")},
        AdviceCase{
            "installedAndCurrent",
            {{"2025", "0.9.4"}},
            QStringLiteral(
                "底座已安装到 Adobe Illustrator 2025，但尚未收到连接；请完全退出并重新打开 Illustrator")}),
    [](const ::testing::TestParamInfo<AdviceCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace tesk::desktop

int main(int argc, char** argv) {
    // Has to exist before the tests run, because the event loops, timers and processes they use
    // depend on it. It keeps a reference to argc, which lives as long as main.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
