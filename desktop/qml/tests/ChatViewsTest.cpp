// The chat tab as the designer uses it: the real main window beside the real controller, the
// real tesk-cloud with a scripted model and, where the chat shows agent work, the simulated
// Illustrator. Every step is a key press or a mouse click on the window; every wait is on the
// controller's state or the view's items, never on time.

#include <QAccessible>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cmath>

#include "AgentE2eFixture.h"
#include "QuickPixelSupport.h"
#include "WindowFixture.h"
#include "chat/ChatFeedModel.h"
#include "chat/ChatMarkdown.h"
#include "chat/ChatMessage.h"
#include "controller/HostLink.h"
#include "platform/FakeDesktop.h"

namespace tesk::desktop::testing {
namespace {

QVariantMap option(const QString& label, const QString& description = {}) {
    return {{"label", label}, {"description", description}};
}

class ChatViewsTest : public OpenedWindowTest<AgentE2eTest> {
protected:
    MainWindowDriver& ui() { return *ui_; }
    // The chat open beside the simulated Illustrator on a simple document, and a model whose first
    // turn streams `content` and then falls silent, so that the turn runs until it is stopped.
    bool openChatOnAStalledTurn(const QString& content) {
        const QJsonObject stall{{"content", content},
                                {"fault", QJsonObject{{"kind", "silence"}, {"afterEvents", 2}}}};
        return startCloud(modelScript({rule(match(1), stall, 1)}, answer("好的。"))) &&
               startSim(simpleDocument()) && openChat();
    }
    // The chat open on a run whose first turn sets `plan` and inspects the document, and whose
    // second streams `thinking` and a first answer, then keeps the stream open.
    bool openChatOnAPlannedStalledRun(const QJsonObject& plan, const QString& thinking) {
        return startCloud(modelScript({
                   rule(match(1), callTools(QJsonArray{toolCall("update_plan", plan),
                                                       toolCall("inspect_document", {})})),
                   rule(match(2),
                        QJsonObject{{"thinking", thinking},
                                    {"content", "正在外扩刀线"},
                                    {"fault", QJsonObject{{"kind", "silence"}, {"afterEvents", 3}}}}),
               })) &&
               startSim(simpleDocument()) && openChat();
    }
    // Types a prompt into the composer and sends it with Return; true once the planned run's
    // first answer streams into the feed.
    bool typePromptUntilTheAnswerStreams(const char* prompt) {
        if (!focusComposer()) return false;
        ui_->type(prompt);
        ui_->key(Qt::Key_Return);
        return MainWindowDriver::waitFor(
            [&] {
                return controller().streamingContent() == QStringLiteral("正在外扩刀线") &&
                       ui_->shown("streamReplyLbl");
            },
            30000);
    }
    // A click into the composer's text area, which then has the keyboard focus.
    bool focusComposer() {
        if (!ui_->click(QStringLiteral("promptEdit"))) return false;
        QQuickItem* edit = ui_->item(QStringLiteral("promptEdit"));
        return edit != nullptr && edit->hasActiveFocus();
    }

    // The shown item with this objectName whose text holds the fragment.
    QQuickItem* shownText(const QString& objectName, const QString& fragment) const {
        for (QObject* o : ui_->objects(objectName)) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (MainWindowDriver::shown(item) && item->property("text").toString().contains(fragment))
                return item;
        }
        return nullptr;
    }
    bool waitText(const QString& objectName, const QString& fragment) const {
        return MainWindowDriver::waitFor([&] { return shownText(objectName, fragment) != nullptr; });
    }
    // The text of the nth shown item of that name, once it is shown.
    QString text(const QString& objectName, int nth = 0) const {
        QQuickItem* item = nullptr;
        MainWindowDriver::waitFor([&] { return (item = ui_->shownItem(objectName, nth)) != nullptr; });
        return item ? item->property("text").toString() : QStringLiteral("<not shown>");
    }
    QQuickItem* shown(const QString& objectName, int nth = 0) const {
        return ui_->shownItem(objectName, nth);
    }
    // The shown button of that name whose caption holds the fragment.
    QQuickItem* shownCaption(const QString& objectName, const QString& fragment) const {
        for (QObject* o : ui_->objects(objectName)) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (MainWindowDriver::shown(item) && caption(item).contains(fragment)) return item;
        }
        return nullptr;
    }
    // The caption of a button whose content is a label, or of a painted button its own text.
    static QString caption(QQuickItem* button) {
        auto* content = button ? button->property("contentItem").value<QQuickItem*>() : nullptr;
        if (content == nullptr && button != nullptr && button->property("text").isValid())
            return button->property("text").toString();
        if (content == nullptr) return QStringLiteral("<no content>");
        QList<QQuickItem*> queue{content};
        while (!queue.isEmpty()) {
            QQuickItem* i = queue.takeFirst();
            if (i->property("text").isValid()) return i->property("text").toString();
            queue.append(i->childItems());
        }
        return QStringLiteral("<no text>");
    }
    int count(const QString& objectName) const { return ui_->shownCount(objectName); }
    bool popupOpen(const QString& objectName) const { return ui_->property(objectName, "opened").toBool(); }
    bool waitOpen(const QString& objectName) const {
        return MainWindowDriver::waitFor([&] { return popupOpen(objectName); });
    }
    bool waitClosed(const QString& objectName) const {
        return MainWindowDriver::waitFor([&] { return !popupOpen(objectName); });
    }
    // Index of the first message in the thread with this key set.
    int messageWith(const char* key) {
        const QVariantList all = controller().messages();
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i).toMap().value(key).toBool()) return i;
        return -1;
    }
    // The thread and the run's state, for failure messages.
    std::string describe() {
        QStringList lines;
        for (const QVariant& m : controller().messages()) {
            const QVariantMap map = m.toMap();
            lines << QStringLiteral("%1 | %2 | %3")
                         .arg(map.value("role").toString(), map.value("title").toString(),
                              map.value("body").toString().left(120));
        }
        lines << QStringLiteral("loopActive=%1 busy=%2 step=%3 toast=%4 composer=%5")
                     .arg(controller().loopActive())
                     .arg(controller().busy())
                     .arg(controller().loopStep())
                     .arg(controller().lastToast(), composerText());
        lines << QStringLiteral("thinking=%1 content=%2 steps=%3 plan=%4")
                     .arg(controller().streamingThinking(), controller().streamingContent())
                     .arg(controller().liveLoopSteps().size())
                     .arg(controller().agentPlan().size());
        return lines.join('\n').toStdString();
    }
    // Where the ink of each line of a text item ends, in the item's own pixels, read from the
    // window's picture: what the designer sees of a cut text, its ellipsis included.
    QList<int> lineInkEnds(const QQuickItem* item) const {
        const QImage picture = ui_->window()->grabWindow();
        const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                               .toAlignedRect()
                               .intersected(QRect(QPoint(0, 0), picture.deviceIndependentSize().toSize()));
        QList<int> ends;
        int end = -1;
        for (int y = area.top(); y <= area.bottom() + 1; ++y) {
            int right = -1;
            for (int x = area.left(); y <= area.bottom() && x <= area.right(); ++x)
                if (qRed(picture.pixel(nearestDevicePixel(picture, QPointF(x, y)))) < 200) right = x;
            if (right >= 0) {
                end = std::max(end, right - area.left());
            } else if (end >= 0) {
                ends << end;
                end = -1;
            }
        }
        return ends;
    }
    void shot(const QString& name) const {
        EXPECT_FALSE(ui_->screenshot(name).isEmpty()) << name.toStdString();
    }

    // The feed row of the message at `index` of the thread (execution records counted), once
    // the feed has made it. The feed makes only the rows on screen, so it is first scrolled until
    // that row shows.
    QQuickItem* feedRow(int index) const {
        constexpr int kContain = 4; // ListView.Contain
        ChatFeedModel* feed = ui_->controller().feedModel();
        QQuickItem* list = ui_->item(QStringLiteral("chatList"));
        const int fields = feed->roleNames().key("fields");
        for (int r = 0; list && r < feed->rowCount(); ++r) {
            if (feed->data(feed->index(r), fields).value<ChatFeedRow>().origIndex == index)
                QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, r), Q_ARG(int, kContain));
        }
        QQuickItem* found = nullptr;
        MainWindowDriver::waitFor([&] {
            for (QObject* o : ui_->objects(QStringLiteral("msgDelegate"))) {
                auto* row = qobject_cast<QQuickItem*>(o);
                if (MainWindowDriver::shown(row) && row->property("origIndex").toInt() == index) {
                    found = row;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // The shown items of that name inside one feed row, in tree order.
    QList<QQuickItem*> inRow(QQuickItem* row, const QString& objectName) const {
        QList<QQuickItem*> out;
        for (QObject* o : ui_->objects(objectName)) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (row && MainWindowDriver::shown(item) && row->isAncestorOf(item)) out.append(item);
        }
        return out;
    }
    QQuickItem* firstInRow(QQuickItem* row, const QString& objectName) const {
        const QList<QQuickItem*> items = inRow(row, objectName);
        return items.isEmpty() ? nullptr : items.first();
    }
    // Appends a message to the shown thread and returns its row.
    QQuickItem* append(const QVariantMap& message) {
        controller().appendThreadMessage(message, QStringLiteral("__active__"));
        return feedRow(static_cast<int>(controller().messages().size()) - 1);
    }
    static qreal sceneY(const QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); }
};

// Typing a two-line prompt: Shift+Enter breaks the line, Enter sends; the prompt shows as the
// designer's bubble and the model's answer arrives as a card; Up recalls the prompt.
TEST_F(ChatViewsTest, EnterSendsThePromptAndTheReplyArrivesInTheFeed) {
    ASSERT_TRUE(startCloud(modelScript({rule(match(1), answer("已把刀线外扩 3mm。"))}, answer("好的。"))));
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());
    EXPECT_TRUE(ui().shown("chatHero"));
    shot("chat-empty-hero");

    ASSERT_TRUE(focusComposer());
    ui().type("outline");
    ui().key(Qt::Key_Return, Qt::ShiftModifier);
    ui().type("外扩 3mm");
    EXPECT_EQ(composerText(), QStringLiteral("outline\n外扩 3mm"));
    EXPECT_TRUE(ui().property("sendBtn", "enabled").toBool());
    EXPECT_TRUE(controller().messages().isEmpty()) << "Shift+Enter sends nothing";
    shot("chat-composer-two-lines");

    ui().key(Qt::Key_Return);
    ASSERT_TRUE(waitText("msgBodyEdit", "已把刀线外扩"));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_TRUE(composerText().isEmpty());
    const QVariantList messages = controller().messages();
    ASSERT_GE(messages.size(), 2);
    EXPECT_EQ(messages.first().toMap().value("role"), "user");
    EXPECT_EQ(messages.first().toMap().value("body"), QStringLiteral("outline\n外扩 3mm"));
    QQuickItem* bubbleText = shownText("userBodyEdit", QStringLiteral("外扩 3mm"));
    ASSERT_NE(bubbleText, nullptr);
    EXPECT_EQ(bubbleText->property("lineCount").toInt(), 2)
        << "the bubble fits its widest line, not its longest";
    EXPECT_FALSE(ui().shown("chatHero"));
    shot("chat-feed-reply");

    // Up on the empty composer brings back the sent prompt; Down past the newest empties it.
    ui().key(Qt::Key_Up);
    EXPECT_EQ(composerText(), QStringLiteral("outline\n外扩 3mm"));
    ui().key(Qt::Key_Down);
    EXPECT_TRUE(composerText().isEmpty());

    // Enter on a blank composer sends nothing and Ctrl+Enter sends like Enter.
    const qsizetype before = controller().messages().size();
    ui().key(Qt::Key_Return);
    EXPECT_EQ(controller().messages().size(), before);
    ui().type("again");
    ui().key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(controller().messages().size(), before + 1);
    EXPECT_TRUE(composerText().isEmpty());
    ASSERT_TRUE(waitForRunEnd());
}

// The recall walks the conversation's prompts and then those sent from the composer: two
// prompts A and B give A, B, A, B, the first Up showing the newest; an edit leaves the walk.
TEST_F(ChatViewsTest, UpAndDownWalkThePromptsOfTheConversationThenThoseSent) {
    ASSERT_TRUE(startCloud(modelScript({}, answer("好的。"))));
    ASSERT_TRUE(openChat());
    ASSERT_TRUE(focusComposer());
    for (const char* prompt : {"alpha", "beta"}) {
        ui().type(QString::fromLatin1(prompt));
        ui().key(Qt::Key_Return);
        ASSERT_TRUE(waitForRunEnd());
    }
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("userBubble") == 2; }));
    const QString walk[] = {"beta", "alpha", "beta", "alpha", "alpha"};
    for (const QString& expected : walk) {
        ui().key(Qt::Key_Up);
        EXPECT_EQ(composerText(), expected);
    }
    ui().key(Qt::Key_Down);
    EXPECT_EQ(composerText(), QStringLiteral("beta"));
    shot("chat-composer-recalled");
    // An edited recall is the designer's own text: Up in it recalls nothing.
    ui().type("!");
    ui().key(Qt::Key_Up);
    EXPECT_EQ(composerText(), QStringLiteral("beta!"));
}

