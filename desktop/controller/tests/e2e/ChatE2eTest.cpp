// The chat front end to end: the controller, the real tesk-cloud with a scripted model, and the
// simulated Illustrator with the real plug-in. Prompts through the agent and through the
// one-shot request (a controller built without an agent loop), script cards run again,
// capsule runs recorded, retries from an error card, and the demonstrations without the cloud.

#include "AgentE2eFixture.h"
#include "controller/HostLink.h"

#include "agent/AgentHarness.h"
#include "chat/ChatMessage.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tesk::desktop::testing {
namespace {

// Wraps a one-shot reply under "json" for the chat endpoint. The endpoint is inserted after `more`
// is copied, so an "endpoint" key in `more` would be overwritten. With times left at 0 a rule
// keeps answering: the forbidden-call test relies on this to get the same fetch script for three
// attempts.
QJsonObject chatRule(const QJsonObject& reply, const QJsonObject& more = {}, int times = 0) {
    QJsonObject m = more;
    m.insert("endpoint", "chat");
    return rule(m, QJsonObject{{"json", reply}}, times);
}

// Matches by endpoint alone, whatever the prompt says. A script with several of these has to give
// each a limit of 1, or the first would take the requests meant for the rules after it.
QJsonObject chatFault(const QJsonObject& fault, int times = 0) {
    return rule(QJsonObject{{"endpoint", "chat"}}, QJsonObject{{"fault", fault}}, times);
}

// Adds exactly one path, so the tests can count runs by the document's path total. The console
// line is what result cards are expected to show as their body.
const char* kAddTriangle = "doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true });\n"
                           "console.log('已添加三角形');\nreturn 1;";

// How many of a run's loop steps are script steps in the given state.
int scriptSteps(const QVariantList& steps, const QString& status) {
    int n = 0;
    for (const QVariant& s : steps)
        n += s.toMap().value("label").toString() == QStringLiteral("执行脚本") &&
             s.toMap().value("status").toString() == status;
    return n;
}

// The chat of a two-step run cut short in its second step, as the next start shows it: the
// prompt, then the run closed as a stop closes it, with the first step done and told.
void expectStoppedInItsSecondStep(const QVariantList& messages, const QString& prompt) {
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.first().toMap().value("body").toString(), prompt);
    const QVariantMap closing = messages.last().toMap();
    EXPECT_EQ(closing.value("title").toString(), QStringLiteral("任务已手动停止"));
    EXPECT_EQ(
        closing.value("body").toString(),
        QStringLiteral("已在第 2 步中止本次多步执行。已完成的前序画布修改如需撤回，可点击顶部撤销按钮。"));
    const QVariantList steps = closing.value("loopSteps").toList();
    EXPECT_EQ(scriptSteps(steps, "done"), 1);
    bool running = false;
    bool firstStepTold = false;
    for (const QVariant& s : steps) {
        running |= s.toMap().value("status").toString() == QStringLiteral("running");
        firstStepTold |= s.toMap().value("summary").toString() == QStringLiteral("已添加三角形");
    }
    EXPECT_FALSE(running);
    EXPECT_TRUE(firstStepTold);
}

// Starts, as a process of its own, the controller of ChatE2eChildProgram on the data and the
// Illustrator of the calling test; it sends prompt and runs until it is killed or its parent ends.
void startChildProgram(QProcess& program, const QString& prompt) {
    program.setProgram(QCoreApplication::applicationFilePath());
    program.setArguments(
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=ChatE2eChildProgram.DISABLED_SendsThePromptAndRunsOn")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESK_TEST_CHILD_PROMPT"), prompt);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start();
}

