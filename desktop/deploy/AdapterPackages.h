#pragma once
// Which plug-in package fits an Illustrator, where packages are, the version marker inside a
// plug-in file and file digests. Everything here only reads files and may run on any thread.

#include <QString>

namespace tesk::desktop {

inline constexpr const char* kInstalledAdapterName = "TeskHostBridge.aip";

// Whether the name is of a release before the ones our plug-in supports (the CS line up to 2016).
bool isLegacyIllustrator(const QString& text);

// The Illustrator executable of an install folder, absolute and native; empty when none.
QString illustratorExeForInstall(const QString& installDir);

// The major file version of an executable, 0 when unreadable.
unsigned fileMajorVersion(const QString& path);

// True when the plug-in supports this install; the outputs name its package, label and major
// version (0 when decided by the name).
bool resolveAdapterPackage(const QString& installDir, const QString& nameText, QString* packageFile = nullptr,
                           QString* label = nullptr, unsigned* majorVersion = nullptr);

// The Illustrator behind a plug-ins or install folder is too old.
bool isLegacyPluginsFolder(const QString& folder, unsigned* majorVersion = nullptr);

// The package that fits the Illustrator behind a plug-ins or install folder; empty when none.
QString packagePathForHost(const QString& folder);

// The first existing package of that name in the search folders, absolute and native.
QString findAdapterPackage(const QString& packageFile);

// The version text after "TeskHostBridgeVersion=" in a plug-in file; empty when none.
QString readAdapterVersionMarker(const QString& path);

// The marker and the digest of a plug-in file from one read of it (the scan's per-file cost).
struct AdapterFileFacts {
    QString version;
    QString sha256;
};
AdapterFileFacts readAdapterFile(const QString& path);

// SHA-256 of the whole file as lower-case hex; empty when unreadable.
QString sha256OfFile(const QString& path);

// The digest that the build's list beside the package gives for it; empty when the list is
// missing or does not name the package.
QString listedPackageDigest(const QString& packagePath);

} // namespace tesk::desktop
