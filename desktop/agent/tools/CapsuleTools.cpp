// search_capsules and run_capsule: the designer's shelf for the model. The search filters the
// shelf by keyword and group name; a run executes one capsule's script in the host as one undo
// step, with the schema defaults (streamed) or the remembered values (plain path) under the
// model's parameters.

#include "agent/AgentHarness.h"
#include "agent/tools/ToolArgs.h"
#include "agent/vision/InspectScript.h"
#include "platform/TextCut.h"
#include "shelf/ShelfStore.h"

#include <QPointer>

namespace tesk::desktop {

using namespace tools;

// Lets the model search the designer's capsules and run one, each through a streamed handler and a
// legacy one. Streamed handlers answer the call with submitStreamToolResult, while legacy handlers
// put the outcome into the loop step and go on with stepLoop. Both searches share one matching
// function, and both runs share the parameter filter and the bookkeeping of a successful write. A
// run looks up the capsule, merges its parameters and evaluates the code in the host; the result
// arrives in a callback, which must check that the agent still exists and the run is still current
// before it touches any state.
QJsonArray AgentHarness::searchCapsuleMatches(const QJsonObject& args, int limit) const {
    const QString keyword = argWord(args, QStringLiteral("keyword"));
    const QString group = argWord(args, QStringLiteral("group"));
    QJsonArray matched;
    // Without the hook the result is an empty list, which the handlers report as zero matches, not
    // as an error.
    if (!hooks_.capsules) return matched;
    for (const QVariant& entryValue : hooks_.capsules()) {
        // There is no ranking: the first matches in the hook's order win, and the scan stops once
        // the limit is reached.
        if (matched.size() >= limit) break;
        const QVariantMap e = entryValue.toMap();
        const QString name = e.value(QStringLiteral("name")).toString();
        const QString desc = e.value(QStringLiteral("desc")).toString();
        const QString groupName = e.value(QStringLiteral("groupName")).toString();
        // The shelf's text is lowered here, so keyword and group must be lower case to match. The
        // spaces between the fields stop a hit across a boundary: a name ending in "die" before a
        // description starting with "cut" does not match "diecut".
        const QString hay = (name + QLatin1Char(' ') + desc + QLatin1Char(' ') + groupName).toLower();
        // The group filter looks at the group name only, while the keyword may occur in any of the
        // three fields. Both must hold when given, and an empty filter lets every entry pass.
        if (!group.isEmpty() && !groupName.toLower().contains(group)) continue;
        if (!keyword.isEmpty() && !hay.contains(keyword)) continue;
        // The id is what run_capsule expects as capsuleId, and the schema tells the model which
        // parameters it may fill in.
        matched.append(
            QJsonObject{{QStringLiteral("id"), e.value(QStringLiteral("id")).toString()},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("group"), groupName},
                        {QStringLiteral("desc"), desc},
                        {QStringLiteral("paramsSchema"),
                         QJsonArray::fromVariantList(e.value(QStringLiteral("paramsSchema")).toList())}});
    }
    return matched;
}

void AgentHarness::toolSearchCapsules(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                      int stepIndex) {
    const QJsonArray matched = searchCapsuleMatches(call.arguments, 10);
    finishLoopStep(stepIndex, true, 0.2, QStringLiteral("找到 %1 个匹配胶囊").arg(matched.size()),
                   QJsonObject{{QStringLiteral("tool"), call.name}});
    // A search that finds nothing still counts as a success and clears the failure count.
    run_.toolFailureCount = 0;
    submitStreamToolResult(runId, call.id,
                           QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("matched"), matched}});
}

void AgentHarness::runSearchCapsulesToolLegacy(std::uint64_t runId, int stepIndex, const QString& tool,
                                               const QJsonObject& args) {
    const QJsonArray matched = searchCapsuleMatches(args, 8);
    // No tool result is submitted on this path, so the matches themselves travel in the step's
    // data.
    finishLoopStep(stepIndex, true, 0.2, QStringLiteral("找到 %1 个匹配胶囊").arg(matched.size()),
                   QJsonObject{{QStringLiteral("tool"), tool},
                               {QStringLiteral("args"), args},
                               {QStringLiteral("matched"), matched}});
    run_.toolFailureCount = 0;
    stepLoop(runId);
}

