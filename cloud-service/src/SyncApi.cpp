// The cloud copy of the designer's shelf: pull everything, push everything; the cloud keeps
// its own copy of a capsule only when it holds a strictly newer revision.
#include "Service.h"

namespace tesk::cloud {

void Service::syncPull(Call& c) {
    replyJson(c.responder, QJsonObject{{"success", true},
                                       {"capsules", store_->shelfEntries(c.user.id)},
                                       {"shelfState", store_->shelfState(c.user.id)}});
}

void Service::syncPush(Call& c) {
    const QJsonValue capsules = c.body.value("capsules");
    const QJsonValue state = c.body.value("shelfState");
    auto bad = [&] {
        replyFailure(c.responder, 400, "INVALID_SYNC_PAYLOAD", QStringLiteral("云同步内容格式不正确"));
    };
    if ((!capsules.isUndefined() && !capsules.isArray()) || (!state.isUndefined() && !state.isObject()))
        return bad();
    QSet<QString> seen;
    for (const QJsonValue& v : capsules.toArray()) {
        const QString id = v.toObject().value("id").toString().trimmed();
        if (!v.isObject() || id.isEmpty() || id.size() > 200 || seen.contains(id)) return bad();
        seen.insert(id);
    }
    const PushOutcome out = store_->pushShelf(c.user.id, state.toObject(), capsules.toArray(), nowMs());
    if (!out.ok) {
        replyFailure(c.responder, 500, "STORE_ERROR", QStringLiteral("云同步保存失败，请稍后重试"));
        return;
    }
    replyJson(c.responder,
              QJsonObject{{"success", true}, {"acceptedCount", out.accepted}, {"conflicts", out.conflicts}});
}

} // namespace tesk::cloud
