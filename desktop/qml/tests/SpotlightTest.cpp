// The spotlight prompt bar in the real main window beside the real controller: opened by the
// header's command button, typed into and answered by keys on its own window, its image slot
// shared with the composer through the controller.

#include <QClipboard>
#include <QColor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "app/WinWindowTracker.h"

namespace tesk::desktop::testing {
namespace {

class SpotlightTest : public WindowTest {
protected:
    QQuickWindow* bar() const {
        return qobject_cast<QQuickWindow*>(ui_->object(QStringLiteral("spotlight")));
    }
    QQuickItem* barItem(const char* name) const {
        return bar()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    bool open() {
        if (!ui_->click(QStringLiteral("cmdBtn"))) {
            ADD_FAILURE() << "no command button";
            return false;
        }
        if (!bar()) {
            ADD_FAILURE() << "no spotlight window";
            return false;
        }
        if (!barItem("inputField")) {
            ADD_FAILURE() << "no input field in the spotlight window";
            return false;
        }
        const bool ok = MainWindowDriver::waitFor(
            [&] { return bar()->isVisible() && barItem("inputField")->hasActiveFocus(); });
        EXPECT_TRUE(ok) << "visible " << bar()->isVisible() << " active " << bar()->isActive() << " focus "
                        << barItem("inputField")->hasActiveFocus();
        return ok;
    }
    void keys(const QString& text) {
        for (const QChar ch : text)
            QTest::keyClick(bar(), ch.toLatin1());
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(bar(), k, m); }
    QString text() const { return barItem("inputField")->property("text").toString(); }
    QString shot(const char* name) const {
        // Beside the main window's screenshots.
        const QString dir =
            QFileInfo(ui_->screenshot(QStringLiteral("spotlight-main-window"))).absolutePath();
        const QString path = dir + "/" + QString::fromLatin1(name) + ".png";
        bar()->grabWindow().save(path);
        return path;
    }
    static QImage picture() {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(QColor("#DC2626"));
        return image;
    }
};

TEST_F(SpotlightTest, OpensCentredFocusedAndSendsTheTrimmedText) {
    ASSERT_TRUE(open());
    QQuickWindow* w = bar();
    EXPECT_EQ(w->width(), 616);
    EXPECT_EQ(w->height(), 140);
    const QRect screen = w->screen()->geometry();
    EXPECT_EQ(w->x(), screen.x() + qRound((screen.width() - 616) / 2.0));
    EXPECT_EQ(w->y(), screen.y() + qRound(screen.height() * 0.64));
    EXPECT_TRUE(w->flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(
        barItem("spotlightCard")->property("border").value<QObject*>()->property("color").value<QColor>(),
        QColor("#CFE0FF"));
    EXPECT_EQ(barItem("inputField")->property("placeholderText").toString(),
              "输入处理需求，例如：外扩 3mm 刀线");
    shot("spotlight-open");

    // Blanks alone send nothing and keep the bar open.
    keys("   ");
    key(Qt::Key_Return);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(c().messages().isEmpty());

    // Escape keeps the text for the next opening.
    keys(" waikuo 3mm  ");
    key(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(open());
    EXPECT_EQ(text(), "    waikuo 3mm  ");

    key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c().messages().isEmpty(); }));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(text(), "");
    EXPECT_EQ(c().messages().first().toMap().value("body").toString(), "waikuo 3mm");
}

// Enter and Escape while pinyin is being composed are the input method's: the bar neither sends
// the text committed so far nor closes on them.
TEST_F(SpotlightTest, KeysThatEndACompositionNeitherSendNorClose) {
    ASSERT_TRUE(open());
    QQuickWindow* w = bar();
    keys("wai ");
    const auto imeSends = [&](const QString& preedit, const QString& commit) {
        MainWindowDriver::composeIn(w, preedit, commit);
    };
    for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Escape}) {
        imeSends(QStringLiteral("kuo"), {});
        key(k);
        EXPECT_TRUE(w->isVisible()) << k;
        EXPECT_TRUE(c().messages().isEmpty()) << k;
        EXPECT_EQ(text(), "wai ") << k;
        imeSends({}, {});
    }
    imeSends({}, QStringLiteral("kuo"));
    key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c().messages().isEmpty(); }));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(c().messages().first().toMap().value("body").toString(), "wai kuo");
}

// The bar is used over Illustrator: a prompt sent from it leaves the main window on its tab,
// which changes only when the controller asks for the chat.
TEST_F(SpotlightTest, APromptSentFromTheImageTabLeavesTheWindowOnIt) {
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn1")));
    ASSERT_EQ(ui_->root()->property("currentTab").toInt(), 1);
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("imageGenTab")));
    QSignalSpy focusRequests(&c(), &TeskController::requestFocusChatWindow);
    QSignalSpy switchRequests(&c(), &TeskController::requestSwitchToChatTab);
    ASSERT_TRUE(open());
    keys("waikuo 3mm");
    key(Qt::Key_Return);
    // The prompt is in the thread as soon as the bar's signal is handled, and the tab would have
    // changed in the same handler.
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c().messages().isEmpty(); }));
    EXPECT_EQ(c().messages().first().toMap().value("body").toString(), "waikuo 3mm");
    ASSERT_EQ(focusRequests.count() + switchRequests.count(), 0);
    EXPECT_EQ(ui_->root()->property("currentTab").toInt(), 1);
    EXPECT_TRUE(ui_->shown(QStringLiteral("imageGenTab")));
}

