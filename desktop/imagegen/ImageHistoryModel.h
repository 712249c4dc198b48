#pragma once
// The image history as a list model for the views. Each change of the history is compared with
// the rows shown, by job id: jobs added or removed become inserted or removed rows, and a job
// whose record changed (a picture turning done) one changed row, so a view keeps every other
// card as it is instead of making the whole feed again. Each item of a row also carries its
// "phase", what its tile shows; the phase is derived here and never kept in the history file.

#include <QAbstractListModel>
#include <QVariantList>

namespace tesk::desktop {

class ImageHistoryModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { JobRole = Qt::UserRole + 1 };

    explicit ImageHistoryModel(QObject* parent = nullptr);

    int count() const { return int(jobs_.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the history as it now stands (oldest first).
    void update(const QVariantList& history);

    // Where an item of a job stands, from its record: "ready" (done and stored here), "failed"
    // (the service's error, or done but not brought home, with the reason in "error"),
    // "downloading" (done, the picture on its way) or "waiting" (still being made).
    static QString itemPhase(const QVariantMap& item);
    // The job as a row hands it out: every item with its "phase" added.
    static QVariant withPhases(const QVariant& job);

signals:
    void countChanged();

private:
    QVariantList jobs_;
};

} // namespace tesk::desktop
