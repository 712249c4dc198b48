// The classifiers that steer a run, as tables of prompts and scripts with the expected answer.

#include "agent/AgentIntent.h"

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// Pins down the answers of the intent classifiers by running each over short prompts, and in some
// cases a script text or flags as well. Rows in a table pair an input with its expected answer and
// print that input on failure, so a broken row names itself. Most tables mix near misses with
// hits, since a keyword rule goes wrong as easily by matching too much as by missing a phrase. The
// tests share no state and can run in any order.
struct PromptCase {
    const char* prompt;
    bool expected;
};

TEST(AgentIntent, ComplexDesignTask) {
    // The length limit is exclusive: 141 characters of filler count as complex, 140 do not. The
    // third check shows that the flag alone is enough, even for a short prompt without a keyword.
    EXPECT_TRUE(isComplexDesignTask(QString(141, QLatin1Char('x')), false));
    EXPECT_FALSE(isComplexDesignTask(QString(140, QLatin1Char('x')), false));
    EXPECT_TRUE(isComplexDesignTask(QStringLiteral("随便"), true));
    // These prompts are far below the length limit and the flag is off, so wording alone decides.
    // MASK in capitals shows that letter case is ignored here.
    const PromptCase cases[] = {{"给画板加 3mm 出血", true},
                                {"apply a MASK here", true},
                                {"删除空图层", false},
                                {"把字改成红色", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isComplexDesignTask(QString::fromUtf8(c.prompt), false), c.expected) << c.prompt;
}

TEST(AgentIntent, ScaleArrayAndTextLayout) {
    // Spaces around the number and between the English words are optional, and capitals match too.
    // Aligning left is an edit but neither scales nor repeats.
    const PromptCase scale[] = {{"放大 1.5 倍", true},     {"放大1.5倍", true},     {"复制 3 份", true},
                                {"step and repeat", true}, {"STEPANDREPEAT", true}, {"对齐左边", false}};
    for (const auto& c : scale)
        EXPECT_EQ(isScaleOrArrayIntent(QString::fromUtf8(c.prompt)), c.expected) << c.prompt;
    // Scaling a table must stay out of text layout, while aligning text belongs to it.
    const PromptCase textLayout[] = {{"把表格缩放一下", false}, {"文字左对齐", true}, {"删除图层", false}};
    for (const auto& c : textLayout)
        EXPECT_EQ(isTextLayoutIntent(QString::fromUtf8(c.prompt)), c.expected) << c.prompt;
}

TEST(AgentIntent, ScriptClassifiers) {
    struct CodeCase {
        const char* code;
        bool unchanged;
    };
    // Script matching, unlike prompt matching, respects letter case: DOC.addText is not taken for
    // a call on doc. Changing the selection already counts as a change, although no object is
    // touched.
    const CodeCase codes[] = {{"return doc.getSelectionBounds();", true},
                              {"doc.addText({text:'a'})", false},
                              {"DOC.addText({})", true},
                              {"doc. addText({})", true},
                              {"doc.selectByIds([1])", false}};
    for (const auto& c : codes)
        EXPECT_EQ(isReadOnlyScript(QString::fromUtf8(c.code)), c.unchanged) << c.code;

    // The prompt stays the same in both checks, so the difference comes from the script: with a
    // selection made first, addPath counts as creating only once copy: true is there.
    const QString drawIcon = QStringLiteral("画一个图标");
    EXPECT_FALSE(scriptCreatesObjects(drawIcon, QStringLiteral("doc.selectByIds([1]); doc.addPath({})")));
    EXPECT_TRUE(
        scriptCreatesObjects(drawIcon, QStringLiteral("doc.selectByIds([1]); doc.addPath({copy: true})")));
    // Asking for an array is enough by itself, even when the script just returns 1.
    EXPECT_TRUE(scriptCreatesObjects(QStringLiteral("做个阵列"), QStringLiteral("return 1")));
    EXPECT_FALSE(scriptCreatesObjects(QStringLiteral("改颜色"), QStringLiteral("doc.setItemStyle()")));

    // Either input can carry the intent. The first prompt says nothing about text, so the script
    // call decides, with its exact case; the last has no script, so the prompt decides.
    EXPECT_TRUE(isTextEditIntent(QStringLiteral("整理"), QStringLiteral("doc.findReplaceText()")));
    EXPECT_FALSE(isTextEditIntent(QStringLiteral("整理"), QStringLiteral("doc.FindReplaceText()")));
    EXPECT_TRUE(isTextEditIntent(QStringLiteral("编号改为 A2"), QString()));
}

TEST(AgentIntent, NonVisualAndSelfCheck) {
    // The same renumbering request is varied one thing at a time: a position word or the flag each
    // turns it visual. The greeting shows that false is also the answer when no such edit is
    // recognised.
    EXPECT_TRUE(isNonVisualRequest(QStringLiteral("把编号改为 B-102"), false));
    EXPECT_FALSE(isNonVisualRequest(QStringLiteral("把左边的编号改为 B-102"), false));
    EXPECT_FALSE(isNonVisualRequest(QStringLiteral("把编号改为 B-102"), true));
    EXPECT_FALSE(isNonVisualRequest(QStringLiteral("你好"), false));

    // A neutral prompt isolates the flags: the first or the third alone forces the check, and so
    // does an alignment request with no flag set. The second flag is weaker, because a non-visual
    // request such as the renumbering cancels it.
    const QString plain = QStringLiteral("你好");
    EXPECT_TRUE(needsVisualSelfCheck(plain, true, false, false));
    EXPECT_TRUE(needsVisualSelfCheck(plain, false, false, true));
    EXPECT_TRUE(needsVisualSelfCheck(QStringLiteral("文字居中对齐"), false, false, false));
    EXPECT_TRUE(needsVisualSelfCheck(plain, false, true, false));
    EXPECT_FALSE(needsVisualSelfCheck(QStringLiteral("把编号改为 B-102"), false, true, false));
    EXPECT_FALSE(needsVisualSelfCheck(plain, false, false, false));

    // Prompt and script are tried independently: the first case matches by prompt alone, the
    // second by the script's ui.panel call alone.
    EXPECT_TRUE(mentionsNativeUiApis(QStringLiteral("做个控制条"), QString()));
    EXPECT_TRUE(mentionsNativeUiApis(QStringLiteral("改一下"), QStringLiteral("ui.panel.mount({})")));
    EXPECT_FALSE(mentionsNativeUiApis(QStringLiteral("改一下"), QStringLiteral("doc.addText()")));
}

} // namespace
} // namespace tesk::desktop
