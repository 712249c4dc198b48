/*
 * Holds the job records with their phases added and turns each new history into row signals a view
 * can follow. update() is the one place that changes the rows: it prepares the new records through
 * withPhases(), matches ids from both ends, splices the differing middle, then compares the
 * contents of the rows that stayed. Because data() hands out the stored record, the phase has to
 * be in it before the comparison, or a changed phase would not reach the view.
 */
#include "imagegen/ImageHistoryModel.h"

#include <QVariantMap>

namespace tesk::desktop {

namespace {

// A record without an id gives an empty string, so two such records count as the same job.
QString idOf(const QVariant& job) {
    return job.toMap().value(QStringLiteral("id")).toString();
}

} // namespace

ImageHistoryModel::ImageHistoryModel(QObject* parent) : QAbstractListModel(parent) {}

QString ImageHistoryModel::itemPhase(const QVariantMap& item) {
    const QString status = item.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("error")) return QStringLiteral("failed");
    // A missing or unknown status also lands here and counts as waiting.
    if (status != QLatin1String("done")) return QStringLiteral("waiting");
    if (!item.value(QStringLiteral("fileUrl")).toString().isEmpty()) return QStringLiteral("ready");
    // Done at the service but not here: a download that failed left its reason.
    if (!item.value(QStringLiteral("error")).toString().isEmpty()) return QStringLiteral("failed");
    return QStringLiteral("downloading");
}

QVariant ImageHistoryModel::withPhases(const QVariant& job) {
    QVariantMap map = job.toMap();
    const auto found = map.constFind(QStringLiteral("items"));
    if (found == map.cend()) return job;
    QVariantList items = found->toList();
    for (QVariant& v : items) {
        QVariantMap item = v.toMap();
        item.insert(QStringLiteral("phase"), itemPhase(item));
        // toMap() returned a copy, so the changed map has to be stored back in the list.
        v = item;
    }
    map.insert(QStringLiteral("items"), items);
    return map;
}

int ImageHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ImageHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= jobs_.size() || role != JobRole) return {};
    return jobs_.at(index.row());
}

QHash<int, QByteArray> ImageHistoryModel::roleNames() const {
    return {{JobRole, "job"}};
}

void ImageHistoryModel::update(const QVariantList& history) {
    QVariantList jobs;
    jobs.reserve(history.size());
    for (const QVariant& job : history)
        jobs.append(withPhases(job));
    const qsizetype before = jobs_.size();
    // The rows kept at both ends (same job ids in the same order); what lies between is replaced.
    qsizetype head = 0;
    while (head < jobs_.size() && head < jobs.size() && idOf(jobs_.at(head)) == idOf(jobs.at(head)))
        ++head;
    qsizetype tail = 0;
    // Leaving out the head keeps a row from being matched from both ends when ids repeat or one
    // list is a prefix of the other.
    while (tail < jobs_.size() - head && tail < jobs.size() - head &&
           idOf(jobs_.at(jobs_.size() - 1 - tail)) == idOf(jobs.at(jobs.size() - 1 - tail)))
        ++tail;
    // Old ids a, b, c against new a, c give head 1 and tail 1, so oldMiddle is 1, newMiddle is 0,
    // and row 1 alone is removed.
    const qsizetype oldMiddle = jobs_.size() - head - tail, newMiddle = jobs.size() - head - tail;
    if (oldMiddle > 0) {
        beginRemoveRows({}, int(head), int(head + oldMiddle - 1));
        jobs_.remove(head, oldMiddle);
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows({}, int(head), int(head + newMiddle - 1));
        for (qsizetype i = 0; i < newMiddle; ++i)
            jobs_.insert(head + i, jobs.at(head + i));
        endInsertRows();
    }
    // After the splices both lists have the same length and order of ids, so equal row numbers
    // mean the same job.
    for (qsizetype row = 0; row < jobs_.size(); ++row) {
        if (row >= head && row < head + newMiddle) continue;
        if (jobs_.at(row) == jobs.at(row)) continue;
        jobs_[row] = jobs.at(row);
        const QModelIndex at = index(int(row));
        emit dataChanged(at, at, {JobRole});
    }
    if (jobs_.size() != before) emit countChanged();
}

} // namespace tesk::desktop
