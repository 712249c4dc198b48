// The controller's cloud sync of the shelf: one pull, one merge into the store, one push, and a
// short summary. It runs on the designer's request and after every login; a sync that is
// running makes a second request do nothing.

#include "controller/TeskController.h"

#include <QDateTime>
#include <QJsonArray>

namespace tesk::desktop {

void TeskController::syncWithCloudNow() {
    if (syncing_) return;
    if (!cloudClient_.isLoggedIn()) {
        showToast(QStringLiteral("请先微信扫码登录岚舟账号"), true);
        emit requestOpenLoginModal();
        return;
    }
    syncing_ = true;
    emit syncChanged();
    postShelfSyncRequest(QStringLiteral("/api/products/tesk/sync/pull"), QJsonObject(),
                         [this](bool ok, const QString& message, const QJsonObject& json) {
                             if (!ok) {
                                 syncing_ = false;
                                 emit syncChanged();
                                 showToast(message, true);
                                 return;
                             }
                             const int pulled = shelfStore_.applyCloudShelfState(json);
                             if (pulled > 0) refreshShelfModels();
                             postShelfSyncRequest(QStringLiteral("/api/products/tesk/sync/push"),
                                                  buildCloudSyncPayload(shelfStore_),
                                                  [this, pulled](bool pushOk, const QString& pushMessage,
                                                                 const QJsonObject& reply) {
                                                      summarizeSyncResult(pulled, pushOk, pushMessage, reply);
                                                  });
                         });
}

void TeskController::summarizeSyncResult(int pulledCount, bool ok, const QString& message,
                                         const QJsonObject& json) {
    syncing_ = false;
    if (!ok) {
        emit syncChanged();
        showToast(message, true);
        return;
    }
    const int accepted = json.value(QStringLiteral("acceptedCount")).toInt(0);
    const QJsonValue conflicts = json.value(QStringLiteral("conflicts"));
    const int conflictCount = conflicts.isArray() ? static_cast<int>(conflicts.toArray().size()) : 0;
    lastSyncText_ = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")) +
                    QStringLiteral(" · 拉取 %1 / 推送 %2").arg(pulledCount).arg(accepted);
    emit syncChanged();
    QString text =
        QStringLiteral("☁️ 云同步完成（拉取 %1 · 推送 %2 个自定义胶囊）").arg(pulledCount).arg(accepted);
    if (conflictCount > 0) text += QStringLiteral(" · %1 项已保留云端新版").arg(conflictCount);
    showShelfToast(text);
}

void TeskController::postShelfSyncRequest(const QString& path, const QJsonObject& body, CloudJsonDone done) {
    cloudClient_.postSyncEndpoint(QStringLiteral("POST"), path, body,
                                  [done = std::move(done)](const SyncApiResponse& response) {
                                      done(response.ok, response.message, response.json);
                                  });
}

void TeskController::requestIconFromModel(const QString& name, const QString& description,
                                          const QString& code, CloudJsonDone done) {
    llmClient_.requestCapsuleIcon(name, description, code,
                                  [done = std::move(done)](const LlmCompletionResult& result) {
                                      done(result.ok, result.message, result.json);
                                  });
}

} // namespace tesk::desktop
