/*
 * Turns chat Markdown into HTML for Qt's rich text, line by line. The render loop tries the block
 * kinds in a fixed order and hands the matching method a line index by reference; the method
 * writes its block and leaves the index on the first line it did not take. The parse functions at
 * the end decide what a line is, both for that loop and for isBlockStart, which ends paragraphs
 * and list items. Quotes run a nested renderer over their contents. All blocks go into one buffer
 * that only grows during rendering, because bottom margins are patched at remembered offsets.
 */
#include "chat/MarkdownBlocks.h"

#include "chat/ChatMarkdown.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace tesk::desktop {

namespace {

// Ends in its own semicolon and space because it is spliced between other declarations; the font
// names take single quotes as the style attribute is in double ones.
const QString kMono = u"font-family:'Cascadia Mono','Consolas',monospace; "_s;
// Indexed by list level, which list() caps at 3, so four entries are needed.
const QString kBulletGlyphs[] = {QStringLiteral("&#8226;"), QStringLiteral("&#9702;"),
                                 QStringLiteral("&#9642;"), QStringLiteral("&#8226;")};
// Indexed by heading level minus one; parseHeadingLine lets only levels 1 to 6 through.
constexpr int kHeadingPx[] = {15, 14, 13, 12, 12, 11};

// Leading spaces, when there are at most three of them; -1 otherwise.
qsizetype shortIndent(const QString& line) {
    qsizetype k = 0;
    while (k < line.size() && line[k] == QLatin1Char(' '))
        ++k;
    // Three spaces before "#" still make a heading, four give -1 and the line is refused. A tab is
    // not a space here and ends the count.
    return k <= 3 ? k : -1;
}

QString num(int v) {
    return QString::number(v);
}

// Appends the parts one after another to the buffer, with no joined temporary string.
template <typename... Parts> void put(QString& out, const Parts&... parts) {
    (out.append(parts), ...);
}

// The two numbers differ once tabs are involved: a tab is one character but two columns, so a tab
// and two spaces before "-" give indent 4 and at 3.
struct ListIndent {
    int indent = 0;
    qsizetype at = 0; // index of the marker
};

ListIndent listIndent(const QString& line) {
    ListIndent r;
    while (r.at < line.size() && (line[r.at] == QLatin1Char(' ') || line[r.at] == QLatin1Char('\t'))) {
        r.indent += line[r.at] == QLatin1Char('\t') ? 2 : 1;
        ++r.at;
    }
    return r;
}

// The closing run must use the opening character, be at least as long, and have only white space
// after it. A fence opened with three backticks is closed by four, but not by "~~~" or by three
// backticks and a word.
bool isClosingFence(const QString& line, const FenceLine& open) {
    const qsizetype k = shortIndent(line);
    if (k < 0) return false;
    qsizetype run = 0;
    while (k + run < line.size() && line[k + run] == open.fence)
        ++run;
    if (run < open.runLength) return false;
    for (qsizetype p = k + run; p < line.size(); ++p)
        if (!line[p].isSpace()) return false;
    return true;
}

bool isBlank(const QString& line) {
    return line.trimmed().isEmpty();
}

// Writes the blocks of one list of lines straight into the message's buffer. Each block's
// bottom margin is one digit (5, 0, or 3 between list items) written where the block's own
// style puts it; the slots are set once the next block is known, never by searching the text.
class BlockRenderer {
public:
    // Keeps references only, so the buffer, lines and palette must outlive the renderer. The
    // buffer may already hold text; blocks_ counts just this renderer's own blocks.
    BlockRenderer(QString& out, const QStringList& lines, const RichTextPalette& pal, int quoteDepth)
        : out_(out), lines_(lines), pal_(pal), quoteDepth_(quoteDepth) {}

    void render();

private:
    // The first block gets no top margin. This works inside the arguments of open because they are
    // evaluated before its body raises blocks_.
    int topMargin(int margin) const { return blocks_ == 0 ? 0 : margin; }
    void inl(QStringView text, bool compact = false) { appendMarkdownInline(out_, text, pal_, compact); }

    // Starts a block: its opening up to the bottom-margin digit, which is written as 5.
    template <typename... Parts> void open(const Parts&... parts) {
        put(out_, parts...);
        // The margin is a single digit, so it can later be overwritten with another digit without
        // moving the text behind it.
        lastSlot_ = out_.size();
        out_ += u'5';
        ++blocks_;
    }

