// The provider behind UiIcon on its own: one raster per path, size, colours and stroke, and ids
// from a capsule's file that are not plain path data drawing nothing without failing.

#include <QColor>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include "qml/context/IconImageProvider.h"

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

} // namespace
} // namespace tesk::desktop
