#include "platform/HostScriptErrorText.h"

#include <QRegularExpression>

namespace tesk::desktop {

QString hostScriptErrorText(const QString& error) {
    static const QRegularExpression missingSuite(QStringLiteral("suites? unavailable$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    QString words = error.trimmed();
    if (!words.contains(missingSuite)) return error;
    for (const QString& prefix : {QStringLiteral("InternalError: "), QStringLiteral("Error: ")}) {
        if (words.startsWith(prefix)) {
            words = words.mid(prefix.size());
            break;
        }
    }
    return QStringLiteral("Illustrator 没有提供这一步所需的宿主功能（%1），操作未能完成。"
                          "请重启 Illustrator 后重试；仍然出现时，请重新安装岚舟插件。")
        .arg(words);
}

namespace {

// The plug-in's fixed sentences that say nothing a designer can act on, told in Chinese with
// the plug-in's words kept in brackets for support. "Unknown error" is what a failed run reads
// as when the plug-in gave no text at all.
QString knownHostSentenceText(const QString& words) {
    if (words == QLatin1String("Failed to enter Adobe Illustrator AppContext"))
        return QStringLiteral("Illustrator 暂时无法执行脚本（%1），这一步没有执行，文档没有改动。"
                              "请关闭 Illustrator 中打开的对话框或结束正在进行的编辑后重试。")
            .arg(words);
    if (words == QLatin1String("Unknown JS error") || words == QLatin1String("Unknown error"))
        return QStringLiteral("脚本出错但没有给出原因（%1），请检查脚本或参数后重试。").arg(words);
    return {};
}

} // namespace

QString hostScriptErrorShownText(const QString& error) {
    static const QRegularExpression watchdog(
        QStringLiteral("Script execution timed out after \\d+ ms \\(watchdog interrupted\\)"));
    if (const QString told = knownHostSentenceText(error.trimmed()); !told.isEmpty()) return told;
    QString shown = hostScriptErrorText(error);
    shown.replace(watchdog, kHostScriptTimedOutText);
    return shown;
}

QString hostScriptFailureText(bool timedOut, bool rolledBack, const QString& error) {
    if (timedOut) return kHostScriptTimedOutText;
    return rolledBack ? QStringLiteral("脚本执行出错（已自动回滚画板）：") + error : error;
}

} // namespace tesk::desktop
