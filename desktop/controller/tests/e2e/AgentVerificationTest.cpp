// The harness's verification and host glue on the real road: the controller's own hooks, the
// simulated Illustrator with the real plug-in, the real tesk-cloud with a scripted model for the
// second check. The probe puts the harness into a run as startRun leaves it, so that each
// member is driven on its own.

#include "AgentE2eFixture.h"
#include "controller/HostLink.h"

#include "agent/AgentHarness.h"
#include "cloud/LlmClient.h"

#include <QJsonDocument>

#include <optional>

namespace tesk::desktop {

// Drives private parts of AgentHarness directly, so it works only while the harness grants this
// class access to the members used here. It holds nothing but a reference, so the tests can build
// a new probe for each call and still see the same run. The harness must outlive it.
class AgentVerificationProbe {
public:
    explicit AgentVerificationProbe(AgentHarness& h) : h_(h) {}
    // Takes a new run id and returns it; the caller passes that id to the member it drives. Trace,
    // conversation, baseline, hint and queued images start afresh, but the transaction count, the
    // change flag, the pasted image and the vision fallback flag keep their values, so a test that
    // depends on one of those sets it itself. With the defaults (step 1 of 6) a failed check still
    // has steps left to send the model back; 6 of 6 leaves none.
    std::uint64_t beginRun(const QString& prompt, int step = 1, int maxSteps = 6) {
        ++h_.runId_;
        h_.running_ = true;
        h_.run_.prompt = prompt;
        h_.run_.threadId = QStringLiteral("free:verify");
        h_.run_.step = step;
        h_.run_.maxSteps = maxSteps;
        h_.run_.loopSteps.clear();
        h_.run_.loopTrace = QJsonArray();
        // A failed check may lead to another model step, so the run needs a conversation with the
        // system text and the prompt already in it.
        h_.run_.conversation = QJsonArray{QJsonObject{{"role", "system"}, {"content", "测试"}},
                                          QJsonObject{{"role", "user"}, {"content", prompt}}};
        h_.run_.diffBaseline = DiffBaseline();
        h_.run_.plainHint.clear();
        h_.run_.pendingImages.clear();
        h_.run_.executionReviewCount = 1;
        return h_.runId_;
    }
    // Sets the count and the change flag together, because a rollback is expected to leave them in
    // agreement: a count of 0 goes with no change.
    void setTxCount(int n) {
        h_.run_.agentTxCount = n;
        h_.hasAgentChange_ = n > 0;
    }
    int txCount() const { return h_.run_.agentTxCount; }
    bool hasChange() const { return h_.hasAgentChange_; }
    void setPastedImage(const QString& url) { h_.run_.pastedImageDataUrl = url; }
    // The reference points into the harness, not into the probe, so it stays valid after a
    // temporary probe is gone. The next beginRun overwrites what it shows.
    const DiffBaseline& baseline() const { return h_.run_.diffBaseline; }
    QString hint() const { return h_.run_.plainHint; }
    const QList<VisionAttachment>& pendingImages() const { return h_.run_.pendingImages; }
    QVariantList loopSteps() const { return h_.run_.loopSteps; }
    void setVisionDegraded(bool on) { h_.run_.plainVisionFallbackUsed = on; }

