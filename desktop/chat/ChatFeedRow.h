#pragma once
// What one row of the chat feed shows, made from its message once, when the feed first asks for
// the row: the kind of row (the designer's prompt or a card, and the card's kind), which parts
// of the card it shows and every value those parts read (an ask's options, a script's parameters
// and an agent run's steps among them). The feed's row reads these and computes none of them; only what the
// designer does in the row (folding, copying, ticking) is the row's own. Missing keys read as empty texts and
// false flags, as every reader of a message does; a flag counts only when it is a true boolean.

#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop {

struct ChatFeedRow {
    Q_GADGET
    // The message's index in the whole thread (execution records counted).
    Q_PROPERTY(int origIndex MEMBER origIndex)
    Q_PROPERTY(bool isUser MEMBER isUser)
    Q_PROPERTY(bool isError MEMBER isError)
    // The prompt as typed and the picture it was sent with (a data URL, "" for none).
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QString image MEMBER image)
    // The title and the change summary, trimmed; whether the card has a body to show.
    Q_PROPERTY(QString rawTitle MEMBER rawTitle)
    Q_PROPERTY(QString summaryLine MEMBER summaryLine)
    Q_PROPERTY(bool hasBody MEMBER hasBody)
    // What the copy buttons copy: the prompt, else the body, the summary or the title.
    Q_PROPERTY(QString copyableText MEMBER copyableText)
    // Whether the card's footer has a copy button (never on an error).
    Q_PROPERTY(bool copyable MEMBER copyable)
    Q_PROPERTY(bool isRetryableError MEMBER isRetryableError)
    Q_PROPERTY(bool hasRetryImage MEMBER hasRetryImage)
    Q_PROPERTY(bool hasLoopSteps MEMBER hasLoopSteps)
    Q_PROPERTY(bool hasCapsuleParams MEMBER hasCapsuleParams)
    Q_PROPERTY(bool isAskMsg MEMBER isAskMsg)
    Q_PROPERTY(bool isResolvedAsk MEMBER isResolvedAsk)
    Q_PROPERTY(bool isCanvasAsk MEMBER isCanvasAsk)
    Q_PROPERTY(bool isMultiSelectAsk MEMBER isMultiSelectAsk)
    Q_PROPERTY(bool allowCustomAsk MEMBER allowCustomAsk)
    Q_PROPERTY(bool canSolidify MEMBER canSolidify)
    Q_PROPERTY(bool canApplyUpdate MEMBER canApplyUpdate)
    Q_PROPERTY(bool solidified MEMBER solidified)
    Q_PROPERTY(bool applied MEMBER applied)
    Q_PROPERTY(bool cancelled MEMBER cancelled)
    // A resolved ask's answer in one line: the picked options' labels and the designer's own
    // words joined by " · ", "已取消" or "已确认".
    Q_PROPERTY(QString resolvedAnswerSummary MEMBER resolvedAnswerSummary)
    // An ask's options in their order, each as its row shows it: `label`, `description`,
    // `badge` (its own, else its number from 1), `color` (its accent, else the accent blue),
    // `target` (what it points at on the canvas, as the ask gave it), `hasTarget` (whether that
    // has bounds to show) and `chosen` (whether the answer picked it; never before the answer nor
    // on a cancelled ask). Empty on any other card.
    Q_PROPERTY(QVariantList askOptions MEMBER askOptions)
    // An ask's free-text placeholder and multiple choice's confirm label: its own, else "其他说明…"
    // and "确认选择".
    Q_PROPERTY(QString askPlaceholder MEMBER askPlaceholder)
    Q_PROPERTY(QString askConfirmLabel MEMBER askConfirmLabel)
    // A script's parameters as its form reads them, the values it last ran with (an empty map
    // when it kept none) and whether the saved capsule asks for them on each click. Only on a
    // card that shows its parameters.
    Q_PROPERTY(QVariantList capsuleSchema MEMBER capsuleSchema)
    Q_PROPERTY(QVariantMap runParams MEMBER runParams)
    Q_PROPERTY(bool promptParamsOnClick MEMBER promptParamsOnClick)
    // An agent run's steps in their order, each as the trace shows it: `status` (its own, else
    // "done"), `label` (its own, else its tool's name), `summary`, `time` (its whole milliseconds,
    // halves rounded up, as "12ms"; "" for a step that took no time) and `previewImage` (a picture
    // of the canvas after it, "" for none). Only on a card with steps.
    Q_PROPERTY(QVariantList loopSteps MEMBER loopSteps)
    // The capsule revision an applied card made: its number when it is above 0, else 1. Only on
    // an applied card.
    Q_PROPERTY(double appliedRevision MEMBER appliedRevision)
    // The capsule a saved card was saved as, "" when it names none. Only on a saved card.
    Q_PROPERTY(QString solidifiedCapsuleId MEMBER solidifiedCapsuleId)
    Q_PROPERTY(bool showTitleRow MEMBER showTitleRow)
    Q_PROPERTY(bool showSummaryCallout MEMBER showSummaryCallout)
    // The icon before the title: "alert", "eye", "sparkles", "check" or "" for none.
    Q_PROPERTY(QString kindName MEMBER kindName)
    // Whether the card has bars above its footer (parameters, an update, a retry).
    Q_PROPERTY(bool barsShown MEMBER barsShown)
    // The card's text: the body as rich text, whether it folds, the folded preview as plain and
    // as rich text, and the meta line as the footer shows it.
    Q_PROPERTY(QString bodyHtml MEMBER bodyHtml)
    Q_PROPERTY(bool canCollapse MEMBER canCollapse)
    Q_PROPERTY(QString collapsedPreview MEMBER collapsedPreview)
    Q_PROPERTY(QString previewHtml MEMBER previewHtml)
    Q_PROPERTY(QString displayMeta MEMBER displayMeta)

public:
    int origIndex = -1;
    // The message the row was made from; the views read only the values made from it.
    QVariantMap message;
    bool isUser = false;
    bool isError = false;
    QString body;
    QString image;
    QString rawTitle;
    QString summaryLine;
    bool hasBody = false;
    QString copyableText;
    bool copyable = false;
    bool isRetryableError = false;
    bool hasRetryImage = false;
    bool hasLoopSteps = false;
    bool hasCapsuleParams = false;
    bool isAskMsg = false;
    bool isResolvedAsk = false;
    bool isCanvasAsk = false;
    bool isMultiSelectAsk = false;
    bool allowCustomAsk = false;
    bool canSolidify = false;
    bool canApplyUpdate = false;
    bool solidified = false;
    bool applied = false;
    bool cancelled = false;
    QString resolvedAnswerSummary;
    QVariantList askOptions;
    QString askPlaceholder;
    QString askConfirmLabel;
    QVariantList capsuleSchema;
    QVariantMap runParams;
    bool promptParamsOnClick = false;
    QVariantList loopSteps;
    double appliedRevision = 0;
    QString solidifiedCapsuleId;
    bool showTitleRow = false;
    bool showSummaryCallout = false;
    QString kindName;
    bool barsShown = false;
    QString bodyHtml;
    bool canCollapse = false;
    QString collapsedPreview;
    QString previewHtml;
    QString displayMeta;

    // The row of the message at `origIndex`; `precededByImage`: whether the message before it
    // in the thread (an execution record included) carries an image, which a retry resends.
    static ChatFeedRow fromMessage(const QVariantMap& message, int origIndex, bool precededByImage);

    bool operator==(const ChatFeedRow&) const = default;
};

} // namespace tesk::desktop
