// The chat front through the controller, against a host on the real pipe (or none) and without
// the cloud: prompt sending and its routes, the demonstration cards, ask-card answers, capsule
// runs, reruns and the retry guards.

#include "HostLinkFixture.h"

#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// Copies the matching requests in the order the host recorded them, so tests can index the result
// by call order. The copies stay valid after clearRequests().
std::vector<json> sent(const TestHost& host, const std::string& method) {
    std::vector<json> out;
    for (const auto& r : host.requests())
        if (r["method"] == method) out.push_back(r);
    return out;
}

// A document summary with n scene objects.
json snapshotWithObjects(int n, int selected = 1, int paths = 3) {
    // The two counters are set independently of n, so a test can report 120 paths while listing no
    // objects at all.
    json s = TestHost::snapshot("刀线稿.ai");
    s["selectedCount"] = selected;
    s["totalPaths"] = paths;
    // Boxes are 8 mm wide at a 10 mm pitch, so they do not overlap: the second spans 10 to 18. The
    // top (50) is larger than the bottom (20), so y grows upwards and the height is 30.
    for (int i = 0; i < n; ++i)
        s["sceneObjects"].push_back({{"ref", "obj_" + std::to_string(i + 1)},
                                     {"type", "path"},
                                     {"name", "框 " + std::to_string(i + 1)},
                                     {"layer", "DieCut"},
                                     {"leftMm", 10.0 * i},
                                     {"topMm", 50.0},
                                     {"rightMm", 10.0 * i + 8},
                                     {"bottomMm", 20.0},
                                     {"widthMm", 8.0},
                                     {"heightMm", 30.0},
                                     {"spotColor", ""}});
    return s;
}

// Builds a shelf record whose id doubles as its name, so texts show the id until a test renames
// the capsule. The schema's one parameter, offsetMm, defaults to 3, which later tests look for
// among the remembered values.
QVariantMap capsuleRecord(const QString& id, const QString& timeoutMs) {
    QVariantMap record{{"id", id},
                       {"name", id},
                       {"code", "return params;"},
                       {"paramsSchema", QVariantList{QVariantMap{{"key", "offsetMm"}, {"defaultValue", 3}}}}};
    // An empty limit leaves the key out instead of storing an empty string. Runs of such a record
    // show the controller's own default limit.
    if (!timeoutMs.isEmpty()) record.insert("timeoutMs", timeoutMs);
    return record;
}

// Adds thread and clipboard helpers to the host-link fixture. They work on whichever thread the
// controller shows at the moment of the call.
class ChatFront : public HostLinkTest {
protected:
    // Needs a thread with at least one message, because constLast() must not be called on an empty
    // list.
    QVariantMap last(TeskController& c) { return c.messages().constLast().toMap(); }

    // Appends a message to the shown thread and returns its index.
    int addMessage(TeskController& c, const QVariantMap& m) {
        // "__active__" addresses the shown thread, which is why the new message's index can be
        // read from messages() right afterwards.
        c.appendThreadMessage(m, "__active__");
        return static_cast<int>(c.messages().size()) - 1;
    }

    // Goes through the real clipboard, as a user's paste does. A failed ASSERT here leaves this
    // helper but not the calling test, so callers have to check that the image arrived.
    void pasteImage(TeskController& c) {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(image);
        ASSERT_TRUE(c.pasteClipboardImage(false));
    }
};

