/*
 * Builds the list of function tools, in the chat-completions format, that tells the model what it
 * may call and with which arguments. Small helpers return schema fragments as plain values, and
 * buildAgentToolSchemas nests them from the inside out: properties into an object schema, that
 * into a function wrapper, that into the array. No state is kept between calls. The descriptions
 * are read by the model at run time, so rewording one can change how a tool is used. Nothing here
 * checks incoming arguments; ranges and defaults named in descriptions have to be kept by the code
 * that runs the tool.
 */
#include "agent/AgentToolSchemas.h"

#include "agent/AgentTools.h"
#include "agent/SkillCatalog.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace tesk::desktop {

namespace {

// The chat-completions wrapper of one tool.
QJsonObject makeFunctionTool(const QString& name, const QString& description, const QJsonObject& parameters) {
    // The format wants two levels: the outer type is the fixed word "function", and name,
    // description and parameters sit inside the object of the same name. The parameters must be an
    // object schema, which is what objectOf returns.
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name},
                                                                {QStringLiteral("description"), description},
                                                                {QStringLiteral("parameters"), parameters}}}};
}

// Property schemas use "type", "description", "enum" and "items" only; a null description
// means the property has none.
QJsonObject typed(const char* type, const QString& description = {}) {
    QJsonObject schema{{QStringLiteral("type"), QLatin1String(type)}};
    // Tests for null, not for empty: the default argument is a null string and adds no key, so
    // typed("string") gives {"type":"string"}, whereas an empty literal would still be written as
    // a description.
    if (!description.isNull()) schema.insert(QStringLiteral("description"), description);
    return schema;
}

// This and the four helpers after it fix the type words in one place, so a tool below cannot
// misspell one.
QJsonObject str(const QString& description = {}) {
    return typed("string", description);
}
QJsonObject integer(const QString& description = {}) {
    return typed("integer", description);
}
QJsonObject number(const QString& description = {}) {
    return typed("number", description);
}
QJsonObject boolean(const QString& description = {}) {
    return typed("boolean", description);
}
// An open object: no properties are listed, so the expected keys can be told to the model only
// through the description. Use objectOf where the fields are fixed.
QJsonObject object(const QString& description = {}) {
    return typed("object", description);
}

// The values go out in the given order and are matched literally by the model's side, so they must
// equal the words the tool's code expects. The list should not be empty, as an empty enum would
// permit no value.
QJsonObject enumStr(const QStringList& values, const QString& description = {}) {
    QJsonObject schema = str(description);
    schema.insert(QStringLiteral("enum"), QJsonArray::fromStringList(values));
    return schema;
}

// One schema applies to all elements. No minimum or maximum length is set, so a limit such as the
// 3 to 6 steps of the plan exists in words alone.
QJsonObject arrayOf(const QJsonObject& items, const QString& description = {}) {
    QJsonObject schema = typed("array", description);
    schema.insert(QStringLiteral("items"), items);
    return schema;
}

using Property = std::pair<const char*, QJsonObject>;

// An object schema; "required" only when something is required, never an empty array.
QJsonObject objectOf(std::initializer_list<Property> properties, const QStringList& required = {}) {
    // QJsonObject sorts its keys, so the order written in the braces does not reach the model. A
    // property name given twice is not reported; the later one replaces the earlier.
    QJsonObject props;
    for (const Property& p : properties)
        props.insert(QLatin1String(p.first), p.second);
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), props}};
    // The names are not compared with the properties, so a misspelled one would demand a field
    // that the schema does not describe. For example, one property "dirPath" listed here gives
    // "required":["dirPath"].
    if (!required.isEmpty()) schema.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return schema;
}

// The short progress note most tools accept.
QJsonObject progressNote() {
    // Meant for the property named "thought". The stream dispatcher reads that key from the
    // arguments, trims it and shows it with the loop step, so another key name would leave the
    // step without its note.
    return str(QStringLiteral("极简中文进度说明"));
}

} // namespace

