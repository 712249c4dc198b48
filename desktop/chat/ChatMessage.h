#pragma once
// The chat message record: one string-keyed map per entry of a thread, as the views and the
// thread storage keep it. Writers set only what they know and readers fall back to empty
// values, so old threads and new keys live together; unknown keys survive a save and a load.
//
// Keys and their meanings:
//   role            "user", "assistant", "error" or "system" (bookkeeping notes)
//   title, body     heading and Markdown body; user prompts are titled "我"
//   meta            small status line, fragments joined by " · "
//   image           the reference image of a user message (data URL)
//   timestamp       local time "HH:mm:ss"
//   isExecutionLog  the entry records a native run and belongs to the execution records
//   changeSummary   one-line summary of a script's change
//   loopSteps       the agent steps behind the entry (step, tool, label, thought, status,
//                   elapsedMs, summary, previewImage)
//   script cards    capsuleCode, capsuleSchema, runParams, promptParamsOnClick, canSolidify,
//                   solidified, solidifiedCapsuleId, canApplyUpdate, applied, appliedRevision
//   retries         canRetry, retryPrompt, retryImage, hasRetryImage; changesKept (a failed
//                   run left changes in the document, so it is offered no retry at all)
//   ask cards       isAskCard, askKind, hasCanvasTargets, multiSelect, allowCustomInput,
//                   customPlaceholder, confirmLabel, options (id, label, description, badge,
//                   accentColor, target, replyPrompt), resolved, cancelled,
//                   selectedOptionIndex, selectedOptionIndices, customReplyText
//
// Where a message goes: a free chat is named "free:" plus its session id, a capsule thread by
// the capsule's id; "__active__" or nothing means the thread on screen, "__silent__" nowhere.

#include "shelf/ExecutionRecord.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop {

inline const QString kActiveThreadKey = QStringLiteral("__active__");
inline const QString kSilentThreadKey = QStringLiteral("__silent__");

// The note prompt sending appends to the body of a user message that carries an image.
inline const QString kImageAttachedNote = QStringLiteral("\n[已附带 1 张剪贴板参考图]");

// The longest script result a chat card carries as its body, in UTF-16 code units: laying out
// megabytes of Markdown would freeze the feed.
inline constexpr qsizetype kResultBodyMaxLength = 10000;

// A script's result as the body of a card in the feed: whole when it fits, else its head (cut at
// a line break when one lies in the second half, never inside a character) and a note saying
// how much of it is shown.
QString boundedResultBody(const QString& result);

// The local wall-clock time as messages carry it ("HH:mm:ss").
QString chatTimestampNow();

// A token count as the meta line shows it ("1.3k tok"; empty for none).
QString formatTokenCount(int count);

// The meta line as the designer reads it (under a card and in the execution records): its
// " · " fragments trimmed, without the empty ones and without the bookkeeping ones (model or
// vendor name, cloud label, balance, cost, token count, duration, step and self-repair counts,
// the undo marker), joined again by " · ".
QString cleanMetaText(const QString& rawMeta);

// A card waiting for (or having had) the designer's choice: isAskCard, or a non-empty options list.
bool isAskCardMessage(const QVariantMap& message);

// The user message of a prompt: exactly role, title, body, image and canSolidify.
QVariantMap makeUserPromptMessage(const QString& trimmedPrompt, const QString& imageDataUrl);

// A message of the given role with a title, a body and canSolidify false (and nothing else).
QVariantMap makeNoticeMessage(const QString& role, const QString& title, const QString& body);

// The answer fields of an ask card nobody has answered yet.
QVariantMap unansweredAskState();

// A single-choice ask card of the program's own, not yet answered: role "assistant", the title,
// body and options, the kind and whether the options point at the canvas, a field for the
// designer's own words with its placeholder, nothing chosen and nothing to solidify.
QVariantMap makeOpenChoiceCard(const QString& title, const QString& body, const QString& askKind,
                               bool hasCanvasTargets, const QString& customPlaceholder,
                               const QVariantList& options);

// The options' default marks by position, cycling with period five.
QString defaultOptionBadge(int position);
QString defaultOptionAccent(int position);

} // namespace tesk::desktop
