// The download half of tesk-bench-deploy: AppUpdater from startDownload to a verified installer
// in place, 64 MiB from the real tesk-cloud on loopback, against a bare QNetworkAccessManager GET
// of the same file into a file plus one SHA-256 pass over it. The updater hashes while it
// receives, so it should cost little more than the bare transfer. Both sides run alternately.

#include "BenchSupport.h"
#include "CloudServiceProcess.h"
#include "deploy/AppUpdater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

using tesk::cloud::testing::CloudServiceOptions;
using tesk::cloud::testing::CloudServiceProcess;
using tesk::desktop::AppUpdater;

namespace {

// Runs the event loop until done holds (a minute at most).
bool spin(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    // The condition is tested before the clock and before events run, so one that already holds
    // returns true at once, and false means the minute ran out.
    while (!done()) {
        if (limit.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

// Returns 0 after printing the ratio and 1 on a failed step. The caller must have a
// QCoreApplication alive, since both transfers make progress only while spin runs its events.
int runDownloadBench() {
    QTemporaryDir dir;
    // Both variables are changed before the service and the updater are created, and stay changed
    // for the rest of the process.
    qputenv("TESK_DATA_DIR", (dir.path() + "/data").toUtf8());
    qunsetenv("TESK_UPDATE_MANIFEST_URL");
    constexpr qint64 kSize = 64 * 1024 * 1024;
    // This path lies under the data directory handed to the service below, and the inner block
    // closes the finished file before the service starts.
    const QString releases = dir.path() + "/cloud/releases/1.0.0";
    QDir().mkpath(releases);
    {
        QFile installer(releases + "/TESK-Setup-1.0.0-win-x64.exe");
        if (!installer.open(QIODevice::WriteOnly)) return 1;
        QByteArray block(1024 * 1024, '\0');
        for (qint64 i = 0; i < kSize / block.size(); ++i) {
            // Marks one byte in each 4096, 256 per block, shifted by the block number: block 0
            // starts 0, 1, 2 and block 1 starts 1, 2, 3, so no two of the 64 blocks are equal.
            for (qsizetype j = 0; j < block.size(); j += 4096)
                block[j] = char(i + j / 4096);
            installer.write(block);
        }
    }
    CloudServiceProcess cloud(CloudServiceOptions{.dataDir = dir.path() + "/cloud", .record = false});
    if (!cloud.start()) {
        std::fprintf(stderr, "deploy download: tesk-cloud did not start\n");
        return 1;
    }

    AppUpdater updater(cloud.baseUrl());
    updater.checkForUpdates(true);
    if (!spin([&] { return !updater.checking(); }) || !updater.updateAvailable()) {
        std::fprintf(stderr, "deploy download: no release found (%s)\n", qPrintable(updater.statusText()));
        return 1;
    }
    const QString url = updater.installerUrl();
    const QString stored = QDir(AppUpdater::updatesDir()).filePath("TESK-Setup-1.0.0-win-x64.exe");
    QNetworkAccessManager bare;
    const QString bareFile = dir.path() + "/bare.bin";

    std::vector<double> mine, theirs;
    QString bareDigest;
    for (int round = 0; round < 7; ++round) {
        // Each round must begin without the installer the round before left in place. In the first
        // round there may be nothing to remove, and the result is ignored.
        QFile::remove(stored);
        QElapsedTimer t;
        t.start();
        updater.startDownload();
        // Relies on downloading() being true as soon as startDownload returns, because spin tests
        // first. It turns false on failure too, hence the second check.
        if (!spin([&] { return !updater.downloading(); }) || !updater.downloadedReady()) {
            std::fprintf(stderr, "deploy download: the updater failed (%s)\n",
                         qPrintable(updater.errorText()));
            return 1;
        }
        mine.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        QFile out(bareFile);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        QNetworkReply* reply = bare.get(QNetworkRequest(QUrl(url)));
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { out.write(reply->readAll()); });
        if (!spin([&] { return reply->isFinished(); }) || reply->error() != QNetworkReply::NoError) return 1;
        // Takes whatever arrived after the last readyRead; closing then flushes the file before it
        // is read back for the hash.
        out.write(reply->readAll());
        out.close();
        reply->deleteLater();
        QFile in(bareFile);
        if (!in.open(QIODevice::ReadOnly)) return 1;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&in);
        bareDigest = QString::fromLatin1(hash.result().toHex());
        theirs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // toHex gives lowercase digits, so the expected digest must be lowercase as well. Only the
    // last round's digest is compared, outside the timed part.
    if (bareDigest != updater.expectedSha256()) {
        std::fprintf(stderr, "deploy download: the bare download does not match the release\n");
        return 1;
    }
    const double a = tesk::bench::median(mine), b = tesk::bench::median(theirs);
    std::printf(
        "deploy download: ratio %.2f (AppUpdater to a verified installer %.0f ms, bare GET into a file "
        "plus one SHA-256 pass %.0f ms, 64 MiB from tesk-cloud on loopback)\n",
        a / b, a, b);
    return 0;
}
