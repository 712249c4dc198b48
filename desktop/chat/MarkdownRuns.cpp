// Places to wrap in long runs of the rendered text. Qt's layout looks for the end of the word on
// every line it breaks, so a run with no place to wrap (a hex dump, a key, a packed Base64
// without + or /) costs time in the square of its length: 200,000 such characters held the
// window for seconds. A zero-width space every kLongRunLength characters of such a run gives
// the layout a place to wrap that looks like nothing, and where the layout would have broken
// the run anyway; a copy takes them out again (withoutWrapPoints).

#include "chat/ChatMarkdown.h"
#include "chat/MarkdownBlocks.h"

using namespace Qt::StringLiterals;

namespace tesk::desktop {

namespace {

constexpr QChar kWrapPoint(0x200B);

// Characters after which the layout already may wrap: white space, and the scripts written
// without spaces, whose every character may end a line.
bool mayWrapAt(QChar c) {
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

// A tag that starts or ends a line of its own (the run before it ends there).
bool endsALine(QStringView tag) {
    static const QStringView kBlockTags[] = {u"br",    u"p",   u"div", u"td", u"th",        u"tr", u"li",
                                             u"table", u"pre", u"hr",  u"h1", u"h2",        u"h3", u"h4",
                                             u"h5",    u"h6",  u"ul",  u"ol", u"blockquote"};
    qsizetype from = 1;
    if (from < tag.size() && tag[from] == u'/') ++from;
    qsizetype to = from;
    while (to < tag.size() && tag[to].isLetterOrNumber())
        ++to;
    const QStringView name = tag.mid(from, to - from);
    for (QStringView t : kBlockTags)
        if (name.compare(t, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

void giveLongRunsWrapPoints(QString& html) {
    // Most messages have no run that long: they are returned as they are, uncopied.
    qsizetype run = 0;
    bool needed = false;
    for (qsizetype i = 0; i < html.size() && !needed; ++i) {
        const QChar c = html[i];
        if (c == u'<') {
            const qsizetype end = html.indexOf(u'>', i);
            if (end < 0) break;
            if (endsALine(QStringView(html).mid(i, end - i))) run = 0;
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
