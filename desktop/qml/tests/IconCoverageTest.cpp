// The built-in icons' coverages made ahead of time: each is what Qt paints for its key now, a
// face filling a built-in icon from one draws exactly its own strokes, and the window's first
// frame finds each built-in icon it draws there. The table is written again by
//   tools/dev bash -c 'cd "$TESK_BUILD" && T=/tesk/src/desktop/qml/context/icon-coverage.bin &&
//     rm -f $T && for s in 1 1.25 1.5 2; do QT_SCALE_FACTOR=$s TESK_ICON_COVERAGE_OUT=$T
//     desktop/qml/tests/qml_icon_coverage_tests --gtest_also_run_disabled_tests
//     --gtest_filter="*WriteTable"; done'
// and the program built again.

#include "qml/context/IconCoverage.h"
#include "ControllerTestSupport.h"
#include "MainWindowDriver.h"
#include "app/DesktopShell.h"
#include "qml/context/FacePainter.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace tesk::desktop::testing {
namespace {

const char* const kRegenerate =
    "the built-in icon coverages are stale: write them again with the command at the top of "
    "desktop/qml/tests/IconCoverageTest.cpp and build again";

// The built-in icons' path data, as the views read them.
QSet<QString> builtInPaths() {
    QFile file(QStringLiteral(":/qt/qml/TeskDesktop/qml/IconPaths.js"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll());
    QSet<QString> paths;
    static const QRegularExpression entry(QStringLiteral("^\\s*\"\\w+\":\\s*\"([^\"]*)\",?\\s*$"),
                                          QRegularExpression::MultilineOption);
    for (auto it = entry.globalMatch(text.mid(text.indexOf(QStringLiteral("var paths")))); it.hasNext();)
        paths.insert(it.next().captured(1));
    return paths;
}

// What a key of an icon's coverage (or of a thin icon's picture in its colour) says: its
// placement on the device and the icon.
struct IconKey {
    double m11 = 0, m22 = 0;
    QPointF phase;
    QSize pixels;
    // The icon's box within the coverage's area, in the item's units.
    double width = 0, height = 0, stroke = 0, left = 0, top = 0;
    // A picture painted in `colour` rather than a coverage, where it was drawn: its first
    // device pixel.
    bool painted = false;
    QRgba64 colour;
    QPoint origin;
    QString path;
    // The icon as the table is checked for it: where, at what size and stroke, in what colour.
    QString held() const {
        return QStringLiteral("%1/%2/%3/%4/%5")
            .arg(path)
            .arg(m11)
            .arg(width)
            .arg(stroke)
            .arg(painted ? quint64(colour) : 0);
    }
};

template <typename T> T bitsAt(const QString& key, qsizetype& at) {
    T v;
    std::memcpy(&v, key.constData() + at, sizeof v);
    at += qsizetype(sizeof v / sizeof(char16_t));
    return v;
}

bool readKey(const QString& key, IconKey& out) {
    static const QString coverage = QStringLiteral("coverage/icon/");
    static const QString painted = QStringLiteral("painted/icon/");
    constexpr qsizetype kPlacement = 4 + 4 + 2 * 4;
    if (key.size() < kPlacement + 4 + painted.size() + 16) return false;
    out.painted = QStringView(key).sliced(kPlacement + 4, painted.size()) == painted;
    if (!out.painted && QStringView(key).sliced(kPlacement, coverage.size()) != coverage) return false;
    qsizetype at = 0;
    out.m11 = bitsAt<double>(key, at);
    out.m22 = bitsAt<double>(key, at);
    const qint32 px = bitsAt<qint32>(key, at), py = bitsAt<qint32>(key, at);
    out.phase = QPointF(px / 1e6, py / 1e6);
    const qint32 w = bitsAt<qint32>(key, at), h = bitsAt<qint32>(key, at);
    out.pixels = QSize(w, h);
    if (out.painted) {
        const qint32 x = bitsAt<qint32>(key, at), y = bitsAt<qint32>(key, at);
        out.origin = QPoint(x, y);
    }
    at += out.painted ? painted.size() : coverage.size();
    out.width = bitsAt<double>(key, at);
    out.height = bitsAt<double>(key, at);
    out.stroke = bitsAt<double>(key, at);
    out.left = bitsAt<qint32>(key, at) / 1e6;
    out.top = bitsAt<qint32>(key, at) / 1e6;
    if (out.painted) out.colour = QRgba64::fromRgba64(bitsAt<quint64>(key, at));
    out.path = key.mid(at);
    return true;
}

// What Qt paints for the key: the icon in opaque white (or in its colour) on transparent at its
// place.
QImage paintedAgain(const IconKey& k) {
    // A thin icon's picture where it was drawn, cut at the device's top and left edges.
    const QRect area = QRect(k.origin, k.pixels) & QRect(0, 0, 1 << 20, 1 << 20);
    QImage image(area.right() + 1, area.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setTransform(QTransform(k.m11, 0, 0, k.m22, k.origin.x() + k.phase.x(), k.origin.y() + k.phase.y()));
    face::paintIcon(p, QRectF(k.left, k.top, k.width, k.height), k.path,
                    k.painted ? QColor::fromRgba64(k.colour) : QColor(Qt::white), k.stroke);
    p.end();
    return image.copy(area);
}

// Records the icons' coverages the faces paint while it lives.
class CoverageRecorder {
public:
    CoverageRecorder() {
        face::setCoverageListener([this](const QString& key, const QImage& painted, const QImage& builtIn) {
            QMutexLocker lock(&mutex_);
            seen_.insert({key, {painted, builtIn}});
        });
    }
    ~CoverageRecorder() { face::setCoverageListener(nullptr); }
    // Each key's coverage as painted, and as the table holds it (null where it has none).
    std::map<QString, std::pair<QImage, QImage>> seen() {
        QMutexLocker lock(&mutex_);
        return seen_;
    }

private:
    QMutex mutex_;
    std::map<QString, std::pair<QImage, QImage>> seen_;
};

class IconCoverageTest : public ControllerTest {};

// Each coverage of the table is what Qt paints for its key today, of a built-in icon, and the
// program reads the table (it was made by this Qt version and is kept uncompressed).
TEST_F(IconCoverageTest, TheTableHoldsWhatQtPaintsForBuiltInIcons) {
    const face::CoverageTable table = face::readCoverageTable(face::builtInCoverageTable());
    ASSERT_EQ(table.qtVersion, QByteArray(qVersion())) << kRegenerate;
    ASSERT_FALSE(table.entries.isEmpty()) << kRegenerate;
    const QSet<QString> paths = builtInPaths();
    ASSERT_FALSE(paths.isEmpty());
    qsizetype bytes = 0;
    for (const auto& [key, coverage] : table.entries) {
        IconKey k;
        ASSERT_TRUE(readKey(key, k));
        SCOPED_TRACE(k.path.toStdString() + " at " + std::to_string(k.m11));
        EXPECT_TRUE(paths.contains(k.path)) << "a built-in icon";
        EXPECT_EQ(coverage, paintedAgain(k)) << kRegenerate;
        const face::BakedCoverage baked = face::bakedCoverage(key);
        ASSERT_TRUE(baked) << "the program reads it";
        EXPECT_EQ(baked.size, coverage.size());
        bytes += key.size() * 2 + qsizetype(coverage.width()) * coverage.height() * (k.painted ? 4 : 1);
    }
    EXPECT_LT(bytes, 1024 * 1024) << "the table stays small";
}

// A face filling a built-in icon from the table draws exactly the icon's own strokes: every
// icon, size, stroke, scale and place of the table, in opaque and translucent colours (and a
// thin icon's own), over nothing and over a box; an icon the table does not hold is painted, the
// same way.
TEST_F(IconCoverageTest, AnIconFilledFromTheTableIsItsOwnStrokesPixelForPixel) {
    const face::CoverageTable table = face::readCoverageTable(face::builtInCoverageTable());
    ASSERT_FALSE(table.entries.isEmpty()) << kRegenerate;
    QColor translucent(0x25, 0x63, 0xEB);
    translucent.setAlphaF(0.55f);
    const QColor colours[] = {QColor(0x0D, 0x94, 0x88), QColor(0x33, 0x41, 0x55), translucent};
    std::vector<IconKey> cases;
    for (const auto& entry : table.entries) {
        IconKey k;
        ASSERT_TRUE(readKey(entry.first, k));
        cases.push_back(k);
    }
    const qsizetype tableCases = cases.size();
    const auto coverageCase =
        std::find_if(cases.rbegin(), cases.rend(), [](const IconKey& k) { return !k.painted; });
    ASSERT_NE(coverageCase, cases.rend());
    IconKey own = *coverageCase;
    own.path = QStringLiteral("M4 4 L20 20 M20 4 A8 8 0 0 1 4 20"); // a capsule's own icon
    cases.push_back(own);
    // Strokes under a device pixel wide are never filled from a coverage: painted in their
    // colour, as they are over a box.
    IconKey thin = own;
    thin.m11 = thin.m22 = 1;
    thin.width = thin.height = 13;
    thin.phase = QPointF();
    thin.painted = true;
    thin.origin = QPoint(9, 7);
    cases.push_back(thin);
    for (size_t i = 0; i < cases.size(); ++i) {
        const IconKey& k = cases[i];
        SCOPED_TRACE(k.path.toStdString() + " at " + std::to_string(k.m11) + " phase " +
                     std::to_string(k.phase.x()) + "," + std::to_string(k.phase.y()));
        // The area's coverage begins at the device pixel (9, 7) (a thin icon's where it was
        // drawn), the area its phase into it and ending within its last pixel, as a face places it.
        const QPoint at = k.painted ? k.origin : QPoint(9, 7);
        const QTransform place(k.m11, 0, 0, k.m22, at.x() + k.phase.x(), at.y() + k.phase.y());
        const QRectF area(0, 0, (k.pixels.width() - k.phase.x() - 0.01) / k.m11,
                          (k.pixels.height() - k.phase.y() - 0.01) / k.m22);
        const QRectF box(k.left, k.top, k.width, k.height);
        std::vector<QColor> tried(std::begin(colours), std::end(colours));
        if (k.painted && qsizetype(i) < tableCases) tried.push_back(QColor::fromRgba64(k.colour));
        for (const bool background : {false, true}) {
            for (const QColor& colour : tried) {
                SCOPED_TRACE(colour.name(QColor::HexArgb).toStdString());
                QObject window;
                bool painted = false;
                face::setCoverageListener([&](const QString&, const QImage&, const QImage& builtIn) {
                    painted = painted || builtIn.isNull();
                });
                const auto drawn = [&](bool fromTable) {
                    QImage image(k.pixels + QSize(at.x() + 11, at.y() + 13),
                                 QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::transparent);
                    QPainter p(&image);
                    p.setTransform(place);
                    if (background)
                        face::paintBox(p, area.adjusted(-2, -2, 2, 2), 3, QColor(0xF1, 0xF5, 0xF9));
                    if (fromTable)
                        face::fillIcon(p, &window, box, k.path, colour, k.stroke, area);
                    else
                        face::paintIcon(p, box, k.path, colour, k.stroke);
                    return image;
                };
                const QImage direct = drawn(false);
                EXPECT_EQ(drawn(true), direct);
                face::setCoverageListener(nullptr);
                // A thin icon comes from a picture only over clear pixels, from the table in its
                // own colour.
                const bool inTable = qsizetype(i) < tableCases && (!k.painted || colour.rgba64() == k.colour);
                const bool expected = k.painted ? !background && !inTable : !inTable;
                EXPECT_EQ(painted, expected) << "from the table unless it is not there";
            }
        }
    }
}

// Every built-in icon the window's first frame draws (at this process's scale) is in the table
// at its size and stroke, and where the window finds one there, the table holds what the window
// paints itself: an icon changed or newly drawn without writing the table again fails.
TEST_F(IconCoverageTest, TheWindowsBuiltInIconsAreInTheTable) {
    const face::CoverageTable table = face::readCoverageTable(face::builtInCoverageTable());
    QSet<QString> held;
    for (const auto& entry : table.entries) {
        IconKey k;
        if (readKey(entry.first, k)) held.insert(k.held());
    }
    const QSet<QString> paths = builtInPaths();
    CoverageRecorder recorder;
    auto controller = makeController();
    {
        MainWindowDriver ui(*controller);
        ASSERT_TRUE(ui.load()) << ui.warnings().join(u'\n').toStdString();
    }
    int drawn = 0;
    for (const auto& [key, coverages] : recorder.seen()) {
        IconKey k;
        if (!readKey(key, k) || !paths.contains(k.path)) continue;
        ++drawn;
        // Where the window takes a coverage from the table, the table holds what it paints there.
        if (!coverages.second.isNull()) {
            EXPECT_EQ(coverages.second, coverages.first) << k.path.toStdString();
        }
        EXPECT_TRUE(held.contains(k.held()))
            << k.path.toStdString() << " at " << k.width << " px: " << kRegenerate;
    }
    EXPECT_GT(drawn, 10) << "the window draws built-in icons";
}

// Adds to the table at TESK_ICON_COVERAGE_OUT the built-in icons' coverages (and thin icons'
// pictures) the window's first frame paints at this process's scale (run once per scale; see the top of this
// file).
TEST_F(IconCoverageTest, DISABLED_WriteTable) {
    const QString out = qEnvironmentVariable("TESK_ICON_COVERAGE_OUT");
    ASSERT_FALSE(out.isEmpty());
    std::map<QString, QImage> entries;
    {
        QFile file(out);
        if (file.open(QIODevice::ReadOnly))
            for (const auto& [key, coverage] : face::readCoverageTable(file.readAll()).entries)
                entries.insert({key, coverage});
    }
    const QSet<QString> paths = builtInPaths();
    ASSERT_FALSE(paths.isEmpty());
    applyProgramStyle();
    {
        CoverageRecorder recorder;
        auto controller = makeController();
        {
            MainWindowDriver ui(*controller);
            ASSERT_TRUE(ui.load()) << ui.warnings().join(u'\n').toStdString();
        }
        for (const auto& [key, coverages] : recorder.seen()) {
            IconKey k;
            // As the window paints it (the table is held to its key's painting as well).
            if (readKey(key, k) && paths.contains(k.path)) entries.insert_or_assign(key, coverages.first);
        }
    }
    QList<std::pair<QString, QImage>> list(entries.begin(), entries.end());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(face::writeCoverageTable(list, QByteArray(qVersion())));
}

} // namespace
} // namespace tesk::desktop::testing