    // The callback receives the number of undos that succeeded and an empty string, or the reason
    // at which the chain stopped.
    void rollback(std::uint64_t runId, int count, std::function<void(int, const QString&)> done) {
        h_.rollbackSequential(runId, count, 0, std::move(done));
    }
    void baselineThen(std::uint64_t runId, std::function<void()> next) {
        h_.ensureDiffBaselineCaptured(runId, std::move(next));
    }
    static std::uint32_t timeout(const QJsonValue& v) { return AgentHarness::executeScriptTimeoutMs(v); }
    // The label and the 5000 ms limit are fixed here; the tests look only at when the script runs
    // and whether its outcome comes back.
    void deferEval(std::uint64_t runId, const QString& code, HostEvalDone done) {
        h_.deferHostEval(runId, code, {}, QStringLiteral("Agent 执行脚本"), 5000, false, std::move(done));
    }
    void deferReplacement(std::uint64_t runId, const QString& code, HostEvalDone done) {
        h_.deferOutlinedTextReplacement(runId, code, std::move(done));
    }
    // The title 改编号 and the result text 脚本已执行 passed below turn up in the toasts, hints and
    // messages that the tests expect, so change them together. Without a snapshot in before, the
    // current summary is used, which is read after the script has already run; a test that needs a
    // real difference in geometry must hand in a snapshot taken earlier.
    void verify(std::uint64_t runId, const QString& anomaly, bool visual, bool textEdit,
                const HostEvalOutcome& outcome,
                const std::optional<SelectionSnapshot>& before = std::nullopt) {
        h_.runPostExecutionVerify(
            runId, before.value_or(selectionSnapshotFromSummary(h_.hooks_.docSummary())), anomaly,
            QStringLiteral("改编号"), QStringLiteral("脚本已执行"), QStringLiteral("改了编号"),
            QStringLiteral("return 1;"), {}, {}, false, false, visual, textEdit, outcome, 0);
    }

private:
    AgentHarness& h_;
};

} // namespace tesk::desktop

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// The user text originalRequirement singles out the review among the requests to the model. With
// times at 0 the rule goes on answering, as the test with three prompts needs; with 1 it answers
// once and the next matching rule takes over.
QJsonObject reviewRule(const QJsonObject& verdict, int times = 0) {
    return rule(QJsonObject{{"endpoint", "chat"}, {"user", "originalRequirement"}},
                QJsonObject{{"json", verdict}}, times);
}

// Joins the simulated document, the scripted model and the probe. The usual order is to start the
// services, write to the document, begin a run, note the number of posted messages, call verify
// and wait for one more message. The run is begun after the write, so the write is not part of it.
class AgentVerification : public AgentE2eTest {
protected:
    AgentHarness& harness() { return *controller().agent(); }
    AgentVerificationProbe probe() { return AgentVerificationProbe(harness()); }

    // A write in the sim through the controller, as a script of the agent makes it.
    HostEvalOutcome write(const QString& code) {
        // Empty until the callback has run, which keeps a missing answer apart from an outcome
        // that reports failure.
        std::optional<HostEvalOutcome> got;
        controller().hostLink()->evalInHost(code, {}, QStringLiteral("Agent 写入"), 5000, false,
                                            [&](const HostEvalOutcome& o) { got = o; });
        // A fatal ASSERT cannot be used in a function that returns a value, so a timeout is
        // recorded here and a default outcome is returned; callers that depend on the write check
        // ok themselves.
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
        return got.value_or(HostEvalOutcome{});
    }
    // Asks the document itself rather than the controller's summary, so that the two can be
    // compared with each other.
    int paths() { return readDocument("return doc.getStats().totalPaths;").toInt(); }
    QList<QJsonObject> reviews() const { return cloud_->recordedRequests(QStringLiteral("/ai/chat")); }
    // The review's executionResult object, read back from the request the service received.
    static QJsonObject executionResult(const QJsonObject& request) {
        const QJsonArray messages = request.value("body").toObject().value("messages").toArray();
        const QJsonValue content = messages.last().toObject().value("content");
        // The content is a plain string when the review carries no picture, and a list with the
        // text part first when it does. The text is itself JSON; text that does not parse gives an
        // empty object, not a failure.
        QString text = content.isString() ? content.toString()
                                          : content.toArray().first().toObject().value("text").toString();
        return QJsonDocument::fromJson(text.toUtf8()).object().value("executionResult").toObject();
    }
    // Plain string content turns into an empty array, so a review without pictures counts as 0.
    static int imageParts(const QJsonObject& request) {
        const QJsonValue content =
            request.value("body").toObject().value("messages").toArray().last().toObject().value("content");
        int n = 0;
        for (const QJsonValue& part : content.toArray())
            if (part.toObject().value("type") == "image_url") ++n;
        return n;
    }
};

