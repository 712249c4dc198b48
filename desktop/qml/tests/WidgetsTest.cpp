// The shared look and widgets every view builds on: the theme's values, the icons by name,
// the on/off switch and the frame of the chat dialogs, each in a real window under events.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "MainWindowDriver.h"

namespace tesk::desktop::testing {
namespace {

class WidgetsTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        controller_ = makeController();
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
    }
    void TearDown() override {
        ui_.reset();
        controller_.reset();
        ControllerTest::TearDown();
    }

    bool load(const QByteArray& body, int width = 400) {
        const QByteArray qml = "import QtQuick\nimport QtQuick.Controls\nimport TeskDesktop\n"
                               "ApplicationWindow { id: w; width: " +
                               QByteArray::number(width) +
                               "; height: 300; visible: true; color: \"#FFFFFF\"\n" + body + "\n}\n";
        const bool ok = ui_->loadQml(qml);
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
        return ok;
    }

    std::unique_ptr<TeskController> controller_;
    std::unique_ptr<MainWindowDriver> ui_;
};

TEST_F(WidgetsTest, ThemeHoldsEveryColourFontAndRadius) {
    ASSERT_TRUE(load("property var theme: Theme\nobjectName: \"w\""));
    auto* theme = ui_->root()->property("theme").value<QObject*>();
    ASSERT_NE(theme, nullptr);
    const std::pair<const char*, const char*> colours[] = {
        {"bgCanvas", "#FFFFFF"},      {"bgSurface", "#FFFFFF"},       {"bgSoft", "#F7F8FA"},
        {"bgSubtle", "#F3F4F6"},      {"bgHover", "#EBEEF2"},         {"bgDisabled", "#F4F5F7"},
        {"borderWindow", "#E2E5EC"},  {"borderDefault", "#EAECEF"},   {"borderStrong", "#D6DBE4"},
        {"divider", "#F0F1F4"},       {"textPrimary", "#111827"},     {"textSecondary", "#4B5563"},
        {"textMuted", "#8C95A6"},     {"textDisabled", "#BDC4D0"},    {"textOnAccent", "#FFFFFF"},
        {"accent", "#2563EB"},        {"accentHover", "#1D4ED8"},     {"accentPressed", "#1E40AF"},
        {"accentSoft", "#EFF5FF"},    {"accentSoftHover", "#E2EEFF"}, {"accentSoftBorder", "#CFE0FF"},
        {"accentText", "#1D4ED8"},    {"success", "#16A34A"},         {"successBg", "#F0FDF4"},
        {"successBorder", "#DCFCE7"}, {"successText", "#15803D"},     {"warning", "#D97706"},
        {"warningBg", "#FFFBEB"},     {"warningBorder", "#FEF3C7"},   {"warningText", "#B45309"},
        {"danger", "#DC2626"},        {"dangerBg", "#FEF2F2"},        {"dangerBorder", "#FEE2E2"},
        {"dangerText", "#B91C1C"},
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

// Every icon the chat tab asks for draws strokes in its colour inside its box; an unknown
// name draws nothing.
TEST_F(WidgetsTest, IconsDrawEveryNameTheViewsUse) {
    const QStringList names = {
        "chat",     "capsule", "chevronDown", "chevronRight", "plus",     "trash",  "history",  "close",
        "sparkles", "check",   "alert",       "more",         "settings", "offset", "palette",  "scale",
        "shield",   "image",   "send",        "command",      "minimize", "home",   "download", "noSuchIcon"};
    QByteArray body =
        "Flow { objectName: \"grid\"; anchors.fill: parent; anchors.margins: 8; spacing: 8\n"
        "Repeater { model: " +
        QByteArray("[\"") + names.join("\",\"").toUtf8() +
        "\"]\n"
        "UiIcon { objectName: \"icon_\" + modelData; name: modelData; size: 32; color: \"#DC2626\"; "
        "strokeWidth: 2 } } }";
    ASSERT_TRUE(load(body));
    const QImage shot = ui_->window()->grabWindow();
    ui_->screenshot(QStringLiteral("widgets-icons"));
    for (const QString& name : names) {
        auto* icon = ui_->item(QStringLiteral("icon_") + name);
        ASSERT_NE(icon, nullptr) << name.toStdString();
        EXPECT_EQ(icon->width(), 32);
        EXPECT_EQ(icon->height(), 32);
        const QPointF origin = icon->mapToScene(QPointF(0, 0));
        const qreal dpr = ui_->window()->devicePixelRatio();
        int red = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QColor c = shot.pixelColor(int((origin.x() + x) * dpr), int((origin.y() + y) * dpr));
                if (c.red() > 150 && c.green() < 150) ++red;
            }
        }
        if (name == QStringLiteral("noSuchIcon"))
            EXPECT_EQ(red, 0);
        else
            EXPECT_GT(red, 8) << name.toStdString() << " draws nothing";
    }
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
