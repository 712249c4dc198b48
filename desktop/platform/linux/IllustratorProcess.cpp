// Running processes on Linux, read from /proc: the simulated Illustrator is a real program
// named "Illustrator.exe", so its executable link (or, when that cannot be read, its command
// name) tells it apart.

#include "platform/IllustratorProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tesk::desktop {

namespace {

const QString kImageName = QStringLiteral("Illustrator.exe");

QString processImage(const QString& pidDir) {
    QString exe = QFileInfo(pidDir + QStringLiteral("/exe")).symLinkTarget();
    if (exe.endsWith(QStringLiteral(" (deleted)"))) exe.chop(10);
    return exe;
}

QString processCommandName(const QString& pidDir) {
    QFile comm(pidDir + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

// Returns the image path of the first Illustrator process; found is set even when the path
// cannot be read.
QString findIllustrator(bool* found) {
    *found = false;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric) continue;
        const QString dir = QStringLiteral("/proc/") + pid;
        const QString image = processImage(dir);
        if (!image.isEmpty()) {
            if (QFileInfo(image).fileName().compare(kImageName, Qt::CaseInsensitive) == 0) {
                *found = true;
                return image;
            }
            continue;
        }
        if (processCommandName(dir).compare(kImageName, Qt::CaseInsensitive) == 0) {
            *found = true;
            return {};
        }
    }
    return {};
}

} // namespace

bool isIllustratorRunning() {
    bool found = false;
    findIllustrator(&found);
    return found;
}

QString runningIllustratorImagePath() {
    bool found = false;
    return findIllustrator(&found);
}

} // namespace tesk::desktop
