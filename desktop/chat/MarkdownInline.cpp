/*
 * Renders inline Markdown (code spans, links, bare URLs, bold, italics, strikethrough) as HTML
 * with inline colours and escapes the remaining text. Both rendering entry points lead to
 * renderInlineInto, which builds one InlineScan per text. Its render loop picks a try method by
 * the current character, and a method that finds no element leaves that character to come out
 * literally. The inside of a link or emphasis goes back through renderInlineInto one level deeper,
 * up to kMaxDepth. Each scan keeps its own memo tables and backtick index, because their positions
 * count from the start of its own text.
 */
#include "chat/MarkdownInline.h"

#include <QStringView>

#include <algorithm>
#include <memory>
#include <vector>

namespace tesk::desktop {

namespace {

using namespace Qt::StringLiterals;

// Declared ahead of the class because the two call each other: InlineScan::nested calls this
// function, which builds the next InlineScan.
void renderInlineInto(QString& out, QStringView text, const RichTextPalette& palette, bool compact,
                      int depth);

// Depths 0 to 6 are scanned for markers; text that reaches depth 7 is escaped and written as it
// stands, which bounds the recursion.
constexpr int kMaxDepth = 7;
// Memo value for a position not searched yet. It must differ from -1, which records a search that
// found nothing, and from real positions, which start at 0.
constexpr qsizetype kUnknown = -2;

// The font names take single quotes because this goes inside a double-quoted style attribute.
const QString kMono = u"font-family:'Cascadia Mono','Consolas',monospace; "_s;

template <typename... Parts> void put(QString& out, const Parts&... parts) {
    (out.append(parts), ...);
}

bool isSpace(QChar c) {
    return c.isSpace();
}

// The underscore counts as a word character, so the second character of a failed "__" cannot open
// italics by itself. Letters outside ASCII do not count, so an underscore right after one may open
// emphasis.
bool isAsciiWord(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

// A backslash before a character not listed here stays visible, and that character is then read as
// usual.
bool isEscapable(QChar c) {
    switch (c.unicode()) {
    case '!':
    case '#':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '.':
    case '>':
    case '[':
    case '\\':
    case ']':
    case '_':
    case '`':
    case '{':
    case '|':
    case '}':
    case '~':
        return true;
    default:
        return false;
    }
}

// The double quote is replaced too because escaped text also ends up inside href attributes.
void appendEscaped(QString& out, QChar c) {
    switch (c.unicode()) {
    case '&':
        out += u"&amp;"_s;
        break;
    case '<':
        out += u"&lt;"_s;
        break;
    case '>':
        out += u"&gt;"_s;
        break;
    case '"':
        out += u"&quot;"_s;
        break;
    default:
        out += c;
    }
}

// Plain runs are copied whole; only the four special characters are replaced.
void appendEscaped(QString& out, QStringView text) {
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u != '&' && u != '<' && u != '>' && u != '"') continue;
        out += text.mid(from, i - from);
        appendEscaped(out, text[i]);
        from = i + 1;
    }
    out += text.mid(from);
}

// The backtick runs of one text, found once: maximal runs sorted by length for inline code,
// and a max-tree over run lengths for "the next run of at least r" that closing-marker scans
// skip, built only when such a scan meets a backtick.
class BacktickRuns {
public:
    explicit BacktickRuns(QStringView s) {
        // Runs are collected from left to right, so starts_ is ascending, as the binary searches
        // need. For "a``b`" starts_ is {1, 4}, lengths_ is {2, 1} and byLength_ is {(1,4), (2,1)}.
        for (qsizetype p = s.indexOf(u'`'); p >= 0 && p < s.size();) {
            qsizetype q = p;
            while (q < s.size() && s[q] == u'`')
                ++q;
            starts_.push_back(p);
            lengths_.push_back(q - p);
            p = s.indexOf(u'`', q);
        }
        for (size_t i = 0; i < starts_.size(); ++i)
            byLength_.emplace_back(lengths_[i], starts_[i]);
        std::sort(byLength_.begin(), byLength_.end());
    }