// Ctrl+V with an image on the clipboard puts it on the composer's strip instead of text; the
// strip's remove button drops it; sent, it rides with the prompt and shows in the bubble.
TEST_F(ChatViewsTest, APastedImageRidesWithThePromptAndCanBeRemoved) {
    ASSERT_TRUE(startCloud(modelScript({}, answer("已按参考图配色。"))));
    ASSERT_TRUE(openChat());
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(37, 99, 235));
    QGuiApplication::clipboard()->setImage(picture);

    ASSERT_TRUE(focusComposer());
    ui().key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(ui().waitShown("pastedImageStrip"));
    EXPECT_TRUE(composerText().isEmpty()) << "the image is not pasted as text";
    ASSERT_TRUE(ui().click("removeImageBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !ui().shown("pastedImageStrip"); }));
    EXPECT_TRUE(controller().pastedImageDataUrl().isEmpty());

    ASSERT_TRUE(focusComposer());
    ui().key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(ui().waitShown("pastedImageStrip"));
    ui().type("match colours");
    shot("chat-composer-pasted-image");
    ui().key(Qt::Key_Return);
    ASSERT_TRUE(waitText("msgBodyEdit", QStringLiteral("已按参考图配色"))) << describe();
    ASSERT_TRUE(waitForRunEnd());
    const QVariantMap sent = controller().messages().first().toMap();
    EXPECT_TRUE(sent.value("image").toString().startsWith(QStringLiteral("data:image/")));
    EXPECT_TRUE(sent.value("body").toString().endsWith(QStringLiteral("[已附带 1 张剪贴板参考图]")));
    EXPECT_FALSE(ui().shown("pastedImageStrip")) << "sending drops the image from the composer";
    QQuickItem* bubble = shown("userBubble");
    ASSERT_NE(bubble, nullptr);
    EXPECT_GE(bubble->width(), 192);
    // Recalled, the prompt comes back without its attachment note.
    ASSERT_TRUE(focusComposer());
    ui().key(Qt::Key_Up);
    EXPECT_EQ(composerText(), QStringLiteral("match colours"));
    shot("chat-feed-image-bubble");
}

// The strip's "新对话" starts a blank chat with the composer focused; in a capsule thread the
// back button returns to the free chat.
TEST_F(ChatViewsTest, TheThreadStripStartsANewChatAndLeavesACapsuleThread) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "第一件事"}}, "__active__");
    const QString first = controller().activeFreeChatId();
    ASSERT_TRUE(ui().click("newChatBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return controller().activeFreeChatId() != first; }));
    ASSERT_TRUE(ui().waitShown("chatHero"));
    EXPECT_TRUE(ui().item("promptEdit")->hasActiveFocus());
    EXPECT_EQ(text("threadTitleLbl"), QStringLiteral("新对话"));
    controller().clearToast();

    const QString capsule = controller().createBlankCapsuleThread(QStringLiteral("标尺胶囊"));
    ASSERT_FALSE(capsule.isEmpty());
    ASSERT_TRUE(waitText("threadTitleLbl", QStringLiteral("胶囊 · 标尺胶囊 v1")));
    EXPECT_FALSE(ui().shown("newChatBtn"));
    EXPECT_EQ(text("heroTitle"), QStringLiteral("持续迭代「标尺胶囊」"));
    EXPECT_TRUE(ui().shown("runCurrentCapBtn"));
    shot("chat-capsule-thread-strip");
    // The toast of the new thread lies over the strip, as toasts do; the designer closes it.
    ASSERT_TRUE(ui().click("toastCloseBtn"));
    ASSERT_TRUE(ui().click("exitThreadBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return controller().activeThreadCapsuleId().isEmpty(); }));
    ASSERT_TRUE(ui().waitShown("newChatBtn"));
    EXPECT_EQ(text("heroTitle"), QStringLiteral("需要处理什么？"));
}

// While the agent works the banner above the composer shows the step, the plan, the tools run
// so far, the reasoning and the answer as they stream; the stop button ends the run and the
// banner goes at once.
TEST_F(ChatViewsTest, TheLiveBannerFollowsTheRunAndTheStopButtonEndsIt) {
    const QJsonObject plan{{"steps", QJsonArray{QJsonObject{{"title", "读取文档结构"}, {"status", "done"}},
                                                QJsonObject{{"title", "外扩刀线"}, {"status", "in_progress"}},
                                                QJsonObject{{"title", "核对结果"}}}}};
    ASSERT_TRUE(openChatOnAPlannedStalledRun(plan, QStringLiteral("先确认刀线所在图层，\n再按 3mm 外扩。")));
    TeskController& c = controller();
    EXPECT_FALSE(ui().shown("liveLoopBanner"));

    ASSERT_TRUE(typePromptUntilTheAnswerStreams("外扩 3mm 刀线")) << describe();
    ASSERT_TRUE(c.loopActive());
    EXPECT_TRUE(ui().shown("liveLoopBanner"));
    EXPECT_EQ(text("loopStepLbl"), QStringLiteral("处理中 · 第 2/%1 步").arg(c.loopMaxSteps()));
    ASSERT_EQ(count("planTitle"), 3);
    EXPECT_EQ(text("planTitle", 1), QStringLiteral("外扩刀线"));
    EXPECT_TRUE(shown("planTitle", 1)->property("font").value<QFont>().bold());
    EXPECT_EQ(count("planPendingMark"), 1);
    EXPECT_GE(count("loopStepRow"), 1);
    EXPECT_EQ(text("streamReplyLbl"), QStringLiteral("正在外扩刀线"));
    // Collapsed, the reasoning reads as one line; a click on its header opens it.
    EXPECT_EQ(text("thinkingHeaderLbl"), QStringLiteral("思考中：先确认刀线所在图层， 再按 3mm 外扩。"));
    EXPECT_FALSE(ui().shown("thinkingBody"));
    ASSERT_TRUE(ui().click("thinkingHeader"));
    ASSERT_TRUE(ui().waitShown("thinkingBody"));
    EXPECT_EQ(text("thinkingHeaderLbl"), QStringLiteral("思考过程"));
    // The stop button stands where the send button was; the busy hint replaces the account chip.
    EXPECT_TRUE(ui().shown("stopLoopBtn"));
    EXPECT_FALSE(ui().shown("sendBtn"));
    EXPECT_TRUE(ui().shown("busyIndicator"));
    EXPECT_FALSE(ui().shown("modelPillBtn"));
    shot("chat-live-banner");

    ASSERT_TRUE(ui().click("stopLoopBtn"));
    EXPECT_FALSE(c.loopActive());
    EXPECT_FALSE(ui().shown("liveLoopBanner")) << "hidden at once";
    EXPECT_TRUE(ui().shown("sendBtn"));
    EXPECT_FALSE(ui().shown("stopLoopBtn"));
    shot("chat-after-stop");
}

// Names and the agent's texts are outside text: a title, a plan step or the model's reasoning
// that holds angle brackets or an entity reads as written, never as markup laid out (a "<br>"
// breaking the line, "&lt;" turning into "<", an image tag fetching its source).
TEST_F(ChatViewsTest, NamesAndAgentTextsWithMarkupReadAsWritten) {
    const QString planTitle = QStringLiteral("<b>外扩</b> 3mm<br>刀线 &lt;图层&gt;");
    const QJsonObject plan{
        {"steps", QJsonArray{QJsonObject{{"title", planTitle}, {"status", "in_progress"}}}}};
    ASSERT_TRUE(openChatOnAPlannedStalledRun(plan, QStringLiteral("<i>先</i>确认 &amp; 外扩")));
    TeskController& c = controller();
    const QString chatTitle = QStringLiteral("<u>甲</u><br>乙 &amp; 丙");
    c.createNewFreeChat(chatTitle);
    ASSERT_TRUE(typePromptUntilTheAnswerStreams("outline")) << describe();

    const auto asWritten = [&](const char* objectName, const QString& expected) {
        QQuickItem* item = shown(QString::fromLatin1(objectName));
        if (item == nullptr) return ::testing::AssertionFailure() << objectName << " not shown";
        if (item->property("text").toString() != expected)
            return ::testing::AssertionFailure()
                   << objectName << " reads " << item->property("text").toString().toStdString();
        if (item->property("textFormat").toInt() != Qt::PlainText)
            return ::testing::AssertionFailure() << objectName << " lays its text out as markup";
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(asWritten("planTitle", planTitle));
    EXPECT_TRUE(asWritten("thinkingHeaderLbl", QStringLiteral("思考中：<i>先</i>确认 &amp; 外扩")));
    QQuickItem* step = shown("loopStepName");
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(asWritten("loopStepName", step->property("text").toString()));
    EXPECT_TRUE(asWritten("loopStepSummary", shown("loopStepSummary")->property("text").toString()));
    EXPECT_TRUE(asWritten("threadTitleLbl", chatTitle));
    // The busy hint names the script being run, as its title was written.
    const QString hint = c.property("busyHint").toString();
    EXPECT_TRUE(asWritten("busyHintLabel", hint.isEmpty() ? QStringLiteral("处理中...") : hint));
    ASSERT_TRUE(ui().click("stopLoopBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c.busy(); }));

    ASSERT_TRUE(ui().click("clearChatBtn"));
    ASSERT_TRUE(waitOpen("clearChatConfirmPopup"));
    EXPECT_TRUE(asWritten("clearChatExplanation",
                          QStringLiteral("将清空「") + chatTitle +
                              QStringLiteral("」中的所有聊天内容，后续提问不再携带旧上下文。")));
    ASSERT_TRUE(ui().click("confirmClearBtn"));
    ASSERT_TRUE(waitClosed("clearChatConfirmPopup"));
    ASSERT_TRUE(ui().waitShown("globalToastLbl"));
    EXPECT_TRUE(asWritten("globalToastLbl", c.lastToast()));

    // In the feed: a resolved ask's title and answer, a tool trace's step names and summaries.
    c.appendThreadMessage({{"role", "assistant"},
                           {"title", "<b>选哪个</b>"},
                           {"isAskCard", true},
                           {"resolved", true},
                           {"customReplyText", "<br>外扩 &lt;3mm&gt;"},
                           {"options", QVariantList{QVariantMap{{"label", "甲"}}}}},
                          "__active__");
    c.appendThreadMessage(
        {{"role", "assistant"},
         {"loopSteps", QVariantList{QVariantMap{
                           {"label", "<i>查</i>"}, {"summary", "<u>A</u> &amp; B"}, {"status", "done"}}}}},
        "__active__");
    ASSERT_TRUE(ui().waitShown("resolvedAskBar"));
    EXPECT_TRUE(asWritten("resolvedTitle", QStringLiteral("<b>选哪个</b>")));
    EXPECT_TRUE(asWritten("resolvedAnswer", QStringLiteral("·  <br>外扩 &lt;3mm&gt;")));
    ASSERT_TRUE(ui().click("toggleTraceBtn"));
    ASSERT_TRUE(ui().waitShown("stepName"));
    EXPECT_TRUE(asWritten("stepName", QStringLiteral("<i>查</i>")));
    EXPECT_TRUE(asWritten("stepSummary", QStringLiteral("<u>A</u> &amp; B")));

    const QString capsuleName = QStringLiteral("<b>标尺</b>&lt;v2&gt;");
    ASSERT_FALSE(c.createBlankCapsuleThread(capsuleName).isEmpty());
    ASSERT_TRUE(waitText("threadTitleLbl", QStringLiteral("胶囊 · ")));
    EXPECT_TRUE(asWritten("threadTitleLbl", QStringLiteral("胶囊 · ") + capsuleName + QStringLiteral(" v1")));
    EXPECT_TRUE(asWritten("heroTitle", QStringLiteral("持续迭代「") + capsuleName + QStringLiteral("」")));
}

// A multiple-choice ask card from the agent's ask tool: ticks in the order clicked, the count
// on the confirm button, the answer recorded on the card, which then folds into its summary
// bar while the answer goes on to the model as the next prompt.
TEST_F(ChatViewsTest, AMultipleChoiceAskCardIsAnsweredFromTheFeed) {
    const QJsonObject ask{
        {"askKind", "choice"},
        {"title", "请选择要处理的对象"},
        {"multiSelect", true},
        {"options", QJsonArray{QJsonObject{{"label", "外框"}, {"description", "最外层矩形"}},
                               QJsonObject{{"label", "内框"}},
                               QJsonObject{{"label", "刀线"}, {"description", "专色 CutContour"}}}}};
    ASSERT_TRUE(startCloud(
        modelScript({rule(match(1, {{"user", "处理哪些"}}), callTools({toolCall("ask_user", ask)}))},
                    answer("收到，按所选处理。"))));
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());

    ASSERT_TRUE(focusComposer());
    ui().type("处理哪些对象？");
    EXPECT_EQ(composerText(), QStringLiteral("处理哪些对象？"));
    ui().key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("optCard") == 3; }, 30000)) << describe();
    ASSERT_TRUE(waitForRunEnd());
    const int cardIndex = messageWith("isAskCard");
    ASSERT_GE(cardIndex, 0);
    EXPECT_EQ(text("cardTitle"), QStringLiteral("请选择要处理的对象"));
    EXPECT_EQ(text("askHint"), QStringLiteral("可多选，勾选后点击确认"));
    EXPECT_FALSE(ui().property("multiConfirmBtn", "enabled").toBool());

    ASSERT_TRUE(ui().click(shown("optCard", 2)));
    ASSERT_TRUE(ui().click(shown("optCard", 0)));
    QQuickItem* confirm = shown("multiConfirmBtn");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->property("enabled").toBool());
    EXPECT_EQ(caption(confirm), QStringLiteral("确认选择 (2)"));
    EXPECT_EQ(count("optStateTag"), 2);
    shot("chat-ask-multi-ticked");

    ASSERT_TRUE(ui().click(confirm));
    ASSERT_TRUE(ui().waitShown("resolvedAskBar"));
    const QVariantMap card = controller().messages().at(cardIndex).toMap();
    EXPECT_TRUE(card.value("resolved").toBool());
    EXPECT_EQ(card.value("selectedOptionIndices").toList(), (QVariantList{2, 0}));
    EXPECT_EQ(text("resolvedAnswer"), QStringLiteral("·  刀线 · 外框"));
    EXPECT_EQ(count("optCard"), 0);
    // The answer went on as the next prompt, and its reply arrives below the card.
    ASSERT_TRUE(waitText("msgBodyEdit", "收到，按所选处理"));
    ASSERT_TRUE(waitForRunEnd());

    // Expanded for reading, the rows are locked: the chosen ones read "已选".
    ASSERT_TRUE(ui().click("resolvedAskBar"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("optCard") == 3; }));
    EXPECT_EQ(count("multiConfirmBtn"), 0);
    EXPECT_EQ(count("optStateTag"), 2);
    shot("chat-ask-resolved-expanded");
}

// A click on an option answers the model that asked, whatever the option says: words that, typed
// into the composer, start a local demonstration are the model's own words here.
TEST_F(ChatViewsTest, AnAskCardsAnswerGoesToTheModelEvenInTheWordsOfADemonstration) {
    const QStringList labels{QStringLiteral("分批处理，避免卡死"), QStringLiteral("先演示范围确认"),
                             QStringLiteral("照演示参数胶囊的做法"), QStringLiteral("演示循环逐个处理")};
    QJsonArray options;
    for (const QString& label : labels)
        options.append(QJsonObject{{"label", label}});
    const QJsonObject ask{{"askKind", "choice"}, {"title", "文档较大，如何处理？"}, {"options", options}};
    ASSERT_TRUE(startCloud(
        modelScript({rule(match(1, {{"user", "处理哪些"}}), callTools({toolCall("ask_user", ask)}))},
                    answer("收到，按所选处理。"))));
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());

    for (qsizetype n = 0; n < labels.size(); ++n) {
        SCOPED_TRACE(labels.at(n).toStdString());
        ASSERT_TRUE(focusComposer());
        ui().type("处理哪些对象？");
        ui().key(Qt::Key_Return);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("optCard") == int(labels.size()); }, 30000))
            << describe();
        ASSERT_TRUE(waitForRunEnd());
        const qsizetype asked = modelRequests().size();
        const int before = int(controller().messages().size());

        ASSERT_TRUE(ui().click(shown("optCard", int(n))));
        ASSERT_TRUE(ui().waitShown("resolvedAskBar"));
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return modelRequests().size() > asked; }, 30000))
            << "the answer never reached the model; messages: " << describe();
        ASSERT_TRUE(waitForRunEnd());
        const QString sent = QString::fromUtf8(QJsonDocument(modelRequests().at(asked)).toJson());
        EXPECT_TRUE(sent.contains(labels.at(n)));
        // The answer and the model's reply follow the card, and nothing else does.
        const QVariantList messages = controller().messages();
        ASSERT_EQ(messages.size(), before + 2);
        EXPECT_EQ(messages.at(before).toMap().value("role").toString(), QStringLiteral("user"));
        EXPECT_EQ(messages.last().toMap().value("body").toString(), QStringLiteral("收到，按所选处理。"));
    }
}