// Runs without a host or a login, so both sends complete within the call and need no waiting.
TEST_F(ChatFront, SignedOutPromptIsStoredThenAnsweredByALoginRequest) {
    auto c = makeController();
    pasteImage(*c);
    const QString image = c->pastedImageDataUrl();
    ASSERT_FALSE(image.isEmpty());

    // Blank text: nothing at all, the image stays for the next prompt.
    QSignalSpy pasted(c.get(), &TeskController::pastedImageChanged);
    // The spy is created before this blank prompt, so the single pastedImageChanged expected
    // further down also proves that this call emitted none.
    c->sendPrompt("  \n ");
    EXPECT_TRUE(c->messages().isEmpty());
    EXPECT_EQ(c->pastedImageDataUrl(), image);

    QSignalSpy login(c.get(), &TeskController::requestOpenLoginModal);
    c->sendPrompt("  缩放 1.5 倍 ");
    // One prompt gives two messages: the user's own at index 0, then the notice asking for a
    // login.
    ASSERT_EQ(c->messages().size(), 2);
    const QVariantMap user = c->messages().at(0).toMap();
    // Pins the exact number of fields, so a key added to or dropped from stored user messages
    // fails here.
    EXPECT_EQ(user.size(), 5);
    // The text is trimmed at both ends, and a line counting the attached images is appended to it.
    EXPECT_EQ(user.value("body").toString(), QStringLiteral("缩放 1.5 倍\n[已附带 1 张剪贴板参考图]"));
    EXPECT_EQ(user.value("image").toString(), image);
    EXPECT_TRUE(c->pastedImageDataUrl().isEmpty());
    EXPECT_EQ(pasted.count(), 1);

    const QVariantMap notice = last(*c);
    EXPECT_EQ(notice.size(), 4);
    EXPECT_EQ(notice.value("title").toString(), QStringLiteral("请先微信扫码登录"));
    EXPECT_EQ(login.count(), 1);
    EXPECT_EQ(c->lastToast(),
              QStringLiteral("请先微信扫码登录岚舟账号（新机器首登即送 ¥2.00 体验算力，每机限一次）"));
    EXPECT_FALSE(c->lastToastIsError());
    // Stored with the thread, not only shown.
    EXPECT_EQ(c->loadThreadMessages(c->activeThreadId()).size(), 2);
}

