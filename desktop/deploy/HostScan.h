#pragma once
// The scan of the Adobe installs on the machine: every supported Illustrator, with the Photoshop
// and After Effects installs met on the way, as the records the views and the deployment act on.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tesk::desktop {

// The install folders met so far, first form wins, repeats told apart without regard to case.
struct InstallCandidates {
    QStringList dirs;
    QSet<QString> seen;
};

// The records of one scan; runningAdapterVersion (what the connected plug-in reported) only
// feeds the restart hint.
QVariantList scanAdobeHosts(const QString& runningAdapterVersion);

// The install folder a registry value (an executable, maybe quoted and with an icon index, or a
// folder) leads to; empty when none.
QString installDirFromRegistryValue(const QString& value);

void dedupeInstallDirs(InstallCandidates& candidates, const QString& path);

// The image path of the first running supported Illustrator, "Illustrator.exe" when one runs
// whose path cannot be read, else empty.
QString runningIllustratorPath();

} // namespace tesk::desktop
