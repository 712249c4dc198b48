/*
 * Picks a name, icon and group for an imported script by plain, case-sensitive substring tests.
 * The rules run in order and the first hit returns, so moving one changes the result for text that
 * matches several. Icon and group both work from the suggested name, so that comes first.
 */
#include "jsx/JsxSuggestions.h"

#include <QStringList>

#include <algorithm>

namespace tesk::desktop {

namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.contains(QString::fromUtf8(w))) return true;
    return false;
}

} // namespace

QString completeBaseName(const QString& fileName) {
    QString base = fileName;
    // The directory goes first, so a dot in it is not taken for an extension: "v1.2/cut" gives
    // "cut".
    const int slash = int(std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\'))));
    if (slash >= 0) base = base.mid(slash + 1);
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    if (dot >= 0) base.truncate(dot);
    return base;
}

QString suggestJsxName(const QString& name, const QString& fileName) {
    QString s = name.trimmed();
    // A file called ".jsx" has an empty base name and so ends up with the default below.
    if (s.isEmpty() && !fileName.isEmpty()) s = completeBaseName(fileName);
    if (s.isEmpty()) s = QStringLiteral("未命名 JSX 脚本");
    return s;
}

QString suggestJsxIconKey(const QString& suggestedName, const QString& source) {
    const QString probe = suggestedName + QLatin1Char(' ') + source.left(800);
    // "导出刀线" holds keywords of two icons and gets offset, since this test precedes the export one.
    if (containsAny(probe, {"刀线", "外扩", "边框", "出血"})) return QStringLiteral("offset");
    if (containsAny(probe, {"色", "SpotColor", "CMYK", "渐变"})) return QStringLiteral("palette");
    if (containsAny(probe, {"缩放", "尺寸", "标注", "对齐"})) return QStringLiteral("scale");
    if (containsAny(probe, {"导出", "PDF", "PNG", "JPG"})) return QStringLiteral("file");
    if (containsAny(probe, {"移除", "清理", "删除"})) return QStringLiteral("shield");
    return QStringLiteral("bolt");
}

QString suggestJsxGroupName(const QString& suggestedName, const QString& classifyHint,
                            const QString& source) {
    if (!classifyHint.isEmpty()) {
        const QString first = classifyHint.section(QLatin1Char(','), 0, 0).trimmed();
        // A hint such as ",包装" has an empty first item and falls through to the name rules.
        if (!first.isEmpty()) {
            if (first.contains(QStringLiteral("印前"))) return QStringLiteral("印前");
            if (first.contains(QStringLiteral("包装"))) return QStringLiteral("包装");
            if (first.contains(QStringLiteral("文件"))) return QStringLiteral("文件");
            if (containsAny(first, {"创意", "标注", "对象"})) return QStringLiteral("创意");
            // An unknown first item becomes the group name as it stands.
            return first;
        }
    }
    if (suggestedName.contains(QStringLiteral("导出"))) return QStringLiteral("文件");
    // Comes before the remaining name tests, so a script named "刀线" that mentions exportFile goes
    // to 文件, not 印前.
    if (source.contains(QStringLiteral("exportFile"))) return QStringLiteral("文件");
    if (containsAny(suggestedName, {"刀线", "专色", "出血", "印前"})) return QStringLiteral("印前");
    if (containsAny(suggestedName, {"盒", "包装"})) return QStringLiteral("包装");
    return QStringLiteral("我的本地");
}

} // namespace tesk::desktop
