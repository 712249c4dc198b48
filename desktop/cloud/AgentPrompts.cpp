// The system prompts of the model requests. The texts live as resources under :/prompts (the
// files in prompts/), so they can be read and reviewed as texts; this file only assembles them.

#include "cloud/LlmClient.h"

#include <QFile>
#include <QHash>

#include <array>

namespace tesk::desktop {

namespace {

// A prompt file, read once. A missing resource is a broken build, not a runtime condition.
QString promptText(const QString& name) {
    static QHash<QString, QString> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd()) return it.value();
    QFile file(QStringLiteral(":/prompts/") + name);
    QString text;
    if (file.open(QIODevice::ReadOnly)) text = QString::fromUtf8(file.readAll());
    Q_ASSERT_X(!text.isEmpty(), "promptText", "prompt resource missing");
    cache.insert(name, text);
    return text;
}

struct TopicBlock {
    const char* file;
    std::array<const char*, 14> keywords;
};

// The reference blocks of the port prompt, in their order, with the words that call for them.
const TopicBlock kTopicBlocks[] = {
    {"transpile_topic_diecut.txt",
     {"刀", "出血", "外扩", "蒙版", "mask", "clip", "offset", "boolean", "pathfinder", "去重", "重叠", "聚类",
      "分组", "diecut"}},
    {"transpile_topic_color.txt",
     {"spot", "cmyk", "rgb", "color", "色", "黑", "描边", "stroke", "清理", "参考线", "guide"}},
    {"transpile_topic_image.txt", {"placeditem", "rasteritem", "image", "嵌入", "置入", "链接图", "位图"}},
    {"transpile_topic_artboard.txt", {"artboard", "export", "pdf", "png", "jpg", "svg", "画板", "导出"}},
};

} // namespace

QString coordinateContractText() {
    return promptText(QStringLiteral("coordinate_contract.txt"));
}

QString buildAgentSystemPrompt(bool capsuleThread, const QString& closingSection) {
    return promptText(capsuleThread ? QStringLiteral("agent_intro_capsule.txt")
                                    : QStringLiteral("agent_intro_design.txt")) +
           promptText(QStringLiteral("agent_rules.txt")) + closingSection;
}

QString capsuleAgentStepPrompt() {
    return promptText(QStringLiteral("step_capsule_intro.txt")) + coordinateContractText() +
           promptText(QStringLiteral("step_capsule_format.txt"));
}

QString generalAgentStepPrompt() {
    return promptText(QStringLiteral("step_general_intro.txt")) + coordinateContractText() +
           promptText(QStringLiteral("step_general_format.txt"));
}

QString compactRetryNotice() {
    return promptText(QStringLiteral("compact_retry_notice.txt")).trimmed();
}

QString repairNotice() {
    return promptText(QStringLiteral("repair_notice.txt")).trimmed();
}

QString executionReviewPrompt() {
    return promptText(QStringLiteral("execution_review.txt"));
}

QString capsuleIconPrompt() {
    return promptText(QStringLiteral("capsule_icon.txt"));
}

QString jsxSpecPrompt() {
    return promptText(QStringLiteral("jsx_spec.txt"));
}

QString buildTranspilePrompt(const QString& hint) {
    QString prompt = promptText(QStringLiteral("transpile_head.txt"));
    if (hint.isEmpty()) {
        prompt += coordinateContractText();
    } else {
        prompt += promptText(QStringLiteral("transpile_core.txt"));
        const QString lower = hint.toLower();
        for (const TopicBlock& block : kTopicBlocks) {
            for (const char* keyword : block.keywords) {
                if (keyword != nullptr && lower.contains(QString::fromUtf8(keyword))) {
                    prompt += promptText(QString::fromLatin1(block.file));
                    break;
                }
            }
        }
        prompt += promptText(QStringLiteral("transpile_context.txt"));
    }
    return prompt + promptText(QStringLiteral("transpile_tail.txt"));
}

} // namespace tesk::desktop
