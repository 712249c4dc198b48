/*
 * Keeps a fixed table of skills and turns it into the id list, the titles and the prompt section,
 * so these follow one order. A requested document takes a separate path: the id is normalised,
 * checked for shape, then used to build a file name, first in the data folder and then in the
 * built-in resources. The table itself does not gate loading; it only supplies the ids for the
 * error text.
 */
#include "agent/SkillCatalog.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tesk::desktop {

namespace {

// Catalogue ids are lower case, so " Text-Governance " finds "text-governance" after this step.
QString normalisedSkillId(const QString& id) {
    return id.trimmed().toLower();
}

// Ids name a file, so only the characters of a file name that means the same on every file
// system pass: a drive letter, an alternate data stream or a device name cannot come in.
bool isWellFormedSkillId(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) ||
        id.contains(QStringLiteral("..")))
        return false;
    static const QRegularExpression kShape(QStringLiteral("^[a-z0-9][a-z0-9_-]*$"));
    return kShape.match(id).hasMatch();
}

// The file's text when it exists, opens and holds more than white space; empty otherwise.
QString readTrimmed(const QString& path) {
    // A missing, unreadable or blank file gives the same empty result, which lets the loader fall
    // through to its next source.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

const std::vector<SkillCatalogEntry>& skillCatalog() {
    static const std::vector<SkillCatalogEntry> kCatalog = {
        {QStringLiteral("text-governance"), QStringLiteral("文本与散碎排版治理"),
         QStringLiteral("批量文本替换、编组内可编辑文本探测、PDF/"
                        "跨版本打散单字合并重组、多栏对齐与区域文本框保字体重建")},
        {QStringLiteral("diecut-geometry"), QStringLiteral("刀线、出血与几何引擎"),
         QStringLiteral("外扩刀线、异形轮廓、去内部孔洞(outerOnly)、Clipper2 "
                        "偏移/布尔运算、三次贝塞尔读写拟合、路径去重与剪切蒙版")},
        {QStringLiteral("bleed-engineering"), QStringLiteral("印前出血工程专家工作流"),
         QStringLiteral("给任意选中内容加出血（纯色底/蒙版余量/无余量裸位图/异形贴纸/复杂混合稿）的 X "
                        "光拓扑诊断、五分支决策树、镜像/AI扩图出血与像素 Diff 单元测试闭环")},
        {QStringLiteral("prepress-color"), QStringLiteral("印前色彩、图像与导出"),
         QStringLiteral("色彩体检、四色黑转单黑、专色/色值容差替换、批量统一描边/叠印、链接图嵌入置入、"
                        "多画板无损转曲导出与本地 PDF 解析")},
        {QStringLiteral("layout-dimension"), QStringLiteral("排版对齐、标注与画板管理"),
         QStringLiteral("逐对象精确定位/变换、对齐分布、空间聚类分组、网格拼版、尺寸标注线绘制、"
                        "画板治理与白名单菜单命令")},
        {QStringLiteral("native-ui-sdk"), QStringLiteral("原生视图与交互 UI 扩展"),
         QStringLiteral("视口缩放/分色预视(doc.view)、动态对象(doc.live)、画布叠加层(ui.overlay)、"
                        "控制条(ui.controlBar)、取点交互(ui.interact)与面板")},
        {QStringLiteral("capsule-dev"), QStringLiteral("胶囊开发与参数表单规范"),
         QStringLiteral("单胶囊隔离迭代改写、paramsSchema v2 "
                        "表单控件与联动显隐(visibleWhen)、点击弹窗(promptParamsOnClick)与高阶 API "
                        "不降级铁律")},
    };
    return kCatalog;
}

QStringList skillIds() {
    QStringList ids;
    for (const SkillCatalogEntry& entry : skillCatalog())
        ids.append(entry.id);
    return ids;
}

QString findSkill(const QString& id) {
    const QString wanted = normalisedSkillId(id);
    for (const SkillCatalogEntry& entry : skillCatalog())
        if (entry.id == wanted) return entry.title;
    return id;
}

QString skillsCatalogPrompt() {
    // The three-argument arg() below fills the placeholders in one pass, so a percent sign inside
    // a description is not taken for a placeholder.
    QString section = QStringLiteral("【垂直领域 Skills 目录（遇到以下任一专业场景，先调用 `load_skill` 0ms "
                                     "载入完整 API 与避坑规范，切勿盲猜参数）】\n");
    for (const SkillCatalogEntry& entry : skillCatalog())
        section += QStringLiteral("- `%1`（%2）：%3\n").arg(entry.id, entry.title, entry.description);
    return section;
}

bool loadSkillMarkdown(const QString& skillId, QString* markdown, QString* error) {
    // The shape check must come before the id enters a path. An id outside the catalogue still
    // passes if well formed, so an override file alone is enough to load it.
    const QString id = normalisedSkillId(skillId);
    if (!isWellFormedSkillId(id)) {
        if (error) *error = QStringLiteral("无效的 skillId");
        return false;
    }

    // A designer's own version of a document, in the data folder, wins while it holds text.
    const QString dataDir = appDataDir();
    // An empty folder name is skipped because QDir would take it as the current working directory
    // and read skills from there.
    if (!dataDir.isEmpty()) {
        const QString text =
            readTrimmed(QDir(dataDir).absoluteFilePath(QStringLiteral("skills/%1.md").arg(id)));
        if (!text.isEmpty()) {
            if (markdown) *markdown = text;
            return true;
        }
    }

    const QString builtIn = readTrimmed(QStringLiteral(":/assets/skills/%1.md").arg(id));
    if (!builtIn.isEmpty()) {
        if (markdown) *markdown = builtIn;
        return true;
    }

    // Reached when neither source held text. *markdown is left as the caller passed it, and the
    // message lists the catalogue ids so that the model can pick another.
    if (error)
        *error =
            QStringLiteral("未找到垂直技能 `%1`（可用：%2）").arg(id, skillIds().join(QStringLiteral(", ")));
    return false;
}

} // namespace tesk::desktop