    void codeBlock(qsizetype& j, const FenceLine& fence);
    void rule(qsizetype& j);
    void heading(qsizetype& j, const HeadingLine& h);
    void table(qsizetype& j);
    void quote(qsizetype& j);
    void list(qsizetype& j);
    void paragraph(qsizetype& j);

    QString& out_;
    const QStringList& lines_;
    const RichTextPalette& pal_;
    int quoteDepth_;
    // A whole list counts once, however many items it has.
    int blocks_ = 0;
    // Offset in out_ of the latest block's bottom-margin digit, -1 before the first block. An
    // offset survives the buffer's reallocations, where a pointer would not.
    qsizetype lastSlot_ = -1;
};

// Stops where the top margin's number goes, and kBottom carries on from there: with a margin of 4
// the style reads "margin-top:4px; margin-bottom:" and open adds the digit.
const QString kTableOpen = u"<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:"_s;
const QString kBottom = u"px; margin-bottom:"_s;

void BlockRenderer::codeBlock(qsizetype& j, const FenceLine& fence) {
    open(kTableOpen, num(topMargin(5)), kBottom);
    put(out_, u"px; border-collapse:collapse; border:1px solid "_s, pal_.codeBlockBorder,
        u"; background-color:"_s, pal_.codeBlockBg, u";\">"_s);
    if (!fence.language.isEmpty()) {
        put(out_, u"<tr><td style=\"background-color:"_s, pal_.codeBlockHeaderBg,
            u"; border-bottom:1px solid "_s, pal_.codeBlockBorder, u"; padding:2px 7px; "_s, kMono,
            u"font-size:9px; font-weight:600; color:"_s, pal_.mutedColor, u";\">"_s);
        appendEscapedHtml(out_, fence.language);
        out_ += u"</td></tr>"_s;
    }
    put(out_, u"<tr><td style=\"padding:6px 8px;\"><pre style=\"margin:0; "_s, kMono,
        u"font-size:11px; color:"_s, pal_.codeBlockText, u"; white-space:pre-wrap;\">"_s);
    bool firstLine = true;
    // Steps over the opening fence. Without a closing fence the block runs to the last line.
    ++j;
    while (j < lines_.size()) {
        if (isClosingFence(lines_[j], fence)) {
            ++j;
            break;
        }
        // Line breaks go between lines, not after each, so the block does not end in an empty
        // line. The text is escaped only; Markdown inside code stays as typed.
        if (!firstLine) out_ += u'\n';
        appendEscapedHtml(out_, lines_[j]);
        firstLine = false;
        ++j;
    }
    out_ += u"</pre></td></tr></table>"_s;
}

void BlockRenderer::rule(qsizetype& j) {
    // The rule is the background of a one-pixel-high table cell.
    open(kTableOpen, num(topMargin(6)), kBottom);
    put(out_, u"px;\"><tr><td height=\"1\" style=\"background-color:"_s, pal_.ruleColor,
        u"; font-size:1px; line-height:1px;\">&nbsp;</td></tr></table>"_s);
    ++j;
}

void BlockRenderer::heading(qsizetype& j, const HeadingLine& h) {
    // A level 2 heading gets top margin 8 and 14px text, a level 3 one 6 and 13px; as the first
    // block either gets top margin 0.
    open(u"<p style=\"margin-top:"_s, num(topMargin(h.level <= 2 ? 8 : 6)), kBottom);
    put(out_, u"px; font-size:"_s, num(kHeadingPx[h.level - 1]), u"px; font-weight:700; color:"_s,
        pal_.strongColor, u";\">"_s);
    inl(h.text);
    out_ += u"</p>"_s;
    ++j;
}

void BlockRenderer::table(qsizetype& j) {
    const QStringList header = splitTableRow(lines_[j]);
    // The dereference relies on the caller: render comes here only when line j + 1 exists and
    // parses as an alignment row.
    const QStringList aligns = *parseAlignmentRow(lines_[j + 1]);
    j += 2;
    std::vector<QStringList> rows;
    while (j < lines_.size()) {
        const QString& line = lines_[j];
        // List markers are not among the tests, so "- a | b" below the header is one more row and
        // not a list item.
        if (isBlank(line) || !line.contains(u'|') || parseFenceLine(line) || isHorizontalRule(line) ||
            parseHeadingLine(line) || parseQuoteLine(line))
            break;
        rows.push_back(splitTableRow(line));
        ++j;
    }
    // The wider of header and alignment row sets the width. With a header of 2 cells and 3
    // alignments, each row has 3: a row of 4 loses its last cell, a row of 1 gets two empty ones.
    const qsizetype columns = std::max(header.size(), aligns.size());
    static const QString kLeft = u"left"_s;
    // Returns a reference, so the fallback has to be a named string and not a temporary.
    const auto align = [&](qsizetype c) -> const QString& { return c < aligns.size() ? aligns[c] : kLeft; };
    const auto cell = [](const QStringList& cells, qsizetype c) {
        return c < cells.size() ? QStringView(cells[c]) : QStringView();
    };

    open(kTableOpen, num(topMargin(5)), kBottom);
    put(out_, u"px; border-collapse:collapse; border:1px solid "_s, pal_.tableBorder,
        u"; font-size:11px;\"><tr>"_s);
    for (qsizetype c = 0; c < columns; ++c) {
        put(out_, u"<th style=\"background-color:"_s, pal_.tableHeaderBg, u"; color:"_s, pal_.tableHeaderText,
            u"; font-weight:600; border:1px solid "_s, pal_.tableBorder, u"; padding:4px 6px; text-align:"_s,
            align(c), u";\">"_s);
        inl(cell(header, c), true);
        out_ += u"</th>"_s;
    }
    out_ += u"</tr>"_s;
    static const QString kTransparent = u"transparent"_s;
    for (size_t r = 0; r < rows.size(); ++r) {
        // The first body row is transparent and every second one striped; the header is not
        // counted.
        const QString& bg = r % 2 == 0 ? kTransparent : pal_.tableStripeBg;
        out_ += u"<tr>"_s;
        for (qsizetype c = 0; c < columns; ++c) {
            put(out_, u"<td style=\"background-color:"_s, bg, u"; color:"_s, pal_.textColor,
                u"; border:1px solid "_s, pal_.tableBorder, u"; padding:4px 6px; text-align:"_s, align(c),
                u";\">"_s);
            inl(cell(rows[r], c), true);
            out_ += u"</td>"_s;
        }
        out_ += u"</tr>"_s;
    }
    out_ += u"</table>"_s;
}

void BlockRenderer::quote(qsizetype& j) {
    QStringList contents;
    while (j < lines_.size()) {
        std::optional<QString> content = parseQuoteLine(lines_[j]);
        // Each line of the quote needs its own marker; a line without one ends it. Only one marker
        // is taken off per level, so ">> a" reaches the nested renderer as "> a".
        if (!content) break;
        contents.append(std::move(*content));
        ++j;
    }
    open(kTableOpen, num(topMargin(4)), kBottom);
    put(out_, u"px; border-collapse:collapse;\"><tr><td width=\"3\" style=\"background-color:"_s,
        pal_.quoteBar, u";\"></td><td style=\"background-color:"_s, pal_.quoteBg,
        u"; padding:4px 8px; color:"_s, pal_.quoteText, u";\">"_s);
    // Bounds the recursion. Starting from depth 0, the fourth quote inside one another writes its
    // contents as plain escaped text. The test is for exactly 3, so a caller has to start at 3 or
    // below.
    if (quoteDepth_ == 3) {
        appendEscapedHtml(out_, contents.join(u'\n'));
    } else {
        const qsizetype slot = lastSlot_;
        // The nested renderer counts its own blocks, so the first block in the quote has no top
        // margin and the last no bottom margin, whatever surrounds the quote.
        BlockRenderer(out_, contents, pal_, quoteDepth_ + 1).render();
        lastSlot_ = slot;
    }
    out_ += u"</td></tr></table>"_s;
}

void BlockRenderer::list(qsizetype& j) {
    // Read before the first item raises blocks_, and used for that item's top margin.
    const bool first = blocks_ == 0;
    bool any = false;
    while (j < lines_.size()) {
        std::optional<ListLine> item = parseBulletLine(lines_[j]);
        // Bullets and numbers are tried for each line, so both may mix in one list.
        if (!item) item = parseOrderedLine(lines_[j]);
        if (!item) break;
        ++j;
        QString text = std::move(item->text);
        // Takes up continuation lines: indented by two spaces or a tab, and not a block of their
        // own. "  more" joins the item, while "  - b" is a block start and becomes the next item,
        // one level deeper.
        while (j < lines_.size() && !isBlockStart(lines_, j) &&
               (lines_[j].startsWith(u"  "_s) || lines_[j].startsWith(u'\t'))) {
            text += u'\n';
            text += QStringView(lines_[j]).trimmed();
            ++j;
        }
        // Two columns make a level: indent 0 or 1 is level 0, 2 or 3 level 1, 4 or 5 level 2, and
        // 6 or more level 3.
        const int level = item->indent < 6 ? item->indent / 2 : 3;
        const int top = !any ? (first ? 0 : 3) : 2;
        const bool ordered = !item->number.isEmpty();
        int left = 14 + 12 * level, indent = 10;
        // The negative text-indent pulls the marker back into the left margin, and two or more
        // digits need more room. "7." at level 1 gives left 18 + 12 = 30 and indent 15; "12." at
        // level 0 gives 24 and 21.
        if (ordered) {
            const bool oneDigit = item->number.size() == 1;
            left = (oneDigit ? 18 : 24) + 12 * level;
            indent = oneDigit ? 15 : 21;
        }

        // The item before this one is not the last: its margin is 3.
        if (any)
            out_[lastSlot_] = u'3';
        else
            ++blocks_; // the list counts as one block
        // Written without open, which would count each item as a block; the digit's position must
        // be kept here just as open does it.
        put(out_, u"<p style=\"margin-top:"_s, num(top), kBottom);
        lastSlot_ = out_.size();
        out_ += u'5';
        put(out_, u"px; margin-left:"_s, num(left), u"px; text-indent:-"_s, num(indent),
            u"px; line-height:150%; color:"_s, pal_.textColor, u";\">"_s);
        if (ordered) {
            put(out_, u"<span style=\"color:"_s, pal_.mutedColor, u"; font-weight:600;\">"_s);
            appendEscapedHtml(out_, item->number);
            out_ += u".</span>&nbsp;"_s;
        } else if (text.startsWith(u"[x] "_s, Qt::CaseInsensitive)) {
            text.remove(0, 4);
            put(out_, u"<span style=\"color:"_s, pal_.taskDoneColor,
                u"; font-weight:700;\">&#9745;</span>&nbsp;"_s);
        } else if (text.startsWith(u"[ ] "_s)) {
            text.remove(0, 4);
            put(out_, u"<span style=\"color:"_s, pal_.taskOpenColor, u";\">&#9744;</span>&nbsp;"_s);
        } else {
            put(out_, u"<span style=\"color:"_s, pal_.mutedColor, u";\">"_s, kBulletGlyphs[level],
                u"</span>&nbsp;"_s);
        }
        bool firstPiece = true;
        // Each source line is rendered on its own, so inline markup cannot reach across a line
        // break.
        for (QStringView piece : QStringView(text).split(u'\n')) {
            if (!firstPiece) out_ += u"<br/>"_s;
            inl(piece);
            firstPiece = false;
        }
        out_ += u"</p>"_s;
        any = true;
    }
}

void BlockRenderer::paragraph(qsizetype& j) {
    open(u"<p style=\"margin-top:"_s, num(topMargin(6)), kBottom);
    put(out_, u"px; line-height:152%; color:"_s, pal_.textColor, u";\">"_s);
    // Taken without asking isBlockStart, since render has ruled out the other kinds. It also means
    // that each call uses up at least one line, which the render loop needs to come to an end.
    inl(lines_[j]);
    ++j;
    while (j < lines_.size() && !isBlockStart(lines_, j)) {
        out_ += u"<br/>"_s;
        inl(lines_[j]);
        ++j;
    }
    out_ += u"</p>"_s;
}

void BlockRenderer::render() {
    qsizetype j = 0;
    while (j < lines_.size()) {
        const QString& line = lines_[j];
        // Blank lines write nothing; they only separate blocks.
        if (isBlank(line)) {
            ++j;
        } else if (const std::optional<FenceLine> fence = parseFenceLine(line)) {
            codeBlock(j, *fence);
        } else if (isHorizontalRule(line)) {
            // Must be asked before the bullets, because "- - -" and "* * *" would pass as list
            // items too.
            rule(j);
        } else if (const std::optional<HeadingLine> h = parseHeadingLine(line)) {
            heading(j, *h);
        } else if (line.contains(u'|') && j + 1 < lines_.size() && parseAlignmentRow(lines_[j + 1])) {
            // Asked before quotes and lists, so a line such as "- a | b" with an alignment row
            // below it is a table's header.
            table(j);
        } else if (parseQuoteLine(line)) {
            quote(j);
        } else if (parseBulletLine(line) || parseOrderedLine(line)) {
            list(j);
        } else {
            paragraph(j);
        }
    }
    // The last block keeps no bottom margin. With no block written, as for blank lines alone,
    // there is no digit to set.
    if (lastSlot_ >= 0) out_[lastSlot_] = u'0';
}

} // namespace