// Uses a document with 3 selected objects and 120 paths, and checks that both numbers reach the
// option labels. The answer is then followed through to the next prompt.
TEST_F(ChatFront, ScopeCardFromTheSummaryAndItsAnswerTakesTheModelRoad) {
    TestHost host(kPluginPipe, [](const json& r) {
        if (r["method"] == "context.getSnapshot")
            return TestHost::Answer::result(r, snapshotWithObjects(0, 3, 120));
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    c->refreshSnapshot();
    ASSERT_TRUE(waitFor([&] { return c->docSummary().value("totalPaths").toInt() == 120; }));
    // Forgets the requests made by connecting and refreshing, so the count below covers the prompt
    // alone.
    host.clearRequests();

    QSignalSpy focus(c.get(), &TeskController::requestFocusChatWindow);
    c->sendPrompt("帮我测试范围选择");
    settle(*c);
    EXPECT_EQ(focus.count(), 1);
    // The card comes from the summary already held; no script runs in the host for it.
    EXPECT_EQ(sent(host, "runtime.eval").size(), 0u);
    const QVariantMap card = last(*c);
    const QVariantList options = card.value("options").toList();
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options.at(0).toMap().value("label").toString(), QStringLiteral("仅处理当前选中的 3 个对象"));
    EXPECT_EQ(options.at(1).toMap().value("label").toString(),
              QStringLiteral("处理整份文档的全部对象（共 120 条路径）"));

    // Signed out: the answer is the next prompt, which meets the login request.
    const int index = static_cast<int>(c->messages().size()) - 1;
    c->selectAiOption(index, 2);
    const QVariantList after = c->messages();
    const QVariantMap resolved = after.at(index).toMap();
    EXPECT_TRUE(resolved.value("resolved").toBool());
    // A single choice is stored twice, as a plain index and as a one-element list, the form that
    // multiple choice uses too.
    EXPECT_EQ(resolved.value("selectedOptionIndex").toInt(), 2);
    EXPECT_EQ(resolved.value("selectedOptionIndices").toList(), QVariantList{2});
    // Up to and including the card there are index + 1 messages; the answer's prompt and the login
    // notice add two. With the card at index 1 that makes 4.
    ASSERT_EQ(after.size(), index + 3);
    EXPECT_EQ(after.at(index + 1).toMap().value("body").toString(),
              QStringLiteral("仅处理当前激活画板范围内的对象，请继续执行刚才的需求。"));
    EXPECT_EQ(after.at(index + 2).toMap().value("title").toString(), QStringLiteral("请先微信扫码登录"));
}

// Follows one canvas card through its life: fresh snapshot, hover, answer, and late calls on a
// card already resolved.
TEST_F(ChatFront, CanvasTargetCardReadsAFreshSnapshot) {
    TestHost host(kPluginPipe, [](const json& r) {
        if (r["method"] == "context.getSnapshot") return TestHost::Answer::result(r, snapshotWithObjects(6));
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    host.clearRequests();
    QSignalSpy focus(c.get(), &TeskController::requestFocusChatWindow);
    c->sendPrompt("请演示刀线确认");
    // The card depends on the host's snapshot reply, so it arrives some time after sendPrompt()
    // returns; the user's message and the card make two.
    ASSERT_TRUE(waitFor([&] { return c->messages().size() == 2; }));
    settle(*c);
    // Exactly one new snapshot is read for the card, although connecting had already brought a
    // summary.
    EXPECT_EQ(sent(host, "context.getSnapshot").size(), 1u);
    EXPECT_EQ(c->docSummary().value("sceneObjects").toList().size(), 6);
    const QVariantMap card = last(*c);
    EXPECT_EQ(card.value("askKind").toString(), "canvas_target");
    // Six scene objects still give four options, so the card does not grow with the document.
    EXPECT_EQ(card.value("options").toList().size(), 4);
    EXPECT_EQ(focus.count(), 1);

    // Hovering an option highlights its object; the answer clears the highlight and the agent's
    // overlay layer on the real plug-in, and sends the option's reply prompt.
    const QVariantMap first = card.value("options").toList().at(0).toMap();
    c->previewCanvasTarget(first.value("target").toMap(), first.value("label").toString(), "");
    settle(*c);
    auto highlights = sent(host, "context.highlightTarget");
    ASSERT_EQ(highlights.size(), 1u);
    EXPECT_TRUE(highlights[0]["params"]["active"].get<bool>());
    EXPECT_EQ(highlights[0]["params"]["colorHex"], "#2563EB");
    // The right edge of 8.0 identifies the first object (10 * 0 + 8), which ties option 0 to
    // obj_1.
    EXPECT_EQ(highlights[0]["params"]["boundsMm"]["rightMm"], 8.0);

    // The card sits at index 1, after the prompt at index 0; the reply it sends therefore lands at
    // index 2.
    c->selectAiOption(1, 0);
    settle(*c);
    highlights = sent(host, "context.highlightTarget");
    ASSERT_EQ(highlights.size(), 2u);
    // The second highlight request switches the first one off. Without it the hovered object would
    // stay marked in the document.
    EXPECT_FALSE(highlights[1]["params"]["active"].get<bool>());
    const auto clears = sent(host, "ui.overlay.clear");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]["params"]["layerId"], "__tesk_agent_preview");
    EXPECT_EQ(c->messages().at(2).toMap().value("body").toString(), first.value("replyPrompt").toString());

    // A resolved card takes no second answer; the clean-up still runs.
    const auto before = c->messages();
    c->selectAiOption(1, 1);
    c->cancelAiAsk(1);
    settle(*c);
    // Compares the whole thread, so neither a new message nor a changed field on the resolved card
    // goes unnoticed.
    EXPECT_EQ(c->messages(), before);
    // One clear came from the accepted answer and one from each of the two late calls, which makes
    // three.
    EXPECT_EQ(sent(host, "ui.overlay.clear").size(), 3u);
}

// With no host to ask, the empty summary is used at once, so the reply is there without waiting.
// It is a plain notice, hence no request to focus the chat window.
TEST_F(ChatFront, CanvasTargetWithoutHostUsesTheSummaryThereIs) {
    auto c = makeController();
    QSignalSpy focus(c.get(), &TeskController::requestFocusChatWindow);
    c->sendPrompt("演示画布指示");
    ASSERT_EQ(c->messages().size(), 2);
    EXPECT_EQ(last(*c).value("title").toString(), QStringLiteral("画布中暂无可指示对象"));
    EXPECT_EQ(focus.count(), 0);
    // An idle link shows that no snapshot request was left queued for a host that is not there.
    EXPECT_TRUE(c->hostLink()->idle());
}

TEST_F(ChatFront, ScriptDemosWithoutHostReportTheMissingHost) {
    auto c = makeController();
    // Both prompts lead to a script run and must fail in the same way; SCOPED_TRACE names the
    // prompt in a failure message.
    for (const char* prompt : {"看门狗", "演示参数胶囊"}) {
        SCOPED_TRACE(prompt);
        c->sendPrompt(QString::fromUtf8(prompt));
        const QVariantMap m = last(*c);
        EXPECT_EQ(m.size(), 6);
        EXPECT_EQ(m.value("role").toString(), "error");
        EXPECT_EQ(m.value("title").toString(), QStringLiteral("未连接设计软件"));
        EXPECT_EQ(m.value("body").toString(),
                  QStringLiteral("请先点击上方「立即连接」，或打开 Illustrator 后重试。"));
        // A demonstration started from chat keeps its error in the conversation, unlike the
        // capsule run in the next test, whose notice is marked as an execution record.
        EXPECT_FALSE(m.value("isExecutionLog").toBool());
        EXPECT_EQ(c->lastToast(), QStringLiteral("未连接设计软件，请先点击「立即连接」"));
        EXPECT_FALSE(c->busy());
    }
}

// Contrasts two failures with the same cause: a capsule run leaves a message in the thread, a
// card's rerun leaves just a toast.
TEST_F(ChatFront, RunsWithoutHostAreReportedWhereTheyBelong) {
    auto c = makeController();
    c->shelf()->upsertCapsule(capsuleRecord("cap-off", ""), QString(), QString());
    c->refreshShelfModels();

    // A capsule run: the missing-host notice belongs to the execution records.
    c->runCapsuleById("cap-off");
    const QVariantMap record = last(*c);
    EXPECT_EQ(record.value("title").toString(), QStringLiteral("未连接设计软件"));
    EXPECT_TRUE(record.value("isExecutionLog").toBool());
    EXPECT_FALSE(c->busy());

    // A rerun goes to no thread: the toast alone tells it, busy is off again.
    const int card = addMessage(*c, {{"role", "assistant"}, {"title", "卡"}, {"capsuleCode", "return 1;"}});
    // The rerun is expected to raise the missing-host toast itself; clearing first keeps an
    // earlier toast from satisfying the check.
    c->clearToast();
    QSignalSpy busy(c.get(), &TeskController::busyChanged);
    c->rerunMessageCode(card);
    EXPECT_EQ(c->messages().size(), card + 1);
    EXPECT_EQ(c->lastToast(), QStringLiteral("未连接设计软件，请先点击「立即连接」"));
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_FALSE(c->busy());
    // Busy ends up off in either case, so the signal count is what shows that the rerun touched it
    // at all.
    EXPECT_GE(busy.count(), 1);
}

// Exercises multiple choice with bad, duplicate and out-of-range picks, then cancelling, then
// message indices that do not exist.
TEST_F(ChatFront, MultiChoiceAndCancel) {
    auto c = makeController();
    const QVariantList options{QVariantMap{{"label", "甲"}}, QVariantMap{{"label", "乙"}},
                               QVariantMap{{"label", "丙"}}};
    const int card = addMessage(
        *c, {{"role", "assistant"}, {"isAskCard", true}, {"multiSelect", true}, {"options", options}});

    // Nothing chosen and no text: refused, the card stays open.
    c->submitAiAskSelection(card, {9, -1}, "   ");
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_EQ(c->lastToast(), QStringLiteral("请先选择至少一个选项或输入补充说明"));
    EXPECT_FALSE(c->messages().at(card).toMap().value("resolved").toBool());

    // Of {2, 0, 2, 9} the repeated 2 and the out-of-range 9 are dropped. What remains is {2, 0} in
    // the order chosen, so the reply names 丙 before 甲.
    c->submitAiAskSelection(card, {2, 0, 2, 9}, " 加粗 ");
    const QVariantMap answered = c->messages().at(card).toMap();
    EXPECT_TRUE(answered.value("resolved").toBool());
    // -1 means that no single option stands for the answer; the list holds the real choice.
    EXPECT_EQ(answered.value("selectedOptionIndex").toInt(), -1);
    EXPECT_EQ(answered.value("selectedOptionIndices").toList(), (QVariantList{2, 0}));
    EXPECT_EQ(answered.value("customReplyText").toString(), QStringLiteral("加粗"));
    EXPECT_EQ(c->messages().at(card + 1).toMap().value("body").toString(),
              QStringLiteral("「丙」、「甲」；加粗"));
    // The resolved card is stored as such.
    EXPECT_TRUE(c->loadThreadMessages(c->activeThreadId()).at(card).toMap().value("resolved").toBool());

    // This card has options but neither isAskCard nor multiSelect, and cancelling it works all the
    // same.
    const int second = addMessage(*c, {{"role", "assistant"}, {"options", options}});
    const auto countBefore = c->messages().size();
    c->cancelAiAsk(second);
    const QVariantMap cancelled = c->messages().at(second).toMap();
    EXPECT_TRUE(cancelled.value("resolved").toBool());
    EXPECT_TRUE(cancelled.value("cancelled").toBool());
    EXPECT_EQ(cancelled.value("selectedOptionIndex").toInt(), -1);
    // Unlike an answer, a cancel sends no prompt, so the thread keeps its length.
    EXPECT_EQ(c->messages().size(), countBefore);
    EXPECT_EQ(c->lastToast(), QStringLiteral("已取消本次确认"));
    EXPECT_FALSE(c->lastToastIsError());

    // Indices outside the list change nothing.
    const auto all = c->messages();
    c->selectAiOption(-1, 0);
    c->submitAiAskSelection(99, {0}, "x");
    // The list's size is the first index past its end, the closest invalid value on that side.
    c->cancelAiAsk(static_cast<int>(all.size()));
    EXPECT_EQ(c->messages(), all);
}

// Runs capsules while the free chat, another capsule's thread and the capsule's own thread are
// shown in turn, and checks where the record goes each time.
TEST_F(ChatFront, CapsuleRunsGoToTheShownThreadOrNowhere) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    c->shelf()->upsertCapsule(capsuleRecord("cap-long", "60000"), QString(), QString());
    c->shelf()->upsertCapsule(capsuleRecord("cap-plain", ""), QString(), QString());
    // The new name, not the id, has to appear in the busy hint, the transaction name and the
    // toast.
    c->shelf()->renameCapsule("cap-long", "长时胶囊");
    c->refreshShelfModels();
    host.clearRequests();

    // Shown free chat: an execution record there, the record's own time limit unclamped.
    c->runCapsuleById("cap-long", {{"offsetMm", 5}}, false);
    // Has to be read before settle(), while the run is still in progress.
    EXPECT_EQ(c->busyHint(), QStringLiteral("正在原生引擎执行：长时胶囊 ..."));
    settle(*c);
    auto evals = sent(host, "runtime.eval");
    ASSERT_EQ(evals.size(), 1u);
    EXPECT_EQ(evals[0]["params"]["timeoutMs"], 60000);
    EXPECT_EQ(evals[0]["params"]["transactionName"], "长时胶囊");
    EXPECT_EQ(evals[0]["params"]["params"]["offsetMm"], 5);
    const QVariantMap record = last(*c);
    EXPECT_TRUE(record.value("isExecutionLog").toBool());
    EXPECT_EQ(record.value("meta").toString(), QStringLiteral("耗时 1.5 ms · 离线原生执行"));
    EXPECT_EQ(c->lastToast(), QStringLiteral("⚡ 长时胶囊 完成（1.50 ms）"));
    EXPECT_EQ(c->shelf()->capsuleById("cap-long").value("lastEngineMs").toDouble(), 1.5);

    // Another capsule's thread is shown: the run happens, no thread hears of it.
    c->openCapsuleThread("cap-plain");
    ASSERT_EQ(c->activeThreadCapsuleId(), "cap-plain");
    // The baseline is taken after the switch, because messages() now shows cap-plain's thread.
    const auto shown = c->messages().size();
    host.clearRequests();
    c->runCapsuleById("cap-long");
    settle(*c);
    EXPECT_EQ(sent(host, "runtime.eval").size(), 1u);
    EXPECT_EQ(c->messages().size(), shown);
    EXPECT_EQ(c->lastToast(), QStringLiteral("⚡ 长时胶囊 完成（1.50 ms）"));

    // Its own thread: the record lands there; without a limit the run takes 3000 ms.
    host.clearRequests();
    EXPECT_TRUE(c->shelf()->setShortcut("cap-plain", "Ctrl+Shift+2"));
    // The spaces around the shortcut are ignored when it is looked up. The unassigned shortcut on
    // the next line returns false and starts nothing, so one eval is expected in all.
    EXPECT_TRUE(c->triggerShelfShortcut(" Ctrl+Shift+2 "));
    EXPECT_FALSE(c->triggerShelfShortcut("Ctrl+Shift+9"));
    settle(*c);
    evals = sent(host, "runtime.eval");
    ASSERT_EQ(evals.size(), 1u);
    EXPECT_EQ(evals[0]["params"]["timeoutMs"], 3000);
    EXPECT_EQ(c->messages().size(), shown + 1);

    c->runCapsuleById("no-such-capsule");
    EXPECT_EQ(c->lastToast(), QStringLiteral("未找到该离线胶囊"));
    EXPECT_TRUE(c->lastToastIsError());
}

