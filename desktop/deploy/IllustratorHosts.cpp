#include "deploy/IllustratorHosts.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace tesk::desktop {

QString preferredIllustratorExecutable(const QVariantList& hosts, const QString& running) {
    // The Illustrator the user already has open wins: a second version would start beside it.
    if (!running.isEmpty() && QFileInfo::exists(running)) return QDir::toNativeSeparators(running);

    QString best;
    qint64 bestScore = -1;
    for (const QVariant& v : hosts) {
        const QVariantMap host = v.toMap();
        if (host.value(QStringLiteral("hostType")).toString() != QStringLiteral("illustrator")) continue;
        QString exe = host.value(QStringLiteral("executablePath")).toString();
        if (exe.isEmpty())
            exe = QDir(host.value(QStringLiteral("installPath")).toString())
                      .filePath(QStringLiteral("Support Files/Contents/Windows/Illustrator.exe"));
        if (exe.isEmpty() || !QFileInfo::exists(exe)) continue;
        // A host with our plug-in can talk to us at once; among those, the newest release.
        qint64 score = host.value(QStringLiteral("adapterInstalled")).toBool() ? 10000 : 0;
        const QString name = host.value(QStringLiteral("name")).toString();
        for (int year = 2030; year >= 2015; --year) {
            if (name.contains(QString::number(year))) {
                score += year;
                break;
            }
        }
        if (score > bestScore) {
            bestScore = score;
            best = exe;
        }
    }
    return best.isEmpty() ? QString() : QDir::toNativeSeparators(best);
}

} // namespace tesk::desktop
