// The skill catalogue, its prompt section, and loading the documents from the program's
// resources and from override files in the data folder.

#include "agent/SkillCatalog.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// Checks the skill catalogue, the prompt section built from it, and what loadSkillMarkdown gives
// for built-in, overridden, malformed and unknown ids. kIds holds the expected order and is shared
// by the catalogue, prompt and document tests. The override tests write real files into the skills
// folder below appDataDir(), and their fixture removes that folder afterwards, so the next test
// meets the built-in documents again. The plain tests write nothing and count on that folder
// holding no override.
const QStringList kIds = {"text-governance",  "diecut-geometry", "bleed-engineering", "prepress-color",
                          "layout-dimension", "native-ui-sdk",   "capsule-dev"};

// Spells out the file layout by hand instead of asking the loader: the id capsule-dev belongs to
// skills/capsule-dev.md in the data folder.
QString overridePath(const QString& id) {
    return QDir(appDataDir()).absoluteFilePath(QStringLiteral("skills/%1.md").arg(id));
}

// A failed ASSERT in a helper leaves the helper but not the test that called it; the test is
// marked as failed and runs on without its file.
void writeOverride(const QString& id, const QByteArray& text) {
    QDir().mkpath(QDir(appDataDir()).absoluteFilePath("skills"));
    QFile f(overridePath(id));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Clean-up covers the whole skills folder, including files the test did not write, so a test run
// needs a data folder of its own.
class SkillOverrides : public ::testing::Test {
protected:
    // gtest calls this after a failed ASSERT in the test body too, so an override does not leak
    // into the next test.
    void TearDown() override { QDir(QDir(appDataDir()).absoluteFilePath("skills")).removeRecursively(); }
};

TEST(SkillCatalog, EntriesInCatalogueOrder) {
    const auto& catalog = skillCatalog();
    // An ASSERT, because the lines below index the catalogue up to entry 6.
    ASSERT_EQ(catalog.size(), 7u);
    EXPECT_EQ(skillIds(), kIds);
    EXPECT_EQ(catalog[0].title, "文本与散碎排版治理");
    EXPECT_EQ(catalog[1].description, "外扩刀线、异形轮廓、去内部孔洞(outerOnly)、Clipper2 "
                                      "偏移/布尔运算、三次贝塞尔读写拟合、路径去重与剪切蒙版");
    EXPECT_EQ(catalog[2].description,
              "给任意选中内容加出血（纯色底/蒙版余量/无余量裸位图/异形贴纸/复杂混合稿）的 X "
              "光拓扑诊断、五分支决策树、镜像/AI扩图出血与像素 Diff 单元测试闭环");
    EXPECT_EQ(catalog[6].description,
              "单胶囊隔离迭代改写、paramsSchema v2 "
              "表单控件与联动显隐(visibleWhen)、点击弹窗(promptParamsOnClick)与高阶 API "
              "不降级铁律");
}

TEST(SkillCatalog, FindSkillNormalisesButGivesUnknownIdsBackUntouched) {
    // A hit returns the title, not the id. The trimmed, lower-case form serves for the lookup
    // alone: on a miss the argument comes back with its spaces.
    EXPECT_EQ(findSkill("  Capsule-Dev "), "胶囊开发与参数表单规范");
    EXPECT_EQ(findSkill("bleed-engineering"), "印前出血工程专家工作流");
    EXPECT_EQ(findSkill("  no-such-skill "), "  no-such-skill ");
}

TEST(SkillCatalog, PromptSectionHasAHeaderAndOneLinePerSkill) {
    const QString section = skillsCatalogPrompt();
    ASSERT_TRUE(section.endsWith('\n'));
    // The final line break is cut off first; otherwise split would add an empty ninth string to
    // the header and the seven skills.
    const QStringList lines = section.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], "【垂直领域 Skills 目录（遇到以下任一专业场景，先调用 `load_skill` 0ms "
                        "载入完整 API 与避坑规范，切勿盲猜参数）】");
    // The header shifts the numbering by one, so the skill at kIds[2] stands in lines[3].
    EXPECT_EQ(lines[3],
              "- `bleed-engineering`（印前出血工程专家工作流）：给任意选中内容加出血（纯色底/蒙版余量/"
              "无余量裸位图/异形贴纸/复杂混合稿）的 X 光拓扑诊断、五分支决策树、镜像/AI扩图出血与像素 "
              "Diff 单元测试闭环");
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(lines[i + 1].startsWith("- `" + kIds[i] + "`（")) << i;
}