bool isHorizontalRule(const QString& line) {
    const QString t = line.trimmed();
    if (t.size() < 3) return false;
    const QChar c = t[0];
    if (c != QLatin1Char('*') && c != QLatin1Char('-') && c != QLatin1Char('_')) return false;
    int count = 0;
    for (QChar x : t) {
        if (x == c)
            ++count;
        else if (!x.isSpace())
            return false;
    }
    // The length test above does not settle this, as spaces count there: "*  *" has four
    // characters but only two marks.
    return count >= 3;
}

std::optional<HeadingLine> parseHeadingLine(const QString& line) {
    const qsizetype k = shortIndent(line);
    if (k < 0) return std::nullopt;
    qsizetype hashes = 0;
    while (k + hashes < line.size() && line[k + hashes] == QLatin1Char('#'))
        ++hashes;
    if (hashes < 1 || hashes > 6) return std::nullopt;
    const qsizetype after = k + hashes;
    // White space must follow the marks, so "#tag" stays ordinary text.
    if (after >= line.size() || !line[after].isSpace()) return std::nullopt;
    QString text = line.mid(after).trimmed();
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char('#'))
        --end;
    // Closing hashes are dropped only after white space: "Title ##" gives "Title", while "C#"
    // stays whole. In "## ##" nothing but hashes is left, so the text is empty and the line is no
    // heading.
    if (end < text.size()) {
        if (end == 0)
            text.clear();
        else if (text[end - 1].isSpace())
            text = text.left(end).trimmed();
    }
    if (text.isEmpty()) return std::nullopt;
    return HeadingLine{static_cast<int>(hashes), text};
}

