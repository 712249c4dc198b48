// Places to wrap in long runs of the rendered text. Qt's layout looks for the end of the word on
// every line it breaks, so a run with no place to wrap (a hex dump, a key, a packed Base64
// without + or /) costs time in the square of its length: 200,000 such characters held the
// window for seconds. A zero-width space every kLongRunLength characters of such a run gives
// the layout a place to wrap that looks like nothing, and where the layout would have broken
// the run anyway; a copy takes them out again (withoutWrapPoints).

#include "chat/ChatMarkdown.h"
#include "chat/MarkdownBlocks.h"

#include <string_view>

using namespace Qt::StringLiterals;

namespace tesk::desktop {

namespace {

constexpr QChar kWrapPoint(0x200B);

// Characters after which the layout already may wrap: white space, and the scripts written
// without spaces, whose every character may end a line.
bool mayWrapAt(QChar c) {
    // The rendered HTML is mostly ASCII and Chinese: both are told apart without the Unicode
    // tables, which this scan would otherwise read for every character of every reply.
    const char16_t u = c.unicode();
    if (u < 0x80) return u == u' ' || (u >= 0x09 && u <= 0x0D);
    if (u >= 0x4E00 && u <= 0x9FFF) return true;
    if (c.isSpace() || c == kWrapPoint) return true;
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
        return true;
    default:
        return false;
    }
}

// A tag that starts or ends a line of its own (the run before it ends there). Called for most
// tags of a reply, so the name is lowered into a few bytes and compared there.
bool endsALine(QStringView tag) {
    static constexpr std::string_view kBlockTags[] = {"br",    "p",   "div", "td", "th",        "tr", "li",
                                                      "table", "pre", "hr",  "h1", "h2",        "h3", "h4",
                                                      "h5",    "h6",  "ul",  "ol", "blockquote"};
    qsizetype from = 1;
    if (from < tag.size() && tag[from] == u'/') ++from;
    char name[12];
    std::size_t length = 0;
    for (qsizetype k = from; k < tag.size(); ++k) {
        const char16_t u = tag[k].unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!letter) break;
        if (length == sizeof name) return false; // longer than any of them
        name[length++] = char(u | 0x20);         // lower case; digits keep theirs
    }
    const std::string_view lowered(name, length);
    for (std::string_view t : kBlockTags)
        if (lowered == t) return true;
    return false;
}

// Whether the Markdown holds a stretch of nearly kLongRunLength characters without white space
// or a Chinese character. The rendered text is the source's characters less its markup, and
// white space becomes white space or a line of its own; only a list item's marker ("12." and
// a no-break space) joins the word after it. A source without such a stretch renders without
// a run that long, and the look at the far longer HTML is skipped.
bool hasLongStretch(QStringView markdown) {
    constexpr qsizetype kMarkerSlack = 16;
    qsizetype run = 0;
    for (const QChar c : markdown) {
        const char16_t u = c.unicode();
        const bool resets = u == u' ' || u == u'\n' || u == u'\t' || (u >= 0x4E00 && u <= 0x9FFF);
        run = resets ? 0 : run + 1;
        if (run > kLongRunLength - kMarkerSlack) return true;
    }
    return false;
}

} // namespace

void giveLongRunsWrapPoints(QString& html, QStringView markdown) {
    if (!hasLongStretch(markdown)) return;
    // Most messages have no run that long: they are returned as they are, uncopied. The look
    // goes through a view, as indexing the string itself would check for sharing at every
    // character of a reply that can be megabytes long.
    const QStringView text(html);
    qsizetype run = 0;
    bool needed = false;
    for (qsizetype i = 0; i < text.size() && !needed; ++i) {
        const QChar c = text[i];
        if (c == u'<') {
            const qsizetype end = text.indexOf(u'>', i);
            if (end < 0) break;
            // Only a run under way needs to know whether the tag ends its line.
            if (run > 0 && endsALine(text.mid(i, end - i))) run = 0;
            i = end;
            continue;
        }
        run = mayWrapAt(c) ? 0 : run + 1;
        needed = run > kLongRunLength;
    }
    if (!needed) return;

    QString out;
    out.reserve(html.size() + html.size() / kLongRunLength + 1);
    run = 0;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        if (c == u'<') {
            qsizetype end = html.indexOf(u'>', i);
            if (end < 0) end = html.size() - 1;
            const QStringView tag = QStringView(html).mid(i, end - i + 1);
            if (endsALine(tag)) run = 0;
            out += tag;
            i = end;
            continue;
        }
        // An entity is one character of the text, and is never cut.
        qsizetype last = i;
        if (c == u'&') {
            const qsizetype semi = html.indexOf(u';', i);
            if (semi > i && semi - i <= 10) last = semi;
        }
        if (mayWrapAt(c)) {
            run = 0;
        } else {
            // Never between the halves of a surrogate pair or before a combining mark.
            if (run >= kLongRunLength && !c.isLowSurrogate() && !c.isMark()) {
                out += kWrapPoint;
                run = 0;
            }
            ++run;
        }
        out += QStringView(html).mid(i, last - i + 1);
        i = last;
    }
    html = std::move(out);
}

QString withoutWrapPoints(const QString& shownText) {
    if (!shownText.contains(kWrapPoint)) return shownText;
    QString out = shownText;
    out.remove(kWrapPoint);
    return out;
}

} // namespace tesk::desktop