// Each document teaches its domain: its title carries the id, and the sections and calls the
// model is told to use are there.
TEST(SkillCatalog, EveryBuiltInDocumentLoadsWithItsSectionsAndCalls) {
    // These texts are matched literally, so a heading or call reworded in a document has to be
    // changed here as well.
    const QHash<QString, QStringList> expected = {
        {"text-governance",
         {"# 专家工作流（Playbook）：文本治理、散碎重构与批量套版（text-governance）", "## 适用场景",
          "## 第一步：先核实文本形态（严禁误判已转曲）", "## 第二步：三大高频场景标准决策树",
          "## 第三步：强制排版单元测试闭环（必做）", "## 完整文本与 ATE API 速查",
          "Math.abs(a.topMm - b.topMm) <= Math.max(0.2, medH * 0.55)", "gap <= Math.max(0.35, medH * 0.72)",
          "copyStyleFromId", "doc.deleteByIds", "recognize_outlined_text", "replace_outlined_text",
          "layout_audit", "0.15 mm", "doc.findReplaceText", "doc.outlineTextSelected", "doc.listFonts"}},
        {"diecut-geometry",
         {"# 垂直技能：刀线、出血与几何引擎（diecut-geometry）", "## 适用场景",
          "## 完整几何与刀线原生 API（坐标均为 mm）", "## 关键避坑铁律", "doc.addDieCutOffset(offsetMm",
          "fitToleranceMm: 0.02", "miterLimit: 2.0", "layerName: \"DieCut\"", "doc.setPathSegments",
          "doc.removeDuplicatePaths", "geom.dividePath", "geom.fitBezier", "outerOnly: true",
          "bleed-engineering"}},
        {"bleed-engineering",
         {"# 专家工作流（Playbook）：印前出血工程（bleed-engineering）", "## 核心原则（严禁违背）",
          "## 第一步：强制 X 光拓扑诊断（必做）", "## 第二步：五分支印前决策矩阵",
          "## 可用的新增 DOM 与出血原生 API 速查", "mask_has_margin", "solid_vector_bg",
          "bare_or_tight_raster", "irregular_vector", "complex_mixed", "uniformity ≥ 0.94",
          "trimFidelityPct ≥ 98.0", "96%", "doc.addMirrorBleed", "ai_outpaint_bleed", "hiddenMarginMm",
          "canSatisfyBleedByMaskExpand", "hasTextNearEdge"}},
        {"prepress-color",
         {"# 专家工作流（Playbook）：印前全检、色彩治理与输出（prepress-color）", "## 适用场景",
          "## 第一步：强制诊断（必做）", "## 第二步：印前 6 项隐患修复决策矩阵",
          "## 第三步：复测闭环（必做）", "## 完整原生 API 速查", "preflight_audit", "minImageDpi",
          "minStrokePt", "doc.convertRichBlackToSingleBlack", "doc.batchNormalizeStrokes", "doc.embedImages",
          "pdf.inspect", "doc.exportFile(format, outputPath, opts?)",
          "doc.exportArtboards({ outputDir, format, outlineText", "doc.exportItems({ outputDir, ids, format",
          "doc.exportArtboards({ outputDir, outlineText: true })"}},
        {"layout-dimension",
         {"# 专家工作流（Playbook）：排版对齐、智能标注、拼版与几何布尔（layout-dimension）", "## 适用场景",
          "## 第一步：坐标系与选区诊断", "## 第二步：高频场景标准范式", "## 第三步：视觉与布局单测验收",
          "## 完整 API 速查", "dimScale = clamp(Math.min(w, h) / 60, 0.5, 2.5)", "TESK_Dimensions",
          "doc.applyPathfinder", "doc.manageArtboards", "doc.menuCommand"}},
        {"native-ui-sdk",
         {"# 垂直技能：原生视图与交互 UI 扩展（native-ui-sdk）", "## 适用场景", "## 完整原生交互与视图 API",
          "### doc.view", "### doc.live", "### ui.overlay", "### ui.controlBar", "### ui.interact",
          "### ui.events", "### ui.menu", "### ui.panel", "liveGridArray", "hoverInspect", "ui.values"}},
        {"capsule-dev",
         {"# 垂直技能：胶囊开发与参数表单规范（capsule-dev）", "## 适用场景",
          "## 生产级脚本 6 项周全防呆清单（写代码前逐项核对）", "## 迭代开发铁律", "paramsSchema v2",
          "visibleWhen", "promptParamsOnClick: true", "changeSummary", "slider-input", "ArialMT"}},
    };
    for (const QString& id : kIds) {
        QString text, error;
        ASSERT_TRUE(loadSkillMarkdown(id, &text, &error)) << id.toStdString() << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        // The loader hands out documents without blank edges, which also lets the next check
        // demand that the title starts at the first character.
        EXPECT_EQ(text, text.trimmed());
        EXPECT_TRUE(text.startsWith("# ")) << id.toStdString();
        // The id stands in full-width brackets at the very end of the first line, as in
        // （capsule-dev）.
        EXPECT_TRUE(text.section('\n', 0, 0).endsWith("（" + id + "）")) << id.toStdString();
        // A new skill needs its own entry in the table: value() gives an empty list for a missing
        // key, and this loop would then check nothing.
        for (const QString& needle : expected.value(id))
            EXPECT_TRUE(text.contains(needle)) << id.toStdString() << ": " << needle.toStdString();
        EXPECT_FALSE(text.contains('\r'));
    }
}

