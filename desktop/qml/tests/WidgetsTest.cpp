// The shared look and widgets every view builds on: the theme's values, the icons by name,
// the on/off switch and the frame of the chat dialogs, each in a real window under events.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "QuickPixelSupport.h"
#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

// The names of the icon table, in its order.
QStringList iconNames() {
    return {"chat",    "capsule",    "settings",     "home",         "command",     "undo",      "redo",
            "send",    "image",      "minimize",     "close",        "check",       "bookmark",  "play",
            "refresh", "center",     "chevronRight", "chevronLeft",  "chevronDown", "chevronUp", "arrowRight",
            "alert",   "sparkles",   "offset",       "palette",      "scale",       "shield",    "link",
            "search",  "folderPlus", "folder",       "upload",       "bolt",        "keyboard",  "more",
            "code",    "file",       "trash",        "edit",         "chart",       "logout",    "history",
            "crown",   "lock",       "eye",          "layoutScroll", "layoutPaged", "swap",      "grid",
            "copy",    "scissors",   "layers",       "crop",         "plus",        "download",  "sort",
            "toStart", "toEnd",      "grip"};
}

class WidgetsTest : public ViewTest {
protected:
    bool load(const QByteArray& body, int width = 400) {
        const QByteArray qml =
            "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport TeskDesktop\n"
            "ApplicationWindow { id: w; width: " +
            QByteArray::number(width) + "; height: 300; visible: true; color: \"#FFFFFF\"\n" + body + "\n}\n";
        const bool ok = ui_->loadQml(qml);
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
        return ok;
    }

    // Red pixels of an item's box in a grab of the window (a lower green limit for pale edges).
    // Whole units of the box only, each read at the device pixel it falls in.
    static int redPixels(const QImage& shot, QQuickItem* item, int greenBelow = 150) {
        return countPixels(shot, item, {0, qreal(int(item->width())), 0, qreal(int(item->height()))},
                           containingDevicePixel,
                           [greenBelow](const QColor& c) { return c.red() > 150 && c.green() < greenBelow; });
    }
};

TEST_F(WidgetsTest, ThemeHoldsEveryColourFontAndRadius) {
    ASSERT_TRUE(load("property var theme: Theme\nobjectName: \"w\""));
    auto* theme = ui_->root()->property("theme").value<QObject*>();
    ASSERT_NE(theme, nullptr);
    const std::pair<const char*, const char*> colours[] = {
        {"bgCanvas", "#FFFFFF"},        {"bgSurface", "#FFFFFF"},        {"bgSoft", "#F7F8FA"},
        {"bgSubtle", "#F3F4F6"},        {"bgHover", "#EBEEF2"},          {"bgPressed", "#E2E5EB"},
        {"bgDisabled", "#F4F5F7"},      {"borderWindow", "#E2E5EC"},     {"borderDefault", "#EAECEF"},
        {"borderStrong", "#D6DBE4"},    {"divider", "#F0F1F4"},          {"textPrimary", "#111827"},
        {"textSecondary", "#4B5563"},   {"textMuted", "#8C95A6"},        {"textDisabled", "#BDC4D0"},
        {"textOnAccent", "#FFFFFF"},    {"accent", "#2563EB"},           {"accentHover", "#1D4ED8"},
        {"accentPressed", "#1E40AF"},   {"accentIndigo", "#4F46E5"},     {"accentSoft", "#EFF5FF"},
        {"accentSoftHover", "#E2EEFF"}, {"accentSoftBorder", "#CFE0FF"}, {"accentText", "#1D4ED8"},
        {"success", "#16A34A"},         {"successBg", "#F0FDF4"},        {"successBorder", "#DCFCE7"},
        {"successText", "#15803D"},     {"warning", "#D97706"},          {"warningBg", "#FFFBEB"},
        {"warningBorder", "#FEF3C7"},   {"warningText", "#B45309"},      {"danger", "#DC2626"},
        {"dangerBg", "#FEF2F2"},        {"dangerBorder", "#FEE2E2"},     {"dangerText", "#B91C1C"},
    };
    for (const auto& [name, hex] : colours) {
        const QVariant value = theme->property(name);
        ASSERT_TRUE(value.isValid()) << name;
        EXPECT_EQ(value.value<QColor>(), QColor(QString::fromLatin1(hex))) << name;
    }
    EXPECT_EQ(theme->property("fontSans").toString(), QStringLiteral("Microsoft YaHei UI"));
    EXPECT_EQ(theme->property("fontMono").toString(), QStringLiteral("Cascadia Mono"));
    const std::pair<const char*, int> radii[] = {{"radiusWindow", 14},
                                                 {"radiusCard", 10},
                                                 {"radiusControl", 8},
                                                 {"radiusSmall", 6},
                                                 {"radiusPill", 999}};
    for (const auto& [name, px] : radii)
        EXPECT_EQ(theme->property(name).toInt(), px) << name;
}

