// The chat tab as the designer uses it: the real main window beside the real controller, the
// real tesk-cloud with a scripted model and, where the chat runs scripts, the simulated
// Illustrator. Every step is a key press or a mouse click on the window; every wait is on the
// controller's state or the view's items, never on time.

#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "AgentE2eFixture.h"
#include "MainWindowDriver.h"

namespace tesk::desktop::testing {
namespace {

QVariantMap option(const QString& label, const QString& description = {}) {
    return {{"label", label}, {"description", description}};
}

class ChatViewsTest : public AgentE2eTest {
protected:
    void TearDown() override {
        ui_.reset();
        AgentE2eTest::TearDown();
    }

    // The main window on the chat tab.
    bool openChat() {
        ui_ = std::make_unique<MainWindowDriver>(controller());
        if (!ui_->load()) return false;
        ui_->root()->setProperty("currentTab", 0);
        return MainWindowDriver::waitFor([&] { return ui_->shown("promptEdit"); });
    }
    MainWindowDriver& ui() { return *ui_; }

    // The feed rows' items with this objectName whose text holds the fragment.
    QQuickItem* feedText(const QString& objectName, const QString& fragment) const {
        for (QObject* o : ui_->objects(objectName)) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (item && MainWindowDriver::shown(item) && item->property("text").toString().contains(fragment))
                return item;
        }
        return nullptr;
    }
    QQuickItem* shownNamed(const QString& objectName, int nth = 0) const {
        int seen = 0;
        for (QObject* o : ui_->objects(objectName)) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (item && MainWindowDriver::shown(item) && seen++ == nth) return item;
        }
        return nullptr;
    }
    int shownCount(const QString& objectName) const {
        int n = 0;
        for (QObject* o : ui_->objects(objectName)) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (item && MainWindowDriver::shown(item)) ++n;
        }
        return n;
    }
    bool popupOpen(const QString& objectName) const { return ui_->property(objectName, "opened").toBool(); }

    std::unique_ptr<MainWindowDriver> ui_;
};

// Typing a two-line prompt: Shift+Enter breaks the line, Enter sends; the prompt shows as the
// designer's bubble and the model's answer arrives as a card; Up recalls the prompt.
TEST_F(ChatViewsTest, DISABLED_EnterSendsThePromptAndTheReplyArrivesInTheFeed) {
    ASSERT_TRUE(startCloud(modelScript({rule(match(1), answer("已把刀线外扩 3mm。"))})));
    ASSERT_TRUE(openChat());

    ASSERT_TRUE(ui().click("promptEdit"));
    ui().type("outline");
    ui().key(Qt::Key_Return, Qt::ShiftModifier);
    ui().type("外扩 3mm");
    EXPECT_EQ(ui().property("promptEdit", "text").toString(), QStringLiteral("outline\n外扩 3mm"));
    EXPECT_TRUE(ui().property("sendBtn", "enabled").toBool());

    ui().key(Qt::Key_Return);
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return feedText("msgBodyEdit", "已把刀线外扩") != nullptr; }));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_TRUE(ui().property("promptEdit", "text").toString().isEmpty());
    const QVariantList messages = controller().messages();
    ASSERT_GE(messages.size(), 2);
    EXPECT_EQ(messages.first().toMap().value("role"), "user");
    EXPECT_EQ(messages.first().toMap().value("body"), QStringLiteral("outline\n外扩 3mm"));
    EXPECT_NE(feedText("userBodyEdit", QStringLiteral("外扩 3mm")), nullptr);
    ui().screenshot("chat-feed-reply");

    // Up on the empty composer brings back the sent prompt; Down past the newest empties it.
    ui().key(Qt::Key_Up);
    EXPECT_EQ(ui().property("promptEdit", "text").toString(), QStringLiteral("outline\n外扩 3mm"));
    ui().key(Qt::Key_Down);
    EXPECT_TRUE(ui().property("promptEdit", "text").toString().isEmpty());

    // Enter on a blank composer sends nothing.
    const qsizetype before = controller().messages().size();
    ui().key(Qt::Key_Return);
    EXPECT_EQ(controller().messages().size(), before);
}

// A multiple-choice ask card: ticks in the order clicked, the count on the confirm button, the
// answer recorded on the card, which then folds into its summary bar.
TEST_F(ChatViewsTest, AMultipleChoiceAskCardIsAnsweredFromTheFeed) {
    ASSERT_TRUE(startCloud(modelScript({rule(match(0), answer("收到，按所选处理。"))})));
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "处理哪些对象？"}}, "__active__");
    controller().appendThreadMessage({{"role", "assistant"},
                                      {"title", "请选择要处理的对象"},
                                      {"isAskCard", true},
                                      {"askKind", "choice"},
                                      {"multiSelect", true},
                                      {"options", QVariantList{option("外框", "最外层矩形"), option("内框"),
                                                               option("刀线", "专色 CutContour")}}},
                                     "__active__");
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return shownCount("optCard") == 3; }));
    EXPECT_EQ(ui().property("askHint", "text").toString(), QStringLiteral("可多选，勾选后点击确认"));
    EXPECT_FALSE(ui().property("multiConfirmBtn", "enabled").toBool());

    ui().click(shownNamed("optCard", 2));
    ui().click(shownNamed("optCard", 0));
    QQuickItem* confirm = shownNamed("multiConfirmBtn");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->property("enabled").toBool());
    EXPECT_EQ(shownCount("optStateTag"), 2);
    ui().screenshot("chat-ask-multi-ticked");

    ui().click(confirm);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui().shown("resolvedAskBar"); }));
    const QVariantMap card = controller().messages().at(1).toMap();
    EXPECT_TRUE(card.value("resolved").toBool());
    EXPECT_EQ(card.value("selectedOptionIndices").toList(), (QVariantList{2, 0}));
    ASSERT_NE(shownNamed("resolvedAnswer"), nullptr);
    EXPECT_EQ(shownNamed("resolvedAnswer")->property("text").toString(), QStringLiteral("·  刀线 · 外框"));
    EXPECT_EQ(shownCount("optCard"), 0);
    ASSERT_TRUE(waitForRunEnd());

    // Expanded for reading, the rows are locked: the chosen ones read "已选".
    ui().click("resolvedAskBar");
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return shownCount("optCard") == 3; }));
    EXPECT_EQ(shownCount("multiConfirmBtn"), 0);
    ui().screenshot("chat-ask-resolved-expanded");
}