TEST_F(SkillOverrides, IdsAreTrimmedAndLowerCased) {
    QString plain, spaced;
    ASSERT_TRUE(loadSkillMarkdown("bleed-engineering", &plain, nullptr));
    // Spaces and the tab are stripped and the letters lowered before the document is looked up, so
    // both spellings give the same text.
    ASSERT_TRUE(loadSkillMarkdown("  Bleed-Engineering \t", &spaced, nullptr));
    EXPECT_EQ(plain, spaced);
    EXPECT_TRUE(loadSkillMarkdown("capsule-dev")) << "null out-parameters are not written";
}

TEST_F(SkillOverrides, MalformedIdsAreRefusedEvenWhenSuchAFileExists) {
    // Gives one of the bad ids a target: "skills/../x" below the skills folder cleans up to
    // skills/x.md, which now exists. The refusal therefore has to come from the form of the id,
    // not from a file that cannot be found.
    writeOverride("x", "越界的文档");
    // Covers both kinds of slash, blank ids, a colon as in a drive or stream name, a dot, and
    // letters outside ASCII.
    for (const QString id :
         {"../x", "a/b", "a\\b", "", "   ", "skills/../x", "c:x", "x:stream", "con.md", "文本"}) {
        // The preset value shows that a refusal writes the error but leaves the text parameter as
        // it was.
        QString text = "untouched", error;
        EXPECT_FALSE(loadSkillMarkdown(id, &text, &error)) << id.toStdString();
        EXPECT_EQ(error, "无效的 skillId") << id.toStdString();
        EXPECT_EQ(text, "untouched");
    }
}

TEST_F(SkillOverrides, AnOverrideWithTextReplacesTheBuiltInOneAndABlankOneDoesNot) {
    QString builtIn;
    // Has to be read before the first override is written, since it is the reference for the two
    // fallbacks below.
    ASSERT_TRUE(loadSkillMarkdown("capsule-dev", &builtIn, nullptr));

    // Outer blanks are there to be trimmed; the line break between the two lines has to survive.
    writeOverride("capsule-dev", "\n  # 我的胶囊规范\n只用本公司的参数表。\n\n");
    QString text;
    ASSERT_TRUE(loadSkillMarkdown("capsule-dev", &text, nullptr));
    EXPECT_EQ(text, "# 我的胶囊规范\n只用本公司的参数表。");

    // Text that trims to nothing counts as no override, so the built-in document returns; the
    // empty file further down takes the same route.
    writeOverride("capsule-dev", " \n\t\n");
    ASSERT_TRUE(loadSkillMarkdown("capsule-dev", &text, nullptr));
    EXPECT_EQ(text, builtIn);
    writeOverride("capsule-dev", "");
    ASSERT_TRUE(loadSkillMarkdown("capsule-dev", &text, nullptr));
    EXPECT_EQ(text, builtIn);
}

TEST_F(SkillOverrides, AnOverrideOutsideTheCatalogueLoadsWhenAskedFor) {
    writeOverride("house-style", "# 本厂规范\n专色统一命名为 CutContour。");
    QString text;
    // The file is named house-style.md and the request is lowered to match it, so on a
    // case-sensitive file system an override needs a lower-case name.
    ASSERT_TRUE(loadSkillMarkdown("House-Style", &text, nullptr));
    EXPECT_EQ(text, "# 本厂规范\n专色统一命名为 CutContour。");
}

TEST_F(SkillOverrides, AnUnknownIdNamesItselfAndTheCatalogue) {
    QString text = "untouched", error;
    EXPECT_FALSE(loadSkillMarkdown(" No-Such ", &text, &error));
    // The message shows the normalised id, no-such rather than " No-Such ", followed by the ids in
    // catalogue order.
    EXPECT_EQ(error, "未找到垂直技能 `no-such`（可用：text-governance, diecut-geometry, bleed-engineering, "
                     "prepress-color, layout-dimension, native-ui-sdk, capsule-dev）");
    EXPECT_EQ(text, "untouched");
}

} // namespace
} // namespace tesk::desktop