std::optional<FenceLine> parseFenceLine(const QString& line) {
    const qsizetype k = shortIndent(line);
    if (k < 0 || k >= line.size()) return std::nullopt;
    const QChar c = line[k];
    if (c != QLatin1Char('`') && c != QLatin1Char('~')) return std::nullopt;
    qsizetype run = 0;
    while (k + run < line.size() && line[k + run] == c)
        ++run;
    if (run < 3) return std::nullopt;
    const QString info = line.mid(k + run).trimmed();
    // Keeps a line such as ```a``` as inline code in a paragraph. Tilde fences have no such limit.
    if (c == QLatin1Char('`') && info.contains(QLatin1Char('`'))) return std::nullopt;
    const qsizetype space = info.indexOf(QLatin1Char(' '));
    // The language is the first word only: "cpp demo" gives "cpp".
    return FenceLine{c, run, space < 0 ? info : info.left(space)};
}

std::optional<QString> parseQuoteLine(const QString& line) {
    const qsizetype k = shortIndent(line);
    if (k < 0 || k >= line.size() || line[k] != QLatin1Char('>')) return std::nullopt;
    qsizetype from = k + 1;
    // One space at most belongs to the marker; further ones stay, so that indented list items
    // inside a quote keep their level.
    if (from < line.size() && line[from] == QLatin1Char(' ')) ++from;
    return line.mid(from);
}

