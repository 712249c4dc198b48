#include "platform/SaveFile.h"

#include <QSaveFile>

namespace tesk::desktop {

bool saveFileWhole(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode, QString* error) {
    // QSaveFile writes a temporary file, syncs it to the disk on commit and only then renames it
    // over the target.
    QSaveFile file(path);
    const bool ok =
        file.open(QIODevice::WriteOnly | mode) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        if (error) *error = file.errorString();
        // Without a commit the temporary file is removed when `file` goes.
        file.cancelWriting();
    }
    return ok;
}

} // namespace tesk::desktop
