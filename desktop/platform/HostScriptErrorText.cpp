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

QString hostScriptErrorShownText(const QString& error) {
    static const QRegularExpression watchdog(
        QStringLiteral("Script execution timed out after \\d+ ms \\(watchdog interrupted\\)"));
    QString shown = hostScriptErrorText(error);
    shown.replace(watchdog, kHostScriptTimedOutText);
    return shown;
}

QString hostScriptFailureText(bool timedOut, bool rolledBack, const QString& error) {
    if (timedOut) return kHostScriptTimedOutText;
    return rolledBack ? QStringLiteral("脚本执行出错（已自动回滚画板）：") + error : error;
}

} // namespace tesk::desktop