// The document starts with 3 paths and the writes add 3 transactions of one path each. Undoing 2
// leaves 6 - 2 = 4 paths, and the last undo that can succeed brings it back to 3.
TEST_F(AgentVerification, RollbackUndoesOneAfterAnotherAndStopsAtTheTop) {
    ASSERT_TRUE(startSim(simpleDocument()));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(write("doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true }); return 1;").ok);
    settle(controller());
    ASSERT_EQ(paths(), 6);

    const std::uint64_t run = probe().beginRun(QStringLiteral("回滚"));
    std::optional<std::pair<int, QString>> result;
    probe().rollback(run, 0, [&](int n, const QString& w) { result = {n, w}; });
    ASSERT_TRUE(result.has_value()) << "nothing to undo answers at once";
    EXPECT_EQ(*result, std::make_pair(0, QString()));

    // Set to 5 although only 3 transactions exist, so that the expected 5 - 2 = 3 can come only
    // from the harness's own count and not from what is left on the undo stack, which is 1.
    probe().setTxCount(5);
    result.reset();
    probe().rollback(run, 2, [&](int n, const QString& w) { result = {n, w}; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::make_pair(2, QString()));
    EXPECT_EQ(probe().txCount(), 3);
    EXPECT_TRUE(probe().hasChange());
    settle(controller());
    EXPECT_EQ(paths(), 4);
    EXPECT_EQ(controller().docSummary().value("totalPaths").toInt(), 4) << "the summary follows each undo";

    // One transaction left in Illustrator: the second undo of three fails.
    probe().setTxCount(0);
    result.reset();
    probe().rollback(run, 3, [&](int n, const QString& w) { result = {n, w}; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::make_pair(1, QStringLiteral("撤销栈已到达顶部")));
    EXPECT_EQ(probe().txCount(), 0);
    EXPECT_FALSE(probe().hasChange());
    settle(controller());
    EXPECT_EQ(paths(), 3);
}

// The stop comes before the undo's outcome is delivered. That outcome then belongs to an ended
// run: it must neither call back nor lower the count from 1 to 0.
TEST_F(AgentVerification, AStoppedRunNeverHearsOfItsRollback) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(write("doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true }); return 1;").ok);
    const std::uint64_t run = probe().beginRun(QStringLiteral("回滚"));
    probe().setTxCount(1);
    bool called = false;
    probe().rollback(run, 1, [&](int, const QString&) { called = true; });
    harness().stop();     // while the undo is on its way
    settle(controller()); // every worker has finished and its outcome has been delivered
    EXPECT_FALSE(called);
    EXPECT_EQ(probe().txCount(), 1) << "the count keeps the value reached";
}

TEST_F(AgentVerification, BaselineOfTheSelectionForAVisualTask) {
    ASSERT_TRUE(startSim(simpleDocument()));
    const std::uint64_t run = probe().beginRun(QStringLiteral("给选中的图形加 3mm 出血"));
    int continued = 0;
    probe().baselineThen(run, [&] { ++continued; });
    ASSERT_TRUE(waitUntil([&] { return continued == 1; }));
    const DiffBaseline& b = probe().baseline();
    ASSERT_TRUE(b.captured);
    EXPECT_FALSE(b.image.isNull());
    // The left edge at 20 document units is 20 / 2.8346 = 7.06 mm. The region of interest must
    // begin further left than the trim, so that what is drawn just outside the shape is in the
    // picture too.
    EXPECT_NEAR(b.trim.leftMm, 20 / 2.834645669291339, 0.01);
    EXPECT_LT(b.roi.leftMm, b.trim.leftMm);
    // Captured once per run: a second call continues at once without another capture.
    probe().baselineThen(run, [&] { ++continued; });
    // Checked without waiting: with a baseline in hand the continuation runs inside the call
    // itself.
    EXPECT_EQ(continued, 2);

    // A pure text task takes no baseline; a run that ended hears nothing.
    const std::uint64_t text = probe().beginRun(QStringLiteral("把编号改为 AB-5678"));
    probe().baselineThen(text, [&] { ++continued; });
    EXPECT_EQ(continued, 3);
    EXPECT_FALSE(probe().baseline().captured);
    // An icon request does need a capture, which is asynchronous, so the stop falls between its
    // start and the continuation and the counter stays at 3.
    const std::uint64_t stopped = probe().beginRun(QStringLiteral("画一个图标"));
    probe().baselineThen(stopped, [&] { ++continued; });
    harness().stop();
    settle(controller());
    EXPECT_EQ(continued, 3);
}

TEST_F(AgentVerification, APassingSecondCheckFinishesWithItsSummary) {
    ASSERT_TRUE(
        startCloud(modelScript({reviewRule({{"passed", true}, {"verifiedSummary", "已删除 1 个路径"}})})));
    ASSERT_TRUE(startSim(simpleDocument()));
    const HostEvalOutcome outcome = write("return { removed: 1 };");
    const std::uint64_t run = probe().beginRun(QStringLiteral("删除多余路径"));
    // Taken before verify, so that the wait ends on the message this check posts and not on an
    // older one.
    const qsizetype before = postedMessages().size();
    probe().verify(run, {}, false, false, outcome);
    ASSERT_TRUE(waitUntil([&] { return postedMessages().size() > before; }));
    EXPECT_EQ(postedMessages().last().value("body").toString(), QStringLiteral("已删除 1 个路径"));
    EXPECT_TRUE(controller().lastToast().startsWith(QStringLiteral("⚡ 改编号 完成（")));
    EXPECT_FALSE(controller().lastToastIsError());
    EXPECT_FALSE(harness().isRunning());
    const QVariantMap step = probe().loopSteps().value(0).toMap();
    // The step is named post_result_verify when the check is not visual; a visual one is recorded
    // as auto_visual_verify.
    EXPECT_EQ(step.value("tool"), "post_result_verify");
    EXPECT_EQ(step.value("status"), "done");
    EXPECT_EQ(step.value("summary"), QStringLiteral("二次校验通过（与原始要求一致）"));
    ASSERT_EQ(reviews().size(), 1);
    const QJsonObject input = executionResult(reviews().first());
    EXPECT_EQ(input.value("executionTitle"), QStringLiteral("改编号"));
    EXPECT_EQ(input.value("scriptResult").toObject().value("removed"), 1);
    EXPECT_EQ(input.value("beforeBounds").toObject().value("count"), 1);
    // Canvas text rows are expected only for a text edit, and a picture only for a visual check;
    // both flags are off here.
    EXPECT_FALSE(input.contains("actualTextRows"));
    EXPECT_EQ(imageParts(reviews().first()), 0);
}

// The scripted review says passed, yet the canvas still reads AB-1234 where the prompt asks for
// AB-5678. The program's own comparison must win: the step becomes an error, the hint quotes the
// rows found, and the model gets another step.
TEST_F(AgentVerification, AMissingCodeOnTheCanvasOverridesAPassAndSendsTheModelBack) {
    ASSERT_TRUE(startCloud(modelScript({reviewRule({{"passed", true}, {"verifiedSummary", "已完成"}}),
                                        rule(match(0), answer("已按要求修正"))})));
    ASSERT_TRUE(startSim(simpleDocument()));
    const HostEvalOutcome outcome = write("doc.addText('编号 AB-1234', 10, 50); return 'ok';");
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    const std::uint64_t run = probe().beginRun(QStringLiteral("把 AB-1234 改为 AB-5678"));
    const qsizetype before = postedMessages().size();
    probe().verify(run, {}, false, true, outcome);
    ASSERT_TRUE(waitUntil([&] { return postedMessages().size() > before; }));
    // The fix sent the model another step, whose answer ended the run.
    EXPECT_EQ(postedMessages().last().value("body").toString(), QStringLiteral("已按要求修正"));
    const QString hint = probe().hint();
    EXPECT_TRUE(hint.startsWith(QStringLiteral("⚠️【二次结果校验未通过】刚执行的脚本「改编号」")))
        << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("【用户最开始的原始要求】把 AB-1234 改为 AB-5678")));
    EXPECT_TRUE(hint.contains(QStringLiteral("AB-5678")));
    EXPECT_TRUE(hint.contains(QStringLiteral("\n当前画布实际文字行：[[\"编号 AB-1234\"]]")));
    EXPECT_TRUE(hint.endsWith(QStringLiteral("逐字符核对并彻底修正上述全部偏差！")));
    const QVariantMap step = probe().loopSteps().value(0).toMap();
    EXPECT_EQ(step.value("status"), "error");
    EXPECT_TRUE(step.value("summary").toString().startsWith(QStringLiteral("发现偏差：程序级逐字比对发现")));
    const QJsonObject input = executionResult(reviews().first());
    EXPECT_EQ(input.value("actualTextRows").toArray(),
              QJsonArray{QJsonArray{QStringLiteral("编号 AB-1234")}});
    EXPECT_EQ(input.value("programDiffWarnings").toArray().size(), 1);
    EXPECT_EQ(input.value("afterTextSummary").toObject().value("totalCount"), 1);
}

