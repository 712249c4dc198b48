// The painted line of a feed card, in a real window: its icon and its text drawn where its parts
// stand, the parts named and carrying the icon's name and the whole text, a line too long for
// the face cut with "…", the size it asks for, a click on it reaching what lies under it, and what
// the screen reader reads.

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "QuickPixelSupport.h"
#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

class CardLineFaceTest : public ViewTest {
public:
    // The face of `props` at 12,12 in a white window, over an area that counts the clicks it takes.
    QQuickItem* show(const QByteArray& props) {
        const QByteArray qml =
            "import QtQuick\nimport TeskDesktop\n"
            "Window { width: 320; height: 80; visible: true; color: \"#FFFFFF\"\n"
            "MouseArea { objectName: \"under\"; anchors.fill: parent; property int clicks: 0\n"
            "  onClicked: clicks += 1 }\n"
            "CardLineFace { objectName: \"face\"; x: 12; y: 12; fontFamily: \"Sans\"\n" +
            props + "\n} }\n";
        if (!ui_->loadQml(qml)) return nullptr;
        return ui_->item(QStringLiteral("face"));
    }
    // The face's shown part of that name, or null.
    static QQuickItem* part(const QQuickItem* face, const char* name) {
        auto* found = face->findChild<QQuickItem*>(QString::fromUtf8(name), Qt::FindDirectChildrenOnly);
        return MainWindowDriver::shown(found) ? found : nullptr;
    }
    // Pixels of the item's area darker than the white window, or of the colour given.
    int inked(const QImage& shot, const QQuickItem* item, const ItemArea& area) const {
        return countPixels(shot, item, area, nearestDevicePixel,
                           [](const QColor& c) { return c.lightness() < 200; });
    }
    // Pixels of the item's area in a red like the icon's (its edges blend into the white).
    int reddish(const QImage& shot, const QQuickItem* item) const {
        return countPixels(
            shot, item, {0, item->width(), 0, item->height()}, nearestDevicePixel,
            [](const QColor& c) { return c.red() > 150 && c.green() < 130 && c.blue() < 130; });
    }
};

struct Case {
    const char* name;
    QByteArray props;
    std::function<void(CardLineFaceTest&, const QImage&, QQuickItem*)> check;
};

constexpr char kCheck[] = "M4 12l5 5L20 6";

