// update_plan and manage_preferences: the model's checklist beside the running loop, and the
// designer's long-term prepress preferences and habit notes. Neither touches the host.

#include "agent/AgentHarness.h"
#include "agent/UserPreferences.h"
#include "agent/tools/ToolArgs.h"
#include "platform/TextCut.h"

namespace tesk::desktop {

using namespace tools;

// Replaces the run's whole plan with the list in this call, so a step the model leaves out is gone
// afterwards. Nothing here waits for an answer: the loop step is finished, the change is signalled
// and the tool result is submitted before the method returns.
void AgentHarness::toolUpdatePlan(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                  int stepIndex) {
    const QJsonArray steps = argArray(call.arguments, QStringLiteral("steps"));
    QVariantList items;
    int done = 0;
    int inProgress = 0;
    // Only the first ten array entries are looked at. An entry without a title is skipped but
    // still uses one of those ten places: twelve entries with two blank titles among the first ten
    // give eight steps.
    for (qsizetype i = 0; i < steps.size() && i < 10; ++i) {
        const QJsonObject entry = steps.at(i).toObject();
        const QString title = argString(entry, QStringLiteral("title")).trimmed();
        if (title.isEmpty()) continue;
        QString status =
            argString(entry, QStringLiteral("status"), QStringLiteral("pending")).trimmed().toLower();
        // The status is already trimmed and lowercased, so " Done " counts as done, while an
        // unlisted word such as "completed" becomes pending.
        if (status != QLatin1String("pending") && status != QLatin1String("in_progress") &&
            status != QLatin1String("done") && status != QLatin1String("failed"))
            status = QStringLiteral("pending");
        if (status == QLatin1String("done")) ++done;
        if (status == QLatin1String("in_progress")) ++inProgress;
        items.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("status"), status}});
    }
    // Stored before stateChanged is emitted, so a directly connected slot that reads the plan
    // finds the new list.
    run_.plan = items;
    // Pending and failed steps show up only in the total. Five kept steps with two done and one in
    // progress read 计划 5 步（已完成 2 · 进行中 1）; with none in progress the last part is left out.
    const QString summary =
        QStringLiteral("计划 %1 步（已完成 %2%3）")
            .arg(items.size())
            .arg(done)
            .arg(inProgress > 0 ? QStringLiteral(" · 进行中 %1").arg(inProgress) : QString());
    finishLoopStep(stepIndex, true, 0.1, summary,
                   QJsonObject{{QStringLiteral("tool"), call.name},
                               {QStringLiteral("steps"), QJsonArray::fromVariantList(items)}});
    emit stateChanged();
    run_.toolFailureCount = 0;
    // The counts describe the kept list, so a stepCount below the number sent tells the model that
    // entries were dropped.
    submitStreamToolResult(runId, call.id,
                           QJsonObject{{QStringLiteral("ok"), true},
                                       {QStringLiteral("stepCount"), int(items.size())},
                                       {QStringLiteral("doneCount"), done}});
}

