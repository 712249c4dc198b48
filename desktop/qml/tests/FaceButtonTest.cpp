// The painted button in a real window, driven by the mouse: what a press, a release, a move off
// and back, another button and a disabled button do to `pressed`, `hovered` and `clicked`; the
// colours of each state read back as pixels of a grab; the hand cursor, the attached tooltip and
// what the screen reader reads.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "QuickPixelSupport.h"
#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

const QColor kRest(QStringLiteral("#DBEAFE"));
const QColor kHover(QStringLiteral("#2563EB"));
const QColor kWhite(Qt::white);

class FaceButtonTest : public ViewTest {
public:
    // A button at 20,20 (60 × 30 unless `size` says otherwise) in a white window with `props`, counting its
    // clicks, and a spot far from it where the pointer rests.
    QQuickItem* show(const QByteArray& props = {}, const QByteArray& text = "确定",
                     const QByteArray& size = "width: 60; height: 30") {
        const QByteArray qml = "import QtQuick\nimport QtQuick.Templates as T\nimport TeskDesktop\n"
                               "Window { width: 200; height: 120; visible: true; color: \"#FFFFFF\"\n"
                               "Item { objectName: \"away\"; x: 150; y: 80; width: 40; height: 30 }\n"
                               "FaceButton { objectName: \"btn\"; x: 20; y: 20; " +
                               size +
                               "\n"
                               "property int clicks: 0\n"
                               "onClicked: clicks += 1\n"
                               "text: \"" +
                               text + "\"; pixelSize: 12\n" + props + "\n} }\n";
        if (!ui_->loadQml(qml)) return nullptr;
        return ui_->item(QStringLiteral("btn"));
    }
    QPoint away() const {
        QQuickItem* a = ui_->item(QStringLiteral("away"));
        return a->mapToScene(QPointF(20, 15)).toPoint();
    }
    static int clicks(QQuickItem* b) { return b->property("clicks").toInt(); }
    static bool hovered(QQuickItem* b) { return b->property("hovered").toBool(); }
    static bool pressed(QQuickItem* b) { return b->property("pressed").toBool(); }
};

// One gesture of the designer's mouse and what the button shows after each of its steps.
struct Step {
    enum Kind { MoveOn, MoveOff, Press, Release, RightPress, RightRelease } kind;
    bool hovered;
    bool pressed;
    int clicks;
};

struct GestureCase {
    const char* name;
    QByteArray props;
    std::vector<Step> steps;
};

TEST_F(FaceButtonTest, PressesReleasesAndMovesMakeClicksAsATemplateButtonDoes) {
    using S = Step;
    const GestureCase cases[] = {
        {"a click inside",
         "",
         {{S::MoveOn, true, false, 0}, {S::Press, true, true, 0}, {S::Release, true, false, 1}}},
        {"a press moved off and released outside is no click",
         "",
         {{S::MoveOn, true, false, 0},
          {S::Press, true, true, 0},
          {S::MoveOff, false, false, 0},
          {S::Release, false, false, 0}}},
        {"moved off and back before the release is a click",
         "",
         {{S::Press, true, true, 0},
          {S::MoveOff, false, false, 0},
          {S::MoveOn, true, true, 0},
          {S::Release, true, false, 1}}},
        {"the right button clicks nothing",
         "",
         {{S::MoveOn, true, false, 0}, {S::RightPress, true, false, 0}, {S::RightRelease, true, false, 0}}},
        {"a disabled button neither lights nor clicks",
         "enabled: false",
         {{S::MoveOn, false, false, 0}, {S::Press, false, false, 0}, {S::Release, false, false, 0}}},
        {"leaving ends the hover", "", {{S::MoveOn, true, false, 0}, {S::MoveOff, false, false, 0}}},
    };
    for (const GestureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        QQuickItem* b = show(c.props);
        ASSERT_NE(b, nullptr) << ui_->warnings().join('\n').toStdString();
        QQuickWindow* w = ui_->window();
        const QPoint on = b->mapToScene(QPointF(30, 15)).toPoint();
        QTest::mouseMove(w, away());
        QPoint pointer = away();
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::MoveOn:
                pointer = on;
                QTest::mouseMove(w, on);
                break;
            case Step::MoveOff:
                pointer = away();
                QTest::mouseMove(w, pointer);
                break;
            case Step::Press:
                if (pointer != on && s.hovered) {
                    pointer = on;
                    QTest::mouseMove(w, on);
                }
                QTest::mousePress(w, Qt::LeftButton, {}, pointer);
                break;
            case Step::Release:
                QTest::mouseRelease(w, Qt::LeftButton, {}, pointer);
                break;
            case Step::RightPress:
                QTest::mousePress(w, Qt::RightButton, {}, pointer);
                break;
            case Step::RightRelease:
                QTest::mouseRelease(w, Qt::RightButton, {}, pointer);
                break;
            }
            EXPECT_EQ(hovered(b), s.hovered) << "step " << int(&s - c.steps.data());
            EXPECT_EQ(pressed(b), s.pressed) << "step " << int(&s - c.steps.data());
            EXPECT_EQ(clicks(b), s.clicks) << "step " << int(&s - c.steps.data());
        }
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
    }
}

