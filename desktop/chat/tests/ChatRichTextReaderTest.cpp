// The chat's rich text read straight into a document: for every kind of message the renderer
// writes, the reader makes what Qt's HTML reader makes of the same text (every block and run of
// characters with every format property, and the same laid-out size), or declines and leaves
// the document alone.

#include "chat/ChatRichTextReader.h"
#include "chat/ChatMarkdown.h"

#include <QDebug>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace tesk::desktop {
namespace {

QString describe(const QTextFormat& f) {
    QString s;
    QDebug d(&s);
    d.nospace();
    const QMap<int, QVariant> props = f.properties();
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        d << Qt::hex << it.key() << Qt::dec << '=' << it.value() << ' ';
    return s;
}

// Everything the designer sees of a document: each block's formats and each run's characters
// and format, and its size laid out at a card's width.
std::string describe(QTextDocument& doc) {
    QString s = QStringLiteral("frame ") + describe(doc.rootFrame()->frameFormat()) + u'\n';
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        s += QStringLiteral("block ") + describe(b.blockFormat()) + QStringLiteral("| chars ") +
             describe(b.charFormat()) + u'\n';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            QString text = f.text();
            text.replace(QChar(0x2028), QStringLiteral("<LS>"))
                .replace(QChar::Nbsp, QStringLiteral("<NBSP>"));
            s += QStringLiteral("  '") + text + QStringLiteral("' ") + describe(f.charFormat()) + u'\n';
        }
    }
    doc.setTextWidth(320);
    s += QStringLiteral("size %1 x %2, plain '%3'")
             .arg(doc.size().width())
             .arg(doc.size().height())
             .arg(doc.toPlainText());
    return s.toStdString();
}

void prepare(QTextDocument& doc) {
    doc.setUndoRedoEnabled(false);
    doc.setDocumentMargin(0);
    QFont font;
    font.setPixelSize(13);
    doc.setDefaultFont(font);
}

struct Case {
    const char* markdown;
    bool isError;
    // The reader takes the message (false: it declines, and the caller reads it as HTML).
    bool read;
};

const Case kCases[] = {
    {"你好", false, true},
    {"出错了", true, true},
    {"一\n二", false, true},
    {"一\n\n二", false, true},
    {"## 第 3 步\n\n- 已选中 **2** 个对象\n- 刀线外扩 `3mm`\n\n完成。", false, true},
    {"# 一级\n## 二级\n### 三级\n#### 四级\n##### 五级\n###### 六级", false, true},
    {"一 [链接](https://example.com/a?b=1&c=2) *斜* ~~删~~ ***粗斜*** __粗__ _斜_", false, true},
    {"见 https://example.com/x。", false, true},
    {"1. 一\n2. 二\n10. 十\n- [x] 好\n- [ ] 未\n  - 子项\n    - 孙项", false, true},
    {"- 项\n  续行\n- 二", false, true},
    {"a & b < c > d \"e\" 'f'", false, true},
    {"<b>不是标签</b> &amp; &nbsp;", false, true},
    {"表 `a | b` 与 `` ` `` 代码", false, true},
    {"\\*不是强调\\* 和 \\`不是代码\\`", false, true},
    {"中文English混排 123 ，标点。", false, true},
    {"段一\n\n---\n\n段二", false, false},
    {"```js\nconst a = 1;\n```", false, false},
    {"| 列 | 值 |\n|---|---:|\n| a | 1 |", false, false},
    {"> 引用\n> 二行", false, false},
    {"两个  空格", false, false},
    {"行尾空格  \n下一行", false, false},
    {"[**粗的链接**](https://example.com) 与 https://example.com/?x=1&y=2", false, true},
    {"## 用 `doc.getSelection()` 取 **选区**", false, true},
    {"- 失败：**3** 个\n- 原因 `E42`", true, true},
    {"\t缩进", false, false},
    {"", false, true},
    {"   ", false, true},
    // White space HTML folds or drops: a full-width space (an indent of Chinese text), a line
    // separator, an em space, a vertical tab.
    {"全角\u3000空格", false, false},
    {"\u3000\u3000首行缩进", false, false},
    {"行\u2028分隔", false, false},
    {"a\u2003b", false, false},
    {"a\vb", false, false},
    {"表情 😀 与 a\u00a0b", false, true},
    // A paragraph with no characters is dropped with its formats.
    {"[](https://example.com)", false, false},
};

class ChatRichTextReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(ChatRichTextReaderTest, ReadsAsQtsHtmlReaderDoesOrDeclines) {
    const Case& c = GetParam();
    const QString html = renderChatMarkdown(QString::fromUtf8(c.markdown), c.isError);
    QTextDocument expected;
    prepare(expected);
    expected.setHtml(html);
    QTextDocument read;
    prepare(read);
    read.setPlainText(QStringLiteral("旧的文字"));
    const bool took = readChatRichText(read, html);
    EXPECT_EQ(took, c.read) << html.toStdString();
    if (took)
        EXPECT_EQ(describe(read), describe(expected)) << html.toStdString();
    else
        EXPECT_EQ(read.toPlainText(), QStringLiteral("旧的文字"));
}

INSTANTIATE_TEST_SUITE_P(Messages, ChatRichTextReaderTest, ::testing::ValuesIn(kCases));

// Messages made of the renderer's markup pieces strung together at random (a fixed seed): each
// one the reader takes reads as the HTML reader reads it.
TEST(ChatRichTextReader, ReadsGeneratedMessagesAsQtsHtmlReaderDoes) {
    const char* const pieces[] = {
        "**",     "*",      "_",     "__",
        "~~",     "`",      "[",     "](https://a.com/?q=1&r=2)",
        "\n",     "\n\n",   "- ",    "1. ",
        "12. ",   "## ",    "#",     " ",
        "  ",     "中",     "。",    "a",
        "b",      "&",      "<",     ">",
        "\"",     "'",      "\\",    " https://x.com/y ",
        "\u00a0", "\u3000", "\t",    "\u2028",
        "\u2029", "|",      "> ",    "- [x] ",
        "  - ",   "    - ", "😀",    "```",
        "---",    "&amp;",  "&#39;", "[]",
        "()",     "~",
    };
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffffff;
    };
    int taken = 0;
    for (int n = 0; n < 10000; ++n) {
        QString markdown;
        for (int k = 1 + int(next() % 14); k > 0; --k)
            markdown += QString::fromUtf8(pieces[next() % std::size(pieces)]);
        const QString html = renderChatMarkdown(markdown, next() % 2 == 1);
        QTextDocument read;
        prepare(read);
        if (!readChatRichText(read, html)) continue;
        ++taken;
        QTextDocument expected;
        prepare(expected);
        expected.setHtml(html);
        ASSERT_EQ(describe(read), describe(expected)) << markdown.toStdString() << "\n" << html.toStdString();
    }
    EXPECT_GT(taken, 2000) << "most of them are read";
}

// The folded preview of a long answer is one escaped paragraph of its own.
TEST(ChatRichTextReader, ReadsThePreviewParagraph) {
    for (const QString& text : {QStringLiteral("预览 a < b & c…"), QStringLiteral("x")}) {
        const QString html = renderPlainPreview(text, false);
        QTextDocument expected;
        prepare(expected);
        expected.setHtml(html);
        QTextDocument read;
        prepare(read);
        ASSERT_TRUE(readChatRichText(read, html)) << html.toStdString();
        EXPECT_EQ(describe(read), describe(expected));
    }
}

// Text the renderer never writes is left to the HTML reader, the document untouched.
TEST(ChatRichTextReader, DeclinesWhatTheRendererNeverWrites) {
    const char* const foreign[] = {
        "<p>a<img src=\"x.png\"/></p>",
        "<p style=\"margin-top:1em;\">a</p>",
        "<p style=\"color:red;\">a</p>",
        "<p>a &copy; b</p>",
        "<p>a<p>b</p></p>",
        "<span>a</span>",
        "<p>a</span>",
        "<p>a",
        "<div style=\"margin-top:3px;\"><p>a</p></div>",
        "<p><a>a</a></p>",
        "<p onclick=\"x\">a</p>",
        "<table><tr><td>a</td></tr></table>",
        "<p>a\nb</p>",
        "<p>&#0;</p>",
    };
    for (const char* html : foreign) {
        QTextDocument doc;
        prepare(doc);
        doc.setPlainText(QStringLiteral("旧的文字"));
        EXPECT_FALSE(readChatRichText(doc, QString::fromUtf8(html))) << html;
        EXPECT_EQ(doc.toPlainText(), QStringLiteral("旧的文字")) << html;
    }
}

} // namespace
} // namespace tesk::desktop

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
