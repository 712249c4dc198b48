// The renderer remembers what its closing searches found so that unclosed markers cost no
// rescans. This test holds it to a plain rescanning renderer of the same rules on many random
// lines made of markup characters: the two must agree to the character.

#include "chat/MarkdownInline.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// Renders a line of inline markdown from left to right: at each position reference tries the
// markers in a fixed order, and where none fits it prints one escaped character and moves on. The
// inside of links and emphasis goes back through reference one level deeper, while code spans and
// bare addresses are only escaped. closeSquare and closeRound find the ends of a link;
// findClosingMarker, escapeHtml and isAllowedLinkUrl come from the included header. The test feeds
// random lines to both renderers. A word character here is ASCII only, so an underscore right
// after Chinese text can still open emphasis.
bool word(QChar c) {
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == '_');
}

QString reference(const QString& s, const RichTextPalette& pal, bool compact, int depth);

// Keeps white space at the ends of the inner text. The two- and three-star branches call reference
// themselves because they trim first.
QString sub(const QString& s, qsizetype from, qsizetype len, const RichTextPalette& pal, bool compact,
            int depth) {
    return reference(s.mid(from, len), pal, compact, depth + 1);
}

// The bracket scans, rescanning from the opener every time.
qsizetype closeSquare(const QString& s, qsizetype i) {
    qsizetype q = i + 1;
    int count = 1;
    while (q < s.size()) {
        const QChar c = s[q];
        if (c == '\\') {
            if (q + 1 >= s.size()) return -1;
            q += 2;
            continue;
        }
        // Jumps over text between two backticks, so a bracket in code is not counted. A backtick
        // without a partner is stepped over alone.
        if (c == '`') {
            const qsizetype next = s.indexOf('`', q + 1);
            q = next >= 0 ? next + 1 : q + 1;
            continue;
        }
        if (c == '[') ++count;
        // The count drops only on a closing bracket, thanks to the short circuit. In "[a[b]c]" it
        // goes to 2 at index 2, back to 1 at index 4 and to 0 at index 6, which is returned.
        if (c == ']' && --count == 0) return q;
        ++q;
    }
    return -1;
}

// Unlike closeSquare, this takes the position just after the opening bracket, and backticks mean
// nothing to it.
qsizetype closeRound(const QString& s, qsizetype q) {
    int count = 1;
    while (q < s.size()) {
        const QChar c = s[q];
        if (c == '\\') {
            if (q + 1 >= s.size()) return -1;
            q += 2;
            continue;
        }
        if (c == '(') ++count;
        if (c == ')' && --count == 0) return q;
        ++q;
    }
    return -1;
}

