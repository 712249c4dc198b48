// The chat's Markdown renderer on a 200 KB reply of the kind the model writes (headings, lists,
// tables, code, quotes, emphasis, links), against md4c's HTML renderer on the same text in the
// same run. Then the renderer alone on hostile lines of 20 and 40 KB (unclosed emphasis,
// backticks, brackets, underscores): a linear renderer takes twice as long for twice the text.

#include "BenchSupport.h"
#include "chat/ChatMarkdown.h"

#include <md4c-html.h>

#include <QString>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using tesk::bench::medianTimesInTurns;

QString chatReply(qsizetype bytes) {
    const QString section = QStringLiteral(
        "## 第 %1 步：印前检查结果\n\n"
        "已检查 **12 个画板**、*86 个文本框* 与 `doc.scanColors()` 的结果，发现 ~~3~~ 2 处问题，详见 "
        "[说明](https://tesk.example/docs/preflight) 或 https://tesk.example/faq。\n\n"
        "| 项目 | 结果 | 建议 |\n|:--|:-:|--:|\n| 出血 | `3mm` 不足 | 外扩到 **3mm** |\n"
        "| 四色黑 | 4 处 | 转单黑 |\n| 细线 | 0.1pt | 加粗到 _0.25pt_ |\n\n"
        "1. 先用 `inspect_document` 探测拓扑\n2. 再按分支处理：\n   - 蒙版有余量 → 原位外扩\n"
        "   - [x] 纯色底 → 外扩贴边路径\n   - [ ] 裸位图 → 镜像出血\n\n"
        "> 提示：加出血**绝不是**放大图稿，成品区必须保持 100% 不变。\n> 文字离裁切边不足 2mm 时请留意。\n\n"
        "```js\nconst r = doc.addDieCutOffset(3, 'CutContour', 'round', { outerOnly: true });\n"
        "console.log('刀线', r.ids.length);\nreturn r;\n```\n\n---\n\n");
    QString text;
    for (int i = 1; text.toUtf8().size() < bytes; ++i)
        text += QString(section).arg(i);
    return text;
}

std::string md4cHtml(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    md_html(
        utf8.data(), static_cast<MD_SIZE>(utf8.size()),
        [](const MD_CHAR* text, MD_SIZE size, void* user) {
            static_cast<std::string*>(user)->append(text, size);
        },
        &out, MD_DIALECT_GITHUB, 0);
    return out;
}

} // namespace

int main() {
    const QString reply = chatReply(200 * 1024);
    const std::string utf8 = reply.toStdString();
    volatile qsizetype sink = 0;
    // One call of each a round: either takes several milliseconds on the reply.
    const std::vector<double> rendered = medianTimesInTurns(
        21, {{1, [&] { sink = sink + tesk::desktop::renderChatMarkdown(reply, false).size(); }},
             {1, [&] { sink = sink + static_cast<qsizetype>(md4cHtml(utf8).size()); }}});
    const double ours = rendered[0], theirs = rendered[1];
    const qsizetype ourBytes = tesk::desktop::renderChatMarkdown(reply, false).toUtf8().size();
    const size_t theirBytes = md4cHtml(utf8).size();
    std::printf("markdown: ratio %.2f (renderChatMarkdown %.2f ms vs md4c-html %.2f ms on a %zu-byte reply, "
                "writing %lld "
                "vs %zu bytes of HTML; goal <= 3)\n",
                ours / theirs, ours * 1e3, theirs * 1e3, utf8.size(), static_cast<long long>(ourBytes),
                theirBytes);

    for (const char* unit : {"*a ", "`a ", "[a", "_a_b", "~~a ", "**a "}) {
        const QString u = QString::fromUtf8(unit);
        const QString small = u.repeated(20 * 1024 / u.size()), large = u.repeated(40 * 1024 / u.size());
        // A fraction of a millisecond a call on the smallest: blocks of four.
        const std::vector<double> t = medianTimesInTurns(
            15, {{4, [&] { sink = sink + tesk::desktop::renderChatMarkdown(small, false).size(); }},
                 {4, [&] { sink = sink + tesk::desktop::renderChatMarkdown(large, false).size(); }}});
        const double a = t[0], b = t[1];
        std::printf(
            "markdown-linear '%s': ratio %.2f (40 KB %.2f ms vs 20 KB %.2f ms; linear is 2, quadratic 4)\n",
            unit, b / a, b * 1e3, a * 1e3);
    }
    return 0;
}
