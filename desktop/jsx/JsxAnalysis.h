#pragma once
// Reads an old script without running it and says whether and how it can become a capsule:
// the tier letter, what it touches in the document, which permissions and parameters the
// capsule needs, a ready template script and a suggested name, group and icon. The
// result map (`JsxAnalysis`) depends only on the arguments; nothing here keeps state.

#include <QString>
#include <QVariantMap>

namespace tesk::desktop {

// The largest script file read: far above any hand-written script, small enough that reading
// and analysing it on the window's thread stays short. Larger files are refused unread.
constexpr qint64 kMaxLegacyScriptBytes = 5 * 1024 * 1024;

// Never throws: every unusable input gives a tier D map.
QVariantMap analyzeJsxSource(const QString& source, const QString& name, const QString& fileName,
                             const QString& classifyHint);
// Reads the file (a path or a file:/// URL) and analyses it with the file's base name and name.
QVariantMap analyzeJsxSourceFile(const QString& pathOrUrl);
// Trimmed; a "file:///" URL (any letter case) becomes its local path.
QString toLocalFilePath(const QString& text);

// The text of a legacy script file, or why it cannot be one. Only regular files are opened
// (a FIFO or a device named .jsx would block or never end); files over the limit, binaries
// (NUL bytes) and UTF-16 without a byte-order mark are refused; UTF-16 with one is decoded;
// a UTF-8 byte-order mark is dropped; invalid UTF-8 still decodes.
struct LegacyScriptText {
    bool ok = false;
    QString text;
    QString tierLabel; // when !ok
    QString reason;    // when !ok
};
LegacyScriptText readLegacyScriptFile(const QString& localPath);

} // namespace tesk::desktop
