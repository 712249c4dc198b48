/*
 * Builds the string-keyed maps that make up chat entries and prepares the text they carry. Script
 * results are cut to a bounded body, token counts are formatted, and a stored meta line is split
 * into fragments, filtered against a fixed set of patterns and joined again. The card builders
 * return plain maps by value, and the open choice card takes its answer fields from the same
 * function that supplies the unanswered state on its own. Apart from constant tables built on
 * first use, nothing is kept between calls.
 */
#include "chat/ChatMessage.h"

#include "platform/TextCut.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <vector>

namespace tesk::desktop {

QString boundedResultBody(const QString& result) {
    if (result.size() <= kResultBodyMaxLength) return result;
    qsizetype cut = kResultBodyMaxLength;
    // The search runs backwards from index 10000 itself, so a line break exactly there still
    // leaves 10000 units of text. With no line break the result is -1, which fails the next test.
    const qsizetype lineBreak = result.lastIndexOf(QLatin1Char('\n'), cut);
    // A break at 7200 cuts there; one at 300 would throw away nearly the whole allowance, so the
    // cut then stays near 10000 and only backs off to avoid splitting a character.
    if (lineBreak >= cut / 2)
        cut = lineBreak;
    else
        cut = leftWholeCharacters(result, cut).size();
    // The note reports the adjusted cut, not the limit, and both numbers count UTF-16 units. It is
    // added after the cut, so the returned text can be longer than kResultBodyMaxLength.
    return result.left(cut) + QStringLiteral("\n\n…（结果过长，此处只显示前 %1 个字符，共 %2 个字符）")
                                  .arg(cut)
                                  .arg(result.size());
}

QString chatTimestampNow() {
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
}

// For example, 850 gives "850 tok", 1300 gives "1.3k tok" and 1250000 gives "1.25M tok"; zero and
// negative counts give an empty string. The token pattern in hiddenMetaPatterns has to keep
// matching these forms, or the counts would show up in the cleaned meta line.
QString formatTokenCount(int count) {
    if (count < 1) return {};
    if (count <= 999) return QStringLiteral("%1 tok").arg(count);
    if (count <= 999999) return QStringLiteral("%1k tok").arg(count / 1000.0, 0, 'f', 1);
    return QStringLiteral("%1M tok").arg(count / 1000000.0, 0, 'f', 2);
}

namespace {

// The blanks a meta line is trimmed of and that the fragments' patterns allow between words:
// the script engine's set (Unicode spaces, line ends and the byte-order mark, but not U+0085),
// so lines stored by earlier versions read as they always did.
bool isMetaBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == 0xFEFF || (u != 0x85 && c.isSpace());
}

// The result is a view into the caller's text, which must outlive it. Text made only of blanks
// gives an empty view.
QStringView trimMetaBlanks(QStringView s) {
    qsizetype from = 0, to = s.size();
    while (from < to && isMetaBlank(s[from]))
        ++from;
    while (to > from && isMetaBlank(s[to - 1]))
        --to;
    return s.sliced(from, to - from);
}

// The letters of a fragment folded to lower case for the patterns that ignore case: only
// A-Z, as the script engine folds them, so no other letter turns into a Latin one (the Kelvin
// sign stays itself rather than becoming "k").
QString foldAsciiCase(QStringView s) {
    QString out = s.toString();
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return out;
}

struct MetaPatterns {
    std::vector<QRegularExpression> folded; // matched against the ASCII-folded fragment
    std::vector<QRegularExpression> exact;  // matched against the fragment as written
};

const MetaPatterns& hiddenMetaPatterns() {
    static const MetaPatterns patterns = [] {
        // Without the Unicode properties option, \s matches only ASCII blanks, so each "\s*" is
        // replaced by this explicit set. The replacement looks for exactly that spelling; a
        // pattern written with "\s+" would keep the narrower meaning.
        const QString blank = QStringLiteral("[\\t\\n\\x{0b}\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}"
                                             "\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]*");
        auto re = [&](const char* pattern) {
            QRegularExpression r(QString::fromUtf8(pattern).replace(QStringLiteral("\\s*"), blank));
            r.optimize();
            return r;
        };
        MetaPatterns p;
        // These see text whose A-Z are already lower case, so a capital Latin letter in one of
        // them could never match. Patterns without \z hide a fragment by its beginning alone,
        // whatever follows; \z demands the very end, where $ would also accept a trailing line
        // break.
        p.folded = {
            re("^(?:gemini|gpt|claude|deepseek|qwen|o1|o3|o4|llama|mistral|doubao|glm|moonshot|kimi|step|yi|"
               "ernie|spark|hunyuan|tesk)"),
            re("^tesk\\s*云端"),
            re("^[0-9]+(?:\\.[0-9]+)?\\s*[km]?\\s*tok\\z"),
            re("^耗时\\s*[0-9.]+\\s*ms\\z"),
        };
        p.exact = {
            re("^余额\\s*\u00a5"),
            re("^\u00a5[0-9]"),
            re("^[0-9]+\\s*步\\z"),
            re("^自愈\\s*[0-9]+\\s*次\\z"),
        };
        return p;
    }();
    return patterns;
}

// Expects a trimmed fragment, because the patterns are anchored at its first character. The exact
// patterns run first, on the view itself, so the folded copy is made only when they all miss.
bool isHiddenMetaFragment(QStringView fragment) {
    if (fragment == QStringLiteral("可撤销")) return true;
    const MetaPatterns& p = hiddenMetaPatterns();
    for (const QRegularExpression& r : p.exact)
        if (r.matchView(fragment).hasMatch()) return true;
    const QString folded = foldAsciiCase(fragment);
    for (const QRegularExpression& r : p.folded)
        if (r.match(folded).hasMatch()) return true;
    return false;
}

} // namespace

