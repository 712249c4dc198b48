#include "jsx/JsxDialogFields.h"

#include <algorithm>
#include <vector>

namespace tesk::desktop {

const char* const kDialogFieldPattern =
    R"RX((?:statictext[^;\n]{0,100}["']([^"'\n]{1,24})["'][\s\S]{0,160})?add\s*\(\s*["']edittext["']\s*,\s*[^,\)]+\s*(?:,\s*["']?([^"'\),\n]{0,32})["']?)?\s*\))RX";

namespace {

// The expression's pieces, written out. It is matched by code points (a surrogate pair is one
// character, as the engine counts in UTF mode); \s is ASCII white space and letters compare
// without case, where the engine's Unicode folding also lets U+017F stand for s.
bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == 0x0B || c == '\f' || c == '\r';
}
bool isQuote(char32_t c) {
    return c == '"' || c == '\'';
}

struct Text {
    std::vector<char32_t> cp;
    // The offset of each code point, plus the length at the end; empty when the text has no
    // surrogate pair, where every code point is one unit and its offset is its place.
    std::vector<int> utf16;
    int n = 0;
    char32_t at(int i) const { return i < n ? cp[i] : 0; }
    bool has(int i) const { return i < n; }
    int offset(int i) const { return utf16.empty() ? i : utf16[std::size_t(i)]; }
};

bool wordAt(const Text& t, int i, const char* lower) {
    for (int k = 0; lower[k]; ++k, ++i) {
        if (!t.has(i)) return false;
        char32_t c = t.cp[i];
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c == 0x17F) c = 's';
        if (c != static_cast<char32_t>(lower[k])) return false;
    }
    return true;
}

// The places of the characters of one kind, in order: far fewer than the places of the text.
struct Places {
    std::vector<int> at;
    int end = 0; // the length of the text, the answer when none follows
    // The first place at or after i that holds one.
    int firstFrom(int i) const {
        const auto it = std::lower_bound(at.begin(), at.end(), i);
        return it == at.end() ? end : *it;
    }
};

// The tail of the expression from `add` on, matched at one place.
struct Tail {
    bool ok = false;
    int end = 0;
    int g2Start = -1; // -1: group 2 unset
    int g2End = -1;
};

} // namespace

struct DialogFieldScanner::Impl {
    QString source;
    Text t;
    // For every place i, the first place at or after i that is not white space: asked for over
    // and over at the same places, so it is a table.
    std::vector<int> nextNonSpace;
    // The commas and closing parentheses; the ';' and line feeds; the quotes and line feeds.
    Places commaParen, semiOrLf, quoteOrLf;
    // The places where a tail matches, in order, and those tails. Only they are kept: a table
    // over every place of a large file cost more to fill and release than the scan itself.
    std::vector<int> tailPlaces;
    std::vector<Tail> tails;
    std::size_t nextTail = 0; // the first of tailPlaces at or after the cursor
    int cursor = 0;

