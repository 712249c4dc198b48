// Groups, capsule order, aliases and shortcuts of the shelf. Every change ends with a save of
// shelf.index.json; an operation that finds nothing to do returns false and saves nothing.

#include "shelf/ShelfStore.h"

#include "shelf/ShelfFiles.h"

namespace tesk::desktop {

namespace {

// Moves the element at from to to; the elements between shift by one toward from.
void moveWithin(QStringList& ids, int from, int to) {
    ids.move(from, to);
}

} // namespace

// Linear search by exact id. The result is a position, so it holds only until groups_ is changed;
// -1 means no group has that id, and callers test for it before indexing.
int ShelfStore::groupIndex(const QString& groupId) const {
    for (int i = 0; i < groups_.size(); ++i)
        if (groups_[i].id == groupId) return i;
    return -1;
}

QString ShelfStore::createGroup(const QString& name) {
    const QString t = name.trimmed();
    // A blank name adds nothing and gives an empty id. A name already in use is not refused here;
    // findOrCreateGroupByName is the way to share a group.
    if (t.isEmpty()) return {};
    ShelfGroup g;
    g.id = makeId(QStringLiteral("grp"));
    g.name = t;
    groups_.append(g);
    // Inside an index batch this only marks a save as pending, and commitIndexBatch writes the
    // file once.
    saveIndex();
    return g.id;
}

// Matches on the trimmed name without regard to case, and the first match in shelf order wins. A
// blank name falls back to the default local group, so the result is a usable id.
QString ShelfStore::findOrCreateGroupByName(const QString& name) {
    QString t = name.trimmed();
    if (t.isEmpty()) t = QStringLiteral("我的本地");
    for (const ShelfGroup& g : groups_)
        if (g.name.compare(t, Qt::CaseInsensitive) == 0) return g.id;
    return createGroup(t);
}

bool ShelfStore::renameGroup(const QString& groupId, const QString& newName) {
    const QString t = newName.trimmed();
    if (t.isEmpty()) return false;
    const int i = groupIndex(groupId);
    if (i < 0) return false;
    groups_[i].name = t;
    // True tells that the name changed in memory; a failed write shows up as a notice instead.
    saveIndex();
    return true;
}

bool ShelfStore::deleteGroup(const QString& groupId) {
    // The last group stays, because the capsules of a deleted group need another one to go to.
    if (groups_.size() < 2) return false;
    const int i = groupIndex(groupId);
    if (i < 0) return false;
    // Taken out before first() is read below, so deleting the first group hands its capsules to
    // the one that followed it.
    const QStringList moved = groups_.takeAt(i).capsuleIds;
    // Those that did not read at start go along, after what the first group lists now, or the
    // save below would drop them from the index for good.
    const QString target = groups_.first().id;
    // Counted before any entry is retargeted, or the arrivals would count themselves. With 3
    // readable and 1 unreadable capsule in the target, an entry at place 2 of the deleted group
    // moves to place 6.
    qsizetype listedThere = groups_.first().capsuleIds.size();
    for (const UnreadableListed& u : unreadableListed_)
        if (u.groupId == target) ++listedThere;
    for (UnreadableListed& u : unreadableListed_)
        if (u.groupId == groupId) {
            u.groupId = target;
            u.place += listedThere;
        }
    groups_.first().capsuleIds.append(moved);
    saveIndex();
    return true;
}

bool ShelfStore::toggleGroupExpanded(const QString& groupId) {
    const int i = groupIndex(groupId);
    if (i < 0) return false;
    groups_[i].expanded = !groups_[i].expanded;
    saveIndex();
    return true;
}

bool ShelfStore::moveCapsuleToGroupAt(const QString& capsuleId, const QString& targetGroupId,
                                      int targetIndex) {
    if (!capsules_.contains(capsuleId)) return false;
    const int target = groupIndex(targetGroupId);
    int source = -1;
    int p = -1;
    for (int i = 0; i < groups_.size() && source < 0; ++i) {
        const int at = static_cast<int>(groups_[i].capsuleIds.indexOf(capsuleId));
        if (at >= 0) {
            source = i;
            p = at;
        }
    }
    // Has to precede the comparison with source: for an unknown group and a capsule listed nowhere
    // both are -1, and would pass as the same group.
    if (target < 0) return false;
    if (target == source) {
        QStringList& ids = groups_[target].capsuleIds;
        const int n = static_cast<int>(ids.size());
        if (n < 2) return false;
        // The index is the final position, counted with the capsule already lifted out. Among 4
        // capsules 0 to 2 are taken as given, while -1 or 9 means the last place, 3.
        const int t = (targetIndex >= 0 && targetIndex < n - 1) ? targetIndex : n - 1;
        if (t == p) return false;
        moveWithin(ids, p, t);
    } else {
        // Clears every listing, since a loaded index may name a capsule twice, and does so before
        // the target is measured. A capsule that was in no group also comes through here and is
        // simply inserted.
        for (ShelfGroup& g : groups_)
            g.capsuleIds.removeAll(capsuleId);
        QStringList& ids = groups_[target].capsuleIds;
        const int m = static_cast<int>(ids.size());
        ids.insert(targetIndex < 0 ? m : std::min(targetIndex, m), capsuleId);
        // A collapsed group shows no tiles, so the arrival would be out of sight.
        groups_[target].expanded = true;
    }
    saveIndex();
    return true;
}

// The negative index means the end, so naming the capsule's own group sends it to the last place
// there.
bool ShelfStore::moveCapsule(const QString& capsuleId, const QString& targetGroupId) {
    return moveCapsuleToGroupAt(capsuleId, targetGroupId, -1);
}

// Unlike moveCapsuleToGroupAt, a negative index here means the front, not the end.
bool ShelfStore::reorderCapsule(const QString& capsuleId, int targetIndex) {
    if (!capsules_.contains(capsuleId)) return false;
    for (ShelfGroup& g : groups_) {
        const int p = static_cast<int>(g.capsuleIds.indexOf(capsuleId));
        if (p < 0) continue;
        const int n = static_cast<int>(g.capsuleIds.size());
        if (n < 2) return false;
        const int t = std::clamp(targetIndex, 0, n - 1);
        if (t == p) return false;
        moveWithin(g.capsuleIds, p, t);
        saveIndex();
        return true;
    }
    return false;
}

bool ShelfStore::moveCapsuleStep(const QString& capsuleId, int delta) {
    if (delta == 0 || !capsules_.contains(capsuleId)) return false;
    for (const ShelfGroup& g : groups_) {
        const int p = static_cast<int>(g.capsuleIds.indexOf(capsuleId));
        // Steps past either end are clamped by reorderCapsule: from place 3 of 4, a delta of 1
        // gives 4, clamped back to 3, which is no move and returns false.
        if (p >= 0) return reorderCapsule(capsuleId, p + delta);
    }
    return false;
}

// Every text a capsule had here may still be on the other machine, which never takes a text
// away on a pull; the latest few are held, enough for the changes made between two syncs.
void ShelfStore::holdTakenAway(QHash<QString, QStringList>& held, const QString& capsuleId,
                               const QString& text) {
    constexpr qsizetype kHeldTexts = 8;
    QStringList& texts = held[capsuleId];
    // A text taken away again moves to the newest end instead of being listed twice, so the cut
    // below drops the oldest: a ninth text pushes out the first.
    texts.removeAll(text);
    texts.append(text);
    if (texts.size() > kHeldTexts) texts.remove(0, texts.size() - kHeldTexts);
}

// A text in use again must not stay recorded as taken away. The match is exact, case included, and
// an emptied list is removed with its key.
void ShelfStore::releaseSetAgain(QHash<QString, QStringList>& held, const QString& capsuleId,
                                 const QString& text) {
    const auto it = held.find(capsuleId);
    if (it == held.end()) return;
    it->removeAll(text);
    if (it->isEmpty()) held.erase(it);
}

bool ShelfStore::renameCapsule(const QString& capsuleId, const QString& newName) {
    if (!capsules_.contains(capsuleId)) return false;
    const QString t = newName.trimmed();
    const auto had = aliases_.constFind(capsuleId);
    // Runs before the table is changed, while the iterator still points at the old alias. Setting
    // the same alias again holds nothing.
    if (had != aliases_.constEnd() && *had != t) holdTakenAway(clearedAliases_, capsuleId, *had);
    if (t.isEmpty()) {
        aliases_.remove(capsuleId);
    } else {
        aliases_.insert(capsuleId, t);
        releaseSetAgain(clearedAliases_, capsuleId, t);
    }
    saveIndex();
    return true;
}

bool ShelfStore::setShortcut(const QString& capsuleId, const QString& shortcut) {
    if (!capsules_.contains(capsuleId)) return false;
    const QString t = shortcut.trimmed();
    const auto had = shortcuts_.constFind(capsuleId);
    if (had != shortcuts_.constEnd() && *had != t) holdTakenAway(clearedShortcuts_, capsuleId, *had);
    if (t.isEmpty()) {
        shortcuts_.remove(capsuleId);
    } else {
        // A shortcut belongs to one capsule, whatever its case: giving "Ctrl+K" to one takes
        // "ctrl+k" from another, whose text is held before the erase. The capsule's own entry is
        // skipped, as the insert below replaces it.
        for (auto it = shortcuts_.begin(); it != shortcuts_.end();) {
            if (it.key() != capsuleId && it.value().compare(t, Qt::CaseInsensitive) == 0) {
                holdTakenAway(clearedShortcuts_, it.key(), it.value());
                it = shortcuts_.erase(it);
            } else {
                ++it;
            }
        }
        shortcuts_.insert(capsuleId, t);
        releaseSetAgain(clearedShortcuts_, capsuleId, t);
    }
    saveIndex();
    return true;
}

} // namespace tesk::desktop
