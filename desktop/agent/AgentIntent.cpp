/*
 * Classifies a user prompt, and in some checks the script code beside it, by searching for
 * keywords in Chinese and English. The answers are heuristics, since a keyword counts wherever it
 * appears and whatever the sentence says about it. The checks build on one another: text layout
 * gives way to scaling, and the visual check combines the layout and non-visual tests. The
 * reasoning effort choice adds the state of the current run to the prompt's wording. No result is
 * kept between calls, so the same input gives the same answer.
 */
#include "agent/AgentIntent.h"

#include "agent/AgentHarness.h"

#include <QRegularExpression>

namespace tesk::desktop {

namespace {

// Function-local statics: compiled on first use, thread-safe, then only read.
#define TESK_PROMPT_PATTERN(name, text)                                                                      \
    const QRegularExpression& name() {                                                                       \
        static const QRegularExpression re(QStringLiteral(text), QRegularExpression::CaseInsensitiveOption); \
        return re;                                                                                           \
    }
// Matches case-sensitively, unlike the prompt variant, because script identifiers differ by case:
// `addText` is a hit, `addtext` is not.
#define TESK_CODE_PATTERN(name, text)                                                                        \
    const QRegularExpression& name() {                                                                       \
        static const QRegularExpression re(QStringLiteral(text));                                            \
        return re;                                                                                           \
    }

// Latin keywords carry no word boundaries here, so "plugin" also hits "plugins". A short new
// keyword can therefore match inside unrelated words.
TESK_PROMPT_PATTERN(
    complexTaskPattern,
    "(出血|刀线|刀版|蒙版|扩边|补边|扩图|改图|换背景|重排|规范|散碎|排版|多栏|表格|印前|体检|全检|"
    "审计|标注|拼版|镜像|胶囊|插件|开发|工具|转曲|反转曲|反曲|bleed|diecut|dieline|mask|outpaint|"
    "mirror|reformat|audit|preflight|capsule|plugin|outline|unoutline)")
TESK_PROMPT_PATTERN(
    layoutPattern,
    "(对齐|排版|规范|重排|整理|排列|分布|分列|分栏|竖排|横排|行距|字距|列宽|表格|清单|合并.*文|"
    "重组.*文|文本.*排|文字.*排|居中|左对齐|右对齐|顶对齐|底对齐|拆组|解组|标注|align|layout|"
    "typography|reformat|redistribute|column|table|stack|ungroup)")
TESK_PROMPT_PATTERN(
    scaleOrArrayPattern,
    "(缩放|放大|缩小|等比|\\d+(\\.\\d+)?\\s*倍|阵列|拼版|网格复制|克隆|复制\\s*\\d+|平铺|scale|clone|"
    "grid|array|step\\s*and\\s*repeat)")
TESK_PROMPT_PATTERN(
    textLayoutPattern,
    "(左对齐|右对齐|分列|分栏|表格|清单|竖排|排版|规范|合并.*文|重组.*文|文本.*排|文字.*排|行距|列宽|"
    "column|table|typography|reformat)")
TESK_CODE_PATTERN(
    documentChangingCallPattern,
    "\\bdoc\\.(transformItems|duplicateItems|deleteByIds|deleteSelected|deleteLayer|removeEmptyLayers|"
    "groupByIds|groupSelected|ungroupSelected|insertRelative|createClipGroup|makeClipMask|releaseClipMasks|"
    "setItemProps|setItemStyle|setItemGradient|setSelectedColor|scaleSelected|transformSelected|"
    "alignSelected|"
    "arrangeSelected|cloneSelectedGrid|setPathSegments|addPath|addShape|drawPaths|addRectBorder|addText|"
    "addAreaText|setText|setTextStyle|findReplaceText|outlineTextSelected|addDieCutOffset|addMirrorBleed|"
    "removeDuplicatePaths|spatialGroupSelected|applyPathfinder|convertRichBlackToSingleBlack|replaceColor|"
    "replaceSpotColor|batchNormalizeStrokes|cleanupDocument|embedImages|placeImage|fitArtboardToSelection|"
    "addArtboard|manageArtboards|setLayerState|selectByIds|clearSelection|menuCommand)\\b")
TESK_CODE_PATTERN(
    objectCreatingCallPattern,
    "\\b(addText|addAreaText|duplicateItems|cloneSelectedGrid|addPath|addShape|drawPaths|placeImage)"
    "\\b|\\bcopy\\s*:\\s*true\\b")
TESK_CODE_PATTERN(
    cloningCallPattern,
    "\\b(duplicateItems|cloneSelectedGrid|addDieCutOffset|addMirrorBleed|addRectBorder)\\b|\\bcopy"
    "\\s*:\\s*true\\b")
TESK_PROMPT_PATTERN(
    drawingRequestPattern,
    "(画一个|画个|绘制.*(?:图标|icon|图形|标志|logo|徽章|徽标|插画)|画.*(?:图标|icon)|draw\\s+(?:a|an)"
    "\\b)")
TESK_PROMPT_PATTERN(visualWordsPattern, "(对齐|排版|规范|重排|整理|排列|分布|分列|分栏|竖排|横排|行距|字距|"
                                        "列宽|表格|清单|合并.*文|重组.*文|文本.*排|"
                                        "文字.*排|居中|左对齐|右对齐|顶对齐|底对齐|拆组|解组|标注|截图|看看|"
                                        "检查画面|外观|好看|美观|样式|压字|重叠|遮挡|"
                                        "位置|偏移|绘制|画一个|画条|画个|刀线|出血|描边|轮廓线|参考图|图上|"
                                        "画面|视觉|效果|看不见|没变|歪了|左边|右边|左侧|"
                                        "右侧|上面|下面|顶部|底部|中间|侧面|正面|背面|盒型|纸盒|折线|压痕|"
                                        "插舌|糊口|局部|加宽|加高|变宽|那块|那张|预览|"
                                        "align|layout|visual|look|draw|overlap|bleed|diecut|dieline|box|"
                                        "panel|side|fold|crease|left|right|top|bottom|"
                                        "preview|typography|reformat|table|stack|ungroup)")
TESK_PROMPT_PATTERN(
    nonVisualOperationPattern,
    "(改为|改成|替换为|替换成|换成|改写为|改字|改名|改编号|编号|货号|条码|批号|文本|文字|文案|字样|"
    "字体|字号|查找|换色|改色|专色|四色黑|单黑|转曲|轮廓化|缩放|放大|缩小|图层|隐藏|显示|锁定|解锁|"
    "导出|删除空|重命名|统计|个数|数量|replace|rename|font|export|scale|color|spot)")
TESK_PROMPT_PATTERN(
    textEditWordsPattern,
    "(改为|改成|替换为|替换成|换成|改写为|改字|改名|改编号|编号|货号|条码|批号|文本|文字|文案|字样|"
    "字体|字号|查找|text|replace|rename)")
TESK_CODE_PATTERN(textApiCallPattern, "\\b(listTexts|addText|addAreaText|setText|findReplaceText)\\b")
TESK_PROMPT_PATTERN(
    capsuleWorkPattern,
    "(做个|做一个|写个|写一个|开发|封装|制作|脚本|胶囊|插件|工具|批量|检查|审计|体检|筛选|选择相同|"
    "标注|角线|出血|刀线|蒙版|拼版|导出|自动|容差|穿透|叠印|script|capsule|plugin|tool|batch|audit|"
    "dimension|callout|mask|export)")
TESK_PROMPT_PATTERN(
    nativeInterfacePattern,
    "(ui\\.|doc\\.view|doc\\.live|overlay|controlBar|interact|panel|hud|plate|viewport|zoom|面板|"
    "控制条|浮动|浮层|叠加|交互|取点|光标|标尺|视图|缩放|分色|油墨|菜单|快捷键|动态对象|事件|保存前)")

#undef TESK_PROMPT_PATTERN
#undef TESK_CODE_PATTERN

bool matches(const QRegularExpression& re, const QString& text) {
    // Searches anywhere in the text. Empty text matches none of the patterns, as each alternative
    // needs at least one character; an empty alternative would make a pattern match everything. A
    // gap such as `.*` stops at a line break, so both halves must stand on the same line.
    return re.match(text).hasMatch();
}

} // namespace

// Length is counted in UTF-16 units, and the limit is exclusive: 140 units still go on to the
// keyword search, 141 are complex whatever they say.
bool isComplexDesignTask(const QString& prompt, bool capsuleThread) {
    if (capsuleThread) return true;
    if (prompt.size() > 140) return true;
    return matches(complexTaskPattern(), prompt);
}

bool isLayoutIntent(const QString& prompt) {
    return matches(layoutPattern(), prompt);
}

// Plain 复制 is not enough; it needs a number after it, as in "复制 12", or the phrase 网格复制. Multiples
// such as "1.5 倍" count too.
bool isScaleOrArrayIntent(const QString& prompt) {
    return matches(scaleOrArrayPattern(), prompt);
}

// Scaling wins over text layout: "放大表格" contains 表格 but gives false because of 放大, while
// isLayoutIntent still gives true for it.
bool isTextLayoutIntent(const QString& prompt) {
    if (isScaleOrArrayIntent(prompt)) return false;
    return matches(textLayoutPattern(), prompt);
}

// Works by exclusion: code is read-only unless it has `doc.` followed by a listed method name. A
// new method that changes the document must be added to the pattern, or scripts calling it count
// as read-only. Selection calls and `menuCommand` are listed as well, and empty code gives true.
bool isReadOnlyScript(const QString& code) {
    return !matches(documentChangingCallPattern(), code);
}

// A scaling or array prompt decides alone, before the code is looked at, so the result can be true
// for code with no creating call.
bool scriptCreatesObjects(const QString& prompt, const QString& code) {
    if (isScaleOrArrayIntent(prompt)) return true;
    if (!matches(objectCreatingCallPattern(), code)) return false;
    // For a drawing request whose script also selects by id, new paths or text alone do not count;
    // a cloning call must be present. With the prompt "画个图标", `addPath` plus `selectByIds` gives
    // false, and adding `duplicateItems` gives true.
    if (code.contains(QStringLiteral("selectByIds")) && matches(drawingRequestPattern(), prompt))
        return matches(cloningCallPattern(), code);
    return true;
}

// A visual word vetoes the operation words: "把字体改成黑体" gives true, but "放大左边的文字" gives false
// because of 左边. A prompt matching neither list also gives false, so unknown wording is not
// treated as non-visual.
bool isNonVisualRequest(const QString& prompt, bool hasPastedImage) {
    if (hasPastedImage) return false;
    if (matches(visualWordsPattern(), prompt)) return false;
    return matches(nonVisualOperationPattern(), prompt);
}

// The anomaly flag, a pasted image or layout wording each force the check, even without
// `visualHint`. The hint alone can be overruled by a prompt that is clearly non-visual, such as
// "替换文案".
bool needsVisualSelfCheck(const QString& prompt, bool geometryAnomaly, bool visualHint, bool hasPastedImage) {
    if (geometryAnomaly || hasPastedImage) return true;
    if (isLayoutIntent(prompt)) return true;
    return visualHint && !isNonVisualRequest(prompt, false);
}

// Either source is enough. The code pattern needs no `doc.` prefix and includes `listTexts`, so a
// script that only lists texts counts too.
bool isTextEditIntent(const QString& prompt, const QString& code) {
    if (matches(textEditWordsPattern(), prompt)) return true;
    return matches(textApiCallPattern(), code);
}

// The two texts are searched separately and their order does not affect the result.
bool mentionsNativeUiApis(const QString& first, const QString& second) {
    if (matches(nativeInterfacePattern(), first)) return true;
    return matches(nativeInterfacePattern(), second);
}

// A tool failure or the force flag gives "high" before any wording is considered, so this test
// must stay first.
QString pickReasoningEffort(const AgentHarness& harness, bool capsuleThread, bool capsuleImages) {
    if (harness.run_.toolFailureCount > 0 || harness.run_.forceHighEffort) return QStringLiteral("high");
    const QString& prompt = harness.run_.prompt;
    const bool capsuleWork = matches(capsuleWorkPattern(), prompt);
    // A capsule thread never gets "low". "high" takes both a capsule keyword and more than 120
    // units: a prompt with 导出 gets "medium" at 120 and "high" at 121.
    if (capsuleThread)
        return capsuleWork && prompt.size() > 120 ? QStringLiteral("high") : QStringLiteral("medium");
    // "low" needs every condition to hold; a single one failing gives "medium", as does a plain
    // prompt of 161 units. `complexTask` is read as stored in the run, not worked out again here.
    if (!harness.run_.complexTask && !capsuleImages && !capsuleWork && !isLayoutIntent(prompt) &&
        prompt.size() <= 160)
        return QStringLiteral("low");
    return QStringLiteral("medium");
}

} // namespace tesk::desktop
