/*
 * Recognises trigger phrases in a chat prompt and supplies the content of built-in demos.
 * routePrompt only decides; the caller acts on the route it returns. watchdogDemo and
 * paramFormDemo hand out fixed scripts that are built once and shared, while buildScopeCard makes
 * a new card from the current counts. A prompt without a trigger phrase goes to the model.
 */
#include "chat/ChatDemos.h"

#include "chat/ChatMessage.h"

#include <QStringList>

#include <initializer_list>

namespace tesk::desktop {

namespace {

// Finds a word anywhere in the text, with case respected. The words are narrow literals, so they
// are decoded as UTF-8 before the comparison.
bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.contains(QString::fromUtf8(w))) return true;
    return false;
}

// Lets the schema below be written with plain literals: keys turn into QString, values into a
// QVariant of their own type, so 3.0 stays a double and true a bool. A repeated key keeps its last
// value.
QVariantMap field(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap m;
    for (const auto& [k, v] : entries)
        m.insert(k, v);
    return m;
}

// These options carry no target map, unlike the canvas candidates, since they describe a scope and
// not one object.
QVariantMap scopeOption(const QString& id, const QString& label, const QString& description,
                        const QString& badge, const QString& accent, const QString& replyPrompt) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("label"), label},
            {QStringLiteral("description"), description},
            {QStringLiteral("badge"), badge},
            {QStringLiteral("accentColor"), accent},
            {QStringLiteral("replyPrompt"), replyPrompt}};
}

} // namespace

// The tests run in order and the first match wins: a prompt with both 卡死 and 演示循环 goes to the
// watchdog demo. A new phrase that contains an earlier one would never reach its own branch.
PromptRoute routePrompt(const QString& prompt, bool agentExists) {
    if (containsAny(prompt, {"死循环", "看门狗", "卡死"})) return PromptRoute::WatchdogDemo;
    if (containsAny(prompt, {"测试画布指示", "演示画布指示", "演示刀线确认"}))
        return PromptRoute::CanvasTargetDemo;
    if (containsAny(prompt, {"演示范围确认", "测试范围选择"})) return PromptRoute::ScopeCardDemo;
    if (containsAny(prompt, {"演示参数胶囊", "测试参数表单"})) return PromptRoute::ParamFormDemo;
    // Without an agent, this demo and the visual one are not offered, and their phrases fall
    // through to the model like any other prompt.
    if (agentExists && containsAny(prompt, {"演示多步循环", "测试多步循环", "演示循环"}))
        return PromptRoute::AgentDemo;
    if (agentExists && containsAny(prompt, {"演示视觉自检", "测试画布截图", "演示画布截图"}))
        return PromptRoute::VisualDemo;
    return PromptRoute::Model;
}

// The script edits the document first and then loops without end, so it can finish only by being
// stopped, and the stop comes after a change has been made. The limit is 800 ms, much shorter than
// the form demo's 4000, to keep the wait brief. Params and schema are empty.
const ScriptDemo& watchdogDemo() {
    static const ScriptDemo demo{
        QStringLiteral("异常超时保护测试"),
        QStringLiteral("doc.addDieCutOffset(3.0, 'Temp_Rollback');\nwhile (true) {}\n"),
        800,
        {},
        {}};
    return demo;
}

