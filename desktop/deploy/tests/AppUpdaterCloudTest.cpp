// The updater against the real tesk-cloud on loopback: the release endpoint it asks first, the
// manifest it falls back on, the installer the service streams, a cancelled download, and
// transfers the service cuts off or slows down.

#include "CloudServiceProcess.h"
#include "deploy/AppUpdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

using cloud::testing::CloudServiceOptions;
using cloud::testing::CloudServiceProcess;

class UpdaterCloudTest : public ::testing::Test {
protected:
    QTemporaryDir data;
    QTemporaryDir cloudData;

    void SetUp() override {
        qputenv("TESK_DATA_DIR", data.path().toUtf8());
        qunsetenv("TESK_UPDATE_MANIFEST_URL");
    }
    void TearDown() override {
        updater_.reset();
        cloud_.reset();
        qunsetenv("TESK_DATA_DIR");
    }
    void release(const QString& version, qint64 size) {
        const QString folder = cloudData.filePath(QStringLiteral("releases/") + version);
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/TESK-Setup-%1-win-x64.exe").arg(version));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("#!/bin/sh\nexit 0\n") + QByteArray(size, '#'));
    }
    // Starts tesk-cloud on the releases laid so far (with these options; the service and
    // updater of an earlier call go first), then an updater beside it, and waits for the
    // answer to its check: the quiet one at start (silent), or one the designer asks for.
    bool check(bool silent, const QStringList& serviceArgs = {}) {
        updater_.reset();
        cloud_.reset();
        cloud_ = std::make_unique<CloudServiceProcess>(
            CloudServiceOptions{.dataDir = cloudData.path(), .extraArgs = serviceArgs});
        QString error;
        if (!cloud_->start(&error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        updater_ = std::make_unique<AppUpdater>(cloud_->baseUrl());
        updater_->checkForUpdates(silent);
        waitIdle();
        return true;
    }
    // Downloads the release offered, to its end or its failure.
    void download() {
        updater_->startDownload();
        waitIdle();
    }
    AppUpdater& u() { return *updater_; }
    // Runs the event loop until done holds, looked at now and after each of the updater's
    // signals; the limit only keeps a broken run finite.
    template <typename Signal> bool waitFor(Signal signal, const std::function<bool()>& done) {
        if (done()) return true;
        QEventLoop loop;
        QObject::connect(updater_.get(), signal, &loop, [&] {
            if (done()) loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }
    void waitIdle() {
        waitFor(&AppUpdater::stateChanged, [this] { return !u().checking() && !u().downloading(); });
    }
    QStringList updateFiles() const {
        return QDir(data.filePath(QStringLiteral("updates"))).entryList(QDir::Files);
    }

private:
    std::unique_ptr<CloudServiceProcess> cloud_;
    std::unique_ptr<AppUpdater> updater_;
};

TEST_F(UpdaterCloudTest, TheNewestReleaseIsFoundDownloadedAndVerified) {
    release(QStringLiteral("0.9.3"), 1000);
    release(QStringLiteral("0.9.10"), 3 * 1024 * 1024);
    ASSERT_TRUE(check(false));
    ASSERT_TRUE(u().updateAvailable()) << u().statusText().toStdString();
    EXPECT_EQ(u().latestVersion(), QStringLiteral("0.9.10"));
    EXPECT_EQ(u().expectedSha256().size(), 64);
    int progress = 0;
    QObject::connect(&u(), &AppUpdater::progressChanged, [&] { ++progress; });
    download();
    EXPECT_TRUE(u().downloadedReady()) << u().statusText().toStdString();
    EXPECT_GT(progress, 0);
    EXPECT_EQ(updateFiles(), QStringList{QStringLiteral("TESK-Setup-0.9.10-win-x64.exe")});
}

TEST_F(UpdaterCloudTest, OnlyOlderReleasesMeanUpToDateAndNothingIsDownloaded) {
    release(QStringLiteral("0.9.3"), 1000);
    ASSERT_TRUE(check(false));
    EXPECT_FALSE(u().updateAvailable());
    EXPECT_EQ(u().statusText(), QStringLiteral("当前已是最新版本 v0.9.4"));
    EXPECT_TRUE(updateFiles().isEmpty());
}

// What the service holds once it took back the release downloaded: an older one, which its
// manifest then names, or none at all, which its release endpoint answers with "not found".
struct WithdrawnCase {
    const char* label;
    const char* olderRelease;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const WithdrawnCase& c, std::ostream* os) {
    *os << c.label;
}

class UpdaterWithdrawnTest : public UpdaterCloudTest, public ::testing::WithParamInterface<WithdrawnCase> {};

TEST_P(UpdaterWithdrawnTest, AReleaseWithdrawnAfterItsDownloadIsNoLongerOfferedForInstall) {
    // A required update, whose dialog cannot be closed while it is offered.
    release(QStringLiteral("1.0.0"), 1000);
    {
        QFile f(cloudData.filePath(QStringLiteral("releases/1.0.0/release.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"minRequiredVersion": "1.0.0"})");
    }
    ASSERT_TRUE(check(true));
    ASSERT_TRUE(u().updateAvailable());
    ASSERT_TRUE(u().mandatory());
    download();
    ASSERT_TRUE(u().downloadedReady()) << u().statusText().toStdString();
    const QString installer =
        cloudData.filePath(QStringLiteral("releases/1.0.0/TESK-Setup-1.0.0-win-x64.exe"));
    const QByteArray bytes = [&] {
        QFile f(installer);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // The service takes the release back: the next check finds nothing newer than this program.
    ASSERT_TRUE(QDir(cloudData.filePath(QStringLiteral("releases/1.0.0"))).removeRecursively());
    if (GetParam().olderRelease) release(QString::fromLatin1(GetParam().olderRelease), 1000);
    u().checkForUpdates(false);
    waitIdle();
    EXPECT_EQ(u().statusText(), QStringLiteral("当前已是最新版本 v0.9.4"));
    EXPECT_FALSE(u().updateAvailable());
    EXPECT_FALSE(u().mandatory());
    EXPECT_FALSE(u().bannerShown());
    // The about card's button offers an install exactly while this holds.
    EXPECT_FALSE(u().downloadedReady());
    EXPECT_EQ(u().updateButtonText(), QStringLiteral("检查更新"));
    EXPECT_FALSE(u().installAndRestart());

    // Offered once more, the installer kept is taken again once its digest matches.
    QDir().mkpath(QFileInfo(installer).absolutePath());
    {
        QFile f(installer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    u().checkForUpdates(false);
    waitIdle();
    EXPECT_TRUE(u().downloadedReady()) << u().statusText().toStdString();
    EXPECT_EQ(u().statusText(), QStringLiteral("新版本 v1.0.0 已下载就绪，点击即可安装"));
}

INSTANTIATE_TEST_SUITE_P(WhatIsLeft, UpdaterWithdrawnTest,
                         ::testing::Values(WithdrawnCase{"anOlderRelease", "0.9.3"},
                                           WithdrawnCase{"noRelease", nullptr}),
                         [](const ::testing::TestParamInfo<WithdrawnCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(UpdaterCloudTest, ACancelledDownloadLeavesNoPartFile) {
    release(QStringLiteral("1.0.0"), 64 * 1024 * 1024);
    ASSERT_TRUE(check(true));
    ASSERT_TRUE(u().updateAvailable());
    u().startDownload();
    ASSERT_TRUE(u().downloading());
    u().cancelDownload();
    EXPECT_FALSE(u().downloading());
    EXPECT_EQ(u().statusText(), QStringLiteral("已取消下载"));
    EXPECT_TRUE(updateFiles().isEmpty());
}

TEST_F(UpdaterCloudTest, ACutTransferFailsCleanlyAndTheNextFullOneIsKept) {
    release(QStringLiteral("1.0.0"), 4 * 1024 * 1024);
    ASSERT_TRUE(check(true, {QStringLiteral("--release-transfer"), QStringLiteral("cut")}));
    ASSERT_TRUE(u().updateAvailable()) << u().statusText().toStdString();
    download();
    EXPECT_FALSE(u().downloadedReady());
    // Told in the designer's language with what to do, not in the network layer's English.
    EXPECT_EQ(u().errorText().toStdString(), "下载更新失败：与云服务的连接被意外断开，请检查网络后重试");
    // Neither the half file nor an installer of it is left behind.
    EXPECT_TRUE(updateFiles().isEmpty()) << updateFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(u().installAndRestart());

    ASSERT_TRUE(check(true));
    ASSERT_TRUE(u().updateAvailable());
    download();
    EXPECT_TRUE(u().downloadedReady()) << u().statusText().toStdString();
    EXPECT_EQ(updateFiles(), QStringList{QStringLiteral("TESK-Setup-1.0.0-win-x64.exe")});
}

TEST_F(UpdaterCloudTest, ASlowTransferShowsProgressAndCancelledMidwayLeavesNothing) {
    release(QStringLiteral("1.0.0"), 2 * 1024 * 1024);
    ASSERT_TRUE(check(true, {QStringLiteral("--release-transfer"), QStringLiteral("slow:1048576")}));
    ASSERT_TRUE(u().updateAvailable());
    u().startDownload();
    // Waits for bytes on disk, then cancels while the rest is still on its way.
    ASSERT_TRUE(waitFor(&AppUpdater::progressChanged, [this] { return u().downloadProgress() > 0.0; }));
    ASSERT_LT(u().downloadProgress(), 1.0);
    EXPECT_TRUE(u().statusText().contains(QStringLiteral(" / 2.0 MB"))) << u().statusText().toStdString();
    EXPECT_EQ(updateFiles(), QStringList{QStringLiteral("TESK-Setup-1.0.0-win-x64.exe.part")});
    u().cancelDownload();
    EXPECT_EQ(u().statusText(), QStringLiteral("已取消下载"));
    EXPECT_TRUE(updateFiles().isEmpty());
}

} // namespace
} // namespace tesk::desktop

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