// Checks lastParams after three kinds of run: without a schema, with a schema but no values, and
// with a value for part of it.
TEST_F(ChatFront, CapsuleRunsRememberOnlyWhatTheyAreGiven) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    c->shelf()->upsertCapsule(capsuleRecord("cap-a", ""), QString(), QString());
    QVariantMap bare = capsuleRecord("cap-bare", "");
    bare.remove("paramsSchema");
    c->shelf()->upsertCapsule(bare, QString(), QString());
    c->refreshShelfModels();

    QSignalSpy shelf(c.get(), &TeskController::shelfChanged);
    c->runCapsuleById("cap-bare", {}, true);
    settle(*c);
    EXPECT_TRUE(c->shelf()->capsuleById("cap-bare").value("lastParams").toMap().isEmpty());

    int index = -1;
    // runCapsule() takes a position in capsules(), not an id, so the position is looked up instead
    // of assuming an order.
    for (int i = 0; i < c->capsules().size(); ++i)
        if (c->capsules().at(i).toMap().value("id") == "cap-a") index = i;
    ASSERT_GE(index, 0);
    c->runCapsule(index, {});
    settle(*c);
    // A run without given values remembers nothing, even though the schema has a default for
    // offsetMm.
    EXPECT_TRUE(c->shelf()->capsuleById("cap-a").value("lastParams").toMap().isEmpty());
    c->runCapsule(index, {{"layer", "DieCut"}});
    settle(*c);
    const QVariantMap remembered = c->shelf()->capsuleById("cap-a").value("lastParams").toMap();
    // Once a value is given, the schema's defaults are remembered with it: {layer: DieCut} becomes
    // offsetMm 3 and layer DieCut.
    EXPECT_EQ(remembered.value("offsetMm").toInt(), 3);
    EXPECT_EQ(remembered.value("layer").toString(), "DieCut");
    // A position far outside the list; the call just has to return without harm.
    c->runCapsule(999, {{"x", 1}});
}

