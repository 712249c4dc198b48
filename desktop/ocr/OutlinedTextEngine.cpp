#include "ocr/OutlinedTextEngine.h"

#include <QProcess>

namespace tesk::desktop {

OutlinedTextEngine::OutlinedTextEngine(QObject* parent) : QObject(parent) {}

OutlinedTextEngine::~OutlinedTextEngine() {
    cancel();
}

void OutlinedTextEngine::cancel() {
    ++generation_;
    if (!process_) return;
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater();
}

} // namespace tesk::desktop
