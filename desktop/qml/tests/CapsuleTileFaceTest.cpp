// The shelf tile's painted face in a real window of the module: for each state of the tile the
// pixels at known spots of the box, its border, the disc, the icon, the badges and the name
// are the theme's colours the tile's items drew before. Run at the screen's own scale, and
// again at 1.5 and twice it (see CMakeLists.txt), where each spot is read at its device pixel.
// As the shelf's tile on a shelf root: the gestures of the pointer the root hears from it, and
// the root's state it follows.

#include "qml/context/CapsuleTileFace.h"
#include "qml/context/CapsuleTile.h"
#include "qml/context/ShelfTileHost.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "InlineWindowTest.h"
#include "QuickPixelSupport.h"

namespace tesk::desktop {
namespace {

// The theme's colours the face draws with (Theme.h), and the badges' own tints.
const QColor kBgSoft("#F7F8FA");
const QColor kBgSurface("#FFFFFF");
const QColor kBgPressed("#E2E5EB");
const QColor kAccent("#2563EB");
const QColor kAccentSoft("#EFF5FF");
const QColor kAccentSoftBorder("#CFE0FF");
const QColor kSortBorder("#93C5FD");
const QColor kTranspiledBadge("#FEF3C7");

constexpr qreal kTileWidth = 91;

// A window wider than the tile, so that what the face draws past its width would show.
const char* const kWindow = R"(import QtQuick
import TeskDesktop
Window {
    width: 140; height: 100; color: "white"; visible: true
    CapsuleTileFace {
        objectName: "face"
        width: 91; height: 92
        // A line across the icon's grid, its stroke covering whole pixels at the spot below.
        iconPath: "M4 12.6 h16"
        sourceIconPath: "M13 2.5 L4.5 13.5 H11.5 L10.5 21.5 L19.5 10.5 H12.5 Z"
        shortcutIconPath: "M8 14 h8"
    }
}
)";

// The shelf's own tile on a shelf root of its own, as the shelf tab has it.
const char* const kHostWindow = R"(import QtQuick
import TeskDesktop
Window {
    width: 140; height: 100; color: "white"; visible: true
    ShelfTileHost {
        id: host
        objectName: "host"
        anchors.fill: parent
        sourceBadgeIcon: "M13 2.5 L4.5 13.5 H11.5 L10.5 21.5 L19.5 10.5 H12.5 Z"
        shortcutBadgeIcon: "M8 14 h8"
        CapsuleTile {
            objectName: "face"
            shelfRoot: host
            x: 20; width: 91; height: 92
        }
    }
}
)";

class CapsuleTileFaceTest : public testing::InlineWindowTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(load(kWindow)); }
    void load(const char* qml) {
        ASSERT_NO_FATAL_FAILURE(open(qml, QStringLiteral("qrc:/CapsuleTileFaceTest.qml")));
        face_ = window_->findChild<CapsuleTileFace*>(QStringLiteral("face"));
        ASSERT_NE(face_, nullptr);
        face_->setCapsule(tile());
        // The pointer starts clear of the tile (moved, as a move to where it already is is no
        // move at all).
        QTest::mouseMove(window_.get(), kClear - QPoint(1, 1));
        QTest::mouseMove(window_.get(), kClear);
        ASSERT_FALSE(face_->hovered());
    }
    static constexpr QPoint kClear{135, 95};

    // A capsule as the shelf's rows hand it to a tile.
    static ShelfTile tile(const QString& label = QStringLiteral("胶囊")) {
        ShelfTile t;
        t.id = QStringLiteral("cap-1");
        t.label = label;
        return t;
    }
    // The window drawn as it is now, and a spot of it read in the item's units.
    QImage grab() const {
        QImage image = window_->grabWindow();
        image.setDevicePixelRatio(window_->effectiveDevicePixelRatio());
        return image;
    }
    static QColor at(const QImage& image, qreal x, qreal y) {
        return image.pixelColor(testing::containingDevicePixel(image, QPointF(x, y)));
    }
    // The ink of the name: the extent of pixels clearly darker than the window or the box.
    struct Ink {
        int left = -1, right = -1;
        QColor darkest;
    };
    static Ink inkOf(const QImage& image) {
        Ink ink;
        int lowest = 255 * 3;
        const qreal dpr = image.devicePixelRatio();
        for (int y = int(72 * dpr); y < int(92 * dpr); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const int sum = c.red() + c.green() + c.blue();
                if (sum > 600) continue;
                if (ink.left < 0 || x < ink.left) ink.left = x;
                ink.right = std::max(ink.right, x);
                if (sum < lowest) lowest = sum, ink.darkest = c;
            }
        if (ink.left >= 0) ink.left = int(ink.left / dpr), ink.right = int(ink.right / dpr);
        return ink;
    }

    CapsuleTileFace* face_ = nullptr;
};

