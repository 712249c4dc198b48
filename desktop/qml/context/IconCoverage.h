#pragma once
// The coverages of the built-in icons at the sizes, strokes, screen scales and places within a
// pixel the window draws them at, painted ahead of time by the same Qt rasteriser and built into
// the program as a resource that is read in place. A face that fills a built-in icon copies its
// coverage from there instead of stroking the path again; any other icon, size or placement is
// painted as before. The table holds the Qt version that painted it and is read only by that
// version, whose rasteriser gives the same pixels.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <utility>

namespace tesk::desktop::face {

// One picture of the table, rows of `size.width()` pixels without padding: a coverage, a byte a
// pixel (`depth` 1), or an icon painted in its colour, a premultiplied ARGB word a pixel in
// little-endian order (`depth` 4).
struct BakedCoverage {
    QSize size;
    int depth = 1;
    const uchar* pixels = nullptr;
    explicit operator bool() const { return pixels != nullptr; }
    // As an image: a coverage in all four channels, a painted icon as it is.
    QImage image() const;
};

// The picture stored under a key of face::fillShared's coverages or of the icons painted in
// their colour (placement, shape and colour), if the table has it and this Qt version made it.
BakedCoverage bakedCoverage(const QString& key);

// A table's bytes: each key with its picture, for the Qt version given. A coverage (an image
// of white painted on transparent) keeps the alpha of each pixel; any other picture is kept
// whole.
QByteArray writeCoverageTable(const QList<std::pair<QString, QImage>>& entries, const QByteArray& qtVersion);

// A table's entries and the Qt version that made it; nothing for bytes that are no table.
struct CoverageTable {
    QByteArray qtVersion;
    QList<std::pair<QString, QImage>> entries;
};
CoverageTable readCoverageTable(const QByteArray& bytes);

// The bytes of the table built into the program (empty where there is none).
QByteArray builtInCoverageTable();

} // namespace tesk::desktop::face
