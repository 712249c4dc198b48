/*
 * Formats a yuan amount as text, counting a non-finite one as zero.
 */
#include "cloud/YuanText.h"

#include <cmath>

namespace tesk::desktop {

QString yuanAmountText(double yuan) {
    if (!std::isfinite(yuan)) yuan = 0;
    const double r = std::round(yuan * 1000.0) / 1000.0;
    const QString s3 = QString::number(r, 'f', 3);
    // 0.0996 rounds to 0.1, reads "0.100" and becomes "¥0.10".
    if (s3.endsWith(QLatin1Char('0'))) return QStringLiteral("¥") + QString::number(r, 'f', 2);
    return QStringLiteral("¥") + s3;
}

} // namespace tesk::desktop
