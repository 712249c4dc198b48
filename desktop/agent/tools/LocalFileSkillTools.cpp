// read_local_file, list_local_dir and load_skill: the designer's own data files and folders,
// and the built-in skill documents. The reading itself belongs to the local tools; this is how
// the calls are read, judged and answered.

#include "agent/AgentHarness.h"
#include "agent/LocalFileTools.h"
#include "agent/SkillCatalog.h"
#include "agent/tools/ToolArgs.h"
#include "agent/vision/InspectScript.h"

namespace tesk::desktop {

using namespace tools;

// Each of these tools does its work within the call itself, with no host and no callback. The
// pattern is the same throughout: read the arguments, call the helper, turn its outcome into a
// summary, close the loop step, adjust the run's failure counter and submit one answer under the
// call's id. The step record keeps only the tool's name, plus the skill's id for a skill, while
// the content goes to the model in the answer.
void AgentHarness::toolReadLocalFile(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                     int stepIndex) {
    const QJsonObject& args = call.arguments;
    // The numbers are the defaults for a call that leaves out maxRows or maxChars.
    const QJsonObject r = readLocalFile(argString(args, QStringLiteral("filePath")),
                                        argWholeInt(args, QStringLiteral("maxRows"), 200),
                                        argWholeInt(args, QStringLiteral("maxChars"), 16000));
    // A result without an "ok" key counts as a failure.
    const bool ok = r.value(QStringLiteral("ok")).toBool(false);
    const QString fileName = r.value(QStringLiteral("fileName")).toString();
    QString summary;
    // The presence of totalRows marks a file that was parsed into rows: orders.csv with 120 rows
    // gives "已解析 orders.csv（共 120 行）". Other files that were read get the shorter wording.
    if (!ok)
        summary = r.value(QStringLiteral("error")).toString();
    else if (r.contains(QStringLiteral("totalRows")))
        // One substitution for both, so a "%2" in the file's name stays as it is.
        summary = QStringLiteral("已解析 %1（共 %2 行）")
                      .arg(fileName, QString::number(r.value(QStringLiteral("totalRows")).toInteger()));
    else
        summary = QStringLiteral("已读取 %1").arg(fileName);
    finishLoopStep(stepIndex, ok, 2, summary, QJsonObject{{QStringLiteral("tool"), call.name}});
    // Failures add up across calls and a success clears them: a count of 2 becomes 3 or goes back
    // to 0.
    run_.toolFailureCount = ok ? 0 : run_.toolFailureCount + 1;
    // The helper's result is sent on failure as well, so the error text then sits inside "result"
    // and not beside "ok".
    submitStreamToolResult(
        runId, call.id,
        QJsonObject{{QStringLiteral("ok"), ok}, {QStringLiteral("result"), jsonPreview(r, 12000)}});
}

// The helper's object is itself the answer, submitted unchanged with its own "ok" and "error",
// unlike the file reader, which wraps and shortens its result.
void AgentHarness::toolListLocalDir(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                    int stepIndex) {
    const QJsonObject& args = call.arguments;
    const QJsonObject r =
        listLocalDir(argString(args, QStringLiteral("dirPath")), argString(args, QStringLiteral("extFilter")),
                     argWholeInt(args, QStringLiteral("maxEntries"), 120));
    const bool ok = r.value(QStringLiteral("ok")).toBool(false);
    const QString summary =
        ok ? QStringLiteral("找到 %1 个条目").arg(r.value(QStringLiteral("totalCount")).toInt())
           : r.value(QStringLiteral("error")).toString();
    finishLoopStep(stepIndex, ok, 2, summary, QJsonObject{{QStringLiteral("tool"), call.name}});
    run_.toolFailureCount = ok ? 0 : run_.toolFailureCount + 1;
    submitStreamToolResult(runId, call.id, r);
}

void AgentHarness::toolLoadSkill(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                 int stepIndex) {
    // The id is trimmed once, and that form is used for the lookup, the step record and the
    // answer.
    const QString skillId = argString(call.arguments, QStringLiteral("skillId")).trimmed();
    QString markdown;
    QString error;
    const bool ok = loadSkillMarkdown(skillId, &markdown, &error);
    // findSkill is asked only after the document has loaded; on failure the loader's error text
    // becomes the summary.
    const QString summary = ok ? QStringLiteral("已载入「%1」").arg(findSkill(skillId)) : error;
    finishLoopStep(stepIndex, ok, 0.1, summary,
                   QJsonObject{{QStringLiteral("tool"), call.name}, {QStringLiteral("skillId"), skillId}});
    if (ok) {
        run_.toolFailureCount = 0;
        // The skill's text goes to the model whole, with no jsonPreview limit as for file
        // contents.
        submitStreamToolResult(runId, call.id,
                               QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("skillId"), skillId},
                                           {QStringLiteral("content"), markdown}});
    } else {
        ++run_.toolFailureCount;
        submitStreamToolResult(runId, call.id,
                               QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
    }
}

} // namespace tesk::desktop
