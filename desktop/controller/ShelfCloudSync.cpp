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
    const quint64 session = cloud_.sessionEpoch();
    post(QStringLiteral("/api/products/tesk/sync/pull"), QJsonObject(),
         [this, userId, session](const SyncApiResponse& response) {
             // Signed out, or another account signed in, while the pull ran: what it brought is
             // the cloud of the account before, which neither lands on this shelf after that
             // account left nor goes out again under the next account's login.
             if (endedMeanwhile(session, response)) return endForAnotherSession();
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
                  [this, pulled, userId, session](const SyncApiResponse& reply) {
                      // The push went to the account it was sent for; its summary would tell
                      // the next one of a sync not its own.
                      if (endedMeanwhile(session, reply)) return endForAnotherSession();
                      summarizeSyncResult(userId, pulled, reply);
                  });
         });
}

bool ShelfCloudSync::endedMeanwhile(quint64 session, const SyncApiResponse& response) const {
    if (session == cloud_.sessionEpoch()) return false;
    // A failure that signed the designer out (the service refused the login) is still told.
    return response.ok || cloud_.isLoggedIn();
}

void ShelfCloudSync::endForAnotherSession() {
    syncing_ = false;
    emit changed();
    // The login that ended the session asked for its own sync while this one ran, which held it
    // back: it runs now.
    if (cloud_.isLoggedIn()) syncNow();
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
