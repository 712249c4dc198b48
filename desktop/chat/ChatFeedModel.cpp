/*
 * Splits a chat thread into feed messages and execution records by keeping two lists of indices
 * into one stored thread. setMessages rebuilds both lists. After that, data turns a row into a
 * thread index and serves its fields from a cache filled on first request, which the next
 * setMessages drops. Records never become rows; they are handed out as a list of extended copies.
 */
#include "chat/ChatFeedModel.h"

#include "chat/ChatMessage.h"

namespace tesk::desktop {

namespace {

// The message's own map, read in place: a thread of thousands is split without copying one.
const QVariantMap* mapOf(const QVariant& v) {
    // constData is cast without conversion, so only an exact type match makes the pointer valid.
    // Callers must handle null for any other entry.
    return v.metaType() == QMetaType::fromType<QVariantMap>() ? static_cast<const QVariantMap*>(v.constData())
                                                              : nullptr;
}

} // namespace

ChatFeedModel::ChatFeedModel(QObject* parent) : QAbstractListModel(parent) {}

void ChatFeedModel::setMessages(const QVariantList& messages) {
    const int oldCount = int(feed_.size());
    const bool hadRecords = !records_.empty();
    beginResetModel();
    messages_ = messages;
    feed_.clear();
    records_.clear();
    fields_.clear();
    feed_.reserve(size_t(messages_.size()));
    for (int i = 0; i < messages_.size(); ++i) {
        const QVariantMap* m = mapOf(messages_.at(i));
        // An entry that is not a map stays in the feed, where it becomes a default row.
        if (m && isExecutionRecord(*m))
            records_.push_back(i);
        else
            feed_.push_back(i);
    }
    // One empty slot per row, since fields() indexes this vector without a bounds check.
    fields_.resize(feed_.size());
    endResetModel();
    if (oldCount != int(feed_.size())) emit countChanged();
    // Sent even when the number of records is unchanged, because their contents may differ.
    if (hadRecords || !records_.empty()) emit recordsChanged();
}

int ChatFeedModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(feed_.size());
}

QVariant ChatFeedModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(feed_.size())) return {};
    switch (role) {
    case IsUserRole: {
        // Read from the message itself: the list picks each row's kind before the row asks for
        // its fields.
        const QVariantMap* m = mapOf(messages_.at(threadIndex(index.row())));
        return m && m->value(QStringLiteral("role")).toString() == QLatin1String("user");
    }
    case FieldsRole:
        return QVariant::fromValue(fields(index.row()));
    default:
        return {};
    }
}

const ChatFeedRow& ChatFeedModel::fields(int row) const {
    std::optional<ChatFeedRow>& slot = fields_[size_t(row)];
    if (slot) return *slot;
    // With feed_ holding 0, 2, 3, row 0 is message 3 and row 2 is message 0.
    const int at = threadIndex(row);
    const QVariantMap* m = mapOf(messages_.at(at));
    slot = m ? ChatFeedRow::fromMessage(*m, at, precededByImage(at)) : ChatFeedRow{};
    // Also gives the default row its real index in place of -1.
    slot->origIndex = at;
    return *slot;
}

bool ChatFeedModel::precededByImage(int at) const {
    // Whatever comes before, an execution record included: a retry resends its image.
    const QVariantMap* before = at > 0 ? mapOf(messages_.at(at - 1)) : nullptr;
    return before && !before->value(QStringLiteral("image")).toString().isEmpty();
}

QHash<int, QByteArray> ChatFeedModel::roleNames() const {
    return {{IsUserRole, "isUser"}, {FieldsRole, "fields"}};
}

QVariantList ChatFeedModel::records() const {
    QVariantList out;
    out.reserve(qsizetype(records_.size()));
    static const QString metaKey = QStringLiteral("meta");
    static const QString displayMetaKey = QStringLiteral("displayMeta");
    static const QString bodyKey = QStringLiteral("body");
    static const QString displayBodyKey = QStringLiteral("displayBody");
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        // toMap yields a separate map, so the display keys added below never reach messages_.
        QVariantMap record = messages_.at(*it).toMap();
        record.insert(displayMetaKey, cleanMetaText(record.value(metaKey).toString()));
        record.insert(displayBodyKey, boundedResultBody(record.value(bodyKey).toString()));
        out.append(record);
    }
    return out;
}

bool ChatFeedModel::isExecutionRecord(const QVariantMap& message) {
    // The qualified name is needed: unqualified, the call would find this member and recurse.
    return tesk::desktop::isExecutionRecord(message);
}

QString ChatFeedModel::cleanMetaText(const QString& rawMeta) {
    return tesk::desktop::cleanMetaText(rawMeta);
}

QStringList ChatFeedModel::userPrompts() const {
    QStringList out;
    // Walks feed_ forward, so prompts come oldest first, unlike the rows; repeated and empty ones
    // are kept.
    for (int i : feed_) {
        const QVariantMap* m = mapOf(messages_.at(i));
        if (m && m->value(QStringLiteral("role")).toString() == QLatin1String("user"))
            out.append(m->value(QStringLiteral("body")).toString());
    }
    return out;
}

} // namespace tesk::desktop
