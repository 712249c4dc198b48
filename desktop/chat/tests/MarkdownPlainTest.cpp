// The plain-text reduction and the preview paragraph.

#include "chat/ChatMarkdown.h"

#include <gtest/gtest.h>

#include <ostream>

// Checks two ways of showing a message without rich formatting: stripMarkdown reduces Markdown to
// one line of text, and renderPlainPreview escapes the source into one styled paragraph with its
// markers left in place. PrintTo makes failed QString comparisons readable.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tesk::desktop {
namespace {

TEST(StripMarkdown, Table) {
    struct Case {
        QString input;
        QString plain;
    };
    // A four-digit number is not a list marker, a rule disappears only when it fills its line, and
    // one quote level is removed per line. Fenced code keeps its asterisks.
    const Case cases[] = {
        {"", ""},
        {"# 标题\n\n这是 **粗体** 与 `代码`", "标题 这是 粗体 与 代码"},
        {"- [x] 已完成\n1. 第一\n2) 第二", "已完成 第一 第二"},
        {"1234. 四位", "1234. 四位"},
        {"| 名称 | 数量 |\n|---|---|\n| 苹果 | 3 |", "名称 数量 苹果 3"},
        {"见 [文档](https://a.cn) 与 ---\n---", "见 文档 与 ---"},
        {"```js\n  const a = **1**;  \n\n```\n后", "const a = **1**; 后"},
        {"*斜体* 和 __粗体__ 和 snake_case_name", "斜体 和 粗体 和 snake_case_name"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"> 引用\n>> 再引", "引用 > 再引"},
        {"~~删~~ ***强***", "删 强"},
        {"[[[[a](b)", "[[[a"},
        {"\r\n  多  空格\r行  ", "多 空格 行"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripMarkdown(c.input), c.plain) << c.input.toStdString();
}

TEST(StripMarkdown, LongHostileLinesStayBounded) {
    // The last bracket pairs with "](x)" as a link with an empty label, so 29999 remain.
    EXPECT_EQ(stripMarkdown(QString("[").repeated(30000) + "](x)"), QString("[").repeated(29999));
    // No star can close after a space, so only the trailing space is lost.
    EXPECT_EQ(stripMarkdown(QString("*a ").repeated(10000)).size(), 30000 - 1);
}

// Only a truly empty text gives no paragraph; three spaces still give one. The flag selects the
// red text colour.
TEST(PlainPreview, EscapedParagraphInTheMessagesColour) {
    EXPECT_EQ(renderPlainPreview("", false), "");
    EXPECT_EQ(renderPlainPreview("   ", false),
              "<p style=\"margin:0; line-height:152%; font-size:13px; color:#272E3B;\">   </p>");
    EXPECT_EQ(renderPlainPreview("a<b", true),
              "<p style=\"margin:0; line-height:152%; font-size:13px; color:#B91C1C;\">a&lt;b</p>");
    EXPECT_EQ(renderPlainPreview("**不解析**\n行", false),
              "<p style=\"margin:0; line-height:152%; font-size:13px; color:#272E3B;\">**不解析**\n行</p>");
}

} // namespace
} // namespace tesk::desktop