// Colours as drawn: each channel within a step or two (the painter's rounding of blends).
::testing::AssertionResult near(const QColor& got, const QColor& want, int tolerance = 3) {
    if (std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
        std::abs(got.blue() - want.blue()) <= tolerance && std::abs(got.alpha() - want.alpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.name(QColor::HexArgb).toStdString() << " is not "
                                         << want.name(QColor::HexArgb).toStdString();
}

// A colour at some opacity over another, as the disc lies over the box.
QColor over(const QColor& top, qreal alpha, const QColor& under) {
    return QColor::fromRgbF(top.redF() * alpha + under.redF() * (1 - alpha),
                            top.greenF() * alpha + under.greenF() * (1 - alpha),
                            top.blueF() * alpha + under.blueF() * (1 - alpha));
}

TEST_F(CapsuleTileFaceTest, EachStateDrawsTheBoxBadgesAndIconInTheThemesColours) {
    const QColor rest; // no border: the box's fill reaches its edge
    const struct Case {
        const char* name;
        bool hovered, pressed, sortMode, dropTarget;
        bool hasParams, promptOnClick, hasShortcut, transpiled;
        const char* accent;
        QColor fill, border;
        const char* paramBadge; // "" when none is drawn
        bool shortcutBadge;
    } cases[] = {
        {"at rest", false, false, false, false, false, false, false, false, "#2563EB", kBgSoft, rest, "",
         false},
        {"hovered", true, false, false, false, false, false, false, false, "#2563EB", kAccentSoft,
         kAccentSoftBorder, "", false},
        {"pressed", true, true, false, false, true, false, true, false, "#DC2626", kBgPressed,
         kAccentSoftBorder, "Alt", true},
        {"asks for parameters", false, false, false, false, true, true, false, true, "#16A34A", kBgSoft, rest,
         "调参", false},
        {"sort mode", false, false, true, false, true, false, true, false, "#2563EB", kBgSoft, kSortBorder,
         "", false},
        {"sort mode, hovered and pressed", true, true, true, false, false, false, false, false, "#2563EB",
         kAccentSoft, kAccent, "", false},
        {"drop target", false, false, true, true, true, true, true, false, "#7C3AED", kAccentSoft, kAccent,
         "", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        face_->setHovered(k.hovered);
        face_->setPressed(k.pressed);
        face_->setSortMode(k.sortMode);
        face_->setIsDropTarget(k.dropTarget);
        ShelfTile capsule = tile();
        capsule.hasParams = k.hasParams;
        capsule.promptOnClick = k.promptOnClick;
        capsule.shortcut = k.hasShortcut ? QStringLiteral("Ctrl+Alt+1") : QString();
        capsule.transpiled = k.transpiled;
        capsule.accent = QString::fromLatin1(k.accent);
        face_->setCapsule(capsule);
        EXPECT_EQ(face_->paramBadge(), QString::fromUtf8(k.paramBadge));
        EXPECT_EQ(face_->shortcutBadge(), k.shortcutBadge);
        const QImage img = grab();
        ASSERT_EQ(img.width(), qRound(140 * img.devicePixelRatio()));

        EXPECT_TRUE(near(at(img, 10, 40), k.fill)) << "the box's fill";
        EXPECT_TRUE(near(at(img, 45, 0), k.border.isValid() ? k.border : k.fill)) << "the box's top edge";
        EXPECT_TRUE(near(at(img, 45, 67.6), k.border.isValid() ? k.border : k.fill))
            << "the box's bottom edge";
        EXPECT_TRUE(near(at(img, kTileWidth + 2, 40), Qt::white)) << "nothing past the tile";
        const QColor accent(QString::fromLatin1(k.accent));
        EXPECT_TRUE(near(at(img, 30, 20), over(accent, 0.14, k.fill))) << "the disc";
        EXPECT_TRUE(near(at(img, 45, 34.5), accent)) << "the icon";
        // Painted at the screen's pixels, not stretched up: above the stroke the disc is clear.
        if (img.devicePixelRatio() > 1) {
            EXPECT_TRUE(near(at(img, 45, 33.1), over(accent, 0.14, k.fill))) << "a crisp icon";
        }

        const bool sourceBadge = !k.sortMode;
        EXPECT_TRUE(near(at(img, 5, 10), !sourceBadge   ? k.fill
                                         : k.transpiled ? kTranspiledBadge
                                                        : kBgSurface))
            << "the source badge";
        const QColor paramColour = QString::fromUtf8(k.paramBadge) == u"调参" ? kAccentSoft : kBgSurface;
        EXPECT_TRUE(near(at(img, kTileWidth - 5.5, 11.5), *k.paramBadge ? paramColour : k.fill))
            << "the parameter badge";
        EXPECT_TRUE(near(at(img, 5, 57), k.shortcutBadge ? kBgSurface : k.fill)) << "the shortcut badge";
    }
}

// On a tile narrow enough that the disc reaches under the source badge, the badge lies on top.
TEST_F(CapsuleTileFaceTest, TheSourceBadgeLiesOverTheDisc) {
    face_->setWidth(56);
    for (const bool transpiled : {false, true}) {
        SCOPED_TRACE(transpiled ? "a converted script" : "a script of its own");
        ShelfTile t = tile();
        t.transpiled = transpiled;
        face_->setCapsule(t);
        // Inside both the disc (9 to 47 across, from 15 down) and the badge (4 to 19), clear of
        // the badge's icon.
        EXPECT_TRUE(near(at(grab(), 16.5, 17.5), transpiled ? kTranspiledBadge : kBgSurface));
    }
}

// An icon whose strokes reach past its grid (a drawn icon's path is not held to it) shows them
// up to the disc's edge, as the icon painted alone on the disc does.
TEST_F(CapsuleTileFaceTest, AnIconReachingPastItsGridIsDrawnUpToTheDiscsEdge) {
    // The icon's box is 35.5 to 55.5 across; this line runs from 30.5 to 60.5 at 34.5 down,
    // inside the disc (26.5 to 64.5).
    face_->setIconPath(QStringLiteral("M-6 12.6 h36"));
    const QImage img = grab();
    EXPECT_TRUE(near(at(img, 45, 34.5), kAccent)) << "inside the icon's box";
    EXPECT_TRUE(near(at(img, 32, 34.5), kAccent)) << "left of the icon's box";
    EXPECT_TRUE(near(at(img, 59, 34.5), kAccent)) << "right of the icon's box";
    EXPECT_TRUE(near(at(img, 28, 34.5), over(kAccent, 0.14, kBgSoft))) << "past the line's end";
}

TEST_F(CapsuleTileFaceTest, TheIconFadesAloneAndTheNameIsCentredTintedAndElided) {
    const QImage whole = grab();
    face_->setIconOpacity(0);
    const QImage faded = grab();
    EXPECT_TRUE(near(at(whole, 45, 34.5), kAccent));
    EXPECT_TRUE(near(at(faded, 45, 34.5), over(kAccent, 0.14, kBgSoft)))
        << "only the disc where the icon was";
    EXPECT_TRUE(near(at(faded, 30, 20), at(whole, 30, 20)));

    // A short name sits in the middle, dark, and in the accent's text colour under the pointer.
    const Ink shortName = inkOf(whole);
    ASSERT_GE(shortName.left, 0);
    EXPECT_NEAR((shortName.left + shortName.right) / 2.0, kTileWidth / 2, 3);
    EXPECT_LT(shortName.darkest.lightness(), 80);
    EXPECT_LT(std::abs(shortName.darkest.blue() - shortName.darkest.red()), 40) << "a neutral ink";
    face_->setHovered(true);
    const Ink hovered = inkOf(grab());
    EXPECT_GT(hovered.darkest.blue() - hovered.darkest.red(), 60) << "the accent's text colour";

    // A long one fills the width and is cut before the tile ends.
    face_->setHovered(false);
    face_->setCapsule(tile(QStringLiteral("一个名字很长很长的胶囊，长得一行放不下")));
    const Ink longName = inkOf(grab());
    EXPECT_LE(longName.left, 6);
    EXPECT_GE(longName.right, int(kTileWidth) - 8);
    EXPECT_LT(longName.right, int(kTileWidth));
}

// The tile's text is painted, so the tile itself is what assistive tools read: a button named
// by its capsule, from the moment they start, and renamed with it.
TEST_F(CapsuleTileFaceTest, AssistiveToolsReadATileAsAButtonNamedByItsCapsule) {
    QAccessible::setActive(true);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(face_);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("胶囊"));
    face_->setCapsule(tile(QStringLiteral("改名的胶囊")));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("改名的胶囊"));
    QAccessible::setActive(false);
}

// The face takes the pointer itself and hands the shelf root its gestures: hover and press tint
// it, a release over it is a click of that button with the keys held at the pointer's place in
// the tile, and in sort mode a left press that moves more than seven pixels (across plus down)
// is a drag, begun where the move passed that distance in the root, which ends in its drop or
// is lost with the press.
TEST_F(CapsuleTileFaceTest, ThePointerHoversPressesClicksAndDragsTheFace) {
    ASSERT_NO_FATAL_FAILURE(load(kHostWindow));
    auto* host = window_->findChild<ShelfTileHost*>(QStringLiteral("host"));
    ASSERT_NE(host, nullptr);
    enum Step { Press, MoveBy, Release, ReleaseOutside, TakeAway };
    const struct Case {
        const char* name;
        bool sortMode;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::pair<Step, QPoint>> steps;
        int clicks, starts, finishes, losses;
    } cases[] = {
        {"a left click", false, Qt::LeftButton, {}, {{Press, {}}, {Release, {}}}, 1, 0, 0, 0},
        {"a right click", false, Qt::RightButton, {}, {{Press, {}}, {Release, {}}}, 1, 0, 0, 0},
        {"an Alt click", false, Qt::LeftButton, Qt::AltModifier, {{Press, {}}, {Release, {}}}, 1, 0, 0, 0},
        {"a release elsewhere", false, Qt::LeftButton, {}, {{Press, {}}, {ReleaseOutside, {}}}, 0, 0, 0, 0},
        {"a long move outside sort mode",
         false,
         Qt::LeftButton,
         {},
         {{Press, {}}, {MoveBy, {12, 12}}, {Release, {}}},
         1,
         0,
         0,
         0},
        {"seven pixels in sort mode",
         true,
         Qt::LeftButton,
         {},
         {{Press, {}}, {MoveBy, {4, 3}}, {Release, {}}},
         1,
         0,
         0,
         0},
        {"eight pixels in sort mode",
         true,
         Qt::LeftButton,
         {},
         {{Press, {}}, {MoveBy, {4, 4}}, {Release, {}}},
         0,
         1,
         1,
         0},
        {"a right drag in sort mode",
         true,
         Qt::RightButton,
         {},
         {{Press, {}}, {MoveBy, {10, 10}}, {Release, {}}},
         1,
         0,
         0,
         0},
        {"a drag taken away",
         true,
         Qt::LeftButton,
         {},
         {{Press, {}}, {MoveBy, {10, 0}}, {TakeAway, {}}},
         0,
         1,
         0,
         1},
    };
    const QPoint centre = face_->mapToScene(QPointF(45, 40)).toPoint();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        host->setSortMode(k.sortMode);
        ASSERT_EQ(face_->sortMode(), k.sortMode);
        QSignalSpy clicks(host, &ShelfTileHost::tileClicked);
        QSignalSpy starts(host, &ShelfTileHost::tileDragStarted);
        QSignalSpy finishes(host, &ShelfTileHost::tileDragFinished);
        QSignalSpy losses(host, &ShelfTileHost::tileDragLost);
        QPoint at = centre;
        QTest::mouseMove(window_.get(), at);
        EXPECT_TRUE(face_->hovered());
        EXPECT_TRUE(face_->extrasWanted()) << "the tooltip's moment";
        for (const auto& [step, by] : k.steps) {
            switch (step) {
            case Press:
                QTest::mousePress(window_.get(), k.button, k.modifiers, at);
                EXPECT_TRUE(face_->pressed());
                break;
            case MoveBy:
                // In two steps, as a hand moves.
                at += by / 2;
                QTest::mouseMove(window_.get(), at);
                at += by - by / 2;
                QTest::mouseMove(window_.get(), at);
                break;
            case Release:
                QTest::mouseRelease(window_.get(), k.button, k.modifiers, at);
                break;
            case ReleaseOutside:
                at = kClear;
                QTest::mouseMove(window_.get(), at);
                EXPECT_FALSE(face_->hovered());
                QTest::mouseRelease(window_.get(), k.button, k.modifiers, at);
                break;
            case TakeAway:
                face_->ungrabMouse();
                break;
            }
        }
        EXPECT_FALSE(face_->pressed());
        EXPECT_FALSE(face_->didDrag());
        ASSERT_EQ(clicks.size(), k.clicks);
        EXPECT_EQ(starts.size(), k.starts);
        EXPECT_EQ(finishes.size(), k.finishes);
        EXPECT_EQ(losses.size(), k.losses);
        if (k.clicks == 1) {
            const QList<QVariant> click = clicks.first();
            const QPointF inFace = face_->mapFromScene(QPointF(at));
            EXPECT_EQ(click.at(0).value<CapsuleTileFace*>(), face_);
            EXPECT_NEAR(click.at(1).toReal(), inFace.x(), 0.5);
            EXPECT_NEAR(click.at(2).toReal(), inFace.y(), 0.5);
            EXPECT_EQ(click.at(3).toInt(), int(k.button));
            EXPECT_EQ(click.at(4).toInt(), int(k.modifiers));
        }
        if (k.starts == 1) {
            // Where the move passed the distance: at its end in both cases, 20 px into the root.
            EXPECT_EQ(starts.first().at(0).value<CapsuleTileFace*>(), face_);
            EXPECT_NEAR(starts.first().at(1).toReal(), 20 + 45 + k.steps[1].second.x(), 0.5);
            EXPECT_NEAR(starts.first().at(2).toReal(), 40 + k.steps[1].second.y(), 0.5);
        }
        QTest::mouseMove(window_.get(), kClear);
        EXPECT_FALSE(face_->hovered());
    }
}

