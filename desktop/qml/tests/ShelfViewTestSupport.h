#pragma once
// What the shelf tab's tests share: a shelf of the test's own (groups of numbered capsules in
// the real shelf files, the built-in catalogue taken away so every row is the test's), the
// main window opened on it, and reads of the tab's state and of the order on disk.

#include "WindowFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tesk::desktop::testing {

struct SeedGroup {
    QString name;
    int count = 0;
    bool expanded = true;
};

// What the shelf's tests ask of the shelf view by name: the view, one of its menus and modals
// (made on first use, as the view makes them), a capsule's row as the view reads it now and its
// tile on screen.
inline QObject* shelfView(const MainWindowDriver& ui) {
    return ui.object(QStringLiteral("offlineShelfView"));
}
inline QObject* shelfPopup(const MainWindowDriver& ui, const QString& key) {
    QVariant made;
    QMetaObject::invokeMethod(shelfView(ui), "popup", Q_RETURN_ARG(QVariant, made), Q_ARG(QString, key));
    return made.value<QObject*>();
}
inline QVariant liveCapsule(const MainWindowDriver& ui, const QString& id) {
    QVariant row;
    QMetaObject::invokeMethod(shelfView(ui), "findCapsuleLive", Q_RETURN_ARG(QVariant, row),
                              Q_ARG(QVariant, id));
    return row;
}
// The shown tile of the capsule, or nullptr.
inline QQuickItem* shownTile(const MainWindowDriver& ui, const QString& capsuleId) {
    for (QObject* o : ui.objects(QStringLiteral("capsuleTile"))) {
        auto* t = qobject_cast<QQuickItem*>(o);
        if (t == nullptr || !MainWindowDriver::shown(t)) continue;
        if (t->property("capsuleId").toString() == capsuleId) return t;
    }
    return nullptr;
}

class ShelfViewFixture : public OpenedWindowTest<LateControllerTest> {
protected:
    MainWindowDriver& ui() { return *ui_; }

    // Replaces the shelf with these groups; capsule i of group g is "cap-g-i" named "胶囊g-i".
    // tweak may change a record before it is stored. Returns the new groups' ids in order.
    QStringList seed(const std::vector<SeedGroup>& groups,
                     const std::function<void(int, int, QVariantMap&)>& tweak = {}) {
        ShelfStore* s = c().shelf();
        const QStringList existing = s->capsules().keys();
        for (const QString& id : existing)
            s->deleteCapsule(id);
        const int old = int(s->groups().size());
        QStringList ids;
        for (size_t g = 0; g < groups.size(); ++g)
            ids << s->createGroup(groups[g].name);
        for (int i = 0; i < old; ++i)
            s->deleteGroup(s->groups().first().id);
        for (size_t g = 0; g < groups.size(); ++g) {
            for (int i = 0; i < groups[g].count; ++i) {
                QVariantMap r{{"id", QStringLiteral("cap-%1-%2").arg(g).arg(i)},
                              {"name", QStringLiteral("胶囊%1-%2").arg(g).arg(i)},
                              {"desc", QStringLiteral("说明 %1").arg(i)},
                              {"iconKey", "sparkles"},
                              {"sourceType", "ai-chat"},
                              {"code", "ui.toast && 0;"}};
                if (tweak) tweak(int(g), i, r);
                s->upsertCapsule(r, ids[int(g)], QString());
            }
            if (!groups[g].expanded) s->toggleGroupExpanded(ids[int(g)]);
        }
        c().refreshShelfModels();
        return ids;
    }

    bool openWindow() {
        return OpenedWindowTest::openWindow() &&
               ui_->waitShown(QStringLiteral("offlineShelfView")) != nullptr;
    }

    QObject* shelf() const { return shelfView(*ui_); }
    QVariant state(const char* name) const { return shelf()->property(name); }
    QVariant call(const char* function, const QVariant& a = {}, const QVariant& b = {}) const {
        QVariant out;
        if (!b.isValid()) {
            QMetaObject::invokeMethod(shelf(), function, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, a));
        } else {
            QMetaObject::invokeMethod(shelf(), function, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, a),
                                      Q_ARG(QVariant, b));
        }
        return out;
    }

    QQuickItem* tile(const QString& capsuleId) const { return shownTile(*ui_, capsuleId); }
    QQuickItem* waitTile(const QString& capsuleId) const {
        QQuickItem* t = nullptr;
        MainWindowDriver::waitFor([&] { return (t = tile(capsuleId)) != nullptr; });
        return t;
    }
    // A point of the tile's in window coordinates.
    QPoint at(QQuickItem* t, qreal x, qreal y) const { return ui_->scenePoint(t, QPointF(x, y)); }
    QPoint centre(QQuickItem* t) const { return at(t, t->width() / 2, t->height() / 2); }

    // The capsule ids of a group as stored on disk.
    QStringList onDisk(const QString& groupId) const {
        QFile f(dataPath(QStringLiteral("shelf/shelf.index.json")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        for (const QJsonValue g : QJsonDocument::fromJson(f.readAll()).object().value("groups").toArray()) {
            if (g.toObject().value("id").toString() != groupId) continue;
            QStringList ids;
            for (const QJsonValue v : g.toObject().value("capsuleIds").toArray())
                ids << v.toString();
            return ids;
        }
        return {};
    }
};

} // namespace tesk::desktop::testing
