/*
 * Computes where an old and a new string differ, working through three index spaces: UTF-16 units,
 * code points and words. minimalEditHunks trims the equal ends in units, decodes the differing
 * middles to code points and gives them to myersDiff, which knows nothing of text and sees just
 * two lengths and an equality callback. If that exceeds its edit limit, the code points are
 * grouped into words and the same routine runs again. Resulting hunks are mapped back from words
 * to code points to units, so callers get offsets into the full strings. The functions share no
 * state between calls.
 */
#include "doc/text/MinimalDiff.h"

#include <algorithm>

namespace tesk::bridge {

namespace {

// begin and end are unit offsets into the whole source string, not into the decoded middle, so
// mapping a hunk back is a plain lookup. They lie two apart for a surrogate pair and one apart
// otherwise.
struct CodePoint {
    char32_t cp;
    std::int64_t begin;
    std::int64_t end;
};

// A half-open range into the code point vector. The hash makes unequal words cheap to reject but
// does not prove equality, which sameWord checks in full.
struct Word {
    std::int64_t first; // code-point indices
    std::int64_t last;
    std::uint64_t hash;
};

bool isHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Decodes units [from, to). The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and
// spans two units. A surrogate without its partner inside the range is kept as a one-unit entry
// with its own value, so malformed text still maps back exactly.
std::vector<CodePoint> toCodePoints(const std::u16string& t, std::int64_t from, std::int64_t to) {
    std::vector<CodePoint> out;
    out.reserve(static_cast<std::size_t>(to - from));
    for (std::int64_t i = from; i < to;) {
        const char16_t u = t[static_cast<std::size_t>(i)];
        if (isHigh(u) && i + 1 < to && isLow(t[static_cast<std::size_t>(i + 1)])) {
            out.push_back({0x10000 + ((char32_t(u) - 0xD800) << 10) +
                               (char32_t(t[static_cast<std::size_t>(i + 1)]) - 0xDC00),
                           i, i + 2});
            i += 2;
        } else {
            out.push_back({u, i, i + 1});
            ++i;
        }
    }
    return out;
}

// Counts ASCII letters, digits and underscore, accented Latin, and the Greek and Cyrillic blocks.
// Other characters, such as Chinese ones, become one token each, which keeps hunks small in text
// written without spaces.
bool wordChar(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0x24F) || (c >= 0x370 && c <= 0x52F);
}

// The tokens cover [first, last) without gaps, so the end of one is the start of the next. "ab
// c," gives "ab", the two spaces, "c" and ",". A line break is a token of its own.
std::vector<Word> toWordTokens(const std::vector<CodePoint>& cps, std::int64_t first, std::int64_t last) {
    std::vector<Word> out;
    for (std::int64_t i = first; i < last;) {
        std::int64_t j = i + 1;
        const char32_t c = cps[static_cast<std::size_t>(i)].cp;
        if (wordChar(c)) {
            while (j < last && wordChar(cps[static_cast<std::size_t>(j)].cp))
                ++j;
        } else if (c == ' ' || c == '\t') {
            while (j < last && (cps[static_cast<std::size_t>(j)].cp == ' ' ||
                                cps[static_cast<std::size_t>(j)].cp == '\t'))
                ++j;
        }
        // FNV-1a, mixed per code point instead of per byte. The unsigned multiplication is meant
        // to wrap.
        std::uint64_t h = 14695981039346656037ull;
        for (std::int64_t k = i; k < j; ++k)
            h = (h ^ cps[static_cast<std::size_t>(k)].cp) * 1099511628211ull;
        out.push_back({i, j, h});
        i = j;
    }
    return out;
}

} // namespace