    // Start of the first maximal run of exactly k that begins at or after `from`, or -1.
    qsizetype exactRunFrom(qsizetype from, qsizetype k) const {
        // The pairs sort by length and then by start, so the lower bound of (k, from) is the
        // nearest fitting run if one exists. Otherwise it is a longer run or the end, which the
        // length check turns into -1.
        const auto pos = std::lower_bound(byLength_.begin(), byLength_.end(), std::make_pair(k, from));
        return pos != byLength_.end() && pos->first == k ? pos->second : -1;
    }

    // First position at or after `from` (not inside a run) where r backticks stand in a row.
    qsizetype atLeastFrom(qsizetype from, qsizetype r) {
        // Index of the first run starting at or after `from`. A position inside a run would skip
        // the rest of that run, hence the precondition above.
        const size_t i =
            static_cast<size_t>(std::lower_bound(starts_.begin(), starts_.end(), from) - starts_.begin());
        if (i >= starts_.size()) return -1;
        if (tree_.empty()) buildTree();
        const size_t found = leftmostAtLeast(1, 0, size_, i, r);
        return found == npos ? -1 : starts_[found];
    }

    // First backtick at or after `from`, or -1.
    qsizetype nextTick(qsizetype from) const {
        const auto pos = std::lower_bound(starts_.begin(), starts_.end(), from);
        // `from` may fall inside a run: then it is a backtick itself.
        if (pos != starts_.begin()) {
            const size_t prev = static_cast<size_t>(pos - starts_.begin()) - 1;
            if (starts_[prev] + lengths_[prev] > from) return from;
        }
        return pos == starts_.end() ? -1 : *pos;
    }

private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // Leaves start at index size_, a power of two, and node i holds the larger of its children 2i
    // and 2i + 1, with the root at 1. Three runs give size_ 4, leaves 4 to 7, and leaf 7 stays 0,
    // so it never matches a search for one or more backticks.
    void buildTree() {
        size_ = 1;
        while (size_ < starts_.size())
            size_ <<= 1;
        tree_.assign(2 * size_, 0);
        for (size_t i = 0; i < lengths_.size(); ++i)
            tree_[size_ + i] = lengths_[i];
        for (size_t i = size_ - 1; i >= 1; --i)
            tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
    }

    // The node covers runs lo up to but not including hi. Subtrees wholly before `from` or with
    // too small a maximum are dropped, and the left half is tried first so that the earliest run
    // wins.
    size_t leftmostAtLeast(size_t node, size_t lo, size_t hi, size_t from, qsizetype r) const {
        if (hi <= from || tree_[node] < r) return npos;
        if (hi - lo == 1) return lo < lengths_.size() ? lo : npos;
        const size_t mid = (lo + hi) / 2;
        const size_t left = leftmostAtLeast(2 * node, lo, mid, from, r);
        return left != npos ? left : leftmostAtLeast(2 * node + 1, mid, hi, from, r);
    }

    std::vector<qsizetype> starts_, lengths_;
    std::vector<std::pair<qsizetype, qsizetype>> byLength_;
    std::vector<qsizetype> tree_;
    size_t size_ = 1;
};

// One call's scanner: the text, its backtick runs, and what each closing search found, so
// that an unmatched opener is looked for once instead of once per later opener.
class InlineScan {
public:
    // The text and the palette are referenced, not copied, so both must outlive the scan.
    InlineScan(QStringView s, const RichTextPalette& pal, bool compact, int depth)
        : s_(s), n_(s.size()), pal_(pal), compact_(compact), depth_(depth) {}

    void render(QString& out);

private:
    // The values index closers_ and the table in markerText, so all three must keep the same
    // order; MarkerCount must stay last because it sizes the array.
    enum Marker { Star1, Star2, Star3, Under1, Under2, Tilde2, MarkerCount };

    // Built on first use, so a text without backticks never pays for the index.
    BacktickRuns& runs() {
        if (!runs_) runs_ = std::make_unique<BacktickRuns>(s_);
        return *runs_;
    }

    // A one-character marker must stand alone, so "*" does not match inside "**". Longer markers
    // have no such test: "**" does match at the start of "***".
    bool markerAt(qsizetype p, QStringView marker) const {
        if (p + marker.size() > n_ || s_.mid(p, marker.size()) != marker) return false;
        if (marker.size() == 1) {
            if (p > 0 && s_[p - 1] == marker[0]) return false;
            if (p + 1 < n_ && s_[p + 1] == marker[0]) return false;
        }
        return true;
    }

