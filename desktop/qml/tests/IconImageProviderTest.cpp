// The provider behind UiIcon on its own: one raster per path, size, colours and stroke, and ids
// from a capsule's file that are not plain path data drawing nothing without failing.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qml/context/FacePainter.h"
#include "qml/context/IconImageProvider.h"
#include "qml/context/IconSource.h"

namespace tesk::desktop {
namespace {

int opaquePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 64) ++n;
    return n;
}

QString idOf(const QString& path, const QString& stroke = QStringLiteral("dc2626"),
             const QString& width = QStringLiteral("2")) {
    return stroke + QStringLiteral("/00000000/") + width + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(path));
}

TEST(IconImageProviderTest, DrawsThePathAtTheAskedSizeAndKeepsItForTheSameRequest) {
    IconImageProvider provider;
    QSize size;
    const QImage line = provider.requestImage(idOf(QStringLiteral("M4 12h16")), &size, QSize(48, 48));
    EXPECT_EQ(size, QSize(48, 48));
    EXPECT_EQ(line.size(), QSize(48, 48));
    // 16 grid units long, 2 thick, at twice the grid: about 32 × 4 pixels, in the stroke colour.
    EXPECT_GT(opaquePixels(line), 100);
    EXPECT_LT(opaquePixels(line), 200);
    const QColor middle = line.pixelColor(24, 24);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 80);
    EXPECT_EQ(line.pixelColor(24, 4).alpha(), 0);

    const QImage again = provider.requestImage(idOf(QStringLiteral("M4 12h16")), &size, QSize(48, 48));
    EXPECT_EQ(again.cacheKey(), line.cacheKey()) << "the same request is drawn once";
    const QImage other = provider.requestImage(idOf(QStringLiteral("M4 12h16")), &size, QSize(24, 24));
    EXPECT_NE(other.cacheKey(), line.cacheKey()) << "another size is another raster";
    EXPECT_EQ(other.size(), QSize(24, 24));
    const QImage blue = provider.requestImage(idOf(QStringLiteral("M4 12h16"), QStringLiteral("2563eb")),
                                              &size, QSize(48, 48));
    EXPECT_NE(blue.cacheKey(), line.cacheKey());
    EXPECT_GT(blue.pixelColor(24, 24).blue(), 200);

    // A stretched request stretches the grid, stroke included.
    const QImage wide = provider.requestImage(idOf(QStringLiteral("M12 4v16")), &size, QSize(48, 24));
    EXPECT_EQ(wide.size(), QSize(48, 24));
    EXPECT_GT(wide.pixelColor(23, 12).alpha(), 200);
    EXPECT_GT(wide.pixelColor(25, 12).alpha(), 200) << "the 2-unit stroke is 4 pixels wide across";
}

// The raster an SVG renderer draws for the same path, stroke and size: the reference the
// provider's own path reading is held to.
QImage svgReference(const QString& path, const QSize& size, double strokeWidth) {
    const QString doc = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                                       "viewBox=\"0 0 24 24\" preserveAspectRatio=\"none\"><path d=\"%1\" "
                                       "fill=\"none\" stroke=\"#dc2626\" stroke-width=\"%2\" "
                                       "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>")
                            .arg(path, QString::number(strokeWidth));
    QSvgRenderer renderer(doc.toUtf8());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// Every form of path data draws what an SVG renderer draws: each command absolute and