// A request that sets a size or a resolution names no code the canvas must show: the passing
// second check stands and the correct change is not sent back to be undone.
TEST_F(AgentVerification, ASizeOrAResolutionSetIsNoMissingCode) {
    // The second rule is there for the wrong outcome: if a size were taken for a missing code, the
    // model would be sent back and the final message would be 已按要求修正 instead of 已调整.
    ASSERT_TRUE(startCloud(modelScript({reviewRule({{"passed", true}, {"verifiedSummary", "已调整"}}),
                                        rule(match(0), answer("已按要求修正"))})));
    ASSERT_TRUE(startSim(simpleDocument()));
    // A text on the canvas: the check reads the canvas texts, none of which shows the size.
    const HostEvalOutcome outcome = write("doc.addText('名片正面', 10, 50); return 'ok';");
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    for (const char* prompt : {"把画板改成 90x54mm", "画布改为 1920x1080", "导出分辨率改为 300ppi"}) {
        SCOPED_TRACE(prompt);
        // A new run for each prompt empties the steps and the hint, so step 0 and the hint below
        // belong to this prompt alone, while the canvas and the script outcome are shared by all
        // three.
        const std::uint64_t run = probe().beginRun(QString::fromUtf8(prompt));
        const qsizetype before = postedMessages().size();
        probe().verify(run, {}, false, true, outcome);
        ASSERT_TRUE(waitUntil([&] { return postedMessages().size() > before; }));
        EXPECT_EQ(postedMessages().last().value("body").toString(), QStringLiteral("已调整"));
        EXPECT_TRUE(probe().hint().isEmpty()) << probe().hint().toStdString();
        const QVariantMap step = probe().loopSteps().value(0).toMap();
        EXPECT_EQ(step.value("status").toString(), QStringLiteral("done"));
        EXPECT_EQ(step.value("summary").toString(), QStringLiteral("二次校验通过（与原始要求一致）"));
        EXPECT_FALSE(executionResult(reviews().last()).contains("programDiffWarnings"));
    }
}