// A single-choice card with a free-text field: "发送" waits for text, "取消" ends the card.
TEST_F(ChatViewsTest, ASingleChoiceAskCardTakesTextOrIsCancelled) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "缩放多少？"}}, "__active__");
    controller().appendThreadMessage({{"role", "assistant"},
                                      {"title", "缩放比例"},
                                      {"isAskCard", true},
                                      {"askKind", "choice"},
                                      {"allowCustomInput", true},
                                      {"options", QVariantList{option("1.5 倍"), option("2 倍")}}},
                                     "__active__");
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("optCard") == 2; }));
    EXPECT_FALSE(ui().shown("askHint"));
    EXPECT_FALSE(ui().shown("multiConfirmBtn"));
    EXPECT_FALSE(ui().property("customSendBtn", "enabled").toBool());
    ASSERT_TRUE(ui().click("customAskInput"));
    ui().type("   ");
    EXPECT_FALSE(ui().property("customSendBtn", "enabled").toBool());
    ui().type("3");
    EXPECT_TRUE(ui().property("customSendBtn", "enabled").toBool());
    shot("chat-ask-single-custom");

    ASSERT_TRUE(ui().click("cancelAskBtn"));
    ASSERT_TRUE(ui().waitShown("resolvedAskBar"));
    const QVariantMap card = controller().messages().at(1).toMap();
    EXPECT_TRUE(card.value("cancelled").toBool());
    EXPECT_EQ(text("resolvedAnswer"), QStringLiteral("·  已取消"));
    // The short answer still fills the row: the chevron sits at the bar's right end, inside its
    // 10 px padding, and the answer reaches to 7 px before it.
    QQuickItem* bar = shown("resolvedAskBar");
    QQuickItem* chevron = shown("resolvedChevron");
    QQuickItem* answerText = shown("resolvedAnswer");
    ASSERT_TRUE(bar && chevron && answerText);
    const QRectF chevronAt = chevron->mapRectToItem(bar, QRectF(0, 0, chevron->width(), chevron->height()));
    const QRectF answerAt =
        answerText->mapRectToItem(bar, QRectF(0, 0, answerText->width(), answerText->height()));
    EXPECT_EQ(qRound(chevronAt.right()), qRound(bar->width()) - 10);
    EXPECT_EQ(qRound(answerAt.right()), qRound(chevronAt.left()) - 7);
    EXPECT_EQ(controller().messages().size(), 2) << "a cancel sends nothing";
}

// A canvas card: hovering an option that points at the canvas marks it "画布定位中"; an option
// whose target has no bounds is no target and hovering it marks nothing.
TEST_F(ChatViewsTest, HoveringACanvasOptionMarksItAsLocated) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage(
        {{"role", "assistant"},
         {"title", "选哪个框？"},
         {"isAskCard", true},
         {"askKind", "canvas_target"},
         {"options",
          QVariantList{QVariantMap{{"label", "最外侧刀线框"},
                                   {"accentColor", "#E11D48"},
                                   {"target", QVariantMap{{"boundsMm", QVariantMap{{"leftMm", 0},
                                                                                   {"topMm", 100},
                                                                                   {"rightMm", 100},
                                                                                   {"bottomMm", 0}}}}}},
                       QVariantMap{{"label", "按名称"},
                                   {"target", QVariantMap{{"layer", "DieCut"}, {"name", "框"}}}}}}},
        "__active__");
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("optCard") == 2; }));
    EXPECT_EQ(text("askHint"), QStringLiteral("悬停可在画布高亮对应对象"));
    EXPECT_EQ(count("optStateTag"), 0);
    ASSERT_TRUE(ui().hover(shown("optCard", 0)));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("optStateTag") == 1; }));
    EXPECT_EQ(text("optStateTag"), QStringLiteral("画布定位中"));
    shot("chat-ask-canvas-hover");
    ASSERT_TRUE(ui().hover(shown("optCard", 1)));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("optStateTag") == 0; }));
}

// The thread switcher lists the free chats; a click on another one shows it and closes; a
// name is changed in place; a blank new capsule name becomes the default one.
TEST_F(ChatViewsTest, TheThreadSwitcherSwitchesRenamesAndCreates) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "第一件事"}}, "__active__");
    const QString first = controller().property("activeFreeChatId").toString();
    controller().createNewFreeChat(QStringLiteral("第二个对话"));
    const QString second = controller().property("activeFreeChatId").toString();
    ASSERT_NE(first, second);
    EXPECT_EQ(text("threadTitleLbl"), QStringLiteral("第二个对话"));

    ASSERT_TRUE(ui().click("threadSwitchBtn"));
    ASSERT_TRUE(waitOpen("threadSwitcherPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("freeChatRow") == 2; }));
    EXPECT_EQ(caption(shown("sectionTab0")), QStringLiteral("自由对话 (2)"));
    shot("chat-thread-switcher");

    // Rename the current chat in place: the editor opens with its name selected.
    QQuickItem* current = nullptr;
    QQuickItem* other = nullptr;
    for (QObject* o : ui().objects("freeChatRow")) {
        auto* row = qobject_cast<QQuickItem*>(o);
        if (!MainWindowDriver::shown(row)) continue;
        (row->property("isCurrent").toBool() ? current : other) = row;
    }
    ASSERT_TRUE(current && other);
    ASSERT_TRUE(ui().click("renameChatBtn"));
    QQuickItem* field = ui().waitShown("renameField");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasActiveFocus());
    ui().type("刀线");
    ui().key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !ui().shown("renameField"); }));
    EXPECT_TRUE(popupOpen("threadSwitcherPopup"));
    EXPECT_TRUE(shownText("freeChatTitle", QStringLiteral("刀线")) != nullptr);

    // A third chat, deleted from its row at once: the dialog stays open with two rows.
    controller().createNewFreeChat(QStringLiteral("临时对话"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("freeChatRow") == 3; }));
    ASSERT_TRUE(ui().click(shownText("freeChatTitle", QStringLiteral("临时对话"))));
    ASSERT_TRUE(waitClosed("threadSwitcherPopup"));
    ASSERT_TRUE(ui().click("threadSwitchBtn"));
    ASSERT_TRUE(waitOpen("threadSwitcherPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("freeChatRow") == 3; }));
    QQuickItem* doomed = nullptr;
    for (QObject* o : ui().objects("freeChatRow")) {
        auto* row = qobject_cast<QQuickItem*>(o);
        if (MainWindowDriver::shown(row) && row->property("isCurrent").toBool()) doomed = row;
    }
    ASSERT_NE(doomed, nullptr);
    QQuickItem* doomedDelete = nullptr;
    for (QObject* o : ui().objects("deleteChatBtn")) {
        auto* button = qobject_cast<QQuickItem*>(o);
        if (MainWindowDriver::shown(button) && doomed->isAncestorOf(button)) doomedDelete = button;
    }
    ASSERT_TRUE(ui().click(doomedDelete));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("freeChatRow") == 2; }));
    EXPECT_TRUE(popupOpen("threadSwitcherPopup"));
    EXPECT_EQ(shownText("freeChatTitle", QStringLiteral("临时对话")), nullptr);

    // A click on the other row switches to it and closes the dialog.
    other = nullptr;
    for (QObject* o : ui().objects("freeChatRow")) {
        auto* row = qobject_cast<QQuickItem*>(o);
        if (MainWindowDriver::shown(row) && row->property("sid").toString() == first) other = row;
    }
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->property("isCurrent").toBool());
    ASSERT_TRUE(ui().click(other));
    ASSERT_TRUE(waitClosed("threadSwitcherPopup"));
    EXPECT_EQ(controller().property("activeFreeChatId").toString(), first);
    ASSERT_TRUE(waitText("userBodyEdit", QStringLiteral("第一件事")));

    // The capsule section: Enter on a blank name creates "自定义新插件" and opens its thread.
    ASSERT_TRUE(ui().click("threadSwitchBtn"));
    ASSERT_TRUE(waitOpen("threadSwitcherPopup"));
    ASSERT_TRUE(ui().click("sectionTab1"));
    ASSERT_TRUE(ui().click("newCapsuleField"));
    ui().type("  ");
    ui().key(Qt::Key_Return);
    ASSERT_TRUE(waitClosed("threadSwitcherPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !controller().activeThreadCapsuleId().isEmpty(); }));
    EXPECT_EQ(controller().activeThreadCapsule().value("displayName").toString(),
              QStringLiteral("自定义新插件"));
    ASSERT_TRUE(waitText("threadTitleLbl", QStringLiteral("胶囊 · 自定义新插件 v1")));
    shot("chat-capsule-thread");

    // Opened inside a capsule thread, the dialog starts on the capsules with that one current;
    // a free chat row leads back to the free chat.
    controller().clearToast();
    ASSERT_TRUE(ui().click("threadSwitchBtn"));
    ASSERT_TRUE(waitOpen("threadSwitcherPopup"));
    EXPECT_EQ(ui().property("threadSwitcherPopup", "activeSection").toInt(), 1);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("capsuleThreadRow") >= 1; }));
    int currentCapsules = 0;
    for (QObject* o : ui().objects("capsuleThreadRow")) {
        auto* row = qobject_cast<QQuickItem*>(o);
        if (MainWindowDriver::shown(row) && row->property("isCurrent").toBool()) ++currentCapsules;
    }
    EXPECT_EQ(currentCapsules, 1);
    shot("chat-thread-switcher-capsules");
    ASSERT_TRUE(ui().click("sectionTab0"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("freeChatRow") == 2; }));
    for (QObject* o : ui().objects("freeChatRow")) {
        auto* row = qobject_cast<QQuickItem*>(o);
        if (MainWindowDriver::shown(row)) {
            EXPECT_FALSE(row->property("isCurrent").toBool());
        }
    }
    ASSERT_TRUE(ui().click(shown("freeChatRow")));
    ASSERT_TRUE(waitClosed("threadSwitcherPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return controller().activeThreadCapsuleId().isEmpty(); }));
}

// A free chat whose file was cut off while a capsule thread was shown: every way back to it
// keeps the cut file aside and says so, instead of showing an empty chat without a word.
TEST_F(ChatViewsTest, LeavingACapsuleThreadForACutOffFreeChatTellsWhereItWasKept) {
    ASSERT_TRUE(openChat());
    struct Way {
        const char* name;
        std::function<bool()> leave;
    };
    const Way ways[] = {
        {"退出按钮", [&] { return ui().click("exitThreadBtn"); }},
        {"已不在的对话",
         [&] {
             controller().openFreeChatSession(QStringLiteral("free-gone"));
             return true;
         }},
        {"不指定胶囊",
         [&] {
             controller().openCapsuleThread(QString());
             return true;
         }},
    };
    QStringList seen;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        controller().appendThreadMessage({{"role", "user"}, {"body", "第一件事"}}, "__active__");
        const QString freeId = controller().property("activeFreeChatId").toString();
        const QString capsule = QStringLiteral("刀线胶囊") + QString::fromUtf8(way.name);
        ASSERT_FALSE(controller().createBlankCapsuleThread(capsule).isEmpty());
        ASSERT_TRUE(waitText("threadTitleLbl", capsule));

        const QString path = dataPath("shelf/free_chats/" + freeId + ".json");
        const QByteArray whole = readFile(path);
        ASSERT_GT(whole.size(), 20);
        const QByteArray cut = whole.left(whole.size() / 2);
        writeFile(path, cut);

        controller().clearToast();
        ASSERT_TRUE(way.leave());
        ASSERT_TRUE(
            MainWindowDriver::waitFor([&] { return controller().activeThreadCapsuleId().isEmpty(); }));
        EXPECT_EQ(controller().property("activeFreeChatId").toString(), freeId);
        QStringList aside =
            QDir(dataPath("shelf/free_chats")).entryList({freeId + ".json.corrupt-*"}, QDir::Files);
        for (const QString& old : seen)
            aside.removeAll(old);
        ASSERT_EQ(aside.size(), 1);
        seen << aside;
        EXPECT_EQ(readFile(dataPath("shelf/free_chats/" + aside.first())), cut);
        EXPECT_TRUE(controller().lastToast().contains(QStringLiteral("已损坏")) &&
                    controller().lastToast().contains(aside.first()))
            << controller().lastToast().toStdString();
        EXPECT_TRUE(waitText("globalToastLbl", aside.first()));
    }
}

// Emoji are two units each: a title cut to its length must keep or drop one whole, never show
// or store half of it.
TEST_F(ChatViewsTest, ThreadTitlesCutBeforeAnEmojiRatherThanThroughIt) {
    const auto brokenHalf = [](const QString& s) {
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s.at(i).isHighSurrogate() && (i + 1 == s.size() || !s.at(i + 1).isLowSurrogate()))
                return true;
            if (s.at(i).isLowSurrogate() && (i == 0 || !s.at(i - 1).isHighSurrogate())) return true;
        }
        return false;
    };
    const QString emoji = QStringLiteral("🎨");
    ASSERT_TRUE(openChat());

    // The first prompt names the chat by itself: its 17th unit is the emoji's first half.
    controller().appendThreadMessage(
        {{"role", "user"}, {"body", QString(16, QChar(0x56fe)) + emoji + QStringLiteral("再画一个")}},
        "__active__");
    const QString autoTitle = controller().property("activeFreeChatTitle").toString();
    EXPECT_FALSE(brokenHalf(autoTitle)) << autoTitle.toStdString();
    EXPECT_EQ(autoTitle, QString(16, QChar(0x56fe)) + QChar(0x2026));
    ASSERT_TRUE(waitText("threadTitleLbl", autoTitle));

    struct Case {
        QString typed;
        QString title;
        QString toastName;
    };
    const QString knife(39, QChar(0x5200));
    const QString line19(19, QChar(0x7ebf));
    const Case cases[] = {
        // The 40-unit cut falls inside the emoji: the title stops before it.
        {knife + emoji + QStringLiteral("尾巴"), knife, QString(20, QChar(0x5200))},
        // The emoji sits whole in the title, but the toast's 20-unit cut falls inside it.
        {line19 + emoji + line19 + QStringLiteral("末尾"), line19 + emoji + line19, line19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_TRUE(ui().click("threadSwitchBtn"));
        ASSERT_TRUE(waitOpen("threadSwitcherPopup"));
        ASSERT_TRUE(ui().click("renameChatBtn"));
        QQuickItem* field = ui().waitShown("renameField");
        ASSERT_NE(field, nullptr);
        // The name is selected on opening: the committed text replaces it.
        ui().compose(QString(), c.typed);
        ASSERT_EQ(field->property("text").toString(), c.typed);
        ui().key(Qt::Key_Return);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !ui().shown("renameField"); }));
        const QString stored = controller().property("activeFreeChatTitle").toString();
        EXPECT_FALSE(brokenHalf(stored)) << stored.toStdString();
        EXPECT_EQ(stored, c.title);
        EXPECT_NE(shownText("freeChatTitle", c.title), nullptr);
        const QString toast = controller().lastToast();
        EXPECT_FALSE(brokenHalf(toast)) << toast.toStdString();
        EXPECT_EQ(toast, QStringLiteral("已重命名对话为「%1」").arg(c.toastName));
        ui().key(Qt::Key_Escape);
        ASSERT_TRUE(waitClosed("threadSwitcherPopup"));
        ASSERT_TRUE(waitText("threadTitleLbl", c.title));
    }
}