class ChatE2e : public AgentE2eTest {
protected:
    // Starts the child program on `prompt` and waits until the cloud has seen the request of its
    // agent step number `step`, the program still running.
    void runChildUntilStepRequest(QProcess& program, const QString& prompt, int step) {
        startChildProgram(program, prompt);
        ASSERT_TRUE(program.waitForStarted());
        const auto requests = [&] {
            return cloud_->recordedRequests(QStringLiteral("/ai/agent-stream")).size();
        };
        ASSERT_TRUE(
            waitFor([&] { return requests() >= step || program.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
    }

    // The one-shot controller is settled and destroyed before the base class tears down, because
    // it was built on the clock and shell that come from the base fixture and must not outlive
    // them.
    void TearDown() override {
        if (oneShot_) settle(*oneShot_);
        oneShot_.reset();
        AgentE2eTest::TearDown();
    }

    // A controller without an agent loop: prompts take the one-shot request. Connected to the
    // sim when it runs, signed in when the cloud runs.
    TeskController& oneShotController() {
        // Built on the first call and reused afterwards. The checks on sim_ and cloud_ below run
        // just that once, so startCloud and startSim have to come before the first call; starting
        // them later would leave this controller unconnected or signed out.
        if (oneShot_) return *oneShot_;
        ControllerPlatform platform;
        platform.clock = clock_;
        platform.shell = shell_;
        platform.autoStart = makeSystemAutoStartEntry();
        // This switch is what sends prompts to /ai/chat instead of the agent stream; a null
        // agent() below confirms that it took effect.
        platform.agentLoop = false;
        oneShot_ = std::make_unique<TeskController>(platform);
        TeskController& c = *oneShot_;
        // EXPECT rather than ASSERT here and below: a fatal googletest assertion returns void,
        // which a function returning a reference cannot do.
        EXPECT_EQ(c.agent(), nullptr);
        if (sim_) {
            c.connectOrLaunchMockHost();
            settle(c);
            EXPECT_TRUE(c.connected());
        }
        if (cloud_) signIn(c);
        return c;
    }

    // Sends a prompt and waits until the turn has ended (not busy, host link idle, and at least
    // `answers` messages after the user message).
    bool sendAndWait(TeskController& c, const QString& prompt, int answers = 1) {
        // Counted before sending, since the user message can join the list during sendPrompt
        // itself.
        const qsizetype before = c.messages().size();
        c.sendPrompt(prompt);
        // With 2 messages before and one answer expected, the wait ends at 4 or more: the prompt
        // and its answer. The count keeps an idle moment before the answer from ending the wait
        // early; the idle link keeps a script still at work from being missed. Returns false when
        // a minute passes without all three holding.
        return waitFor(
            [&] { return !c.busy() && c.hostLink()->idle() && c.messages().size() >= before + 1 + answers; },
            60000);
    }

    // The bodies of the one-shot requests, so tests can count attempts and see what a repair
    // request carried. Needs a started cloud, as cloud_ is used without a check.
    QList<QJsonObject> chatRequests() const {
        QList<QJsonObject> bodies;
        for (const QJsonObject& r : cloud_->recordedRequests(QStringLiteral("/ai/chat")))
            bodies.append(r.value("body").toObject());
        return bodies;
    }

    // Qt writes non-ASCII characters into JSON unescaped, so a Chinese phrase can be searched for
    // in this text directly.
    static QString bodyText(const QJsonObject& body) {
        return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    // Asks the document for its path total through the host link and waits for the callback. The
    // undo tests call this between a script and its undo and still expect the script to be what is
    // undone, so the query must not count as a step of its own.
    int pathCount(TeskController& c) {
        std::optional<HostEvalOutcome> got;
        c.hostLink()->evalInHost(QStringLiteral("return doc.getStats().totalPaths;"),
                                 {{"__teskReadOnly", true}}, QStringLiteral("读取路径数"), 5000, false,
                                 [&](const HostEvalOutcome& o) { got = o; });
        // The callback writes into a local variable, so the method has to stay here until the
        // outcome is in; settling afterwards leaves the link quiet for the caller's next step.
        EXPECT_TRUE(waitFor([&] { return got.has_value(); }));
        settle(c);
        // No real count is negative, so -1 marks a query that failed or gave no answer.
        return got && got->ok ? got->value.toInt() : -1;
    }

    // A copy of the newest message, unaffected by messages that come later. The list must not be
    // empty, because constLast needs an element.
    static QVariantMap lastOf(TeskController& c) { return c.messages().constLast().toMap(); }

    // A model whose "慢慢画" prompt runs a script that takes 1.5 s, and a document for it.
    bool startSlowScriptRun() {
        // A busy loop holds the script engine for 1.5 s before the triangle is drawn. That gives a
        // test time to switch or delete chats while the script is still running.
        const QString slowTriangle =
            QStringLiteral("const t = Date.now(); while (Date.now() - t < 1500) {}\n") +
            QString::fromUtf8(kAddTriangle);
        // Prepares the cloud and then the simulator; no prompt is sent yet. If the cloud fails to
        // start, the simulator is not tried and the result is false.
        return startCloud(
                   modelScript({rule(match(1, {{"user", "慢慢画"}}),
                                     callTools({toolCall("execute_script", {{"title", "慢三角"},
                                                                            {"thought", "慢慢画"},
                                                                            {"code", slowTriangle}})}))})) &&
               startSim(simpleDocument());
    }
    // Sends the slow prompt in the shown chat and returns once its script runs in Illustrator.
    bool sendSlowPromptUntilItsScriptRuns(TeskController& c) {
        // Waits for both signs: the newest live step is marked running, and the host link has work
        // in hand. The caller then has what is left of the script's 1.5 s for its own steps. The
        // prompt contains "慢慢画", the text the model rule looks for.
        return startPromptUntil(QStringLiteral("慢慢画一个三角"), [&] {
            const QVariantList steps = c.liveLoopSteps();
            return !steps.isEmpty() &&
                   steps.constLast().toMap().value("status").toString() == QStringLiteral("running") &&
                   !c.hostLink()->idle();
        });
    }

    // Null until oneShotController is first called, and separate from the controller the base
    // fixture hands out.
    std::unique_ptr<TeskController> oneShot_;
};

// ---- the agent's road --------------------------------------------------------------------

TEST_F(ChatE2e, AnswerLandsInTheThreadThePromptWasSentFrom) {
    ASSERT_TRUE(
        startCloud(modelScript({rule(match(1, {{"user", "整理图层"}}), answer("图层已经很整齐。"))})));
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    // Kept before the new chat is made, because creating one changes the active thread and the
    // answer has to be looked up under the old id.
    const QString origin = c.activeThreadId();
    c.sendPrompt(QStringLiteral("整理图层"));
    // The designer opens a new chat before the answer arrives.
    c.createNewFreeChat(QStringLiteral("另一个"));
    ASSERT_NE(c.activeThreadId(), origin);
    ASSERT_TRUE(waitForRunEnd());
    // The end of the run and the stored answer are waited for separately, so the test does not
    // depend on which comes first.
    ASSERT_TRUE(waitFor([&] { return c.loadThreadMessages(origin).size() == 2; }));
    // The shown chat is the new one, so an answer posted to whatever happens to be shown would
    // appear here.
    EXPECT_TRUE(c.messages().isEmpty());
    const QVariantList thread = c.loadThreadMessages(origin);
    EXPECT_EQ(thread.at(0).toMap().value("body").toString(), QStringLiteral("整理图层"));
    EXPECT_EQ(thread.at(1).toMap().value("body").toString(), QStringLiteral("图层已经很整齐。"));
}

TEST_F(ChatE2e, APromptSentWhileATurnRunsIsRecordedAndAnswered) {
    // The delay between small chunks stretches the first answer, so that the second prompt goes
    // out while the first turn is still busy.
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1, {{"user", "第一"}}),
             QJsonObject{{"content", "第一个回答慢慢写完"}, {"chunk", 1}, {"delayMs", 150}}),
        rule(match(1, {{"user", "第二"}}), answer("第二个回答")),
    })));
    TeskController& c = controller();
    ASSERT_TRUE(
        startPromptUntil(QStringLiteral("第一个问题"), [&] { return c.loopStep() == 1 && c.busy(); }));
    const qsizetype before = c.messages().size();
    c.sendPrompt(QStringLiteral("第二个问题"));
    // Checked straight after sending, with no wait: the prompt has to be recorded at once although
    // another turn is in progress, and nothing else may be added with it.
    ASSERT_EQ(c.messages().size(), before + 1);
    EXPECT_EQ(lastOf(c).value("body").toString(), QStringLiteral("第二个问题"));
    // Idle alone would not do, since the controller could be idle after the first answer with the
    // second still to come.
    ASSERT_TRUE(
        waitFor([&] { return !c.busy() && lastOf(c).value("body") == QStringLiteral("第二个回答"); }, 60000));
    // Looks for the second prompt in any model request instead of counting requests, so it does
    // not matter whether the running turn took the prompt in or a further turn was started for it.
    bool secondAsked = false;
    for (const QJsonObject& body : modelRequests())
        if (bodyText(body).contains(QStringLiteral("第二个问题"))) secondAsked = true;
    EXPECT_TRUE(secondAsked);
}