bool myersDiff(std::int64_t n, std::int64_t m, const std::function<bool(std::int64_t, std::int64_t)>& equal,
               std::int64_t limit, std::vector<EditHunk>& out) {
    out.clear();
    if (n == 0 && m == 0) return true;
    // With one side empty the answer is a single hunk, returned whatever the limit is.
    if (n == 0 || m == 0) {
        out.push_back({0, n, 0, m});
        return true;
    }
    // Deleting all n tokens and inserting all m always works, so more than n + m steps are never
    // needed.
    const std::int64_t dmax = std::min(limit, n + m);
    const std::int64_t off = dmax + 1;
    // V(k) is the furthest old index x reached on diagonal k = x - y, with -1 for not reached. The
    // size leaves one spare slot at each end, so V(k - 1) and V(k + 1) stay in range at k = ±dmax.
    std::vector<std::int64_t> v(static_cast<std::size_t>(2 * dmax + 3), -1);
    auto V = [&](std::int64_t k) -> std::int64_t& { return v[static_cast<std::size_t>(k + off)]; };
    std::vector<std::int64_t> trace;
    const std::int64_t reserveSide = std::min<std::int64_t>(dmax + 1, 256);
    // The trace grows to (d + 1)² entries, so the upfront reservation is capped at 256² and large
    // differences grow it on demand.
    trace.reserve(static_cast<std::size_t>(reserveSide * reserveSide));
    std::int64_t x = 0;
    while (x < n && x < m && equal(x, x))
        ++x;
    V(0) = x;
    trace.push_back(x);
    if (x == n && x == m) return true;
    std::int64_t found = -1;
    for (std::int64_t d = 1; found < 0; ++d) {
        if (d > dmax) return false;
        // After d edits k has the same parity as d. Stepping by two means the neighbours read here
        // still hold step d - 1, so one array can be updated in place.
        for (std::int64_t k = -d; k <= d; k += 2) {
            // Down inserts a new token and keeps x; right deletes an old one and advances x. The
            // bounds keep the path inside the n by m grid. On equal neighbours right wins, as it
            // reaches one further.
            const bool downOk = k < d && V(k + 1) >= 0 && V(k + 1) - (k + 1) < m;
            const bool rightOk = k > -d && V(k - 1) >= 0 && V(k - 1) < n;
            std::int64_t nx;
            if (downOk && (!rightOk || V(k + 1) > V(k - 1)))
                nx = V(k + 1);
            else if (rightOk)
                nx = V(k - 1) + 1;
            else {
                V(k) = -1;
                continue;
            }
            std::int64_t ny = nx - k;
            while (nx < n && ny < m && equal(nx, ny)) {
                ++nx;
                ++ny;
            }
            V(k) = nx;
            // The loop over k finishes even after the end is reached, so the row stored below is
            // complete.
            if (nx == n && ny == m && found < 0) found = d;
        }
        // Diagonals of the other parity still hold values from the step before, so they are stored
        // as -1.
        for (std::int64_t k = -d; k <= d; ++k)
            trace.push_back((k + d) % 2 == 0 ? V(k) : -1);
        if (found >= 0) break;
    }
    // Backtrack through the trace: step d holds 2d + 1 values from entry d².
    auto T = [&](std::int64_t d, std::int64_t k) { return trace[static_cast<std::size_t>(d * d + (k + d))]; };
    std::vector<EditHunk> rev;
    std::int64_t cx = n, cy = m;
    for (std::int64_t d = found; d >= 1; --d) {
        const std::int64_t k = cx - cy;
        const std::int64_t pd = d - 1;
        auto prev = [&](std::int64_t kk) { return kk >= -pd && kk <= pd ? T(pd, kk) : -1; };
        const std::int64_t up = prev(k + 1), left = prev(k - 1);
        const bool downOk = k < d && up >= 0 && up - (k + 1) < m;
        const bool rightOk = k > -d && left >= 0 && left < n;
        std::int64_t pk;
        // This must match the choice made in the forward pass, tie included, or px would belong to
        // a different path.
        if (downOk && (!rightOk || up > left))
            pk = k + 1;
        else
            pk = k - 1;
        const std::int64_t px = prev(pk);
        const std::int64_t py = px - pk;
        // Walks back over the equal run to the edit of this step. For "ab" to "b" it goes from
        // (2,1) to (1,0), where y has reached py with x still above px, and records the deletion
        // {0,1,0,0}. If x reaches px first, the edit was an insertion.
        while (cx > px) {
            if (cy <= py) {
                rev.push_back({px, px + 1, py, py});
                break;
            }
            --cx;
            --cy;
        }
        if (cx <= px && cy > py) rev.push_back({px, px, py, py + 1});
        cx = px;
        cy = py;
    }
    std::reverse(rev.begin(), rev.end());
    // Single edits that touch in both texts are joined: {3,4,7,7} and {4,4,7,8} become the
    // replacement {3,4,7,8}.
    for (const EditHunk& h : rev) {
        if (!out.empty() && out.back().oldEnd == h.oldBegin && out.back().newEnd == h.newBegin) {
            out.back().oldEnd = h.oldEnd;
            out.back().newEnd = h.newEnd;
        } else {
            out.push_back(h);
        }
    }
    return true;
}

