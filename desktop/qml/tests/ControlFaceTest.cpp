// The painted face of the frame's buttons, in a real window: what each kind of face draws (box,
// frame, icon, dot, text, a cut text, room kept for a badge, left or centred content), read back
// as pixels of a grab.

#include "qml/context/FacePainter.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextLayout>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "QuickPixelSupport.h"
#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

class ControlFaceTest : public ViewTest {
public:
    // The face of `props` at 12,12 in a white window, and a grab of the window.
    QQuickItem* show(const QByteArray& props) {
        const QByteArray qml = "import QtQuick\nimport TeskDesktop\n"
                               "Window { width: 240; height: 80; visible: true; color: \"#FFFFFF\"\n"
                               "ControlFace { objectName: \"face\"; x: 12; y: 12\n" +
                               props + "\n} }\n";
        if (!ui_->loadQml(qml)) return nullptr;
        return ui_->item(QStringLiteral("face"));
    }
    // The colour at a point of the face, at the device pixel nearest to it.
    QColor at(const QImage& shot, QQuickItem* face, qreal x, qreal y) const {
        return shot.pixelColor(nearestDevicePixel(shot, face->mapToScene(QPointF(x, y))));
    }
    // Pixels of the face's columns [x0, x1) that are darker than the white window.
    int inked(const QImage& shot, QQuickItem* face, qreal x0, qreal x1) const {
        return countPixels(shot, face, {x0, x1, 0, face->height()}, nearestDevicePixel,
                           [](const QColor& c) { return c.lightness() < 200; });
    }
};

struct Case {
    const char* name;
    QByteArray props;
    std::function<void(ControlFaceTest&, const QImage&, QQuickItem*)> check;
};

