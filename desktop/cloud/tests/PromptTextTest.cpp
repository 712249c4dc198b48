// The prompt texts as the requests assemble them: the fixed headings and markers in their
// order, and the reference blocks of the port prompt chosen by the script's topics.

#include "cloud/LlmClient.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tesk::desktop::testing {
namespace {

// Each needle occurs in text, in this order.
void expectInOrder(const QString& text, const QStringList& needles) {
    // Holds the position just past the last match, so each search starts where the previous needle
    // ended. A needle that occurs only earlier in the text counts as missing, and two needles
    // cannot match overlapping text.
    qsizetype at = 0;
    for (const QString& n : needles) {
        const qsizetype found = text.indexOf(n, at);
        // indexOf gives -1 when nothing is found. EXPECT rather than ASSERT lets the loop go on,
        // so one run names each needle that fails.
        EXPECT_GE(found, 0) << "missing or out of order: " << n.toStdString();
        // After a miss the position stays put, so the needles that follow are still searched from
        // the last good match and one lost heading does not fail the rest.
        if (found >= 0) at = found + n.size();
    }
}

TEST(Prompts, ContractHasItsTwelveSections) {
    // Eleven of the twelve needles are bracketed headings; the tenth, `geom.boolean(`, is a piece
    // of API text that must stand between the artboard and the PDF headings.
    expectInOrder(coordinateContractText(),
                  {"【坐标系契约（全局通用，必读）】", "【文档与图层】", "【选区、对象句柄与智能筛选】",
                   "【逐对象变换、拼版、对齐、叠放与空间分组】", "【文本与 ATE 引擎】",
                   "【色彩审计、四色黑转单黑、批量换色与描边批处理】",
                   "【绘图、贝塞尔读写、路径度量、去重、蒙版与 Clipper2 刀线】", "【链接图与位图资产】",
                   "【画板管理、多画板安全导出、视觉探针与白名单菜单】", "`geom.boolean(",
                   "【跨宿主通用 PDF 解析原语 `pdf.*`】", "【全局上下文】"});
}

TEST(Prompts, StreamedAgentPromptEndsWithTheSkills) {
    // The newlines at both ends matter: the endsWith checks below compare the whole string, so a
    // prompt that trims the skills or adds a line after them fails.
    const QString skills = QStringLiteral("\n【垂直领域 Skills 目录】\n- diecut\n");
    // The flag picks the persona: false opens as the design agent, true as the capsule developer.
    // Both get the same skills text.
    const QString design = buildAgentSystemPrompt(false, skills);
    const QString capsule = buildAgentSystemPrompt(true, skills);
    EXPECT_TRUE(design.startsWith("你是「岚舟胶囊」平面设计与印前垂直领域原生 Agent"));
    EXPECT_TRUE(capsule.startsWith("你是「岚舟胶囊」插件工坊的专属胶囊开发架构师"));
    expectInOrder(design,
                  {"=== 核心工作铁律 ===", "【按复杂度匹配思考深度】", "【先查后改，按需载入专家 Playbook】",
                   "=== 高频核心 `doc.*` API 速查", "【垂直领域 Skills 目录"});
    EXPECT_TRUE(design.endsWith(skills));
    EXPECT_TRUE(capsule.endsWith(skills));
    // The inspect-first rule tells the model which local tools answer which situation.
    for (const QString& prompt : {design, capsule})
        expectInOrder(prompt, {"【先查后改，按需载入专家 Playbook】", "`update_plan`", "`verify_visual_diff`",
                               "`rollback_to_checkpoint`", "`textCount === 0`", "`recognize_outlined_text`",
                               "`targetTextHint`", "`replace_outlined_text`", "`sample_edge_colors`",
                               "`ai_outpaint_bleed`", "`ai_edit_selection`", "`ai_generate_image`",
                               "`read_local_file`", "`list_local_dir`", "`userPreferences`",
                               "`manage_preferences`", "【视觉接地与画布预览确认（可控执行铁律）】"});
}

TEST(Prompts, PlainAgentStepPrompts) {
    const QString general = generalAgentStepPrompt();
    expectInOrder(general, {"你是「岚舟胶囊」桌面原生设计引擎", "=== 运行环境与安全铁律 ===",
                            "=== 多步 Agent Loop 编排与工具调用（`mode: \"tool\"`）===",
                            "=== 当前原生宿主已暴露的 `doc` API 契约 ===", "【坐标系契约（全局通用，必读）】",
                            "=== 输出格式（严格 JSON 对象，禁止 Markdown 代码块）===", "【模式 0】",
                            "【模式 1】", "【模式 2】", "【模式 3】"});
    const QString capsule = capsuleAgentStepPrompt();
    expectInOrder(capsule, {"【单个胶囊的隔离迭代开发线程】", "=== 胶囊迭代开发铁律 ===",
                            "=== 当前原生宿主已暴露的 `doc` API 契约 ===", "【全局上下文】",
                            "当产出新版代码准备试跑验证时：", "当仅需文字讨论或解答时："});
    EXPECT_TRUE(compactRetryNotice().startsWith("【精简重试模式】"));
    // Compared as a whole, unlike the prefix check above, so rewording the notice means changing
    // this text too.
    EXPECT_EQ(repairNotice(),
              "上一次生成的脚本在 QuickJS-NG 沙箱执行失败并已回滚，请修复错误并重新返回完整 JSON。");
}

TEST(TranspilePrompt, TopicsChooseTheReferenceBlocks) {
    // The sample speaks of bleed and export, so the cut-line and the artboard blocks must both
    // appear between the core API and the context, while the colour block stays out.
    const QString both = buildTranspilePrompt("出血工具\nbleed.jsx\n然后导出");
    expectInOrder(both,
                  {"铁律：", "【核心文档、选区、图层、变换、路径与文字 API", "【刀线、蒙版、去重与几何引擎】",
                   "【画板、导出与 PDF】", "【上下文】", "输出严格 JSON"});
    EXPECT_FALSE(both.contains("【色彩、描边与印前清理】"));
    // A script with text gets the topic blocks in place of the full coordinate contract; the empty
    // script below gets the contract.
    EXPECT_FALSE(both.contains("【坐标系契约"));

    // Nothing here names a topic, so only the core API and context blocks remain, and each of the
    // four optional headings must be absent.
    const QString none = buildTranspilePrompt("整理\nx.jsx\nfoo();");
    expectInOrder(none, {"【核心文档、选区、图层、变换、路径与文字 API", "【上下文】"});
    for (const char* heading : {"【刀线、蒙版", "【色彩、描边", "【图像资产】", "【画板、导出"})
        EXPECT_FALSE(none.contains(QString::fromUtf8(heading))) << heading;

    EXPECT_TRUE(buildTranspilePrompt("A\nb.jsx\nRasterItem").contains("【图像资产】")); // lower-cased hint
    // With no script there is nothing to match topics against, so the prompt carries the complete
    // contract and not even the core block that the topicless script above received.
    const QString empty = buildTranspilePrompt({});
    EXPECT_TRUE(empty.contains(coordinateContractText()));
    EXPECT_FALSE(empty.contains("【核心文档、选区"));
}

} // namespace
} // namespace tesk::desktop::testing
