#include "chat/ChatFeedModel.h"

#include "chat/ChatMarkdown.h"
#include "chat/ChatMessage.h"

namespace tesk::desktop {

namespace {

// The message's own map, read in place: a thread of thousands is split without copying one.
const QVariantMap* mapOf(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<QVariantMap>() ? static_cast<const QVariantMap*>(v.constData())
                                                              : nullptr;
}

// A body folds when its plain text runs past this many characters or over six lines, and its
// preview keeps this many.
constexpr qsizetype kFoldAfterChars = 220;
constexpr qsizetype kFoldAfterLines = 6;
constexpr qsizetype kPreviewChars = 180;

} // namespace

ChatFeedModel::ChatFeedModel(QObject* parent) : QAbstractListModel(parent) {}

void ChatFeedModel::setMessages(const QVariantList& messages) {
    const int oldCount = int(feed_.size());
    const bool hadRecords = !records_.empty();
    beginResetModel();
    messages_ = messages;
    feed_.clear();
    records_.clear();
    cardTexts_.clear();
    feed_.reserve(size_t(messages_.size()));
    for (int i = 0; i < messages_.size(); ++i) {
        const QVariantMap* m = mapOf(messages_.at(i));
        if (m && isExecutionRecord(*m))
            records_.push_back(i);
        else
            feed_.push_back(i);
    }
    cardTexts_.resize(feed_.size());
    endResetModel();
    if (oldCount != int(feed_.size())) emit countChanged();
    if (hadRecords || !records_.empty()) emit recordsChanged();
}

int ChatFeedModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(feed_.size());
}

QVariant ChatFeedModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(feed_.size())) return {};
    const int at = threadIndex(index.row());
    switch (role) {
    case MessageRole:
        return messages_.at(at);
    case OrigIndexRole:
        return at;
    case PrecededByImageRole: {
        // Whatever comes before, an execution record included: a retry resends its image.
        const QVariantMap* before = at > 0 ? mapOf(messages_.at(at - 1)) : nullptr;
        return before && !before->value(QStringLiteral("image")).toString().isEmpty();
    }
    case BodyHtmlRole:
        return cardText(index.row()).bodyHtml;
    case CanCollapseRole:
        return cardText(index.row()).canCollapse;
    case CollapsedPreviewRole:
        return cardText(index.row()).preview;
    case PreviewHtmlRole:
        return cardText(index.row()).previewHtml;
    case DisplayMetaRole:
        return cardText(index.row()).displayMeta;
    default:
        return {};
    }
}

const ChatFeedModel::CardText& ChatFeedModel::cardText(int row) const {
    std::optional<CardText>& slot = cardTexts_[size_t(row)];
    if (slot) return *slot;
    slot.emplace();
    const QVariantMap* m = mapOf(messages_.at(threadIndex(row)));
    if (!m) return *slot;
    slot->displayMeta = cleanMetaText(m->value(QStringLiteral("meta")).toString());
    const QString role = m->value(QStringLiteral("role")).toString();
    const QString body = m->value(QStringLiteral("body")).toString().trimmed();
    // A prompt shows its own words as typed.
    if (role == QLatin1String("user") || body.isEmpty()) return *slot;
    const bool isError = role == QLatin1String("error");
    slot->bodyHtml = renderChatMarkdown(body, isError);
    // An error and an ask card always show the whole body.
    if (isError || isAskCardMessage(*m)) return *slot;
    // The plain text is never longer than the body: a short body of few lines never folds, and
    // is not stripped of its markup to learn that.
    const qsizetype breaks = body.count(QLatin1Char('\n'));
    if (body.size() <= kFoldAfterChars && breaks < kFoldAfterLines) return *slot;
    const QString plain = stripMarkdown(body);
    slot->canCollapse = plain.size() > kFoldAfterChars || breaks >= kFoldAfterLines;
    if (!slot->canCollapse) return *slot;
    slot->preview =
        plain.size() > kPreviewChars ? plain.left(kPreviewChars).trimmed() + QStringLiteral("…") : plain;
    slot->previewHtml = renderPlainPreview(slot->preview, false);
    return *slot;
}

QHash<int, QByteArray> ChatFeedModel::roleNames() const {
    return {{MessageRole, "message"},
            {OrigIndexRole, "origIndex"},
            {PrecededByImageRole, "precededByImage"},
            {BodyHtmlRole, "bodyHtml"},
            {CanCollapseRole, "canCollapse"},
            {CollapsedPreviewRole, "collapsedPreview"},
            {PreviewHtmlRole, "previewHtml"},
            {DisplayMetaRole, "displayMeta"}};
}

QVariantList ChatFeedModel::records() const {
    QVariantList out;
    out.reserve(qsizetype(records_.size()));
    static const QString metaKey = QStringLiteral("meta");
    static const QString displayMetaKey = QStringLiteral("displayMeta");
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        QVariantMap record = messages_.at(*it).toMap();
        record.insert(displayMetaKey, cleanMetaText(record.value(metaKey).toString()));
        out.append(record);
    }
    return out;
}

bool ChatFeedModel::isExecutionRecord(const QVariantMap& message) {
    return tesk::desktop::isExecutionRecord(message);
}

QString ChatFeedModel::cleanMetaText(const QString& rawMeta) {
    return tesk::desktop::cleanMetaText(rawMeta);
}

QStringList ChatFeedModel::userPrompts() const {
    QStringList out;
    for (int i : feed_) {
        const QVariantMap* m = mapOf(messages_.at(i));
        if (m && m->value(QStringLiteral("role")).toString() == QLatin1String("user"))
            out.append(m->value(QStringLiteral("body")).toString());
    }
    return out;
}

} // namespace tesk::desktop