TEST_F(ChatFront, RerunsAreSilentAndParameterRerunsKeepTheirValues) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    // The code is padded with spaces to show that a rerun sends it trimmed.
    const int card = addMessage(*c, {{"role", "assistant"},
                                     {"title", "外扩"},
                                     {"capsuleCode", "  return params;  "},
                                     {"runParams", QVariantMap{{"offsetMm", 3}, {"layer", "DieCut"}}}});
    const int noCode = addMessage(*c, {{"role", "assistant"}, {"title", "说明"}});
    host.clearRequests();
    const auto count = c->messages().size();

    c->rerunMessageCode(card);
    settle(*c);
    auto evals = sent(host, "runtime.eval");
    ASSERT_EQ(evals.size(), 1u);
    EXPECT_EQ(evals[0]["params"]["code"], "return params;");
    // A plain rerun is sent with a limit of 5000 ms, while the parameter rerun below gets 6000.
    EXPECT_EQ(evals[0]["params"]["timeoutMs"], 5000);
    EXPECT_EQ(evals[0]["params"]["transactionName"], "复测 · 外扩");
    EXPECT_EQ(c->messages().size(), count);
    EXPECT_EQ(c->lastToast(), QStringLiteral("⚡ 复测 · 外扩 完成（1.50 ms）"));

    host.clearRequests();
    // From here the host answers as if the last step can be undone, which the rerun's undo depends
    // on.
    host.setHandler(TestHost::undoableAnswer);
    // Passes offsetMm alone; layer must survive from the card's stored runParams, so values are
    // merged and not replaced. The final true asks for the previous step to be undone first.
    c->rerunMessageCodeWithParams(card, {{"offsetMm", 5}}, true);
    // Stored before the run starts.
    EXPECT_EQ(c->messages().at(card).toMap().value("runParams").toMap(),
              (QVariantMap{{"offsetMm", 5}, {"layer", "DieCut"}}));
    EXPECT_EQ(c->busyHint(), QStringLiteral("正在撤回上一步并重新执行：调参试跑 · 外扩 ..."));
    settle(*c);
    // The snapshot first says the previous run's step is still the document's last.
    EXPECT_EQ(host.methods(),
              (std::vector<std::string>{"context.getSnapshot", "runtime.undo", "runtime.eval"}));
    evals = sent(host, "runtime.eval");
    EXPECT_EQ(evals[0]["params"]["timeoutMs"], 6000);
    EXPECT_EQ(evals[0]["params"]["params"]["offsetMm"], 5);
    EXPECT_EQ(evals[0]["params"]["params"]["layer"], "DieCut");
    EXPECT_EQ(c->messages().size(), count);
    // Reads the thread back from storage, since the card on screen alone would not show that the
    // new value was saved.
    EXPECT_EQ(c->loadThreadMessages(c->activeThreadId())
                  .at(card)
                  .toMap()
                  .value("runParams")
                  .toMap()
                  .value("offsetMm"),
              5);

    host.clearRequests();
    // A card without code, an index below zero and one just past the end must all return before
    // anything is sent to the host.
    c->rerunMessageCode(noCode);
    c->rerunMessageCodeWithParams(noCode, {{"a", 1}}, false);
    c->rerunMessageCode(-1);
    c->rerunMessageCode(static_cast<int>(count));
    settle(*c);
    EXPECT_TRUE(host.requests().empty());
}