// Clearing the chat asks first: Escape keeps everything, "确认清空" empties the thread and the
// prompt recall; the switcher's clear button leads to the same confirmation.
TEST_F(ChatViewsTest, ClearingTheChatGoesThroughItsConfirmation) {
    ASSERT_TRUE(startCloud(modelScript({}, answer("好的。"))));
    ASSERT_TRUE(openChat());
    ASSERT_TRUE(focusComposer());
    ui().type("outline");
    ui().key(Qt::Key_Return);
    ASSERT_TRUE(waitText("msgBodyEdit", QStringLiteral("好的")));
    ASSERT_TRUE(waitForRunEnd());
    controller().clearToast();
    ASSERT_TRUE(ui().waitShown("clearChatBtn"));

    ASSERT_TRUE(ui().click("clearChatBtn"));
    ASSERT_TRUE(waitOpen("clearChatConfirmPopup"));
    EXPECT_EQ(text("clearChatExplanation"),
              QStringLiteral("将清空「outline」中的所有聊天内容，后续提问不再携带旧上下文。"));
    shot("chat-clear-confirm");
    ui().key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed("clearChatConfirmPopup"));
    EXPECT_FALSE(controller().messages().isEmpty());

    // Through the thread switcher's clear bar this time.
    ASSERT_TRUE(ui().click("threadSwitchBtn"));
    ASSERT_TRUE(waitOpen("threadSwitcherPopup"));
    ASSERT_TRUE(ui().click("switcherClearBtn"));
    ASSERT_TRUE(waitOpen("clearChatConfirmPopup"));
    EXPECT_FALSE(popupOpen("threadSwitcherPopup"));
    ASSERT_TRUE(ui().click("confirmClearBtn"));
    ASSERT_TRUE(waitClosed("clearChatConfirmPopup"));
    EXPECT_TRUE(controller().messages().isEmpty());
    EXPECT_EQ(controller().lastToast(), QStringLiteral("已清空当前对话内容，后续提问不携带旧上下文"));
    ASSERT_TRUE(ui().waitShown("chatHero"));
    EXPECT_FALSE(ui().shown("clearChatBtn"));

    // The recall starts afresh: Up on the empty composer finds nothing.
    ASSERT_TRUE(focusComposer());
    ui().key(Qt::Key_Up);
    EXPECT_TRUE(composerText().isEmpty());

    // The empty chat offers its starter cards again; a card sends its prompt, not its title.
    EXPECT_EQ(text("heroTitle"), QStringLiteral("需要处理什么？"));
    ASSERT_TRUE(ui().click("starterCard2"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !controller().messages().isEmpty(); }));
    EXPECT_EQ(controller().messages().first().toMap().value("body").toString(),
              QStringLiteral("缩放 1.5 倍"));
    ASSERT_TRUE(waitForRunEnd());
}

// In a capsule thread: a script card's update is applied from the feed, the revision history
// lists the kept snapshot, "回滚" restores it and the records list the rollback first.
TEST_F(ChatViewsTest, TheRevisionHistoryRollsTheCapsuleBack) {
    ASSERT_TRUE(openChat());
    const QString capsuleId = controller().createBlankCapsuleThread(QStringLiteral("刀线胶囊"));
    ASSERT_FALSE(capsuleId.isEmpty());
    controller().clearToast();
    controller().appendThreadMessage({{"role", "assistant"},
                                      {"title", "外扩刀线"},
                                      {"body", "已生成新的外扩脚本。"},
                                      {"capsuleCode", "return 3;"},
                                      {"changeSummary", "外扩改为 3mm"},
                                      {"canApplyUpdate", true}},
                                     "__active__");
    ASSERT_TRUE(ui().click("applyUpdateBtn"));
    ASSERT_TRUE(ui().waitShown("appliedBadge"));
    EXPECT_EQ(controller().activeThreadCapsule().value("revision").toInt(), 2);
    controller().clearToast();

    ASSERT_TRUE(ui().click("revHistoryBtn"));
    ASSERT_TRUE(waitOpen("revisionsPopup"));
    shot("chat-revision-history");
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("rbBtn") >= 1; }))
        << controller().activeThreadCapsule().value("revisions").toList().size();
    EXPECT_EQ(text("revisionsTitle"), QStringLiteral("版本快照 · 刀线胶囊 (当前 v2)"));

    ASSERT_TRUE(ui().click(shown("rbBtn")));
    ASSERT_TRUE(waitClosed("revisionsPopup"));
    EXPECT_EQ(controller().activeThreadCapsule().value("revision").toInt(), 3);
    EXPECT_EQ(controller().lastToast(), QStringLiteral("已回滚到 v1（当前 v3）"));
    controller().clearToast();

    ASSERT_TRUE(ui().click("execLogBtn"));
    ASSERT_TRUE(waitOpen("execLogPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("execLogRowTitle") >= 1; }));
    EXPECT_EQ(text("execLogRowTitle"), QStringLiteral("版本已回滚"));
    EXPECT_EQ(text("execLogTitle"), QStringLiteral("执行记录 (1)"));
    shot("chat-exec-records-rollback");
}

// The feed shows the conversation without its execution records; the records button counts
// them and its dialog lists and clears them, staying open on its empty state.
TEST_F(ChatViewsTest, ExecutionRecordsStayOutOfTheFeedAndAreClearedInTheirDialog) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "运行外扩胶囊"}}, "__active__");
    controller().appendThreadMessage({{"role", "assistant"},
                                      {"title", "外扩 3mm"},
                                      {"body", "已处理 3 个对象"},
                                      {"meta", "耗时 12.0 ms · 离线原生执行"},
                                      {"timestamp", "10:11:12"}},
                                     "__active__");
    controller().appendThreadMessage({{"role", "error"}, {"title", "运行失败"}, {"isExecutionLog", true}},
                                     "__active__");
    controller().appendThreadMessage({{"role", "assistant"}, {"body", "还需要别的处理吗？"}}, "__active__");
    ASSERT_TRUE(waitText("msgBodyEdit", QStringLiteral("还需要别的处理吗")));
    EXPECT_EQ(count("userBubble"), 1);
    EXPECT_EQ(count("cardBubble"), 1);
    EXPECT_EQ(shownText("msgBodyEdit", QStringLiteral("已处理 3 个对象")), nullptr);
    EXPECT_EQ(text("execCountLbl"), QStringLiteral("2"));
    shot("chat-feed-with-records");

    ASSERT_TRUE(ui().click("execLogBtn"));
    ASSERT_TRUE(waitOpen("execLogPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("execLogRowTitle") == 2; }));
    EXPECT_EQ(text("execLogTitle"), QStringLiteral("执行记录 (2)"));
    EXPECT_EQ(text("execLogRowTitle", 0), QStringLiteral("运行失败")) << "newest first";
    EXPECT_EQ(text("execLogRowTitle", 1), QStringLiteral("外扩 3mm"));
    EXPECT_EQ(count("execLogRowMeta"), 1) << "a record without meta shows no meta line";
    EXPECT_EQ(text("execLogRowMeta"), QStringLiteral("离线原生执行")) << "the duration is dropped";
    shot("chat-exec-records");

    ASSERT_TRUE(ui().click("clearLogsBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("execLogRowTitle") == 0; }));
    EXPECT_TRUE(popupOpen("execLogPopup"));
    EXPECT_EQ(text("execLogTitle"), QStringLiteral("执行记录"));
    EXPECT_EQ(controller().messages().size(), 2);
    EXPECT_FALSE(ui().shown("execCountLbl"));
    shot("chat-exec-records-empty");
}

// A record keeps a script's whole result, which may be megabytes: its dialog shows a result
// that fits as it is and a longer one as the head a feed card shows, with the note saying how
// much of it is shown, so that opening the dialog never lays out megabytes of wrapped text.
TEST_F(ChatViewsTest, TheRecordsDialogShowsABoundedHeadOfALongResultAndTheRecordStaysWhole) {
    ASSERT_TRUE(openChat());
    QString longResult;
    while (longResult.size() <= 100 * kResultBodyMaxLength)
        longResult += QStringLiteral("路径 %1 已外扩 3mm\n").arg(longResult.size());
    struct Case {
        const char* name;
        QString result;
        QString shown;
    };
    const Case cases[] = {
        {"a result that fits", QStringLiteral("已处理 3 个对象"), QStringLiteral("已处理 3 个对象")},
        {"a result of megabytes", longResult, boundedResultBody(longResult)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller().appendThreadMessage(
            {{"role", "assistant"}, {"title", "外扩 3mm"}, {"body", c.result}, {"isExecutionLog", true}},
            "__active__");
        ASSERT_TRUE(ui().click("execLogBtn"));
        ASSERT_TRUE(waitOpen("execLogPopup"));
        EXPECT_EQ(text("execLogRowBody"), c.shown);
        EXPECT_EQ(controller().messages().last().toMap().value("body").toString(), c.result)
            << "the record keeps the whole result";
        ASSERT_TRUE(ui().click("clearLogsBtn"));
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("execLogRowTitle") == 0; }));
        ui().key(Qt::Key_Escape);
        ASSERT_TRUE(waitClosed("execLogPopup"));
    }
    EXPECT_NE(longResult.size(), boundedResultBody(longResult).size()) << "the long result is cut";
}

// The quick chips settings: a phrase typed and added with Enter, saved, and shown as a chip;
// a click on a chip sends its text without touching the composer.
TEST_F(ChatViewsTest, QuickChipsAreEditedInTheirSettingsAndSendTheirText) {
    ASSERT_TRUE(startCloud(modelScript({}, answer("好的。"))));
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "看一下"}}, "__active__");
    controller().clearToast();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("chipBtn") == 3; }));
    shot("chat-quick-chips-row");

    ASSERT_TRUE(ui().click("editChipsInlineBtn"));
    ASSERT_TRUE(waitOpen("quickChipsSettingsPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("draftChipField") == 3; }));
    EXPECT_FALSE(ui().property("addChipBtn", "enabled").toBool());
    // The new-phrase field has the keys as the dialog opens: typed without a click first.
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui().property("newChipField", "activeFocus").toBool(); }));
    ui().type("选中统一转曲");
    EXPECT_EQ(ui().property("newChipField", "text").toString(), QStringLiteral("选中统一转曲"));
    EXPECT_TRUE(ui().property("addChipBtn", "enabled").toBool());
    ui().key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("draftChipField") == 4; }));
    EXPECT_TRUE(ui().property("newChipField", "text").toString().isEmpty());
    shot("chat-quick-chips-settings");

    ASSERT_TRUE(ui().click("saveChipsBtn"));
    ASSERT_TRUE(waitClosed("quickChipsSettingsPopup"));
    EXPECT_EQ(controller().property("quickChips").toStringList(),
              (QStringList{"外扩 3mm 刀线", "替换专色 185C", "缩放 1.5 倍", "选中统一转曲"}));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("chipBtn") == 4; }));
    EXPECT_EQ(controller().lastToast(), QStringLiteral("已保存对话快捷短语设置"));
    controller().clearToast();

    // A draft left by a press outside is dropped; "恢复默认" is saved at once and stays open.
    ASSERT_TRUE(ui().click("editChipsInlineBtn"));
    ASSERT_TRUE(waitOpen("quickChipsSettingsPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("draftChipField") == 4; }));
    ASSERT_TRUE(ui().click("deleteChipBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("draftChipField") == 3; }));
    ui().pressOutside();
    ASSERT_TRUE(waitClosed("quickChipsSettingsPopup"));
    EXPECT_EQ(controller().property("quickChips").toStringList().size(), 4);
    ASSERT_TRUE(ui().click("editChipsInlineBtn"));
    ASSERT_TRUE(waitOpen("quickChipsSettingsPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("draftChipField") == 4; }))
        << "the draft is rebuilt";
    ASSERT_TRUE(ui().click("resetChipsBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("draftChipField") == 3; }));
    EXPECT_TRUE(popupOpen("quickChipsSettingsPopup"));
    EXPECT_EQ(controller().lastToast(), QStringLiteral("已恢复默认快捷短语"));
    ASSERT_TRUE(ui().click("cancelChipsBtn"));
    ASSERT_TRUE(waitClosed("quickChipsSettingsPopup"));
    EXPECT_EQ(controller().property("quickChips").toStringList().size(), 3);
    controller().clearToast();

    ASSERT_TRUE(focusComposer());
    ui().type("draft");
    ASSERT_TRUE(ui().click(shownCaption("chipBtn", QStringLiteral("缩放 1.5 倍"))));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return controller().messages().size() >= 2; }));
    EXPECT_EQ(controller().messages().at(1).toMap().value("body").toString(), QStringLiteral("缩放 1.5 倍"));
    EXPECT_EQ(composerText(), QStringLiteral("draft"));
    ASSERT_TRUE(waitForRunEnd());
}

// A script card in the feed: its parameter form reruns the code in Illustrator with the values
// typed, the run lands in the execution records, and the card is saved as a capsule whose
// thread "继续迭代" opens.
TEST_F(ChatViewsTest, AScriptCardRerunsWithItsFormAndIsSavedAsACapsule) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "外扩刀线"}}, "__active__");
    controller().appendThreadMessage(
        {{"role", "assistant"},
         {"title", "外扩刀线"},
         {"body", "已按参数外扩。"},
         {"capsuleCode", "return params.offset;"},
         {"capsuleSchema",
          QVariantList{QVariantMap{
              {"key", "offset"}, {"label", "外扩距离"}, {"type", "number"}, {"defaultValue", 3}}}},
         {"runParams", QVariantMap{{"offset", 5}}},
         {"canSolidify", true},
         {"meta", "gpt-4o · 1.2k tok · 耗时 3.2 ms · 已选中 3 个对象"}},
        "__active__");
    QQuickItem* toggle = ui().waitShown("toggleParamFormBtn");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(caption(toggle), QStringLiteral("调参试跑 · 1 项"));
    EXPECT_EQ(text("metaLine"), QStringLiteral("已选中 3 个对象"));
    ASSERT_TRUE(ui().click(toggle));
    QQuickItem* field = ui().waitShown("paramField_offset");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("5")) << "the form starts from the last run";
    EXPECT_EQ(caption(shown("toggleParamFormBtn")), QStringLiteral("收起参数"));

    ASSERT_TRUE(ui().click(field));
    ui().key(Qt::Key_A, Qt::ControlModifier);
    ui().type("7");
    shot("chat-inline-param-form");
    // The run reports through the toast; the values are kept on the card for its next opening.
    QList<std::pair<QString, bool>> toasts;
    QObject::connect(&controller(), &TeskController::toastChanged, ui().window(), [&] {
        if (!controller().lastToast().isEmpty())
            toasts.append({controller().lastToast(), controller().lastToastIsError()});
    });
    ASSERT_TRUE(ui().click("rerunParamBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        return !toasts.isEmpty() && controller().hostLink()->idle();
    })) << describe();
    EXPECT_FALSE(toasts.first().second) << toasts.first().first.toStdString();
    EXPECT_EQ(controller().messages().at(1).toMap().value("runParams").toMap().value("offset").toInt(), 7);
    EXPECT_EQ(controller().messages().size(), 2) << "a rerun adds no message";

    // The footer's copy button shows while the pointer is on the card and confirms the copy.
    controller().clearToast();
    ASSERT_TRUE(ui().hover(shown("cardBubble")));
    QQuickItem* copy = ui().waitShown("assistantCopyBtn");
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(ui().click(copy));
    EXPECT_EQ(caption(copy), QStringLiteral("已复制"));
    EXPECT_EQ(controller().lastToast(), QStringLiteral("已复制到剪贴板"));

    // Saved as a capsule: the button gives way to the saved mark and the way to its thread.
    ASSERT_TRUE(ui().click("saveCapBtn"));
    ASSERT_TRUE(ui().waitShown("contIterBtn"));
    EXPECT_FALSE(ui().shown("saveCapBtn"));
    EXPECT_TRUE(controller().messages().at(1).toMap().value("solidified").toBool());
    shot("chat-script-card-saved");
    controller().clearToast();
    ASSERT_TRUE(ui().click("contIterBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !controller().activeThreadCapsuleId().isEmpty(); }));
    ASSERT_TRUE(waitText("threadTitleLbl", QStringLiteral("胶囊 · ")));
}

// A cloud error after a prompt that carried a pasted image offers both retries; "仅文字重试"
// sends the prompt again without the image and the answer takes the error's place.
TEST_F(ChatViewsTest, ACloudErrorIsRetriedWithoutItsImage) {
    ASSERT_TRUE(startCloud(modelScript({}, answer("已按文字重新处理。"))));
    ASSERT_TRUE(openChat());
    const QString image = QStringLiteral(
        "data:image/"
        "png;base64,"
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    controller().appendThreadMessage(
        {{"role", "user"}, {"title", "我"}, {"body", "按参考图配色"}, {"image", image}}, "__active__");
    controller().appendThreadMessage(
        {{"role", "error"}, {"title", "AI 云端服务提示"}, {"body", "云端繁忙，请稍后重试"}}, "__active__");
    QQuickItem* retry = ui().waitShown("retryErrorBtn");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(caption(retry), QStringLiteral("重试（含参考图）"));
    ASSERT_TRUE(ui().waitShown("retryTextOnlyBtn"));
    EXPECT_FALSE(ui().shown("assistantCopyBtn")) << "an error card has no copy button";
    shot("chat-error-retry");

    ASSERT_TRUE(ui().click("retryTextOnlyBtn"));
    ASSERT_TRUE(waitText("msgBodyEdit", QStringLiteral("已按文字重新处理"))) << describe();
    ASSERT_TRUE(waitForRunEnd());
    for (const QVariant& m : controller().messages())
        EXPECT_NE(m.toMap().value("role").toString(), QStringLiteral("error")) << describe();
    EXPECT_FALSE(modelRequests().isEmpty());
    EXPECT_FALSE(QJsonDocument(modelRequests().constLast()).toJson().contains("data:image/png"))
        << "the text-only retry sends no image";
}

// A row's text is drawn as plain text until the pointer first reaches the row, and is then the
// selectable edit at the same height: a drag across it selects and Ctrl+C copies, on the
// designer's bubble and on a card alike.
TEST_F(ChatViewsTest, RowTextBecomesSelectableUnderThePointerAndCopies) {
    ASSERT_TRUE(openChat());
    struct Case {
        QVariantMap message;
        const char* body;
        QString words; // what the drag across the whole text selects, at least
    };
    const Case cases[] = {
        {{{"role", "user"}, {"body", QStringLiteral("把第二组外扩 3mm")}},
         "userBodyEdit",
         QStringLiteral("外扩 3mm")},
        {{{"role", "assistant"},
          {"title", "外扩刀线"},
          {"body", QStringLiteral("已把**刀线**外扩 3mm，共 2 个对象。")},
          {"capsuleCode", "return 2;"},
          {"canSolidify", true}},
         "msgBodyEdit",
         QStringLiteral("刀线")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        // The pointer rests outside the feed while the row is made.
        ui().moveTo(QPoint(1, 1));
        QQuickItem* row = append(k.message);
        ASSERT_NE(row, nullptr);
        QQuickItem* body = firstInRow(row, QString::fromLatin1(k.body));
        ASSERT_NE(body, nullptr);
        EXPECT_FALSE(body->property("editable").toBool()) << "made before the pointer came";
        const qreal height = body->height();
        // A card's save button is drawn alike before it is the button.
        QQuickItem* save = firstInRow(row, QStringLiteral("saveCapBtn"));
        EXPECT_EQ(save != nullptr, k.message.contains(QStringLiteral("canSolidify")));
        const QSizeF saveSize = save ? save->size() : QSizeF();

        ASSERT_TRUE(ui().press(body, QPoint(1, 8)));
        ui().dragTo(ui().scenePoint(body, QPointF(body->width() - 1, body->height() - 4)));
        ui().release();
        EXPECT_TRUE(body->property("editable").toBool());
        EXPECT_EQ(body->height(), height) << "the row keeps its height when its text becomes the edit";
        if (save != nullptr) {
            save = firstInRow(row, QStringLiteral("saveCapBtn"));
            ASSERT_NE(save, nullptr);
            EXPECT_TRUE(save->inherits("QQuickAbstractButton"));
            EXPECT_EQ(save->size(), saveSize);
        }
        const QString selected = body->property("selectedText").toString();
        EXPECT_TRUE(selected.contains(k.words)) << qPrintable(selected);

        QGuiApplication::clipboard()->clear();
        ui().key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
        ui().pressOutside();
    }
}

// A reply holding one long run with no place to wrap (a hex dump) shows whole and wraps as any
// text does, with invisible places to wrap in the run: without them the layout of the run costs
// time in the square of its length. What the designer copies is the reply's own text: the
// selection by Ctrl+C, and the copy button of a card that has one.
TEST_F(ChatViewsTest, ALongRunWithoutSpacesShowsWrappedAndCopiesAsItIs) {
    ASSERT_TRUE(openChat());
    QString run;
    for (int i = 0; i < 640; ++i)
        run.append(QLatin1Char("0123456789abcdef"[(i * 7 + i / 16) % 16]));
    const QString body = QStringLiteral("云端返回的数据：") + run + QStringLiteral(" 请核对后重试。");
    // The longest stretch of the shown words with no white space, Chinese or zero-width space.
    const auto longestStretch = [](const QString& text) {
        qsizetype longest = 0, now = 0;
        for (const QChar c : text) {
            now = c.isSpace() || c == QChar(0x200B) || c.script() == QChar::Script_Han ? 0 : now + 1;
            longest = std::max(longest, now);
        }
        return longest;
    };
    struct Case {
        const char* name;
        QVariantMap message;
        bool folded; // shown whole after "展开全文"
    };
    const Case cases[] = {
        {"error", {{"role", "error"}, {"title", "AI 云端服务提示"}, {"body", body}}, false},
        {"ask",
         {{"role", "assistant"},
          {"title", "数据是否正确？"},
          {"body", body},
          {"isAskCard", true},
          {"options", QVariantList{option("正确"), option("重新获取")}}},
         false},
        {"answer", {{"role", "assistant"}, {"title", "读取结果"}, {"body", body}}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ui().moveTo(QPoint(1, 1));
        QQuickItem* row = append(k.message);
        ASSERT_NE(row, nullptr);
        if (k.folded) {
            ASSERT_TRUE(ui().hover(row));
            QQuickItem* expand = firstInRow(row, QStringLiteral("expandDetailBtn"));
            ASSERT_NE(expand, nullptr);
            ASSERT_TRUE(ui().click(expand));
        }
        QQuickItem* text = firstInRow(row, QStringLiteral("msgBodyEdit"));
        ASSERT_NE(text, nullptr);
        const QString shown = text->property("plainText").toString();
        EXPECT_TRUE(shown.contains(QStringLiteral("请核对后重试"))) << "the reply is shown whole";
        EXPECT_LE(longestStretch(shown), kLongRunLength) << "the run has no place to wrap";
        EXPECT_GT(text->property("lineCount").toInt(), 640 / 80) << "the run wraps at the card's width";
        shot(QStringLiteral("chat-long-run-") + QLatin1String(k.name));

        ASSERT_TRUE(ui().press(text));
        ui().release();
        ASSERT_TRUE(text->property("editable").toBool());
        auto* edit = text->property("edit").value<QQuickItem*>();
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(edit, "selectAll"));
        EXPECT_EQ(text->property("selectedText").toString(), body);
        QGuiApplication::clipboard()->clear();
        ui().key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), body);
        EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->html().contains(QChar(0x200B)));
        ui().pressOutside();
        if (QQuickItem* copy = firstInRow(row, QStringLiteral("assistantCopyBtn"))) {
            QGuiApplication::clipboard()->clear();
            ASSERT_TRUE(ui().hover(row));
            ASSERT_TRUE(ui().click(copy));
            EXPECT_EQ(QGuiApplication::clipboard()->text(), body);
        }
    }
}

