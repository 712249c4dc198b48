// The painted face of the frame's buttons, in a real window: what each kind of face draws (box,
// frame, icon, dot, text, a cut text, room kept for a badge, left or centred content), read back
// as pixels of a grab.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "QuickPixelSupport.h"
#include "WindowFixture.h"
#include "qml/context/IconTable.h"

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

// A face given a built-in icon's name draws that icon of the table as a face given its path
// does; a name the table lacks draws no icon, and a new name draws its own icon.
TEST_F(ControlFaceTest, AnIconByItsNameIsTheTablesIcon) {
    const QByteArray base = "width: 40; height: 30; iconSize: 14; iconColor: \"#000000\"; ";
    const QString close = icons::builtInPath(u"close");
    ASSERT_FALSE(close.isEmpty());
    QQuickItem* byPath = show(base + "iconPath: \"" + close.toUtf8() + "\"");
    ASSERT_NE(byPath, nullptr);
    const QImage expected = ui_->window()->grabWindow();
    ASSERT_GT(inked(expected, byPath, 0, byPath->width()), 0);
    QQuickItem* face = show(base + "iconName: \"close\"");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->property("iconPath").toString(), close);
    EXPECT_EQ(ui_->window()->grabWindow(), expected);

    face->setProperty("iconName", QStringLiteral("nosuch"));
    EXPECT_EQ(face->property("iconPath").toString(), QString());
    EXPECT_EQ(inked(ui_->window()->grabWindow(), face, 0, face->width()), 0);
    face->setProperty("iconName", QStringLiteral("minimize"));
    EXPECT_EQ(face->property("iconPath").toString(), icons::builtInPath(u"minimize"));
    EXPECT_GT(inked(ui_->window()->grabWindow(), face, 0, face->width()), 0);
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

} // namespace
} // namespace tesk::desktop::testing
