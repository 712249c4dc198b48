// The streamed path's ask_user: the run ends at once and the card goes to the thread; the
// designer's answer comes back later as a new prompt that starts a new run. Options that point
// at objects are outlined on the agent's preview layer before the card is posted.

#include "agent/AgentHarness.h"

#include "agent/AgentAskCardFormat.h"

namespace tesk::desktop {

void AgentHarness::showAskCard(const QJsonObject& arguments) {
    const QString meta = usageMetaText(int(run_.loopSteps.size()));
    const QVariantList loopSteps = run_.loopSteps;
    const QString threadId = run_.threadId;
    // Nothing of this run goes on, not even the calls the same reply queued behind ask_user.
    endRunCancellingWork();

    const AskCardContent card = readAskCardContent(arguments);
    QString title = arguments.value(QLatin1String("title")).toString().trimmed();
    if (title.isEmpty())
        title = card.hasCanvasTargets ? QStringLiteral("请确认目标对象") : QStringLiteral("请确认处理方式");
    QString body = arguments.value(QLatin1String("reply")).toString().trimmed();
    if (body.isEmpty())
        body = card.hasCanvasTargets
                   ? QStringLiteral("已在画布上高亮标出候选位置（悬停选项可单独强调），请点击确认：")
                   : QStringLiteral("请从下方选择一个处理方案，或输入你的补充要求：");

    if (card.hasCanvasTargets && hooks_.showAgentPreview) {
        const QJsonObject spec = askCardHighlightSpec(card.options);
        // Drawn without waiting: a missing host only means the card shows without boxes.
        if (!spec.isEmpty()) hooks_.showAgentPreview(kAgentPreviewLayer, spec, {});
    }
    emit askCardReady(askCardMessage(card, title, body, meta, loopSteps), threadId);
}

} // namespace tesk::desktop