// The thread switcher lists the free chats; a click on another one shows it and closes.
TEST_F(ChatViewsTest, TheThreadSwitcherSwitchesToAnotherFreeChat) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "第一件事"}}, "__active__");
    const QString first = controller().property("activeFreeChatId").toString();
    controller().createNewFreeChat(QStringLiteral("第二个对话"));
    const QString second = controller().property("activeFreeChatId").toString();
    ASSERT_NE(first, second);

    // The toast of the new chat lies over the strip; the designer waits it out or closes it.
    controller().clearToast();
    ASSERT_NE(ui().item("threadSwitchBtn"), nullptr);
    ui().click(ui().item("threadSwitchBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return popupOpen("threadSwitcherPopup"); }));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return shownCount("freeChatRow") == 2; }));
    ui().screenshot("chat-thread-switcher");

    QQuickItem* target = nullptr;
    for (QObject* o : ui().objects("freeChatRow")) {
        auto* row = qobject_cast<QQuickItem*>(o);
        if (row && MainWindowDriver::shown(row) && !row->property("isCurrent").toBool()) target = row;
    }
    ASSERT_NE(target, nullptr);
    ui().click(target);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !popupOpen("threadSwitcherPopup"); }));
    EXPECT_EQ(controller().property("activeFreeChatId").toString(), first);
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return feedText("userBodyEdit", QStringLiteral("第一件事")) != nullptr; }));
}

// In a capsule thread: a script card's update is applied from the feed, the revision history
// lists the kept snapshot, "回滚" restores it and the records list the rollback first.
TEST_F(ChatViewsTest, DISABLED_TheRevisionHistoryRollsTheCapsuleBack) {
    ASSERT_TRUE(openChat());
    const QString capsuleId = controller().createBlankCapsuleThread(QStringLiteral("刀线胶囊"));
    ASSERT_FALSE(capsuleId.isEmpty());
    controller().appendThreadMessage({{"role", "assistant"},
                                      {"title", "外扩刀线"},
                                      {"body", "已生成新的外扩脚本。"},
                                      {"capsuleCode", "return 3;"},
                                      {"changeSummary", "外扩改为 3mm"},
                                      {"canApplyUpdate", true}},
                                     "__active__");
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui().shown("applyUpdateBtn"); }));
    ASSERT_TRUE(ui().click("applyUpdateBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui().shown("appliedBadge"); }));
    EXPECT_EQ(controller().property("activeThreadCapsule").toMap().value("revision").toInt(), 2);

    ASSERT_TRUE(ui().click("revHistoryBtn"));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return popupOpen("revisionsPopup") && shownCount("rbBtn") >= 1; }));
    EXPECT_EQ(ui().property("revisionsTitle", "text").toString(),
              QStringLiteral("版本快照 · 刀线胶囊 (当前 v2)"));
    ui().screenshot("chat-revision-history");

    ui().click(shownNamed("rbBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !popupOpen("revisionsPopup"); }));
    EXPECT_EQ(controller().property("activeThreadCapsule").toMap().value("revision").toInt(), 3);
    EXPECT_EQ(controller().lastToast(), QStringLiteral("已回滚到 v1（当前 v3）"));

    ASSERT_TRUE(ui().click("execLogBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return popupOpen("execLogPopup") && shownCount("execLogRowTitle") >= 1; }));
    EXPECT_EQ(shownNamed("execLogRowTitle")->property("text").toString(), QStringLiteral("版本已回滚"));
    EXPECT_EQ(ui().property("execLogTitle", "text").toString(), QStringLiteral("执行记录 (1)"));
    ui().screenshot("chat-exec-records");
}

// The quick chips settings: a phrase typed and added with Enter, saved, and shown as a chip.
TEST_F(ChatViewsTest, DISABLED_QuickChipsAreEditedInTheirSettings) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "看一下"}}, "__active__");
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return shownCount("chipBtn") == 3; }));

    ASSERT_TRUE(ui().click("editChipsInlineBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return popupOpen("quickChipsSettingsPopup"); }));
    ASSERT_TRUE(ui().click("newChipField"));
    ui().type("选中统一转曲");
    ui().key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return shownCount("draftChipField") == 4; }));
    EXPECT_TRUE(ui().property("newChipField", "text").toString().isEmpty());
    ui().screenshot("chat-quick-chips-settings");

    ASSERT_TRUE(ui().click("saveChipsBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !popupOpen("quickChipsSettingsPopup"); }));
    EXPECT_EQ(controller().property("quickChips").toStringList(),
              (QStringList{"外扩 3mm 刀线", "替换专色 185C", "缩放 1.5 倍", "选中统一转曲"}));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return shownCount("chipBtn") == 4; }));
    EXPECT_EQ(controller().lastToast(), QStringLiteral("已保存对话快捷短语设置"));
    ui().screenshot("chat-quick-chips");
}

} // namespace
} // namespace tesk::desktop::testing