std::optional<ListLine> parseBulletLine(const QString& line) {
    const ListIndent in = listIndent(line);
    if (in.at >= line.size()) return std::nullopt;
    const QChar c = line[in.at];
    if (c != QLatin1Char('-') && c != QLatin1Char('*') && c != QLatin1Char('+') && c != QChar(0x2022))
        return std::nullopt;
    // The white space tells an item from text like "-5" or "*bold*". A marker with no text after
    // it is refused below.
    if (in.at + 1 >= line.size() || !line[in.at + 1].isSpace()) return std::nullopt;
    const QString text = line.mid(in.at + 1).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return ListLine{in.indent, QString(), text};
}

std::optional<ListLine> parseOrderedLine(const QString& line) {
    const ListIndent in = listIndent(line);
    qsizetype p = in.at;
    // Reads up to five digits though four are allowed, so that a fifth is noticed: "2024. a" is an
    // item, "12345. a" is not.
    while (p < line.size() && p - in.at < 5 && line[p].isDigit())
        ++p;
    const qsizetype digits = p - in.at;
    if (digits < 1 || digits > 4) return std::nullopt;
    if (p >= line.size() || (line[p] != QLatin1Char('.') && line[p] != QLatin1Char(')'))) return std::nullopt;
    if (p + 1 >= line.size() || !line[p + 1].isSpace()) return std::nullopt;
    const QString text = line.mid(p + 1).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // The number is kept as typed, without its delimiter; list() writes a full stop after it, so
    // "3) a" shows as "3."
    return ListLine{in.indent, line.mid(in.at, digits), text};
}