// relative, repeated operands, numbers run together, compact arc flags, rotated, large and
// too-small arcs, the shorthand curves after a curve and after a line, and data that stops
// being valid part-way (drawn up to the error). An arc with a zero radius is the straight line
// SVG makes of it (Qt SVG draws nothing there).
TEST(IconImageProviderTest, PathDataDrawsAsAnSvgRendererDrawsIt) {
    const std::pair<QString, QString> zeroRadius = {QStringLiteral("M4 12 A0 5 0 0 1 20 12"),
                                                    QStringLiteral("M4 12 L20 12")};
    const QString paths[] = {
        QStringLiteral("M4 4 L20 4 L20 20 Z"),
        QStringLiteral("M4 4 20 4 20 20 4 20z"),
        QStringLiteral("m4 4 16 0 0 16-16 0z m4 4 h8 v8 h-8 z"),
        QStringLiteral("M4 12 H20 M12 4 V20"),
        QStringLiteral("M4 20 C4 4 20 4 20 20"),
        QStringLiteral("M4 12 c0-6 8-6 8 0 s8 6 8 0"),
        QStringLiteral("M4 12 S8 4 12 12"),
        QStringLiteral("M4 12 Q12 2 20 12 T20 20"),
        QStringLiteral("M4 12 q4-8 8 0 t8 0"),
        QStringLiteral("M4 12 L8 12 T16 16"),
        QStringLiteral("M12 3 A9 9 0 1 0 12 21 A9 9 0 1 0 12 3 Z"),
        QStringLiteral("M4 8a4 4 0 0 1 4-4h8a4 4 0 0 1 4 4v8a4 4 0 0 1-4 4H8a4 4 0 0 1-4-4V8z"),
        QStringLiteral("M5 11a1 1 0 1 0 0 2a1 1 0 1 0 0-2"),
        QStringLiteral("M4 12a8 4 30 1 1 16 0"),
        QStringLiteral("M4 12a8 4 -45 0 0 16 4"),
        QStringLiteral("M4 12a1 1 0 0 1 16 0"),
        QStringLiteral("M4 12a6 6 0 1116 0"),
        QStringLiteral("M1.5.5L22.5.5l-.5 23"),
        QStringLiteral("M4 4L2e1 4L20 2.0e+1"),
        QStringLiteral("M7.5 11.5 h.01 M10 7.5 h.01"),
        QStringLiteral("M4 4 L20 20 L"),
        QStringLiteral("M4 4 L20 20 L12"),
        QStringLiteral("M4 4 L20 20 Z 12 12"),
    };
    std::vector<std::pair<QString, QString>> cases = {zeroRadius};
    for (const QString& path : paths)
        cases.emplace_back(path, path);
    IconImageProvider provider;
    for (const auto& [path, referencePath] : cases) {
        for (const QSize size : {QSize(48, 48), QSize(26, 13)}) {
            QSize got;
            const QImage mine =
                provider.requestImage(idOf(path, QStringLiteral("dc2626"), QStringLiteral("2")), &got, size);
            const QImage reference = svgReference(referencePath, size, 2);
            ASSERT_EQ(mine.size(), reference.size());
            long mineAlpha = 0, referenceAlpha = 0;
            int off = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const int a = mine.pixelColor(x, y).alpha(), b = reference.pixelColor(x, y).alpha();
                    mineAlpha += a;
                    referenceAlpha += b;
                    if (std::abs(a - b) > 96) ++off;
                }
            EXPECT_GT(referenceAlpha, 0) << path.toStdString();
            EXPECT_LE(std::abs(mineAlpha - referenceAlpha), referenceAlpha / 50 + 255)
                << path.toStdString() << " at " << size.width() << "x" << size.height();
            EXPECT_LE(off, 2) << path.toStdString() << " at " << size.width() << "x" << size.height();
        }
    }
}