// Runs one action through its hook, then judges the write report in a fixed order: not saved,
// partly taken, done. Each of these three exits closes the loop step and submits one tool result.
void AgentHarness::toolManagePreferences(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                         int stepIndex) {
    const QJsonObject& args = call.arguments;
    const QString action = argWord(args, QStringLiteral("action"), QStringLiteral("get"));
    QJsonObject prefs;
    QString summary;
    // A read does not hand the report to a hook, so the checks below then see it as constructed.
    PreferencesWriteReport report;
    if (action == QLatin1String("set") && hooks_.patchPreferences) {
        prefs = hooks_.patchPreferences(argObject(args, QStringLiteral("patch")), &report);
        summary = QStringLiteral("已永久更新设计师印前规范");
    } else if (action == QLatin1String("add_note") && hooks_.addPreferenceNote) {
        const QString note = argString(args, QStringLiteral("note")).trimmed();
        prefs = hooks_.addPreferenceNote(note, &report);
        // Only the step line gets the shortened note; the hook received the whole trimmed text.
        summary = QStringLiteral("已记住习惯：%1").arg(leftWholeCharacters(note, 32));
    } else if (action == QLatin1String("remove_note") && hooks_.removePreferenceNote) {
        prefs = hooks_.removePreferenceNote(argString(args, QStringLiteral("query")).trimmed(), &report);
        summary = QStringLiteral("已移除指定偏好记忆");
    } else if (hooks_.preferences) {
        prefs = hooks_.preferences();
        summary = QStringLiteral("已读取设计师长期印前偏好");
    }
    if (!report.saved) {
        // The change never reached the disk: the model must not tell the designer it was kept,
        // and it is shown what the file still holds. The designer's toast names the file; the
        // model and the kept step are told without the local path (user name and folders).
        const QString error = report.agentNotice.isEmpty()
                                  ? QStringLiteral("偏好设置未能保存，请检查磁盘空间或文件权限。")
                                  : report.agentNotice;
        failToolStep(stepIndex, 0.1, call.name, error);
        QJsonObject answer{
            {QStringLiteral("ok"), false},
            {QStringLiteral("action"), action},
            {QStringLiteral("error"), QStringLiteral("本次修改未保存，请如实告知设计师：") + error}};
        // Read again through the hook instead of sending prefs, which came back from the write
        // that was not saved.
        if (hooks_.preferences) answer.insert(QStringLiteral("preferences"), hooks_.preferences());
        submitStreamToolResult(runId, call.id, answer);
        return;
    }
    // Tested after the save check, because the message built below states that the rest of the
    // patch was saved.
    if (!report.unknownKeys.isEmpty() || !report.wrongTypeKeys.isEmpty()) {
        // Part of the patch was not taken: told as done, the model would tell the designer of a
        // setting that is not there. It is shown which keys and what to send instead.
        QStringList named;
        for (const QString& key : std::as_const(report.wrongTypeKeys))
            named << QStringLiteral("%1（值的类型不符）").arg(key);
        for (const QString& key : std::as_const(report.unknownKeys))
            named << QStringLiteral("%1（不是可设置的偏好项）").arg(key);
        QString error = QStringLiteral("以下偏好未修改：%1。").arg(named.join(QStringLiteral("、")));
        if (!report.wrongTypeKeys.isEmpty())
            error +=
                QStringLiteral("数值项请填数字（如 minImageDpi: 300），preferMirrorBleedForRaster 填 true "
                               "或 false，dieCutSpotName 与 defaultExportFormat 填文字，customNotes "
                               "填文字数组。");
        // The permitted names come from the keys of defaultUserPreferences, so a key added there
        // is listed here by itself. The type hints above are written by hand and have to be
        // extended with it.
        if (!report.unknownKeys.isEmpty())
            error += QStringLiteral("可设置的偏好项只有：%1。")
                         .arg(defaultUserPreferences().keys().join(QStringLiteral("、")));
        error += QStringLiteral("补丁中的其余各项已保存；请按正确的键名与类型重新设置，并如实告知设计师。");
        // The step shows just the key names; the reasons and the correction hints go to the model
        // in the answer.
        failToolStep(stepIndex, 0.1, call.name,
                     QStringLiteral("以下偏好未修改：%1")
                         .arg((report.wrongTypeKeys + report.unknownKeys).join(QStringLiteral("、"))));
        submitStreamToolResult(runId, call.id,
                               QJsonObject{{QStringLiteral("ok"), false},
                                           {QStringLiteral("action"), action},
                                           {QStringLiteral("error"), error},
                                           {QStringLiteral("preferences"), prefs}});
        return;
    }
    finishLoopStep(stepIndex, true, 0.1, summary,
                   QJsonObject{{QStringLiteral("tool"), call.name}, {QStringLiteral("action"), action}});
    // Both failure exits return earlier, so only a fully accepted call resets the count here.
    run_.toolFailureCount = 0;
    submitStreamToolResult(runId, call.id,
                           QJsonObject{{QStringLiteral("ok"), true},
                                       {QStringLiteral("action"), action},
                                       {QStringLiteral("preferences"), prefs}});
}

} // namespace tesk::desktop
