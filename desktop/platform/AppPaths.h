#pragma once
// The one place that says where the desktop program keeps its files: the application-local
// data folder (logs, crashes, updates, onboarding, ui_prefs.json, cloud_session.json, shelf …).
// Every component asks here, so a test that points TESK_DATA_DIR at a scratch folder moves all
// of them at once and parallel test runs never share files.

#include <QString>

namespace tesk::desktop {

// The environment variable that replaces the folder (tests, portable runs).
inline constexpr const char* kDataDirEnv = "TESK_DATA_DIR";

// Absolute path of the application-local data folder: TESK_DATA_DIR when set and not blank,
// else Qt's writable AppLocalDataLocation (which follows the organisation "TESK" and the
// application "TESK Studio"). Empty when neither is known. The folder is not created.
QString appDataDir();

// appDataDir(), created when missing. Empty when no folder is known or it cannot be made.
QString ensureAppDataDir();

// A sub-folder of the data folder ("logs", "crashes", …), created with its parents; empty when
// there is no data folder or the folder cannot be made.
QString appDataSubdir(const QString& name);

// A file directly in the data folder (the folder is created); empty without a data folder.
QString appDataFilePath(const QString& fileName);

// The folder of the desktop log for the given data folder: its "logs", or "logs" beside the
// program when there is no data folder (empty); never the working folder. Not created. The log
// file is written there and the diagnostics read it from there.
QString logsFolderFor(const QString& dataFolder);

} // namespace tesk::desktop
