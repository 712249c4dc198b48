// tesk-bench-deploy: a rescan of 12 Illustrator installs, each with the plug-in and its package,
// against reading those files once and hashing them with OpenSSL (the least any scan that
// compares contents must do). The setup dialog rescans every 1500 ms. Then the updater's
// download (deploy_download.cpp).

#include "BenchSupport.h"
#include "deploy/AdapterPackages.h"
#include "deploy/HostScan.h"
#include "platform/AdobeHostSystem.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstdio>
#include <vector>

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

} // namespace

// The download half (deploy_download.cpp).
int runDownloadBench();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    qputenv(tesk::platform::kWindowsRootEnv, root.path().toUtf8());
    QDir::setCurrent(root.path());
    const int installs = 12;
    QStringList files;
    for (int i = 0; i < installs; ++i) {
        const int year = 2017 + i % 11;
        const QString install = root.filePath(
            QStringLiteral("drive_c/Program Files/Adobe/Adobe Illustrator %1 #%2").arg(year).arg(i));
        write(install + QStringLiteral("/Support Files/Contents/Windows/Illustrator.exe"), "stand-in");
        QByteArray plugin(2 * 1024 * 1024, char('a' + i));
        plugin.append("TeskHostBridgeVersion=0.9.3");
        write(install + QStringLiteral("/Plug-ins/TeskHostBridge.aip"), plugin);
        const QString package =
            root.filePath(QStringLiteral("dist/win-x64/TeskHostBridge-ai%1.aip").arg(year));
        QByteArray pkg(2 * 1024 * 1024, 'z');
        pkg.append("TeskHostBridgeVersion=0.9.4");
        write(package, pkg);
        files << install + QStringLiteral("/Plug-ins/TeskHostBridge.aip") << package;
    }

    int records = 0;
    // The rescan and the two hashings each take tens of milliseconds, one call a round; the process
    // list takes a couple, four calls a round.
    const std::vector<double> t = tesk::bench::medianTimesInTurns<std::milli>(
        15, {{1, [&] { records = int(tesk::desktop::scanAdobeHosts(QString()).size()); }},
             {1,
              [&] {
                  for (const QString& path : files) {
                      QFile f(path);
                      if (!f.open(QIODevice::ReadOnly)) continue;
                      const QByteArray bytes = f.readAll();
                      unsigned char digest[EVP_MAX_MD_SIZE];
                      unsigned int length = 0;
                      EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(),
                                 nullptr);
                  }
              }},
             {4, [] { tesk::desktop::runningIllustratorPath(); }},
             {1, [&] {
                  for (const QString& path : files)
                      tesk::desktop::sha256OfFile(path);
              }}});
    const double scan = t[0], baseline = t[1], processes = t[2], qtHash = t[3];
    std::printf(
        "deploy scan parts: process list %.1f ms (read twice per scan), sha256OfFile of the files %.1f ms\n",
        processes, qtHash);
    std::printf("deploy scan: ratio %.2f (rescan of %d installs %.1f ms, reading and hashing their %d files "
                "%.1f ms)\n",
                scan / baseline, records, scan, int(files.size()), baseline);
    if (records != installs) return 1;
    return runDownloadBench();
}