std::vector<EditHunk> minimalEditHunks(const std::u16string& a, const std::u16string& b, std::int64_t cpLimit,
                                       std::int64_t wordLimit) {
    const auto na = static_cast<std::int64_t>(a.size());
    const auto nb = static_cast<std::int64_t>(b.size());
    if (na == 0 && nb == 0) return {};
    if (na == 0 || nb == 0) return {{0, na, 0, nb}};
    // The common prefix and suffix, found on units without splitting a code point: a long story
    // with a small change costs one pass over its text.
    const std::int64_t shorter = std::min(na, nb);
    std::int64_t p = 0;
    while (p < shorter && a[static_cast<std::size_t>(p)] == b[static_cast<std::size_t>(p)])
        ++p;
    // The prefix may end between the halves of a pair. D83D DE00 and D83D DE01 share their first
    // unit, so p drops from 1 to 0 and the whole character counts as changed.
    if (p > 0 && p < std::max(na, nb) && isHigh(a[static_cast<std::size_t>(p - 1)]) &&
        ((p < na && isLow(a[static_cast<std::size_t>(p)])) ||
         (p < nb && isLow(b[static_cast<std::size_t>(p)]))))
        --p;
    std::int64_t s = 0;
    // The suffix may not run into the prefix. For "aa" and "aaa" p is 2 and no room is left for s,
    // which gives one insertion at 2.
    while (s < shorter - p &&
           a[static_cast<std::size_t>(na - 1 - s)] == b[static_cast<std::size_t>(nb - 1 - s)])
        ++s;
    // The same rule at the other end: D83D DE00 and D83E DE00 share the low half, which goes back
    // to the middle.
    if (s > 0 && isLow(a[static_cast<std::size_t>(na - s)]) &&
        ((na - s - 1 >= p && isHigh(a[static_cast<std::size_t>(na - s - 1)])) ||
         (nb - s - 1 >= p && isHigh(b[static_cast<std::size_t>(nb - s - 1)]))))
        --s;
    const std::int64_t ab = p, ae = na - s, bb = p, be = nb - s;
    // An empty old middle is a pure insertion, or no change at all when the new one is empty too.
    if (ab == ae) return be > bb ? std::vector<EditHunk>{{ab, ab, bb, be}} : std::vector<EditHunk>{};
    if (bb == be) return {{ab, ae, bb, bb}};

    const std::vector<CodePoint> ca = toCodePoints(a, ab, ae);
    const std::vector<CodePoint> cb = toCodePoints(b, bb, be);
    // A hunk can end one past the last code point, which has no entry, so that index maps to the
    // end of the middle.
    auto unitA = [&](std::int64_t i) {
        return i < static_cast<std::int64_t>(ca.size()) ? ca[static_cast<std::size_t>(i)].begin : ae;
    };
    auto unitB = [&](std::int64_t i) {
        return i < static_cast<std::int64_t>(cb.size()) ? cb[static_cast<std::size_t>(i)].begin : be;
    };
    std::vector<EditHunk> hunks;
    if (myersDiff(
            static_cast<std::int64_t>(ca.size()), static_cast<std::int64_t>(cb.size()),
            [&](std::int64_t i, std::int64_t j) {
                return ca[static_cast<std::size_t>(i)].cp == cb[static_cast<std::size_t>(j)].cp;
            },
            cpLimit, hunks)) {
        for (EditHunk& h : hunks)
            h = {unitA(h.oldBegin), unitA(h.oldEnd), unitB(h.newBegin), unitB(h.newEnd)};
        return hunks;
    }
    // Words are cut from the middles alone, so a word whose start is in the common prefix appears
    // here as its remaining part.
    const std::vector<Word> wa = toWordTokens(ca, 0, static_cast<std::int64_t>(ca.size()));
    const std::vector<Word> wb = toWordTokens(cb, 0, static_cast<std::int64_t>(cb.size()));
    auto sameWord = [&](std::int64_t i, std::int64_t j) {
        const Word& x = wa[static_cast<std::size_t>(i)];
        const Word& y = wb[static_cast<std::size_t>(j)];
        if (x.hash != y.hash || x.last - x.first != y.last - y.first) return false;
        for (std::int64_t k = 0; k < x.last - x.first; ++k)
            if (ca[static_cast<std::size_t>(x.first + k)].cp != cb[static_cast<std::size_t>(y.first + k)].cp)
                return false;
        return true;
    };
    if (myersDiff(static_cast<std::int64_t>(wa.size()), static_cast<std::int64_t>(wb.size()), sameWord,
                  wordLimit, hunks)) {
        auto cpA = [&](std::int64_t w) {
            return w < static_cast<std::int64_t>(wa.size()) ? wa[static_cast<std::size_t>(w)].first
                                                            : static_cast<std::int64_t>(ca.size());
        };
        auto cpB = [&](std::int64_t w) {
            return w < static_cast<std::int64_t>(wb.size()) ? wb[static_cast<std::size_t>(w)].first
                                                            : static_cast<std::int64_t>(cb.size());
        };
        for (EditHunk& h : hunks)
            h = {unitA(cpA(h.oldBegin)), unitA(cpA(h.oldEnd)), unitB(cpB(h.newBegin)), unitB(cpB(h.newEnd))};
        return hunks;
    }
    // Last resort when both limits are exceeded: replace the whole middle, which is correct for
    // any input though not the shortest edit.
    return {{ab, ae, bb, be}};
}

} // namespace tesk::bridge