// The run goes on in its own chat while the designer looks at another one and deletes it. The
// run's chat becomes the shown one and the run stops: its stop notice joins that chat's own
// messages, and nothing of the deleted chat is written into it.
TEST_F(ChatE2e, DeletingTheShownChatStopsTheRunAndLeavesTheRunsChatWhole) {
    ASSERT_TRUE(startSlowScriptRun());
    TeskController& c = controller();
    // The order matters: the message goes to the chat that is active at that moment, so it is
    // written before the second chat is created and takes over as the active one. The run is then
    // started in that second chat.
    const QString deleted = c.createNewFreeChat(QStringLiteral("旧话题"));
    c.appendThreadMessage({{"role", "user"}, {"title", "我"}, {"body", "旧话题里的话"}}, "__active__");
    const QString running = c.createNewFreeChat(QStringLiteral("进行中"));
    ASSERT_TRUE(sendSlowPromptUntilItsScriptRuns(c));

    c.openFreeChatSession(deleted);
    // Proves that the view really moved to the other chat, whose text would be recognisable if it
    // leaked into the run's chat.
    ASSERT_EQ(lastOf(c).value("body").toString(), QStringLiteral("旧话题里的话"));
    ASSERT_TRUE(c.deleteFreeChatSession(deleted));
    // Read without waiting, so the run has to be stopped within the delete call itself.
    EXPECT_FALSE(c.loopActive());
    ASSERT_EQ(c.activeFreeChatId(), running);
    // Gives the interrupted script time to finish in the host. A late result written to the chat
    // would then be there for the checks below to find.
    settle(c);

    QStringList stored;
    for (const QVariant& m : c.loadThreadMessages(c.activeThreadId()))
        stored.append(m.toMap().value("title").toString() + "|" + m.toMap().value("body").toString());
    // Two entries are the prompt and the stop notice. A third would be a late result or a message
    // carried over from the deleted chat.
    ASSERT_EQ(stored.size(), 2) << stored.join(" / ").toStdString();
    EXPECT_EQ(stored.first(), QStringLiteral("我|慢慢画一个三角"));
    EXPECT_TRUE(stored.last().startsWith(QStringLiteral("任务已手动停止|"))) << stored.last().toStdString();
    QStringList shown;
    for (const QVariant& m : c.messages())
        shown.append(m.toMap().value("title").toString() + "|" + m.toMap().value("body").toString());
    // The shown list and the stored thread are compared as "title|body" rows, so a notice that
    // reached just one of them, or in another order, fails here.
    EXPECT_EQ(shown, stored);
}

// The chat a run posts to is deleted while another one is shown: the run stops (its closing card
// has nowhere to go), and the shown chat is left as it was.
TEST_F(ChatE2e, DeletingTheRunsChatWhileAnotherIsShownStopsTheRun) {
    ASSERT_TRUE(startSlowScriptRun());
    TeskController& c = controller();
    // The bystander chat gets its message before the run's chat is created, because "__active__"
    // addresses whichever chat is active at the time.
    const QString other = c.createNewFreeChat(QStringLiteral("另一个话题"));
    c.appendThreadMessage({{"role", "user"}, {"title", "我"}, {"body", "另一个话题里的话"}}, "__active__");
    const QString running = c.createNewFreeChat(QStringLiteral("进行中"));
    ASSERT_TRUE(sendSlowPromptUntilItsScriptRuns(c));

    c.openFreeChatSession(other);
    // Looking at another chat must not stop the run by itself; otherwise the check after the
    // deletion would prove nothing.
    ASSERT_TRUE(c.loopActive());
    ASSERT_TRUE(c.deleteFreeChatSession(running));
    EXPECT_FALSE(c.loopActive());
    EXPECT_EQ(c.activeFreeChatId(), other);
    settle(c);
    // Read after settling, so a stop notice or late script result redirected to the shown chat
    // would raise the count above the one message it began with.
    const QVariantList stored = c.loadThreadMessages(c.activeThreadId());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().toMap().value("body").toString(), QStringLiteral("另一个话题里的话"));
    EXPECT_EQ(c.messages(), stored);
}

// The same for a capsule: deleting the capsule whose thread a run posts to stops the run.
TEST_F(ChatE2e, DeletingTheCapsuleARunPostsToStopsTheRun) {
    ASSERT_TRUE(startSlowScriptRun());
    TeskController& c = controller();
    const QString capsule = c.createBlankCapsuleThread(QStringLiteral("慢胶囊"));
    // An empty id would mean that no capsule was created, and the prompt would then run in some
    // other thread.
    ASSERT_FALSE(capsule.isEmpty());
    ASSERT_EQ(c.activeThreadCapsuleId(), capsule);
    ASSERT_TRUE(sendSlowPromptUntilItsScriptRuns(c));

    c.switchToFreeChat();
    ASSERT_TRUE(c.loopActive());
    // Taken after the switch and with the run still active, so that comparing it later shows
    // whether the deletion or the stopped run changed the free chat.
    const QVariantList freeChat = c.messages();
    ASSERT_TRUE(c.deleteCapsule(capsule));
    EXPECT_FALSE(c.loopActive());
    settle(c);
    EXPECT_EQ(c.messages(), freeChat);
    EXPECT_TRUE(c.activeThreadCapsuleId().isEmpty());
}

// The program ends (quit from the tray, or restarted) while a run is in its second step: the
// step it already made in the document is in the run's chat at the next start, with the run
// closed as a stop closes it, not a prompt left without an answer.
TEST_F(ChatE2e, AProgramEndDuringARunLeavesItsDoneStepsInTheChat) {
    const QString slowTriangle = QStringLiteral("const t = Date.now(); while (Date.now() - t < 1500) {}\n") +
                                 QString::fromUtf8(kAddTriangle);
    ASSERT_TRUE(startCloud(modelScript(
        {rule(match(1), callTools({toolCall("execute_script", {{"title", "先画"},
                                                               {"thought", "先画一个"},
                                                               {"code", QString::fromUtf8(kAddTriangle)}})})),
         rule(match(2),
              callTools({toolCall("execute_script",
                                  {{"title", "再画"}, {"thought", "再画一个"}, {"code", slowTriangle}})})),
         rule(match(3), answer("画好了"))})));
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    const QString chat = c.activeThreadId();
    ASSERT_TRUE(startPromptUntil(QStringLiteral("画两个三角"), [&] {
        const QVariantList steps = c.liveLoopSteps();
        return scriptSteps(steps, "done") == 1 && scriptSteps(steps, "running") == 1 && !c.hostLink()->idle();
    }));
    controller_.reset();

    std::unique_ptr<TeskController> again = connectedController();
    ASSERT_EQ(again->activeThreadId(), chat);
    expectStoppedInItsSecondStep(again->messages(), QStringLiteral("画两个三角"));
    // The first step is in the document, as its record says.
    EXPECT_GE(pathCount(*again), 4);
}

