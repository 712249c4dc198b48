/*
 * Keeps pictures under string keys in one binary table, and writes, reads and looks up such
 * tables. The writer and the one walker must agree on the layout: a magic, a format number, the Qt
 * version, a count, then for each entry its sizes, UTF-16 key and pixels. A look-up goes through
 * an index built once over the table in the program's resources, whose pixels stay where they are;
 * reading a table from given bytes copies each picture out instead.
 */
#include "IconCoverage.h"

#include <QHash>
#include <QResource>
#include <QtGlobal>

#include <cstring>

namespace tesk::desktop::face {
namespace {

constexpr char kMagic[4] = {'T', 'K', 'I', 'C'};
// The walker takes only this number, so a change of the byte layout needs a new one here.
constexpr quint32 kFormat = 2;
const char* const kResource = ":/tesk/icon-coverage.bin";

// Reads the table's little-endian words and runs of bytes, each padded to four, never past
// its end.
class Reader {
public:
    Reader(const uchar* data, qsizetype size) : data_(data), size_(size) {}
    bool word(quint32& out) {
        if (size_ - at_ < 4) return false;
        out = quint32(data_[at_]) | quint32(data_[at_ + 1]) << 8 | quint32(data_[at_ + 2]) << 16 |
              quint32(data_[at_ + 3]) << 24;
        at_ += 4;
        return true;
    }
    // Gives a pointer into the table and steps over the padding too: 5 bytes move the position by
    // 8. A run that does not fit gives null and leaves the position as it was.
    const uchar* bytes(quint64 n) {
        const quint64 padded = (n + 3) / 4 * 4;
        if (padded > quint64(size_ - at_)) return nullptr;
        const uchar* p = data_ + at_;
        at_ += qsizetype(padded);
        return p;
    }

private:
    const uchar* data_;
    qsizetype size_;
    qsizetype at_ = 0;
};

// Walks a table: `visit(key, picture)` for each entry; false for bytes that are no table.
template <typename Visit> bool walk(const uchar* data, qsizetype size, QByteArray* qtVersion, Visit&& visit) {
    Reader r(data, size);
    quint32 format = 0, versionLength = 0, count = 0;
    const uchar* magic = r.bytes(4);
    if (magic == nullptr || std::memcmp(magic, kMagic, 4) != 0 || !r.word(format) || format != kFormat ||
        !r.word(versionLength) || versionLength > 64)
        return false;
    const uchar* version = r.bytes(versionLength);
    if (version == nullptr || !r.word(count)) return false;
    if (qtVersion != nullptr) *qtVersion = QByteArray(reinterpret_cast<const char*>(version), versionLength);
    // Entries are visited as they are read, so a table broken halfway has already handed over its
    // first ones; a caller must drop what it gathered when this returns false.
    for (quint32 i = 0; i < count; ++i) {
        quint32 units = 0, w = 0, h = 0, depth = 0;
        // These limits hold before any size is multiplied, so the largest picture is 1024 * 1024 *
        // 4 bytes.
        if (!r.word(units) || !r.word(w) || !r.word(h) || !r.word(depth) || units > 64 * 1024 || w == 0 ||
            h == 0 || w > 1024 || h > 1024 || (depth != 1 && depth != 4))
            return false;
        const uchar* key = r.bytes(quint64(units) * 2);
        const uchar* pixels = key != nullptr ? r.bytes(quint64(w) * h * depth) : nullptr;
        if (pixels == nullptr) return false;
        QString text(qsizetype(units), Qt::Uninitialized);
        for (quint32 u = 0; u < units; ++u)
            text[u] = QChar(char16_t(key[2 * u] | key[2 * u + 1] << 8));
        // The picture points into the table's own bytes and is good only as long as they are.
        visit(text, BakedCoverage{QSize(int(w), int(h)), int(depth), pixels});
    }
    return true;
}

// Low byte first whatever the machine's own order: 2 is written as 02 00 00 00.
void putWord(QByteArray& out, quint32 v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xff));
}

void pad(QByteArray& out) {
    while (out.size() % 4 != 0)
        out.append('\0');
}

