#pragma once

#include "chat/ChatFeedRow.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

namespace tesk::desktop {

// The shown thread as the chat feed reads it: every message except the execution records, each
// with its index in the whole thread (the index the controller's per-message operations take).
// Rows run newest first, so a feed laid out from the bottom makes the rows on screen first and
// never the top of a long thread. A message becomes a QML value only when a row asks for it.
// What a row shows (ChatFeedRow: its kind, its parts, the card's text as rich text) is made here,
// once per row and only for the rows asked for. The views are given it as one role, `fields`:
// a delegate pays for each role it is given by name, more than for what the role holds. A row's
// view reads it and computes nothing of it.
class ChatFeedModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int recordCount READ recordCount NOTIFY recordsChanged)
    // The execution records, newest first (the execution records dialog lists them), each with
    // `displayMeta` and `displayBody` beside its own keys: its meta line and its body as the
    // dialog shows them (a body of megabytes as its bounded head, so that opening the dialog
    // never lays it all out; the record itself keeps it whole).
    Q_PROPERTY(QVariantList records READ records NOTIFY recordsChanged)

public:
    // The roles the views name, and no others: what a row shows is all in `fields`.
    enum Role {
        IsUserRole = Qt::UserRole + 1, // whether the row is the designer's prompt (a bubble, not a card)
        FieldsRole,                    // ChatFeedRow: the row whole
    };

    explicit ChatFeedModel(QObject* parent = nullptr);

    // The whole thread. The rows are rebuilt: every change of a thread gives the feed new rows.
    void setMessages(const QVariantList& messages);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int recordCount() const { return int(records_.size()); }
    QVariantList records() const;
    // The bodies of the designer's prompts in the feed, oldest first (the composer's recall).
    Q_INVOKABLE QStringList userPrompts() const;
    // The rules the feed splits and labels its rows by (ChatMessage.h), for the views that ask.
    Q_INVOKABLE static bool isExecutionRecord(const QVariantMap& message);
    Q_INVOKABLE static QString cleanMetaText(const QString& rawMeta);

signals:
    void countChanged();
    void recordsChanged();

private:
    const ChatFeedRow& fields(int row) const;
    bool precededByImage(int threadIndex) const;

    // The thread index of the message on a row.
    int threadIndex(int row) const { return feed_[feed_.size() - 1 - size_t(row)]; }

    QVariantList messages_;
    std::vector<int> feed_;    // thread indices of the feed, oldest first
    std::vector<int> records_; // thread indices of the execution records, oldest first
    // Per row, made when the row first asks; a new thread (or any change of it) starts empty.
    mutable std::vector<std::optional<ChatFeedRow>> fields_;
};

} // namespace tesk::desktop
