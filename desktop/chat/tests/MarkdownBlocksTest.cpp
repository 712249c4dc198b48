// The block layer and the whole message: paragraphs, headings, rules, code, tables, quotes and
// lists with their margins, and the nasty cases (unclosed fences, deep quotes, HTML, huge lines).

#include "chat/MarkdownBlocks.h"
#include "chat/ChatMarkdown.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>

// Feeds Markdown text to renderChatMarkdown and compares the HTML, whole where the message is
// short and by fragments and counts where it is long. The expected HTML is put together from the
// same small builders, so a change of paragraph or wrapper style is made in one place. Line
// parsers are also called directly for cases that the rendered result would not tell apart. The
// last two tests check properties instead of exact output: no raw tags, and no stretch too long to
// wrap. PrintTo stands in the global namespace, beside QString, because GoogleTest finds it by
// argument-dependent lookup and then prints readable text on a failure.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tesk::desktop {
namespace {

// The four strings go to one arg() call, which fills the places in a single pass, so a body that
// holds "%1" itself is not filled in again. The "%;" of the line height is no place marker and
// stays.
QString para(const QString& body, int top, int bottom, const QString& color = "#272E3B") {
    return QStringLiteral(
               "<p style=\"margin-top:%1px; margin-bottom:%2px; line-height:152%; color:%3;\">%4</p>")
        .arg(QString::number(top), QString::number(bottom), color, body);
}
// The colour stands on the div and again on each paragraph, so an expectation in another colour
// has to pass it to both helpers.
QString wrap(const QString& blocks, const QString& color = "#272E3B") {
    return "<div style=\"color:" + color + "; font-size:13px;\">" + blocks + "</div>";
}
QString md(const QString& s) {
    return renderChatMarkdown(s, false);
}

// White space of any kind yields an empty string, not an empty wrapper div.
TEST(ChatMarkdown, BlankTextGivesNothing) {
    EXPECT_EQ(md(""), "");
    EXPECT_EQ(md("  \n\r\n\t "), "");
}

TEST(ChatMarkdown, OneWordAndTheErrorColours) {
    EXPECT_EQ(md("你好"), wrap(para("你好", 0, 0)));
    // The error flag changes the colour in both places; the layout stays the same.
    EXPECT_EQ(renderChatMarkdown("出错", true), wrap(para("出错", 0, 0, "#B91C1C"), "#B91C1C"));
}

TEST(ChatMarkdown, ParagraphsAndLineBreaks) {
    EXPECT_EQ(md("一\n二"), wrap(para("一<br/>二", 0, 0)));
    // Margins belong to the gap between blocks: 5px below the first and 6px above the second,
    // while the outer edges of the message stay at 0.
    const QString two = wrap(para("一", 0, 5) + para("二", 6, 0));
    EXPECT_EQ(md("一\n\n二"), two);
    EXPECT_EQ(md("一\r\n\r\n二"), two);
    // A lone CR ends a line as CRLF and LF do, so two of them make a blank line.
    EXPECT_EQ(md("一\r\r二"), two);
    EXPECT_EQ(md("<script>alert(1)</script>"), wrap(para("&lt;script&gt;alert(1)&lt;/script&gt;", 0, 0)));
}

TEST(ChatMarkdown, Headings) {
    // The bottom margin is fixed at 0 here, so this fits a heading that is the last block of its
    // message.
    const auto h = [](int size, int top, const QString& text) {
        return QStringLiteral(
                   "<p style=\"margin-top:%1px; margin-bottom:0px; font-size:%2px; font-weight:700; "
                   "color:#111827;\">%3</p>")
            .arg(QString::number(top), QString::number(size), text);
    };
    // A closing run of hashes is dropped together with the space before it. Level 1 is 15px, level
    // 2 is 14px and level 3 is 13px.
    EXPECT_EQ(md("# 标题 ##"), wrap(h(15, 0, "标题")));
    // A heading ends the paragraph above it without a blank line between them.
    EXPECT_EQ(md("段\n### 三级"), wrap(para("段", 0, 5) + h(13, 6, "三级")));
    // The last hash has no space before it, so it is text and not a closing run.
    EXPECT_EQ(md("## C#"), wrap(h(14, 0, "C#")));
    // Without a space after the hashes the line is plain text; so is one with seven hashes, and
    // one where nothing is left once the closing run is taken off.
    EXPECT_EQ(md("#标题"), wrap(para("#标题", 0, 0)));
    EXPECT_EQ(md("####### 七"), wrap(para("####### 七", 0, 0)));
    EXPECT_EQ(md("# ###"), wrap(para("# ###", 0, 0)));
    // ASSERT leaves the test when the optional is empty, so the next line can dereference it.
    // Three leading spaces are still allowed, four are not.
    ASSERT_TRUE(parseHeadingLine("   ###### 六"));
    EXPECT_EQ(parseHeadingLine("   ###### 六")->level, 6);
    EXPECT_FALSE(parseHeadingLine("    # 四个空格"));
}

TEST(ChatMarkdown, Rules) {
    // The line is drawn as the background of a one-cell table, 1px high; font size and line height
    // are cut to 1px along with it.
    const QString rule =
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:0px; "
        "margin-bottom:0px;\"><tr><td height=\"1\" style=\"background-color:#ECEEF2; font-size:1px; "
        "line-height:1px;\">&nbsp;</td></tr></table>";
    // Three equal marks make a rule, with spaces allowed between and around them. Two are too few,
    // and mixed marks do not count.
    for (const char* r : {"---", "***", "___", "- - -", " * * * "})
        EXPECT_EQ(md(r), wrap(rule)) << r;
    EXPECT_EQ(md("--"), wrap(para("--", 0, 0)));
    EXPECT_FALSE(isHorizontalRule("-*-"));
}

TEST(ChatMarkdown, CodeBlocks) {
    // Both margins are 0 because the block stands alone in its message; a test with a neighbour
    // has to change them.
    const QString open = "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:0px; "
                         "margin-bottom:0px; border-collapse:collapse; border:1px solid #ECEEF2; "
                         "background-color:#F7F8FA;\">";
    // This header row appears only when the fence names a language.
    const QString lang =
        "<tr><td style=\"background-color:#F0F2F5; border-bottom:1px solid #ECEEF2; padding:2px 7px; "
        "font-family:'Cascadia Mono','Consolas',monospace; font-size:9px; font-weight:600; "
        "color:#6B7280;\">js</td></tr>";
    // Also closes the table that the opening string starts, so the two belong together.
    const auto body = [](const QString& code) {
        return "<tr><td style=\"padding:6px 8px;\"><pre style=\"margin:0; font-family:'Cascadia "
               "Mono','Consolas',monospace; font-size:11px; color:#1F2937; white-space:pre-wrap;\">" +
               code + "</pre></td></tr></table>";
    };
    // Of the info "js title" the first word becomes the label. Inside the block the indentation is
    // kept, "<" is escaped and the asterisks are not read as bold.
    EXPECT_EQ(md("```js title\n  if (a < b) **x**\n```"), wrap(open + lang + body("  if (a &lt; b) **x**")));
    // A fence is closed by its own character in at least its own length: the backticks are content
    // here, and four tildes close three. The opening string is copied first because replace()
    // changes its object in place.
    EXPECT_EQ(md("~~~\na\n```\n~~~~\n后"),
              wrap(QString(open).replace("margin-bottom:0px", "margin-bottom:5px") + body("a\n```") +
                   para("后", 6, 0)));
    EXPECT_EQ(md("```\n未闭合\n# 不是标题"), wrap(open + body("未闭合\n# 不是标题"))) << "runs to the end";
    EXPECT_FALSE(parseFenceLine("``` a`b")) << "a backtick fence's info holds no backtick";
    EXPECT_TRUE(parseFenceLine("~~~ a`b"));
    EXPECT_FALSE(parseFenceLine("    ```"));
}

TEST(ChatMarkdown, Tables) {
    // The column without colons falls back to left, and colons on both sides centre it.
    const QString html = md("| 名称 | 数量 |\n|---|:-:|\n| 苹果 | `3` |\n| 梨 | 4 |");
    EXPECT_TRUE(html.contains("text-align:left;\">名称</th>"));
    EXPECT_TRUE(html.contains("text-align:center;\">数量</th>"));
    EXPECT_TRUE(
        html.contains("<td style=\"background-color:transparent; color:#272E3B; border:1px solid #ECEEF2; "
                      "padding:4px 6px; text-align:left;\">苹果</td>"));
    // The second body row has a tinted background where the first is transparent.
    EXPECT_TRUE(
        html.contains("<td style=\"background-color:#FAFBFD; color:#272E3B; border:1px solid #ECEEF2; "
                      "padding:4px 6px; text-align:center;\">4</td>"));
    EXPECT_TRUE(html.contains("font-size:10px;")) << "code in a cell is compact";
    // The header and two body rows; the alignment line makes no row of its own.
    EXPECT_EQ(html.count("<tr>"), 3);
    EXPECT_EQ(md("| a | b |\n不是对齐行"), wrap(para("| a | b |<br/>不是对齐行", 0, 0)));

    // An escaped pipe becomes a plain one and a pipe inside a code span does not split. The last
    // pipe is escaped too, so it belongs to the cell and is not the closing border. The
    // parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(splitTableRow("| a \\| b | `c|d` | e \\|"), (QStringList{"a | b", "`c|d`", "e |"}));
    EXPECT_EQ(*parseAlignmentRow("|:--|--:|:-:|---|"), (QStringList{"left", "right", "center", "left"}));
    EXPECT_FALSE(parseAlignmentRow("|--|x|"));
    // Dashes without a pipe are no alignment row; the same line alone is a horizontal rule.
    EXPECT_FALSE(parseAlignmentRow("---"));
    // Short rows are padded, long ones cut to the column count.
    const QString ragged = md("a|b|c\n-|-|-\n1|\n1|2|3|4");
    // Two body rows of three columns give 6 cells: "1|" gains the missing ones, and "1|2|3|4"
    // loses its fourth.
    EXPECT_EQ(ragged.count("<td"), 6);
    EXPECT_FALSE(ragged.contains(">4</td>"));
}

TEST(ChatMarkdown, Quotes) {
    const QString box =
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:0px; "
        "margin-bottom:0px; border-collapse:collapse;\"><tr><td width=\"3\" "
        "style=\"background-color:#D1D5DB;\"></td><td style=\"background-color:#F8F9FA; padding:4px "
        "8px; color:#4B5563;\">";
    // Consecutive quoted lines form one paragraph inside a single box.
    EXPECT_EQ(md("> 甲\n> 乙"), wrap(box + para("甲<br/>乙", 0, 0) + "</td></tr></table>"));
    const QString deep = md("> > > > > 底");
    // Each drawn level brings one bar cell of width 3, so the count is the depth.
    EXPECT_EQ(deep.count("<td width=\"3\""), 4);
    EXPECT_TRUE(deep.contains("&gt; 底</td>")) << "the fifth level is shown as written";
}

TEST(ChatMarkdown, ListsLevelsAndMarkers) {
    const QString html = md("- 零\n  - 一\n    - 二\n      - 三");
    // The glyph follows the level in a cycle of three, so the fourth level has the first glyph
    // again.
    for (const char* glyph : {"&#8226;</span>&nbsp;零", "&#9702;</span>&nbsp;一", "&#9642;</span>&nbsp;二",
                              "&#8226;</span>&nbsp;三"})
        EXPECT_TRUE(html.contains(glyph)) << glyph;
    // Each level adds 12px: 14, 26, 38, 50.
    for (const char* left : {"margin-left:14px", "margin-left:26px", "margin-left:38px", "margin-left:50px"})
        EXPECT_TRUE(html.contains(left)) << left;
    // The negative indent hangs the marker to the left of the item's text. Between tight items the
    // gap is 3px below and 2px above.
    EXPECT_TRUE(
        html.contains("<p style=\"margin-top:0px; margin-bottom:3px; margin-left:14px; text-indent:-10px;"));
    EXPECT_TRUE(html.contains("<p style=\"margin-top:2px; margin-bottom:0px; margin-left:50px;"));

    EXPECT_TRUE(md("- 项\n  续行").contains("项<br/>续行"));
    // A line without indentation ends the list and does not continue the item.
    const QString ended = md("- 项\n正文");
    EXPECT_TRUE(ended.contains(">正文</p>"));
    EXPECT_FALSE(ended.contains("项<br/>"));

    // Both delimiters are accepted, and "10)" is shown as "10.". The indent grows by 6px per
    // marker character, 15 for "9." and 21 for "10.", with the margin 3px above it.
    const QString ordered = md("9. 九\n10) 十");
    EXPECT_TRUE(ordered.contains("margin-left:18px; text-indent:-15px;"));
    EXPECT_TRUE(ordered.contains("margin-left:24px; text-indent:-21px;"));
    EXPECT_TRUE(ordered.contains("font-weight:600;\">10.</span>"));
    // Five digits are too many for a list number.
    EXPECT_EQ(md("12345. 五位"), wrap(para("12345. 五位", 0, 0)));

    // Either case of x ticks the box. An item with nothing after the brackets, or one in a
    // numbered list, keeps them as text, hence two ticked and one open.
    const QString tasks = md("- [x] 完成\n- [X] 也完成\n- [ ] 待办\n- [x]\n1. [x] 序号");
    EXPECT_EQ(tasks.count("&#9745;"), 2);
    EXPECT_EQ(tasks.count("&#9744;"), 1);
    EXPECT_TRUE(tasks.contains("&nbsp;[x]</p>"));
    EXPECT_TRUE(tasks.contains("&nbsp;[x] 序号</p>"));

    // A blank line between the items widens the gap to 5px below and 3px above.
    const QString two = md("- 甲\n\n- 乙");
    EXPECT_TRUE(two.contains("<p style=\"margin-top:0px; margin-bottom:5px;"));
    EXPECT_TRUE(two.contains("<p style=\"margin-top:3px; margin-bottom:0px;"));
}

// Inputs no sane message holds, but a model or a paste can: the renderer must neither hang,
// crash nor let markup through.
TEST(ChatMarkdown, HostileInputStaysEscapedAndBounded) {
    const QStringList inputs = {
        QString(20000, '*'),
        QString(20000, '`'),
        QString("*a ").repeated(7000),
        QString("[a").repeated(7000),
        QString("_a_b").repeated(5000),
        QString("> ").repeated(3000) + "x",
        QString("- ").repeated(5000),
        QString("|").repeated(10000) + "\n" + QString("-|").repeated(5000),
        QString("```\n").repeated(2000),
        QString("\\").repeated(9999),
        QString("[").repeated(5000) + QString("](").repeated(5000),
        "<img src=x onerror=alert(1)>",
        QString::fromUtf8("\xF0\x9F\x98\x80").repeated(3000),
    };
    // A hang or a crash shows by the test not finishing; the checks below look for markup that got
    // through.
    for (const QString& in : inputs) {
        const QString html = md(in);
        EXPECT_FALSE(html.contains("<img")) << in.left(20).toStdString();
        EXPECT_FALSE(html.contains("<script"));
    }
}

// The longest stretch of characters outside tags (an entity counts as one) without white space,
// a character of a script written without spaces, or a zero-width space.
qsizetype longestStretch(const QString& html) {
    qsizetype longest = 0, now = 0;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        if (c == u'<') {
            // The loop's own step then passes the '>'. The count is not reset, so a run that goes
            // on through a bold tag is measured as one.
            i = html.indexOf(u'>', i);
            continue;
        }
        // c still holds the '&', so any entity adds one, &nbsp; included: it is no place to wrap.
        // A surrogate pair adds two, since the scan goes by UTF-16 units.
        if (c == u'&') i = html.indexOf(u';', i);
        now = c.isSpace() || c == QChar(0x200B) || c.script() == QChar::Script_Han ? 0 : now + 1;
        longest = std::max(longest, now);
    }
    return longest;
}