QString cleanMetaText(const QString& rawMeta) {
    const QStringView text = trimMetaBlanks(rawMeta);
    QString out;
    if (text.isEmpty()) return out;
    // Splits at the bare middle dot, so "a·b" comes out as "a · b". For "3 步 · 1.3k tok · 已完成" the
    // first two fragments are hidden and "已完成" remains, without a leading separator.
    for (QStringView part : text.tokenize(QChar(0x00B7))) {
        const QStringView fragment = trimMetaBlanks(part);
        if (fragment.isEmpty() || isHiddenMetaFragment(fragment)) continue;
        if (!out.isEmpty()) out += QStringLiteral(" \u00b7 ");
        out += fragment;
    }
    return out;
}

// A false isAskCard does not rule a message out: non-empty options are enough.
bool isAskCardMessage(const QVariantMap& message) {
    return message.value(QStringLiteral("isAskCard")).toBool() ||
           !message.value(QStringLiteral("options")).toList().isEmpty();
}

QVariantMap makeUserPromptMessage(const QString& trimmedPrompt, const QString& imageDataUrl) {
    QVariantMap m;
    m.insert(QStringLiteral("role"), QStringLiteral("user"));
    m.insert(QStringLiteral("title"), QStringLiteral("我"));
    m.insert(QStringLiteral("body"),
             imageDataUrl.isEmpty() ? trimmedPrompt : trimmedPrompt + kImageAttachedNote);
    m.insert(QStringLiteral("image"), imageDataUrl);
    m.insert(QStringLiteral("canSolidify"), false);
    return m;
}

QVariantMap makeNoticeMessage(const QString& role, const QString& title, const QString& body) {
    return {{QStringLiteral("role"), role},
            {QStringLiteral("title"), title},
            {QStringLiteral("body"), body},
            {QStringLiteral("canSolidify"), false}};
}

// -1 stands for no choice because 0 is the first option's index.
QVariantMap unansweredAskState() {
    return {{QStringLiteral("resolved"), false},
            {QStringLiteral("cancelled"), false},
            {QStringLiteral("selectedOptionIndex"), -1},
            {QStringLiteral("selectedOptionIndices"), QVariantList()},
            {QStringLiteral("canSolidify"), false}};
}

QVariantMap makeOpenChoiceCard(const QString& title, const QString& body, const QString& askKind,
                               bool hasCanvasTargets, const QString& customPlaceholder,
                               const QVariantList& options) {
    QVariantMap card{{QStringLiteral("role"), QStringLiteral("assistant")},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("body"), body},
                     {QStringLiteral("isAskCard"), true},
                     {QStringLiteral("askKind"), askKind},
                     {QStringLiteral("hasCanvasTargets"), hasCanvasTargets},
                     {QStringLiteral("multiSelect"), false},
                     {QStringLiteral("allowCustomInput"), true},
                     {QStringLiteral("customPlaceholder"), customPlaceholder},
                     {QStringLiteral("options"), options}};
    // Merged last, so these values replace any equal keys already in the card; canSolidify comes
    // only from here.
    card.insert(unansweredAskState());
    return card;
}

QString defaultOptionBadge(int position) {
    static const std::array<QString, 5> badges{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                               QStringLiteral("D"), QStringLiteral("E")};
    // The remainder of a negative number is negative in C++, so 5 is added before the second
    // remainder: 7 gives index 2, "C", and -1 gives index 4, "E".
    return badges[static_cast<std::size_t>(((position % 5) + 5) % 5)];
}

QString defaultOptionAccent(int position) {
    static const std::array<QString, 5> accents{QStringLiteral("#2563EB"), QStringLiteral("#E11D48"),
                                                QStringLiteral("#0D9488"), QStringLiteral("#D97706"),
                                                QStringLiteral("#7C3AED")};
    // Uses the same index arithmetic as defaultOptionBadge, so a badge and its accent stay paired:
    // "C" goes with "#0D9488".
    return accents[static_cast<std::size_t>(((position % 5) + 5) % 5)];
}

} // namespace tesk::desktop
