// Answers to the ask cards of the chat: one option, a multi choice or free text, or a cancel.
// A card is answered at most once; an answer goes on as the designer's next prompt.

#include "chat/ChatThreads.h"

#include "chat/AskAnswers.h"

namespace tesk::desktop {

namespace {

void sendOn(const ChatThreadsHooks& hooks, const QString& prompt) {
    if (hooks.sendPrompt) hooks.sendPrompt(prompt);
}

} // namespace

// The highlights are cleared before the checks, so they go even when the index is out of range or
// the card is already resolved. The card is a copy taken out of messages_; nothing set on it
// counts until commitMessageAt() puts it back.
void ChatThreads::selectAiOption(int messageIndex, int optionIndex) {
    if (hooks_.clearAskCardHighlights) hooks_.clearAskCardHighlights();
    if (messageIndex < 0 || messageIndex >= messages_.size()) return;
    QVariantMap card = messages_.at(messageIndex).toMap();
    if (card.value(QStringLiteral("resolved")).toBool()) return;
    const QVariantList options = card.value(QStringLiteral("options")).toList();
    if (optionIndex < 0 || optionIndex >= options.size()) return;
    card.insert(QStringLiteral("resolved"), true);
    card.insert(QStringLiteral("cancelled"), false);
    card.insert(QStringLiteral("selectedOptionIndex"), optionIndex);
    card.insert(QStringLiteral("selectedOptionIndices"), QVariantList{optionIndex});
    // Committed before the prompt goes out: the stored card is already resolved, so a second
    // answer that arrives while the hook runs is turned away by the check above.
    commitMessageAt(messageIndex, card);
    sendOn(hooks_, singleChoiceReply(options.at(optionIndex).toMap()));
}

void ChatThreads::submitAiAskSelection(int messageIndex, const QVariantList& selectedIndices,
                                       const QString& customText) {
    if (hooks_.clearAskCardHighlights) hooks_.clearAskCardHighlights();
    if (messageIndex < 0 || messageIndex >= messages_.size()) return;
    QVariantMap card = messages_.at(messageIndex).toMap();
    if (card.value(QStringLiteral("resolved")).toBool()) return;
    const QString text = customText.trimmed();
    const MultiChoiceAnswer answer =
        composeMultiChoiceAnswer(card.value(QStringLiteral("options")).toList(), selectedIndices, text);
    // Nothing is committed on this path, so the card stays open and can be answered again.
    if (answer.chosen.isEmpty() && text.isEmpty()) {
        showToast(QStringLiteral("请先选择至少一个选项或输入补充说明"), true);
        return;
    }
    card.insert(QStringLiteral("resolved"), true);
    card.insert(QStringLiteral("cancelled"), false);
    // The single index is kept for exactly one choice: [2] gives 2, while [0, 2] or free text
    // alone gives -1 and the list below tells what was chosen.
    card.insert(QStringLiteral("selectedOptionIndex"),
                answer.chosen.size() == 1 ? answer.chosen.first() : -1);
    card.insert(QStringLiteral("selectedOptionIndices"), answer.chosen);
    if (!text.isEmpty()) card.insert(QStringLiteral("customReplyText"), text);
    commitMessageAt(messageIndex, card);
    sendOn(hooks_, answer.reply);
}

// Closes the card through the same checks as an answer, but sends no prompt. An empty index list
// together with -1 records that no option was taken.
void ChatThreads::cancelAiAsk(int messageIndex) {
    if (hooks_.clearAskCardHighlights) hooks_.clearAskCardHighlights();
    if (messageIndex < 0 || messageIndex >= messages_.size()) return;
    QVariantMap card = messages_.at(messageIndex).toMap();
    if (card.value(QStringLiteral("resolved")).toBool()) return;
    card.insert(QStringLiteral("resolved"), true);
    card.insert(QStringLiteral("cancelled"), true);
    card.insert(QStringLiteral("selectedOptionIndex"), -1);
    card.insert(QStringLiteral("selectedOptionIndices"), QVariantList());
    commitMessageAt(messageIndex, card);
    showToast(QStringLiteral("已取消本次确认"), false);
}

} // namespace tesk::desktop