// A run with no place to wrap gets one every kLongRunLength characters, invisible and taken out
// again by a copy; text that has places to wrap, Chinese without spaces among it, is left as it
// is. Entities, surrogate pairs and combining marks stay whole.
TEST(ChatMarkdown, LongRunsWithoutAPlaceToWrapGetOne) {
    const QString hex = QString(1000, u'f');
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(300);
    const QString accented = QString::fromUtf8("e\xCC\x81").repeated(300);
    // The last field tells whether a wrap point must appear. For the list item, "123.", the hard
    // space and kLongRunLength - 2 letters come to three over the limit, though the word alone is
    // under it.
    const struct {
        const char* name;
        QString markdown;
        bool broken;
    } cases[] = {
        {"hex", "数据：" + hex + " 完", true},
        {"hex in code", "`" + hex + "`", true},
        {"hex in a code block", "```\n" + hex + "\n```", true},
        {"hex in a bold run", "x**" + hex + "**y", true},
        {"ampersands", QString(600, u'&'), true},
        {"emoji", emoji, true},
        {"combining marks", accented, true},
        {"Chinese", QString::fromUtf8("\xE5\x88\x80\xE7\xBA\xBF").repeated(600), false},
        {"words", QStringLiteral("die line ").repeated(300), false},
        {"runs of 200 between spaces", (QString(200, u'a') + " ").repeated(20), false},
        // The marker of a list item is written against its first word.
        {"a word its list marker makes long enough", "123. " + QString(kLongRunLength - 2, u'b'), true},
        {"a run just short of the length", QString(kLongRunLength - 20, u'c'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString html = md(c.markdown);
        EXPECT_EQ(html.contains(QChar(0x200B)), c.broken);
        EXPECT_LE(longestStretch(html), kLongRunLength);
        const QString copied = withoutWrapPoints(html);
        EXPECT_FALSE(copied.contains(QChar(0x200B)));
        // What is left is the rendering of the same text, character for character.
        EXPECT_EQ(copied.size(), html.size() - html.count(QChar(0x200B)));
        for (qsizetype i = 0; i < html.size(); ++i) {
            if (html[i] != QChar(0x200B)) continue;
            // A wrap point at either end would be useless, and stopping here also keeps the reads
            // of the next character in range.
            ASSERT_GT(i, 0);
            ASSERT_LT(i + 1, html.size());
            // A low surrogate next would mean a split pair, and a mark next would mean an accent
            // cut from its letter.
            EXPECT_FALSE(html[i + 1].isLowSurrogate()) << i;
            EXPECT_FALSE(html[i + 1].isMark()) << i;
            // Never inside an entity: the last '&' before it is closed before it.
            const qsizetype amp = html.lastIndexOf(u'&', i);
            // With "&amp;" at 0 its ';' is at 4: a wrap point at 5 passes, one at 3 fails.
            EXPECT_TRUE(amp < 0 || html.indexOf(u';', amp) < i) << i;
        }
    }
    EXPECT_TRUE(md("数据：" + hex + " 完").remove(QChar(0x200B)).contains(hex));
    QString digits;
    // Gives a fixed but mixed sequence: 7 and 16 share no factor, so 16 steps visit all the
    // digits, and i / 16 shifts the next round. The first are 0, 7, e, and index 16 gives 1.
    for (int i = 0; i < 3000; ++i)
        digits.append(QLatin1Char("0123456789abcdef"[(i * 7 + i / 16) % 16]));
    // The limit has to hold for error messages too, with Chinese text written right against the
    // run.
    const QString reply = renderChatMarkdown(
        QStringLiteral("云端返回的数据：") + digits + QStringLiteral(" 请核对后重试。"), true);
    EXPECT_LE(longestStretch(reply), kLongRunLength) << reply.toStdString();
}

} // namespace
} // namespace tesk::desktop
