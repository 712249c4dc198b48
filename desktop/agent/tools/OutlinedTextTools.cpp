// recognize_outlined_text and replace_outlined_text: outlined lettering back to live text. The
// recognition extracts the outlines, a preview and the installed fonts read-only and hands them
// to the outlined-text engine, whose session the harness keeps; the replacement turns that
// session and the model's replacements into one undoable host script.

#include "agent/AgentHarness.h"
#include "agent/tools/ToolArgs.h"
#include "platform/TextCut.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

namespace tesk::desktop {

using namespace tools;

void AgentHarness::toolRecognizeOutlinedText(std::uint64_t runId, const AgentStreamToolCall& call,
                                             const QString&, int stepIndex) {
    // The final false selects the streamed behaviour, where the outcome is submitted under the
    // call's id. With legacy true the id is not used and the loop is stepped instead.
    runRecognizeOutlinedTextTool(runId, stepIndex, call.name, call.arguments, call.id, false);
}

void AgentHarness::toolReplaceOutlinedText(std::uint64_t runId, const AgentStreamToolCall& call,
                                           const QString&, int stepIndex) {
    runReplaceOutlinedTextTool(runId, stepIndex, call.name, call.arguments, call.id, false);
}

// Works in two asynchronous stages: the host extracts the outlines and fonts, then the engine
// recognises them. Each stage checks the run again when it answers. A success stores the session
// that runReplaceOutlinedTextTool later builds its script from; a failure leaves the stored
// session as it was.
void AgentHarness::runRecognizeOutlinedTextTool(std::uint64_t runId, int stepIndex, const QString& tool,
                                                const QJsonObject& args, const QString& callId, bool legacy) {
    const bool selectedOnly = argBool(args, QStringLiteral("selectedOnly"), true);
    const QString hint = argString(args, QStringLiteral("targetTextHint")).trimmed();
    const QString quality = argWord(args, QStringLiteral("quality"), QStringLiteral("balanced"));
    // The nested callbacks share this one timer, so the step's time covers the extraction and the
    // recognition together, not just the host's part.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    run_.progressText = QStringLiteral("正在提取选区轮廓并识别转曲文字…");
    emit stateChanged();

    QPointer<AgentHarness> self(this);
    // The harness is a parameter because the callers obtain it after their own guard. Either way
    // the step is failed first; then the plain path steps the loop, while the streamed one submits
    // the engine's result if there is one and otherwise a bare ok:false with the error.
    const auto fail = [=](AgentHarness& h, const QString& error, const QJsonObject& engineResult) {
        h.failToolStep(stepIndex, double(timer->elapsed()), tool, error);
        if (legacy) {
            h.stepLoop(runId);
            return;
        }
        h.submitStreamToolResult(runId, callId,
                                 engineResult.isEmpty() ? QJsonObject{{QStringLiteral("ok"), false},
                                                                      {QStringLiteral("error"), error}}
                                                        : engineResult);
    };
    QVariantMap params{{QStringLiteral("selectedOnly"), selectedOnly},
                       {QStringLiteral("targetTextHint"), hint},
                       {QStringLiteral("includeFonts"), true},
                       {QStringLiteral("__teskReadOnly"), true}};
    hooks_.evalInHost(
        outlinedTextEngine_->outlineExtractionScript(), params, QStringLiteral("提取转曲文字轮廓与字体列表"),
        10000, false, [=](const HostEvalOutcome& outcome) {
            if (!self || !self->isCurrentRun(runId)) return;
            AgentHarness& h = *self;
            if (h.hooks_.setDocSummary && !outcome.summary.isEmpty()) h.hooks_.setDocSummary(outcome.summary);
            if (!outcomeSucceeded(outcome)) return fail(h, outcomeErrorText(outcome), {});
            // Remembered before the recognition starts and compared when it ends: 4 here and 5
            // there means the link changed in between, and the result is refused.
            const std::uint64_t linkChangesAtReading = h.hostLinkChanges_;
            QVariantMap payload = outcome.value.toMap();
            // Set from the arguments so that the engine gets the model's hint whatever the host's
            // value holds under that key.
            if (!hint.isEmpty()) payload.insert(QStringLiteral("targetTextHint"), hint);
            h.run_.progressText = QStringLiteral("正在本地 OCR 识别并匹配本机字库…");
            emit h.stateChanged();
            h.outlinedTextEngine_->recognizeFromHostPayloadAsync(
                payload, quality,
                [=](bool ok, const QString& error, const OutlinedTextEngine::RecognitionSession& session,
                    const QJsonObject& result) {
                    // The recognition is asynchronous too, so the harness or the run may have gone
                    // since the guard above; that earlier check says nothing about this moment.
                    if (!self || !self->isCurrentRun(runId)) return;
                    AgentHarness& hh = *self;
                    if (!ok) {
                        // The engine's result (a missing OCR program says so in it) goes to the
                        // model as it is; an engine without words still fails with a text.
                        const QString text = error.isEmpty() ? QStringLiteral("转曲文字识别失败") : error;
                        return fail(hh, text, result);
                    }
                    // The link changed while the OCR read the picture: the outlines were read
                    // through a plug-in that may be gone, so their item numbers are not kept.
                    if (hh.hostLinkChanges_ != linkChangesAtReading)
                        return fail(hh,
                                    QStringLiteral("识别期间与 Illustrator 的连接已变化，请重新调用 "
                                                   "recognize_outlined_text 识别转曲文字。"),
                                    {});
                    // The session is stored together with the thread it was made in. Storing comes
                    // after the failure and link checks, so a refused recognition does not replace
                    // an earlier session.
                    hh.recognitionSession_ = session;
                    hh.recognitionThreadId_ = hh.run_.threadId;
                    QStringList shown;
                    // The summary names at most three lines but counts them all: with five
                    // recognised lines it says 5 and quotes the first three, each cut to a limit
                    // of 20, with the matched font in brackets when there is one.
                    for (qsizetype i = 0; i < session.lines.size() && i < 3; ++i) {
                        const auto& line = session.lines.at(i);
                        const QString text = leftWholeCharacters(line.text, 20);
                        shown << (line.fontMatch.name.isEmpty()
                                      ? QStringLiteral("「%1」").arg(text)
                                      : QStringLiteral("「%1」(%2)").arg(text, line.fontMatch.name));
                    }
                    const QString summary = QStringLiteral("识别到 %1 行转曲文字：%2")
                                                .arg(session.lines.size())
                                                .arg(shown.join(QStringLiteral("、")));
                    QJsonObject record{{QStringLiteral("tool"), tool}};
                    // The plain path hands results to the model through the loop trace, so the
                    // whole result must sit in the record. The streamed path submits it separately
                    // below.
                    if (legacy) record.insert(QStringLiteral("result"), result);
                    hh.finishLoopStep(stepIndex, true, double(timer->elapsed()), summary, record);
                    hh.run_.toolFailureCount = 0;
                    if (legacy)
                        hh.stepLoop(runId);
                    else
                        hh.submitStreamToolResult(runId, callId, result);
                });
        });
}

// Reads the replacements, builds the script once as a check, then makes sure of the link and
// builds it again for sending. The session is read from the harness at each build, while the
// replacement records are copied into the callbacks, so a session dropped in the meantime is
// noticed and the model's wishes stay the same.
void AgentHarness::runReplaceOutlinedTextTool(std::uint64_t runId, int stepIndex, const QString& tool,
                                              const QJsonObject& args, const QString& callId, bool legacy) {
    QList<OutlinedTextEngine::Replacement> records;
    bool anyReplaceOriginal = false;
    for (const QJsonValue& v : argArray(args, QStringLiteral("replacements"))) {
        const QJsonObject o = v.toObject();
        OutlinedTextEngine::Replacement r;
        r.lineIndex = argWholeInt(o, QStringLiteral("lineIndex"), -1);
        r.newText = argString(o, QStringLiteral("newText"));
        r.fontName = argString(o, QStringLiteral("fontName"));
        r.fontSizePt = argNumber(o, QStringLiteral("fontSizePt"), 0);
        // Keeps an absent fitWidth apart from an explicit false; both give fitWidth false on the
        // next line.
        r.fitWidthSet = o.contains(QStringLiteral("fitWidth"));
        r.fitWidth = argBool(o, QStringLiteral("fitWidth"), false);
        r.align = argString(o, QStringLiteral("align"), QStringLiteral("auto"));
        r.replaceOriginal = argBool(o, QStringLiteral("replaceOriginal"), true);
        // One entry that replaces its original is enough to set this. Since replaceOriginal
        // defaults to true, it stays false only when each entry declines or there are no entries.
        anyReplaceOriginal = anyReplaceOriginal || r.replaceOriginal;
        records.append(r);
    }
    // The engine's refusal (no recognition kept, a wrong lineIndex, …) ends the call at once.
    const auto refuse = [=](AgentHarness& h, const QString& error) {
        h.failToolStep(stepIndex, 0.1, tool, error);
        if (legacy)
            h.stepLoop(runId);
        else
            h.submitStreamToolResult(
                runId, callId, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
    };
    QString error;
    // This script is thrown away; the build is made for its error, so that a bad request ends
    // before the baseline capture and before anything is sent to the host.
    if (outlinedTextEngine_->buildReplacementScript(recognitionSession_, records, &error).isEmpty())
        return refuse(*this, error);
    QPointer<AgentHarness> self(this);
    // Dereferences self without a test, so it must be called right after a check that the harness
    // is alive and has evalInHost, as run does below.
    const auto send = [=](const QString& built) {
        AgentHarness& h = *self;
        h.run_.progressText = QStringLiteral("正在原位还原可编辑文字并清理原转曲路径…");
        emit h.stateChanged();
        h.hooks_.evalInHost(
            built, QVariantMap{}, QStringLiteral("转曲文字反转曲 / 原位改字"), 10000, false,
            [=](const HostEvalOutcome& outcome) {
                if (!self || !self->isCurrentRun(runId)) return;
                AgentHarness& hh = *self;
                if (hh.hooks_.setDocSummary && !outcome.summary.isEmpty())
                    hh.hooks_.setDocSummary(outcome.summary);
                // Emitted before the success check, so listeners hear of failed evaluations as
                // well.
                emit hh.hostActionExecuted(outcome.elapsedMs, outcome.roundTripMs);
                if (!outcomeSucceeded(outcome)) {
                    const QString err = outcomeErrorText(outcome);
                    hh.finishLoopStep(
                        stepIndex, false, outcome.elapsedMs, err,
                        QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), err}});
                    // This branch closes the step through finishLoopStep and raises the failure
                    // count itself, where refuse above goes through failToolStep.
                    ++hh.run_.toolFailureCount;
                    if (legacy)
                        hh.stepLoop(runId);
                    else
                        hh.submitStreamToolResult(
                            runId, callId,
                            QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), err}});
                    return;
                }
                // Reached after a successful script alone: the transaction is counted and the
                // change is tied to the run's thread.
                ++hh.run_.agentTxCount;
                hh.hasAgentChange_ = true;
                hh.agentTxThreadId_ = hh.run_.threadId;
                // Once originals have been replaced, the session's item numbers may name outlines
                // that no longer exist, so it is marked invalid and a new recognition is needed.
                // If each entry kept its original, the session remains usable for another
                // replacement.
                if (anyReplaceOriginal) hh.recognitionSession_.valid = false;
                const QVariantMap value = outcome.value.toMap();
                const int count = value.value(QStringLiteral("count")).toInt();
                const int deleted = value.value(QStringLiteral("totalDeletedGlyphs")).toInt();
                // With count 2 and 9 deleted glyphs the text reports both numbers; with 0 deleted,
                // or the key missing, it says that the original curves were kept.
                const QString summary =
                    deleted >= 1 ? QStringLiteral("已还原/替换 %1 处可编辑文字，并清除 %2 个原字形曲线")
                                       .arg(count)
                                       .arg(deleted)
                                 : QStringLiteral("已生成 %1 处可编辑文字（保留原曲线）").arg(count);
                const QJsonValue whole = valueToJson(outcome.value);
                QJsonObject record{{QStringLiteral("tool"), tool}};
                if (legacy) record.insert(QStringLiteral("result"), whole);
                hh.finishLoopStep(stepIndex, true, outcome.elapsedMs, summary, record);
                hh.run_.toolFailureCount = 0;
                if (legacy)
                    hh.stepLoop(runId);
                else
                    hh.submitStreamToolResult(
                        runId, callId,
                        QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("result"), whole}});
            });
    };
    // The item numbers in the script name the glyphs only for the plug-in that recognised them.
    // The baseline capture before it may be the call that finds the link broken, and an
    // evaluation sent on a broken link goes out again once the link is back, to whatever plug-in
    // answers then. So the link is made sure of first, on this turn, and the script is built anew
    // from the recognition still kept: a link that changed on the way has dropped it.
    const auto run = [=] {
        // On the streamed path this runs after the baseline capture, by which time the run may
        // have ended or the host hook may be unset, so everything is checked again.
        if (!self || !self->isCurrentRun(runId) || !self->hooks_.evalInHost) return;
        self->whenHostUsable(runId, true, [=](bool) {
            // Waiting for the link can take time as well, so the same three conditions are tested
            // once more before self is dereferenced here and in send.
            if (!self || !self->isCurrentRun(runId) || !self->hooks_.evalInHost) return;
            AgentHarness& h = *self;
            QString lateError;
            const QString built =
                h.outlinedTextEngine_->buildReplacementScript(h.recognitionSession_, records, &lateError);
            if (built.isEmpty()) return refuse(h, lateError);
            send(built);
        });
    };
    // The streamed path has the diff baseline captured before the document is changed and
    // continues with run afterwards; the plain path goes straight to the link check.
    if (legacy)
        run();
    else
        ensureDiffBaselineCaptured(runId, run);
}

} // namespace tesk::desktop