    // The step the closing scan takes at p when p does not close.
    qsizetype stepFrom(qsizetype p) {
        // An escaped character can neither close a marker nor open code, so both characters are
        // passed over.
        if (s_[p] == QLatin1Char('\\') && p + 1 < n_) return p + 2;
        if (s_[p] == QLatin1Char('`')) {
            qsizetype r = 0;
            while (p + r < n_ && s_[p + r] == QLatin1Char('`'))
                ++r;
            // Jumps past the next r backticks so that markers inside code do not close anything.
            // Without such a run only the opening backticks are passed. For "`*`" at 0, r is 1,
            // the next run is at 2, and the scan goes on at 3.
            const qsizetype q = runs().atLeastFrom(p + r, r);
            return q >= 0 ? q + r : p + r;
        }
        return p + 1;
    }

    qsizetype findClosing(Marker kind, qsizetype start);

    void nested(QString& out, QStringView inner) const {
        renderInlineInto(out, inner, pal_, compact_, depth_ + 1);
    }
    void nested(QString& out, qsizetype from, qsizetype length) const { nested(out, s_.mid(from, length)); }

    qsizetype bracketCloser(qsizetype open, QChar opening, QChar closing, bool skipCode,
                            std::vector<qsizetype>& memo);

    bool tryCode(QString& out, qsizetype& i);
    bool tryLink(QString& out, qsizetype& i);
    bool tryBareUrl(QString& out, qsizetype& i);
    bool tryStar(QString& out, qsizetype& i);
    bool tryUnderscore(QString& out, qsizetype& i);
    bool tryTilde(QString& out, qsizetype& i);

