// The window's painted items on a hardware scene graph (OpenGL on Mesa, the threaded render
// loop), where a painted item is a texture the graphics card samples at the item's place: a
// tile, a button's face, a parameter form's channel boxes and a feed row's text, at whole and fractional
// places and widths, are as sharp as a plain Text and Rectangle placed the same way and keep both borders
// whole; a feed text taller than the largest texture keeps its last lines' full ink. The software renderer of
// the other view tests draws the same items without any of this.

#include "qml/context/CapsuleTileFace.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

class HardwarePathTest : public ViewTest {
protected:
    // `qml`'s items in a white window on the hardware path; fails the test when the window draws
    // any other way.
    bool open(const QByteArray& items, int width = 700, int height = 520) {
        const QByteArray qml =
            "import QtQuick\nimport TeskDesktop\nWindow { width: " + QByteArray::number(width) +
            "; height: " + QByteArray::number(height) + "; visible: true; color: \"#FFFFFF\"\n" + items +
            "\n}\n";
        if (!ui_->loadQml(qml)) {
            ADD_FAILURE() << ui_->warnings().join('\n').toStdString();
            return false;
        }
        // The next frame shows on which thread the window renders: its own, as on Windows.
        std::atomic<QThread*> renderer = nullptr;
        const QMetaObject::Connection watch = QObject::connect(
            ui_->window(), &QQuickWindow::beforeRendering, ui_->window(),
            [&renderer] { renderer = QThread::currentThread(); }, Qt::DirectConnection);
        ui_->window()->update();
        const bool rendered = MainWindowDriver::waitFor([&renderer] { return renderer != nullptr; });
        QObject::disconnect(watch);
        if (!rendered || renderer == QThread::currentThread()) {
            ADD_FAILURE() << "the window does not render on a thread of its own";
            return false;
        }
        QSGRendererInterface* ri = ui_->window()->rendererInterface();
        if (ri == nullptr || ri->graphicsApi() != QSGRendererInterface::OpenGL) {
            ADD_FAILURE() << "the window does not draw through OpenGL (api "
                          << (ri != nullptr ? int(ri->graphicsApi()) : -1) << ")";
            return false;
        }
        return true;
    }
    qreal dpr() const { return ui_->window()->effectiveDevicePixelRatio(); }
    // A grab of the window in device pixels, after a frame drawn with what the test changed.
    QImage grab() const { return ui_->window()->grabWindow().convertToFormat(QImage::Format_RGB32); }
    // The device pixels that `rect` of `item` covers.
    QRect devicePixels(const QQuickItem* item, const QRectF& rect) const {
        const QRectF scene = item->mapRectToScene(rect);
        const qreal r = dpr();
        return QRect(QPoint(int(std::floor(scene.left() * r)), int(std::floor(scene.top() * r))),
                     QPoint(int(std::ceil(scene.right() * r)) - 1, int(std::ceil(scene.bottom() * r)) - 1));
    }
};

int luma(QRgb c) {
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

// How sharp the edges in `area` are: each step between neighbouring pixels weighted by its own
// size, over the greatest step there is (1 when every edge is one step from ink to paper; a
// blur that spreads each edge over two pixels halves it). Independent of how much ink there is.
double sharpness(const QImage& shot, const QRect& area) {
    double sum = 0, squares = 0;
    const QRect a = area.intersected(shot.rect().adjusted(0, 0, -1, -1));
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) {
            const int here = luma(shot.pixel(x, y));
            for (const int there : {luma(shot.pixel(x + 1, y)), luma(shot.pixel(x, y + 1))}) {
                const double step = std::abs(here - there);
                sum += step;
                squares += step * step;
            }
        }
    return sum > 0 ? squares / (sum * 255) : 0;
}

// The ink (darkness against the white window) of the device columns [x0, x1) between rows y0
// and y1, less what a light fill adds.
double ink(const QImage& shot, int x0, int x1, int y0, int y1) {
    double total = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int dark = 255 - luma(shot.pixel(x, y));
            if (dark > 24) total += dark;
        }
    return total;
}

// An item under test and its plain counterpart: `face` and `plain` are QML items placed by the
// test (@X, @Y and @W stand for their x, y and width); `text` is the band of the item (in its units)
// where both draw their words, `frame` the rows where both draw a border at their left and
// right edge (none when empty).
struct Subject {
    const char* name;
    QByteArray face;
    QByteArray plain;
    qreal width;
    QRectF text;
    QRectF frame;
};