// The built-in table's keys over its bytes, which the resource keeps in place: an index into
// the program's own data, made on the first look-up.
struct BuiltIn {
    BuiltIn() {
        const QResource resource(QString::fromLatin1(kResource));
        // The index points straight at the resource's bytes, which must therefore be stored
        // uncompressed; otherwise it stays empty and no key is found.
        if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) return;
        QByteArray version;
        QHash<QString, BakedCoverage> read;
        const bool ok =
            walk(resource.data(), qsizetype(resource.size()), &version,
                 [&](const QString& key, const BakedCoverage& picture) { read.insert(key, picture); });
        // Used only whole and only under the very Qt version it names; otherwise each look-up
        // misses.
        if (ok && version == QByteArray(qVersion())) entries = std::move(read);
    }
    QHash<QString, BakedCoverage> entries;
};

const BuiltIn& builtIn() {
    static const BuiltIn table;
    return table;
}

} // namespace

QImage BakedCoverage::image() const {
    if (!pixels) return {};
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    auto* to = reinterpret_cast<QRgb*>(out.bits());
    const qsizetype count = qsizetype(size.width()) * size.height();
    // One byte stands for all four channels: 0x80 becomes 0x80808080, premultiplied white at alpha
    // 128. At four bytes a pixel the rows have no padding, so one running index covers the
    // picture.
    if (depth == 1) {
        for (qsizetype i = 0; i < count; ++i)
            to[i] = pixels[i] * 0x01010101u;
    } else {
        for (qsizetype i = 0; i < count; ++i) {
            const uchar* p = pixels + 4 * i;
            to[i] = QRgb(p[0]) | QRgb(p[1]) << 8 | QRgb(p[2]) << 16 | QRgb(p[3]) << 24;
        }
    }
    return out;
}

BakedCoverage bakedCoverage(const QString& key) {
    const auto& entries = builtIn().entries;
    const auto it = entries.constFind(key);
    if (it == entries.constEnd()) return {};
    return *it;
}

QByteArray writeCoverageTable(const QList<std::pair<QString, QImage>>& entries, const QByteArray& qtVersion) {
    QByteArray out;
    out.append(kMagic, 4);
    putWord(out, kFormat);
    putWord(out, quint32(qtVersion.size()));
    out.append(qtVersion);
    pad(out);
    putWord(out, quint32(entries.size()));
    for (const auto& [key, image] : entries) {
        const QImage picture = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A coverage is white: its alpha says all of it.
        bool white = true;
        // Stops at the first pixel whose channels differ from its alpha: 0xFF808080 would have to
        // be 0xFFFFFFFF to pass.
        for (int y = 0; y < picture.height() && white; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width() && white; ++x)
                white = row[x] == qAlpha(row[x]) * 0x01010101u;
        }
        putWord(out, quint32(key.size()));
        putWord(out, quint32(picture.width()));
        putWord(out, quint32(picture.height()));
        // The depth is the bytes kept for each pixel, so a white 10 by 10 picture takes 100 bytes,
        // not 400.
        putWord(out, white ? 1 : 4);
        for (QChar c : key) {
            out.append(char(c.unicode() & 0xff));
            out.append(char(c.unicode() >> 8));
        }
        pad(out);
        for (int y = 0; y < picture.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                if (white)
                    out.append(char(qAlpha(row[x])));
                else
                    putWord(out, row[x]);
            }
        }
        // Needed for one-byte pixels only: a 3 by 3 picture's 9 bytes are filled up to 12.
        pad(out);
    }
    return out;
}

CoverageTable readCoverageTable(const QByteArray& bytes) {
    CoverageTable table;
    const bool ok = walk(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), &table.qtVersion,
                         [&](const QString& key, const BakedCoverage& picture) {
                             // image() copies the pixels, so the result does not depend on the
                             // given bytes afterwards.
                             table.entries.append({key, picture.image()});
                         });
    // The version and some entries may be filled in by now, so a failed read gives a fresh empty
    // table.
    if (!ok) return {};
    return table;
}

QByteArray builtInCoverageTable() {
    const QResource resource(QString::fromLatin1(kResource));
    if (!resource.isValid()) return {};
    // Unlike the look-up, this also serves a compressed resource, unpacking it first.
    return resource.uncompressedData();
}

} // namespace tesk::desktop::face