    QStringView s_;
    qsizetype n_;
    const RichTextPalette& pal_;
    bool compact_;
    int depth_;
    std::unique_ptr<BacktickRuns> runs_;
    // One table per marker kind, indexed by text position: where a search standing there ends, -1
    // for nowhere, or kUnknown. Each is allocated at the first search for its kind.
    std::vector<qsizetype> closers_[MarkerCount];
    // Bracket memos, indexed by the position of the opening bracket. Square and round ones stay
    // apart because their searches treat backticks differently.
    std::vector<qsizetype> squareMemo_, roundMemo_;
    // Scratch list for findClosing, kept as a member so that its storage is reused between
    // searches.
    std::vector<qsizetype> path_;
};

QStringView markerText(int kind) {
    // Static strings, because the returned view points into them and must stay valid after the
    // call.
    static const QString kTexts[] = {QStringLiteral("*"), QStringLiteral("**"), QStringLiteral("***"),
                                     QStringLiteral("_"), QStringLiteral("__"), QStringLiteral("~~")};
    return kTexts[kind];
}

qsizetype InlineScan::findClosing(Marker kind, qsizetype start) {
    const QStringView marker = markerText(kind);
    const qsizetype m = marker.size();
    // Searches for the same marker share their answers. The space test alone depends on the
    // start (the start itself never closes), so the start is stepped over first; after that
    // every position answers the same for every search that reaches it.
    const bool spaceTest = kind == Star1 || kind == Under1 || kind == Under2 || kind == Tilde2;
    std::vector<qsizetype>& memo = closers_[kind];
    if (memo.empty()) memo.assign(static_cast<size_t>(n_ + 1), kUnknown);
    qsizetype p = start;
    // Stepping over the start also means that a closer found with the space test has at least one
    // character before it, and that s_[p - 1] below is in range.
    if (spaceTest) {
        if (p + m > n_) return -1;
        p = stepFrom(p);
    }
    std::vector<qsizetype>& path = path_;
    path.clear();
    qsizetype result = -1;
    while (p + m <= n_) {
        // An earlier search has been here, so its answer, including -1, holds for the whole path
        // walked so far.
        if (memo[static_cast<size_t>(p)] != kUnknown) {
            result = memo[static_cast<size_t>(p)];
            break;
        }
        path.push_back(p);
        // With the space test, a marker after a space does not close. In "*a *b*" the search from
        // 1 rejects the star at 3 and returns 5.
        if (s_[p] != QLatin1Char('\\') && s_[p] != QLatin1Char('`') && markerAt(p, marker) &&
            (!spaceTest || !isSpace(s_[p - 1]))) {
            result = p;
            break;
        }
        p = stepFrom(p);
    }
    // Every position walked leads to the same result. Storing it for all of them keeps the
    // searches for one marker linear over the text as a whole.
    for (qsizetype v : path)
        memo[static_cast<size_t>(v)] = result;
    return result;
}

// The index of the closing bracket for the opening one at `open`, or -1; nested brackets are
// matched once and reused by every enclosing search.
qsizetype InlineScan::bracketCloser(qsizetype open, QChar opening, QChar closing, bool skipCode,
                                    std::vector<qsizetype>& memo) {
    if (memo.empty()) memo.assign(static_cast<size_t>(n_ + 1), kUnknown);
    if (memo[static_cast<size_t>(open)] != kUnknown) return memo[static_cast<size_t>(open)];
    // Stack of openers still waiting for a closer, with `open` at the bottom until it is matched.
    // When the text runs out, none of them can close, so failAll marks them all -1.
    std::vector<qsizetype> pending{open};
    const auto failAll = [&] {
        for (qsizetype v : pending)
            memo[static_cast<size_t>(v)] = -1;
        return memo[static_cast<size_t>(open)];
    };
    qsizetype q = open + 1;
    while (true) {
        if (q >= n_) return failAll();
        const QChar c = s_[q];
        if (c == QLatin1Char('\\')) {
            if (q + 1 >= n_) return failAll();
            q += 2;
        } else if (skipCode && c == QLatin1Char('`')) {
            // A backtick pairs with the next one whatever the run lengths, so a bracket in between
            // is ignored: in "[a `]` b]" the closer of 0 is 8, not 4. A lone backtick counts as an
            // ordinary character.
            const qsizetype next = runs().nextTick(q + 1);
            q = next >= 0 ? next + 1 : q + 1;
        } else if (c == opening) {
            const qsizetype known = memo[static_cast<size_t>(q)];
            // An inner opener without a closer consumes the rest of the text, so the outer ones
            // cannot close either.
            if (known == -1) return failAll();
            if (known >= 0) {
                q = known + 1;
            } else {
                pending.push_back(q);
                ++q;
            }
        } else if (c == closing) {
            // The closer belongs to the innermost open bracket. In "(a(b)c)" this stores 4 for the
            // opener at 2, then 6 for the one at 0.
            memo[static_cast<size_t>(pending.back())] = q;
            pending.pop_back();
            if (pending.empty()) return q;
            ++q;
        } else {
            ++q;
        }
    }
}

// Always consumes something and returns true. A run of k backticks closes at the next run of
// exactly k; without one the whole run is written literally, so that its tail is not tried as a
// shorter opener.
bool InlineScan::tryCode(QString& out, qsizetype& i) {
    qsizetype k = 0;
    while (i + k < n_ && s_[i + k] == QLatin1Char('`'))
        ++k;
    const qsizetype from = i + k;
    const qsizetype close = runs().exactRunFrom(from, k);
    if (close < 0) {
        out += s_.mid(i, k);
        i = from;
        return true;
    }
    QStringView code = s_.mid(from, close - from);
    // One space is taken off each end, which lets code begin or end with a backtick, as in "`` `a`
    // ``". Code made up of spaces alone is kept whole.
    if (code.size() > 1 && code.front() == QLatin1Char(' ') && code.back() == QLatin1Char(' ') &&
        !code.trimmed().isEmpty())
        code = code.mid(1, code.size() - 2);
    // The code is escaped but not scanned further, so markers and backslashes in it stay visible.
    // The non-breaking spaces widen the coloured background on both sides.
    put(out, u"<span style=\""_s, kMono, u"font-size:"_s, compact_ ? u"10"_s : u"11"_s,
        u"px; background-color:"_s, pal_.codeSpanBg, u"; color:"_s, pal_.codeSpanText, u";\">&nbsp;"_s);
    appendEscaped(out, code);
    out += u"&nbsp;</span>"_s;
    i = close + k;
    return true;
}

bool InlineScan::tryLink(QString& out, qsizetype& i) {
    if (i + 1 >= n_) return false;
    const qsizetype close = bracketCloser(i, QLatin1Char('['), QLatin1Char(']'), true, squareMemo_);
    // The round bracket must follow the square one directly, with at least one character after it.
    if (close < 0 || close + 2 >= n_ || s_[close + 1] != QLatin1Char('(')) return false;
    const qsizetype paren = bracketCloser(close + 1, QLatin1Char('('), QLatin1Char(')'), false, roundMemo_);
    if (paren < 0) return false;
    QString target = s_.mid(close + 2, paren - close - 2).trimmed().toString();
    for (qsizetype k = 0; k < target.size(); ++k)
        if (isSpace(target[k])) {
            target.truncate(k);
            break;
        }
    // Nothing has been written yet, so a refused target leaves the source text visible, starting
    // with a literal "[".
    if (!isAllowedLinkUrl(target)) return false;
    out += u"<a href=\""_s;
    appendEscaped(out, target);
    put(out, u"\" style=\"color:"_s, pal_.linkColor, u"; text-decoration:underline;\">"_s);
    nested(out, i + 1, close - i - 1);
    out += u"</a>"_s;
    i = paren + 1;
    return true;
}

bool InlineScan::tryBareUrl(QString& out, qsizetype& i) {
    const QStringView rest = s_.mid(i);
    if (!rest.startsWith(QLatin1String("https://")) && !rest.startsWith(QLatin1String("http://")))
        return false;
    if (i > 0 && isAsciiWord(s_[i - 1])) return false;
    qsizetype end = i;
    while (end < n_) {
        const QChar c = s_[end];
        // Characters above U+2FFF, which include CJK ideographs and surrogate halves, end the
        // address, so such text may follow it without a space.
        if (isSpace(c) || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"') ||
            c.unicode() > 0x2FFF)
            break;
        ++end;
    }
    static const QString kTrailing = QStringLiteral("!),.:;?]");
    while (end > i && kTrailing.contains(s_[end - 1]))
        --end;
    if (end - i <= 8) return false;
    QString address;
    appendEscaped(address, s_.mid(i, end - i));
    put(out, u"<a href=\""_s, address, u"\" style=\"color:"_s, pal_.linkColor,
        u"; text-decoration:underline;\">"_s, address, u"</a>"_s);
    i = end;
    return true;
}

// Tries the longest marker first: three stars, then two, then one. A failed triple may still match
// as a double whose content begins with a star.
bool InlineScan::tryStar(QString& out, qsizetype& i) {
    if (i + 2 < n_ && s_[i + 1] == QLatin1Char('*')) {
        if (s_[i + 2] == QLatin1Char('*') && i + 3 < n_ && !isSpace(s_[i + 3])) {
            const qsizetype c = findClosing(Star3, i + 3);
            if (c > i + 3) {
                // The double and triple searches accept a closer after a space, so the content is
                // trimmed here: "**a **" gives a bold "a". If nothing is left, the marker does not
                // count.
                const QStringView inner = s_.mid(i + 3, c - i - 3).trimmed();
                if (!inner.isEmpty()) {
                    put(out, u"<b style=\"color:"_s, pal_.strongColor, u";\"><i>"_s);
                    nested(out, inner);
                    out += u"</i></b>"_s;
                    i = c + 3;
                    return true;
                }
            }
        }
        if (!isSpace(s_[i + 2])) {
            const qsizetype c = findClosing(Star2, i + 2);
            if (c > i + 2) {
                const QStringView inner = s_.mid(i + 2, c - i - 2).trimmed();
                if (!inner.isEmpty()) {
                    put(out, u"<b style=\"color:"_s, pal_.strongColor, u";\">"_s);
                    nested(out, inner);
                    out += u"</b>"_s;
                    i = c + 2;
                    return true;
                }
            }
        }
        // The single star is not tried at this position. Render writes one star and comes back at
        // the second, so "**a*" becomes a literal star and an italic "a".
        return false;
    }
    if (i + 1 < n_ && s_[i + 1] != QLatin1Char('*') && !isSpace(s_[i + 1])) {
        const qsizetype c = findClosing(Star1, i + 1);
        if (c >= 0) {
            out += u"<i>"_s;
            nested(out, i + 1, c - i - 1);
            out += u"</i>"_s;
            i = c + 1;
            return true;
        }
    }
    return false;
}

// Underscores inside words stay literal: the opener may not follow an ASCII word character and the
// closer may not precede one, which keeps names like a_b_c intact.
bool InlineScan::tryUnderscore(QString& out, qsizetype& i) {
    if (i > 0 && isAsciiWord(s_[i - 1])) return false;
    if (i + 1 < n_ && s_[i + 1] == QLatin1Char('_')) {
        if (i + 2 >= n_ || isSpace(s_[i + 2])) return false;
        const qsizetype c = findClosing(Under2, i + 2);
        if (c <= i + 2 || (c + 2 < n_ && isAsciiWord(s_[c + 2]))) return false;
        put(out, u"<b style=\"color:"_s, pal_.strongColor, u";\">"_s);
        nested(out, i + 2, c - i - 2);
        out += u"</b>"_s;
        i = c + 2;
        return true;
    }
    if (i + 1 >= n_ || isSpace(s_[i + 1])) return false;
    const qsizetype c = findClosing(Under1, i + 1);
    // Only the nearest closer is considered. In "_a_b_" it is at 2 with a "b" after it, so the
    // attempt fails although another underscore follows, and the whole text stays literal.
    if (c < 0 || (c + 1 < n_ && isAsciiWord(s_[c + 1]))) return false;
    out += u"<i>"_s;
    nested(out, i + 1, c - i - 1);
    out += u"</i>"_s;
    i = c + 1;
    return true;
}

// A single tilde has no meaning here. The test on c covers both a missing closer and empty
// content.
bool InlineScan::tryTilde(QString& out, qsizetype& i) {
    if (i + 2 >= n_ || s_[i + 1] != QLatin1Char('~') || isSpace(s_[i + 2])) return false;
    const qsizetype c = findClosing(Tilde2, i + 2);
    if (c <= i + 2) return false;
    put(out, u"<s style=\"color:"_s, pal_.mutedColor, u";\">"_s);
    nested(out, i + 2, c - i - 2);
    out += u"</s>"_s;
    i = c + 2;
    return true;
}

// A try method that returns true has written its output and moved i past the element; one that
// returns false must have touched neither.
void InlineScan::render(QString& out) {
    qsizetype i = 0;
    while (i < n_) {
        const QChar c = s_[i];
        bool matched = false;
        switch (c.unicode()) {
        case '\\':
            if (i + 1 < n_ && isEscapable(s_[i + 1])) {
                appendEscaped(out, s_[i + 1]);
                i += 2;
                matched = true;
            }
            break;
        case '`':
            matched = tryCode(out, i);
            break;
        case '[':
            matched = tryLink(out, i);
            break;
        case 'h':
            matched = tryBareUrl(out, i);
            break;
        case '*':
            matched = tryStar(out, i);
            break;
        case '_':
            matched = tryUnderscore(out, i);
            break;
        case '~':
            matched = tryTilde(out, i);
            break;
        default:
            break;
        }
        // Consuming exactly one character lets the next one open an element and makes sure the
        // loop ends.
        if (!matched) {
            appendEscaped(out, c);
            ++i;
        }
    }
}

} // namespace