TEST_F(AgentVerification, AFailedVerdictWithoutBudgetFinishesWithAWarning) {
    ASSERT_TRUE(startCloud(modelScript({reviewRule({{"passed", false},
                                                    {"issues", QJsonArray{" 图标上下颠倒 ", ""}},
                                                    {"fixInstruction", "旋转 180°"}})})));
    ASSERT_TRUE(startSim(simpleDocument()));
    const HostEvalOutcome outcome = write("return 1;");
    // Step 6 of 6 leaves no step for a correction, so the failed verdict ends the run with a
    // warning and no hint is written.
    const std::uint64_t run = probe().beginRun(QStringLiteral("画一个图标"), 6, 6);
    const qsizetype before = postedMessages().size();
    probe().verify(run, {}, true, false, outcome);
    ASSERT_TRUE(waitUntil([&] { return postedMessages().size() > before; }));
    // The issue arrives with spaces around it and beside an empty one; the message shows it
    // trimmed and drops the empty entry. The script's own result text stays in front.
    EXPECT_EQ(postedMessages().last().value("body").toString(),
              QStringLiteral("脚本已执行\n\n⚠️ 二次校验提示（请人工核对）：图标上下颠倒"));
    // The script ran but was found wrong: the toast says so instead of announcing it done.
    EXPECT_TRUE(controller().lastToastIsError());
    EXPECT_EQ(controller().lastToast(),
              QStringLiteral(
                  "⚠️ 改编号 已执行，但二次校验未通过：请按对话中的偏差提示人工核对画布，必要时撤销后重试"));
    EXPECT_TRUE(probe().hint().isEmpty());
    const QVariantMap step = probe().loopSteps().value(0).toMap();
    EXPECT_EQ(step.value("tool"), "auto_visual_verify");
    EXPECT_TRUE(step.value("previewImage").toString().startsWith("data:image/jpeg;base64,"));
    ASSERT_EQ(reviews().size(), 1);
    EXPECT_EQ(imageParts(reviews().first()), 1) << "the screenshot goes with the review";
}

