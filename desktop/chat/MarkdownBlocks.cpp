#include "chat/MarkdownBlocks.h"

#include "chat/ChatMarkdown.h"

#include <vector>

namespace tesk::desktop {

namespace {

const QString kMono = QStringLiteral("font-family:'Cascadia Mono','Consolas',monospace; ");
const QString kBulletGlyphs[] = {QStringLiteral("&#8226;"), QStringLiteral("&#9702;"),
                                 QStringLiteral("&#9642;"), QStringLiteral("&#8226;")};
constexpr int kHeadingPx[] = {15, 14, 13, 12, 12, 11};

// Leading spaces, when there are at most three of them; -1 otherwise.
qsizetype shortIndent(const QString& line) {
    qsizetype k = 0;
    while (k < line.size() && line[k] == QLatin1Char(' '))
        ++k;
    return k <= 3 ? k : -1;
}

// A block's HTML with its bottom-margin slot: head ends with "margin-bottom:", tail goes on
// with "px;…". The slot is filled once every block is known, never by searching the text.
struct Fragment {
    QString head;
    QString tail;
};

QString num(int v) {
    return QString::number(v);
}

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

class BlockRenderer {
public:
    BlockRenderer(const QStringList& lines, const RichTextPalette& pal, int quoteDepth)
        : lines_(lines), pal_(pal), quoteDepth_(quoteDepth) {}

    QString render();

private:
    int topMargin(int margin) const { return fragments_.empty() ? 0 : margin; }
    QString inl(const QString& text, bool compact = false) const {
        return renderMarkdownInline(text, pal_, compact, 0);
    }

    void codeBlock(qsizetype& j, const FenceLine& open);
    void rule(qsizetype& j);
    void heading(qsizetype& j, const HeadingLine& h);
    void table(qsizetype& j);
    void quote(qsizetype& j);
    void list(qsizetype& j);
    void paragraph(qsizetype& j);