TEST_F(ControlFaceTest, EachPartIsDrawnWhereTheFaceSaysAndMeasured) {
    const QColor red(QStringLiteral("#DC2626"));
    const QColor blue(QStringLiteral("#2563EB"));
    const Case cases[] = {
        {"a box inside its insets",
         "width: 80; height: 30; fill: \"#DC2626\"; boxLeft: 10; boxTop: 4; boxRight: 6; boxBottom: 7",
         [&](ControlFaceTest& t, const QImage& shot, QQuickItem* f) {
             EXPECT_EQ(t.at(shot, f, 40, 15), red);
             EXPECT_EQ(t.at(shot, f, 5, 15), QColor(Qt::white)) << "left of the box";
             EXPECT_EQ(t.at(shot, f, 40, 2), QColor(Qt::white)) << "above the box";
             EXPECT_EQ(t.at(shot, f, 76, 15), QColor(Qt::white)) << "right of the box";
             EXPECT_EQ(t.at(shot, f, 40, 25), QColor(Qt::white)) << "under the box";
         }},
        {"a framed box", "width: 80; height: 30; fill: \"#FFFFFF\"; border: \"#2563EB\"; borderWidth: 2",
         [&](ControlFaceTest& t, const QImage& shot, QQuickItem* f) {
             EXPECT_EQ(t.at(shot, f, 0.5, 15), blue);
             EXPECT_EQ(t.at(shot, f, 40, 1), blue);
             EXPECT_EQ(t.at(shot, f, 40, 15), QColor(Qt::white));
         }},
        {"a centred icon",
         "width: 80; height: 30; iconPath: \"M2 12L22 12\"; iconSize: 24; iconStroke: 4; iconColor: "
         "\"#DC2626\"",
         [&](ControlFaceTest& t, const QImage& shot, QQuickItem* f) {
             EXPECT_EQ(f->property("contentWidth").toReal(), 24);
             EXPECT_EQ(t.at(shot, f, 40, 15), red) << "the stroke crosses the middle";
             EXPECT_EQ(t.at(shot, f, 40, 5), QColor(Qt::white)) << "a line has no height";
             EXPECT_EQ(t.at(shot, f, 20, 15), QColor(Qt::white)) << "the icon is centred";
         }},
        {"a dot from the left",
         "width: 80; height: 30; dot: true; iconSize: 10; iconColor: \"#2563EB\"; alignLeft: true; "
         "leftPadding: 8",
         [&](ControlFaceTest& t, const QImage& shot, QQuickItem* f) {
             EXPECT_EQ(t.at(shot, f, 13, 15), blue);
             EXPECT_EQ(t.at(shot, f, 4, 15), QColor(Qt::white));
             EXPECT_EQ(t.at(shot, f, 30, 15), QColor(Qt::white));
             EXPECT_EQ(f->implicitWidth(), 18) << "the padding counts in the implicit width";
         }},
        {"an icon and a label",
         "width: 160; height: 30; iconPath: \"M2 12L22 12\"; iconSize: 12; iconColor: \"#DC2626\"; spacing: "
         "6;"
         "text: \"胶囊 Ab\"; textColor: \"#000000\"; pixelSize: 14; alignLeft: true",
         [&](ControlFaceTest& t, const QImage& shot, QQuickItem* f) {
             const qreal width = f->property("contentWidth").toReal();
             EXPECT_GT(width, 12 + 6 + 20);
             EXPECT_EQ(f->implicitWidth(), width);
             EXPECT_GE(f->property("contentHeight").toReal(), 14);
             EXPECT_GT(t.inked(shot, f, 18, width), 20) << "the label is drawn after the gap";
             EXPECT_EQ(t.inked(shot, f, width + 1, 160), 0) << "and nothing after it";
         }},
        {"a label cut short",
         "width: 200; height: 30; text: \"一个很长很长很长很长的名字\"; textColor: \"#000000\"; "
         "maxTextWidth: 50;"
         "alignLeft: true",
         [&](ControlFaceTest& t, const QImage& shot, QQuickItem* f) {
             EXPECT_LE(f->property("contentWidth").toReal(), 50);
             EXPECT_EQ(t.inked(shot, f, 51, 200), 0);
             EXPECT_GT(t.inked(shot, f, 0, 50), 10);
         }},
        {"room kept for a badge",
         "width: 160; height: 30; text: \"胶囊\"; textColor: \"#000000\"; trailing: 40",
         [&](ControlFaceTest& t, const QImage& shot, QQuickItem* f) {
             const qreal width = f->property("contentWidth").toReal();
             const qreal left = std::round((160 - width) / 2);
             EXPECT_EQ(f->property("trailingX").toReal(), left + width - 40);
             EXPECT_EQ(t.inked(shot, f, left + width - 40 + 1, 160), 0) << "the room stays blank";
             EXPECT_GT(t.inked(shot, f, left, left + width - 40), 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        QQuickItem* face = show(c.props);
        ASSERT_NE(face, nullptr) << ui_->warnings().join('\n').toStdString();
        const QImage shot = ui_->window()->grabWindow();
        c.check(*this, shot, face);
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
    }
}

// A face follows its properties after the first frame: a new fill and text are drawn at the next
// frame and the measure follows the text.
TEST_F(ControlFaceTest, AChangedFaceIsDrawnAndMeasuredAgain) {
    QQuickItem* face =
        show("width: 160; height: 30; fill: \"#FFFFFF\"; text: \"甲\"; textColor: \"#000000\"");
    ASSERT_NE(face, nullptr);
    const qreal narrow = face->property("contentWidth").toReal();
    face->setProperty("fill", QColor(QStringLiteral("#2563EB")));
    face->setProperty("text", QStringLiteral("甲乙丙丁"));
    EXPECT_GT(face->property("contentWidth").toReal(), narrow * 3);
    const QImage shot = ui_->window()->grabWindow();
    EXPECT_EQ(at(shot, face, 2, 15), QColor(QStringLiteral("#2563EB")));
}

// Faces of one window in the same state share one painting: each is drawn pixel for pixel as the
// other, and one whose state then changes is drawn in its new state while the other keeps its own.
TEST_F(ControlFaceTest, FacesInOneStateDrawAlikeAndAChangedOneDrawsItsOwn) {
    const QByteArray face = "width: 90; height: 24; radius: 12; fill: \"#EEF2FF\"; border: \"#4F46E5\"; "
                            "borderWidth: 1; alignLeft: true; leftPadding: 9; iconSize: 11; "
                            "iconColor: \"#4338CA\"; iconPath: \"M4 4h16v16H4z\"; spacing: 4; "
                            "text: \"存为胶囊\"; textColor: \"#4338CA\"; pixelSize: 11; bold: true";
    const QByteArray qml = "import QtQuick\nimport TeskDesktop\n"
                           "Window { width: 240; height: 80; visible: true; color: \"#FFFFFF\"\n"
                           "ControlFace { objectName: \"first\"; x: 12; y: 12; " +
                           face + " }\nControlFace { objectName: \"second\"; x: 120; y: 40; " + face +
                           " } }\n";
    ASSERT_TRUE(ui_->loadQml(qml)) << ui_->warnings().join('\n').toStdString();
    QQuickItem* first = ui_->item(QStringLiteral("first"));
    QQuickItem* second = ui_->item(QStringLiteral("second"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const auto same = [&](const QImage& shot) {
        int inkedPixels = 0;
        for (qreal y = 0; y < first->height(); ++y)
            for (qreal x = 0; x < first->width(); ++x) {
                const QColor a = at(shot, first, x, y);
                if (a != at(shot, second, x, y)) return -1;
                if (a != QColor(Qt::white)) ++inkedPixels;
            }
        return inkedPixels;
    };
    EXPECT_GT(same(ui_->window()->grabWindow()), 100) << "both faces drawn, pixel for pixel alike";

    second->setProperty("fill", QColor(QStringLiteral("#DC2626")));
    const QImage shot = ui_->window()->grabWindow();
    EXPECT_EQ(same(shot), -1);
    EXPECT_EQ(at(shot, second, 80, 6), QColor(QStringLiteral("#DC2626")));
    EXPECT_EQ(at(shot, first, 80, 6), QColor(QStringLiteral("#EEF2FF")));
    EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
}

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

} // namespace
} // namespace tesk::desktop::testing