// The feed's rows keep their distances: 16 px above the first row, 18 px between rows, and
// 2 px more than the other sections between a card's body and its ask block. The designer's
// bubble fits its text between 56 px (192 px with a pasted image) and the row less 36 px.
TEST_F(ChatViewsTest, FeedRowsAndBubblesKeepTheirMeasures) {
    ASSERT_TRUE(openChat());
    QQuickItem* shortBubble = append({{"role", "user"}, {"body", "ok"}});
    QQuickItem* ask = append({{"role", "assistant"},
                              {"title", "选哪一个？"},
                              {"body", "请选择处理方式："},
                              {"isAskCard", true},
                              {"options", QVariantList{option("外扩"), option("内缩")}}});
    ASSERT_TRUE(shortBubble && ask);
    QQuickItem* list = ui().waitShown(QStringLiteral("chatList"));
    ASSERT_NE(list, nullptr);
    shortBubble = feedRow(0);
    ask = feedRow(1);
    ASSERT_TRUE(shortBubble && ask);
    EXPECT_NEAR(sceneY(shortBubble) - sceneY(list), 16, 0.5);
    EXPECT_NEAR(sceneY(ask) - (sceneY(shortBubble) + shortBubble->height()), 18, 0.5);
    QQuickItem* body = firstInRow(ask, QStringLiteral("msgBodyEdit"));
    QQuickItem* block = firstInRow(ask, QStringLiteral("askBlock"));
    ASSERT_TRUE(body && block);
    EXPECT_NEAR(sceneY(block) - (sceneY(body) + body->height()), 10, 0.5);
    shot("chat-feed-measures");

    const QString image = QStringLiteral(
        "data:image/png;base64,"
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    QQuickItem* withImage = append({{"role", "user"}, {"body", "ok"}, {"image", image}});
    QQuickItem* longLine = append({{"role", "user"}, {"body", QString(60, QChar(0x5B57))}});
    ASSERT_TRUE(withImage && longLine);
    // Each row is read as soon as the feed shows it: scrolling to one may let another go.
    shortBubble = feedRow(0);
    ASSERT_NE(shortBubble, nullptr);
    EXPECT_EQ(firstInRow(shortBubble, QStringLiteral("userBubble"))->width(), 56);
    withImage = feedRow(2);
    ASSERT_NE(withImage, nullptr);
    EXPECT_EQ(firstInRow(withImage, QStringLiteral("userBubble"))->width(), 192);
    // The words sit below the picture: 100 px and a 6 px gap under the bubble's 8 px pad.
    QQuickItem* imageBubble = firstInRow(withImage, QStringLiteral("userBubble"));
    QQuickItem* imageWords = firstInRow(withImage, QStringLiteral("userBodyEdit"));
    ASSERT_TRUE(imageBubble && imageWords);
    EXPECT_NEAR(sceneY(imageWords) - sceneY(imageBubble), 114, 0.5);
    EXPECT_NEAR(imageBubble->height(), 114 + imageWords->height() + 8, 0.5);
    longLine = feedRow(3);
    ASSERT_NE(longLine, nullptr);
    QQuickItem* capped = firstInRow(longLine, QStringLiteral("userBubble"));
    ASSERT_NE(capped, nullptr);
    EXPECT_EQ(capped->width(), longLine->width() - 32 - 36);
    EXPECT_GT(firstInRow(longLine, QStringLiteral("userBodyEdit"))->property("lineCount").toInt(), 1);
    shot("chat-feed-bubbles");
}

// A prompt's copy button is made once the pointer reaches its row, shows beside the bubble
// under the pointer, and copies the prompt as typed.
TEST_F(ChatViewsTest, APromptsCopyButtonComesWithThePointerAndCopiesThePrompt) {
    ASSERT_TRUE(openChat());
    const QString prompt = QStringLiteral("把选中的对象外扩 3mm");
    QQuickItem* row = append({{"role", "user"}, {"body", prompt}});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(firstInRow(row, QStringLiteral("copyMsgBtn")), nullptr) << "made before the pointer came";
    QQuickItem* bubble = firstInRow(row, QStringLiteral("userBubble"));
    ASSERT_NE(bubble, nullptr);
    controller().clearToast();
    ASSERT_TRUE(ui().hover(bubble));
    QQuickItem* copy = nullptr;
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        return (copy = firstInRow(row, QStringLiteral("copyMsgBtn"))) != nullptr &&
               MainWindowDriver::shown(copy);
    }));
    const QPointF bubbleAt = bubble->mapToScene(QPointF(0, 0));
    const QPointF copyAt = copy->mapToScene(QPointF(0, 0));
    EXPECT_NEAR(copyAt.x() + copy->width(), bubbleAt.x() - 6, 0.5) << "6 px left of the bubble";
    ASSERT_TRUE(ui().click(copy));
    EXPECT_EQ(controller().lastToast(), QStringLiteral("已复制到剪贴板"));
    EXPECT_TRUE(row->property("justCopied").toBool());
    // The mark goes again on its own.
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !row->property("justCopied").toBool(); }));
}