const Subject kSubjects[] = {
    {"a shelf tile",
     "CapsuleTileFace { objectName: \"face\"; x: @X; y: @Y; width: @W; height: 92; sortMode: true\n"
     "  iconPath: \"M4 12.6 h16\" }",
     "Item { objectName: \"plain\"; x: @X; y: @Y; width: @W; height: 92\n"
     "  Rectangle { width: parent.width; height: 68; radius: 12; color: Theme.bgSoft; border.width: 1.5\n"
     "    border.color: \"#93C5FD\" }\n"
     "  Text { y: 72; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: \"批量外扩刀线\"\n"
     "    font.family: Theme.fontSans; font.pixelSize: 11; color: Theme.textPrimary } }",
     80, QRectF(0, 72, 80, 18), QRectF(0, 20, 0, 30)},
    {"a frame button",
     "ControlFace { objectName: \"face\"; x: @X; y: @Y; width: @W; height: 30; fill: \"#FFFFFF\"\n"
     "  border: \"#2563EB\"; borderWidth: 1; radius: 6; text: \"连接 Illustrator\"; textColor: \"#111827\"\n"
     "  fontFamily: Theme.fontSans; pixelSize: 13 }",
     "Rectangle { objectName: \"plain\"; x: @X; y: @Y; width: @W; height: 30; color: \"#FFFFFF\"\n"
     "  border.color: \"#2563EB\"; border.width: 1; radius: 6\n"
     "  Text { anchors.centerIn: parent; text: \"连接 Illustrator\"; color: \"#111827\"\n"
     "    font.family: Theme.fontSans; font.pixelSize: 13 } }",
     150, QRectF(8, 4, 134, 22), QRectF(0, 8, 0, 14)},
    {"a parameter form's channel boxes",
     "LetterBoxes { objectName: \"face\"; x: @X; y: @Y; width: @W; height: 24; letters: [\"C\", \"M\", "
     "\"Y\", \"K\"]\n"
     "  spacing: 4; radius: 4; fillColor: \"#FFFFFF\"; borderColor: \"#2563EB\"; letterColor: \"#111827\"\n"
     "  letterInset: 5; font.family: Theme.fontMono; font.pixelSize: 10; font.bold: true }",
     "Row { objectName: \"plain\"; x: @X; y: @Y; width: @W; spacing: 4\n"
     "  Repeater { model: [\"C\", \"M\", \"Y\", \"K\"]\n"
     "    Rectangle { width: (@W - 12) / 4; height: 24; radius: 4; color: \"#FFFFFF\"; border.color: "
     "\"#2563EB\"\n"
     "      Text { x: 5; anchors.verticalCenter: parent.verticalCenter; text: modelData; color: \"#111827\"\n"
     "        font.family: Theme.fontMono; font.pixelSize: 10; font.bold: true } } } }",
     160, QRectF(0, 0, 160, 24), QRectF(0, 6, 0, 12)},
    {"a feed row's text",
     "FeedTextLabel { objectName: \"face\"; x: @X; y: @Y; width: @W; height: contentHeight\n"
     "  text: \"把第二组外扩 3mm，再把刀线改成专色。Offset the die line by 3 mm.\"\n"
     "  font.family: Theme.fontSans; font.pixelSize: 13; color: \"#111827\" }",
     "Text { objectName: \"plain\"; x: @X; y: @Y; width: @W; wrapMode: Text.Wrap\n"
     "  text: \"把第二组外扩 3mm，再把刀线改成专色。Offset the die line by 3 mm.\"\n"
     "  font.family: Theme.fontSans; font.pixelSize: 13; color: \"#111827\" }",
     200, QRectF(0, 0, 200, 36), QRectF()},
};

// Where each pair is placed: whole pixels, then a fraction of a pixel off in x and y, a width a
// fraction longer, and both.
const struct Placement {
    const char* name;
    qreal x, y, extraWidth;
} kPlacements[] = {
    {"on whole pixels", 10, 120, 0},
    {"at a fractional place", 10.4, 120.3, 0},
    {"a fractional width", 10, 120, 0.4},
    {"a fractional place and width", 10.4, 120.3, 0.4},
};

QByteArray placed(QByteArray qml, qreal x, qreal y, qreal width) {
    return qml.replace("@X", QByteArray::number(x))
        .replace("@Y", QByteArray::number(y))
        .replace("@W", QByteArray::number(width));
}