// The state's colours as drawn: each part whose pair is set takes the hover colour while the
// pointer is on the button and the rest colour otherwise; a part left to the caller keeps what
// the caller binds.
TEST_F(FaceButtonTest, EachStateIsDrawnInItsColours) {
    struct Case {
        const char* name;
        QByteArray props;
        QColor rest;
        QColor hover;
    };
    const Case cases[] = {
        {"both colours of the fill", "restFill: \"#DBEAFE\"; hoverFill: \"#2563EB\"", kRest, kHover},
        {"no box at rest", "hoverFill: \"#2563EB\"", kWhite, kHover},
        {"a box at rest only", "restFill: \"#DBEAFE\"", kRest, kWhite},
        {"the caller's own binding", "fill: hovered ? \"#2563EB\" : \"#DBEAFE\"", kRest, kHover},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        QQuickItem* b = show(c.props, "");
        ASSERT_NE(b, nullptr) << ui_->warnings().join('\n').toStdString();
        QTest::mouseMove(ui_->window(), away());
        EXPECT_EQ(shownColorAt(b, 4, 4), c.rest);
        ASSERT_TRUE(ui_->hover(b));
        EXPECT_EQ(shownColorAt(b, 4, 4), c.hover);
        QTest::mouseMove(ui_->window(), away());
        EXPECT_EQ(shownColorAt(b, 4, 4), c.rest) << "back at rest";
    }

    // The icon and the text: an unset hover colour keeps the rest one.
    ui_ = std::make_unique<MainWindowDriver>(*controller_);
    QQuickItem* b =
        show("restTextColor: \"#DBEAFE\"; hoverTextColor: \"#2563EB\"; restIconColor: \"#DBEAFE\"");
    ASSERT_NE(b, nullptr);
    QTest::mouseMove(ui_->window(), away());
    EXPECT_EQ(b->property("textColor").value<QColor>(), kRest);
    EXPECT_EQ(b->property("iconColor").value<QColor>(), kRest);
    ASSERT_TRUE(ui_->hover(b));
    EXPECT_EQ(b->property("textColor").value<QColor>(), kHover);
    EXPECT_EQ(b->property("iconColor").value<QColor>(), kRest);
}