// Tries a retry while signed out and again while a run holds the controller busy.
TEST_F(ChatFront, RetryGuards) {
    TestHost host(kPluginPipe);
    // Holds back the reply to runtime.eval until release(), which keeps the controller busy for as
    // long as the test needs.
    host.stallMethod("runtime.eval");
    auto c = connectedController();
    const int error = addMessage(*c, {{"role", "error"}, {"title", "AI 云端服务提示"}});

    // Signed out.
    QSignalSpy login(c.get(), &TeskController::requestOpenLoginModal);
    c->retryErrorMessage(error, false);
    EXPECT_EQ(c->lastToast(), QStringLiteral("请先微信扫码登录岚舟账号后再重试"));
    EXPECT_EQ(login.count(), 1);

    // Busy with a run: nothing, not even a toast.
    c->clearToast();
    // "__silent__" keeps the run's outcome out of the threads, so the final message count concerns
    // the retries alone.
    c->executeScriptAsync("x", {}, "T", 3000, "长任务", {}, {}, {}, AgentRetryContext{}, "__silent__", false,
                          false);
    ASSERT_TRUE(c->busy());
    c->retryErrorMessage(error, false);
    EXPECT_TRUE(c->lastToast().isEmpty());
    // Still the one request from the signed-out attempt: the busy check comes before the login
    // check.
    EXPECT_EQ(login.count(), 1);
    // The held reply must be let go before settle(), or the run could not finish normally.
    host.release();
    settle(*c);
    EXPECT_EQ(c->messages().size(), error + 1);
}

