#pragma once
// The texts of the zero-token demo loops that do not depend on the harness: which shelf
// capsules the local demo names, and how a picture's size is written.

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tesk::desktop {

// Names of the shelf's capsules in shelf order: every prepress capsule ("印前" group) until
// five names are found, other capsules only while fewer than four are.
QStringList demoCapsuleNames(const QVariantList& capsules);

// Whole kilobytes, rounded down but never below 1.
qint64 demoKilobytes(qint64 bytes);

} // namespace tesk::desktop
