// The row of a feed card with a line and the items at its end, in a real window: the line takes
// what the shown end items leave (no more than it asks for) and the row's height, the end items
// stand against the right edge in their order, centred as one block, a row with none shown keeps
// the room it reserves, and the row follows its items, its width and its being shown again.

#include <QQuickItem>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

class CardLineRowTest : public ViewTest {
public:
    // A row of `props` (300 px wide unless they say) in a 400 px window (inside a holder that can be hidden):
    // a line of a title, then end items "a" (60 × 24) and "b" (30 × 16), each with the props given (which may
    // give another height).
    QQuickItem* show(const QByteArray& props, const QByteArray& aProps = "", const QByteArray& bProps = "") {
        const QByteArray qml = "import QtQuick\nimport TeskDesktop\n"
                               "Window { width: 400; height: 100; visible: true\n"
                               "Item { objectName: \"holder\"; width: 400; height: 100\n"
                               "CardLineRow { objectName: \"row\"\n" +
                               (props.contains("width:") ? props : "width: 300; " + props) +
                               "\n  CardLineFace { objectName: \"line\"; fontFamily: \"Sans\"; pixelSize: 13;"
                               " textPartName: \"cardTitle\"; text: \"外扩刀线 3mm\" }\n"
                               "  Rectangle { objectName: \"a\"; width: 60; " +
                               (aProps.contains("height:") ? aProps : "height: 24; " + aProps) +
                               " }\n"
                               "  Rectangle { objectName: \"b\"; width: 30; " +
                               (bProps.contains("height:") ? bProps : "height: 16; " + bProps) +
                               " }\n} } }\n";
        if (!ui_->loadQml(qml)) return nullptr;
        return ui_->item(QStringLiteral("row"));
    }
    QQuickItem* item(const char* name) const { return ui_->item(QString::fromLatin1(name)); }
};

struct Case {
    const char* name;
    QByteArray rowProps, aProps, bProps;
    std::function<void(CardLineRowTest&, QQuickItem* row, QQuickItem* line)> check;
};

TEST_F(CardLineRowTest, PlacesTheLineAndTheEndItems) {
    const Case cases[] = {
        {"both end items, against the right edge in their order", "gap: 6; spacing: 4", "", "",
         [](CardLineRowTest& t, QQuickItem* row, QQuickItem* line) {
             QQuickItem* a = t.item("a");
             QQuickItem* b = t.item("b");
             EXPECT_EQ(a->x(), 300 - 30 - 4 - 60);
             EXPECT_EQ(b->x(), 300 - 30);
             EXPECT_EQ(row->height(), 24) << "the tallest part";
             EXPECT_EQ(a->y(), 0);
             EXPECT_EQ(b->y(), 0) << "the end is one block, its items at its top";
             EXPECT_EQ(line->x(), 0);
             EXPECT_EQ(line->width(), line->implicitWidth()) << "no wider than the line asks for";
             EXPECT_EQ(line->height(), row->height());
         }},
        {"a hidden end item takes no room", "gap: 6; spacing: 4", "visible: false", "",
         [](CardLineRowTest& t, QQuickItem* row, QQuickItem*) {
             EXPECT_EQ(t.item("b")->x(), 300 - 30);
             EXPECT_EQ(row->height(), std::max<qreal>(16, t.item("line")->implicitHeight()));
         }},
        {"the line is cut to what the end leaves", "width: 150; gap: 6; spacing: 4", "", "",
         [](CardLineRowTest&, QQuickItem*, QQuickItem* line) {
             EXPECT_EQ(line->width(), 150 - (60 + 4 + 30) - 6);
             EXPECT_TRUE(line->property("shownText").toString().endsWith(QChar(0x2026)));
         }},
        {"no end item shown keeps the reserved room", "gap: 8; reservedWidth: 50; reservedHeight: 30",
         "visible: false", "visible: false",
         [](CardLineRowTest&, QQuickItem* row, QQuickItem* line) {
             EXPECT_EQ(row->height(), 30);
             EXPECT_EQ(line->height(), 30);
             EXPECT_LE(line->width(), 300 - 50 - 8);
         }},
        {"a short end block is centred on a whole pixel", "gap: 6; spacing: 4; height: 31", "height: 10",
         "height: 16",
         [](CardLineRowTest& t, QQuickItem*, QQuickItem*) {
             EXPECT_EQ(t.item("a")->y(), std::round((31 - 16) / 2.0));
             EXPECT_EQ(t.item("b")->y(), t.item("a")->y());
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        QQuickItem* row = show(k.rowProps, k.aProps, k.bProps);
        ASSERT_NE(row, nullptr) << ui_->warnings().join('\n').toStdString();
        k.check(*this, row, item("line"));
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
    }
}

// The row lays its parts out again when an end item shows, hides or changes its size, when the
// line asks for other room, and when it has another width; a row out of sight does so once it is
// shown again.
TEST_F(CardLineRowTest, FollowsItsItemsAndItsWidth) {
    ui_ = std::make_unique<MainWindowDriver>(*controller_);
    QQuickItem* row = show("gap: 6; spacing: 4; reservedWidth: 20; reservedHeight: 20");
    ASSERT_NE(row, nullptr) << ui_->warnings().join('\n').toStdString();
    QQuickItem* line = item("line");
    QQuickItem* a = item("a");
    QQuickItem* b = item("b");

    const struct Step {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
    } steps[] = {
        {"an end item grows", [&] { b->setWidth(50); },
         [&] {
             EXPECT_EQ(b->x(), 250);
             EXPECT_EQ(a->x(), 250 - 4 - 60);
         }},
        {"an end item hides", [&] { a->setVisible(false); }, [&] { EXPECT_EQ(b->x(), 250); }},
        {"an end item grows taller", [&] { b->setHeight(40); }, [&] { EXPECT_EQ(row->height(), 40); }},
        {"no end item is shown",
         [&] {
             b->setVisible(false);
             b->setHeight(16);
         },
         [&] { EXPECT_EQ(row->height(), std::max<qreal>(20, line->implicitHeight())); }},
        {"the line asks for more than the row has",
         [&] {
             a->setVisible(true);
             line->setProperty("text", QStringLiteral("外扩刀线 3mm，共 2 个对象，已按所选处理完成，请查看"));
         },
         [&] { EXPECT_EQ(line->width(), 300 - 60 - 6); }},
        {"the row narrows", [&] { row->setWidth(200); },
         [&] {
             EXPECT_EQ(a->x(), 140);
             EXPECT_EQ(line->width(), 200 - 60 - 6);
         }},
        {"a change out of sight is laid out once shown",
         [&] {
             item("holder")->setVisible(false);
             a->setVisible(false);
             b->setVisible(true);
             item("holder")->setVisible(true);
         },
         [&] {
             EXPECT_EQ(b->x(), 200 - 50);
             EXPECT_EQ(line->width(), 200 - 50 - 6);
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        s.check();
    }
    EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
}

} // namespace
} // namespace tesk::desktop::testing