// Every icon of the table draws strokes in its colour inside its box; a name not in it (letter
// case counts, a name of the table object's own prototype is none) draws nothing but keeps
// its box.
TEST_F(WidgetsTest, IconsDrawEveryNameOfTheTable) {
    const QStringList names = iconNames();
    ASSERT_EQ(names.size(), 59);
    const QStringList none = {"noSuchIcon", "Close", "constructor", "", "info", "stop", "arrowUp"};
    QByteArray body =
        "Flow { objectName: \"grid\"; anchors.fill: parent; anchors.margins: 8; spacing: 8\n"
        "Repeater { model: " +
        QByteArray("[\"") + (names + none).join("\",\"").toUtf8() +
        "\"]\n"
        "UiIcon { objectName: \"icon_\" + index; name: modelData; size: 32; color: \"#DC2626\"; "
        "strokeWidth: 2 } } }";
    ASSERT_TRUE(load(body, 900));
    const QImage shot = ui_->window()->grabWindow();
    ui_->screenshot(QStringLiteral("widgets-icons"));
    const QStringList all = names + none;
    for (int i = 0; i < all.size(); ++i) {
        auto* icon = ui_->item(QStringLiteral("icon_%1").arg(i));
        ASSERT_NE(icon, nullptr) << all[i].toStdString();
        EXPECT_EQ(icon->width(), 32);
        EXPECT_EQ(icon->height(), 32);
        if (i < names.size())
            EXPECT_GT(redPixels(shot, icon), 8) << all[i].toStdString() << " draws nothing";
        else
            EXPECT_EQ(redPixels(shot, icon), 0) << all[i].toStdString();
    }
}

// At the size of the menus' entries (13 px, the default stroke) every icon still shows: an icon
// of dots alone (the sort-mode entry's grip, a header's "more") came out blank there.
TEST_F(WidgetsTest, IconsShowAtTheMenusSize) {
    const QStringList names = iconNames();
    ASSERT_TRUE(load("Flow { anchors.fill: parent; anchors.margins: 8; spacing: 8\nRepeater { model: [\"" +
                         names.join("\",\"").toUtf8() +
                         "\"]\nUiIcon { objectName: \"small_\" + index; name: modelData; size: 13; "
                         "color: \"#DC2626\" } } }",
                     900));
    const QImage shot = ui_->window()->grabWindow();
    ui_->screenshot(QStringLiteral("widgets-icons-13"));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_GE(redPixels(shot, ui_->item(QStringLiteral("small_%1").arg(i)), 190), 3)
            << names[i].toStdString() << " is blank at 13 px";
}

// A capsule's own path wins over its name; a path of blanks is still the path (nothing drawn,
// the name not in its place); the stroke scales with the icon, and a stretched icon stretches.
TEST_F(WidgetsTest, IconsTakeTheCallersPathAndScaleWithTheirBox) {
    ASSERT_TRUE(load(
        "UiIcon { objectName: \"own\"; x: 10; y: 10; name: \"close\"; customPath: \"M4 12h16\"; size: 24; "
        "color: \"#DC2626\"; strokeWidth: 2 }\n"
        "UiIcon { objectName: \"blank\"; x: 50; y: 10; name: \"close\"; customPath: \"   \"; size: 24; "
        "color: \"#DC2626\" }\n"
        "UiIcon { objectName: \"small\"; x: 90; y: 10; name: \"minimize\"; size: 12; color: \"#DC2626\"; "
        "strokeWidth: 2 }\n"
        "UiIcon { objectName: \"wide\"; x: 130; y: 10; name: \"minimize\"; size: 16; width: 32; color: "
        "\"#DC2626\"; strokeWidth: 2 }\n"));
    const QImage shot = ui_->window()->grabWindow();
    ui_->screenshot(QStringLiteral("widgets-icon-paths"));
    auto* own = ui_->item("own");
    EXPECT_EQ(own->property("pathData").toString(), "M4 12h16");
    // One horizontal line 16 px long and 2 px thick: no diagonal of the named "close".
    const int ownRed = redPixels(shot, own);
    EXPECT_GT(ownRed, 24);
    EXPECT_LT(ownRed, 60);
    EXPECT_EQ(redPixels(shot, ui_->item("blank")), 0);
    // At half the size the line is half as long and half as thick.
    EXPECT_LT(redPixels(shot, ui_->item("small")), 16);
    auto* wide = ui_->item("wide");
    EXPECT_EQ(wide->width(), 32);
    EXPECT_EQ(wide->height(), 16);
    EXPECT_GT(redPixels(shot, wide), 2 * redPixels(shot, ui_->item("small")));
}