TEST_F(AgentVerification, AFailedVerdictWithBudgetQueuesTheScreenshotUnlessVisionIsDegraded) {
    // The verdict names no issues, so the general sentence 执行结果与原始要求存在偏差 must stand in for them in
    // the hint.
    ASSERT_TRUE(startCloud(modelScript({reviewRule({{"passed", false}}), rule(match(0), answer("好"))})));
    ASSERT_TRUE(startSim(simpleDocument()));
    const HostEvalOutcome outcome = write("return 1;");
    // Both passes ask for a visual check. With vision working one screenshot is in the queue at
    // the end; with it degraded the queue is empty and the review goes out without a picture.
    for (const bool degraded : {false, true}) {
        const std::uint64_t run = probe().beginRun(QStringLiteral("画一个图标"));
        probe().setVisionDegraded(degraded);
        const qsizetype before = postedMessages().size();
        probe().verify(run, {}, true, false, outcome);
        ASSERT_TRUE(waitUntil([&] { return postedMessages().size() > before; }));
        EXPECT_TRUE(
            probe().hint().contains(QStringLiteral("【发现的具体偏差】执行结果与原始要求存在偏差\n\n")))
            << probe().hint().toStdString();
        // The streamed step that followed took the queued screenshot only when vision works.
        EXPECT_EQ(probe().pendingImages().size(), degraded ? 0 : 1) << degraded;
        // beginRun does not reset this flag, so it would otherwise carry over into later runs of
        // the same harness.
        probe().setVisionDegraded(false);
    }
    EXPECT_EQ(imageParts(reviews().last()), 0) << "no picture for a model that refused pictures";
}

// A review that answers 503 is neither a pass nor a failure: the script's result is posted without
// a warning, the step counts as done with a note, and the trace marks it as skipped.
TEST_F(AgentVerification, AnUnavailableReviewKeepsTheResult) {
    ASSERT_TRUE(startCloud(modelScript({rule(
        QJsonObject{{"endpoint", "chat"}},
        QJsonObject{{"fault", QJsonObject{{"status", 503}, {"body", QJsonObject{{"message", "忙"}}}}}})})));
    ASSERT_TRUE(startSim(simpleDocument()));
    const HostEvalOutcome outcome = write("return 1;");
    const std::uint64_t run = probe().beginRun(QStringLiteral("删除多余路径"));
    const qsizetype before = postedMessages().size();
    probe().verify(run, {}, false, false, outcome);
    ASSERT_TRUE(waitUntil([&] { return postedMessages().size() > before; }));
    EXPECT_EQ(postedMessages().last().value("body").toString(), QStringLiteral("脚本已执行"));
    const QVariantMap step = probe().loopSteps().value(0).toMap();
    EXPECT_EQ(step.value("status"), "done");
    EXPECT_EQ(step.value("summary"), QStringLiteral("二次校验暂不可用，已保留执行结果"));
    EXPECT_EQ(harness().loopTrace().last().toObject().value("skipped"), true);
}

