// The inline layer: emphasis, code, links, escapes, and the nasty cases — unclosed markers,
// deep nesting, HTML in the text — as tables of input and expected rich text.

#include "chat/MarkdownInline.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <ostream>

// Feeds short Markdown fragments to the inline renderer and compares the HTML exactly, so tag
// order, styles and escaping all count. Small builders spell the expected tags, and a wrapper
// fixes palette, size and starting depth to keep table rows short. Further tests cover compact
// code, the error palette, the nesting limit, link filtering and the search for closing markers.
// PrintTo lets GoogleTest show a QString as readable text when a comparison fails.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tesk::desktop {
namespace {

// B and S are opening tags only; each row adds its own closing tag.
const QString B = QStringLiteral("<b style=\"color:#111827;\">");
const QString S = QStringLiteral("<s style=\"color:#6B7280;\">");
// The text must arrive already HTML-escaped. Both values go into one arg() call, so a "%" in the
// text is not taken for a placeholder.
QString code(const QString& escaped, bool compact = false) {
    return QStringLiteral("<span style=\"font-family:'Cascadia Mono','Consolas',monospace; font-size:%1px; "
                          "background-color:#F3F4F6; color:#111827;\">&nbsp;%2&nbsp;</span>")
        .arg(compact ? "10" : "11", escaped);
}
// The href is also given in its escaped form, so "&" in an address is written "&amp;" here.
QString link(const QString& href, const QString& label) {
    return QStringLiteral("<a href=\"%1\" style=\"color:#2563EB; text-decoration:underline;\">%2</a>")
        .arg(href, label);
}

QString inl(const QString& s) {
    return renderMarkdownInline(s, chatPalette(), false, 0);
}

struct Case {
    QString input;
    QString html;
};

TEST(MarkdownInline, Table) {
    const Case cases[] = {
        {"", ""},
        {"纯文本", "纯文本"},
        {"**粗**", B + "粗</b>"},
        {"***粗斜***", B + "<i>粗斜</i></b>"},
        {"~~删~~", S + "删</s>"},
        {"~单~", "~单~"},
        {"*斜*", "<i>斜</i>"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"*a **b** c*", "<i>a " + B + "b</b> c</i>"},
        {"**a *b* c**", B + "a <i>b</i> c</b>"},
        {"**word*", "*<i>word</i>"},
        {"***word", "***word"},
        {"**word***", B + "word</b>*"},
        {"snake_case_name", "snake_case_name"},
        {"__粗__ 后", B + "粗</b> 后"},
        {"a__b__c", "a__b__c"},
        {"_斜_", "<i>斜</i>"},
        {"\\*不斜\\*", "*不斜*"},
        {"\\_ \\[ \\`", "_ [ `"},
        {"\\a", "\\a"},
        {"<b>x</b> \"q\" 'a' & b", "&lt;b&gt;x&lt;/b&gt; &quot;q&quot; 'a' &amp; b"},
        {"`**`", code("**")},
        {"*a `*` b*", "<i>a " + code("*") + " b</i>"},
        {"*a `b*`", "*a " + code("b*")},
        {"``a", "``a"},
        {"` x `", code("x")},
        {"` `", code(" ")},
        {"``a ` b``", code("a ` b")},
        {"`<i>`", code("&lt;i&gt;")},
        {"[站点](https://a.cn/x?a=1&b=2)", link("https://a.cn/x?a=1&amp;b=2", "站点")},
        {"[**粗**](http://x.io)", link("http://x.io", B + "粗</b>")},
        {"[坏](javascript:alert(1))", "[坏](javascript:alert(1))"},
        {"[*坏*](file:///etc/passwd)", "[<i>坏</i>](file:///etc/passwd)"},
        {"[大写](HTTPS://A.CN)", link("HTTPS://A.CN", "大写")},
        {"[t](https://a.cn \"title\")", link("https://a.cn", "t")},
        {"[邮件](mailto:a@b.cn)", link("mailto:a@b.cn", "邮件")},
        {"[a[b]c](https://x.cn)", link("https://x.cn", "a[b]c")},
        {"[未闭合", "[未闭合"},
        {"[a](https://x.cn", "[a](" + link("https://x.cn", "https://x.cn")},
        {"见 https://a.cn/p.", "见 " + link("https://a.cn/p", "https://a.cn/p") + "."},
        {"(https://a.cn/p)", "(" + link("https://a.cn/p", "https://a.cn/p") + ")"},
        {"xhttps://a.cn", "xhttps://a.cn"},
        {"https://", "https://"},
        {"https://ab", link("https://ab", "https://ab")},
        {"http://a", "http://a"},
        {"http://ab", link("http://ab", "http://ab")},
        {"https://a.cn/路径", link("https://a.cn/", "https://a.cn/") + "路径"},
        {"https://a.cn/<x>", link("https://a.cn/", "https://a.cn/") + "&lt;x&gt;"},
        {"%1 %2", "%1 %2"},
    };
    // Streaming the input names the failing row; EXPECT_EQ lets the remaining rows run.
    for (const Case& c : cases)
        EXPECT_EQ(inl(c.input), c.html) << c.input.toStdString();
}

TEST(MarkdownInline, CompactCodeIsOnePixelSmaller) {
    EXPECT_EQ(renderMarkdownInline("`x`", chatPalette(), true, 0), code("x", true));
}

TEST(MarkdownInline, ErrorPaletteColoursEverything) {
    EXPECT_EQ(renderMarkdownInline("**a**", errorPalette()), "<b style=\"color:#991B1B;\">a</b>");
    EXPECT_EQ(renderMarkdownInline("~~a~~", errorPalette()), "<s style=\"color:#DC2626;\">a</s>");
}

TEST(MarkdownInline, NestingStopsAtSevenLevels) {
    QString deep = "核心";
    // Each pass wraps the text once more, so the link added last is the outermost and is rendered
    // first.
    for (int i = 0; i < 8; ++i)
        deep = "[" + deep + "](https://a.cn)";
    const QString html = inl(deep);
    // Of eight nested links the outer seven become anchors; the eighth is past the limit and keeps
    // its brackets.
    EXPECT_EQ(html.count("<a href"), 7);
    EXPECT_TRUE(html.contains("[核心](https://a.cn)")) << "the innermost text is shown as written";
    // Starting at depth 7 leaves no level to spend, so even plain bold comes back unrendered.
    EXPECT_EQ(renderMarkdownInline("**a**", chatPalette(), false, 7), "**a**");
}

// Apostrophes stay as they are. The link check ignores leading spaces and the case of the scheme,
// and refuses an address without a scheme.
TEST(MarkdownInline, EscapingAndLinks) {
    EXPECT_EQ(escapeHtml("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;'&amp;'&lt;/a&gt;");
    EXPECT_TRUE(isAllowedLinkUrl("  HTTPS://x"));
    EXPECT_TRUE(isAllowedLinkUrl("mailto:a@b"));
    EXPECT_FALSE(isAllowedLinkUrl("javascript:x"));
    EXPECT_FALSE(isAllowedLinkUrl("data:text/html,x"));
    EXPECT_FALSE(isAllowedLinkUrl("//evil.cn"));
}

// With spaceTest on, a marker at the very start or after a space cannot close: "*b" gives -1, but
// 0 with the test off. Escaped markers and those inside code spans are skipped, so "a\*b*" gives
// 4.
TEST(MarkdownInline, ClosingMarkerSearch) {
    struct Search {
        QString text;
        qsizetype start;
        QString marker;
        bool spaceTest;
        qsizetype found;
    };
    const Search cases[] = {
        {"ab*", 0, "*", true, 2},     {"a **", 0, "*", true, -1},     {"a *", 0, "*", true, -1},
        {"*b", 0, "*", true, -1},     {"*b", 0, "*", false, 0},       {"a\\*b*", 0, "*", true, 4},
        {"a`*`*", 0, "*", true, 4},   {"a``*`*``*", 0, "*", true, 8}, {"x**", 0, "**", false, 1},
        {"x***", 0, "***", false, 1}, {"a ~~", 0, "~~", true, -1},    {"a~~", 0, "~~", true, 1},
    };
    for (const Search& c : cases)
        EXPECT_EQ(findClosingMarker(c.text, c.start, c.marker, c.spaceTest), c.found) << c.text.toStdString();
}

} // namespace
} // namespace tesk::desktop
