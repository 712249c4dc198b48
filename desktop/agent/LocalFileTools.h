#pragma once
// The agent's read-only look at the designer's own files: `list_local_dir` and `read_local_file`.
//
// Interface for the tool dispatch: listLocalDir and readLocalFile return the JSON object that
// goes back to the model as the tool result: {"ok": true, …} or {"ok": false, "error": 中文}.
// They never throw and never write. Both run synchronously; the size, entry, row and character
// limits bound the time they take and the size of the result.
//
// What the model can reach is a scope: the designer's own folders (home, desktop, documents,
// downloads, pictures) and the drives' folders, minus the operating system's folders, the
// program's own data (the data folder with the login session and tokens, the temporary folder
// with the diagnostics staging folder) and anything hidden.
// Every path is resolved first (dot-dot, links, junctions) and judged by where it really lands;
// device names, device and UNC paths and alternate streams are refused before the file system is
// touched at all, so a model cannot be led into reading secrets or a device and sending them on.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tesk::desktop {

struct LocalFileScope {
    QStringList allowedRoots; // folders whose contents the tools may see
    QStringList deniedRoots;  // folders that stay closed even inside an allowed one

    // The current user's folders and the drives, closed to the program's data and temporary
    // folders, to the operating system's folders where the environment places them (and, by
    // admits, to the blocked prefixes and anything hidden).
    static LocalFileScope forCurrentUser();

    // True when the existing path, resolved, lies inside an allowed root, outside every denied
    // root and below no hidden folder. A path that does not exist is never admitted.
    bool admits(const QString& path) const;
};

// The drive-letter roots of driveRoots ("C:/", "D:/"): a designer's work and clients' files often
// live in a folder at the root of a drive, the system drive's too (C:\设计资料). What stays closed
// there is closed by the scope: the operating system's folders, the hidden ones (ProgramData,
// AppData, the recycle bin) and the program's own. Roots that are not drive letters (a Unix "/",
// the whole machine) are never among them.
QStringList driveLetterRoots(const QStringList& driveRoots);

// True when the path (separators made forward, lower-cased) begins with an operating-system folder.
bool isBlockedSystemPath(const QString& path);

// True for the text suffixes the reader returns (lower-cased, without the dot).
bool isReadableTextSuffix(const QString& lowerSuffix);

// The fields of one delimited line: quote-aware, each field trimmed.
QStringList splitDelimitedLine(const QString& line, QChar separator);

// {"ok", "format", "headers", "totalRows", "returnedRows", "truncated", "rows"}; rowLimit is
// clamped to 1..500.
QJsonObject parseDelimitedTable(const QString& text, QChar separator, int rowLimit);

// maxEntries is clamped to 1..200.
QJsonObject listLocalDir(const QString& dirPath, const QString& extFilter, int maxEntries,
                         const LocalFileScope& scope = LocalFileScope::forCurrentUser());

// maxRows is clamped to 1..500 (tables, JSON arrays), maxChars to 256..32000 (text).
QJsonObject readLocalFile(const QString& filePath, int maxRows, int maxChars,
                          const LocalFileScope& scope = LocalFileScope::forCurrentUser());

} // namespace tesk::desktop