// The program is killed (a crash, the power gone) while a run waits for the model's second
// step: at the next start on the same data the run's chat holds the step it already made in the
// document, the run closed as a stop closes it. The program runs in a child process of its own,
// the controller of the test below, so that it can be killed outright.
TEST_F(ChatE2e, AKilledProgramLeavesTheDoneStepsOfItsRunInTheChat) {
    ASSERT_TRUE(startCloud(modelScript(
        {rule(match(1), callTools({toolCall("execute_script", {{"title", "先画"},
                                                               {"thought", "先画一个"},
                                                               {"code", QString::fromUtf8(kAddTriangle)}})})),
         rule(match(2), QJsonObject{{"fault", QJsonObject{{"kind", "silence"}}}})})));
    ASSERT_TRUE(startSim(simpleDocument()));
    // Signed in here; the child finds the session in the data folder it shares.
    const QString chat = controller().activeThreadId();
    const int pathsBefore = pathCount(controller());
    settle(controller());
    controller_.reset();

    QProcess program;
    // The second step's request goes out once the first step's script is back from Illustrator.
    ASSERT_NO_FATAL_FAILURE(runChildUntilStepRequest(program, QStringLiteral("画两个三角"), 2));
    program.kill();
    ASSERT_TRUE(program.waitForFinished());

    std::unique_ptr<TeskController> again = connectedController();
    ASSERT_EQ(again->activeThreadId(), chat);
    expectStoppedInItsSecondStep(again->messages(), QStringLiteral("画两个三角"));
    // The step is in the document, as its record says; and the record is not posted twice.
    EXPECT_EQ(pathCount(*again), pathsBefore + 1);
    again.reset();
    EXPECT_EQ(connectedController()->messages().size(), 2);
}

// The program of a killed-program test ends when the test that started it ends, however that
// test ends (a failed assertion, a crash, a time limit): its input closes, and nothing else would
// end it.
TEST_F(ChatE2e, TheChildProgramEndsWithTheTestThatStartedIt) {
    ASSERT_TRUE(
        startCloud(modelScript({rule(match(1), QJsonObject{{"fault", QJsonObject{{"kind", "silence"}}}})})));
    ASSERT_TRUE(startSim(simpleDocument()));
    settle(controller());
    controller_.reset();

    QProcess program;
    ASSERT_NO_FATAL_FAILURE(runChildUntilStepRequest(program, QStringLiteral("画一个三角"), 1));
    // What the end of this process does to the child's input.
    program.closeWriteChannel();
    EXPECT_TRUE(program.waitForFinished()) << "the child program runs on without its parent";
}

TEST_F(ChatE2e, RetryFromTheErrorCardSendsThePromptAgain) {
    // Neither rule names a prompt text. The first is limited to one use, so the first request gets
    // the error and the retry falls through to the second rule.
    ASSERT_TRUE(startCloud(modelScript({
        rule(match(1),
             QJsonObject{{"fault", QJsonObject{{"kind", "error"},
                                               {"code", "AI_UPSTREAM_BUSY"},
                                               {"message", "上游繁忙，请稍后重试"}}}},
             1),
        rule(match(1), answer("这次成功了")),
    })));
    TeskController& c = controller();
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(image);
    // The image is attached before the prompt is sent, so that it belongs to the turn that fails
    // and has to be found again by the retry.
    ASSERT_TRUE(c.pasteClipboardImage(false));
    ASSERT_TRUE(runPrompt(QStringLiteral("按参考图调色")));
    // Retry addresses a message by its position in the list, and the error card is the last one.
    const int errorIndex = static_cast<int>(c.messages().size()) - 1;
    const QVariantMap error = lastOf(c);
    ASSERT_EQ(error.value("role").toString(), "error");
    ASSERT_TRUE(error.value("canRetry").toBool());

    ASSERT_TRUE(waitFor([&] { return !c.busy(); }));
    // This count includes the error card. With just a prompt and its card the list goes from 2 to
    // 1 on retry and back to 2 when the answer arrives, which is why the wait below expects the
    // same number again.
    const qsizetype before = c.messages().size();
    c.retryErrorMessage(errorIndex, false);
    // The error card goes; no new user message is added.
    EXPECT_EQ(c.messages().size(), before - 1);
    ASSERT_TRUE(
        waitFor([&] { return !c.busy() && c.hostLink()->idle() && c.messages().size() == before; }, 60000));
    EXPECT_EQ(lastOf(c).value("body").toString(), QStringLiteral("这次成功了"));
    const QList<QJsonObject> sent = modelRequests();
    // One failed request and one retry: the controller did not repeat the busy error on its own
    // before showing the card.
    ASSERT_EQ(sent.size(), 2);
    // The image went with the prompt again.
    EXPECT_TRUE(bodyText(sent[1]).contains(QStringLiteral("data:image/jpeg;base64,")));
    // The stored thread has to lose the error card too, or it would be one message longer than the
    // shown list.
    EXPECT_EQ(c.loadThreadMessages(c.activeThreadId()).size(), before);
}

// ---- the one-shot road -------------------------------------------------------------------

TEST_F(ChatE2e, OneShotAnswerAndAskCard) {
    // The request carries the thread as history, so each rule answers once, the latest first.
    ASSERT_TRUE(startCloud(modelScript({
        chatRule(QJsonObject{{"mode", "chat"}, {"reply", "好的，只改选中。"}}, {{"user", "只改选中的对象"}},
                 1),
        chatRule(QJsonObject{{"mode", "ASK"},
                             {"options", QJsonArray{QJsonObject{{"label", "只改选中"},
                                                                {"replyPrompt", "只改选中的对象"}},
                                                    QJsonObject{{"label", "全部"}}}}},
                 {{"user", "改颜色"}}, 1),
        chatRule(QJsonObject{{"mode", "chat"}, {"title", ""}, {"reply", "描边是 0.25pt。"}},
                 {{"user", "描边多粗"}}, 1),
    })));
    TeskController& c = oneShotController();
    ASSERT_TRUE(c.loggedIn());
    // Turning busy on and off again gives at least two signals per turn; more are allowed, since
    // the hint text may change in between.
    QSignalSpy busyHints(&c, &TeskController::busyChanged);
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("描边多粗")));
    QVariantMap answer = lastOf(c);
    // The reply came with an empty title, so this one is the controller's own default.
    EXPECT_EQ(answer.value("title").toString(), QStringLiteral("AI 解答"));
    EXPECT_EQ(answer.value("body").toString(), QStringLiteral("描边是 0.25pt。"));
    EXPECT_TRUE(answer.value("meta").toString().endsWith(QStringLiteral("tok")));
    EXPECT_GE(busyHints.count(), 2);

    // Created after the first turn, so the single focus request counted below belongs to the ask
    // card and not to the plain answer. The card's mode arrives as "ASK" in capitals and still has
    // to be recognised.
    QSignalSpy focus(&c, &TeskController::requestFocusChatWindow);
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("改颜色")));
    const QVariantMap card = lastOf(c);
    EXPECT_TRUE(card.value("isAskCard").toBool());
    EXPECT_EQ(card.value("options").toList().size(), 2);
    EXPECT_EQ(focus.count(), 1);

    const int index = static_cast<int>(c.messages().size()) - 1;
    c.selectAiOption(index, 0);
    // The rows up to and including the card number index + 1; the choice adds a user message and
    // an answer. With the card at index 3, the wait is for 6 messages.
    ASSERT_TRUE(waitFor([&] { return !c.busy() && c.messages().size() == index + 3; }, 60000));
    EXPECT_TRUE(c.messages().at(index).toMap().value("resolved").toBool());
    // The option's replyPrompt is sent as the user message, not its shorter label "只改选中".
    EXPECT_EQ(c.messages().at(index + 1).toMap().value("body").toString(), QStringLiteral("只改选中的对象"));
    EXPECT_EQ(lastOf(c).value("body").toString(), QStringLiteral("好的，只改选中。"));
    EXPECT_EQ(chatRequests().size(), 3);
    EXPECT_TRUE(cloud_->recordedRequests(QStringLiteral("/ai/agent-stream")).isEmpty());
}

