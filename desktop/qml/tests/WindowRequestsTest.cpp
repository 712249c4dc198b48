// The window's relay of the program's requests in a window of its own beside the real
// controller, tracker and updater: each request the program makes arrives once as the relay's
// signal with what it carries, and none arrives once the relay is gone.

#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "WindowFixture.h"
#include "app/WinWindowTracker.h"
#include "deploy/AppUpdater.h"

namespace tesk::desktop::testing {
namespace {

class WindowRequestsTest : public ViewTest {};

TEST_F(WindowRequestsTest, EachRequestArrivesOnceWithWhatItCarriesAndNoneAfterTheRelayIsGone) {
    ASSERT_TRUE(ui_->loadQml("import QtQuick\nimport TeskDesktop\n"
                             "Window { width: 100; height: 100; visible: true\n"
                             "  WindowRequests { objectName: \"requests\" } }\n"))
        << ui_->warnings().join('\n').toStdString();
    QObject* requests = ui_->object(QStringLiteral("requests"));
    ASSERT_NE(requests, nullptr);
    HostWindowTracker& tracker = ui_->tracker();
    struct Case {
        const char* signal; // the relay's
        std::function<void()> ask;
        QVariantList carried;
    };
    const std::vector<Case> cases{
        {SIGNAL(spotlightHotkeyPressed()), [&] { emit tracker.spotlightHotkeyPressed(); }, {}},
        {SIGNAL(hostStateChanged()), [&] { emit tracker.hostStateChanged(); }, {}},
        {SIGNAL(toastChanged()), [&] { c().showToast(QStringLiteral("已复制到剪贴板"), false); }, {}},
        {SIGNAL(requestSwitchToChatTab()), [&] { emit c().requestSwitchToChatTab(); }, {}},
        {SIGNAL(requestFocusChatWindow()), [&] { emit c().requestFocusChatWindow(); }, {}},
        {SIGNAL(requestOpenLoginModal()), [&] { emit c().requestOpenLoginModal(); }, {}},
        {SIGNAL(accountChanged()), [&] { emit c().accountChanged(); }, {}},
        {SIGNAL(requestOpenOnboarding()), [&] { emit c().requestOpenOnboarding(); }, {}},
        {SIGNAL(requestOpenAdapterSetupDialog(QString)),
         [&] { emit c().requestOpenAdapterSetupDialog(QStringLiteral("user_connect")); },
         {QStringLiteral("user_connect")}},
        {SIGNAL(requestPrefillChatPrompt(QString)),
         [&] { emit c().requestPrefillChatPrompt(QStringLiteral("外扩 3mm 刀线")); },
         {QStringLiteral("外扩 3mm 刀线")}},
        {SIGNAL(updateFound(QString, bool)),
         [&] { emit c().updater() -> updateFound(QStringLiteral("9.9.9"), true); },
         {QStringLiteral("9.9.9"), true}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.signal);
        QSignalSpy heard(requests, k.signal);
        ASSERT_TRUE(heard.isValid());
        k.ask();
        ASSERT_EQ(heard.size(), 1);
        EXPECT_EQ(heard.first(), k.carried);
    }

    // Gone with its window: the program's requests reach nothing (and nothing crashes).
    QSignalSpy destroyed(requests, &QObject::destroyed);
    delete ui_->window();
    ASSERT_EQ(destroyed.size(), 1);
    for (const Case& k : cases)
        k.ask();
    EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
}

} // namespace
} // namespace tesk::desktop::testing
