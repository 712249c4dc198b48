// The shelf's scroll area and its bar in a real window of the module, driven by the mouse, the
// wheel and the keys: the bar shows only while the list does not fit, sits at its right edge as
// tall as the part in view, lights while the list moves, while hovered or held, and scrolls the
// list when dragged or pressed on its track; the mouse never drags the list itself.

#include "qml/context/ShelfScrollArea.h"
#include "InlineWindowTest.h"
#include "qml/context/ShelfScrollBar.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// The row count is a property of the window, so a test can change it while the window is open.
// StopAtBounds keeps a scroll from overshooting, which the exact end positions below rely on.
const char* const kWindow = R"(import QtQuick
import TeskDesktop
Window {
    id: win
    width: 300; height: 400; color: "white"; visible: true
    property int count: 40
    ShelfScrollArea {
        id: area
        objectName: "area"
        anchors.fill: parent
        clip: true
        contentItem: list
        ListView {
            id: list
            objectName: "list"
            anchors.fill: parent
            model: win.count
            boundsBehavior: Flickable.StopAtBounds
            topMargin: 8
            bottomMargin: 36
            delegate: Rectangle {
                required property int index
                width: ListView.view.width
                height: 50
                color: index % 2 ? "#EEEEEE" : "#DDDDDD"
            }
        }
    }
}
)";

// The scrollable length with 40 rows, margins included: 2000 + 8 + 36 = 2044. The expected
// fractions divide by it, so it must change together with the delegate's height, the margins or
// the default count.
constexpr qreal kContent = 40 * 50 + 8 + 36;

class ShelfScrollAreaTest : public testing::InlineWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open(kWindow, QStringLiteral("qrc:/ShelfScrollAreaTest.qml")));
        area_ = window_->findChild<ShelfScrollArea*>(QStringLiteral("area"));
        ASSERT_NE(area_, nullptr);
        list_ = area_->contentItem();
        ASSERT_NE(list_, nullptr);
        bar_ = qobject_cast<ShelfScrollBar*>(area_->verticalBar());
        ASSERT_NE(bar_, nullptr);
        // Parks the pointer over the list, clear of the bar at x 294 to 300, so no test starts
        // with the bar already lit by hovering.
        QTest::mouseMove(window_.get(), QPoint(100, 200));
    }
    qreal contentY() const { return list_->property("contentY").toReal(); }
    // The top margin lies before the first row, so the top is contentY -8 and not 0; viewPosition
    // is 0 there.
    void toTop() { list_->setProperty("contentY", -8.0); }
    bool settled() const {
        return QTest::qWaitFor([&] { return !list_->property("moving").toBool(); });
    }
    // The opacity fades, so it is waited for. qFuzzyCompare is relative and of no use against 0,
    // hence the 1 added to both sides.
    bool handleOpacityIs(qreal v) const {
        return QTest::qWaitFor([&] { return qFuzzyCompare(bar_->handle()->opacity() + 1, v + 1); });
    }
    // The pointer moves first so that hovering agrees with the wheel's place. A negative delta
    // scrolls towards the end of the list.
    void wheelAt(QPoint at, int delta) {
        QTest::mouseMove(window_.get(), at);
        QWheelEvent event(QPointF(at), window_->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // A hand-made event has no time of its own; each gets one 100 ms after the last, so no two
        // share a moment.
        event.setTimestamp(++stamp_ * 100);
        QCoreApplication::sendEvent(window_.get(), &event);
    }
    QPoint onBar(qreal y) const { return bar_->mapToScene(QPointF(bar_->width() / 2, y)).toPoint(); }

    ShelfScrollArea* area_ = nullptr;
    QQuickItem* list_ = nullptr;
    ShelfScrollBar* bar_ = nullptr;
    ulong stamp_ = 1;
};