// In a layout an icon keeps its box whether it draws or not: a blank name, an unknown one or a
// blank path take as much room as a drawn icon of the same size.
TEST_F(WidgetsTest, IconsKeepTheirBoxInALayout) {
    ASSERT_TRUE(load("RowLayout { objectName: \"row\"; x: 10; y: 10; spacing: 4\n"
                     "UiIcon { objectName: \"drawn\"; name: \"close\"; size: 18 }\n"
                     "UiIcon { objectName: \"unnamed\"; name: \"\"; size: 18 }\n"
                     "UiIcon { objectName: \"unknown\"; name: \"noSuchIcon\"; size: 18 }\n"
                     "UiIcon { objectName: \"blankPath\"; customPath: \"  \"; size: 18 }\n"
                     "Rectangle { objectName: \"after\"; implicitWidth: 10; implicitHeight: 10 } }"));
    ui_->waitShown(QStringLiteral("after"));
    const char* const icons[] = {"drawn", "unnamed", "unknown", "blankPath"};
    for (int i = 0; i < 4; ++i) {
        QQuickItem* icon = ui_->item(QString::fromLatin1(icons[i]));
        ASSERT_NE(icon, nullptr) << icons[i];
        EXPECT_EQ(icon->implicitWidth(), 18) << icons[i];
        EXPECT_EQ(icon->width(), 18) << icons[i];
        EXPECT_EQ(icon->height(), 18) << icons[i];
        EXPECT_EQ(icon->x(), i * 22) << icons[i];
    }
    EXPECT_EQ(ui_->item(QStringLiteral("after"))->x(), 4 * 22);
}

// Icons of one path in other colours or strokes are other rasters, and an icon follows its
// colour when it changes (the addresses of a window's icons are built once each).
TEST_F(WidgetsTest, IconsOfOnePathFollowTheirOwnColourAndStroke) {
    ASSERT_TRUE(
        load("UiIcon { objectName: \"red\"; x: 10; y: 10; name: \"close\"; size: 24; color: \"#DC2626\"; "
             "strokeWidth: 2 }\n"
             "UiIcon { objectName: \"blue\"; x: 50; y: 10; name: \"close\"; size: 24; color: \"#2563EB\"; "
             "strokeWidth: 2 }\n"
             "UiIcon { objectName: \"thin\"; x: 90; y: 10; name: \"close\"; size: 24; color: \"#DC2626\"; "
             "strokeWidth: 0.5 }\n"));
    QImage shot = ui_->window()->grabWindow();
    QQuickItem* red = ui_->item(QStringLiteral("red"));
    QQuickItem* blue = ui_->item(QStringLiteral("blue"));
    QQuickItem* thin = ui_->item(QStringLiteral("thin"));
    EXPECT_GT(redPixels(shot, red), 20);
    EXPECT_EQ(redPixels(shot, blue), 0);
    EXPECT_GT(redPixels(shot, thin, 255), 0);
    EXPECT_LT(redPixels(shot, thin, 255), redPixels(shot, red, 255));
    EXPECT_NE(red->property("source"), blue->property("source"));
    EXPECT_NE(red->property("source"), thin->property("source"));

    blue->setProperty("color", QColor(QStringLiteral("#DC2626")));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return blue->property("source") == red->property("source"); }));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        shot = ui_->window()->grabWindow();
        return redPixels(shot, blue) == redPixels(shot, red);
    }));
}

TEST_F(WidgetsTest, SwitchTogglesOnClicksAndReportsOnlyTheUsersChanges) {
    ASSERT_TRUE(load("ToggleSwitch { objectName: \"sw\"; x: 20; y: 20 }"));
    auto* sw = ui_->item(QStringLiteral("sw"));
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->width(), 38);
    EXPECT_EQ(sw->height(), 22);
    QSignalSpy toggled(sw, SIGNAL(toggled()));
    EXPECT_FALSE(sw->property("checked").toBool());
    ui_->click(sw);
    EXPECT_TRUE(sw->property("checked").toBool());
    EXPECT_EQ(toggled.count(), 1);
    ui_->screenshot(QStringLiteral("widgets-switch-on"));
    ui_->click(sw);
    EXPECT_FALSE(sw->property("checked").toBool());
    EXPECT_EQ(toggled.count(), 2);
    sw->setProperty("checked", true);
    EXPECT_EQ(toggled.count(), 2) << "a change made by code is not the user's";
}