// Names come from agentToolName, which keeps them in line with the table the dispatcher looks
// calls up in. A new tool needs its entry there, a schema here and a handler in streamToolHandler;
// without the last the model is told that the tool is not available.
QJsonArray buildAgentToolSchemas() {
    // Read anew on each call, so the list reflects the catalog as skillIds reports it at that
    // moment.
    const QJsonArray skillEnum = QJsonArray::fromStringList(skillIds());
    QJsonArray tools;

    // Two levels of required fields: the call must bring steps, and each step must bring both
    // title and status. The whole list is sent every time, as there is no index or id for changing
    // a single step.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::UpdatePlan),
        QStringLiteral(
            "0ms 更新展示给设计师的实时任务执行清单（3~6 "
            "步），适用于加出血、印前全检修复、批量套版、复杂排版等多步任务，每完成一步同步刷新状态。"),
        objectOf({{"steps", arrayOf(objectOf(
                                {{"title", str(QStringLiteral("简短动词短语（4~16字）"))},
                                 {"status", enumStr({QStringLiteral("pending"), QStringLiteral("in_progress"),
                                                     QStringLiteral("done"), QStringLiteral("failed")})}},
                                {QStringLiteral("title"), QStringLiteral("status")}))}},
                 {QStringLiteral("steps")})));

    // One tool for four actions. Which other field is needed depends on the action: patch for set,
    // note for add_note, query for remove_note. The schema requires just the action and leaves
    // that link to the descriptions, so a call such as {"action":"set"} without a patch still fits
    // it.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::ManagePreferences),
        QStringLiteral(
            "0ms 读取或永久保存设计师的个人印前规范与偏好记忆（默认出血、刀线专色名、线宽、最小 DPI "
            "及自定义习惯备注）。"),
        objectOf({{"action", enumStr({QStringLiteral("get"), QStringLiteral("set"),
                                      QStringLiteral("add_note"), QStringLiteral("remove_note")})},
                  {"patch", object(QStringLiteral("action=set 时传入需更新的字段，如 { defaultBleedMm: 2.0, "
                                                  "dieCutSpotName: 'CutContour', minImageDpi: 300 }"))},
                  {"note", str(QStringLiteral("action=add_note 时写入一条长期记住的规范说明"))},
                  {"query", str(QStringLiteral("action=remove_note 时按序号或关键词移除某条记忆"))}},
                 {QStringLiteral("action")})));

    // The row default of 200 and the ceiling of 500 are stated in words only; a request for 5000
    // rows fits the schema and has to be limited when the file is read.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::ReadLocalFile),
        QStringLiteral(
            "只读读取本地 CSV / TSV / JSON / TXT / MD 数据文件（自动兼容 UTF-8 与 Excel GBK 编码，CSV "
            "自动解析为 headers + rows "
            "结构化对象数组），用于批量套版、名片/吊牌/标签数据驱动排版。"),
        objectOf({{"filePath", str(QStringLiteral("本地数据文件绝对路径"))},
                  {"maxRows", integer(QStringLiteral("最多读取数据行数（默认 200，上限 500）"))},
                  {"thought", str()}},
                 {QStringLiteral("filePath")})));

    // The filter is one comma-separated string such as 'png,jpg', not an array, so it has to be
    // split by the reader.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::ListLocalDir),
        QStringLiteral("只读枚举指定本地目录中的文件清单（可按扩展名筛选如 "
                       "'png,jpg,pdf'），用于批量置图或批量印前检查。"),
        objectOf({{"dirPath", str()},
                  {"extFilter", str(QStringLiteral("可选扩展名过滤，如 'png,jpg' 或 'csv'"))},
                  {"thought", str()}},
                 {QStringLiteral("dirPath")})));

    tools.append(makeFunctionTool(
        agentToolName(AgentTool::LoadSkill),
        QStringLiteral("0ms 本地载入指定垂直领域的完整原生 API 契约、行业避坑铁律与标准代码范例。"),
        objectOf({{"skillId",
                   [&] {
                       // Built by hand because enumStr takes a QStringList and the ids are already
                       // a QJsonArray. The lambda is called on the spot, so capturing by reference
                       // is fine.
                       QJsonObject s = str(QStringLiteral("垂直技能 ID"));
                       s.insert(QStringLiteral("enum"), skillEnum);
                       return s;
                   }()}},
                 {QStringLiteral("skillId")})));

    // The include list selects what is examined, and two other fields depend on it:
    // requiredBleedMm has a meaning with "topology", and query with "query". For example,
    // {"include":["topology"],"selectedOnly":true,"requiredBleedMm":2} asks about a 2 mm bleed for
    // the selection alone.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::InspectDocument),
        QStringLiteral(
            "只读探测当前 Illustrator "
            "文档的图层、专色、色彩体检、可编辑文本（递归穿透编组）、链接图、画板、选区、路径度量，以及场景 "
            "DOM 树（tree）与印前 X 光拓扑余量诊断（topology）。"),
        objectOf(
            {{"include",
              arrayOf(enumStr({QStringLiteral("layers"), QStringLiteral("spots"), QStringLiteral("colors"),
                               QStringLiteral("texts"), QStringLiteral("images"), QStringLiteral("artboards"),
                               QStringLiteral("selection"), QStringLiteral("metrics"),
                               QStringLiteral("query"), QStringLiteral("tree"), QStringLiteral("topology")}),
                      QStringLiteral("需要探测的模块列表（加出血/复杂选区优先含 topology 与 tree）"))},
             {"selectedOnly",
              boolean(QStringLiteral("是否仅探测当前选中对象，默认 false（探测选区拓扑建议传 true）"))},
             {"requiredBleedMm",
              number(QStringLiteral(
                  "当 include 含 topology 时，用于判断蒙版隐藏余量是否满足目标出血毫米数（默认 3.0）"))},
             {"query", object(QStringLiteral("当 include 含 query 时传给 doc.queryItems 的筛选条件"))},
             {"thought", str(QStringLiteral("极简中文进度说明（≤20字）"))}},
            {QStringLiteral("include")})));

    // Nothing is required, so the schema has no "required" key and a call with {} is valid; by its
    // description an empty keyword lists popular capsules.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::SearchCapsules),
        QStringLiteral("0ms 本地检索已安装的官方与本地离线胶囊库，获取可零幻觉直接调用的胶囊 ID 与参数表。"),
        objectOf({{"keyword", str(QStringLiteral("检索关键词（可留空列出热门胶囊）"))},
                  {"group", str(QStringLiteral("可选分组过滤"))}})));

    // The description names search_capsules as literal text. If the table's name for that tool
    // changes, this text must be changed with it, or the model is sent to a tool that does not
    // exist.
    tools.append(
        makeFunctionTool(agentToolName(AgentTool::RunCapsule),
                         QStringLiteral("直接调用本地胶囊库中已验证的胶囊（0 幻觉原生执行，可连续串联）。"),
                         objectOf({{"capsuleId", str(QStringLiteral("胶囊 ID（由 search_capsules 获取）"))},
                                   {"params", object(QStringLiteral("传给胶囊的参数对象"))}},
                                  {QStringLiteral("capsuleId")})));

    // Title and code are required, the rest is optional. There is no "thought" property here, so
    // the title is what describes the step. The timeout range of 1000 to 15000 is told in words
    // and not as a schema limit. Elements of paramsSchema are open objects, so their form is not
    // described to the model here.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::ExecuteScript),
        QStringLiteral("在 Illustrator 内嵌 QuickJS-NG 沙箱执行 ES2023 代码（带本地语法预检与宿主原子 Undo "
                       "事务，执行后返回日志与结构化数据）。"),
        objectOf({{"title", str(QStringLiteral("简短中文事务标题（4~14字）"))},
                  {"code",
                   str(QStringLiteral("完整可执行的 QuickJS-NG 函数体（用 console.log 输出极简摘要，return "
                                      "结构化结果）"))},
                  {"params", object(QStringLiteral("传给脚本 params 的默认参数对象"))},
                  {"paramsSchema",
                   arrayOf(object(),
                           QStringLiteral("可选：抽离出的可调参数表单定义（便于用户微调或固化为胶囊）"))},
                  {"changeSummary", str(QStringLiteral("可选：极简变更要点（≤25字，用于胶囊快照备注）"))},
                  {"undoPrevious",
                   boolean(QStringLiteral("是否在执行前先自动撤销上一轮画布修改（微调纠偏时设 true）"))},
                  {"verifyVisual",
                   boolean(QStringLiteral(
                       "仅在复杂排版对齐/标注绘制需要肉眼复核时设 true；常规文本/换色保持 false"))},
                  {"promptParamsOnClick",
                   boolean(QStringLiteral("若用户希望制作点击即弹输入框的交互胶囊，设为 true"))},
                  {"timeoutMs", integer(QStringLiteral("执行超时毫秒数（1000~15000，默认 5000）"))}},
                 {QStringLiteral("title"), QStringLiteral("code")})));

    // With {} the stated defaults apply: the current selection, numbered marks, and the overview
    // size. The detail words here choose the capture size and are a different set from the image
    // detail sent with a picture, where the dispatcher falls back to "low".
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::CaptureVisual),
        QStringLiteral("按需截取当前选区或画板的浅灰底预览图（阅后即焚），默认开启 Set-of-Mark "
                       "自动在画面上叠画彩色编号胶囊 #1~#N 并返回对应的 marks "
                       "坐标字典（含 type/layer/textPreview/boundsMm），让视觉与精确坐标一一绑定。"
                       "仅在需要看画面外观、识别相对位置或视觉纠偏时调用。"),
        objectOf(
            {{"selectedOnly",
              boolean(QStringLiteral("是否仅截取当前选区，默认 true（无选区自动退回当前画板）"))},
             {"annotate",
              boolean(QStringLiteral("是否自动叠画 Set-of-Mark 编号框 #1~#N 并返回 marks 字典，默认 "
                                     "true；仅查看纯净外观时可设 false"))},
             {"detail",
              enumStr({QStringLiteral("overview"), QStringLiteral("closeup")},
                      QStringLiteral("overview=768px 轻量快速核查（默认），closeup=1024px 局部细节特写"))},
             {"thought", progressNote()}})));

    // The fields of an item differ by its type, and the helpers offer no way to express
    // alternatives, so the elements are open objects and the forms are spelled out in the
    // description. A new kind of item has to be added to that text for the model to know it. Items
    // are not required, since the clear action needs none.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::PreviewOverlay),
        QStringLiteral(
            "在不修改文档的前提下，直接在 Illustrator "
            "画布上渲染非破坏性高亮框、虚线目标轮廓或尺寸标注预览（毫秒级生效，不污染 Undo "
            "栈）。适合在执行结构改动/高风险操作前向设计师展示识别结果与预期效果，随后配 ask_user 确认。"),
        objectOf(
            {{"action", enumStr({QStringLiteral("set"), QStringLiteral("clear")},
                                QStringLiteral("set=绘制/更新画布预览（默认），clear=清除预览层"))},
             {"items",
              arrayOf(object(),
                      QStringLiteral(
                          "预览图元数组（坐标默认 artMm，Y 轴向上）：支持 "
                          "highlightBox({type:'highlightBox',left,top,right,bottom,color,label})、rect({type:"
                          "'rect',left,top,right,bottom,color,fill,fillOpacity,dash:[6,4],label})、polygon({"
                          "type:'polygon',points:[[x,y],...],closed,color,dash})、line({type:'line',x1,y1,x2,"
                          "y2,color,dash,arrows})、measure({type:'measure',x1,y1,x2,y2,color,text})、badge({"
                          "type:'badge',x,y,text,color})"))},
             {"thought", progressNote()}})));

    // Takes back a single step; the reason is just a note, so the call may be empty.
    tools.append(makeFunctionTool(agentToolName(AgentTool::RollbackLast),
                                  QStringLiteral("撤销 Illustrator 宿主中上一步执行的原子事务。"),
                                  objectOf({{"reason", str(QStringLiteral("撤回原因简述"))}})));

    // Leaving out steps is a request of its own: it means all host writes of this round, not one.
    // The code reading it must therefore tell a missing value from a number.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::RollbackToCheckpoint),
        QStringLiteral("多步原子回滚：将画布一键撤回到本轮 Agent "
                       "执行前的干净检查点状态（用于多步试错或单元测试失败后彻底重来）。"),
        objectOf({{"steps",
                   integer(QStringLiteral("可选：指定回滚步数；省略时自动撤回本轮已执行的全部宿主写入事务"))},
                  {"thought", progressNote()}})));

    // The selection in the document is the input, so the progress note is the one property and {}
    // is a complete call.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::SampleEdgeColors),
        QStringLiteral(
            "0-Token 本地像素采样：分析当前选区上下左右四条边缘的主色、近似 CMYK "
            "及纯色一致率（uniformity），快速判断裸位图能否直接纯色无缝外扩，还是需要镜像/AI 补出血。"),
        objectOf({{"thought", progressNote()}})));

    // The other fields serve some of the modes: expectedBleedMm belongs to bleed, and selectedOnly
    // to the two audits. Sending one with another mode still fits the schema.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::VerifyVisualDiff),
        QStringLiteral(
            "0-Token "
            "本地全场景设计单元测试套件：bleed（原成品保真+四边出血覆盖+接缝色差+失败自动附红框 Diff "
            "热力图）、layout_audit（防溢出+防压字重叠+列齐抖动）、preflight_audit（印前 6 "
            "项硬指标全检：未转曲/四色黑/双轨白叠印/低DPI/极细线/RGB）。"),
        objectOf(
            {{"mode",
              enumStr({QStringLiteral("bleed"), QStringLiteral("fidelity"), QStringLiteral("localized_edit"),
                       QStringLiteral("layout_audit"), QStringLiteral("preflight_audit")},
                      QStringLiteral("验收模式：bleed | fidelity | layout_audit | preflight_audit"))},
             {"expectedBleedMm", number(QStringLiteral("期望的出血毫米数（mode=bleed 时使用，默认 3.0）"))},
             {"selectedOnly", boolean(QStringLiteral("layout_audit / preflight_audit 是否仅检查当前选区"))},
             {"thought", progressNote()}})));

    // The hint does more than steer the picture: per the description, an irregular outline without
    // one goes to the free local engine, and giving one leads to the cloud. The wording tells the
    // model this so that it does not fill the field out of habit. The range of 0.5 to 30 mm is
    // again in words only.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::AiOutpaintBleed),
        QStringLiteral("跨模态智能补出血引擎：异形轮廓自动走本地结构张量流场（~200ms、免费、300+ DPI "
                       "零接缝），矩形实景图或带 hint 时自动走云端 AI Generative Expand + 亚像素 NCC 对齐 + "
                       "镂空出血环置底（100% 保留原图不拉伸）。"),
        objectOf({{"bleedMm", number(QStringLiteral("外扩出血毫米数（0.5~30，默认 3.0）"))},
                  {"hint", str(QStringLiteral("可选：边缘延续引导提示词（异形留空将走零费用本地流场引擎）"))},
                  {"keepOriginal", boolean(QStringLiteral("是否保留原稿仅将镂空出血环置底，默认 true"))},
                  {"cropMarks", boolean(QStringLiteral("是否附带印刷裁切角线，默认 false"))},
                  {"thought", progressNote()}},
                 {QStringLiteral("bleedMm")})));

    // The picture is not an argument; it is taken from the current selection, so the instruction
    // is the one thing the model must supply.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::AiEditSelection),
        QStringLiteral("跨模态 AI "
                       "图像编辑：对当前选中的位图/"
                       "画面按指令执行局部修改、换背景、材质调整或修图，并自动按原尺寸原位回填画布。"),
        objectOf({{"instruction", str(QStringLiteral("要对选中画面执行的清晰修改指令"))},
                  {"replaceOriginal", boolean(QStringLiteral("是否原位替换原对象，默认 true"))},
                  {"thought", progressNote()}},
                 {QStringLiteral("instruction")})));

    // The two sizes serve to choose a picture ratio, so they are useful as a pair: 90 by 54 mm
    // asks for 5:3. The place on the canvas is set separately by placeMode, two of whose values
    // need a selection to work with.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::AiGenerateImage),
        QStringLiteral("跨模态 AI "
                       "文生图并自动置入画布：根据设计描述生成全新插画、背景纹理、产品视觉图（可选透明底），"
                       "直接置入当前画板居中、贴合选区框或套入选中蒙版。"),
        objectOf({{"prompt", str(QStringLiteral("清晰具体的画面生成提示词（风格、主体、构图、材质、色调）"))},
                  {"aspectWidthMm", number(QStringLiteral("可选：目标宽（mm），用于匹配画幅比例"))},
                  {"aspectHeightMm", number(QStringLiteral("可选：目标高（mm），用于匹配画幅比例"))},
                  {"transparentBackground", boolean(QStringLiteral("是否生成透明底免抠素材，默认 false"))},
                  {"placeMode", enumStr({QStringLiteral("artboard_center"), QStringLiteral("selection_fit"),
                                         QStringLiteral("selection_mask"), QStringLiteral("beside_artboard")},
                                        QStringLiteral("置入方式，默认 artboard_center"))},
                  {"thought", str()}},
                 {QStringLiteral("prompt")})));

    // First half of a pair with the next tool, which refers to the lines found here by their
    // lineIndex. The hint is the wording now on the canvas, not the wanted new text; it helps to
    // pick out the right line in mixed artwork.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::RecognizeOutlinedText),
        QStringLiteral(
            "本地转曲文字识别与字体匹配（反转曲引擎）：识别当前选区或画板中的已转曲文字（支持纯转曲文字，"
            "也支持包含背景、条纹、插画的整组混合图稿），自动通过本地 PP-OCRv6 + "
            "本机字库矢量轮廓匹配还原文字内容、精确字体 PostScript "
            "名、原字形色彩、坐标与待替换字形路径句柄。遇到 textCount=0 的改字/反转曲需求时必须优先调用。"),
        objectOf(
            {{"selectedOnly",
              boolean(QStringLiteral("是否仅识别当前选区，默认 true；无选区时可设为 false 扫描当前画板"))},
             {"targetTextHint",
              str(QStringLiteral("可选：用户想修改的原词提示（如 'otvo' / "
                                 "'Otvoritev'），混合图稿中用于精准锁定该行文字执行高精度矢量字体匹配"))},
             {"quality",
              enumStr({QStringLiteral("balanced"), QStringLiteral("accurate"), QStringLiteral("fast")},
                      QStringLiteral("识别精度档位，默认 balanced；小字或复杂字体可选 accurate"))},
             {"thought", progressNote()}})));

    // Works on the result of the recognition just made, so that call has to come first. Within an
    // entry lineIndex alone is required: {"replacements":[{"lineIndex":2}]} turns that line back
    // into live text with its recognised wording, font and size. The default of fitWidth depends
    // on the case, true when the wording stays and false when it changes, so a missing value must
    // not be read as plain false.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::ReplaceOutlinedText),
        QStringLiteral(
            "原子反转曲还原 / 原位替换已转曲文字：基于刚完成的 recognize_outlined_text "
            "会话结果，按精确字形墨迹高度与基线自动创建原生可编辑 ATE "
            "文本（完整保留匹配字体、色彩、角度与原群组/堆叠层级），并仅删除对应文字曲线而不破坏背景元素。"),
        objectOf(
            {{"replacements",
              arrayOf(
                  objectOf(
                      {{"lineIndex", integer(QStringLiteral("recognize_outlined_text 返回的 lineIndex"))},
                       {"newText",
                        str(QStringLiteral(
                            "替换后的新文案（严格逐字符保真）；若仅需反转曲保留原文案，留空或填原识别文本"))},
                       {"fontName",
                        str(QStringLiteral(
                            "可选：覆盖字体 PostScript 名；省略时自动采用 fontMatch 最佳匹配字体"))},
                       {"fontSizePt",
                        number(QStringLiteral(
                            "可选：显式字号（pt）；省略时自动按原曲线真实墨迹高度反算精确字号"))},
                       {"fitWidth",
                        boolean(QStringLiteral("是否水平缩放贴合原行宽；纯反转曲默认 true，改字默认 false "
                                               "以避免字体拉伸变形"))},
                       {"align", enumStr({QStringLiteral("auto"), QStringLiteral("left"),
                                          QStringLiteral("center"), QStringLiteral("right")},
                                         QStringLiteral("相对原文字框的水平对齐方式，默认 "
                                                        "auto（独立标题自动居中，多行正文左对齐）"))},
                       {"replaceOriginal",
                        boolean(QStringLiteral("是否删除原转曲文字路径，默认 true；设为 false "
                                               "可保留原曲线做对照"))}},
                      {QStringLiteral("lineIndex")}),
                  QStringLiteral("要反转曲或改字的文字行列表"))},
             {"thought", progressNote()}},
            {QStringLiteral("replacements")})));

    // The dispatcher shows this card itself, so the call does not reach a handler. An option needs
    // a label to show and a replyPrompt for the choice; its id and the other fields may be
    // missing. Most fields have no description, so the model has just their names to go by, and
    // renaming one changes what it understands as well as what showAskCard receives.
    tools.append(makeFunctionTool(
        agentToolName(AgentTool::AskUser),
        QStringLiteral("向设计师弹出交互确认卡（处理范围选择、画布对象悬停指认、策略参数选择或高风险操作确认"
                       "），挂起等待用户点击确认。"),
        objectOf({{"askKind", enumStr({QStringLiteral("choice"), QStringLiteral("canvas_target"),
                                       QStringLiteral("confirm")})},
                  {"title", str()},
                  {"reply", str()},
                  {"multiSelect", boolean()},
                  {"allowCustomInput", boolean()},
                  {"customPlaceholder", str()},
                  {"confirmLabel", str()},
                  {"options", arrayOf(objectOf({{"id", str()},
                                                {"label", str()},
                                                {"description", str()},
                                                {"badge", str()},
                                                {"accentColor", str()},
                                                {"replyPrompt", str()},
                                                {"target", object()}},
                                               {QStringLiteral("label"), QStringLiteral("replyPrompt")}))}},
                 {QStringLiteral("title"), QStringLiteral("reply"), QStringLiteral("options")})));

    return tools;
}

} // namespace tesk::desktop