TEST_F(CardLineFaceTest, EachPartIsPaintedWhereItsItemStands) {
    const Case cases[] = {
        {"an icon and a title",
         QByteArray(
             "width: implicitWidth; height: implicitHeight; iconPartName: \"kindIcon\"; iconName: \"check\"; "
             "iconPath: \"") +
             kCheck +
             "\"; iconSize: 14; iconGap: 6; iconColor: \"#DC2626\"; textPartName: \"cardTitle\"; "
             "text: \"外扩刀线 done\"; bold: true; pixelSize: 13",
         [&](CardLineFaceTest& t, const QImage& shot, QQuickItem* f) {
             QQuickItem* icon = t.part(f, "kindIcon");
             QQuickItem* title = t.part(f, "cardTitle");
             ASSERT_TRUE(icon && title);
             EXPECT_EQ(icon->property("name").toString(), QStringLiteral("check"));
             EXPECT_EQ(title->property("text").toString(), QStringLiteral("外扩刀线 done"));
             EXPECT_EQ(icon->size(), QSizeF(14, 14));
             EXPECT_EQ(title->x(), 20) << "after the icon and its gap";
             EXPECT_EQ(f->width(), 20 + title->width()) << "the face asks for icon, gap and line";
             EXPECT_EQ(f->height(), title->height()) << "a 13 px line is taller than the icon";
             EXPECT_GT(t.reddish(shot, icon), 6) << "the icon is painted in its colour";
             EXPECT_GT(t.inked(shot, title, {0, title->width(), 0, title->height()}), 40)
                 << "the title is painted";
             EXPECT_EQ(f->property("shownText").toString(), QStringLiteral("外扩刀线 done"));
         }},
        {"an icon by its name alone",
         "width: implicitWidth; height: implicitHeight; iconPartName: \"kindIcon\"; iconName: \"alert\"; "
         "iconSize: 14; iconGap: 6; iconColor: \"#DC2626\"; textPartName: \"cardTitle\"; text: \"出错了\"",
         [&](CardLineFaceTest& t, const QImage& shot, QQuickItem* f) {
             QQuickItem* icon = t.part(f, "kindIcon");
             QQuickItem* title = t.part(f, "cardTitle");
             ASSERT_TRUE(icon && title);
             EXPECT_EQ(icon->property("name").toString(), QStringLiteral("alert"));
             EXPECT_EQ(title->x(), 20) << "after the table's icon and its gap";
             EXPECT_GT(t.reddish(shot, icon), 6) << "the table's icon is painted in its colour";
             EXPECT_TRUE(f->property("iconPath").toString().isEmpty()) << "the face's own path stays unset";
         }},
        {"a line too long for the face",
         "width: 90; height: 20; textPartName: \"metaLine\"; pixelSize: 10; text: \"耗时 12 ms · 2 步 · "
         "已选中 3 个对象 · "
         "gpt-4o\"",
         [&](CardLineFaceTest& t, const QImage& shot, QQuickItem* f) {
             QQuickItem* meta = t.part(f, "metaLine");
             ASSERT_NE(meta, nullptr);
             EXPECT_EQ(meta->property("text").toString(),
                       QStringLiteral("耗时 12 ms · 2 步 · 已选中 3 个对象 · gpt-4o"))
                 << "the part carries the whole text";
             EXPECT_TRUE(f->property("shownText").toString().endsWith(QChar(0x2026)));
             EXPECT_EQ(meta->width(), 90);
             EXPECT_EQ(meta->y(), std::round((20 - meta->height()) / 2)) << "centred on a whole pixel";
             EXPECT_GT(t.inked(shot, f, {0, 45, 0, 20}), 10);
             EXPECT_EQ(t.inked(shot, f, {90, 110, 0, 20}), 0) << "nothing painted past the face";
             EXPECT_EQ(t.part(f, "kindIcon"), nullptr) << "no icon part without its name";
         }},
        {"no icon path: the line starts at the left",
         "width: 200; height: 20; iconPartName: \"kindIcon\"; iconName: \"none\"; iconSize: 14; "
         "textPartName: \"cardTitle\"; text: \"外扩\"",
         [&](CardLineFaceTest& t, const QImage&, QQuickItem* f) {
             EXPECT_EQ(t.part(f, "kindIcon"), nullptr);
             QQuickItem* title = t.part(f, "cardTitle");
             ASSERT_NE(title, nullptr);
             EXPECT_EQ(title->x(), 0);
         }},
        {"an empty title keeps its line",
         "width: 200; height: implicitHeight; textPartName: \"cardTitle\"; keepsEmptyLine: true; text: \"\"",
         [&](CardLineFaceTest&, const QImage&, QQuickItem* f) { EXPECT_GT(f->height(), 10); }},
        {"an empty meta line takes no room",
         "width: 200; height: implicitHeight; textPartName: \"metaLine\"; text: \"\"",
         [&](CardLineFaceTest& t, const QImage&, QQuickItem* f) {
             EXPECT_EQ(f->implicitHeight(), 0);
             EXPECT_EQ(t.part(f, "metaLine"), nullptr);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case in a window of its own.
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        QQuickItem* face = show(k.props);
        ASSERT_NE(face, nullptr) << ui_->warnings().join('\n').toStdString();
        const QImage shot = ui_->window()->grabWindow();
        k.check(*this, shot, face);
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
    }
}

// A binding on one of the face's properties that reads another of them runs when that one
// changes, and only then: no binding loop while the view sets them, and the bound value follows.
TEST_F(CardLineFaceTest, ABindingReadingOnePropertyForAnotherDoesNotLoop) {
    const struct Bound {
        const char* name;
        QByteArray props;
        const char* changed;
        QVariant to;
        const char* bound;
        QVariant expect;
    } cases[] = {
        {"the icon's colour from the text",
         "id: me; width: 200; height: 20; text: \"外扩\"; iconColor: me.text.length > 3 ? \"#DC2626\" : "
         "\"#16A34A\"",
         "text", QStringLiteral("外扩刀线 3mm"), "iconColor", QColor(QStringLiteral("#DC2626"))},
        {"the text's colour from the weight",
         "id: me; width: 200; height: 20; text: \"外扩\"; textColor: me.bold ? \"#111827\" : \"#6B7280\"",
         "bold", true, "textColor", QColor(QStringLiteral("#111827"))},
        {"the icon from its path",
         "id: me; width: 200; height: 20; iconSize: 14; iconName: me.iconPath.length > 0 ? \"check\" : "
         "\"none\"",
         "iconPath", QString::fromLatin1(kCheck), "iconName", QStringLiteral("check")},
        {"the part's name from the text",
         "id: me; width: 200; height: 20; text: \"\"; textPartName: me.text.length > 0 ? \"cardTitle\" : "
         "\"\"",
         "text", QStringLiteral("外扩"), "textPartName", QStringLiteral("cardTitle")},
    };
    for (const Bound& k : cases) {
        SCOPED_TRACE(k.name);
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        QQuickItem* face = show(k.props);
        ASSERT_NE(face, nullptr) << ui_->warnings().join('\n').toStdString();
        face->setProperty(k.changed, k.to);
        EXPECT_EQ(face->property(k.bound), k.expect);
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
    }
}

// A new text or width lays the line out again, and a click on the face reaches what is under it.
TEST_F(CardLineFaceTest, FollowsItsTextAndWidthAndLetsClicksThrough) {
    QQuickItem* face = show("width: 300; height: 20; textPartName: \"metaLine\"; text: \"外扩\"");
    ASSERT_NE(face, nullptr) << ui_->warnings().join('\n').toStdString();
    const qreal shortWidth = face->implicitWidth();
    face->setProperty("text", QStringLiteral("外扩刀线 3mm，共 2 个对象"));
    EXPECT_GT(face->implicitWidth(), shortWidth);
    EXPECT_EQ(part(face, "metaLine")->property("text").toString(),
              QStringLiteral("外扩刀线 3mm，共 2 个对象"));
    EXPECT_FALSE(face->property("shownText").toString().endsWith(QChar(0x2026)));
    face->setWidth(40);
    EXPECT_TRUE(face->property("shownText").toString().endsWith(QChar(0x2026)));
    EXPECT_EQ(part(face, "metaLine")->width(), 40);

    ASSERT_TRUE(ui_->click(part(face, "metaLine")));
    EXPECT_EQ(ui_->property(QStringLiteral("under"), "clicks").toInt(), 1);
}

// The screen reader reads the line as it reads a Text: static text named by the whole text (also
// while it is painted cut), following a new text; asked before any tool started, and about a face
// made while a tool runs.
TEST_F(CardLineFaceTest, ReadsOutAsStaticTextNamedByItsWholeText) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "made while a tool runs" : "asked before any tool");
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        if (running) QAccessible::setActive(true);
        QQuickItem* face =
            show("width: 60; height: 20; textPartName: \"cardTitle\"; text: \"外扩刀线 3mm，共 2 个对象\"");
        ASSERT_NE(face, nullptr) << ui_->warnings().join('\n').toStdString();
        ASSERT_TRUE(face->property("shownText").toString().endsWith(QChar(0x2026)));
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(face);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::StaticText);
        EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("外扩刀线 3mm，共 2 个对象"));
        face->setProperty("text", QStringLiteral("耗时 12 ms"));
        EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("耗时 12 ms"));
        QAccessible::setActive(false);
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
    }
}

} // namespace
} // namespace tesk::desktop::testing