// The knob's place and the track's colour by state; a disabled switch ignores clicks.
TEST_F(WidgetsTest, SwitchDrawsItsStates) {
    ASSERT_TRUE(load("ToggleSwitch { objectName: \"sw\"; x: 20; y: 20 }\n"
                     "ToggleSwitch { objectName: \"wide\"; x: 20; y: 80; width: 50; checked: true }\n"
                     "ToggleSwitch { objectName: \"off\"; x: 20; y: 140; enabled: false }\n"));
    auto* sw = ui_->item(QStringLiteral("sw"));
    auto knobOf = [](QQuickItem* s) { return s->findChild<QQuickItem*>(QStringLiteral("knob")); };
    auto trackOf = [](QQuickItem* s) { return s->findChild<QQuickItem*>(QStringLiteral("track")); };
    ASSERT_NE(knobOf(sw), nullptr);
    EXPECT_EQ(trackOf(sw)->property("radius").toReal(), 11);
    EXPECT_EQ(knobOf(sw)->x(), 3);
    EXPECT_EQ(knobOf(sw)->y(), 3);
    EXPECT_EQ(knobOf(sw)->property("border").value<QObject*>()->property("color").value<QColor>(),
              QColor("#C5CEDB"));
    auto settled = [&](QQuickItem* s, const char* colour) {
        return MainWindowDriver::waitFor(
            [&] { return trackOf(s)->property("color").value<QColor>() == QColor(colour); });
    };
    EXPECT_TRUE(settled(sw, "#D6DDE8"));
    ui_->hover(sw);
    EXPECT_TRUE(settled(sw, "#CBD5E1"));
    ui_->click(sw);
    EXPECT_TRUE(settled(sw, "#1D4ED8")); // checked and hovered
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return knobOf(sw)->x() == 19; }));
    EXPECT_EQ(knobOf(sw)->property("border").value<QObject*>()->property("color").value<QColor>(),
              QColor("#1D4ED8"));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return knobOf(ui_->item("wide"))->x() == 31; }));
    EXPECT_TRUE(settled(ui_->item("wide"), "#2563EB"));

    auto* off = ui_->item(QStringLiteral("off"));
    ui_->click(off);
    EXPECT_FALSE(off->property("checked").toBool());
    EXPECT_TRUE(settled(off, "#D6DDE8"));
}

// The dialogs' frame: centred, shrunk to the window less its margin, closed by Escape and by
// a press outside, with the window dimmed behind it.
TEST_F(WidgetsTest, ModalFrameCentresShrinksAndClosesOnEscapeOrAPressOutside) {
    ASSERT_TRUE(
        load("ModalFrame { id: dlg; objectName: \"dlg\"; frameWidth: 316\n"
             "Label { objectName: \"dlgText\"; text: \"对话框内容\" } }\n"
             "Button { objectName: \"opener\"; text: \"打开\"; x: 10; y: 10; onClicked: dlg.open() }\n"
             "property alias dlgRef: dlg\n"));
    QObject* dlg = ui_->object(QStringLiteral("dlg"));
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(ui_->click(QStringLiteral("opener")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return dlg->property("opened").toBool(); }));
    EXPECT_EQ(dlg->property("width").toReal(), 316);
    EXPECT_NEAR(dlg->property("x").toReal(), (400 - 316) / 2.0, 1.0);
    EXPECT_TRUE(ui_->shown(QStringLiteral("dlgText")));
    const QImage dimmed = ui_->window()->grabWindow();
    // Inside the rounded outline of the window's panel, which the dimming follows.
    const QColor corner = dimmed.pixelColor(20, dimmed.height() - 20);
    EXPECT_LT(corner.lightness(), 250) << "the window behind the dialog is dimmed";
    ui_->screenshot(QStringLiteral("widgets-modal-frame"));
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !dlg->property("visible").toBool(); }));

    ASSERT_TRUE(ui_->click(QStringLiteral("opener")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return dlg->property("opened").toBool(); }));
    ui_->pressOutside();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !dlg->property("visible").toBool(); }));
}

TEST_F(WidgetsTest, ModalFrameShrinksToANarrowWindow) {
    ASSERT_TRUE(
        load("ModalFrame { id: dlg; objectName: \"dlg\"; frameWidth: 316\n"
             "Label { text: \"对话框内容\" } }\n"
             "Button { objectName: \"opener\"; text: \"打开\"; x: 10; y: 10; onClicked: dlg.open() }\n",
             300));
    QObject* dlg = ui_->object(QStringLiteral("dlg"));
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(ui_->click(QStringLiteral("opener")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return dlg->property("opened").toBool(); }));
    EXPECT_EQ(dlg->property("width").toReal(), 300 - 32);
}

} // namespace
} // namespace tesk::desktop::testing