// The implicit size is the face's with the pads added, and stays so after the face measures a
// new text.
TEST_F(FaceButtonTest, ThePadsAddToTheFacesImplicitSize) {
    struct Case {
        const char* name;
        QByteArray props;
        QByteArray text;
        qreal padWidth, padHeight;
    };
    const Case cases[] = {
        {"an icon padded to a square", "iconPath: \"M2 12L22 12\"; iconSize: 14; padWidth: 12; padHeight: 12",
         "", 12, 12},
        {"a label from the left", "alignLeft: true; leftPadding: 7; padWidth: 8; padHeight: 8", "指令", 15,
         8},
        {"no pads", "", "指令", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        QQuickItem* b = show(c.props, c.text, "");
        ASSERT_NE(b, nullptr) << ui_->warnings().join('\n').toStdString();
        const auto expectPadded = [&] {
            EXPECT_EQ(b->implicitWidth(), b->property("contentWidth").toReal() + c.padWidth);
            EXPECT_EQ(b->implicitHeight(), b->property("contentHeight").toReal() + c.padHeight);
        };
        expectPadded();
        if (c.text.isEmpty()) {
            EXPECT_EQ(b->implicitWidth(), 26);
            EXPECT_EQ(b->implicitHeight(), 26);
            continue;
        }
        const qreal narrow = b->implicitWidth();
        b->setProperty("text", QStringLiteral("快捷指令"));
        EXPECT_GT(b->implicitWidth(), narrow);
        expectPadded();
    }
}

// A change that makes the face's own measure come out at the padded size it had (a label exactly
// the pad wider, room for a badge or a left padding grown by the pad) still gets its pads.
TEST_F(FaceButtonTest, ThePadsStayWhenTheFacesMeasureLandsOnThePaddedSize) {
    // How much wider the longer label is, with this font.
    QQuickItem* probe = show("", "指令", "");
    ASSERT_NE(probe, nullptr) << ui_->warnings().join('\n').toStdString();
    const qreal shortWidth = probe->property("contentWidth").toReal();
    probe->setProperty("text", QStringLiteral("快捷指令"));
    const qreal grown = probe->property("contentWidth").toReal() - shortWidth;
    ASSERT_GT(grown, 0);

    struct Case {
        const char* name;
        QByteArray props;
        const char* property;
        QVariant value;
    };
    const Case cases[] = {
        {"a label the pad wider", "padWidth: " + QByteArray::number(grown), "text",
         QStringLiteral("快捷指令")},
        {"room for a badge as wide as the pad", "padWidth: 8", "trailing", 8},
        {"a left padding grown by the pad", "alignLeft: true; leftPadding: 7; padWidth: 8", "leftPadding",
         15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        QQuickItem* b = show(c.props, "指令", "");
        ASSERT_NE(b, nullptr) << ui_->warnings().join('\n').toStdString();
        b->setProperty(c.property, c.value);
        const qreal left = b->property("alignLeft").toBool() ? b->property("leftPadding").toReal() : 0;
        EXPECT_EQ(b->implicitWidth(),
                  b->property("contentWidth").toReal() + left + b->property("padWidth").toReal());
    }
}

// The hand cursor over it, and the attached tooltip of the templates shown while hovered.
TEST_F(FaceButtonTest, PointsWithTheHandAndShowsItsAttachedToolTip) {
    QQuickItem* b = show("T.ToolTip.visible: hovered; T.ToolTip.delay: 0; T.ToolTip.text: \"提示\"\n"
                         "readonly property bool tipShown: T.ToolTip.toolTip.visible");
    ASSERT_NE(b, nullptr) << ui_->warnings().join('\n').toStdString();
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(ui_->window(), away());
    EXPECT_FALSE(b->property("tipShown").toBool());
    ASSERT_TRUE(ui_->hover(b));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return b->property("tipShown").toBool(); }));
    QTest::mouseMove(ui_->window(), away());
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !b->property("tipShown").toBool(); }));
}

