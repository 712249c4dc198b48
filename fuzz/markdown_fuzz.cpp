// libFuzzer target: any text as a chat message, rendered as rich text in both palettes, reduced
// to plain text and previewed. Nothing may crash or hang, and the output may hold no markup but
// the renderer's own: every tag is one it writes, every link goes to an allowed scheme.

#include "chat/ChatMarkdown.h"
#include "chat/MarkdownInline.h"

#include <QString>

#include <cstdlib>

namespace {

const char* const kOwnTags[] = {"<div ",  "</div>", "<p ",        "</p>",  "<table ", "</table>", "<tr>",
                                "</tr>",  "<td ",   "<td>",       "</td>", "<th ",    "</th>",    "<pre ",
                                "</pre>", "<span ", "</span>",    "<b ",   "</b>",    "<i>",      "</i>",
                                "<s ",    "</s>",   "<a href=\"", "</a>",  "<br/>"};

void checkMarkup(const QString& html) {
    for (qsizetype p = html.indexOf(QLatin1Char('<')); p >= 0; p = html.indexOf(QLatin1Char('<'), p + 1)) {
        const QStringView at = QStringView(html).mid(p);
        bool own = false;
        for (const char* tag : kOwnTags)
            if (at.startsWith(QLatin1String(tag))) own = true;
        if (!own) std::abort(); // markup from the message got through
        if (at.startsWith(QLatin1String("<a href=\""))) {
            const qsizetype end = html.indexOf(QLatin1Char('"'), p + 9);
            if (end < 0) std::abort();
            if (!tesk::desktop::isAllowedLinkUrl(html.mid(p + 9, end - p - 9)))
                std::abort(); // a scheme not allowed
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkMarkup(tesk::desktop::renderChatMarkdown(text, false));
    checkMarkup(tesk::desktop::renderChatMarkdown(text, true));
    const QString plain = tesk::desktop::stripMarkdown(text);
    if (plain.contains(QLatin1Char('\n'))) std::abort(); // the reduction is one line
    checkMarkup(tesk::desktop::renderPlainPreview(plain, false));
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    checkMarkup(tesk::desktop::renderMarkdownInline(firstLine, tesk::desktop::chatPalette(), true, 0));
    return 0;
}
