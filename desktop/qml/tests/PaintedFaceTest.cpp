// A painted face shows what a QQuickPaintedItem painting the same face would, pixel for pixel:
// each face of the table beside a painted item that calls the face's own paint(), both at the
// same place within a device pixel, in a real window. The faces cover both ways a face reaches
// the scene graph (a button's face that is its window's shared picture, a tile painted on the
// window's canvas), fractional places and sizes, icons under a device pixel wide over nothing
// and over a box, and a face painted again after the pointer changed it. Run at the screen's
// own scale and again at 1.25, 1.5 and twice it (see CMakeLists.txt).

#include "qml/context/PaintedFace.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "WindowFixture.h"

namespace tesk::desktop::testing {

namespace {

// A painted item showing `face`'s painting: Qt's own road for the same picture.
class PaintedTwin : public QQuickPaintedItem {
public:
    PaintedTwin(PaintedFace* face, QQuickItem* parent) : QQuickPaintedItem(parent), face_(face) {
        setSmooth(false);
    }
    void paint(QPainter* painter) override {
        if (face_) face_->paint(painter);
    }

private:
    QPointer<PaintedFace> face_;
};

// How far right of the face its twin stands, in the item's units: a whole number of device
// pixels at every scale the test runs at, so both stand at the same place within a pixel.
constexpr qreal kTwinOffset = 200;

class PaintedFaceTest : public ViewTest {
protected:
    // The faces (each a face type and its properties, left open for the objectName "face<i>") in
    // a white window
    // and, right of each, its twin; false when the window does not load.
    bool show(const QList<QByteArray>& faces) {
        QByteArray qml = "import QtQuick\nimport TeskDesktop\n"
                         "Window { width: 460; height: 420; visible: true; color: \"#FFFFFF\"\n";
        for (qsizetype i = 0; i < faces.size(); ++i)
            qml += faces[i] + "; objectName: \"face" + QByteArray::number(i) + "\" }\n";
        qml += "}\n";
        if (!ui_->loadQml(qml)) {
            ADD_FAILURE() << ui_->warnings().join('\n').toStdString();
            return false;
        }
        for (qsizetype i = 0; i < faces.size(); ++i) {
            auto* shown = qobject_cast<PaintedFace*>(ui_->item(QStringLiteral("face%1").arg(i)));
            if (shown == nullptr) return false;
            auto* twin = new PaintedTwin(shown, shown->parentItem());
            twin->setPosition(shown->position() + QPointF(kTwinOffset, 0));
            twin->setSize(shown->size());
            faces_.append(shown);
            twins_.append(twin);
        }
        return nextFrame();
    }
    // Waits for a frame drawn with what changed since the last.
    bool nextFrame() {
        bool drawn = false;
        const QMetaObject::Connection watch = QObject::connect(
            ui_->window(), &QQuickWindow::frameSwapped, ui_->window(), [&drawn] { drawn = true; },
            Qt::DirectConnection);
        ui_->window()->update();
        const bool ok = MainWindowDriver::waitFor([&drawn] { return drawn; });
        QObject::disconnect(watch);
        return ok;
    }
    // The device pixels around a face whose colour differs from its twin's, and how many of them
    // are not white (the face drew something).
    struct Compared {
        int differing = 0;
        int inked = 0;
        QString first;
    };
    Compared compare(const QImage& shot, QQuickItem* face) const {
        const qreal dpr = ui_->window()->effectiveDevicePixelRatio();
        const QRectF scene = face->mapRectToScene(QRectF(0, 0, face->width(), face->height()));
        const QRect device(
            QPoint(int(std::floor(scene.left() * dpr)) - 1, int(std::floor(scene.top() * dpr)) - 1),
            QPoint(int(std::ceil(scene.right() * dpr)) + 1, int(std::ceil(scene.bottom() * dpr)) + 1));
        const int offset = int(std::lround(kTwinOffset * dpr));
        Compared out;
        for (int y = device.top(); y <= device.bottom(); ++y) {
            for (int x = device.left(); x <= device.right(); ++x) {
                const QRgb a = shot.pixel(x, y), b = shot.pixel(x + offset, y);
                if (a != 0xffffffff) ++out.inked;
                if (a == b) continue;
                if (out.differing++ == 0)
                    out.first = QStringLiteral("%1,%2: %3 vs %4").arg(x).arg(y).arg(a, 8, 16).arg(b, 8, 16);
            }
        }
        return out;
    }
    QList<PaintedFace*> faces_;
    QList<PaintedTwin*> twins_;
};

struct Case {
    const char* name;
    QByteArray face;
    // Whether the face draws anything.
    bool inks;
};

// The places are not half a device pixel into a pixel where a picture is a row taller than its
// quad shows (22 units at 1.25): there the software renderer draws a painted item's picture and
// an image node's (a face's, as an Image's) by different roads, which lose different rows of it.
TEST_F(PaintedFaceTest, EachFaceShowsWhatAPaintedItemPaintingItShows) {
    const Case cases[] = {
        {"a framed box with text at a fractional place and size",
         "ControlFace { x: 12.3; y: 7.6; width: 83.4; height: 29.7; fill: \"#EFF5FF\"; border: \"#2563EB\"; "
         "borderWidth: 1; radius: 6; text: \"岚舟 Capsule\"; textColor: \"#111827\"; pixelSize: 12",
         true},
        {"an icon and text from the left",
         "ControlFace { x: 10; y: 50.5; width: 120; height: 28; alignLeft: true; leftPadding: 6.5; iconPath: "
         "\"M4 12 L12 4 L20 12 M6 10 V20 H18 V10\"; iconSize: 20; iconColor: \"#0D9488\"; text: \"首页\"; "
         "textColor: \"#334155\"; pixelSize: 13",
         true},
        {"a small icon over nothing",
         "ControlFace { x: 20.25; y: 90; width: 30; height: 24; iconPath: \"M6 9 L12 15 L18 9\"; iconSize: "
         "13; "
         "iconColor: \"#8C95A6\"",
         true},
        {"a small icon at the face's edge",
         "ControlFace { x: 70; y: 90; width: 13; height: 24; iconPath: \"M6 9 L12 15 L18 9\"; iconSize: 13; "
         "iconColor: \"#2563EB\"",
         true},
        {"a small icon over a box",
         "ControlFace { x: 100; y: 90.4; width: 30; height: 24; fill: \"#F1F5F9\"; radius: 4; iconPath: "
         "\"M11 4 "
         "A7 7 0 1 0 11 18 A7 7 0 1 0 11 4 Z M16 16 L20.5 20.5\"; iconSize: 13; iconColor: \"#8C95A6\"",
         true},
        {"a dot and a cut text",
         "ControlFace { x: 10.6; y: 131; width: 70.2; height: 22; dot: true; iconSize: 8; iconColor: "
         "\"#16A34A\"; "
         "text: \"已连接到 Illustrator 2025\"; maxTextWidth: 48; textColor: \"#111827\"; pixelSize: 11",
         true},
        {"a tile painted on the window's canvas",
         "CapsuleTileFace { x: 10.5; y: 170.25; width: 66.6; height: 92; iconPath: \"M4 12.6 h16\"; "
         "sourceIconPath: \"M13 2.5 L4.5 13.5 H11.5 L10.5 21.5 L19.5 10.5 H12.5 Z\"",
         true},
        {"a face of no width draws nothing",
         "ControlFace { x: 100; y: 170; width: 0; height: 20; fill: \"#DC2626\"", false},
    };
    QList<QByteArray> faces;
    for (const Case& c : cases)
        faces.append(c.face);
    ASSERT_TRUE(show(faces));
    const QImage shot = ui_->window()->grabWindow();
    for (qsizetype i = 0; i < faces_.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Compared shown = compare(shot, faces_[i]);
        EXPECT_EQ(shown.differing, 0) << "first at " << shown.first.toStdString();
        EXPECT_EQ(shown.inked > 0, cases[i].inks);
    }
}

// A face the pointer changes is painted again, as its twin is: hovered, a tile tints its box.
TEST_F(PaintedFaceTest, AFaceThePointerChangesIsPaintedAgain) {
    ASSERT_TRUE(show({"CapsuleTileFace { x: 10.5; y: 10; width: 91; height: 92; iconPath: \"M4 12.6 h16\""}));
    PaintedFace* face = faces_.first();
    const QImage before = ui_->window()->grabWindow();
    QTest::mouseMove(ui_->window(), face->mapToScene(QPointF(45, 30)).toPoint());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return face->property("hovered").toBool(); }));
    twins_.first()->update();
    ASSERT_TRUE(nextFrame());
    const QImage after = ui_->window()->grabWindow();
    const Compared shown = compare(after, face);
    EXPECT_EQ(shown.differing, 0) << "first at " << shown.first.toStdString();
    EXPECT_NE(after, before) << "the hovered box is tinted";
}

} // namespace
} // namespace tesk::desktop::testing
