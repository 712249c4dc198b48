// The program's own check that the new codes and quoted texts of a replacement request appear.

#include "agent/vision/TextVerification.h"

#include <gtest/gtest.h>

using namespace tesk::desktop;

namespace {

// Opening of the finding about codes. The missing codes follow it in the order of the prompt,
// joined with "、", so a changed word or separator fails the rows that expect it.
const QString kCodes =
    QStringLiteral("程序级逐字比对发现：用户原始要求中指定的新编号/编码未在实际执行结果中找到：");
// Opening of the finding about quoted texts. It is an entry of its own and comes after the one
// about codes when both are missing.
const QString kTexts = QStringLiteral("程序级比对发现：用户指定的新文案未在执行后的画布文字中出现：");

TEST(TextVerificationTest, Cases) {
    struct Case {
        const char* what;
        QString prompt;
        // A code is not demanded when a parameter whose name contains "old" holds it, spaces
        // trimmed: "threshold" with " ZX-9001 " excuses the code just as "oldCode" does.
        QVariantMap params;
        // Texts read from the canvas. A code or quoted text counts as present when it is part of
        // one of them, as "新品上市" is of "限时·新品上市".
        QStringList canvas;
        // What the script returned. A new code inside it is accepted without any canvas text, as
        // the echoed AB-5678 shows.
        QVariant result;
        // The whole findings in their order; an empty list means that nothing is reported.
        QStringList expected;
    } cases[] = {
        {"old code left on the canvas", "把 AB-1234 改为 AB-5678", {}, {"AB-1234"}, {}, {kCodes + "AB-5678"}},
        {"new code on the canvas", "把 AB-1234 改为 AB-5678", {}, {"编号 AB-5678"}, {}, {}},
        {"two codes", "编号分别改为 PX-1001 和 PX-1002", {}, {"PX-1000"}, {}, {kCodes + "PX-1001、PX-1002"}},
        {"four characters are never demanded", "年份改为 2024", {}, {"2023"}, {}, {}},
        {"five characters with three digits", "型号改为 A1B23", {}, {"A1B22"}, {}, {kCodes + "A1B23"}},
        {"numbers with units", "尺寸改为 120mm 300dpi 16.5PT", {}, {"x"}, {}, {}},
        {"also before the marker", "AB-5678 改为 AB-5678 加粗", {}, {"x"}, {}, {}},
        {"a parameter that names the old value", "改为 ZX-9001", {{"oldCode", "ZX-9001"}}, {"x"}, {}, {}},
        {"threshold contains old", "改为 ZX-9001", {{"threshold", " ZX-9001 "}}, {"x"}, {}, {}},
        {"quoted text missing", "标题改为「新品上市」", {}, {"旧品上市"}, {}, {kTexts + "新品上市"}},
        {"quoted text present", "标题改为「新品上市」", {}, {"限时·新品上市"}, {}, {}},
        {"quoted text without canvas texts", "标题改为「新品上市」", {}, {}, QVariantMap{{"x", 1}}, {}},
        {"one character is not a quoted text", "标题改为「新」", {}, {"旧"}, {}, {}},
        {"no marker", "把编号更新一下 AB-5678", {}, {}, {}, {}},
        {"nothing after the marker", "AB-1234 改为  ", {}, {}, {}, {}},
        {"blank prompt", "   ", {}, {}, {}, {}},
        {"the script echoed the code",
         "把 AB-1234 改为 AB-5678",
         {},
         {},
         QVariantMap{{"changed", "AB-5678"}},
         {}},
        {"the script parameters hold it", "把 AB-1234 改为 AB-5678", {{"to", "AB-5678"}}, {}, {}, {}},
        {"codes then texts",
         "改为 QQ-12345 与“双十一特惠”",
         {},
         {"无关"},
         {},
         {kCodes + "QQ-12345", kTexts + "双十一特惠"}},
        {"an arrow is a marker", "SKU-001 -> SKU-002", {}, {"SKU-001"}, {}, {kCodes + "SKU-002"}},
        // A size or a resolution is a setting, not a code the canvas shows.
        {"a size", "把画板改成 90x54mm", {}, {"名片正面"}, {}, {}},
        {"a size in pixels", "画布改为 1920X1080", {}, {"x"}, {}, {}},
        {"a size in inches", "尺寸改为 8.5x11in", {}, {"x"}, {}, {}},
        {"each side with its unit", "纸张换成 210mmx297mm", {}, {"x"}, {}, {}},
        {"three sides", "盒子改为 120x80x45mm", {}, {"x"}, {}, {}},
        {"a resolution", "导出分辨率改为 300ppi", {}, {"x"}, {}, {}},
        {"a code beside a size",
         "尺寸改为 90x54mm，编号改为 AB-5678",
         {},
         {"AB-1234"},
         {},
         {kCodes + "AB-5678"}},
        {"a plain number is still a code", "批号改为 20240501", {}, {"20230101"}, {}, {kCodes + "20240501"}},
        {"a code with an x in it", "型号改为 AX90x54", {}, {"AX80x50"}, {}, {kCodes + "AX90x54"}},
        {"a size with a code after it", "改为 90x54-A01", {}, {"x"}, {}, {kCodes + "90x54-A01"}},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the awaited answer, so the last check also fails when the
        // function leaves the flag untouched: with one expected finding it starts false and must
        // come back true.
        bool found = !c.expected.isEmpty() ? false : true;
        const QStringList got = verifyTextReplacement(c.prompt, c.params, c.canvas, c.result, &found);
        EXPECT_EQ(got, c.expected) << c.what << ": " << got.join(" | ").toStdString();
        // The flag must agree with the list that was returned, whatever the table expected.
        EXPECT_EQ(found, !got.isEmpty()) << c.what;
    }
}

} // namespace