// On the shelf tab's root the face follows its state: the sort mode, the drag (its own faded,
// the tile under the pointer the drop target) and the badges' icons, with the pointer's shape.
TEST_F(CapsuleTileFaceTest, TheFaceFollowsItsShelfsSortAndDragState) {
    ASSERT_NO_FATAL_FAILURE(load(kHostWindow));
    auto* host = window_->findChild<ShelfTileHost*>(QStringLiteral("host"));
    ASSERT_NE(host, nullptr);
    ShelfTile t = tile();
    t.groupId = QStringLiteral("g-1");
    t.orderIndex = 2;
    t.shortcut = QStringLiteral("Ctrl+1");
    face_->setCapsule(t);
    EXPECT_EQ(face_->sourceIconPath(), host->sourceBadgeIcon());
    EXPECT_EQ(face_->shortcutIconPath(), host->shortcutBadgeIcon());
    const struct Case {
        const char* name;
        bool sortMode, dragActive;
        const char* dragged;
        const char* targetGroup;
        int targetIndex;
        bool beingDragged, dropTarget;
        qreal opacity;
        Qt::CursorShape cursor;
    } cases[] = {
        {"at rest", false, false, "", "", -1, false, false, 1, Qt::PointingHandCursor},
        {"sort mode", true, false, "", "", -1, false, false, 1, Qt::OpenHandCursor},
        {"dragging this tile", true, true, "cap-1", "g-1", 2, true, false, 0.3, Qt::ClosedHandCursor},
        {"another tile over this one", true, true, "cap-9", "g-1", 2, false, true, 1, Qt::ClosedHandCursor},
        {"another tile over another place", true, true, "cap-9", "g-1", 3, false, false, 1,
         Qt::ClosedHandCursor},
        {"another tile over another group", true, true, "cap-9", "g-2", 2, false, false, 1,
         Qt::ClosedHandCursor},
        {"the drag ended", true, false, "", "", -1, false, false, 1, Qt::OpenHandCursor},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        host->setSortMode(k.sortMode);
        QJSValue dragged(QJSValue::NullValue);
        if (*k.dragged) {
            dragged = engine_->newObject();
            dragged.setProperty(QStringLiteral("id"), QString::fromLatin1(k.dragged));
        }
        host->setDragCapsule(dragged);
        host->setHoverTargetGroupId(QString::fromLatin1(k.targetGroup));
        host->setHoverTargetIndex(k.targetIndex);
        host->setDragActive(k.dragActive);
        EXPECT_EQ(face_->sortMode(), k.sortMode);
        EXPECT_EQ(face_->dragActive(), k.dragActive);
        EXPECT_EQ(face_->isBeingDragged(), k.beingDragged);
        EXPECT_EQ(face_->isDropTarget(), k.dropTarget);
        EXPECT_NEAR(face_->opacity(), k.opacity, 1e-6);
        EXPECT_EQ(face_->cursor().shape(), k.cursor);
        EXPECT_EQ(face_->shortcutBadge(), !k.sortMode);
    }
    // A new place in the group makes it the target the hover names.
    host->setDragActive(true);
    host->setHoverTargetGroupId(QStringLiteral("g-1"));
    host->setHoverTargetIndex(5);
    EXPECT_FALSE(face_->isDropTarget());
    t.orderIndex = 5;
    face_->setCapsule(t);
    EXPECT_TRUE(face_->isDropTarget());
    // A capsule without a shortcut shows no shortcut icon.
    t.shortcut.clear();
    face_->setCapsule(t);
    EXPECT_TRUE(face_->shortcutIconPath().isEmpty());
}

// The drawing of its icon is a moment of its own; once it ends the icon is whole again.
TEST_F(CapsuleTileFaceTest, TheIconComesBackWholeWhenItsDrawingEnds) {
    EXPECT_FALSE(face_->extrasWanted());
    face_->setIsIconGenerating(true);
    EXPECT_TRUE(face_->extrasWanted());
    face_->setIconOpacity(0.4);
    face_->setIsIconGenerating(false);
    EXPECT_EQ(face_->iconOpacity(), 1);
    EXPECT_FALSE(face_->extrasWanted());
}

} // namespace
} // namespace tesk::desktop