void AgentHarness::toolRunCapsule(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                  int stepIndex) {
    const QString capsuleId = argString(call.arguments, QStringLiteral("capsuleId")).trimmed();
    // A missing hook gives an empty map, so it ends in the same refusal as an unknown id.
    const QVariantMap detail = hooks_.capsuleDetail ? hooks_.capsuleDetail(capsuleId) : QVariantMap{};
    const QString code = detail.value(QStringLiteral("code")).toString();
    if (detail.isEmpty() || code.trimmed().isEmpty() || !hooks_.evalInHost) {
        const QString msg =
            QStringLiteral("未找到胶囊 %1，请先调 search_capsules 查询有效 capsuleId").arg(capsuleId);
        failToolStep(stepIndex, 0, call.name, msg);
        // The refusal has to answer the call as well as fail the step, because this path returns
        // before anything reaches the host.
        submitStreamToolResult(runId, call.id,
                               QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), msg}});
        return;
    }
    QVariantMap params;
    const QVariantList schema = detail.value(QStringLiteral("paramsSchema")).toList();
    // Fields without a key or a default are left out, so the script receives such a parameter only
    // if the model supplies it.
    for (const QVariant& fieldValue : schema) {
        const QVariantMap field = fieldValue.toMap();
        const QString key = field.value(QStringLiteral("key")).toString();
        if (!key.isEmpty() && field.contains(QStringLiteral("defaultValue")))
            params.insert(key, field.value(QStringLiteral("defaultValue")));
    }
    // The defaults as a run from the shelf gives them: a number written as text is a number.
    ShelfStore::numbersFromText(schema, params);
    // Merged after the number conversion, so that conversion touches the defaults only. With a
    // default of 3 and a given value of 5 the script gets 5; keys the schema does not list are
    // added as well.
    const QVariantMap given = argObject(call.arguments, QStringLiteral("params")).toVariantMap();
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        params.insert(it.key(), it.value());
    // A capsule changes the document: the model's values must not turn its run read-only.
    params = modelScriptParams(std::move(params));
    // The id stands in only when the key is absent; a displayName that is present but empty is
    // used as it is.
    const QString displayName = detail.contains(QStringLiteral("displayName"))
                                    ? detail.value(QStringLiteral("displayName")).toString()
                                    : capsuleId;
    // The callbacks capture by copy, so taking out the name and id spares them a copy of the whole
    // call with its arguments.
    const QString toolName = call.name;
    const QString callId = call.id;
    QPointer<AgentHarness> self(this);
    // The script is started from inside this callback, so the host does not run it before the
    // baseline step has reported back.
    ensureDiffBaselineCaptured(runId, [=] {
        // The agent, the run or the hook may have gone while the baseline was being captured. A
        // stale run ends here without a result.
        if (!self || !self->isCurrentRun(runId) || !self->hooks_.evalInHost) return;
        // The fourth argument is the time limit. It is fixed at 8000 here, while the legacy path
        // takes it from the capsule.
        self->hooks_.evalInHost(code, params, displayName, 8000, false, [=](const HostEvalOutcome& outcome) {
            if (!self || !self->isCurrentRun(runId)) return;
            AgentHarness& h = *self;
            // This comes before the success check, so a failed script can refresh the summary too.
            // An empty summary leaves the previous one in place.
            if (h.hooks_.setDocSummary && !outcome.summary.isEmpty()) h.hooks_.setDocSummary(outcome.summary);
            emit h.hostActionExecuted(outcome.elapsedMs, outcome.roundTripMs);
            if (outcomeSucceeded(outcome)) {
                h.recordCapsuleWrite(capsuleId, outcome.elapsedMs);
                h.finishLoopStep(
                    stepIndex, true, outcome.elapsedMs,
                    joinedLogText(outcome.logs, QStringLiteral("胶囊「%1」执行成功").arg(displayName), 90),
                    QJsonObject{{QStringLiteral("tool"), toolName}});
                h.run_.toolFailureCount = 0;
                h.submitStreamToolResult(
                    runId, callId,
                    QJsonObject{{QStringLiteral("ok"), true},
                                {QStringLiteral("capsuleName"), displayName},
                                {QStringLiteral("logs"), logsPreview(outcome.logs, 2400)},
                                {QStringLiteral("value"), jsonPreview(valueToJson(outcome.value), 2400)}});
            } else {
                const QString error = outcomeErrorText(outcome);
                h.failToolStep(stepIndex, outcome.elapsedMs, toolName, error);
                h.submitStreamToolResult(
                    runId, callId,
                    QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
            }
        });
    });
}