// The colours are given by position, so they must stay in the order RichTextPalette expects. The
// object is built on the first call and the reference stays valid until the program exits, so
// scans can hold it.
const RichTextPalette& chatPalette() {
    static const RichTextPalette kPalette{
        QStringLiteral("#272E3B"), QStringLiteral("#111827"), QStringLiteral("#6B7280"),
        QStringLiteral("#2563EB"), QStringLiteral("#F3F4F6"), QStringLiteral("#111827"),
        QStringLiteral("#F7F8FA"), QStringLiteral("#F0F2F5"), QStringLiteral("#ECEEF2"),
        QStringLiteral("#1F2937"), QStringLiteral("#ECEEF2"), QStringLiteral("#F7F8FA"),
        QStringLiteral("#111827"), QStringLiteral("#FAFBFD"), QStringLiteral("#D1D5DB"),
        QStringLiteral("#F8F9FA"), QStringLiteral("#4B5563"), QStringLiteral("#ECEEF2"),
        QStringLiteral("#16A34A"), QStringLiteral("#9CA3AF")};
    return kPalette;
}

// Red tones in the same positional order as chatPalette.
const RichTextPalette& errorPalette() {
    static const RichTextPalette kPalette{
        QStringLiteral("#B91C1C"), QStringLiteral("#991B1B"), QStringLiteral("#DC2626"),
        QStringLiteral("#B91C1C"), QStringLiteral("#FEE2E2"), QStringLiteral("#991B1B"),
        QStringLiteral("#FEF2F2"), QStringLiteral("#FEE2E2"), QStringLiteral("#FECACA"),
        QStringLiteral("#7F1D1D"), QStringLiteral("#FECACA"), QStringLiteral("#FEE2E2"),
        QStringLiteral("#7F1D1D"), QStringLiteral("#FFF5F5"), QStringLiteral("#F87171"),
        QStringLiteral("#FEF2F2"), QStringLiteral("#991B1B"), QStringLiteral("#FECACA"),
        QStringLiteral("#991B1B"), QStringLiteral("#DC2626")};
    return kPalette;
}