TEST_F(ChatE2e, OneShotScriptRunsInIllustratorAndItsCardRunsAgain) {
    ASSERT_TRUE(startCloud(modelScript({chatRule(QJsonObject{{"mode", "script"},
                                                             {"title", "画三角"},
                                                             {"reply", "已画一个三角形"},
                                                             {"code", kAddTriangle},
                                                             {"timeoutMs", 200},
                                                             {"params", QJsonObject{{"size", 10}}}})})));
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = oneShotController();
    // The sample document may hold paths of its own, so the checks compare against this starting
    // count.
    const int paths = pathCount(c);
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("画一个三角形")));
    EXPECT_EQ(pathCount(c), paths + 1);
    const QVariantMap card = lastOf(c);
    EXPECT_EQ(card.value("role").toString(), "assistant");
    EXPECT_EQ(card.value("title").toString(), QStringLiteral("画三角"));
    // The body is what the script printed, while the model's own reply text goes into
    // changeSummary.
    EXPECT_EQ(card.value("body").toString(), QStringLiteral("已添加三角形"));
    EXPECT_EQ(card.value("changeSummary").toString(), QStringLiteral("已画一个三角形"));
    EXPECT_TRUE(card.value("meta").toString().startsWith(QStringLiteral("耗时 ")));
    EXPECT_TRUE(card.value("meta").toString().endsWith(QStringLiteral("tok")));
    // This mark belongs to runs made without the model, as the capsule test checks; a card from a
    // cloud reply must not have it.
    EXPECT_FALSE(card.value("meta").toString().contains(QStringLiteral("离线原生执行")));
    EXPECT_TRUE(card.value("canSolidify").toBool());
    EXPECT_FALSE(card.value("isExecutionLog").toBool());
    EXPECT_EQ(card.value("capsuleCode").toString(), QString::fromUtf8(kAddTriangle));
    EXPECT_EQ(card.value("runParams").toMap().value("size").toInt(), 10);
    EXPECT_TRUE(c.lastToast().startsWith(QStringLiteral("⚡ 画三角 完成（")));

    // Plain rerun: the same code runs again, silently.
    const int index = static_cast<int>(c.messages().size()) - 1;
    const qsizetype count = c.messages().size();
    // sendAndWait cannot be used for a rerun, as it waits for new messages and a rerun adds none.
    // The evidence is the path count and the toast.
    c.rerunMessageCode(index);
    ASSERT_TRUE(waitFor([&] { return !c.busy() && c.hostLink()->idle(); }));
    EXPECT_EQ(pathCount(c), paths + 2);
    EXPECT_EQ(c.messages().size(), count);
    EXPECT_TRUE(c.lastToast().startsWith(QStringLiteral("⚡ 复测 · 画三角 完成（")));

    // With new parameters and the previous step undone first: still one triangle more.
    c.rerunMessageCodeWithParams(index, {{"size", 20}}, true);
    ASSERT_TRUE(waitFor([&] { return !c.busy() && c.hostLink()->idle(); }));
    // From two triangles the undo goes back to one and the run draws the second again. Without the
    // undo there would be three.
    EXPECT_EQ(pathCount(c), paths + 2);
    EXPECT_EQ(c.messages().at(index).toMap().value("runParams").toMap().value("size").toInt(), 20);
    // Both reruns used the code kept on the card, so the model was asked just once.
    EXPECT_EQ(chatRequests().size(), 1);
}