// Signed out, a prompt from the bar over Illustrator asks for the login: the main window comes
// forward with the login's code, on the tab it was on, from the tray and from the taskbar alike.
class SpotlightLoginTest : public SpotlightTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SpotlightLoginTest, APromptThatNeedsTheLoginBringsTheWindowWithItsCodeForward) {
    ASSERT_FALSE(c().loggedIn());
    const bool toTray = QString::fromLatin1(GetParam()) == QLatin1String("closeBtn");
    ASSERT_TRUE(ui_->click(QString::fromLatin1(GetParam())));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        return toTray ? !ui_->window()->isVisible()
                      : bool(ui_->window()->windowStates() & Qt::WindowMinimized);
    }));
    const int tab = ui_->root()->property("currentTab").toInt();
    emit ui_->tracker().spotlightHotkeyPressed();
    ASSERT_TRUE(bar() && barItem("inputField"));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return bar()->isVisible() && barItem("inputField")->hasActiveFocus(); }));
    keys("waikuo 3mm");
    key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c().messages().isEmpty(); }));
    EXPECT_FALSE(bar()->isVisible());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->window()->isVisible(); }));
    EXPECT_FALSE(ui_->root()->property("hiddenToTray").toBool());
    EXPECT_FALSE(ui_->window()->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return ui_->window()->isActive(); }));
    QObject* login = ui_->object(QStringLiteral("wechatLoginPopup"));
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return login->property("opened").toBool(); }));
    EXPECT_EQ(ui_->root()->property("currentTab").toInt(), tab);
}

// The header's buttons that take the window out of sight: to the tray, and minimised.
INSTANTIATE_TEST_SUITE_P(OutOfSight, SpotlightLoginTest, ::testing::Values("closeBtn", "minBtn"));

TEST_F(SpotlightTest, CtrlVAttachesTheControllersImageAndTheRowRemovesIt) {
    ASSERT_TRUE(open());
    QGuiApplication::clipboard()->setImage(picture());
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return bar()->height() == 202; }));
    EXPECT_FALSE(c().pastedImageDataUrl().isEmpty());
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(MainWindowDriver::shown(barItem("imageRow")));
    shot("spotlight-image");

    // Enter on an empty field sends nothing and keeps the image.
    key(Qt::Key_Return);
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_FALSE(c().pastedImageDataUrl().isEmpty());

    QQuickItem* remove = barItem("removeImageBtn");
    const QPointF centre = remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2));
    QTest::mouseClick(bar(), Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return bar()->height() == 140; }));
    EXPECT_TRUE(c().pastedImageDataUrl().isEmpty());

    // Ctrl+Shift+V pastes the clipboard's text and attaches nothing.
    auto* mime = new QMimeData;
    mime->setImageData(picture());
    mime->setText(QStringLiteral("专色 185C"));
    QGuiApplication::clipboard()->setMimeData(mime);
    key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(), "专色 185C");
    EXPECT_TRUE(c().pastedImageDataUrl().isEmpty());
    EXPECT_EQ(bar()->height(), 140);
}

// The designer leaves the open bar for another window, the main window included: the bar hides
// as on Escape, and opens again with its text.
class SpotlightLeftTest : public SpotlightTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SpotlightLeftTest, HidesWhenAnotherWindowTakesTheKeyboard) {
    emit ui_->tracker().spotlightHotkeyPressed();
    ASSERT_TRUE(bar() && barItem("inputField"));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return bar()->isVisible() && barItem("inputField")->hasActiveFocus(); }));
    keys("waikuo");
    QWindow other;
    other.resize(200, 120);
    QWindow* taken = ui_->window();
    if (QString::fromLatin1(GetParam()) == QLatin1String("another")) {
        other.show();
        taken = &other;
    }
    taken->requestActivate();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return QGuiApplication::focusWindow() == taken; }));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !bar()->isVisible(); }));
    EXPECT_TRUE(c().messages().isEmpty());

    emit ui_->tracker().spotlightHotkeyPressed();
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return bar()->isVisible() && barItem("inputField")->hasActiveFocus(); }));
    EXPECT_EQ(text(), "waikuo");
}

INSTANTIATE_TEST_SUITE_P(Windows, SpotlightLeftTest, ::testing::Values("main", "another"));

TEST_F(SpotlightTest, StatusRowAndShortcutHintFollowTheirSources) {
    ASSERT_TRUE(open());
    EXPECT_FALSE(MainWindowDriver::shown(barItem("kbdHint")));
    EXPECT_EQ(barItem("connectionDot")->property("color").value<QColor>(), QColor("#D97706"));
    EXPECT_EQ(barItem("hostLabel")->property("text").toString(), c().hostLabel());
    ASSERT_TRUE(c().setSpotlightShortcut(QStringLiteral("Ctrl+Alt+K")))
        << c().spotlightShortcutError().toStdString();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return MainWindowDriver::shown(barItem("kbdHint")); }));
    EXPECT_EQ(barItem("kbdLabel")->property("text").toString(), c().spotlightShortcut());
    shot("spotlight-shortcut");
}

} // namespace
} // namespace tesk::desktop::testing
