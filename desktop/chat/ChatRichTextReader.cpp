/*
 * Loads the chat's HTML into a text document without a general HTML parser. Reader walks the
 * string once and builds a list of paragraphs, each with its formats and its runs of equally
 * formatted text; readChatRichText then writes that list through a cursor. Anything outside the
 * small known subset makes the whole read fail. Parsing finishes before the document is touched,
 * so on false the document is as it was and the caller can still load the text another way.
 */
#include "chat/ChatRichTextReader.h"

#include <QBrush>
#include <QColor>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>
#include <vector>

namespace tesk::desktop {

namespace {

constexpr QChar kLineSeparator(0x2028);

// A stretch of text in one format. Reader::append stores no empty run, which Block::last relies on
// when it takes the last character.
struct Run {
    QString text;
    QTextCharFormat format;
};
// One paragraph: its block format, the character format of the block itself (the division's and
// the paragraph's styles combined), and its text in order.
struct Block {
    QTextBlockFormat format;
    QTextCharFormat chars;
    std::vector<Run> runs;
    // The last character written into the block (none yet: null), for the white-space rules.
    QChar last() const { return runs.empty() ? QChar() : runs.back().text.back(); }
};

enum class Tag { Div, P, Span, B, I, S, A };

// An element not yet closed, with the full character format in force inside it, so closing a tag
// needs no undoing: the entry below still holds the outer format.
struct Open {
    Tag tag;
    QTextCharFormat chars;
};

// Whole numbers only: "14px" gives 14 and "1.5px" nothing. A negative value passes here, and the
// caller decides whether it makes sense.
std::optional<int> pixels(QStringView v) {
    if (!v.endsWith(u"px")) return std::nullopt;
    bool ok = false;
    const int n = v.chopped(2).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// #RRGGBB only.
std::optional<QColor> hexColor(QStringView v) {
    if (v.size() != 7 || v[0] != u'#') return std::nullopt;
    int rgb[3];
    for (int k = 0; k < 3; ++k) {
        // Each channel is two hex digits, at 1 and 2, 3 and 4, 5 and 6: "#B91C1C" gives 185, 28,
        // 28.
        const int hi = hexDigit(v[1 + 2 * k]), lo = hexDigit(v[2 + 2 * k]);
        if (hi < 0 || lo < 0) return std::nullopt;
        rgb[k] = hi * 16 + lo;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

// 'Cascadia Mono','Consolas',monospace: each name quoted with ' or bare.
std::optional<QStringList> families(QStringView v) {
    QStringList out;
    // The split ignores quotes, so a quoted name with a comma in it falls into two parts that each
    // keep one quote, and the check below refuses them.
    for (QStringView part : v.tokenize(u',')) {
        part = part.trimmed();
        if (part.size() >= 2 && part.front() == u'\'' && part.back() == u'\'')
            part = part.mid(1, part.size() - 2);
        if (part.isEmpty()) return std::nullopt;
        for (QChar c : part)
            if (c == u'\'' || c == u'"' || c == u'\\') return std::nullopt;
        out.append(part.toString());
    }
    return out;
}

// One style attribute into a character format and, for a paragraph, its block format. Only the
// declarations the chat's renderer writes, with the values it writes, are known.
bool applyStyle(QStringView style, QTextCharFormat& chars, QTextBlockFormat* block) {
    // Later declarations overwrite earlier ones. A refusal may leave chars and block half changed,
    // which does no harm because it ends the whole read and the formats are dropped.
    for (QStringView decl : style.tokenize(u';', Qt::SkipEmptyParts)) {
        decl = decl.trimmed();
        if (decl.isEmpty()) continue;
        const qsizetype colon = decl.indexOf(u':');
        if (colon <= 0) return false;
        const QStringView name = decl.left(colon).trimmed();
        const QStringView value = decl.mid(colon + 1).trimmed();
        if (name == u"color" || name == u"background-color") {
            const std::optional<QColor> c = hexColor(value);
            if (!c) return false;
            chars.setProperty(name == u"color" ? QTextFormat::ForegroundBrush : QTextFormat::BackgroundBrush,
                              QBrush(*c));
        } else if (name == u"font-size") {
            const std::optional<int> px = pixels(value);
            if (!px || *px <= 0) return false;
            chars.setProperty(QTextFormat::FontPixelSize, *px);
        } else if (name == u"font-weight") {
            bool ok = false;
            const int w = value.toInt(&ok);
            // Numeric weights in steps of 100; a word such as "bold" fails the conversion.
            if (!ok || w < 100 || w > 900 || w % 100 != 0) return false;
            chars.setProperty(QTextFormat::FontWeight, w);
        } else if (name == u"font-family") {
            const std::optional<QStringList> f = families(value);
            if (!f) return false;
            chars.setProperty(QTextFormat::FontFamilies, *f);
        } else if (name == u"text-decoration") {
            if (value != u"underline") return false;
            chars.setProperty(QTextFormat::FontUnderline, true);
            chars.setProperty(QTextFormat::TextUnderlineStyle, int(QTextCharFormat::SingleUnderline));
        } else if (block == nullptr) {
            // Divisions and inline tags pass no block format, so they stop here. Declarations
            // handled above this point suit any tag; those below write through block and must stay
            // below.
            return false;
        } else if (name == u"margin") {
            // Only the shorthand the preview writes.
            if (value != u"0") return false;
        } else if (name == u"margin-top" || name == u"margin-bottom" || name == u"margin-left" ||
                   name == u"text-indent") {
            const std::optional<int> px = pixels(value);
            if (!px) return false;
            // An unset margin or indent already reads as 0, so nothing is stored.
            if (*px == 0) continue;
            const int property = name == u"margin-top"      ? QTextFormat::BlockTopMargin
                                 : name == u"margin-bottom" ? QTextFormat::BlockBottomMargin
                                 : name == u"margin-left"   ? QTextFormat::BlockLeftMargin
                                                            : QTextFormat::TextIndent;
            block->setProperty(property, qreal(*px));
        } else if (name == u"line-height") {
            if (!value.endsWith(u'%')) return false;
            bool ok = false;
            const int percent = value.chopped(1).toInt(&ok);
            if (!ok || percent <= 0) return false;
            block->setProperty(QTextFormat::LineHeight, qreal(percent));
            // Without this type the number would not be taken as a percentage of the line's
            // natural height.
            block->setProperty(QTextFormat::LineHeightType, int(QTextBlockFormat::ProportionalHeight));
        } else {
            return false;
        }
    }
    return true;
}

// A cursor over the text that runs forward and gives up at the first thing it does not know. It
// keeps a view, so the HTML must outlive it, and read moves the result out, so one Reader serves
// one read. While inBlock_ is true, blocks_ ends with the open paragraph and stack_ has at least
// its entry.
class Reader {
public:
    explicit Reader(QStringView html) : s_(html) {}

    // The blocks of the whole text, or nothing when any of it is outside what the reader knows.
    std::optional<std::vector<Block>> read() {
        // Each successful step moves i_ forward, which is what ends the loop. Empty input skips it
        // and gives an empty list, which is a success.
        while (i_ < s_.size()) {
            const bool ok = s_[i_] == u'<' ? tag() : text();
            if (!ok) return std::nullopt;
        }
        // An element left open at the end is refused too.
        if (!stack_.empty() || inBlock_) return std::nullopt;
        return std::move(blocks_);
    }

private:
    const QTextCharFormat& inherited() const { return stack_.empty() ? base_ : stack_.back().chars; }

    // The characters of a text run up to the next tag, entities decoded and white space checked:
    // only single spaces between other characters of one paragraph, which HTML keeps as they are.
    bool text() {
        // Outside a paragraph even white space is refused, so a line break between two paragraphs
        // fails the read.
        if (!inBlock_) return false;
        Block& b = blocks_.back();
        QString out;
        // Starts from what the paragraph already holds, so the space rule reaches across tags: a
        // space just before a bold tag and another just inside it are refused as a double space.
        QChar last = b.last();
        qsizetype from = i_;
        // Copies the plain stretch since from in one go. It has to run before entity, which moves
        // i_ past the entity.
        const auto flush = [&] { out.append(s_.mid(from, i_ - from)); };
        while (i_ < s_.size()) {
            const QChar c = s_[i_];
            if (c == u'<') break;
            if (c == u'&') {
                flush();
                const std::optional<QChar> e = entity();
                if (!e) return false;
                out += *e;
                last = *e;
                from = i_;
                continue;
            }
            if (c == u'>') return false;
            // HTML folds every other white space character (a full-width space, a line or
            // paragraph separator, a tab) into a space or drops it; only the no-break space
            // stays as it is.
            if (c != u' ' && c != QChar::Nbsp && c.isSpace()) return false;
            // Refuses a space at the start of a paragraph, after another space or after a line
            // break, where HTML would drop it.
            if (c == u' ' && (last.isNull() || last == u' ' || last == kLineSeparator)) return false;
            last = c;
            ++i_;
        }
        flush();
        return append(out, inherited());
    }

    bool append(const QString& chars, const QTextCharFormat& format) {
        if (chars.isEmpty()) return true;
        Block& b = blocks_.back();
        // Text in the same format joins the run before it, so "a", a line break and "b" under one
        // tag make a single run of three characters.
        if (!b.runs.empty() && b.runs.back().format == format)
            b.runs.back().text += chars;
        else
            b.runs.push_back({chars, format});
        return true;
    }

    // Expects i_ on the ampersand and leaves it after the semicolon, even when the name turns out
    // to be unknown. At most seven characters may stand between the two.
    std::optional<QChar> entity() {
        const qsizetype semi = s_.indexOf(u';', i_);
        if (semi < 0 || semi - i_ > 8) return std::nullopt;
        const QStringView name = s_.mid(i_ + 1, semi - i_ - 1);
        i_ = semi + 1;
        if (name == u"amp") return QChar(u'&');
        if (name == u"lt") return QChar(u'<');
        if (name == u"gt") return QChar(u'>');
        if (name == u"quot") return QChar(u'"');
        if (name == u"nbsp") return QChar(QChar::Nbsp);
        if (name.size() >= 2 && name[0] == u'#') {
            bool ok = false;
            // Decimal only: "#39" gives an apostrophe, while "#x27" fails. The result has to fit
            // one UTF-16 unit. U+2028 is refused below because runs use it for line breaks, so one
            // found in a run came from a break tag.
            const uint code = name.mid(1).toUInt(&ok);
            // Characters of the basic plane other than controls and surrogates.
            if (!ok || code < 0x20 || code > 0xFFFD || (code >= 0xD800 && code <= 0xDFFF) || code == 0x2028 ||
                code == 0x2029)
                return std::nullopt;
            return QChar(char16_t(code));
        }
        return std::nullopt;
    }

    // Attribute values are double-quoted; a link's target has the renderer's entities, a style
    // never does.
    bool attributes(qsizetype end, QStringView& style, QString& href, bool& hasHref) {
        qsizetype p = i_;
        while (p < end) {
            if (s_[p] == u' ') {
                ++p;
                continue;
            }
            const qsizetype eq = s_.indexOf(u'=', p);
            if (eq < 0 || eq >= end || eq + 1 >= end || s_[eq + 1] != u'"') return false;
            // The name is everything up to the equals sign, so a space before that sign makes it
            // unknown.
            const QStringView name = s_.mid(p, eq - p);
            const qsizetype close = s_.indexOf(u'"', eq + 2);
            if (close < 0 || close >= end) return false;
            const QStringView raw = s_.mid(eq + 2, close - eq - 2);
            if (name == u"style") {
                if (raw.contains(u'&')) return false;
                style = raw;
            } else if (name == u"href") {
                href.clear();
                // entity works on i_, so i_ is lent to this loop and put back on both ways out.
                const qsizetype save = i_;
                for (i_ = eq + 2; i_ < close;) {
                    if (s_[i_] != u'&') {
                        href += s_[i_++];
                        continue;
                    }
                    const std::optional<QChar> e = entity();
                    // An entity may find its semicolon beyond the closing quote; i_ is then past
                    // close and the value is refused.
                    if (!e || *e == QChar::Nbsp || i_ > close) {
                        i_ = save;
                        return false;
                    }
                    href += *e;
                }
                i_ = save;
                hasHref = true;
            } else {
                return false;
            }
            p = close + 1;
        }
        return true;
    }

    bool tag() {
        const qsizetype end = s_.indexOf(u'>', i_);
        if (end < 0) return false;
        const bool closing = i_ + 1 < end && s_[i_ + 1] == u'/';
        const bool selfClosing = !closing && s_[end - 1] == u'/';
        qsizetype nameFrom = i_ + (closing ? 2 : 1);
        qsizetype nameTo = nameFrom;
        // The names below are compared as written, so a tag in capitals is refused.
        while (nameTo < end && s_[nameTo].isLetter())
            ++nameTo;
        const QStringView name = s_.mid(nameFrom, nameTo - nameFrom);
        std::optional<Tag> t;
        if (name == u"div")
            t = Tag::Div;
        else if (name == u"p")
            t = Tag::P;
        else if (name == u"span")
            t = Tag::Span;
        else if (name == u"b")
            t = Tag::B;
        else if (name == u"i")
            t = Tag::I;
        else if (name == u"s")
            t = Tag::S;
        else if (name == u"a")
            t = Tag::A;
        else if (name == u"br" && selfClosing && nameTo == end - 1 && inBlock_) {
            // A line break: white space around it would be folded.
            Block& b = blocks_.back();
            if (b.last() == u' ') return false;
            i_ = end + 1;
            // The break is stored as a character of the paragraph, which keeps both lines in one
            // block under the same block format.
            return append(QString(kLineSeparator), inherited());
        }
        // Also catches breaks in any form other than the bare self-closed one inside a paragraph,
        // since t is still unset for them.
        if (!t || selfClosing) return false;
        if (closing) {
            // A closing tag must match the innermost open element and carry nothing after its
            // name, so crossed tags such as b, i, /b, /i are refused.
            if (nameTo != end || stack_.empty() || stack_.back().tag != *t) return false;
            if (*t == Tag::P) {
                // Trailing white space would be folded away, and a paragraph with no characters
                // at all is dropped with its formats.
                if (blocks_.back().last() == u' ' || blocks_.back().runs.empty()) return false;
                inBlock_ = false;
            }
            stack_.pop_back();
            i_ = end + 1;
            return true;
        }
        i_ = nameTo;
        QStringView style;
        QString href;
        bool hasHref = false;
        if (!attributes(end, style, href, hasHref)) return false;
        // A link needs a target, and no other tag may have one.
        if (hasHref != (*t == Tag::A)) return false;
        const bool inline_ = *t != Tag::Div && *t != Tag::P;
        // Paragraphs never nest and sit at the top or in the one division; inline markup lives
        // only in a paragraph.
        if (inline_ != inBlock_) return false;
        // A division is accepted only with nothing open around it.
        if (*t == Tag::Div && !stack_.empty()) return false;
        // A copy of the outer format. The tag's own property goes in first and the style after it,
        // so a bold tag with font-weight 600 ends up at 600, not 700.
        QTextCharFormat chars = inherited();
        switch (*t) {
        case Tag::B:
            chars.setProperty(QTextFormat::FontWeight, 700);
            break;
        case Tag::I:
            chars.setProperty(QTextFormat::FontItalic, true);
            break;
        case Tag::S:
            chars.setProperty(QTextFormat::FontStrikeOut, true);
            break;
        case Tag::A:
            chars.setProperty(QTextFormat::IsAnchor, true);
            chars.setProperty(QTextFormat::AnchorHref, href);
            break;
        default:
            break;
        }
        if (*t == Tag::P) {
            Block b;
            if (!applyStyle(style, chars, &b.format)) return false;
            b.chars = chars;
            // The paragraph is added before inBlock_ is set, because text and append take
            // blocks_.back() on the strength of that flag.
            blocks_.push_back(std::move(b));
            inBlock_ = true;
        } else if (!applyStyle(style, chars, nullptr)) {
            return false;
        }
        stack_.push_back({*t, chars});
        i_ = end + 1;
        return true;
    }

    QStringView s_;
    qsizetype i_ = 0;
    // No properties at all, so text without any styling keeps the document's defaults.
    QTextCharFormat base_;
    std::vector<Open> stack_;
    std::vector<Block> blocks_;
    bool inBlock_ = false;
};

} // namespace

bool readChatRichText(QTextDocument& doc, const QString& html) {
    std::optional<std::vector<Block>> blocks = Reader(html).read();
    if (!blocks) return false;
    // A document without text (a label's new one) is only cleared of its first block's formats,
    // and those are set below.
    if (!doc.isEmpty() || doc.blockCount() != 1 || blocks->empty()) doc.clear();
    // The edit block groups all the insertions into one change, so the document is not laid out
    // again after each of them.
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    bool first = true;
    for (const Block& b : *blocks) {
        if (first) {
            // A document has one block even when empty. The first paragraph takes it over;
            // inserting a block instead would leave an empty line on top.
            cursor.setBlockFormat(b.format);
            cursor.setBlockCharFormat(b.chars);
            first = false;
        } else {
            cursor.insertBlock(b.format, b.chars);
        }
        // The reader lets no line feed or paragraph separator into a run. insertText would start a
        // new block at one, and the blocks would no longer match the list.
        for (const Run& r : b.runs)
            cursor.insertText(r.text, r.format);
    }
    cursor.endEditBlock();
    return true;
}

} // namespace tesk::desktop