QString escapeHtml(const QString& text) {
    QString out;
    // The extra 16 leaves room for a few replacements; the string still grows if there are more.
    out.reserve(text.size() + 16);
    appendEscaped(out, QStringView(text));
    return out;
}

// Works as an allowlist on the prefix alone, ignoring case and outer whitespace. Relative
// addresses, an empty target and other schemes are refused.
bool isAllowedLinkUrl(const QString& target) {
    const QString t = target.trimmed().toLower();
    return t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://")) ||
           t.startsWith(QLatin1String("mailto:"));
}

// Follows the same closing rules as InlineScan::findClosing but keeps no memo, so each call scans
// afresh. Keep the two in step. For "a `*` b*" with marker "*", start 0 and the space test, it
// skips the code and returns 7.
qsizetype findClosingMarker(const QString& text, qsizetype start, const QString& marker, bool spaceTest) {
    const qsizetype n = text.size(), m = marker.size();
    qsizetype p = start;
    while (p + m <= n) {
        if (text[p] == QLatin1Char('\\') && p + 1 < n) {
            p += 2;
            continue;
        }
        if (text[p] == QLatin1Char('`')) {
            qsizetype r = 0;
            while (p + r < n && text[p + r] == QLatin1Char('`'))
                ++r;
            const qsizetype q = text.indexOf(QString(r, QLatin1Char('`')), p + r);
            p = q >= 0 ? q + r : p + r;
            continue;
        }
        if (QStringView(text).mid(p, m) == marker) {
            bool single = true;
            if (m == 1) {
                if (p > 0 && text[p - 1] == marker[0]) single = false;
                if (p + 1 < n && text[p + 1] == marker[0]) single = false;
            }
            // Under the space test the start itself never closes, so empty content is ruled out.
            if (single && (!spaceTest || (p > start && !text[p - 1].isSpace()))) return p;
        }
        ++p;
    }
    return -1;
}

// A caller may pass a depth above 0 to leave fewer levels of nesting.
QString renderMarkdownInline(const QString& text, const RichTextPalette& palette, bool compact, int depth) {
    QString out;
    out.reserve(2 * text.size());
    renderInlineInto(out, text, palette, compact, depth);
    return out;
}

namespace {

void renderInlineInto(QString& out, QStringView text, const RichTextPalette& palette, bool compact,
                      int depth) {
    if (text.isEmpty()) return;
    // Markers at this level appear as typed, but the text is still escaped, so it cannot introduce
    // tags.
    if (depth >= kMaxDepth) {
        appendEscaped(out, text);
        return;
    }
    InlineScan(text, palette, compact, depth).render(out);
}

} // namespace

// Writes straight into the caller's string, which spares the temporary that renderMarkdownInline
// returns.
void appendMarkdownInline(QString& out, QStringView text, const RichTextPalette& palette, bool compact) {
    renderInlineInto(out, text, palette, compact, 0);
}

// Gives other files the escaping used here, without an intermediate string.
void appendEscapedHtml(QString& out, QStringView text) {
    appendEscaped(out, text);
}

} // namespace tesk::desktop
