#pragma once
// Writing a user's file whole: the bytes go to a temporary file beside it, which is flushed to
// the disk and then renamed over the old one. A full disk, a read-only folder or a crash in the
// middle leaves the previous file exactly as it was.

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace tesk::desktop {

// False when the file could not be replaced (the old one, if any, is untouched); `error` then
// holds the system's reason. QIODevice::Text in `mode` writes the platform's line ends.
bool saveFileWhole(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = {},
                   QString* error = nullptr);

} // namespace tesk::desktop