    explicit Impl(const QString& text) : source(text) {
        const int len = int(text.size());
        t.cp.reserve(len);
        for (int i = 0; i < len;) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < len && text.at(i + 1).isLowSurrogate()) {
                if (t.utf16.empty()) { // the first pair: the places before it are their own offsets
                    t.utf16.reserve(len + 1);
                    for (int k = 0; k < i; ++k)
                        t.utf16.push_back(k);
                }
                t.utf16.push_back(i);
                t.cp.push_back(QChar::surrogateToUcs4(c, text.at(i + 1)));
                i += 2;
            } else {
                if (!t.utf16.empty()) t.utf16.push_back(i);
                t.cp.push_back(c.unicode());
                i += 1;
            }
        }
        t.n = int(t.cp.size());
        if (!t.utf16.empty()) t.utf16.push_back(len);
        const int n = t.n;
        nextNonSpace.assign(n + 1, n);
        for (int i = n - 1; i >= 0; --i)
            nextNonSpace[i] = isSpace(t.cp[i]) ? nextNonSpace[i + 1] : i;
        commaParen.end = semiOrLf.end = quoteOrLf.end = n;
        for (int i = 0; i < n; ++i) {
            const char32_t c = t.cp[i];
            if (c == ',' || c == ')') commaParen.at.push_back(i);
            if (c == ';' || c == '\n') semiOrLf.at.push_back(i);
            if (isQuote(c) || c == '\n') quoteOrLf.at.push_back(i);
        }
        for (int i = 0; i < n; ++i) {
            if (t.cp[i] != 'a' && t.cp[i] != 'A') continue;
            const Tail tail = matchTail(i);
            if (!tail.ok) continue;
            tailPlaces.push_back(i);
            tails.push_back(tail);
        }
    }

    // The last place at or before i where a tail matches, or -1.
    int lastTailAt(int i) const {
        const auto after = std::upper_bound(tailPlaces.begin(), tailPlaces.end(), i);
        return after == tailPlaces.begin() ? -1 : *(after - 1);
    }
    const Tail& tailMatchedAt(int place) const {
        const auto it = std::lower_bound(tailPlaces.begin(), tailPlaces.end(), place);
        return tails[std::size_t(it - tailPlaces.begin())];
    }

    bool closesAfterSpace(int i) const { return t.at(nextNonSpace[i]) == ')'; }

    // The part of the expression from the word "add" to its closing parenthesis.
    Tail matchTail(int c) const {
        Tail r;
        if (!wordAt(t, c, "add")) return r;
        int p = nextNonSpace[c + 3];
        if (t.at(p) != '(') return r;
        p = nextNonSpace[p + 1];
        if (!t.has(p) || !isQuote(t.cp[p])) return r;
        if (!wordAt(t, p + 1, "edittext")) return r;
        p += 9;
        if (!t.has(p) || !isQuote(t.cp[p])) return r;
        p = nextNonSpace[p + 1];
        if (t.at(p) != ',') return r;
        // "\s*[^,\)]+" covers everything up to the next comma or parenthesis, which must come
        // after at least one character; every way of splitting that run between its parts
        // leaves the rest of the expression at the same place, so only that place matters.
        const int x = p + 1;
        const int e = commaParen.firstFrom(x);
        if (e <= x || !t.has(e)) return r;
        if (t.cp[e] == ')') { // the optional group needs a comma; without it, ")" ends the match
            r.ok = true;
            r.end = e + 1;
            return r;
        }
        // The optional group at the comma, in the engine's order: the white space after the
        // comma from longest to shortest, an opening quote taken before left, group 2 from
        // longest to shortest, a closing quote taken before left, then "\s*\)". Positions
        // more than 33 before the end of the white space leave group 2 inside it, and those
        // fail once the longest has failed, so they are not tried.
        const int spaceEnd = nextNonSpace[e + 1];
        const int w = spaceEnd - (e + 1);
        for (int j = w; j >= 0 && j >= w - 33; --j) {
            const int y = e + 1 + j;
            int starts[2];
            int nStarts = 0;
            if (t.has(y) && isQuote(t.cp[y])) starts[nStarts++] = y + 1;
            starts[nStarts++] = y;
            for (int si = 0; si < nStarts; ++si) {
                const int s = starts[si];
                // Group 2 runs to the first quote, comma, ')' or line feed, at most 32
                // characters. The engine tries it from longest to shortest, but a shorter one
                // cannot succeed where the longest failed: it ends before a character that is
                // none of those, so no quote stands there, and what follows it is either that
                // character (no ')') or only white space up to where the longest ended, which
                // closes exactly when the longest does.
                const int z = std::min({quoteOrLf.firstFrom(s), commaParen.firstFrom(s), s + 32, t.n});
                if (t.has(z) && isQuote(t.cp[z]) && closesAfterSpace(z + 1)) {
                    r = Tail{true, nextNonSpace[z + 1] + 1, s, z};
                    return r;
                }
                if (closesAfterSpace(z)) {
                    r = Tail{true, nextNonSpace[z] + 1, s, z};
                    return r;
                }
            }
        }
        return r; // without the group "\s*\)" meets the comma
    }

    QString slice(int from, int to) const {
        return source.mid(t.offset(from), t.offset(to) - t.offset(from));
    }

    bool next(DialogFieldMatch* out) {
        const int n = t.n;
        for (int p = cursor; p < n; ++p) {
            int tailAt = -1;
            int labelFrom = -1, labelTo = -1;
            if (wordAt(t, p, "statictext")) {
                // statictext[^;\n]{0,100}["']([^"'\n]{1,24})["'][\s\S]{0,160}, greedy: the
                // longest run before the opening quote first; the label runs to the next quote
                // (only that length can be followed by one); then the farthest tail within 160.
                const int a0 = p + 10;
                const int run = std::min(100, semiOrLf.firstFrom(std::min(a0, n)) - a0);
                // The quotes from a0 + run down to a0, each with the quote or line feed after it.
                const std::vector<int>& q = quoteOrLf.at;
                for (auto k = std::upper_bound(q.begin(), q.end(), a0 + run); k != q.begin() && tailAt < 0;) {
                    --k;
                    const int a = *k;
                    if (a < a0) break;
                    if (!isQuote(t.cp[a])) continue; // a line feed
                    const int b = k + 1 != q.end() ? *(k + 1) : n;
                    const int label = b - (a + 1);
                    if (label < 1 || label > 24 || !t.has(b) || !isQuote(t.cp[b])) continue;
                    const int c = lastTailAt(std::min(n, b + 1 + 160));
                    if (c >= b + 1) {
                        tailAt = c;
                        labelFrom = a + 1;
                        labelTo = b;
                    }
                }
            }
            while (nextTail < tailPlaces.size() && tailPlaces[nextTail] < p)
                ++nextTail;
            if (tailAt < 0 && nextTail < tailPlaces.size() && tailPlaces[nextTail] == p) tailAt = p;
            if (tailAt < 0) continue;
            const Tail& tail = tailMatchedAt(tailAt);
            out->start = t.offset(p);
            out->end = t.offset(tail.end);
            out->hasLabel = labelFrom >= 0;
            out->label = out->hasLabel ? slice(labelFrom, labelTo) : QString();
            out->labelStart = out->hasLabel ? t.offset(labelFrom) : -1;
            out->hasInitialText = tail.g2Start >= 0;
            out->initialText = out->hasInitialText ? slice(tail.g2Start, tail.g2End) : QString();
            cursor = tail.end;
            return true;
        }
        cursor = n;
        return false;
    }
};

DialogFieldScanner::DialogFieldScanner(const QString& text) : d(std::make_unique<Impl>(text)) {}
DialogFieldScanner::~DialogFieldScanner() = default;

bool DialogFieldScanner::next(DialogFieldMatch* match) {
    return d->next(match);
}

} // namespace tesk::desktop
