// inspect_document (also called inspect_context) and inspect_pdf: the model's read-only look at
// the open document and at PDF files on disk. One read-only script per call; its value is
// condensed into the step's summary, the live-text statistics are kept for the later tools, and
// the value goes to the model cut to a size limit.

#include "agent/AgentHarness.h"
#include "agent/AgentIntent.h"
#include "agent/tools/InspectionSummary.h"
#include "agent/tools/ToolArgs.h"
#include "agent/vision/InspectScript.h"

#include <QPointer>

namespace tesk::desktop {

using namespace tools;

namespace {

const QString kInspectTx = QStringLiteral("Agent 探测文档上下文");

QVariantMap readOnlyParams() {
    return QVariantMap{{QStringLiteral("__teskReadOnly"), true}};
}

// A missing key or a value that is not a list counts as 0.
int listLength(const QVariantMap& m, const QString& key) {
    return int(m.value(key).toList().size());
}

} // namespace

// Both inspection callbacks call this on success, after runInspectScript has checked the run,
// because it writes into run_. The returned text becomes the step's summary.
QString AgentHarness::noteInspection(const QVariantMap& value, bool legacy) {
    const InspectionSummary summary =
        summarizeInspection(value, legacy ? InspectionPath::Plain : InspectionPath::Streamed);
    // A value that counted no texts carries -1 and must not overwrite what an earlier inspection
    // of the run found. A count of 0 is a real finding and is stored; the plain path's
    // outlined-text hint depends on it.
    if (summary.textCount >= 0) {
        run_.editableTextCount = summary.textCount;
        run_.textsFragmented = summary.textsFragmented;
    }
    return summary.text;
}

// Sends the script and calls one of the two callbacks, or neither when the harness is gone or the
// run has been replaced. Before failed is called the step has already been closed with the error,
// so failed just has to pass the answer on; inspected has to finish the step itself. Both
// callbacks may use a plain this, since they run behind the guard below.
void AgentHarness::runInspectScript(std::uint64_t runId, int stepIndex, const QString& tool,
                                    const QJsonObject& args, std::function<void(const QString&)> failed,
                                    std::function<void(const HostEvalOutcome&)> inspected) {
    QPointer<AgentHarness> self(this);
    hooks_.evalInHost(buildInspectScript(args), readOnlyParams(), kInspectTx, 4000, false,
                      [=](const HostEvalOutcome& outcome) {
                          // The answer can arrive after the harness was destroyed or another run
                          // began. The pointer is tested first because isCurrentRun needs a living
                          // object.
                          if (!self || !self->isCurrentRun(runId)) return;
                          AgentHarness& h = *self;
                          // This stands before the success check, so a failed evaluation that
                          // still brought a document summary updates it too.
                          if (h.hooks_.setDocSummary && !outcome.summary.isEmpty())
                              h.hooks_.setDocSummary(outcome.summary);
                          if (!outcomeSucceeded(outcome)) {
                              const QString error = outcomeErrorText(outcome);
                              h.failToolStep(stepIndex, outcome.elapsedMs, tool, error);
                              failed(error);
                              return;
                          }
                          inspected(outcome);
                      });
}

void AgentHarness::toolInspectDocument(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                       int stepIndex) {
    // The call comes in by reference and the answer may arrive after this method has returned, so
    // the callbacks hold their own copies of the name and id.
    const QString tool = call.name;
    const QString callId = call.id;
    runInspectScript(
        runId, stepIndex, tool, call.arguments,
        [this, runId, callId](const QString& error) {
            submitStreamToolResult(
                runId, callId, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
        },
        [this, runId, callId, tool, stepIndex](const HostEvalOutcome& outcome) {
            const QString summary = noteInspection(outcome.value.toMap(), false);
            // The step's record names just the tool here; the value itself goes back through
            // submitStreamToolResult under the call's id. The plain path has no such answer and
            // puts the value into the record.
            finishLoopStep(stepIndex, true, outcome.elapsedMs, summary,
                           QJsonObject{{QStringLiteral("tool"), tool}});
            run_.toolFailureCount = 0;
            submitStreamToolResult(
                runId, callId,
                QJsonObject{{QStringLiteral("ok"), true},
                            {QStringLiteral("result"),
                             jsonPreview(withCompactNumbers(valueToJson(outcome.value)), 6400)}});
        });
}

void AgentHarness::runInspectContextToolLegacy(std::uint64_t runId, int stepIndex, const QString& tool,
                                               const QJsonObject& args) {
    // The error text needs no handling in the failure callback: runInspectScript has already put
    // it into the failed step, and the loop merely has to go on.
    runInspectScript(
        runId, stepIndex, tool, args, [this, runId](const QString&) { stepLoop(runId); },
        [this, runId, stepIndex, tool, args](const HostEvalOutcome& outcome) {
            const QString summary = noteInspection(outcome.value.toMap(), true);
            QJsonObject record{{QStringLiteral("tool"), tool},
                               {QStringLiteral("args"), args},
                               {QStringLiteral("result"),
                                jsonPreview(withCompactNumbers(valueToJson(outcome.value)), 4800)}};
            // This reads the run's count, not the summary's, so noteInspection must have run
            // before it. If this value counted no texts, a 0 left by an earlier inspection still
            // brings the hint.
            if (run_.editableTextCount == 0 && isTextEditIntent(run_.prompt, QString())) {
                const QString hint = QStringLiteral(
                    "当前选区/文档可编辑 ATE 文本数为 0，说明目标文字已转曲！严禁弹出询问卡或手写 "
                    "addText/addAreaText "
                    "盲猜字体与字号，请立即返回 mode:\"tool\" 调用 recognize_outlined_text（传入 "
                    "targetTextHint）识别转曲文字并匹配本机精确字体，随后调用 replace_outlined_text "
                    "原位替换！");
                // The hint goes to two places, the step's record and run_.plainHint. It has to be
                // inserted before finishLoopStep receives the record.
                record.insert(QStringLiteral("outlinedTextHint"), hint);
                run_.plainHint = hint;
            }
            finishLoopStep(stepIndex, true, outcome.elapsedMs, summary, record);
            run_.toolFailureCount = 0;
            // The next request shows the model this result through the loop trace, so the step
            // must be finished with its record before the loop moves on.
            stepLoop(runId);
        });
}

void AgentHarness::runInspectPdfToolLegacy(std::uint64_t runId, int stepIndex, const QString& tool,
                                           const QJsonObject& args) {
    const QString filePath = argString(args, QStringLiteral("filePath")).trimmed();
    // An absent or blank path ends the step without asking the host, and the loop continues so
    // that the model can react to the error.
    if (filePath.isEmpty()) {
        const QString msg = QStringLiteral("inspect_pdf 缺少 filePath 参数");
        finishLoopStep(stepIndex, false, 0, msg,
                       QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), msg}});
        stepLoop(runId);
        return;
    }
    QVariantMap params = readOnlyParams();
    // The path travels as a parameter and is not spliced into the script text, so quotes and
    // backslashes in it need no escaping.
    params.insert(QStringLiteral("filePath"), filePath);
    QPointer<AgentHarness> self(this);
    hooks_.evalInHost(QStringLiteral("return pdf.inspect(String(params.filePath || ''));"), params,
                      QStringLiteral("Agent 解析 PDF"), 5000, false, [=](const HostEvalOutcome& outcome) {
                          if (!self || !self->isCurrentRun(runId)) return;
                          AgentHarness& h = *self;
                          if (!outcomeSucceeded(outcome)) {
                              const QString error = outcomeErrorText(outcome);
                              h.failToolStep(stepIndex, outcome.elapsedMs, tool, error);
                          } else {
                              const QVariantMap v = outcome.value.toMap();
                              // A value with pageCount 2, one spot colour and three fonts reads
                              // "PDF 2 页 · 1 个专色 · 3 种字体"; anything missing shows as 0.
                              const QString summary = QStringLiteral("PDF %1 页 · %2 个专色 · %3 种字体")
                                                          .arg(v.value(QStringLiteral("pageCount")).toInt())
                                                          .arg(listLength(v, QStringLiteral("spotColors")))
                                                          .arg(listLength(v, QStringLiteral("fonts")));
                              h.finishLoopStep(stepIndex, true, outcome.elapsedMs, summary,
                                               QJsonObject{{QStringLiteral("tool"), tool},
                                                           {QStringLiteral("args"), args},
                                                           {QStringLiteral("result"),
                                                            jsonPreview(valueToJson(outcome.value), 3600)}});
                              h.run_.toolFailureCount = 0;
                          }
                          // Success and failure both come through here, so the loop takes exactly
                          // one further step per call.
                          h.stepLoop(runId);
                      });
}

} // namespace tesk::desktop