TEST_F(ChatE2e, OneShotRepairsAFailedScriptAndRefusesForbiddenCalls) {
    // The repair rule is picked by the error text that the failed script threw, which the repair
    // request has to carry. That rule has no limit, so the later network prompt reaches the third
    // rule only if the hidden failure stays out of the history sent with it.
    ASSERT_TRUE(startCloud(modelScript({
        chatRule(
            QJsonObject{{"mode", "script"}, {"title", "修复演示"}, {"code", "throw new Error('坐标越界');"}},
            {{"user", "画三角"}}, 1),
        chatRule(QJsonObject{{"mode", "script"}, {"title", "修复演示"}, {"code", kAddTriangle}},
                 {{"user", "坐标越界"}}),
        chatRule(
            QJsonObject{{"mode", "script"}, {"title", "联网"}, {"code", "fetch('http://example.invalid');"}},
            {{"user", "联网"}}),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = oneShotController();
    const int paths = pathCount(c);

    // Hints are replaced while a turn runs and gone when it ends, so they are collected at each
    // change. Empty ones, as when busy ends, are left out.
    QStringList hints;
    QObject::connect(&c, &TeskController::busyChanged, &c, [&] {
        if (!c.busyHint().isEmpty()) hints << c.busyHint();
    });
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("画三角")));
    const QVariantMap healed = lastOf(c);
    EXPECT_EQ(healed.value("role").toString(), "assistant") << healed.value("body").toString().toStdString();
    EXPECT_TRUE(healed.value("meta").toString().contains(QStringLiteral(" · 自愈 1 次")))
        << healed.value("meta").toString().toStdString();
    EXPECT_EQ(pathCount(c), paths + 1);
    EXPECT_TRUE(hints.contains(QStringLiteral("AI 正在自愈修复脚本（第 2 次重试）...")));
    // The failure was never shown: user message, then the healed result.
    EXPECT_EQ(c.messages().size(), 2);
    const QList<QJsonObject> repair = chatRequests();
    ASSERT_EQ(repair.size(), 2);
    EXPECT_TRUE(bodyText(repair[1]).contains(QStringLiteral("坐标越界")));

    ASSERT_TRUE(sendAndWait(c, QStringLiteral("联网下载素材")));
    const QVariantMap refused = lastOf(c);
    EXPECT_EQ(refused.value("role").toString(), "error");
    EXPECT_EQ(refused.value("title").toString(), QStringLiteral("安全策略已拦截"));
    const QList<QJsonObject> all = chatRequests();
    // Two requests from the repaired turn plus three here make five. Index 2 is the first try, so
    // 3 and 4 are the repairs that must tell the model why its script was refused.
    ASSERT_EQ(all.size(), 5); // attempts 1, 2 and 3 for the forbidden call
    EXPECT_TRUE(bodyText(all[3]).contains(QStringLiteral("安全策略拦截")));
    EXPECT_TRUE(bodyText(all[4]).contains(QStringLiteral("安全策略拦截")));
    // The refused script left the document alone: the count is still that of the repaired turn.
    EXPECT_EQ(pathCount(c), paths + 1);
}

// Relative to the start, the path count after the five turns is +1, +1, +2, +2 and +2. Each rule
// is limited to one use, because later requests carry the earlier prompts as history and would
// match the old rules again.
TEST_F(ChatE2e, OneShotUndoesThePreviousStepOnlyOnTheFirstAttempt) {
    // Repairs have no prompt of their own to match, so their rules look for the text the failed
    // script threw: "参数缺失" for the third turn and "尺寸越界" for the fourth.
    ASSERT_TRUE(startCloud(modelScript({
        chatRule(QJsonObject{{"mode", "script"}, {"title", "画三角"}, {"code", kAddTriangle}},
                 {{"user", "先画"}}, 1),
        chatRule(
            QJsonObject{
                {"mode", "script"}, {"title", "重画"}, {"code", kAddTriangle}, {"undoPrevious", true}},
            {{"user", "撤回重画"}}, 1),
        chatRule(QJsonObject{{"mode", "script"}, {"title", "再画"}, {"code", "throw new Error('参数缺失');"}},
                 {{"user", "再画"}}, 1),
        chatRule(
            QJsonObject{
                {"mode", "script"}, {"title", "再画"}, {"code", kAddTriangle}, {"undoPrevious", true}},
            {{"user", "参数缺失"}}, 1),
        chatRule(QJsonObject{{"mode", "script"},
                             {"title", "改画"},
                             {"code", "throw new Error('尺寸越界');"},
                             {"undoPrevious", true}},
                 {{"user", "撤回改画"}}, 1),
        chatRule(QJsonObject{{"mode", "script"}, {"title", "改画"}, {"code", kAddTriangle}},
                 {{"user", "尺寸越界"}}, 1),
        chatRule(QJsonObject{{"mode", "script"},
                             {"title", "超时"},
                             {"code", "doc.addPath([[0, 0], [5, 5]], {}); while (true) {}"},
                             {"timeoutMs", 1000},
                             {"undoPrevious", true}},
                 {{"user", "撤回超时"}}, 1),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = oneShotController();
    const int paths = pathCount(c);
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("先画一个")));
    ASSERT_EQ(pathCount(c), paths + 1);

    // The previous triangle is undone, then the new one drawn.
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("撤回重画")));
    EXPECT_EQ(pathCount(c), paths + 1);
    EXPECT_TRUE(lastOf(c).value("meta").toString().endsWith(QStringLiteral(" · 已自动撤回上步")))
        << lastOf(c).value("meta").toString().toStdString();

    // A repair's own undo request is ignored: the triangle of the turn before stays.
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("再画一个")));
    EXPECT_EQ(pathCount(c), paths + 2);
    const QString meta = lastOf(c).value("meta").toString();
    EXPECT_TRUE(meta.contains(QStringLiteral(" · 自愈 1 次"))) << meta.toStdString();
    EXPECT_FALSE(meta.contains(QStringLiteral("已自动撤回上步"))) << meta.toStdString();

    // A replacement that fails brings the step it undid back; its repair replaces that step in
    // turn, so the triangles do not pile up.
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("撤回改画")));
    // The first attempt undoes one triangle (+1), fails and brings it back (+2). The repair undoes
    // it again (+1) and draws its own (+2). The repair's reply does not ask for an undo; the
    // request of the first attempt is what counts.
    EXPECT_EQ(pathCount(c), paths + 2);
    const QString repaired = lastOf(c).value("meta").toString();
    // The order of the notes is checked as well: the repair count comes before the undo note,
    // which closes the line.
    EXPECT_TRUE(repaired.contains(QStringLiteral(" · 自愈 1 次")) &&
                repaired.endsWith(QStringLiteral(" · 已自动撤回上步")))
        << repaired.toStdString();

    // A replacement that times out is not repaired: the step it undid is back and the card says the
    // board is as it was.
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("撤回超时")));
    // By now every rule of the script has been used up, so a repair request would find no answer
    // and the card would not show this text.
    EXPECT_EQ(lastOf(c).value("body").toString(), QStringLiteral("执行超时，已自动中断并恢复画板原状。"));
    EXPECT_EQ(pathCount(c), paths + 2);
}

// A script that prints megabytes: its card in the feed carries the head of the result and says it
// was cut (laying out the whole would freeze the feed); its execution record keeps it whole.
TEST_F(ChatE2e, AHugeScriptResultIsCutOnItsCardAndKeptWholeInItsExecutionRecord) {
    // About 1.4 million characters, printed in a single call as 20000 lines. The numbered lines
    // let the test tell the head of the result from its end.
    const QString code =
        QStringLiteral("const rows = [];\n"
                       "for (let i = 0; i < 20000; i++) rows.push('第 ' + i + ' 行 ' + 'x'.repeat(60));\n"
                       "console.log(rows.join('\\n'));\nreturn 1;");
    ASSERT_TRUE(startCloud(
        modelScript({chatRule(QJsonObject{{"mode", "script"}, {"title", "列清单"}, {"code", code}})})));
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = oneShotController();
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("列出所有行")));
    const QString body = lastOf(c).value("body").toString();
    EXPECT_FALSE(lastOf(c).value("isExecutionLog").toBool());
    // The 80 extra characters leave room for the line that says the text was cut, which is added
    // after the kept part.
    EXPECT_LE(body.size(), kResultBodyMaxLength + 80);
    EXPECT_TRUE(body.startsWith(QStringLiteral("第 0 行 xxx"))) << body.left(40).toStdString();
    // Takes the last line of the body, where the note is expected.
    const QString note = body.mid(body.lastIndexOf(QLatin1Char('\n')) + 1);
    EXPECT_TRUE(note.startsWith(QStringLiteral("…（结果过长，此处只显示前 "))) << note.toStdString();

    // The same code as a capsule: its execution record holds every line.
    c.shelf()->upsertCapsule({{"id", "cap-list"}, {"name", "清单"}, {"code", code}}, QString(), QString());
    c.refreshShelfModels();
    c.runCapsuleById("cap-list");
    // The card from the turn before is still the last message and is no execution log, so waiting
    // for that flag keeps an idle moment at the start from being taken for the finished run.
    ASSERT_TRUE(waitFor(
        [&] { return !c.busy() && c.hostLink()->idle() && lastOf(c).value("isExecutionLog").toBool(); }));
    const QString whole = lastOf(c).value("body").toString();
    // 20000 lines joined by line breaks contain 19999 of them; fewer would mean that the record
    // was cut too.
    EXPECT_EQ(whole.count(QLatin1Char('\n')), 19999);
    EXPECT_TRUE(whole.endsWith(QStringLiteral("第 19999 行 ") + QString(60, QLatin1Char('x'))));
}