// A tooltip given as the button's own property: nothing is made for it until the first hover,
// then the templates' tooltip shows its text while the pointer rests there and hides after.
TEST_F(FaceButtonTest, ItsOwnToolTipIsMadeAtTheFirstHover) {
    QQuickItem* b = show("toolTip: \"最小化\"; toolTipDelay: 0");
    ASSERT_NE(b, nullptr) << ui_->warnings().join('\n').toStdString();
    const auto attached = [&]() -> QObject* {
        for (QObject* child : b->children())
            if (QString::fromLatin1(child->metaObject()->className()).contains("ToolTipAttached"))
                return child;
        return nullptr;
    };
    QTest::mouseMove(ui_->window(), away());
    EXPECT_EQ(attached(), nullptr) << "nothing made before a hover";
    ASSERT_TRUE(ui_->hover(b));
    QObject* tip = attached();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("最小化"));
    auto* shared = tip->property("toolTip").value<QObject*>();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return shared->property("visible").toBool(); }));
    b->setProperty("toolTip", QStringLiteral("隐藏到系统托盘"));
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("隐藏到系统托盘")) << "a new text while shown";
    QTest::mouseMove(ui_->window(), away());
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !shared->property("visible").toBool(); }));
    EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
}

// The screen reader reads a button named by its text, or by the name given, and follows a new
// text; asked before any tool started, by a tool started after the button was made, and about a
// button made while a tool runs.
TEST_F(FaceButtonTest, ReadsOutAsAButtonNamedByItsText) {
    enum When { Before, StartedAfter, MadeWhileRunning };
    for (const When when : {Before, StartedAfter, MadeWhileRunning}) {
        SCOPED_TRACE(when == Before         ? "asked before any tool"
                     : when == StartedAfter ? "a tool started after the button was made"
                                            : "the button made while a tool runs");
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        if (when == MadeWhileRunning) QAccessible::setActive(true);
        QQuickItem* b = show(
            "property string badge: \"\"\naccessibleName: badge.length > 0 ? text + \" \" + badge : \"\"");
        ASSERT_NE(b, nullptr) << ui_->warnings().join('\n').toStdString();
        if (when == StartedAfter) QAccessible::setActive(true);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::Button);
        EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("确定"));
        b->setProperty("text", QStringLiteral("取消"));
        EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("取消"));
        b->setProperty("badge", QStringLiteral("3"));
        EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("取消 3"));
        QAccessible::setActive(false);
    }
}

// An assistive tool presses the button through its press action, as it presses a template
// button: one click for an enabled button, none for a disabled one.
TEST_F(FaceButtonTest, AnAssistiveToolPressesItAsItPressesATemplateButton) {
    const QByteArray qml =
        "import QtQuick\nimport QtQuick.Templates as T\nimport TeskDesktop\n"
        "Window { width: 200; height: 120; visible: true\n"
        "T.AbstractButton { objectName: \"template\"; x: 100; y: 20; width: 60; height: 30\n"
        "  text: \"确定\"; property int clicks: 0; onClicked: clicks += 1 }\n"
        "FaceButton { objectName: \"btn\"; x: 20; y: 20; width: 60; height: 30\n"
        "  text: \"确定\"; property int clicks: 0; onClicked: clicks += 1 } }\n";
    ASSERT_TRUE(ui_->loadQml(qml)) << ui_->warnings().join('\n').toStdString();
    // The tool running, as a template button makes itself known to tools only then.
    QAccessible::setActive(true);
    for (const bool enabled : {true, false}) {
        for (const char* name : {"template", "btn"}) {
            SCOPED_TRACE(std::string(name) + (enabled ? " enabled" : " disabled"));
            QQuickItem* b = ui_->item(QString::fromLatin1(name));
            ASSERT_NE(b, nullptr);
            b->setEnabled(enabled);
            b->setProperty("clicks", 0);
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(b);
            ASSERT_NE(access, nullptr);
            ASSERT_NE(access->actionInterface(), nullptr);
            access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            EXPECT_EQ(clicks(b), enabled ? 1 : 0);
        }
    }
    QAccessible::setActive(false);
}

} // namespace
} // namespace tesk::desktop::testing