TEST_F(HardwarePathTest, PaintedItemsAreAsSharpAsPlainItemsAndKeepTheirEdges) {
    for (const Subject& s : kSubjects) {
        for (const Placement& p : kPlacements) {
            SCOPED_TRACE(std::string(s.name) + ", " + p.name);
            const qreal width = s.width + p.extraWidth;
            // The plain pair 200 units lower, at the same fraction of a pixel.
            const QByteArray items =
                placed(s.face, p.x, p.y, width) + "\n" + placed(s.plain, p.x, p.y + 200, width);
            ui_.reset();
            ui_ = std::make_unique<MainWindowDriver>(c());
            ASSERT_TRUE(open(items));
            auto* face = ui_->item(QStringLiteral("face"));
            auto* plain = ui_->item(QStringLiteral("plain"));
            ASSERT_NE(face, nullptr);
            ASSERT_NE(plain, nullptr);
            if (auto* tile = qobject_cast<CapsuleTileFace*>(face)) {
                ShelfTile capsule;
                capsule.id = QStringLiteral("cap-1");
                capsule.label = QStringLiteral("批量外扩刀线");
                tile->setCapsule(capsule);
            }
            const QImage shot = grab();
            ui_->screenshot(QStringLiteral("hardware-path"));
            const double faceSharpness = sharpness(shot, devicePixels(face, s.text));
            const double plainSharpness = sharpness(shot, devicePixels(plain, s.text));
            EXPECT_GT(plainSharpness, 0.2) << "the plain text is drawn";
            EXPECT_GE(faceSharpness, plainSharpness * 0.85)
                << "face " << faceSharpness << " against plain " << plainSharpness;
            if (s.frame.height() > 0) {
                // The border's ink at the left edge and at the right edge (from a device pixel
                // outside the item to four inside, the item's rows of `frame`).
                const QRect box = devicePixels(face, QRectF(0, s.frame.top(), width, s.frame.height()));
                const double left = ink(shot, box.left() - 1, box.left() + 4, box.top(), box.bottom());
                const double right = ink(shot, box.right() - 3, box.right() + 2, box.top(), box.bottom());
                EXPECT_GT(left, 0) << "the left border is drawn";
                // A quad that ends within a device pixel (a scale of 1.25) shows an edge's
                // shading on one side only: the border keeps at least half its ink there.
                EXPECT_GT(right, left * 0.5)
                    << "the right border is drawn whole: " << right << " against " << left;
                EXPECT_LT(right, left * 2)
                    << "the left border is drawn whole: " << left << " against " << right;
            }
            EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
        }
    }
}

// A long answer's text is taller than the largest texture a graphics card takes: its last lines
// are inked as fully as the same lines of a short text.
TEST_F(HardwarePathTest, AFeedTextTallerThanTheLargestTextureKeepsItsInk) {
    QString line = QStringLiteral("外扩刀线 3mm，出血 Bleed");
    QStringList lines;
    for (int i = 0; i < 1200; ++i)
        lines << line;
    const QByteArray items =
        "property string tall: \"\"\nproperty string shortText: \"\"\n"
        "FeedTextLabel { objectName: \"tall\"; x: 10; y: 260 - height; width: 300; height: contentHeight\n"
        "  text: tall; font.family: Theme.fontSans; font.pixelSize: 13; color: \"#DC2626\" }\n"
        "FeedTextLabel { objectName: \"short\"; x: 340; y: 260 - height; width: 300; height: contentHeight\n"
        "  text: shortText; font.family: Theme.fontSans; font.pixelSize: 13; color: \"#DC2626\" }";
    ASSERT_TRUE(open(items, 700, 300));
    ui_->root()->setProperty("tall", lines.join(u'\n'));
    ui_->root()->setProperty("shortText", lines.mid(0, 20).join(u'\n'));
    auto* tall = ui_->item(QStringLiteral("tall"));
    ASSERT_NE(tall, nullptr);
    ASSERT_GT(tall->height() * dpr(), 16384) << "the text is taller than the largest texture";
    const QImage shot = grab();
    // The last 200 units of both: the same lines.
    const int top = int(60 * dpr()), bottom = int(260 * dpr());
    int tallRed = 0, shortRed = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (qRed(c) > 150 && qGreen(c) < 120) ++(x < int(330 * dpr()) ? tallRed : shortRed);
        }
    EXPECT_GT(shortRed, 1000);
    EXPECT_NEAR(tallRed, shortRed, shortRed / 20) << "tall " << tallRed << " against short " << shortRed;
}

} // namespace
} // namespace tesk::desktop::testing