// Which upper sections a card shows follows its message alone: the title row by its kind and
// title, the collapsing by the length of the body, the callout by the change summary.
TEST_F(ChatViewsTest, ACardShowsTheSectionsItsMessageCallsFor) {
    ASSERT_TRUE(openChat());
    QString lines5, lines6;
    for (int i = 1; i <= 6; ++i)
        lines5 += QStringLiteral("第%1行").arg(i) + (i < 6 ? "\n" : "");
    lines6 = lines5 + QStringLiteral("\n第7行");
    struct Case {
        const char* name;
        QVariantMap message;
        bool titleRow;
        const char* kindIcon; // "" when the title row has none
        bool collapsible;
        bool callout;
    };
    const Case cases[] = {
        {"generic title",
         {{"role", "assistant"}, {"title", "AI 解答"}, {"body", "好的"}},
         false,
         "",
         false,
         false},
        {"body begins with the title",
         {{"role", "assistant"}, {"title", "外扩"}, {"body", "外扩已完成"}},
         false,
         "",
         false,
         false},
        {"own title",
         {{"role", "assistant"}, {"title", "替换专色"}, {"body", "已替换 3 处"}},
         true,
         "",
         false,
         false},
        {"error without title",
         {{"role", "error"}, {"body", QString(300, QChar(0x9519))}},
         true,
         "alert",
         false,
         false},
        {"ask card without title",
         {{"role", "assistant"}, {"isAskCard", true}, {"body", "选一个"}},
         true,
         "sparkles",
         false,
         false},
        {"canvas ask card",
         {{"role", "assistant"}, {"isAskCard", true}, {"askKind", "canvas_target"}},
         true,
         "eye",
         false,
         false},
        {"script card",
         {{"role", "assistant"}, {"title", "脚本"}, {"capsuleCode", "return 1;"}},
         true,
         "check",
         false,
         false},
        {"220 characters",
         {{"role", "assistant"}, {"body", QString(220, QChar(0x5B57))}},
         false,
         "",
         false,
         false},
        {"221 characters",
         {{"role", "assistant"}, {"body", QString(221, QChar(0x5B57))}},
         false,
         "",
         true,
         false},
        {"5 line feeds", {{"role", "assistant"}, {"body", lines5}}, false, "", false, false},
        {"6 line feeds", {{"role", "assistant"}, {"body", lines6}}, false, "", true, false},
        {"summary only",
         {{"role", "assistant"}, {"title", "外扩"}, {"changeSummary", "外扩改为 3mm"}},
         true,
         "",
         false,
         true},
        {"summary equal to the title",
         {{"role", "assistant"}, {"title", "外扩"}, {"changeSummary", "外扩"}},
         true,
         "",
         false,
         false},
        {"summary beside a body",
         {{"role", "assistant"}, {"changeSummary", "外扩改为 3mm"}, {"body", "已处理"}},
         false,
         "",
         false,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each card alone in its thread: the case reads one row, whatever the others look like.
        controller().clearCurrentThreadChat();
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("msgDelegate") == 0; }));
        QQuickItem* row = append(k.message);
        ASSERT_NE(row, nullptr);
        QQuickItem* titleRow = firstInRow(row, QStringLiteral("titleRow"));
        EXPECT_EQ(titleRow != nullptr, k.titleRow);
        QQuickItem* icon = firstInRow(row, QStringLiteral("kindIcon"));
        EXPECT_EQ(icon ? icon->property("name").toString() : QString(), QString::fromUtf8(k.kindIcon));
        EXPECT_EQ(firstInRow(row, QStringLiteral("expandDetailBtn")) != nullptr, k.collapsible);
        EXPECT_EQ(firstInRow(row, QStringLiteral("summaryCallout")) != nullptr, k.callout);
    }
    shot("chat-feed-card-sections");

    // A plain text of 181 characters previews its first 180, trailing blanks dropped, and "…";
    // the footer's toggle shows the whole text and back.
    const QString body = QString(179, QChar(0x5B57)) + QStringLiteral(" 尾");
    QQuickItem* row = append({{"role", "assistant"}, {"body", body + QString(60, QChar(0x5B57))}});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("collapsedBodyPreview").toString(),
              QString(179, QChar(0x5B57)) + QStringLiteral("…"));
    QQuickItem* expand = firstInRow(row, QStringLiteral("expandDetailBtn"));
    ASSERT_NE(expand, nullptr);
    EXPECT_EQ(caption(expand), QStringLiteral("展开全文"));
    EXPECT_FALSE(firstInRow(row, QStringLiteral("msgBodyEdit"))
                     ->property("text")
                     .toString()
                     .contains(QStringLiteral("尾")));
    ASSERT_TRUE(ui().click(expand));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return caption(expand) == QStringLiteral("收起"); }));
    EXPECT_TRUE(firstInRow(row, QStringLiteral("msgBodyEdit"))
                    ->property("text")
                    .toString()
                    .contains(QStringLiteral("尾")));
    shot("chat-feed-card-expanded");
}

// A long answer that collapses below another long one, under a card: the feed settles with every
// row laid out (a row whose height depended on the list's scroll state once re-laid the list out
// without end, and the window froze while its memory grew).
TEST_F(ChatViewsTest, CollapsedCardsAtTheEndOfTheFeedSettle) {
    ASSERT_TRUE(openChat());
    ASSERT_NE(append({{"role", "assistant"}, {"title", "替换专色"}, {"body", "已替换 3 处"}}), nullptr);
    ASSERT_NE(append({{"role", "assistant"}, {"body", QString(220, QChar(0x5B57))}}), nullptr);
    QQuickItem* last = append({{"role", "assistant"}, {"body", QString(221, QChar(0x5B57))}});
    ASSERT_NE(last, nullptr);
    EXPECT_NE(firstInRow(last, QStringLiteral("expandDetailBtn")), nullptr);
    shot("chat-feed-collapsed-at-end");
}

// A resolved ask card reads its answer in its summary row; its trace steps show their state and
// time; an applied update without a revision reads v1.
TEST_F(ChatViewsTest, ResolvedAnswersStepsAndBadgesReadAsTheirMessagesSay) {
    ASSERT_TRUE(openChat());
    const QVariantList options{option("外框"), option("内框"), option(" 刀线 ")};
    auto resolved = [&](QVariantMap extra) {
        QVariantMap m{{"role", "assistant"},
                      {"title", "范围"},
                      {"isAskCard", true},
                      {"resolved", true},
                      {"options", options},
                      {"selectedOptionIndex", -1},
                      {"selectedOptionIndices", QVariantList{}}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    struct Case {
        const char* name;
        QVariantMap message;
        const char* answer;
        bool bold;
    };
    const Case cases[] = {
        {"cancelled", resolved({{"cancelled", true}}), "·  已取消", false},
        {"in ticking order", resolved({{"selectedOptionIndices", QVariantList{2, 0}}}), "·  刀线 · 外框",
         true},
        {"index outside skipped", resolved({{"selectedOptionIndices", QVariantList{5, 1}}}), "·  内框", true},
        {"custom reply appended",
         resolved({{"selectedOptionIndices", QVariantList{0}}, {"customReplyText", " 仅外层 "}}),
         "·  外框 · 仅外层", true},
        {"nothing chosen", resolved({}), "·  已确认", true},
        {"single index", resolved({{"selectedOptionIndex", 1}}), "·  内框", true},
        {"no index at all", resolved({{"selectedOptionIndex", QVariant()}}), "·  已确认", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QQuickItem* row = append(k.message);
        ASSERT_NE(row, nullptr);
        QQuickItem* answer = firstInRow(row, QStringLiteral("resolvedAnswer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->property("text").toString(), QString::fromUtf8(k.answer));
        EXPECT_EQ(answer->property("font").value<QFont>().bold(), k.bold);
        EXPECT_EQ(firstInRow(row, QStringLiteral("titleRow")), nullptr);
        EXPECT_EQ(firstInRow(row, QStringLiteral("cardFooter")), nullptr);
    }
    shot("chat-feed-resolved-answers");

    // Steps without title, body or summary: only the disclosure button, then the steps.
    QQuickItem* row =
        append({{"role", "assistant"},
                {"loopSteps",
                 QVariantList{QVariantMap{{"label", "读取文档"}, {"elapsedMs", 0.4}},
                              QVariantMap{{"tool", "offset_path"}, {"status", "error"}, {"elapsedMs", 0}},
                              QVariantMap{{"tool", "verify"}, {"status", "running"}}}}});
    ASSERT_NE(row, nullptr);
    QQuickItem* toggle = firstInRow(row, QStringLiteral("toggleTraceBtn"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(caption(toggle), QStringLiteral("执行了 3 步"));
    for (const char* other : {"resolvedAskBar", "titleRow", "summaryCallout", "msgBodyEdit", "stepIcon"})
        EXPECT_EQ(firstInRow(row, QString::fromUtf8(other)), nullptr) << other;
    ASSERT_TRUE(ui().click(toggle));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return inRow(row, QStringLiteral("stepIcon")).size() == 3; }));
    QStringList icons;
    for (QQuickItem* icon : inRow(row, QStringLiteral("stepIcon")))
        icons << icon->property("name").toString();
    EXPECT_EQ(icons, (QStringList{"check", "alert", "more"}));
    const QList<QQuickItem*> times = inRow(row, QStringLiteral("stepTime"));
    ASSERT_EQ(times.size(), 1);
    EXPECT_EQ(times.first()->property("text").toString(), QStringLiteral("0ms"));
    shot("chat-feed-trace-open");

    row = append(
        {{"role", "assistant"}, {"title", "外扩刀线"}, {"capsuleCode", "return 1;"}, {"applied", true}});
    ASSERT_NE(row, nullptr);
    QQuickItem* badge = firstInRow(row, QStringLiteral("appliedRevisionLbl"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->property("text").toString(), QStringLiteral("已更新 v1"));
}

// With execution records before it, a script card's "存为胶囊" names the message by its place
// in the whole thread, not by its row in the feed.
TEST_F(ChatViewsTest, SavingACardBehindExecutionRecordsSavesThatCard) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "外扩"}}, "__active__");
    controller().appendThreadMessage({{"role", "system"}, {"title", "运行记录"}}, "__active__");
    controller().appendThreadMessage({{"role", "assistant"}, {"title", "离线"}, {"meta", "离线原生执行"}},
                                     "__active__");
    QQuickItem* row = append({{"role", "assistant"},
                              {"title", "外扩刀线"},
                              {"body", "已外扩 3mm。"},
                              {"capsuleCode", "return 3;"},
                              {"canSolidify", true}});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("origIndex").toInt(), 3);
    EXPECT_EQ(count("msgDelegate"), 2);
    ASSERT_TRUE(ui().click(firstInRow(row, QStringLiteral("saveCapBtn"))));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        return controller().messages().at(3).toMap().value("solidified").toBool();
    })) << describe();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(controller().messages().at(i).toMap().value("solidified").toBool()) << i;
    ASSERT_TRUE(ui().waitShown(QStringLiteral("savedLbl")));
    shot("chat-feed-saved-behind-records");
}

// A row's text at rest is drawn, not a Text: it still reads out as its words, without markup.
TEST_F(ChatViewsTest, ARowsTextAtRestReadsOutAsItsWords) {
    ASSERT_TRUE(openChat());
    const struct Case {
        const char* role;
        const char* body;
        const char* words;
    } cases[] = {
        {"user", "把第二组外扩 3mm", "把第二组外扩 3mm"},
        {"assistant", "已选中 **3** 个对象，刀线已外扩。", "已选中 3 个对象，刀线已外扩。"},
    };
    ui().moveTo(QPoint(1, 1));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        QQuickItem* row = append({{"role", k.role}, {"title", "外扩刀线"}, {"body", k.body}});
        ASSERT_NE(row, nullptr);
        QList<QQuickItem*> labels;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            if (i->inherits("tesk::desktop::FeedTextLabel") && i->isVisible()) labels << i;
            for (QQuickItem* c : i->childItems())
                walk(c);
        };
        walk(row);
        ASSERT_EQ(labels.size(), 1) << "the row is not being used, so its text is the drawn label";
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(labels.first());
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::StaticText);
        EXPECT_EQ(access->text(QAccessible::Name).trimmed(), QString::fromUtf8(k.words));
    }
}

// Without a pointer on the row the save button is only drawn; it is still the button: reached
// by Tab and pressed by Space or Enter, tapped by a finger (which never hovers the row), and a
// button to assistive tools.
TEST_F(ChatViewsTest, TheDrawnSaveButtonWorksWithoutThePointer) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "外扩"}}, "__active__");
    enum class Way { TabSpace, TabEnter, TabThenPointer, Touch };
    const std::pair<const char*, Way> ways[] = {{"Tab, then Space", Way::TabSpace},
                                                {"Tab, then Enter", Way::TabEnter},
                                                {"Tab, the pointer comes, then Enter", Way::TabThenPointer},
                                                {"a finger's tap", Way::Touch}};
    static QPointingDevice* const finger = QTest::createTouchDevice();
    for (const auto& [what, way] : ways) {
        SCOPED_TRACE(what);
        ui().moveTo(QPoint(1, 1));
        QQuickItem* row = append({{"role", "assistant"},
                                  {"title", "外扩刀线"},
                                  {"body", "已外扩 3mm。"},
                                  {"capsuleCode", "return 3;"},
                                  {"canSolidify", true}});
        ASSERT_NE(row, nullptr);
        const int index = row->property("origIndex").toInt();
        QQuickItem* save = firstInRow(row, QStringLiteral("saveCapBtn"));
        ASSERT_NE(save, nullptr);
        ASSERT_FALSE(save->inherits("QQuickAbstractButton")) << "the pointer never came";
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(save);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::Button);
        EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("存为胶囊"));

        if (way == Way::Touch) {
            const QPoint at = ui().scenePoint(save, QPointF(save->width() / 2, save->height() / 2));
            QTest::touchEvent(ui().window(), finger).press(0, at);
            QTest::touchEvent(ui().window(), finger).release(0, at);
        } else {
            // From the window's own focus, only keys.
            ui().window()->contentItem()->forceActiveFocus();
            ASSERT_TRUE(ui().tabTo(save, 80)) << "not in the Tab chain";
            if (way == Way::TabThenPointer) {
                // The button that takes the drawn pill's place keeps the keyboard focus.
                ASSERT_TRUE(ui().hover(row));
                ASSERT_TRUE(MainWindowDriver::waitFor([&] {
                    save = firstInRow(row, QStringLiteral("saveCapBtn"));
                    return save != nullptr && save->inherits("QQuickAbstractButton");
                }));
                EXPECT_TRUE(save->hasActiveFocus());
            }
            ui().key(way == Way::TabSpace ? Qt::Key_Space : Qt::Key_Return);
        }
        ASSERT_TRUE(MainWindowDriver::waitFor([&] {
            return controller().messages().at(index).toMap().value("solidified").toBool();
        })) << describe();
    }
    EXPECT_EQ(ui().warnings(), QStringList());
}

