// What the painted faces draw with, on its own: a line laid out once and drawn from its glyphs,
// the pictures a window's faces share, and shapes filled from a coverage they share, each
// compared pixel for pixel with the painting it stands for.

#include "qml/context/FacePainter.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QTextLayout>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace tesk::desktop::testing {
namespace {

// A line measured once is drawn from the glyphs of its measure: pixel for pixel what the same
// text shaped again where it is painted draws, cut with "…" only when it does not fit, and drawn
// from those glyphs only on the thread that laid it out.
TEST(LaidLineTest, DrawsAsTheLineShapedAgainAndCutsOnlyWhatDoesNotFit) {
    struct LineCase {
        const char* name;
        QString text;
        qreal maxWidth;
        bool cut;
    };
    const LineCase cases[] = {
        {"Latin", QStringLiteral("Save capsule"), -1, false},
        {"Chinese beside Latin", QStringLiteral("存为胶囊 Ab"), -1, false},
        {"fits its limit", QStringLiteral("胶囊"), 200, false},
        {"cut at its limit", QStringLiteral("一个很长很长很长很长的名字"), 50, true},
    };
    const QFont font = face::font(QStringLiteral("Microsoft YaHei UI"), 13);
    const auto draw = [](const std::function<void(QPainter&)>& paint) {
        QImage image(240, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::black);
        paint(p);
        return image;
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const face::LaidLine line(font, c.text, c.maxWidth);
        ASSERT_FALSE(line.isEmpty());
        EXPECT_TRUE(line.madeHere());
        EXPECT_EQ(line.text().endsWith(u'…'), c.cut) << line.text().toStdString();
        if (c.cut)
            EXPECT_LE(line.size().width(), c.maxWidth);
        else
            EXPECT_EQ(line.text(), c.text);
        EXPECT_EQ(line.size(), face::fitLine(font, c.text, c.maxWidth).size);

        const QImage laid = draw([&](QPainter& p) { line.draw(p, QPointF(3.5, 6)); });
        const QImage again = draw([&](QPainter& p) {
            QTextLayout layout(line.text(), font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            for (const QGlyphRun& run : layout.glyphRuns())
                p.drawGlyphRun(QPointF(3.5, 6), run);
        });
        EXPECT_EQ(laid, again);
        EXPECT_NE(laid, draw([](QPainter&) {})) << "something is drawn";

        bool elsewhere = true;
        QThread* other = QThread::create([&] { elsewhere = line.madeHere(); });
        other->start();
        other->wait();
        delete other;
        EXPECT_FALSE(elsewhere) << "another thread shapes its own";
    }
    EXPECT_TRUE(face::LaidLine().isEmpty());
}

// Pictures a window shares are painted one after another on one canvas of the window: each comes
// out as painted alone on a transparent image, whatever the pictures before it left there (a
// larger one, one that spilled past its own edges, one at another scale).
TEST(DrawSharedTest, EachPictureIsWhatItsPaintingAloneDraws) {
    struct PictureCase {
        const char* name;
        QRectF rect;
        qreal scale;
        std::function<void(QPainter&)> paint;
    };
    const QFont font = face::font(QStringLiteral("Microsoft YaHei UI"), 12);
    const PictureCase cases[] = {
        {"a large framed box", QRectF(0, 0, 180, 60), 1,
         [](QPainter& p) {
             face::paintBox(p, QRectF(0, 0, 180, 60), 12, QColor(0xEE, 0xF2, 0xFF), Qt::blue, 1.5);
         }},
        {"an icon spilling past its picture", QRectF(10, 10, 20, 20), 1,
         [](QPainter& p) {
             face::paintIcon(p, QRectF(4, 4, 40, 40), QStringLiteral("M2 12L22 12M12 2V22"), Qt::red);
         }},
        {"a small icon over what the first left", QRectF(0, 0, 16, 16), 1,
         [](QPainter& p) {
             face::paintIcon(p, QRectF(0, 0, 16, 16),
                             QStringLiteral("M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z"),
                             QColor(0x25, 0x63, 0xEB));
         }},
        {"a label", QRectF(0, 0, 120, 20), 1,
         [&](QPainter& p) {
             face::paintLine(p, QRectF(0, 0, 120, 20), QStringLiteral("存为胶囊 Ab"), font, Qt::black);
         }},
        {"a dot at another scale", QRectF(0, 0, 30, 30), 1.5,
         [](QPainter& p) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setBrush(QColor(0x16, 0xA3, 0x4A));
             p.setPen(Qt::NoPen);
             p.drawEllipse(QRectF(3, 3, 24, 24));
         }},
    };
    QObject window;
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto drawn = [&](bool shared) {
            QImage image(240, 120, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.scale(c.scale, c.scale);
            if (shared) {
                face::drawShared(p, &window, c.rect, QString::fromUtf8(c.name), c.paint);
            } else {
                p.setClipRect(c.rect);
                c.paint(p);
            }
            return image;
        };
        const QImage alone = drawn(false);
        EXPECT_EQ(drawn(true), alone) << "painted on the canvas";
        EXPECT_EQ(drawn(true), alone) << "copied from the window's picture";
        QImage blank(alone.size(), alone.format());
        blank.fill(Qt::transparent);
        EXPECT_NE(alone, blank) << "something is drawn";
    }
}

// A shape filled in a colour from the coverage the window's faces share blends exactly as its
// own fill: opaque and translucent colours, over nothing and over what is there, at several
// scales and places within a pixel, the same shape in a second colour from the same coverage;
// where a copy would not blend as the fill does (a clip, an opacity) the fill is painted itself.
TEST(FillSharedTest, AShapeFilledFromSharedCoverageIsItsOwnFillPixelForPixel) {
    struct FillCase {
        const char* name;
        qreal scale;
        QPointF at;
        bool background;
        bool clipped;
        qreal opacity;
    };
    const FillCase cases[] = {
        {"over nothing", 1, QPointF(12, 8), false, false, 1},
        {"half a pixel in", 1, QPointF(12.5, 8), false, false, 1},
        {"over a box", 1, QPointF(12.5, 8.25), true, false, 1},
        {"at a scale of 1.25", 1.25, QPointF(12.4, 8), true, false, 1},
        {"at twice the scale", 2, QPointF(12.5, 8.5), false, false, 1},
        {"through a clip", 1, QPointF(12, 8), true, true, 1},
        {"at half opacity", 1, QPointF(12, 8), true, false, 0.5},
    };
    const QString icon = QStringLiteral("M12 3 A9 9 0 1 0 12 21 M4 12h16 M12 3v18");
    QColor translucent(0x25, 0x63, 0xEB);
    translucent.setAlphaF(0.14f);
    const QColor colours[] = {QColor(0x0D, 0x94, 0x88), QColor(0x7C, 0x3A, 0xED), translucent};
    QObject window;
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QColor& colour : colours) {
            SCOPED_TRACE(colour.name(QColor::HexArgb).toStdString());
            const QRectF disc(c.at, QSizeF(38, 38));
            const QRectF iconBox = disc.adjusted(9, 9, -9, -9);
            const auto drawn = [&](bool shared) {
                QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter p(&image);
                p.scale(c.scale, c.scale);
                if (c.background) face::paintBox(p, QRectF(4, 4, 60, 60), 12, QColor(0xF1, 0xF5, 0xF9));
                if (c.clipped) p.setClipRect(QRectF(0, 0, 30, 30));
                p.setOpacity(c.opacity);
                const auto box = [&](QPainter& q, const QColor& fill) { face::paintBox(q, disc, 10, fill); };
                const auto strokes = [&](QPainter& q, const QColor& stroke) {
                    face::paintIcon(q, iconBox, icon, stroke);
                };
                if (shared) {
                    face::fillShared(p, &window, disc, QStringLiteral("disc"), colour, box);
                    face::fillShared(p, &window, iconBox.adjusted(-1, -1, 1, 1), QStringLiteral("icon"),
                                     colour, strokes);
                } else {
                    box(p, colour);
                    strokes(p, colour);
                }
                return image;
            };
            const QImage own = drawn(false);
            EXPECT_EQ(drawn(true), own);
            QImage blank(own.size(), own.format());
            blank.fill(Qt::transparent);
            EXPECT_NE(own, blank) << "something is drawn";
        }
    }
}

} // namespace
} // namespace tesk::desktop::testing