// Built on the first call and kept for the life of the process, so the reference stays valid. The
// defaults are written three times, in the script's fallbacks, in params and in the schema; a
// change to one has to be made in the others as well.
const ScriptDemo& paramFormDemo() {
    static const ScriptDemo demo = [] {
        ScriptDemo d;
        d.title = QStringLiteral("参数表单胶囊演示");
        d.timeoutMs = 4000;
        // Numbers and the switch fall back only on null or undefined, so 0 and false are kept as
        // given. The texts fall back on an empty string too: clearing the label brings back 印前刀线.
        // The script reads statistics and logs the values it received, which shows that the form's
        // input arrived.
        d.code = QStringLiteral(
            "const scope = String(params.scope || '') || 'selected';\n"
            "const offsetMm = params.offsetMm == null ? 3.0 : Number(params.offsetMm);\n"
            "const targetW = params.targetWidthMm == null ? 100.0 : Number(params.targetWidthMm);\n"
            "const addMarks = params.addCropMarks == null ? true : Boolean(params.addCropMarks);\n"
            "const markLen = params.markLengthMm == null ? 5.0 : Number(params.markLengthMm);\n"
            "const labelText = String(params.labelText || '') || '印前刀线';\n"
            "const stats = doc.getStats();\n"
            "console.log(`参数生效：范围=${scope} · 外扩=${offsetMm}mm · 目标宽=${targetW}mm · "
            "角线=${addMarks ? markLen + 'mm' : '关'} · 标签=${labelText}（文档路径 "
            "${stats.totalPaths}）`);\n"
            "return { scope, offsetMm, targetWidthMm: targetW, addCropMarks: addMarks,\n"
            "         markLengthMm: markLen, labelText, totalPaths: stats.totalPaths };\n");
        // The starting values, under the same keys as the schema's fields. outputDir is part of
        // the form but is not read by the script.
        d.params = {{QStringLiteral("scope"), QStringLiteral("selected")},
                    {QStringLiteral("offsetMm"), 3.0},
                    {QStringLiteral("targetWidthMm"), 100.0},
                    {QStringLiteral("addCropMarks"), true},
                    {QStringLiteral("markLengthMm"), 5.0},
                    {QStringLiteral("labelText"), QStringLiteral("印前刀线")},
                    {QStringLiteral("outputDir"), QString()}};
        // The label is what the user sees; the value is what the script receives as params.scope.
        const QVariantList scopeChoices{
            QVariantMap{{QStringLiteral("label"), QStringLiteral("仅选中对象")},
                        {QStringLiteral("value"), QStringLiteral("selected")}},
            QVariantMap{{QStringLiteral("label"), QStringLiteral("整份文档全部对象")},
                        {QStringLiteral("value"), QStringLiteral("all")}}};
        // Each entry describes one input, and its key ties it to the entry in params. Number
        // fields carry their limits and step, and each default lies within them, such as 3.0
        // between 0.5 and 30.0. The length of the corner marks is tied to addCropMarks being true
        // through visibleWhen.
        d.schema = {
            field({{"key", "scope"},
                   {"label", "作用范围"},
                   {"type", "select"},
                   {"defaultValue", "selected"},
                   {"options", scopeChoices}}),
            field({{"key", "offsetMm"},
                   {"label", "外扩距离"},
                   {"type", "number"},
                   {"widget", "slider-input"},
                   {"defaultValue", 3.0},
                   {"min", 0.5},
                   {"max", 30.0},
                   {"step", 0.5},
                   {"unit", "mm"}}),
            field({{"key", "targetWidthMm"},
                   {"label", "目标宽度"},
                   {"type", "number"},
                   {"widget", "input"},
                   {"defaultValue", 100.0},
                   {"min", 1.0},
                   {"max", 5000.0},
                   {"step", 0.5},
                   {"unit", "mm"}}),
            field({{"key", "addCropMarks"},
                   {"label", "附带裁切角线"},
                   {"type", "boolean"},
                   {"defaultValue", true}}),
            field({{"key", "markLengthMm"},
                   {"label", "角线长度"},
                   {"type", "number"},
                   {"widget", "slider-input"},
                   {"defaultValue", 5.0},
                   {"min", 2.0},
                   {"max", 15.0},
                   {"step", 0.5},
                   {"unit", "mm"},
                   {"visibleWhen", QVariantMap{{QStringLiteral("key"), QStringLiteral("addCropMarks")},
                                               {QStringLiteral("equals"), true}}}}),
            field({{"key", "labelText"},
                   {"label", "备注标签"},
                   {"type", "text"},
                   {"defaultValue", "印前刀线"},
                   {"placeholder", "输入自定义标签文本..."}}),
            field({{"key", "outputDir"},
                   {"label", "导出目录"},
                   {"type", "folder"},
                   {"defaultValue", QString()},
                   {"placeholder", "可选：选择本地导出目录..."}}),
        };
        return d;
    }();
    return demo;
}

// The counts change only the labels. With 3 selected and 120 paths the first two read 仅处理当前选中的 3
// 个对象 and 处理整份文档的全部对象（共 120 条路径）. The reply prompts are fixed and name no number, so they stay
// true if the selection changes before the click.
QVariantMap buildScopeCard(int selectedCount, int totalPaths) {
    // With nothing selected, the option is still offered, but its label asks the user to select
    // something first.
    const QString selectedLabel = selectedCount > 0
                                      ? QStringLiteral("仅处理当前选中的 %1 个对象").arg(selectedCount)
                                      : QStringLiteral("仅处理选中对象（当前未选中，请先框选）");
    // A count of zero or less drops the bracketed number instead of showing 0 paths.
    const QString allLabel = totalPaths > 0
                                 ? QStringLiteral("处理整份文档的全部对象（共 %1 条路径）").arg(totalPaths)
                                 : QStringLiteral("处理整份文档的全部对象");
    const QVariantList options{
        scopeOption(QStringLiteral("scope_selected"), selectedLabel,
                    QStringLiteral("安全模式 · 不影响画布上的其他对象（推荐）"), QStringLiteral("A"),
                    QStringLiteral("#2563EB"),
                    QStringLiteral("仅处理当前选中的对象，请继续执行刚才的需求。")),
        scopeOption(QStringLiteral("scope_all"), allLabel,
                    QStringLiteral("扫描文档所有可见可编辑图层并批量生效"), QStringLiteral("B"),
                    QStringLiteral("#0D9488"),
                    QStringLiteral("处理整份文档的全部对象，请继续执行刚才的需求。")),
        scopeOption(QStringLiteral("scope_artboard"), QStringLiteral("仅处理当前激活画板范围内的对象"),
                    QStringLiteral("适合多画板文件逐页处理"), QStringLiteral("C"), QStringLiteral("#7C3AED"),
                    QStringLiteral("仅处理当前激活画板范围内的对象，请继续执行刚才的需求。")),
    };
    // The list order is the badge order A, B, C, with the selection first as the recommended
    // choice.
    return makeOpenChoiceCard(
        QStringLiteral("请确认本次处理范围"),
        QStringLiteral("刚才的指令未明确作用范围，请选择需要处理的对象范围，或在下方直接输入自定义条件："),
        QStringLiteral("choice"), false, QStringLiteral("或输入指定范围（例如：仅「刀线」图层）..."),
        options);
}

} // namespace tesk::desktop