    const QStringList& lines_;
    const RichTextPalette& pal_;
    int quoteDepth_;
    std::vector<Fragment> fragments_;
};

void BlockRenderer::codeBlock(qsizetype& j, const FenceLine& open) {
    const int top = topMargin(5);
    QStringList code;
    ++j;
    while (j < lines_.size()) {
        if (isClosingFence(lines_[j], open)) {
            ++j;
            break;
        }
        code.append(lines_[j]);
        ++j;
    }
    Fragment f;
    f.head = QLatin1String("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:") +
             num(top) + QLatin1String("px; margin-bottom:");
    f.tail = QLatin1String("px; border-collapse:collapse; border:1px solid ") + pal_.codeBlockBorder +
             QLatin1String("; background-color:") + pal_.codeBlockBg + QLatin1String(";\">");
    if (!open.language.isEmpty())
        f.tail += QLatin1String("<tr><td style=\"background-color:") + pal_.codeBlockHeaderBg +
                  QLatin1String("; border-bottom:1px solid ") + pal_.codeBlockBorder +
                  QLatin1String("; padding:2px 7px; ") + kMono +
                  QLatin1String("font-size:9px; font-weight:600; color:") + pal_.mutedColor +
                  QLatin1String(";\">") + escapeHtml(open.language) + QLatin1String("</td></tr>");
    f.tail += QLatin1String("<tr><td style=\"padding:6px 8px;\"><pre style=\"margin:0; ") + kMono +
              QLatin1String("font-size:11px; color:") + pal_.codeBlockText +
              QLatin1String("; white-space:pre-wrap;\">") + escapeHtml(code.join(QLatin1Char('\n'))) +
              QLatin1String("</pre></td></tr></table>");
    fragments_.push_back(std::move(f));
}

void BlockRenderer::rule(qsizetype& j) {
    Fragment f;
    f.head = QLatin1String("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:") +
             num(topMargin(6)) + QLatin1String("px; margin-bottom:");
    f.tail = QLatin1String("px;\"><tr><td height=\"1\" style=\"background-color:") + pal_.ruleColor +
             QLatin1String("; font-size:1px; line-height:1px;\">&nbsp;</td></tr></table>");
    fragments_.push_back(std::move(f));
    ++j;
}

void BlockRenderer::heading(qsizetype& j, const HeadingLine& h) {
    Fragment f;
    f.head = QLatin1String("<p style=\"margin-top:") + num(topMargin(h.level <= 2 ? 8 : 6)) +
             QLatin1String("px; margin-bottom:");
    f.tail = QLatin1String("px; font-size:") + num(kHeadingPx[h.level - 1]) +
             QLatin1String("px; font-weight:700; color:") + pal_.strongColor + QLatin1String(";\">") +
             inl(h.text) + QLatin1String("</p>");
    fragments_.push_back(std::move(f));
    ++j;
}

void BlockRenderer::table(qsizetype& j) {
    const int top = topMargin(5);
    const QStringList header = splitTableRow(lines_[j]);
    const QStringList aligns = *parseAlignmentRow(lines_[j + 1]);
    j += 2;
    std::vector<QStringList> rows;
    while (j < lines_.size()) {
        const QString& line = lines_[j];
        if (isBlank(line) || !line.contains(QLatin1Char('|')) || parseFenceLine(line) ||
            isHorizontalRule(line) || parseHeadingLine(line) || parseQuoteLine(line))
            break;
        rows.push_back(splitTableRow(line));
        ++j;
    }
    const qsizetype columns = std::max(header.size(), aligns.size());
    const auto align = [&](qsizetype c) { return c < aligns.size() ? aligns[c] : QStringLiteral("left"); };
    const auto cell = [](const QStringList& cells, qsizetype c) {
        return c < cells.size() ? cells[c] : QString();
    };

    Fragment f;
    f.head = QLatin1String("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:") +
             num(top) + QLatin1String("px; margin-bottom:");
    QString& t = f.tail;
    t = QLatin1String("px; border-collapse:collapse; border:1px solid ") + pal_.tableBorder +
        QLatin1String("; font-size:11px;\"><tr>");
    for (qsizetype c = 0; c < columns; ++c)
        t += QLatin1String("<th style=\"background-color:") + pal_.tableHeaderBg + QLatin1String("; color:") +
             pal_.tableHeaderText + QLatin1String("; font-weight:600; border:1px solid ") + pal_.tableBorder +
             QLatin1String("; padding:4px 6px; text-align:") + align(c) + QLatin1String(";\">") +
             inl(cell(header, c), true) + QLatin1String("</th>");
    t += QLatin1String("</tr>");
    for (size_t r = 0; r < rows.size(); ++r) {
        const QString bg = r % 2 == 0 ? QStringLiteral("transparent") : pal_.tableStripeBg;
        t += QLatin1String("<tr>");
        for (qsizetype c = 0; c < columns; ++c)
            t += QLatin1String("<td style=\"background-color:") + bg + QLatin1String("; color:") +
                 pal_.textColor + QLatin1String("; border:1px solid ") + pal_.tableBorder +
                 QLatin1String("; padding:4px 6px; text-align:") + align(c) + QLatin1String(";\">") +
                 inl(cell(rows[r], c), true) + QLatin1String("</td>");
        t += QLatin1String("</tr>");
    }
    t += QLatin1String("</table>");
    fragments_.push_back(std::move(f));
}

void BlockRenderer::quote(qsizetype& j) {
    const int top = topMargin(4);
    QStringList contents;
    while (j < lines_.size()) {
        const std::optional<QString> content = parseQuoteLine(lines_[j]);
        if (!content) break;
        contents.append(*content);
        ++j;
    }
    const QString inner = quoteDepth_ == 3 ? escapeHtml(contents.join(QLatin1Char('\n')))
                                           : renderMarkdownBlocks(contents, pal_, quoteDepth_ + 1);
    Fragment f;
    f.head = QLatin1String("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:") +
             num(top) + QLatin1String("px; margin-bottom:");
    f.tail = QLatin1String("px; border-collapse:collapse;\"><tr><td width=\"3\" style=\"background-color:") +
             pal_.quoteBar + QLatin1String(";\"></td><td style=\"background-color:") + pal_.quoteBg +
             QLatin1String("; padding:4px 8px; color:") + pal_.quoteText + QLatin1String(";\">") + inner +
             QLatin1String("</td></tr></table>");
    fragments_.push_back(std::move(f));
}

void BlockRenderer::list(qsizetype& j) {
    const bool first = fragments_.empty();
    QString items;
    QString lastHead, lastTail;
    bool any = false;
    while (j < lines_.size()) {
        std::optional<ListLine> item = parseBulletLine(lines_[j]);
        if (!item) item = parseOrderedLine(lines_[j]);
        if (!item) break;
        ++j;
        QString text = item->text;
        while (j < lines_.size() && !isBlockStart(lines_, j) &&
               (lines_[j].startsWith(QLatin1String("  ")) || lines_[j].startsWith(QLatin1Char('\t')))) {
            text += QLatin1Char('\n') + lines_[j].trimmed();
            ++j;
        }
        const int level = item->indent < 6 ? item->indent / 2 : 3;
        const int top = !any ? (first ? 0 : 3) : 2;
        const bool ordered = !item->number.isEmpty();

        QString marker;
        if (ordered) {
            marker = QLatin1String("<span style=\"color:") + pal_.mutedColor +
                     QLatin1String("; font-weight:600;\">") + escapeHtml(item->number) +
                     QLatin1String(".</span>&nbsp;");
        } else if (text.startsWith(QLatin1String("[x] "), Qt::CaseInsensitive)) {
            text.remove(0, 4);
            marker = QLatin1String("<span style=\"color:") + pal_.taskDoneColor +
                     QLatin1String("; font-weight:700;\">&#9745;</span>&nbsp;");
        } else if (text.startsWith(QLatin1String("[ ] "))) {
            text.remove(0, 4);
            marker = QLatin1String("<span style=\"color:") + pal_.taskOpenColor +
                     QLatin1String(";\">&#9744;</span>&nbsp;");
        } else {
            marker = QLatin1String("<span style=\"color:") + pal_.mutedColor + QLatin1String(";\">") +
                     kBulletGlyphs[level] + QLatin1String("</span>&nbsp;");
        }
        QString content;
        bool firstPiece = true;
        for (const QString& piece : text.split(QLatin1Char('\n'))) {
            if (!firstPiece) content += QLatin1String("<br/>");
            content += inl(piece);
            firstPiece = false;
        }

        int left = 14 + 12 * level, indent = 10;
        if (ordered) {
            const bool oneDigit = item->number.size() == 1;
            left = (oneDigit ? 18 : 24) + 12 * level;
            indent = oneDigit ? 15 : 21;
        }
        if (any) items += lastHead + QLatin1String("3") + lastTail;
        lastHead = QLatin1String("<p style=\"margin-top:") + num(top) + QLatin1String("px; margin-bottom:");
        lastTail = QLatin1String("px; margin-left:") + num(left) + QLatin1String("px; text-indent:-") +
                   num(indent) + QLatin1String("px; line-height:150%; color:") + pal_.textColor +
                   QLatin1String(";\">") + marker + content + QLatin1String("</p>");
        any = true;
    }
    fragments_.push_back(Fragment{items + lastHead, lastTail});
}

void BlockRenderer::paragraph(qsizetype& j) {
    const int top = topMargin(6);
    QString body = inl(lines_[j]);
    ++j;
    while (j < lines_.size() && !isBlockStart(lines_, j)) {
        body += QLatin1String("<br/>") + inl(lines_[j]);
        ++j;
    }
    Fragment f;
    f.head = QLatin1String("<p style=\"margin-top:") + num(top) + QLatin1String("px; margin-bottom:");
    f.tail = QLatin1String("px; line-height:152%; color:") + pal_.textColor + QLatin1String(";\">") + body +
             QLatin1String("</p>");
    fragments_.push_back(std::move(f));
}

QString BlockRenderer::render() {
    qsizetype j = 0;
    while (j < lines_.size()) {
        const QString& line = lines_[j];
        if (isBlank(line)) {
            ++j;
        } else if (const std::optional<FenceLine> fence = parseFenceLine(line)) {
            codeBlock(j, *fence);
        } else if (isHorizontalRule(line)) {
            rule(j);
        } else if (const std::optional<HeadingLine> h = parseHeadingLine(line)) {
            heading(j, *h);
        } else if (line.contains(QLatin1Char('|')) && j + 1 < lines_.size() &&
                   parseAlignmentRow(lines_[j + 1])) {
            table(j);
        } else if (parseQuoteLine(line)) {
            quote(j);
        } else if (parseBulletLine(line) || parseOrderedLine(line)) {
            list(j);
        } else {
            paragraph(j);
        }
    }
    QString out;
    for (size_t k = 0; k < fragments_.size(); ++k)
        out +=
            fragments_[k].head + QLatin1String(k + 1 == fragments_.size() ? "0" : "5") + fragments_[k].tail;
    return out;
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
    if (after >= line.size() || !line[after].isSpace()) return std::nullopt;
    QString text = line.mid(after).trimmed();
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char('#'))
        --end;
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
    if (c == QLatin1Char('`') && info.contains(QLatin1Char('`'))) return std::nullopt;
    const qsizetype space = info.indexOf(QLatin1Char(' '));
    return FenceLine{c, run, space < 0 ? info : info.left(space)};
}

std::optional<QString> parseQuoteLine(const QString& line) {
    const qsizetype k = shortIndent(line);
    if (k < 0 || k >= line.size() || line[k] != QLatin1Char('>')) return std::nullopt;
    qsizetype from = k + 1;
    if (from < line.size() && line[from] == QLatin1Char(' ')) ++from;
    return line.mid(from);
}

std::optional<ListLine> parseBulletLine(const QString& line) {
    const ListIndent in = listIndent(line);
    if (in.at >= line.size()) return std::nullopt;
    const QChar c = line[in.at];
    if (c != QLatin1Char('-') && c != QLatin1Char('*') && c != QLatin1Char('+') && c != QChar(0x2022))
        return std::nullopt;
    if (in.at + 1 >= line.size() || !line[in.at + 1].isSpace()) return std::nullopt;
    const QString text = line.mid(in.at + 1).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return ListLine{in.indent, QString(), text};
}

std::optional<ListLine> parseOrderedLine(const QString& line) {
    const ListIndent in = listIndent(line);
    qsizetype p = in.at;
    while (p < line.size() && p - in.at < 5 && line[p].isDigit())
        ++p;
    const qsizetype digits = p - in.at;
    if (digits < 1 || digits > 4) return std::nullopt;
    if (p >= line.size() || (line[p] != QLatin1Char('.') && line[p] != QLatin1Char(')'))) return std::nullopt;
    if (p + 1 >= line.size() || !line[p + 1].isSpace()) return std::nullopt;
    const QString text = line.mid(p + 1).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return ListLine{in.indent, line.mid(in.at, digits), text};
}

QStringList splitTableRow(const QString& line) {
    QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('|'))) t.remove(0, 1);
    if (t.endsWith(QLatin1Char('|')) && !(t.size() >= 2 && t[t.size() - 2] == QLatin1Char('\\'))) t.chop(1);
    QStringList cells;
    QString cell;
    bool code = false;
    for (qsizetype p = 0; p < t.size(); ++p) {
        const QChar c = t[p];
        if (c == QLatin1Char('\\') && p + 1 < t.size() && t[p + 1] == QLatin1Char('|')) {
            cell += QLatin1Char('|');
            ++p;
        } else if (c == QLatin1Char('`')) {
            cell += c;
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
    if (t.isEmpty() || !t.contains(QLatin1Char('|')) || !t.contains(QLatin1Char('-'))) return std::nullopt;
    QStringList aligns;
    for (const QString& raw : splitTableRow(t)) {
        const QString cell = raw.trimmed();
        qsizetype a = 0, b = cell.size();
        const bool left = a < b && cell[a] == QLatin1Char(':');
        if (left) ++a;
        const bool right = b > a && cell[b - 1] == QLatin1Char(':');
        if (right) --b;
        if (b <= a) return std::nullopt;
        for (qsizetype p = a; p < b; ++p)
            if (cell[p] != QLatin1Char('-')) return std::nullopt;
        aligns.append(left && right ? QStringLiteral("center")
                      : right       ? QStringLiteral("right")
                                    : QStringLiteral("left"));
    }
    return aligns;
}

bool isBlockStart(const QStringList& lines, qsizetype index) {
    const QString& line = lines[index];
    if (isBlank(line) || parseFenceLine(line) || isHorizontalRule(line) || parseHeadingLine(line) ||
        parseQuoteLine(line) || parseBulletLine(line) || parseOrderedLine(line))
        return true;
    return line.contains(QLatin1Char('|')) && index + 1 < lines.size() && parseAlignmentRow(lines[index + 1]);
}

QString renderMarkdownBlocks(const QStringList& lines, const RichTextPalette& palette, int quoteDepth) {
    if (lines.isEmpty()) return {};
    return BlockRenderer(lines, palette, quoteDepth).render();
}

QString renderChatMarkdown(const QString& markdown, bool isError) {
    if (markdown.trimmed().isEmpty()) return {};
    QString text = markdown;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const RichTextPalette& palette = isError ? errorPalette() : chatPalette();
    return QLatin1String("<div style=\"color:") + palette.textColor + QLatin1String("; font-size:13px;\">") +
           renderMarkdownBlocks(text.split(QLatin1Char('\n')), palette, 0) + QLatin1String("</div>");
}

} // namespace tesk::desktop
