/*
 * Reduces a name to its upper-case stem and looks that up in a fixed set.
 */
#include "platform/DeviceNames.h"

#include <QSet>

namespace tesk::platform {

bool isWindowsDeviceName(const QString& component) {
    // Only the text before the first dot counts: "nul .tar.gz" gives "nul ", which becomes "NUL"
    // below.
    QString base = component.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    base = base.toUpper();
    // Built on the first call and reused by later ones.
    static const QSet<QString> kNames = [] {
        QSet<QString> names{QStringLiteral("CON"),   QStringLiteral("PRN"),    QStringLiteral("AUX"),
                            QStringLiteral("NUL"),   QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"),
                            QStringLiteral("CLOCK$")};
        for (int i = 0; i <= 9; ++i) {
            names.insert(QStringLiteral("COM%1").arg(i));
            names.insert(QStringLiteral("LPT%1").arg(i));
        }
        return names;
    }();
    return kNames.contains(base);
}

} // namespace tesk::platform
