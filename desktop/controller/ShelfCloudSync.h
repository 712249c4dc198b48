#pragma once
// The cloud sync of the shelf: one pull, one merge into the store, one push, and a short summary
// of the last successful sync of this run. It runs on the designer's request and after every
// login; a sync that is running makes a second request do nothing. The controller forwards its
// members and relays `changed` as its own sync signal.

#include "cloud/CloudAccountClient.h"
#include "shelf/ShelfStore.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace tesk::desktop {

class ShelfCloudSync : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        std::function<void(const QString& message, bool isError)> toast;
        // The outcome of a sync, shown where the shelf's own messages go.
        std::function<void(const QString& message)> shelfToast;
        // Pulled capsules changed the store: the shelf's lists are read again.
        std::function<void()> shelfChanged;
        // The pull replaced the chat threads of these capsules on disk: one shown in the chat is
        // read again, or its next message would write the old thread back over the new one.
        std::function<void(const QStringList& capsuleIds)> threadsReplaced;
        // A sync without a login asks the window for the login popup.
        std::function<void()> requestLogin;
    };

    ShelfCloudSync(CloudAccountClient& cloud, ShelfStore& store, Hooks hooks, QObject* parent = nullptr);

    bool syncing() const { return syncing_; }
    // "HH:mm:ss · 拉取 N / 推送 M" of the last successful sync of this run; empty before it.
    QString lastSyncText() const { return lastSyncText_; }

    void syncNow();
    // The login is gone: the summary of its syncs goes with it (also done by itself whenever the
    // signed-in account changes).
    void forgetLastSync();

signals:
    void changed();

private:
    void post(const QString& path, const QJsonObject& body, std::function<void(const SyncApiResponse&)> done);
    // The session `session` the sync was started in has ended by the time of this answer, and
    // the answer is not the failure that ended it.
    bool endedMeanwhile(quint64 session, const SyncApiResponse& response) const;
    // Such a sync ends without a word, and a login since gets the sync it asked for.
    void endForAnotherSession();
    // The push reply: ends the sync and reports it.
    void summarizeSyncResult(const QString& userId, int pulledCount, const SyncApiResponse& response);

    CloudAccountClient& cloud_;
    ShelfStore& store_;
    Hooks hooks_;
    bool syncing_ = false;
    QString lastSyncText_;
    QString syncedUserId_; // the account lastSyncText_ speaks of
};

} // namespace tesk::desktop