TEST_F(ChatE2e, OneShotCloudFailures) {
    // The faults match any chat request, so their place in the list decides who gets them. "长问题"
    // meets the truncation first and its automatic retry gets the short answer; the next three
    // prompts then take the three remaining faults in order.
    ASSERT_TRUE(startCloud(modelScript({
        chatFault(QJsonObject{{"kind", "error"}, {"code", "AI_TRUNCATED"}, {"message", "输出被截断"}}, 1),
        chatRule(QJsonObject{{"mode", "chat"}, {"reply", "精简后的回答"}}, {{"user", "长问题"}}, 1),
        chatFault(
            QJsonObject{{"kind", "error"}, {"code", "INSUFFICIENT_BALANCE"}, {"message", "余额不足，请充值"}},
            1),
        chatFault(QJsonObject{{"kind", "error"},
                              {"code", "PROMPT_TOO_LONG"},
                              {"message", "输入内容过长，请缩短提示词"}},
                  1),
        chatFault(QJsonObject{{"kind", "error"}, {"code", "NOT_LOGGED_IN"}, {"message", "登录已失效"}}, 1),
    })));
    TeskController& c = oneShotController();

    QStringList hints;
    QObject::connect(&c, &TeskController::busyChanged, &c, [&] {
        if (!c.busyHint().isEmpty()) hints << c.busyHint();
    });
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("长问题")));
    EXPECT_EQ(lastOf(c).value("body").toString(), QStringLiteral("精简后的回答"));
    EXPECT_TRUE(hints.contains(QStringLiteral("输出偏长触发截断（未扣费），正在切换精简模式自动重试...")));
    // One prompt made two requests: the truncated one and the retry in compact mode. The user sees
    // just the second answer.
    ASSERT_EQ(chatRequests().size(), 2);

    // An error card also counts as the answer that sendAndWait waits for.
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("再来一个")));
    QVariantMap failure = lastOf(c);
    EXPECT_EQ(failure.value("role").toString(), "error");
    EXPECT_EQ(failure.value("title").toString(), QStringLiteral("算力余额不足"));
    EXPECT_EQ(failure.value("body").toString(), QStringLiteral("余额不足，请充值"));
    EXPECT_TRUE(failure.value("meta").toString().endsWith(QStringLiteral(" ms · 本次未扣费")));
    EXPECT_EQ(c.lastToast(), QStringLiteral("余额不足，请充值"));
    EXPECT_TRUE(c.lastToastIsError());

    // Refused as longer than the model reads: the same prompt would be refused again, so the
    // card (the feed's newest row) offers no retry.
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("很长的问题")));
    failure = lastOf(c);
    EXPECT_EQ(failure.value("title").toString().toStdString(), "输入内容过长");
    EXPECT_EQ(failure.value("body").toString(), QStringLiteral("输入内容过长，请缩短提示词"));
    ChatFeedModel* feed = c.feedModel();
    // The feed has its newest row at index 0, the reverse of messages(). The role number is looked
    // up by its name, so the test does not depend on how the roles are numbered.
    const ChatFeedRow row = feed->data(feed->index(0), feed->roleNames().key("fields")).value<ChatFeedRow>();
    EXPECT_TRUE(row.isError);
    EXPECT_FALSE(row.isRetryableError);

    // Connected after the other failures, so the one request to open the login dialog can be put
    // down to the lost login alone.
    QSignalSpy login(&c, &TeskController::requestOpenLoginModal);
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("第三个")));
    EXPECT_EQ(lastOf(c).value("title").toString(), QStringLiteral("AI 云端服务提示"));
    EXPECT_EQ(login.count(), 1);
    EXPECT_FALSE(c.busy());
}

// A repair request that fails after the failed script's own answer was paid for: the card does
// not say the turn cost nothing, as the service's ledger holds that first answer's charge.
TEST_F(ChatE2e, AFailedRepairDoesNotCallThePaidTurnFree) {
    ASSERT_TRUE(startCloud(modelScript({
        chatRule(
            QJsonObject{{"mode", "script"}, {"title", "修复演示"}, {"code", "throw new Error('坐标越界');"}},
            {{"user", "画三角"}}, 1),
        chatFault(
            QJsonObject{{"kind", "error"}, {"code", "AI_UPSTREAM_ERROR"}, {"message", "AI 服务暂时不可用"}}),
    })));
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = oneShotController();
    const auto charges = [&] {
        return static_cast<int>(tesk::cloud::testing::chargesInLedger(cloud_->url("/api/products/tesk/me"),
                                                                      c.cloud()->accessToken(),
                                                                      c.cloud()->cachedDeviceHash())
                                    .size());
    };
    struct Case {
        QString prompt;
        int requests; // model requests the turn made
        bool charged;
    };
    const Case cases[] = {
        {QStringLiteral("问一个问题"), 1, false}, // the first request itself fails
        {QStringLiteral("画三角"), 2, true},      // the script's answer, then its repair
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.prompt.toStdString());
        const int chargesBefore = charges();
        const qsizetype requestsBefore = chatRequests().size();
        ASSERT_TRUE(sendAndWait(c, k.prompt));
        EXPECT_EQ(chatRequests().size() - requestsBefore, k.requests);
        EXPECT_EQ(charges() > chargesBefore, k.charged);
        const QVariantMap failure = lastOf(c);
        EXPECT_EQ(failure.value("role").toString(), "error");
        const QString meta = failure.value("meta").toString();
        EXPECT_TRUE(meta.endsWith(k.charged ? QStringLiteral(" ms · 本轮此前步骤已扣费")
                                            : QStringLiteral(" ms · 本次未扣费")))
            << meta.toStdString();
    }
}

// ---- runs and demonstrations in Illustrator ----------------------------------------------

TEST_F(ChatE2e, CapsuleRunBecomesAnExecutionRecord) {
    // Only the simulator is started: a saved capsule carries its code and needs no model to run.
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    c.shelf()->upsertCapsule({{"id", "cap-tri"}, {"name", "三角"}, {"code", QString::fromUtf8(kAddTriangle)}},
                             QString(), QString());
    c.refreshShelfModels();
    const int paths = pathCount(c);
    c.runCapsuleById("cap-tri");
    ASSERT_TRUE(waitFor([&] { return !c.busy() && c.hostLink()->idle(); }));
    EXPECT_EQ(pathCount(c), paths + 1);
    const QVariantMap record = lastOf(c);
    EXPECT_TRUE(record.value("isExecutionLog").toBool());
    EXPECT_TRUE(record.value("meta").toString().endsWith(QStringLiteral(" ms · 离线原生执行")));
    EXPECT_EQ(record.value("body").toString(), QStringLiteral("已添加三角形"));
    // The run also writes its engine time back to the capsule on the shelf, not just to the
    // message.
    EXPECT_GT(c.shelf()->capsuleById("cap-tri").value("lastEngineMs").toDouble(), 0.0);
}