// The thread holds nothing but the error, so there is no user message from which a prompt could be
// taken.
TEST_F(ChatFront, RetryWithoutAnyPromptSaysSo) {
    // The login is stored before the controller is built, so that it starts out signed in.
    storeLogin();
    auto c = makeController();
    ASSERT_TRUE(c->loggedIn());
    const int error = addMessage(*c, {{"role", "error"}, {"title", "AI 云端服务提示"}});
    c->retryErrorMessage(error, true);
    EXPECT_EQ(c->lastToast(), QStringLiteral("未找到可重试的原始指令，请重新输入"));
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_EQ(c->messages().size(), 1);
}

// Starts a run in a capsule's thread, switches away while it is in flight, and checks that the
// result still lands in the thread where it began.
TEST_F(ChatFront, ActiveThreadOfARunIsFixedWhenItStarts) {
    TestHost host(kPluginPipe);
    host.stallMethod("runtime.eval");
    auto c = connectedController();
    c->shelf()->upsertCapsule(capsuleRecord("cap-x", ""), QString(), QString());
    c->refreshShelfModels();
    c->openCapsuleThread("cap-x");
    ASSERT_EQ(c->activeThreadCapsuleId(), "cap-x");
    // "__active__" is resolved to cap-x here, at the start; resolving it when the reply arrives
    // would put the result into the free chat.
    c->executeScriptAsync("return 1;", {}, "T", 3000, "线程", "return 1;", {}, {}, AgentRetryContext{},
                          "__active__", false, false);
    // Waits until the host really holds the request, so the switch below happens in the middle of
    // the run.
    ASSERT_TRUE(waitFor([&] { return host.stalledCount() == 1; }));
    c->switchToFreeChat();
    const auto freeCount = c->messages().size();
    host.release();
    settle(*c);
    EXPECT_EQ(c->messages().size(), freeCount);
    // Reads cap-x from storage, because the free chat is the thread on screen by now.
    const QVariantList capsuleThread = c->loadThreadMessages("cap-x");
    ASSERT_EQ(capsuleThread.size(), 1);
    const QVariantMap m = capsuleThread.at(0).toMap();
    EXPECT_EQ(m.value("title").toString(), QStringLiteral("线程"));
    // In a capsule's own thread the result offers to update that capsule, not to be made into a
    // new one.
    EXPECT_TRUE(m.value("canApplyUpdate").toBool());
    EXPECT_FALSE(m.value("canSolidify").toBool());
}

} // namespace
