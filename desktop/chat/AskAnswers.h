#pragma once
// The texts an ask-card answer sends as the designer's next prompt, and where a retry of a
// failed request finds its prompt and image. Pure.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop {

// One option clicked: its reply prompt, else "我确认选择「label」（description），请按此对象/方案…".
QString singleChoiceReply(const QVariantMap& option);

struct MultiChoiceAnswer {
    QVariantList chosen; // valid indices, first occurrence only, in the given order
    QString reply;       // may be empty (nothing to send)
};

// The confirm button or the free-text field of a card; customText is trimmed here.
MultiChoiceAnswer composeMultiChoiceAnswer(const QVariantList& options, const QVariantList& selectedIndices,
                                           const QString& customText);

struct RetrySource {
    QString prompt;
    QString image;
};

// The prompt and image to send again for the error message at index: its own retry keys, then
// the nearest earlier user messages (the prompt from the nearest one with text, without the
// image note; the image from the nearest one that has one, unless textOnly).
RetrySource findRetrySource(const QVariantList& messages, int index, bool textOnly);

// A user message's body without the note that an image was attached.
QString stripImageNote(const QString& body);

} // namespace tesk::desktop