// Illustrator withholds the host interface a shelf capsule needs: its record and toast say in
// Chinese what went wrong and what to do, as the agent's steps do, the plug-in's words in
// brackets for support.
TEST_F(ChatE2e, ACapsuleMeetingAWithheldHostInterfaceIsToldInChinese) {
    ASSERT_TRUE(startSim(simpleDocument(), {QStringLiteral("--control"), kSimControlPipe}));
    TeskController& c = controller();
    c.shelf()->upsertCapsule(
        {{"id", "cap-boards"}, {"name", "列出画板"}, {"code", "return doc.getArtboards();"}}, QString(),
        QString());
    c.refreshShelfModels();
    ASSERT_TRUE(withholdHostSuite("AI Artboard Suite"));
    c.runCapsuleById("cap-boards");
    ASSERT_TRUE(waitFor([&] { return !c.busy() && c.hostLink()->idle(); }));
    const QString told =
        QStringLiteral("Illustrator 没有提供这一步所需的宿主功能（Artboard suite unavailable），"
                       "操作未能完成。请重启 Illustrator 后重试；仍然出现时，请重新安装岚舟插件。");
    const QVariantMap record = lastOf(c);
    EXPECT_EQ(record.value("role").toString(), "error");
    EXPECT_TRUE(record.value("isExecutionLog").toBool());
    EXPECT_TRUE(record.value("body").toString().endsWith(told))
        << record.value("body").toString().toStdString();
    EXPECT_TRUE(c.lastToast().startsWith(QStringLiteral("列出画板 · "))) << c.lastToast().toStdString();
    EXPECT_TRUE(c.lastToast().endsWith(told)) << c.lastToast().toStdString();
}

TEST_F(ChatE2e, DemonstrationsRunWithoutTheCloud) {
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    // No cloud is started in this test, so the demonstration prompts have to be recognised and run
    // locally.
    ASSERT_FALSE(c.loggedIn());
    const int paths = pathCount(c);

    // The watchdog: a change, then an endless loop that the plug-in stops and rolls back.
    c.sendPrompt(QStringLiteral("测试看门狗"));
    // Read straight after sending, so the hint must be in place by the time sendPrompt returns.
    EXPECT_EQ(c.busyHint(), QStringLiteral("正在原生引擎执行：异常超时保护测试 ..."));
    ASSERT_TRUE(waitFor([&] { return !c.busy() && c.hostLink()->idle(); }, 30000));
    QVariantMap m = lastOf(c);
    EXPECT_EQ(m.value("role").toString(), "error");
    EXPECT_EQ(m.value("title").toString(), QStringLiteral("异常超时保护测试 · 已中止"));
    EXPECT_EQ(m.value("body").toString(), QStringLiteral("执行超时，已自动中断并恢复画板原状。"));
    // The toast joins the demonstration's plain name and the body; the " · 已中止" ending appears
    // just in the card's title.
    EXPECT_EQ(c.lastToast(), QStringLiteral("异常超时保护测试 · 执行超时，已自动中断并恢复画板原状。"));
    // The script changed the document before it began to loop, so an unchanged count shows that
    // the change was rolled back.
    EXPECT_EQ(pathCount(c), paths);

    // The parameter form: a script card with the seven-field schema, in a free chat.
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("演示参数胶囊")));
    m = lastOf(c);
    EXPECT_EQ(m.value("title").toString(), QStringLiteral("参数表单胶囊演示"));
    // The demonstration reports the path count it read in the document. It equals the starting
    // count because the watchdog run before it left nothing behind.
    EXPECT_EQ(
        m.value("body").toString(),
        QStringLiteral(
            "参数生效：范围=selected · 外扩=3mm · 目标宽=100mm · 角线=5mm · 标签=印前刀线（文档路径 %1）")
            .arg(paths));
    EXPECT_EQ(m.value("capsuleSchema").toList().size(), 7);
    // One value for each of the seven schema fields; the body text above names five of them.
    EXPECT_EQ(m.value("runParams").toMap().size(), 7);
    EXPECT_TRUE(m.value("promptParamsOnClick").toBool());
    EXPECT_TRUE(m.value("canSolidify").toBool());
    EXPECT_FALSE(m.value("canApplyUpdate").toBool());
    EXPECT_FALSE(isExecutionRecord(m)) << "a card of the feed: " << m.value("meta").toString().toStdString();

    // The same in a capsule thread offers the update instead.
    const QString capsule = c.createBlankCapsuleThread(QStringLiteral("演示胶囊"));
    ASSERT_FALSE(capsule.isEmpty());
    ASSERT_TRUE(sendAndWait(c, QStringLiteral("测试参数表单")));
    m = lastOf(c);
    // The two flags swap with the kind of thread: a free chat can turn the script into a capsule,
    // while a capsule's own thread can update that capsule.
    EXPECT_FALSE(m.value("canSolidify").toBool());
    EXPECT_TRUE(m.value("canApplyUpdate").toBool());
    // The capsule's id also serves as its thread id. The blank thread holds just the prompt and
    // its card, so the demonstration from the free chat did not end up here.
    EXPECT_EQ(c.loadThreadMessages(capsule).size(), 2);
}

// The program startChildProgram starts, in a process of its own: a controller on the data and the
// Illustrator the parent test prepared sends the prompt and runs until it is killed or its parent
// ends. Run only when a test starts it.
TEST(ChatE2eChildProgram, DISABLED_SendsThePromptAndRunsOn) {
    // The parent's end, whatever ends it, closes this process's input: the program then ends at
    // once, nothing closed, as a kill ends it, instead of running on with no one to end it.
    std::thread([] {
        char byte = 0;
        while (std::fread(&byte, 1, 1, stdin) == 1) {
        }
        std::_Exit(0);
    }).detach();
    const QString prompt = qEnvironmentVariable("TESK_TEST_CHILD_PROMPT");
    ASSERT_FALSE(prompt.isEmpty());
    ControllerPlatform platform;
    platform.clock = std::make_shared<ManualClock>();
    platform.shell = std::make_shared<RecordingShell>();
    platform.autoStart = makeSystemAutoStartEntry();
    TeskController c(platform);
    c.connectOrLaunchMockHost();
    const auto pump = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    };
    while (!c.hostLink()->idle())
        pump();
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.loggedIn());
    c.sendPrompt(prompt);
    for (;;)
        pump();
}

} // namespace
} // namespace tesk::desktop::testing
