/*
 * Reduces loose input to icon data with a fixed form: a known key, a single path string or a
 * palette colour. Markup takes the longest way: svgToIconPath finds the tags, elementPiece turns
 * each supported shape into path commands, and the joined pieces then pass the same final tests as
 * path data given directly. Input that fails a check comes back as an empty string, while the
 * keyword classifier falls back to a default key. The functions share no state beyond constant
 * tables and compiled patterns, so they can be called in any order.
 */
#include "shelf/CapsuleIcons.h"

#include "shelf/ShelfFiles.h"

#include <QRegularExpression>

#include <algorithm>

namespace tesk::desktop {

const QStringList& capsuleIconKeys() {
    static const QStringList keys{
        QStringLiteral("offset"),  QStringLiteral("palette"),  QStringLiteral("scale"),
        QStringLiteral("shield"),  QStringLiteral("scissors"), QStringLiteral("layers"),
        QStringLiteral("crop"),    QStringLiteral("grid"),     QStringLiteral("copy"),
        QStringLiteral("swap"),    QStringLiteral("sparkles"), QStringLiteral("file"),
        QStringLiteral("image"),   QStringLiteral("upload"),   QStringLiteral("chart"),
        QStringLiteral("capsule"), QStringLiteral("bolt"),     QStringLiteral("edit"),
        QStringLiteral("code"),    QStringLiteral("center"),   QStringLiteral("sort")};
    return keys;
}

// The comparison is case-sensitive after trimming: " crop " gives "crop", while "Crop" gives an
// empty string.
QString checkCapsuleIconKey(const QString& key) {
    const QString t = key.trimmed();
    return capsuleIconKeys().contains(t) ? t : QString();
}

QString suggestCapsuleIconKey(const QString& name, const QString& description, const QString& code) {
    // Lower-cased once here because the Latin keywords below are written in lower case; a new rule
    // must be too, or it would never match.
    const QString text =
        (name + QLatin1Char(' ') + description + QLatin1Char(' ') + code.left(900)).toLower();
    struct Rule {
        std::initializer_list<const char*> words;
        const char* key;
    };
    // Order decides: the first rule with a word found anywhere in the text wins, however many
    // words of later rules occur. "PDF 裁切" gives "scissors", since that rule stands before the one
    // with "pdf". Put a narrower rule above a broader one.
    static const Rule rules[] = {
        {{"刀线", "外扩", "出血", "diecut", "offset"}, "offset"},
        {{"裁", "剪", "切", "mask", "clip"}, "scissors"},
        {{"画板", "artboard"}, "crop"},
        {{"专色", "换色", "颜色", "单黑", "cmyk", "spot"}, "palette"},
        {{"拼版", "阵列", "网格", "grid"}, "grid"},
        {{"图层", "分组", "layer", "group"}, "layers"},
        {{"导出", "export", "pdf"}, "upload"},
        {{"清理", "去重", "检查", "体检", "cleanup", "removeduplicate"}, "shield"},
        {{"缩放", "尺寸", "标注", "对齐", "transform", "align"}, "scale"},
        {{"图片", "置入", "嵌入", "image"}, "image"},
        {{"文字", "文本", "转曲", "text"}, "edit"},
    };
    for (const Rule& r : rules)
        for (const char* w : r.words)
            if (text.contains(QString::fromUtf8(w))) return QString::fromLatin1(r.key);
    return QStringLiteral("sparkles");
}

// Two decimals at most, with trailing zeros and a bare point cut off: 12.50 becomes "12.5" and
// 10.00 becomes "10". The loop stops once the point is gone, so the zeros of a whole number stay.
QString formatIconNumber(double value) {
    QString t = QString::number(value, 'f', 2);
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    // A tiny negative such as -0.001 is rounded to "-0.00" and trimmed to "-0", which is written
    // as plain zero.
    if (t == QLatin1String("-0") || t.isEmpty()) t = QStringLiteral("0");
    return t;
}

// The closing quote must follow the number, so a value with a unit, such as "24px" or "50%", does
// not match and gives the fallback. The name goes into the pattern unescaped and must therefore
// hold no regex characters.
double readSvgNumberAttribute(const QString& attributes, const QString& name, double fallback) {
    // The name stands alone, not as the tail of a longer one: "width" must not be read from a
    // stroke-width that comes first, which would draw a rectangle as wide as its stroke.
    const QRegularExpression re(
        QStringLiteral(
            "(?<![\\w:.-])%1\\s*=\\s*[\"']\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*[\"']")
            .arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(attributes);
    if (!m.hasMatch()) return fallback;
    // A number can match the pattern and still not fit a double, as 1e999 does; that too gives the
    // fallback.
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    return ok ? v : fallback;
}

namespace {

// Builds a path from a points list, keeping each number's own text: "0,0 10,0 10,10" becomes "M0 0
// L10 0 L10 10", with " Z" added for a polygon.
QString pointsPiece(const QString& attributes, bool close) {
    static const QRegularExpression pointsRe(QStringLiteral("\\bpoints\\s*=\\s*[\"']([^\"']+)[\"']"));
    static const QRegularExpression numberRe(QStringLiteral("[+-]?(?:\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch pm = pointsRe.match(attributes);
    if (!pm.hasMatch()) return {};
    QStringList numbers;
    for (auto it = numberRe.globalMatch(pm.captured(1)); it.hasNext();)
        numbers.append(it.next().captured(0));
    // Four numbers make two points, the least that can form a line.
    if (numbers.size() < 4) return {};
    QString piece = QStringLiteral("M%1 %2").arg(numbers[0], numbers[1]);
    // Testing i + 1 drops an unpaired last number instead of reading past the list.
    for (qsizetype i = 2; i + 1 < numbers.size(); i += 2)
        piece += QStringLiteral(" L%1 %2").arg(numbers[i], numbers[i + 1]);
    if (close) piece += QStringLiteral(" Z");
    return piece;
}

// One element as path commands, or empty for an element that is not a shape listed here (svg, g)
// or whose size is out of range. The caller passes the element name in lower case, as the
// comparisons need.
QString elementPiece(const QString& element, const QString& a) {
    const auto num = [&a](const char* name, double fallback) {
        return readSvgNumberAttribute(a, QString::fromLatin1(name), fallback);
    };
    const auto f = formatIconNumber;
    if (element == QLatin1String("path")) {
        // The word boundary keeps the "d" that ends an id attribute from being read as path data.
        static const QRegularExpression dRe(QStringLiteral("\\bd\\s*=\\s*[\"']([^\"']+)[\"']"));
        const QRegularExpressionMatch m = dRe.match(a);
        return m.hasMatch() ? m.captured(1).trimmed() : QString();
    }
    // Drawn as two half circles, because an arc that ends where it starts draws nothing. With
    // centre 12, 12 and radius 9 this gives "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0". A missing
    // centre means the middle of the grid, and a radius above 12 could not fit it.
    if (element == QLatin1String("circle")) {
        const double cx = num("cx", 12), cy = num("cy", 12), r = num("r", 0);
        if (!(r > 0.1 && r <= 12)) return {};
        return QStringLiteral("M%1 %2a%3 %3 0 1 0 %4 0a%3 %3 0 1 0 %5 0")
            .arg(f(cx - r), f(cy), f(r), f(2 * r), f(-2 * r));
    }
    if (element == QLatin1String("ellipse")) {
        const double cx = num("cx", 12), cy = num("cy", 12), rx = num("rx", 0), ry = num("ry", 0);
        if (!(rx > 0.1 && rx <= 12 && ry > 0.1 && ry <= 12)) return {};
        return QStringLiteral("M%1 %2a%3 %4 0 1 0 %5 0a%3 %4 0 1 0 %6 0")
            .arg(f(cx - rx), f(cy), f(rx), f(ry), f(2 * rx), f(-2 * rx));
    }
    if (element == QLatin1String("line")) {
        return QStringLiteral("M%1 %2L%3 %4")
            .arg(f(num("x1", 0)), f(num("y1", 0)), f(num("x2", 0)), f(num("y2", 0)));
    }
    if (element == QLatin1String("rect")) {
        const double x = num("x", 0), y = num("y", 0), w = num("width", 0), h = num("height", 0);
        const double rx = std::max(0.0, num("rx", 0));
        if (!(w > 0.1 && h > 0.1)) return {};
        // The corner radius is held to half the shorter side: a 16 by 10 rectangle with rx 8 gets
        // 5. The straight runs w - 2c and h - 2c thus never go negative, which the minus signs
        // written into the template rely on.
        const double c = std::min(std::min(w, h) / 2, rx);
        if (c > 0.05)
            return QStringLiteral("M%1 %2h%3a%4 %4 0 0 1 %4 %4v%5a%4 %4 0 0 1 -%4 %4h-%3a%4 %4 0 0 1 -%4 "
                                  "-%4v-%5a%4 %4 0 0 1 %4 -%4z")
                .arg(f(x + c), f(y), f(w - 2 * c), f(c), f(h - 2 * c));
        return QStringLiteral("M%1 %2h%3v%4h-%3z").arg(f(x), f(y), f(w), f(h));
    }
    if (element == QLatin1String("polyline")) return pointsPiece(a, false);
    if (element == QLatin1String("polygon")) return pointsPiece(a, true);
    return {};
}

} // namespace

// Text without "<" is taken as path data, anything else as markup. Tags are read in document order
// without regard to nesting, so shapes inside a group are found too.
QString svgToIconPath(const QString& text) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QString input = text.trimmed();
    if (input.isEmpty()) return {};
    QString candidate;
    if (!input.contains(QLatin1Char('<'))) {
        candidate = input;
        candidate.replace(spaces, QStringLiteral(" "));
    } else {
        // Closing tags do not match, because a letter must follow "<" directly.
        static const QRegularExpression elementRe(QStringLiteral("<([a-zA-Z]+)\\b([^>]*)/?>"));
        QStringList pieces;
        for (auto it = elementRe.globalMatch(input); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString piece = elementPiece(m.captured(1).toLower(), m.captured(2));
            if (!piece.isEmpty()) pieces.append(piece);
        }
        candidate = pieces.join(QLatin1Char(' '));
        candidate.replace(spaces, QStringLiteral(" "));
        candidate = candidate.trimmed();
    }
    // Checked over the whole string: one other character, such as a quote, "<" or a letter that is
    // no path command, refuses it all. The letter e is let through for exponents.
    static const QRegularExpression allowed(QStringLiteral("^[MmLlHhVvCcSsQqTtAaZz0-9eE.+\\-,\\s]+$"));
    // At least one command must draw; a path of only moves and closings would show an empty icon.
    static const QRegularExpression drawing(QStringLiteral("[LlHhVvCcSsQqTtAa]"));
    // A path that is too long is refused, not cut, since a shortened one would draw a different
    // shape.
    if (candidate.size() < 10 || candidate.size() > 2400) return {};
    if (!candidate.startsWith(QLatin1Char('M')) && !candidate.startsWith(QLatin1Char('m'))) return {};
    if (!allowed.match(candidate).hasMatch() || !drawing.match(candidate).hasMatch()) return {};
    return candidate;
}

// Upper-casing comes first because the palette is written that way: "#2563eb" is accepted as
// "#2563EB".
QString checkAccentColor(const QString& color) {
    const QString c = color.trimmed().toUpper();
    return accentPalette().contains(c) ? c : QString();
}

} // namespace tesk::desktop
