#pragma once
// Writing a user's file whole: the bytes go to a temporary file beside it, which is flushed to
// the disk and then renamed over the old one. A full disk, a read-only folder or a crash in the
// middle leaves the previous file exactly as it was. A file that could not be read is set aside
// before it is written anew.

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QJsonObject>
#include <QString>

namespace tesk::desktop {

// False when the file could not be replaced (the old one, if any, is untouched); `error` then
// holds the system's reason. QIODevice::Text in `mode` writes the platform's line ends.
bool saveFileWhole(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = {},
                   QString* error = nullptr);

// A picture encoded in `format` (at `quality`, -1 for the format's default) and written whole
// as above. Encoded in memory first: QImage::save to a path reports success when the disk takes
// only part of the file (the write error shows only when the file is closed), which would leave a
// cut-off picture under the real name. `error` holds "<FORMAT> 编码失败" or the system's reason.
bool saveImageWhole(const QString& path, const QImage& image, const char* format = "PNG", int quality = -1,
                    QString* error = nullptr);

// Moves a file that could not be read out of the way before it is saved anew from nothing, so
// that what the user had (a file edited by hand with one typo, one damaged on disk) can still be
// read back: "NAME.EXT" becomes "NAME.corrupt-<yyyyMMdd-HHmmss>.EXT" beside it, with "-2", "-3",
// ... after the time when that name is taken. The new path, or empty when the file did not move.
QString setFileAside(const QString& path);

// A settings file read as one JSON object. Missing and empty (or blank) files hold nothing; a
// file that is there but is no object (a typo made by hand, a damaged disk) is `Damaged`, and
// one that would not open (a file this account may not read) is `Unopenable`: both held
// something the user had, which the caller sets aside before it is written anew.
struct JsonObjectFile {
    enum class State { Missing, Empty, Object, Damaged, Unopenable };
    State state = State::Missing;
    QJsonObject object;
    bool heldSomething() const { return state == State::Damaged || state == State::Unopenable; }
};
JsonObjectFile readJsonObjectFile(const QString& path);

} // namespace tesk::desktop