TEST_F(AgentVerification, AGeometryFindingMeasuredOnTheCanvasIsAProblem) {
    ASSERT_TRUE(startCloud(modelScript({reviewRule({{"passed", true}}), rule(match(0), answer("好"))})));
    ASSERT_TRUE(startSim(simpleDocument()));
    // The selected 60 × 60 pt square becomes four times as high.
    const SelectionSnapshot square = selectionSnapshotFromSummary(controller().docSummary());
    ASSERT_TRUE(square.valid);
    const HostEvalOutcome outcome = write("doc.transformSelected({ scaleY: 4 }); return 1;");
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    const std::uint64_t run = probe().beginRun(QStringLiteral("把选中的方块移到左边"));
    AgentVerificationProbe p = probe();
    const qsizetype before = postedMessages().size();
    // The anomaly handed in has no factor, so finding 4.0 倍 in the review input proves that the
    // canvas was measured again. The review passes, but the finding still reaches the hint.
    p.verify(run, QStringLiteral("高度激增"), true, false, outcome, square);
    ASSERT_TRUE(waitUntil([&] { return postedMessages().size() > before; }));
    const QJsonObject input = executionResult(reviews().first());
    // Measured on the canvas, the finding replaces the one handed in.
    EXPECT_TRUE(input.value("layoutAnomaly").toString().startsWith(QStringLiteral("高度激增 4.0 倍")))
        << input.value("layoutAnomaly").toString().toStdString();
    EXPECT_EQ(input.value("afterBounds").toObject().value("count"), 1);
    EXPECT_TRUE(p.hint().contains(input.value("layoutAnomaly").toString())) << p.hint().toStdString();
}

// A deferred script waits for the baseline, since a picture taken after it would already show its
// effect. The path count goes from 3 to 4 with the first script and must stay at 4 when the second
// run is stopped.
TEST_F(AgentVerification, DeferredStepsRunAfterTheBaselineAndOnlyForTheirRun) {
    ASSERT_TRUE(startSim(simpleDocument()));
    const std::uint64_t run = probe().beginRun(QStringLiteral("给选中的图形加 3mm 出血"));
    std::optional<HostEvalOutcome> got;
    // The baseline shows the document before the script: one selected square, no new path.
    probe().deferEval(run,
                      QStringLiteral("doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true }); return 7;"),
                      [&](const HostEvalOutcome& o) { got = o; });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(probe().baseline().captured);
    EXPECT_EQ(got->value.toInt(), 7);
    settle(controller());
    EXPECT_EQ(paths(), 4);

    got.reset();
    probe().deferReplacement(run, QStringLiteral("return 'replaced';"),
                             [&](const HostEvalOutcome& o) { got = o; });
    EXPECT_EQ(harness().progressText(), QStringLiteral("正在原位还原可编辑文字并清理原转曲路径…"))
        << "the baseline is held, so the replacement starts at once";
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->value.toString(), "replaced");

    // Stopped while the baseline capture of a new run is on its way: the script never runs.
    const std::uint64_t next = probe().beginRun(QStringLiteral("画一个图标"));
    bool called = false;
    probe().deferEval(next,
                      QStringLiteral("doc.addPath([[0, 0], [5, 0], [5, 5]], { closed: true }); return 1;"),
                      [&](const HostEvalOutcome&) { called = true; });
    harness().stop();
    settle(controller());
    EXPECT_FALSE(called);
    EXPECT_EQ(paths(), 4);
}

// Limits are clamped to 1000 to 15000 ms, so 60000 becomes 15000 and 200 becomes 1000. Numbers
// given as text are accepted; a missing value or text that is no number falls back to 5000. The
// function is static, so no fixture is needed.
TEST(ScriptTimeout, IsHeldBetweenOneAndFifteenSeconds) {
    EXPECT_EQ(AgentVerificationProbe::timeout(QJsonValue()), 5000u);
    EXPECT_EQ(AgentVerificationProbe::timeout(60000), 15000u);
    EXPECT_EQ(AgentVerificationProbe::timeout(200), 1000u);
    EXPECT_EQ(AgentVerificationProbe::timeout(QStringLiteral("3000")), 3000u);
    EXPECT_EQ(AgentVerificationProbe::timeout(QStringLiteral("很久")), 5000u);
}