// Each id draws nothing: a transparent image of the asked size, never a failure.
TEST(IconImageProviderTest, AnIdThatIsNotPlainPathDataDrawsNothing) {
    const QString overlong = idOf(QStringLiteral("M4 12h16 ").repeated(4000));
    const QString cases[] = {
        overlong,
        idOf(QStringLiteral("M4 12h16\"/><image href=\"file:///etc/passwd\"/><path d=\"M1 1")),
        idOf(QStringLiteral("M4 12h16 &amp; <!ENTITY x SYSTEM \"file:///etc/passwd\">")),
        idOf(QStringLiteral("M4 12 L x y z")),
        idOf(QStringLiteral("   ")),
        idOf(QString()),
        idOf(QStringLiteral("M4 12h16"), QStringLiteral("red")),
        idOf(QStringLiteral("M4 12h16"), QStringLiteral("dc2626"), QStringLiteral("nan")),
        idOf(QStringLiteral("M4 12h16"), QStringLiteral("dc2626"), QStringLiteral("1e9")),
        QStringLiteral("dc2626/00000000/2"),
        QStringLiteral("dc2626/00000000/2/M4%2012h16/extra"),
        QStringLiteral("%%%%/%zz/\xff/%"),
        QString(),
    };
    IconImageProvider provider;
    for (const QString& id : cases) {
        QSize size;
        const QImage image = provider.requestImage(id, &size, QSize(32, 32));
        EXPECT_EQ(image.size(), QSize(32, 32)) << id.left(80).toStdString();
        EXPECT_EQ(opaquePixels(image), 0) << id.left(80).toStdString();
    }
    // Huge numbers and long runs of commands stay bounded; they draw or not, but return.
    QSize size;
    const QImage huge =
        provider.requestImage(idOf(QStringLiteral("M1e308 1e308 L-1e308 -1e308 A1e308 1e308 0 1 1 1 1z")),
                              &size, QSize(1 << 20, 1 << 20));
    EXPECT_EQ(huge.size(), QSize(IconImageProvider::kMaxSide, IconImageProvider::kMaxSide));
}

// A blank path, and one longer than the provider reads, ask for the blank raster that keeps the
// icon's box; a path the provider reads gets its own address.
TEST(IconImageProviderTest, AnIconsAddressIsTheBlankOneForWhatTheProviderWouldNotRead) {
    const QString blank =
        QStringLiteral("image://") + QLatin1String(kIconImageProviderId) + QStringLiteral("/blank");
    const QColor red(QStringLiteral("#DC2626"));
    IconSource source;
    for (const QString& path : {QString(), QStringLiteral("   "), QStringLiteral("M4 12h16 ").repeated(2000)})
        EXPECT_EQ(source.url(path, red, Qt::transparent, 2, 13).toString(), blank)
            << path.left(20).toStdString();
    const QUrl drawn = source.url(QStringLiteral("M4 12h16"), red, Qt::transparent, 2, 13);
    EXPECT_NE(drawn.toString(), blank);
    QSize size;
    const QString id =
        drawn.toString().mid(QStringLiteral("image://%1/").arg(QLatin1String(kIconImageProviderId)).size());
    EXPECT_GT(opaquePixels(IconImageProvider().requestImage(QUrl::fromPercentEncoding(id.toUtf8()), &size,
                                                            QSize(24, 24))),
              0);
}

// An item painting its own icon draws the pixels the provider's raster holds, at any box and
// screen scale; what the provider refuses it refuses too.
TEST(IconImageProviderTest, AnIconPaintedInPlaceIsTheProvidersRaster) {
    IconImageProvider provider;
    const QString path = QStringLiteral("M4 12h16 M12 4 a8 8 0 1 1 0 16");
    for (const int side : {9, 20, 30, 40}) {
        SCOPED_TRACE(side);
        QSize size;
        const QImage raster = provider.requestImage(idOf(path), &size, QSize(side, side));
        QImage painted(side, side, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        QPainter p(&painted);
        face::paintIcon(p, QRectF(0, 0, side, side), path, QColor(QStringLiteral("#DC2626")), 2);
        p.end();
        EXPECT_EQ(painted, raster);
    }
    // At twice the scale the icon takes twice the pixels.
    QImage doubled(40, 40, QImage::Format_ARGB32_Premultiplied);
    doubled.setDevicePixelRatio(2);
    doubled.fill(Qt::transparent);
    QPainter p(&doubled);
    face::paintIcon(p, QRectF(0, 0, 20, 20), path, QColor(QStringLiteral("#DC2626")), 2);
    p.end();
    QSize size;
    QImage raster = provider.requestImage(idOf(path), &size, QSize(40, 40));
    raster.setDevicePixelRatio(2);
    EXPECT_EQ(doubled, raster);
    for (const QString& refused :
         {QStringLiteral("<svg/>"), QString(), QStringLiteral("M4 12h16 ").repeated(2000)})
        EXPECT_TRUE(iconShape(refused).isEmpty()) << refused.left(20).toStdString();
}

} // namespace
} // namespace tesk::desktop