// The switcher's rows read their sessions and capsules: a chat's count and preview or "空白对话",
// a capsule's revision (v1 when it has none) or the built-in note, then its conversation count or
// "尚未开始迭代"; deleting the only chat leaves one blank current chat; a conversation of nothing
// but execution records has no clear bar.
TEST_F(ChatViewsTest, TheThreadSwitcherRowsReadTheirSessionsAndCapsules) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "system"}, {"title", "运行记录"}}, "__active__");
    ASSERT_TRUE(ui().click("threadSwitchBtn"));
    ASSERT_TRUE(waitOpen("threadSwitcherPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("freeChatRow") == 1; }));
    EXPECT_FALSE(ui().shown("switcherClearBtn")) << "records alone are no conversation to clear";
    ui().key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed("threadSwitcherPopup"));

    controller().appendThreadMessage({{"role", "user"}, {"body", "外扩刀线"}}, "__active__");
    ASSERT_TRUE(ui().click("threadSwitchBtn"));
    ASSERT_TRUE(waitOpen("threadSwitcherPopup"));
    ASSERT_TRUE(ui().waitShown("switcherClearBtn"));
    const QVariantMap session = controller().property("freeChatSessions").toList().value(0).toMap();
    const int messages = session.value("messageCount").toInt();
    ASSERT_GT(messages, 0);
    const QString preview = session.value("preview").toString();
    EXPECT_EQ(text("freeChatDetail"), QStringLiteral("%1 条消息").arg(messages) +
                                          (preview.isEmpty() ? QString() : QStringLiteral(" · ") + preview));
    ASSERT_TRUE(ui().click("deleteChatBtn"));
    ASSERT_TRUE(waitText("freeChatDetail", QStringLiteral("空白对话")));
    EXPECT_EQ(count("freeChatRow"), 1);
    EXPECT_TRUE(popupOpen("threadSwitcherPopup"));
    EXPECT_EQ(text("freeChatTitle"), QStringLiteral("新对话"));
    EXPECT_TRUE(shown("freeChatRow")->property("isCurrent").toBool());
    EXPECT_FALSE(ui().shown("switcherClearBtn"));
    shot("chat-thread-switcher-reset-chat");

    ui().key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed("threadSwitcherPopup"));
    ASSERT_FALSE(controller().createBlankCapsuleThread(QStringLiteral("刀线胶囊")).isEmpty());
    ASSERT_TRUE(ui().click("threadSwitchBtn"));
    ASSERT_TRUE(waitOpen("threadSwitcherPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("capsuleThreadRow") >= 1; }));
    int checked = 0;
    for (QObject* o : ui().objects("capsuleThreadRow")) {
        auto* row = qobject_cast<QQuickItem*>(o);
        if (!MainWindowDriver::shown(row)) continue;
        const QVariantMap cap = row->property("modelData").toMap();
        const int revision = cap.value("revision").toInt();
        const int talks = cap.value("messageCount").toInt();
        const QString expected =
            (cap.value("isBuiltin").toBool() ? QStringLiteral("官方标品(点击派生副本)")
                                             : QStringLiteral("v%1").arg(revision > 0 ? revision : 1)) +
            (talks > 0 ? QStringLiteral(" · %1 条对话").arg(talks) : QStringLiteral(" · 尚未开始迭代"));
        for (QObject* d : ui().objects("capsuleThreadDetail")) {
            auto* detail = qobject_cast<QQuickItem*>(d);
            if (row->isAncestorOf(detail)) {
                EXPECT_EQ(detail->property("text").toString(), expected)
                    << cap.value("displayName").toString().toStdString();
                ++checked;
            }
        }
    }
    EXPECT_GE(checked, 1);
    shot("chat-thread-switcher-capsule-rows");
}

// A chip longer than the row is cut to the row's width and gives its whole text in its
// tooltip; a short chip keeps its own width and has no tooltip.
TEST_F(ChatViewsTest, ALongQuickChipStaysInsideTheRowAndGivesItsWholeTextOnHover) {
    ASSERT_TRUE(openChat());
    const QString longChip =
        QStringLiteral("把选中对象的专色统一替换为 185C，再外扩 3mm 刀线并对齐到画板中心").repeated(4);
    const QString shortChip = QStringLiteral("缩放 1.5 倍");
    controller().saveQuickChipsConfig(true, {longChip, shortChip});
    controller().appendThreadMessage({{"role", "user"}, {"body", "看一下"}}, "__active__");
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("chipBtn") == 2; }));
    QQuickItem* longBtn = shownCaption("chipBtn", longChip);
    QQuickItem* shortBtn = shownCaption("chipBtn", shortChip);
    ASSERT_TRUE(longBtn && shortBtn);
    QQuickItem* row = longBtn->parentItem();
    ASSERT_NE(row, nullptr);
    for (QQuickItem* chip : {longBtn, shortBtn}) {
        SCOPED_TRACE(chip->property("text").toString().toStdString());
        EXPECT_GE(chip->x(), 0);
        EXPECT_LE(chip->x() + chip->width(), row->width());
        EXPECT_LE(chip->property("contentWidth").toReal(), chip->width() - 20);
    }
    EXPECT_GT(row->width(), 100);
    EXPECT_EQ(longBtn->property("toolTip").toString(), longChip);
    EXPECT_EQ(shortBtn->property("toolTip").toString(), QString());
    EXPECT_EQ(shortBtn->width(), shortBtn->property("contentWidth").toReal() + 20);
    ASSERT_TRUE(ui().hover(longBtn));
    shot("chat-quick-chips-long");
}

// The quick chips draft: at most 8 rows can be added, a ninth stays in the field until a row is
// deleted; edits are saved trimmed and once; the switch changes nothing until "保存".
TEST_F(ChatViewsTest, TheQuickChipsDraftKeepsItsLimitAndSavesTrimmedTexts) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "看一下"}}, "__active__");
    ASSERT_TRUE(ui().click("editChipsInlineBtn"));
    ASSERT_TRUE(waitOpen("quickChipsSettingsPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("draftChipField") == 3; }));

    // The switch turned off and the dialog left with Escape: nothing reaches the controller.
    ASSERT_TRUE(ui().click("chipsVisibleSwitch"));
    EXPECT_FALSE(ui().property("quickChipsSettingsPopup", "draftVisible").toBool());
    ui().key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed("quickChipsSettingsPopup"));
    EXPECT_TRUE(controller().property("quickChipsVisible").toBool());

    ASSERT_TRUE(ui().click("editChipsInlineBtn"));
    ASSERT_TRUE(waitOpen("quickChipsSettingsPopup"));
    EXPECT_TRUE(ui().property("quickChipsSettingsPopup", "draftVisible").toBool());
    ASSERT_TRUE(ui().click("newChipField"));
    for (int i = 4; i <= 8; ++i) {
        ui().type(QStringLiteral("phrase%1").arg(i));
        ui().key(Qt::Key_Return);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("draftChipField") == i; }));
    }
    ui().type("phrase9");
    EXPECT_FALSE(ui().property("addChipBtn", "enabled").toBool());
    ui().key(Qt::Key_Return);
    EXPECT_EQ(ui().property("newChipField", "text").toString(), QStringLiteral("phrase9"));
    EXPECT_EQ(count("draftChipField"), 8);
    shot("chat-quick-chips-full");

    // The second row edited into a copy of the first, then the third deleted.
    // The draft's rows from top to bottom.
    auto rows = [&](const char* name) {
        QList<QQuickItem*> items;
        for (QObject* o : ui().objects(QString::fromUtf8(name))) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (MainWindowDriver::shown(item)) items.append(item);
        }
        std::sort(items.begin(), items.end(),
                  [](QQuickItem* a, QQuickItem* b) { return sceneY(a) < sceneY(b); });
        return items;
    };
    auto field = [&](int nth) { return rows("draftChipField").value(nth); };
    ASSERT_TRUE(ui().click(field(1)));
    ui().key(Qt::Key_A, Qt::ControlModifier);
    ui().type(QStringLiteral("  外扩 3mm 刀线  "));
    const QList<QQuickItem*> deletes = rows("deleteChipBtn");
    ASSERT_EQ(deletes.size(), 8);
    ASSERT_TRUE(ui().click(deletes.at(2)));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("draftChipField") == 7; }));
    EXPECT_TRUE(ui().property("addChipBtn", "enabled").toBool()) << "a row is free again";
    EXPECT_EQ(field(1)->property("text").toString(), QStringLiteral("  外扩 3mm 刀线  "));
    ASSERT_TRUE(ui().click("saveChipsBtn"));
    ASSERT_TRUE(waitClosed("quickChipsSettingsPopup"));
    EXPECT_EQ(controller().property("quickChips").toStringList(),
              (QStringList{"外扩 3mm 刀线", "phrase4", "phrase5", "phrase6", "phrase7", "phrase8"}));
}

// Escape closes a chat dialog and gives the keys back to the composer the designer was typing
// in: the next letters land in it, not nowhere.
TEST_F(ChatViewsTest, EscapeFromAChatDialogGivesTheKeysBackToTheComposer) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "看一下"}}, "__active__");
    ASSERT_TRUE(ui().click("promptEdit"));
    QQuickItem* edit = ui().item("promptEdit");
    ASSERT_NE(edit, nullptr);
    struct Case {
        const char* opener;
        const char* popup;
    };
    const Case cases[] = {
        {"threadSwitchBtn", "threadSwitcherPopup"},
        {"execLogBtn", "execLogPopup"},
        {"editChipsInlineBtn", "quickChipsSettingsPopup"},
        {"clearChatBtn", "clearChatConfirmPopup"},
    };
    QString typed;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.popup);
        ASSERT_TRUE(edit->hasActiveFocus());
        ASSERT_TRUE(ui().click(k.opener));
        ASSERT_TRUE(waitOpen(k.popup));
        EXPECT_FALSE(edit->hasActiveFocus()) << "the dialog has the keys while open";
        ui().key(Qt::Key_Escape);
        ASSERT_TRUE(waitClosed(k.popup));
        EXPECT_TRUE(edit->hasActiveFocus());
        ui().type(QStringLiteral("a"));
        typed += QLatin1Char('a');
        EXPECT_EQ(edit->property("text").toString(), typed);
    }
}

// On the smallest window every chat dialog still fits: each shrinks to the window less its
// margin, and opens after the window was resized.
TEST_F(ChatViewsTest, DialogsFitTheSmallestWindowAfterAResize) {
    ASSERT_TRUE(openChat());
    controller().appendThreadMessage({{"role", "user"}, {"body", "看一下"}}, "__active__");
    QQuickWindow* w = ui().window();
    w->resize(350, 540);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return w->width() == 350 && w->height() == 540; }));

    struct Case {
        const char* opener;
        const char* popup;
        int width;
        int height;
    };
    const Case cases[] = {
        {"threadSwitchBtn", "threadSwitcherPopup", 330, 456},
        {"execLogBtn", "execLogPopup", 326, 444},
        {"editChipsInlineBtn", "quickChipsSettingsPopup", 326, 430},
        {"clearChatBtn", "clearChatConfirmPopup", 316, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.popup);
        ASSERT_TRUE(ui().click(k.opener));
        ASSERT_TRUE(waitOpen(k.popup));
        QObject* popup = ui().object(k.popup);
        EXPECT_EQ(popup->property("width").toInt(), k.width);
        if (k.height > 0) {
            EXPECT_EQ(popup->property("height").toInt(), k.height);
        }
        shot(QStringLiteral("chat-small-%1").arg(k.popup));
        ui().key(Qt::Key_Escape);
        ASSERT_TRUE(waitClosed(k.popup));
    }
}

// Connected to Illustrator, the header's pill names the host (the tracker's name while the
// host window is in front, the controller's label otherwise) and leads to the home page; no
// disconnected banner is shown.
TEST_F(ChatViewsTest, TheHeaderPillNamesTheConnectedHostAndLeadsHome) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());
    ASSERT_TRUE(controller().property("connected").toBool());
    const QString label = controller().property("hostLabel").toString();
    EXPECT_EQ(text("statusPill"), label);
    EXPECT_EQ(ui().property("statusPill", "iconColor").value<QColor>(), QColor(QStringLiteral("#16A34A")))
        << "the dot";
    EXPECT_FALSE(ui().shown("disconnectedBanner"));

    tesk::platform::FakeDesktop& desktop = ui().desktop();
    tesk::platform::FakeDesktop::WindowSpec spec;
    spec.processId = 4100;
    // Another Adobe host in front, so its name differs from the connected host's label.
    spec.imagePath = "C:\\Program Files\\Adobe\\Adobe InDesign 2025\\InDesign.exe";
    spec.rect = {0, 0, 1600, 1000};
    const auto host = desktop.createWindow(spec);
    spec.processId = 4200;
    spec.imagePath = "C:\\Windows\\System32\\notepad.exe";
    const auto other = desktop.createWindow(spec);
    desktop.activate(host);
    EXPECT_EQ(text("statusPill"), QStringLiteral("Adobe InDesign"));
    shot("chat-header-host-in-front");
    desktop.activate(other);
    EXPECT_EQ(text("statusPill"), label);

    ASSERT_TRUE(ui().click("statusPill"));
    EXPECT_EQ(ui().root()->property("currentTab").toInt(), 3);
}

// The recall follows the shown thread: after switching, it walks that thread's prompts and
// then every prompt sent from the composer, also those sent in the other thread; in a recalled
// two-line prompt Up first moves the cursor to its first line, the next Up recalls further.
TEST_F(ChatViewsTest, TheRecallFollowsTheShownThreadAndKeepsWhatWasSentElsewhere) {
    ASSERT_TRUE(startCloud(modelScript({}, answer("好的。"))));
    ASSERT_TRUE(openChat());
    TeskController& c = controller();
    c.appendThreadMessage({{"role", "user"}, {"body", "甲"}}, "__active__");
    c.appendThreadMessage({{"role", "user"}, {"body", QStringLiteral("第一行\n第二行")}}, "__active__");
    const QString first = c.activeFreeChatId();
    ASSERT_FALSE(c.createNewFreeChat().isEmpty());
    ASSERT_NE(c.activeFreeChatId(), first);
    ASSERT_TRUE(focusComposer());
    ui().type("beta");
    ui().key(Qt::Key_Return);
    ASSERT_TRUE(waitForRunEnd());
    c.openFreeChatSession(first);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return count("userBubble") == 2; }));

    QQuickItem* edit = ui().item("promptEdit");
    ASSERT_TRUE(focusComposer());
    ui().key(Qt::Key_Up);
    EXPECT_EQ(composerText(), QStringLiteral("beta")) << "sent in the other thread";
    ui().key(Qt::Key_Up);
    EXPECT_EQ(composerText(), QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(edit->property("cursorPosition").toInt(), composerText().size());
    ui().key(Qt::Key_Up);
    EXPECT_EQ(composerText(), QStringLiteral("第一行\n第二行")) << "the cursor went up a line instead";
    EXPECT_LE(edit->property("cursorPosition").toInt(), 3);
    ui().key(Qt::Key_Up);
    EXPECT_EQ(composerText(), QStringLiteral("甲"));
    ui().key(Qt::Key_Up);
    EXPECT_EQ(composerText(), QStringLiteral("甲")) << "the oldest stays";
    shot("chat-composer-recall-oldest");
    for (const QString& expected : {QStringLiteral("第一行\n第二行"), QStringLiteral("beta"), QString()}) {
        ui().key(Qt::Key_Down);
        EXPECT_EQ(composerText(), expected);
    }
    ui().key(Qt::Key_Up);
    EXPECT_EQ(composerText(), QStringLiteral("beta")) << "the walk starts again from the newest";
}