TEST_F(ShelfScrollAreaTest, TheBarShowsAtTheRightEdgeOnlyWhileTheListDoesNotFit) {
    struct Case {
        const char* name;
        int count;
        bool shown;
    };
    // The order matters: a long list follows a short one, so the bar has to come back as well as
    // go away.
    const Case cases[] = {
        {"a long list", 40, true},
        {"a list that fits", 3, false},
        {"long again", 40, true},
        {"an empty list", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_->setProperty("count", c.count);
        // A ListView lays out its rows when polished; until then the content height, and so the
        // bar, may still reflect the previous count.
        if (QQuickTest::qIsPolishScheduled(window_.get())) {
            ASSERT_TRUE(QQuickTest::qWaitForPolish(window_.get()));
        }
        toTop();
        EXPECT_EQ(bar_->isVisible(), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(QRectF(bar_->position(), bar_->size()), QRectF(294, 0, 6, 400));
        // 400 / 2044 is about 0.196, which makes the handle below about 78.3 of the track's 400.
        EXPECT_NEAR(bar_->viewSize(), 400 / kContent, 1e-6);
        EXPECT_NEAR(bar_->viewPosition(), 0, 1e-6);
        QQuickItem* handle = bar_->handle();
        EXPECT_NEAR(handle->y(), 0, 1e-6);
        EXPECT_NEAR(handle->height(), 400 * 400 / kContent, 1e-6);
        EXPECT_DOUBLE_EQ(handle->width(), 6);
        // At rest the handle is not drawn.
        EXPECT_DOUBLE_EQ(handle->opacity(), 0);
    }
}

TEST_F(ShelfScrollAreaTest, TheWheelScrollsTheListAndLightsTheBarWhileItMoves) {
    struct Case {
        const char* name;
        QPoint at;
    };
    const Case cases[] = {
        {"over the list", QPoint(150, 200)},
        {"over the bar", QPoint(297, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toTop();
        ASSERT_TRUE(settled());
        // The bar may be dark again once the list has settled, so its being active is caught from
        // the signal during the move. The flag lives for one pass only, hence the disconnect
        // below.
        bool lit = false;
        const auto conn =
            QObject::connect(bar_, &ShelfScrollBar::stateChanged, [&] { lit = lit || bar_->active(); });
        const qreal before = contentY();
        wheelAt(c.at, -120);
        ASSERT_TRUE(QTest::qWaitFor([&] { return contentY() > before; }));
        ASSERT_TRUE(settled());
        QObject::disconnect(conn);
        EXPECT_TRUE(lit);
        // The handle followed the list.
        EXPECT_NEAR(bar_->handle()->y(), (contentY() + 8) / kContent * 400, 0.5);
        // Away from the bar and at rest, it fades out again.
        QTest::mouseMove(window_.get(), QPoint(100, 200));
        EXPECT_TRUE(handleOpacityIs(0));
    }
}

TEST_F(ShelfScrollAreaTest, TheBarScrollsTheListWhenDraggedOrPressedOnItsTrack) {
    struct Case {
        const char* name;
        qreal pressY; // in the bar
        qreal toY;
        // Where the handle's top ends (a fraction of the track), with the list there.
        qreal position;
    };
    const qreal size = 400 / kContent;
    // The first drag moves the handle 100 of 400: position 0.25, contentY 0.25 x 2044 - 8 = 503.
    // The press at 300 puts the handle's top at 300 - 39.1, about 0.652. Past the end the top
    // stops at 1 - size, contentY 1636.
    const Case cases[] = {
        {"the handle dragged down", 20, 120, 100 / 400.0},
        {"a press on the track: the handle's middle comes there", 300, 300, 300 / 400.0 - size / 2},
        {"dragged past the end", 20, 900, 1 - size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toTop();
        ASSERT_TRUE(settled());
        QTest::mouseMove(window_.get(), onBar(c.pressY));
        QTest::mousePress(window_.get(), Qt::LeftButton, {}, onBar(c.pressY));
        EXPECT_TRUE(bar_->pressed());
        EXPECT_TRUE(handleOpacityIs(0.9));
        // The pointer goes in four steps: 45, 70, 95 and 120 in the first case. In the last it
        // ends far below the 400 high window, and the pressed bar still follows it.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(window_.get(), onBar(c.pressY + (c.toY - c.pressY) * i / 4));
        QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, onBar(c.toY));
        EXPECT_FALSE(bar_->pressed());
        EXPECT_NEAR(bar_->viewPosition(), c.position, 1e-3);
        EXPECT_NEAR(contentY(), c.position * kContent - 8, 0.5);
    }
}

TEST_F(ShelfScrollAreaTest, TheMouseNeverDragsTheList) {
    // From the top, a push upwards of 8 x 25 = 200 pixels would scroll a draggable list, so an
    // unchanged contentY is not owed to the list's bounds.
    toTop();
    const qreal before = contentY();
    QPoint at(150, 300);
    QTest::mouseMove(window_.get(), at);
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, at);
    for (int i = 0; i < 8; ++i) {
        at.ry() -= 25;
        QTest::mouseMove(window_.get(), at);
    }
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(settled());
    EXPECT_EQ(contentY(), before);
}

TEST_F(ShelfScrollAreaTest, TheBarLightsUnderThePointer) {
    struct Step {
        const char* name;
        QPoint at;
        bool hovered;
        qreal opacity;
    };
    const Step steps[] = {
        {"over the list", QPoint(150, 200), false, 0},
        {"over the bar", QPoint(297, 200), true, 0.9},
        {"off it again", QPoint(150, 200), false, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Hovering is expected at once, the opacity only after its fade.
        QTest::mouseMove(window_.get(), s.at);
        EXPECT_EQ(bar_->hovered(), s.hovered);
        EXPECT_TRUE(handleOpacityIs(s.opacity));
    }
}

} // namespace
} // namespace tesk::desktop