// Called by both run paths after a successful evaluation only, so failed scripts do not count as
// changes by the agent. It reads the thread from run_, so the caller must first have checked that
// the run is still current.
void AgentHarness::recordCapsuleWrite(const QString& capsuleId, double engineMs) {
    ++run_.agentTxCount;
    hasAgentChange_ = true;
    agentTxThreadId_ = run_.threadId;
    if (hooks_.recordCapsuleEngineMs) hooks_.recordCapsuleEngineMs(capsuleId, engineMs);
}

void AgentHarness::runRunCapsuleToolLegacy(std::uint64_t runId, int stepIndex, const QString& tool,
                                           const QJsonObject& args) {
    const QString capsuleId = argString(args, QStringLiteral("capsuleId")).trimmed();
    const QVariantMap detail = hooks_.capsuleDetail ? hooks_.capsuleDetail(capsuleId) : QVariantMap{};
    if (detail.isEmpty() || !hooks_.evalInHost) {
        const QString msg =
            QStringLiteral("未找到胶囊 id=%1，请先调用 search_capsules 查询正确 ID").arg(capsuleId);
        failToolStep(stepIndex, 0, tool, msg);
        // The failure is already in the step, so the loop goes on from here and the model can
        // react to it.
        stepLoop(runId);
        return;
    }
    // These values are the base, and the model's parameters overwrite them key by key. The filter
    // runs after the merge, so it sees the model's values too.
    QVariantMap params = detail.value(QStringLiteral("effectiveParams")).toMap();
    const QVariantMap given = argObject(args, QStringLiteral("params")).toVariantMap();
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        params.insert(it.key(), it.value());
    params = modelScriptParams(std::move(params));
    const QString displayName = detail.value(QStringLiteral("displayName")).toString();
    const QString code = detail.value(QStringLiteral("code")).toString();
    bool timeoutOk = false;
    // A missing or non-numeric timeoutMs leaves timeoutOk false and gives 4000; a stored 6000 is
    // used as it is.
    const uint timeoutValue = detail.value(QStringLiteral("timeoutMs")).toUInt(&timeoutOk);
    const std::uint32_t timeoutMs = timeoutOk ? timeoutValue : 4000;
    QPointer<AgentHarness> self(this);
    hooks_.evalInHost(code, params, displayName, timeoutMs, false, [=](const HostEvalOutcome& outcome) {
        // Returning without stepLoop keeps a late result from advancing a run that is no longer
        // current.
        if (!self || !self->isCurrentRun(runId)) return;
        AgentHarness& h = *self;
        if (h.hooks_.setDocSummary && !outcome.summary.isEmpty()) h.hooks_.setDocSummary(outcome.summary);
        emit h.hostActionExecuted(outcome.elapsedMs, outcome.roundTripMs);
        if (outcomeSucceeded(outcome)) {
            h.recordCapsuleWrite(capsuleId, outcome.elapsedMs);
            const QString logs = outcome.logs.join(QStringLiteral("；"));
            // The step shows at most a short piece of the logs, cut at 80 without splitting a
            // character; the step's data below carries a longer preview.
            const QString summary =
                logs.isEmpty() ? QStringLiteral("已运行胶囊「%1」").arg(displayName)
                               : QStringLiteral("「%1」%2").arg(displayName, leftWholeCharacters(logs, 80));
            h.finishLoopStep(
                stepIndex, true, outcome.elapsedMs, summary,
                QJsonObject{{QStringLiteral("tool"), tool},
                            {QStringLiteral("capsuleId"), capsuleId},
                            {QStringLiteral("capsuleName"), displayName},
                            {QStringLiteral("params"), QJsonObject::fromVariantMap(params)},
                            {QStringLiteral("logs"), logsPreview(outcome.logs, 2000)},
                            {QStringLiteral("value"), jsonPreview(valueToJson(outcome.value), 2000)}});
            h.run_.toolFailureCount = 0;
        } else {
            const QString error = outcomeErrorText(outcome);
            h.finishLoopStep(stepIndex, false, outcome.elapsedMs,
                             QStringLiteral("「%1」失败：%2").arg(displayName, error),
                             QJsonObject{{QStringLiteral("tool"), tool},
                                         {QStringLiteral("capsuleId"), capsuleId},
                                         {QStringLiteral("error"), error},
                                         {QStringLiteral("rolledBack"), outcome.rolledBack}});
            // Since each success sets the count back to 0, it measures failures in a row.
            ++h.run_.toolFailureCount;
        }
        // Runs after both branches, once the step is finished and the failure count updated, so
        // the next step starts from the current values.
        h.stepLoop(runId);
    });
}

} // namespace tesk::desktop