QString reference(const QString& s, const RichTextPalette& pal, bool compact, int depth) {
    if (s.isEmpty()) return {};
    // Bounds the recursion: from the seventh level on, markers are printed as text.
    if (depth >= 7) return escapeHtml(s);
    const qsizetype n = s.size();
    const QString b = "<b style=\"color:" + pal.strongColor + ";\">";
    QString out;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        // Has to come before the marker branches, or an escaped star would still open emphasis. A
        // backslash before any other character falls through and is printed itself.
        if (c == '\\' && i + 1 < n && QStringLiteral("!#()*+-.>[\\]_`{|}~").contains(s[i + 1])) {
            out += escapeHtml(QString(s[i + 1]));
            i += 2;
            continue;
        }
        if (c == '`') {
            qsizetype k = 0;
            while (i + k < n && s[i + k] == '`')
                ++k;
            // The closer must be a run of exactly k backticks. In "`a``b`" k is 1, the pair at 2
            // and 3 is passed over because each has a backtick beside it, and the one at 5 closes,
            // leaving "a``b" as code.
            qsizetype p = i + k, found = -1;
            while ((p = s.indexOf(QString(k, '`'), p)) >= 0) {
                if ((p == 0 || s[p - 1] != '`') && (p + k >= n || s[p + k] != '`')) {
                    found = p;
                    break;
                }
                ++p;
            }
            if (found < 0) {
                out += QString(k, '`');
                i += k;
                continue;
            }
            QString code = s.mid(i + k, found - i - k);
            // One space is taken from each end, so that code can begin or end with a backtick: "``
            // ` ``" shows a single backtick. Code made of spaces alone keeps them.
            if (code.size() > 1 && code.startsWith(' ') && code.endsWith(' ') && !code.trimmed().isEmpty())
                code = code.mid(1, code.size() - 2);
            out += QStringLiteral(
                       "<span style=\"font-family:'Cascadia Mono','Consolas',monospace; font-size:%1px; "
                       "background-color:%2; color:%3;\">&nbsp;%4&nbsp;</span>")
                       .arg(compact ? "10" : "11", pal.codeSpanBg, pal.codeSpanText, escapeHtml(code));
            i = found + k;
            continue;
        }
        if (c == '[' && i + 1 < n) {
            const qsizetype close = closeSquare(s, i);
            if (close >= 0 && close + 2 < n && s[close + 1] == '(') {
                const qsizetype paren = closeRound(s, close + 2);
                if (paren >= 0) {
                    // The target ends at its first white space, so a title written after the
                    // address is dropped.
                    QString target = s.mid(close + 2, paren - close - 2).trimmed();
                    for (qsizetype k = 0; k < target.size(); ++k)
                        if (target[k].isSpace()) {
                            target.truncate(k);
                            break;
                        }
                    // A target that is not allowed makes no link: the bracket is printed as text
                    // and the label is read on as ordinary markdown.
                    if (isAllowedLinkUrl(target)) {
                        out += "<a href=\"" + escapeHtml(target) + "\" style=\"color:" + pal.linkColor +
                               "; text-decoration:underline;\">" +
                               sub(s, i + 1, close - i - 1, pal, compact, depth) + "</a>";
                        i = paren + 1;
                        continue;
                    }
                }
            }
        }
        if (c == 'h' && (s.mid(i).startsWith("https://") || s.mid(i).startsWith("http://")) &&
            (i == 0 || !word(s[i - 1]))) {
            // Characters above U+2FFF end the address, so Chinese text or punctuation written
            // straight after it stays outside the link.
            qsizetype end = i;
            while (end < n && !s[end].isSpace() && s[end] != '<' && s[end] != '>' && s[end] != '"' &&
                   s[end].unicode() <= 0x2FFF)
                ++end;
            while (end > i && QStringLiteral("!),.:;?]").contains(s[end - 1]))
                --end;
            if (end - i > 8) {
                const QString a = escapeHtml(s.mid(i, end - i));
                out += "<a href=\"" + a + "\" style=\"color:" + pal.linkColor +
                       "; text-decoration:underline;\">" + a + "</a>";
                i = end;
                continue;
            }
        }
        if (c == '*') {
            if (i + 2 < n && s[i + 1] == '*') {
                // Three stars are tried before two. When both fail, one star is printed and the
                // next gets its own turn.
                if (s[i + 2] == '*' && i + 3 < n && !s[i + 3].isSpace()) {
                    const qsizetype e = findClosingMarker(s, i + 3, "***", false);
                    if (e > i + 3 && !s.mid(i + 3, e - i - 3).trimmed().isEmpty()) {
                        out += b + "<i>" +
                               reference(s.mid(i + 3, e - i - 3).trimmed(), pal, compact, depth + 1) +
                               "</i></b>";
                        i = e + 3;
                        continue;
                    }
                }
                if (!s[i + 2].isSpace()) {
                    const qsizetype e = findClosingMarker(s, i + 2, "**", false);
                    if (e > i + 2 && !s.mid(i + 2, e - i - 2).trimmed().isEmpty()) {
                        out += b + reference(s.mid(i + 2, e - i - 2).trimmed(), pal, compact, depth + 1) +
                               "</b>";
                        i = e + 2;
                        continue;
                    }
                }
            } else if (i + 1 < n && s[i + 1] != '*' && !s[i + 1].isSpace()) {
                const qsizetype e = findClosingMarker(s, i + 1, "*", true);
                if (e >= 0) {
                    out += "<i>" + sub(s, i + 1, e - i - 1, pal, compact, depth) + "</i>";
                    i = e + 1;
                    continue;
                }
            }
        }
        // An underscore after a word character opens nothing, which keeps names like b_c whole.
        if (c == '_' && (i == 0 || !word(s[i - 1]))) {
            if (i + 1 < n && s[i + 1] == '_') {
                if (i + 2 < n && !s[i + 2].isSpace()) {
                    const qsizetype e = findClosingMarker(s, i + 2, "__", true);
                    if (e > i + 2 && (e + 2 >= n || !word(s[e + 2]))) {
                        out += b + sub(s, i + 2, e - i - 2, pal, compact, depth) + "</b>";
                        i = e + 2;
                        continue;
                    }
                }
            } else if (i + 1 < n && !s[i + 1].isSpace()) {
                const qsizetype e = findClosingMarker(s, i + 1, "_", true);
                if (e >= 0 && (e + 1 >= n || !word(s[e + 1]))) {
                    out += "<i>" + sub(s, i + 1, e - i - 1, pal, compact, depth) + "</i>";
                    i = e + 1;
                    continue;
                }
            }
        }
        if (c == '~' && i + 2 < n && s[i + 1] == '~' && !s[i + 2].isSpace()) {
            const qsizetype e = findClosingMarker(s, i + 2, "~~", true);
            if (e > i + 2) {
                out += "<s style=\"color:" + pal.mutedColor + ";\">" +
                       sub(s, i + 2, e - i - 2, pal, compact, depth) + "</s>";
                i = e + 2;
                continue;
            }
        }
        out += escapeHtml(QString(c));
        ++i;
    }
    return out;
}

TEST(MarkdownInlineReference, RandomLinesRenderAsThePlainRescanningRules) {
    static const QStringList kPieces = {"*",       "**",
                                        "***",     "_",
                                        "__",      "~",
                                        "~~",      "`",
                                        "``",      "\\",
                                        "[",       "]",
                                        "(",       ")",
                                        " ",       "a",
                                        "b_c",     "x",
                                        "中",      "https://a.cn/",
                                        "http://", "h",
                                        "<",       "&",
                                        "\"",      "[a](https://b.cn)",
                                        "](",      "mailto:q"};
    // The fixed seed gives the same lines on each run, so a failure can be repeated.
    QRandomGenerator rng(20261226);
    for (int round = 0; round < 40000; ++round) {
        QString line;
        const int pieces = 1 + static_cast<int>(rng.bounded(24));
        for (int k = 0; k < pieces; ++k)
            line += kPieces[static_cast<int>(rng.bounded(kPieces.size()))];
        const bool compact = rng.bounded(2) == 1;
        const QString expected = reference(line, chatPalette(), compact, 0);
        // Stops at the first line that differs and prints it, instead of going on through the
        // remaining rounds.
        ASSERT_EQ(renderMarkdownInline(line, chatPalette(), compact, 0), expected) << line.toStdString();
    }
}

} // namespace
} // namespace tesk::desktop