TEST_F(AgentVerification, RaggedColumnsAfterALayoutPromptAreAFindingStatedOnce) {
    const QString ragged = QStringLiteral("仍有 2 个内部子列左边缘参差不齐（最大偏差 0.40 mm）");
    ASSERT_TRUE(startCloud(modelScript(
        {reviewRule({{"passed", false}, {"issues", QJsonArray{ragged}}}), rule(match(0), answer("好"))})));
    ASSERT_TRUE(startSim(simpleDocument()));
    // Two columns of two texts each: left edges 10 and 10.3 are 0.3 apart, 40 and 40.4 are 0.4
    // apart. Both columns count as ragged, and the larger gap is the 0.40 in the finding.
    const HostEvalOutcome outcome =
        write("doc.addText('品名', 10, 50); doc.addText('产地', 10.3, 40);"
              "doc.addText('咖啡', 40, 50); doc.addText('云南', 40.4, 40); return 1;");
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    const std::uint64_t run = probe().beginRun(QStringLiteral("把表格文字左对齐"));
    const qsizetype before = postedMessages().size();
    probe().verify(run, {}, true, false, outcome);
    ASSERT_TRUE(waitUntil([&] { return postedMessages().size() > before; }));
    const QJsonObject input = executionResult(reviews().first());
    EXPECT_EQ(input.value("layoutAnomaly").toString(), ragged);
    EXPECT_EQ(input.value("afterTextSummary").toObject().value("misalignedColCount"), 2);
    // The model reported the program's own finding: it stands once among the problems.
    EXPECT_TRUE(probe().hint().contains(QStringLiteral("【发现的具体偏差】") + ragged + QStringLiteral("\n")))
        << probe().hint().toStdString();
    // The review returns the very sentence the program produced, so without merging equal problems
    // it would appear twice.
    EXPECT_EQ(probe().hint().count(ragged), 1);
}

TEST_F(AgentVerification, APassWithoutSummaryKeepsTheResultAndLongProblemsAreCutOnlyInTheStep) {
    // Longer than the 56 characters that the step summary keeps of a problem, so the cut is
    // visible there, while the hint must carry all 80 for the model to work from.
    const QString longIssue = QString(80, QChar(0x9519)); // 80 × 错
    ASSERT_TRUE(startCloud(modelScript({reviewRule({{"verifiedSummary", ""}}, 1),
                                        reviewRule({{"passed", false}, {"issues", QJsonArray{longIssue}}}),
                                        rule(match(0), answer("好"))})));
    ASSERT_TRUE(startSim(simpleDocument()));
    const HostEvalOutcome outcome = write("return 1;");
    // "passed" missing counts as passed; without a summary the script's own result is the body.
    std::uint64_t run = probe().beginRun(QStringLiteral("删除多余路径"));
    qsizetype before = postedMessages().size();
    probe().verify(run, {}, false, false, outcome);
    ASSERT_TRUE(waitUntil([&] { return postedMessages().size() > before; }));
    EXPECT_EQ(postedMessages().last().value("body").toString(), QStringLiteral("脚本已执行"));

    // The one-time rule is used up by the first check, so this run gets the failing verdict.
    // Beginning again also clears the steps, which makes step 0 the one from this check.
    run = probe().beginRun(QStringLiteral("删除多余路径"));
    before = postedMessages().size();
    probe().verify(run, {}, false, false, outcome);
    ASSERT_TRUE(waitUntil([&] { return postedMessages().size() > before; }));
    EXPECT_EQ(probe().loopSteps().value(0).toMap().value("summary").toString(),
              QStringLiteral("发现偏差：") + longIssue.left(56));
    EXPECT_TRUE(probe().hint().contains(longIssue));
}

} // namespace
