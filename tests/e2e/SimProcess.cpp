#include "SimProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <tesk/ipc/PipeTransport.h>

#include <chrono>
#include <thread>

namespace tesk::e2e {

bool SimProcess::start(const nlohmann::json& document, const QString& workDir,
                       const QStringList& moreArguments) {
    output_.clear();
    const QString docPath = QDir(workDir).filePath(QStringLiteral("document.json"));
    QFile file(docPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(QByteArray::fromStdString(document.dump()));
    file.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QString::fromUtf8(TESK_SIM_PROGRAM),
                   QStringList{QStringLiteral("--document"), docPath, QStringLiteral("--plugin"),
                               QString::fromUtf8(TESK_PLUGIN_FILE), QStringLiteral("--tmpdir"), workDir} +
                       moreArguments);
    if (!process_.waitForStarted(10000)) return false;
    // The program prints its ready line once the plug-in serves; a crash ends the wait.
    while (!output_.contains(QStringLiteral("tesk-illustrator-sim ready"))) {
        if (!process_.waitForReadyRead(20000)) break;
        output_ += QString::fromUtf8(process_.readAll());
    }
    if (!output_.contains(QStringLiteral("tesk-illustrator-sim ready"))) return false;
    // The plug-in's pipe server creates its pipe on its own thread, so the pipe may appear a
    // moment after the ready line.
    for (int i = 0; i < 2000; ++i) {
        if (ipc::pokePipe("\\\\.\\pipe\\tesk-host-default")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void SimProcess::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    output_ += QString::fromUtf8(process_.readAll());
}

void SimProcess::kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
}

} // namespace tesk::e2e