QStringList splitTableRow(const QString& line) {
    QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('|'))) t.remove(0, 1);
    // An escaped pipe at the end is part of the last cell and must not be taken for the row's
    // closing one.
    if (t.endsWith(QLatin1Char('|')) && !(t.size() >= 2 && t[t.size() - 2] == QLatin1Char('\\'))) t.chop(1);
    QStringList cells;
    QString cell;
    bool code = false;
    for (qsizetype p = 0; p < t.size(); ++p) {
        const QChar c = t[p];
        // The backslash goes and the pipe stays as text, inside code as well.
        if (c == QLatin1Char('\\') && p + 1 < t.size() && t[p + 1] == QLatin1Char('|')) {
            cell += QLatin1Char('|');
            ++p;
        } else if (c == QLatin1Char('`')) {
            cell += c;
            // Pipes between backticks do not split: "| `a|b` | c |" has two cells. After an
            // unpaired backtick the rest of the row is one cell.
            code = !code;
        } else if (c == QLatin1Char('|') && !code) {
            cells.append(cell.trimmed());
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.append(cell.trimmed());
    return cells;
}

std::optional<QStringList> parseAlignmentRow(const QString& line) {
    const QString t = line.trimmed();
    // Requiring a pipe keeps a plain "---" a horizontal rule even when the line above it contains
    // a pipe.
    if (t.isEmpty() || !t.contains(QLatin1Char('|')) || !t.contains(QLatin1Char('-'))) return std::nullopt;
    QStringList aligns;
    for (const QString& raw : splitTableRow(t)) {
        const QString cell = raw.trimmed();
        qsizetype a = 0, b = cell.size();
        const bool left = a < b && cell[a] == QLatin1Char(':');
        if (left) ++a;
        const bool right = b > a && cell[b - 1] == QLatin1Char(':');
        if (right) --b;
        // At least one dash must remain between the colons: ":-:" is centred and "--:" right, but
        // ":" or "::" makes the whole row no alignment row.
        if (b <= a) return std::nullopt;
        for (qsizetype p = a; p < b; ++p)
            if (cell[p] != QLatin1Char('-')) return std::nullopt;
        aligns.append(left && right ? QStringLiteral("center")
                      : right       ? QStringLiteral("right")
                                    : QStringLiteral("left"));
    }
    return aligns;
}

// The index must lie within lines. The tests must match the kinds render knows: one missing here
// would let a paragraph swallow that block when no blank line comes before it.
bool isBlockStart(const QStringList& lines, qsizetype index) {
    const QString& line = lines[index];
    if (isBlank(line) || parseFenceLine(line) || isHorizontalRule(line) || parseHeadingLine(line) ||
        parseQuoteLine(line) || parseBulletLine(line) || parseOrderedLine(line))
        return true;
    return line.contains(QLatin1Char('|')) && index + 1 < lines.size() && parseAlignmentRow(lines[index + 1]);
}

// Gives the bare blocks without the enclosing div that renderChatMarkdown adds, and an empty
// string for no lines.
QString renderMarkdownBlocks(const QStringList& lines, const RichTextPalette& palette, int quoteDepth) {
    QString out;
    if (!lines.isEmpty()) BlockRenderer(out, lines, palette, quoteDepth).render();
    return out;
}

QString renderChatMarkdown(const QString& markdown, bool isError) {
    if (markdown.trimmed().isEmpty()) return {};
    QString text = markdown;
    // Pairs are replaced first; otherwise "\r\n" would become two line breaks and split paragraphs
    // apart.
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    const RichTextPalette& palette = isError ? errorPalette() : chatPalette();
    QString out;
    // An estimate that saves reallocations; the string still grows past it when the markup needs
    // more.
    out.reserve(6 * text.size() + 64);
    put(out, u"<div style=\"color:"_s, palette.textColor, u"; font-size:13px;\">"_s);
    // The renderer refers to the temporary list that split returns, which lives only to the end of
    // this statement, so render has to be called within it.
    BlockRenderer(out, text.split(u'\n'), palette, 0).render();
    out += u"</div>"_s;
    // Comes after rendering, when no remembered margin offset is in use any more, so a change in
    // the text's length does no harm.
    giveLongRunsWrapPoints(out, text);
    return out;
}

} // namespace tesk::desktop