// Long streams are bounded: a reasoning of 1000 characters reads, collapsed, as its last 64 on
// one line and, opened, as "..." and its last 600; an answer of 20 lines shows its first 8 and
// an ellipsis. The opened reasoning is still open in the next run.
TEST_F(ChatViewsTest, TheLiveBannerBoundsLongStreamsAndKeepsTheReasoningOpen) {
    QString thinking;
    for (int i = 0; thinking.size() < 1000; ++i)
        thinking += QStringLiteral("核对第 %1 条刀线\n").arg(i);
    thinking.truncate(1000);
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QStringLiteral("第 %1 行结果").arg(i);
    const QJsonObject longStream{{"thinking", thinking},
                                 {"content", lines.join('\n')},
                                 {"fault", QJsonObject{{"kind", "silence"}, {"afterEvents", 3}}}};
    ASSERT_TRUE(startCloud(modelScript({rule(match(1), longStream)})));
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());
    TeskController& c = controller();
    auto runUntilStreamed = [&](const QString& prompt) {
        if (!focusComposer()) return false;
        ui().type(prompt);
        ui().key(Qt::Key_Return);
        return MainWindowDriver::waitFor(
            [&] { return !c.streamingContent().isEmpty() && ui().shown("streamReplyLbl"); }, 30000);
    };

    ASSERT_TRUE(runUntilStreamed(QStringLiteral("first"))) << describe();
    QString flat = thinking;
    flat.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    EXPECT_EQ(text("thinkingHeaderLbl"), QStringLiteral("思考中：") + flat.right(64));
    QQuickItem* reply = shown("streamReplyLbl");
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->property("lineCount").toInt(), 8);
    EXPECT_TRUE(reply->property("truncated").toBool());
    // "第 8 行结果" ends further right than "第 7 行结果": an ellipsis follows it.
    const QList<int> replyEnds = lineInkEnds(reply);
    ASSERT_EQ(replyEnds.size(), 8);
    EXPECT_GT(replyEnds.at(7), replyEnds.at(6) + 4) << "no ellipsis after the last line shown";
    ASSERT_TRUE(ui().click("thinkingHeader"));
    ASSERT_TRUE(ui().waitShown("thinkingBody"));
    EXPECT_EQ(text("thinkingBody"), QStringLiteral("...") + thinking.right(600));
    EXPECT_EQ(shown("thinkingBody")->property("lineCount").toInt(), 8);
    const QList<int> thinkingEnds = lineInkEnds(shown("thinkingBody"));
    ASSERT_EQ(thinkingEnds.size(), 8);
    EXPECT_GT(thinkingEnds.at(7), thinkingEnds.at(6) + 4) << "no ellipsis after the last line shown";
    shot("chat-live-banner-long");
    ASSERT_TRUE(ui().click("stopLoopBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c.busy(); }));

    ASSERT_TRUE(runUntilStreamed(QStringLiteral("second"))) << describe();
    EXPECT_TRUE(ui().shown("thinkingBody")) << "still open";
    EXPECT_EQ(text("thinkingHeaderLbl"), QStringLiteral("思考过程"));
    ASSERT_TRUE(ui().click("stopLoopBtn"));
}

// A capsule thread: the strip in the capsule's colours, the hero's capsule title, subtitle and
// cards, the composer's placeholder. "试跑" waits while a turn runs and then runs the saved
// code in Illustrator; the back button leaves the recall as it was.
TEST_F(ChatViewsTest, ACapsuleThreadOffersItsTrialRunOnceTheTurnHasEnded) {
    ASSERT_TRUE(openChatOnAStalledTurn(QStringLiteral("正在改写脚本")));
    TeskController& c = controller();
    ASSERT_FALSE(c.createBlankCapsuleThread(QStringLiteral("标尺胶囊")).isEmpty());
    ASSERT_TRUE(waitText("threadTitleLbl", QStringLiteral("胶囊 · 标尺胶囊 v1")));
    EXPECT_EQ(ui().property("threadStrip", "color").value<QColor>(), QColor(QStringLiteral("#EFF5FF")));
    EXPECT_EQ(text("heroTitle"), QStringLiteral("持续迭代「标尺胶囊」"));
    EXPECT_TRUE(ui().shown("heroSubtitle"));
    EXPECT_EQ(caption(shown("starterCard0")), QStringLiteral("加一个可调参数"));
    EXPECT_EQ(text("promptHint"), QStringLiteral("告诉 AI 如何优化「标尺胶囊」…"));
    EXPECT_FALSE(ui().shown("clearChatBtn")) << "no messages, no clear button";
    c.clearToast();

    ASSERT_TRUE(focusComposer());
    ui().type("add a margin");
    ui().key(Qt::Key_Return);
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return c.loopActive() && !c.streamingContent().isEmpty(); }, 30000))
        << describe();
    QQuickItem* trial = shown("runCurrentCapBtn");
    ASSERT_NE(trial, nullptr);
    EXPECT_FALSE(trial->isEnabled());
    const qsizetype before = c.messages().size();
    ui().click(trial);
    EXPECT_EQ(c.messages().size(), before) << "a disabled trial run runs nothing";
    ASSERT_TRUE(ui().click("stopLoopBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c.busy(); }));
    EXPECT_TRUE(trial->isEnabled());
    c.clearToast();

    ASSERT_TRUE(ui().click(trial));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return messageWith("isExecutionLog") >= 0 && !c.busy(); }, 30000))
        << describe();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui().shown("execCountLbl"); }));
    shot("chat-capsule-trial-run");
    // The run's toast lies over the strip, as toasts do; the designer closes it.
    ASSERT_TRUE(ui().click("toastCloseBtn"));

    ASSERT_TRUE(ui().click("exitThreadBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c.activeThreadCapsuleId().isEmpty(); }));
    ASSERT_TRUE(focusComposer());
    ui().key(Qt::Key_Up);
    EXPECT_EQ(composerText(), QStringLiteral("add a margin")) << "the recall is kept";
}

// The onboarding guide's first command runs from the chat: while the turn runs the mission
// banner says so in the accent colours without "完成"; once it has ended it turns into the
// green note with "完成".
TEST_F(ChatViewsTest, TheMissionBannerFollowsTheTurnOfTheFirstCommand) {
    ASSERT_TRUE(openChatOnAStalledTurn(QStringLiteral("正在外扩刀线")));
    TeskController& c = controller();
    c.startOnboardingFirstCommand(QStringLiteral("外扩 3mm 刀线"), QStringLiteral("首条指令"));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return c.loopActive() && ui().shown("missionBanner"); }, 30000))
        << describe();
    EXPECT_EQ(text("missionLbl"), QStringLiteral("新手实战执行中：首条指令"));
    EXPECT_EQ(ui().property("missionBanner", "color").value<QColor>(), QColor(QStringLiteral("#EFF5FF")));
    EXPECT_FALSE(ui().shown("missionDoneBtn"));
    shot("chat-mission-running");

    ASSERT_TRUE(ui().click("stopLoopBtn"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c.busy(); }));
    EXPECT_EQ(text("missionLbl"),
              QStringLiteral("首条印前指令体验：「首条指令」· 可一键撤销对比，或点「固化为胶囊」复用"));
    EXPECT_EQ(ui().property("missionBanner", "color").value<QColor>(), QColor(QStringLiteral("#F0FDF4")));
    ASSERT_TRUE(ui().click("missionDoneBtn"));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !ui().shown("missionBanner"); }));
}

// Signed in, the composer's account chip shows the balance, its tooltip names the account
// (without a level segment at level 0) and a click opens the home page.
TEST_F(ChatViewsTest, TheAccountChipShowsTheBalanceAndLeadsHome) {
    ASSERT_TRUE(startCloud(modelScript({}, answer("好的。"))));
    ASSERT_TRUE(openChat());
    TeskController& c = controller();
    ASSERT_TRUE(c.property("loggedIn").toBool());
    ASSERT_EQ(c.property("rechargeLevel").toInt(), 0);
    const QString balance = c.property("balanceText").toString();
    QQuickItem* chip = ui().waitShown("modelPillBtn");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(caption(chip), balance);
    QVariant tip;
    ASSERT_TRUE(
        QMetaObject::invokeMethod(ui().object("composer"), "accountTip", Q_RETURN_ARG(QVariant, tip)));
    EXPECT_EQ(tip.toString(), QStringLiteral("已登录 %1 · 算力余额 %2（点击管理账号）")
                                  .arg(c.property("accountName").toString(), balance));
    ASSERT_TRUE(ui().click(chip));
    EXPECT_EQ(ui().root()->property("currentTab").toInt(), 3);
}

// Names that come from files and the cloud are shown as they are written: markup in a capsule's
// name, in the WeChat name or in the model's words stays text (and names no picture to fetch)
// in the composer's hint, the account chip's tooltip, an ask card's hint, the thread switcher,
// the revision history (its title and a snapshot's note) and the home page's account header.
TEST_F(ChatViewsTest, NamesWithMarkupAreShownAsTheyAreWritten) {
    // (The service keeps the first 32 characters of a WeChat name.)
    const QString name = QStringLiteral("<b>标尺</b><img src=\"qrc:/x.png\">");
    ASSERT_TRUE(startCloud(modelScript({}, answer("好的。"))));
    ASSERT_TRUE(openChat());
    TeskController& c = controller();
    c.logoutAccount();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c.property("loggedIn").toBool(); }));
    c.startWechatLogin();
    const QString confirm = cloud_->waitForPendingLogin();
    ASSERT_FALSE(confirm.isEmpty());
    ASSERT_TRUE(cloud_->approve(confirm, QStringLiteral("markup"), name));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c.property("accountName").toString() == name; }));
    ASSERT_FALSE(c.createBlankCapsuleThread(name).isEmpty());
    ASSERT_TRUE(waitText("threadTitleLbl", QStringLiteral("胶囊 · ")));

    // Laid out as plain text, a label is as wide as its whole text in its font; as rich text
    // the markup would have gone and the label would be far narrower.
    const auto shownAsWritten = [](QQuickItem* label, const QString& text) {
        if (label == nullptr) return ::testing::AssertionFailure() << "not shown";
        if (label->property("text").toString() != text)
            return ::testing::AssertionFailure()
                   << "text " << label->property("text").toString().toStdString();
        const qreal written = QFontMetricsF(label->property("font").value<QFont>()).horizontalAdvance(text);
        if (std::abs(label->implicitWidth() - written) > 2)
            return ::testing::AssertionFailure()
                   << "width " << label->implicitWidth() << ", as written " << written;
        return ::testing::AssertionSuccess();
    };
    const struct Case {
        const char* where;
        std::function<QQuickItem*()> reveal;
        std::function<QString()> text;
    } cases[] = {
        {"the composer's hint", [&] { return ui().waitShown("promptHint"); },
         [&] { return QStringLiteral("告诉 AI 如何优化「%1」…").arg(name); }},
        {"the account chip's tooltip",
         [&]() -> QQuickItem* {
             if (!ui().hover(ui().waitShown("modelPillBtn"))) return nullptr;
             QObject* tip = ui().object("accountTip");
             if (tip == nullptr ||
                 !MainWindowDriver::waitFor([&] { return tip->property("opened").toBool(); }))
                 return nullptr;
             return tip->property("contentItem").value<QQuickItem*>();
         },
         [&] {
             QVariant tip;
             QMetaObject::invokeMethod(ui().object("composer"), "accountTip", Q_RETURN_ARG(QVariant, tip));
             return tip.toString();
         }},
        {"an ask card's hint for its own answer",
         [&]() -> QQuickItem* {
             c.appendThreadMessage({{"role", "assistant"},
                                    {"title", "缩放比例"},
                                    {"isAskCard", true},
                                    {"askKind", "choice"},
                                    {"allowCustomInput", true},
                                    {"customPlaceholder", name},
                                    {"options", QVariantList{option("1.5 倍")}}},
                                   "__active__");
             return ui().waitShown("customAskHint");
         },
         [&] { return name; }},
        {"the thread switcher's current thread",
         [&]() -> QQuickItem* {
             if (!ui().click("threadSwitchBtn") || !waitOpen("threadSwitcherPopup")) return nullptr;
             return ui().waitShown("clearBarLabel");
         },
         [&] { return QStringLiteral("当前胶囊：%1").arg(name); }},
        {"the revision history's title",
         [&]() -> QQuickItem* {
             ui().key(Qt::Key_Escape);
             if (!waitClosed("threadSwitcherPopup")) return nullptr;
             if (!ui().click("revHistoryBtn") || !waitOpen("revisionsPopup")) return nullptr;
             return ui().waitShown("revisionsTitle");
         },
         [&] { return QStringLiteral("版本快照 · %1 (当前 v1)").arg(name); }},
        {"a snapshot's note, in the model's words",
         [&]() -> QQuickItem* {
             ui().key(Qt::Key_Escape);
             if (!waitClosed("revisionsPopup")) return nullptr;
             c.appendThreadMessage({{"role", "assistant"},
                                    {"title", "改进"},
                                    {"capsuleCode", "return 2;"},
                                    {"changeSummary", name},
                                    {"canApplyUpdate", true}},
                                   "__active__");
             if (!c.applyMessageToActiveCapsule(static_cast<int>(c.messages().size()) - 1)) return nullptr;
             if (!ui().click("revHistoryBtn") || !waitOpen("revisionsPopup")) return nullptr;
             return ui().waitShown("revNoteLbl");
         },
         [&] { return QStringLiteral("v1 · %1").arg(name); }},
        {"the home page's account header",
         [&]() -> QQuickItem* {
             ui().key(Qt::Key_Escape);
             if (!waitClosed("revisionsPopup") || !ui().click("tabBtn3")) return nullptr;
             return ui().waitShown("accountNameLbl");
         },
         [&] { return name; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        QQuickItem* label = k.reveal();
        EXPECT_TRUE(shownAsWritten(label, k.text()));
    }
    shot("chat-names-with-markup");
}

// A shelf shortcut runs its capsule from the window; while the home page records a new
// spotlight shortcut the same keys run nothing.
TEST_F(ChatViewsTest, AShelfShortcutRunsItsCapsuleUnlessAShortcutIsBeingRecorded) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openChat());
    TeskController& c = controller();
    const QString capsule = c.createBlankCapsuleThread(QStringLiteral("标尺胶囊"));
    ASSERT_FALSE(capsule.isEmpty());
    ASSERT_TRUE(c.setCapsuleShortcut(capsule, QStringLiteral("Ctrl+Shift+4")));
    QSignalSpy runs(&c, &TeskController::actionExecuted);

    ui().root()->setProperty("recordingSpotlightShortcut", true);
    ui().key(Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier);
    ui().root()->setProperty("recordingSpotlightShortcut", false);
    ui().key(Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return runs.count() >= 1 && !c.busy(); }, 30000))
        << describe();
    EXPECT_EQ(runs.count(), 1) << "the press while recording ran nothing";
    EXPECT_TRUE(c.lastToast().contains(QStringLiteral("标尺胶囊"))) << c.lastToast().toStdString();
}

// Signed out, the account chip invites to sign in in the warning colours; a click opens the
// WeChat login dialog and starts the login; the login, once confirmed, closes the dialog.
TEST_F(ChatViewsTest, TheSignedOutAccountChipOpensTheLogin) {
    ASSERT_TRUE(startCloud(modelScript({}, answer("好的。"))));
    ASSERT_TRUE(openChat());
    TeskController& c = controller();
    c.logoutAccount();
    ASSERT_FALSE(c.property("loggedIn").toBool());
    QQuickItem* chip = ui().waitShown("modelPillBtn");
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return caption(chip) == QStringLiteral("登录 · 领 ¥2"); }));
    QVariant tip;
    ASSERT_TRUE(
        QMetaObject::invokeMethod(ui().object("composer"), "accountTip", Q_RETURN_ARG(QVariant, tip)));
    EXPECT_EQ(tip.toString(), QStringLiteral("点击扫码登录岚舟账号，新机器首登立赠 ¥2.00 算力金"));
    EXPECT_EQ(chip->property("background").value<QObject*>()->property("color").value<QColor>(),
              QColor(QStringLiteral("#FFFBEB")));

    // Scanned and confirmed on the phone, the login closes the dialog by itself.
    ASSERT_TRUE(ui().click(chip));
    ASSERT_TRUE(waitOpen("wechatLoginPopup"));
    EXPECT_TRUE(c.property("qrActive").toBool());
    EXPECT_EQ(ui().root()->property("currentTab").toInt(), 0);
    shot("chat-login-from-account-chip");
    ASSERT_TRUE(cloud_->approveNextLogin(QStringLiteral("designer")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c.property("loggedIn").toBool(); }));
    EXPECT_TRUE(waitClosed("wechatLoginPopup"));
    EXPECT_TRUE(
        MainWindowDriver::waitFor([&] { return caption(chip) == c.property("balanceText").toString(); }));
}

} // namespace
} // namespace tesk::desktop::testing
