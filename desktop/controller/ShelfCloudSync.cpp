#include "controller/ShelfCloudSync.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>

namespace tesk::desktop {

ShelfCloudSync::ShelfCloudSync(CloudAccountClient& cloud, ShelfStore& store, Hooks hooks, QObject* parent)
    : QObject(parent), cloud_(cloud), store_(store), hooks_(std::move(hooks)) {
    // The summary speaks of one account's syncs: a sign-out, or a login that replaces the
    // account, takes it away, so the next account never reads the last one's sync as its own.
    connect(&cloud_, &CloudAccountClient::authStateChanged, this, [this] {
        if (cloud_.userId() == syncedUserId_) return;
        syncedUserId_.clear();
        if (!lastSyncText_.isEmpty()) forgetLastSync();
    });
}

void ShelfCloudSync::syncNow() {
    if (syncing_) return;
    if (!cloud_.isLoggedIn()) {
        hooks_.toast(QStringLiteral("请先微信扫码登录岚舟账号"), true);
        hooks_.requestLogin();
        return;
    }
    syncing_ = true;
    emit changed();
    const QString userId = cloud_.userId();
    post(QStringLiteral("/api/products/tesk/sync/pull"), QJsonObject(),
         [this, userId](const SyncApiResponse& response) {
             if (!response.ok) {
                 syncing_ = false;
                 emit changed();
                 hooks_.toast(response.message, true);
                 return;
             }
             const auto shortcutsBefore = store_.shortcuts();
             const auto aliasesBefore = store_.aliases();
             const auto groupCountBefore = store_.groups().size();
             QStringList replacedThreads;
             const int pulled = store_.applyCloudShelfState(response.json, &replacedThreads);
             if (!replacedThreads.isEmpty() && hooks_.threadsReplaced)
                 hooks_.threadsReplaced(replacedThreads);
             // A name, a shortcut or the local group taken over without any capsule must show
             // as well: the shelf would otherwise show what the store no longer holds.
             if (pulled > 0 || store_.shortcuts() != shortcutsBefore || store_.aliases() != aliasesBefore ||
                 store_.groups().size() != groupCountBefore)
                 hooks_.shelfChanged();
             post(QStringLiteral("/api/products/tesk/sync/push"), buildCloudSyncPayload(store_),
                  [this, pulled, userId](const SyncApiResponse& reply) {
                      summarizeSyncResult(userId, pulled, reply);
                  });
         });
}

void ShelfCloudSync::forgetLastSync() {
    lastSyncText_.clear();
    emit changed();
}

void ShelfCloudSync::summarizeSyncResult(const QString& userId, int pulledCount,
                                         const SyncApiResponse& response) {
    syncing_ = false;
    if (!response.ok) {
        emit changed();
        hooks_.toast(response.message, true);
        return;
    }
    syncedUserId_ = userId;
    const QJsonObject& json = response.json;
    const int accepted = json.value(QStringLiteral("acceptedCount")).toInt(0);
    const QJsonValue conflicts = json.value(QStringLiteral("conflicts"));
    const int conflictCount = conflicts.isArray() ? static_cast<int>(conflicts.toArray().size()) : 0;
    lastSyncText_ = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")) +
                    QStringLiteral(" · 拉取 %1 / 推送 %2").arg(pulledCount).arg(accepted);
    emit changed();
    QString text =
        QStringLiteral("☁️ 云同步完成（拉取 %1 · 推送 %2 个自定义胶囊）").arg(pulledCount).arg(accepted);
    if (conflictCount > 0) text += QStringLiteral(" · %1 项已保留云端新版").arg(conflictCount);
    hooks_.shelfToast(text);
}

void ShelfCloudSync::post(const QString& path, const QJsonObject& body,
                          std::function<void(const SyncApiResponse&)> done) {
    // An answer that arrives after this object is gone (the program quitting) is dropped.
    QPointer<ShelfCloudSync> self(this);
    cloud_.postSyncEndpoint(QStringLiteral("POST"), path, body,
                            [self, done = std::move(done)](const SyncApiResponse& response) {
                                if (self) done(response);
                            });
}

} // namespace tesk::desktop
