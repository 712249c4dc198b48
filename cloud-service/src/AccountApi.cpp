// Profile, wallet, recharge level, usage by day, ledger and referrals.
#include "Service.h"

#include "JsonWriter.h"

#include <QDateTime>

#include <QTimeZone>
#include <QUrlQuery>
#include <QUuid>
#include <cstdio>

namespace tesk::cloud {

namespace {

// One step of the ladder. Thresholds are in cents and must rise from row to row, because
// writeLevel() takes the last row reached and measures progress to the row after it.
struct Level {
    int level;
    qint64 thresholdCents;
    const char* label;
    const char* title;
};

// Recharge levels by everything topped up so far: V1 from the first top-up of any amount, V6 at
// ¥1000. The desktop's wallet block lists the same ladder.
constexpr Level kLevels[] = {
    {0, 0, "V0", "未充值"},         {1, 1, "V1", "初露锋芒"},     {2, 5000, "V2", "进阶创作者"},
    {3, 10000, "V3", "资深设计师"}, {4, 20000, "V4", "首席大师"}, {5, 50000, "V5", "荣耀殿堂"},
    {6, 100000, "V6", "至尊黑金"},
};

// Keys in sorted order throughout (JsonWriter writes what QJsonObject would).
void writeLevel(JsonWriter& j, qint64 paidCents) {
    // With 7500 cents paid, rows 0 to 2 are reached, so the level is V2 and the next is V3. The
    // span is 10000 - 5000 = 5000, progress is 2500 / 5000 = 0.5 and 2500 cents remain. An amount
    // below every threshold stays at row 0.
    int i = 0;
    for (int k = 0; k < int(std::size(kLevels)); ++k)
        if (paidCents >= kLevels[k].thresholdCents) i = k;
    const Level& cur = kLevels[i];
    // On the last row there is no next level and `next` is null, so every use of it below is
    // guarded by `max`; the reply then carries an empty label, zeros and a progress of 1.
    const bool max = i + 1 >= int(std::size(kLevels));
    const Level* next = max ? nullptr : &kLevels[i + 1];
    const qint64 span = max ? 0 : next->thresholdCents - cur.thresholdCents;
    j.beginObject()
        .field("isMaxLevel", max)
        .field("label", cur.label)
        .field("level", cur.level)
        .field("nextLabel", max ? "" : next->label)
        .field("nextLevel", max ? 0 : next->level)
        .field("nextThresholdCents", max ? 0 : next->thresholdCents)
        .field("progress", max        ? 1.0
                           : span > 0 ? double(paidCents - cur.thresholdCents) / double(span)
                                      : 0.0)
        .field("remainingToNextCents", max ? 0 : std::max<qint64>(0, next->thresholdCents - paidCents))
        .field("title", QString::fromUtf8(cur.title))
        .field("totalPaidCents", paidCents)
        .endObject();
}

// Dates and times formatted by hand: the profile reply has dozens of them, and the locale-aware
// formatting of QDate/QDateTime is most of its cost.
// Each of QDate's year(), month() and day() converts the whole date again: read all three once.
QString dayText(const QDate& d) {
    // The fixed width with leading zeros makes text order equal date order for four-digit years.
    // writeUsageSeries() relies on that when it compares days as strings.
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, day);
    return QString::fromLatin1(buf);
}

// Month before day, for the labels of the usage series: 7 March becomes 03/07.
QString labelText(const QDate& d) {
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d/%02d", m, day);
    return QString::fromLatin1(buf);
}

QString isoUtc(qint64 ms) {
    // Integer division rounds towards zero, so negative times are shifted first to round down. For
    // -1 ms this gives day -1 and a rest of 86399999, that is 1969-12-31T23:59:59.999Z; `rest`
    // stays within 0 to 86399999.
    const qint64 days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    const qint64 rest = ms - days * 86400000;
    int y = 0, m = 0, day = 0;
    QDate(1970, 1, 1).addDays(days).getDate(&y, &m, &day);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, m, day, int(rest / 3600000),
                  int(rest / 60000 % 60), int(rest / 1000 % 60), int(rest % 1000));
    return QString::fromLatin1(buf);
}

// Limits an offset sent by the client to 14 hours, or 840 minutes, either way.
int clampTz(int minutes) {
    return std::clamp(minutes, -14 * 60, 14 * 60);
}

} // namespace

// The offset is added to UTC, so it is positive east of Greenwich. At 16:00 UTC on 1 January 1970
// an offset of 480 minutes makes exactly 86400000 ms, which is day 1, 2 January. Times before 1970
// round down as in isoUtc().
static QDate localDate(int tzOffsetMinutes, qint64 ms) {
    const qint64 local = ms + qint64(tzOffsetMinutes) * 60000;
    const qint64 days = local >= 0 ? local / 86400000 : (local - 86399999) / 86400000;
    return QDate(1970, 1, 1).addDays(days);
}

QString localDay(int tzOffsetMinutes, qint64 ms) {
    return dayText(localDate(tzOffsetMinutes, ms));
}

// Takes the offset from the query, or from the header when the query has no readable number. With
// neither, the user's known offset stands. Handlers call this before they work out any local day.
void Service::noteTimeZone(Call& c) {
    const QUrlQuery q(c.request.url());
    bool ok = false;
    int tz = q.queryItemValue("tzOffsetMinutes").toInt(&ok);
    if (!ok) tz = QString::fromLatin1(c.request.value("x-tesk-tz-offset")).toInt(&ok);
    if (!ok) return;
    tz = clampTz(tz);
    // The store is written only when the offset differs, so repeated requests from the same zone
    // cost no write.
    if (tz != c.user.tzOffsetMinutes) {
        store_->setUserTimeZone(c.user.id, tz);
        // The request's own copy has to follow the store, because the handler goes on to read the
        // offset from `c.user`.
        c.user.tzOffsetMinutes = tz;
    }
}

void Service::writeLedger(JsonWriter& j, const QString& userId, int limit) {
    j.beginArray();
    for (const LedgerEntry& e : store_->ledger(userId, limit)) {
        j.beginObject()
            .field("cacheHitTokens", e.cacheHitTokens)
            .field("completionTokens", e.completionTokens)
            .field("createdAt", isoUtc(e.createdAtMs))
            .field("deltaMilliYuan", e.deltaMilliYuan)
            .field("deltaYuan", double(e.deltaMilliYuan) / 1000.0)
            .field("id", e.id)
            .field("model", e.model)
            .field("promptTokens", e.promptTokens)
            .field("reason", e.reason)
            .endObject();
    }
    j.endArray();
}

void Service::writeUsageSeries(JsonWriter& j, const User& user, int days, int tzOffset) {
    const QDate today = localDate(tzOffset, nowMs());
    // Both ends count, so 30 days start 29 days before today.
    const QDate first = today.addDays(-(days - 1));
    const QList<DayUsage> rows = store_->usage(user.id, dayText(first), dayText(today));
    qsizetype next = 0; // rows come sorted by day
    j.beginArray();
    // One entry is written per calendar day, whether or not the store has a row for it, so the
    // series always has `days` entries. Rows and days advance together in a single pass, which
    // needs the rows in ascending order.
    for (QDate d = first; d <= today; d = d.addDays(1)) {
        const QString key = dayText(d);
        while (next < rows.size() && rows[next].date < key)
            ++next;
        // A day without a row gets a default DayUsage. With rows for the 1st and the 3rd, the 2nd
        // is written from the default while `next` already waits at the 3rd.
        const DayUsage u = next < rows.size() && rows[next].date == key ? rows[next] : DayUsage{};
        // The total adds prompt and completion tokens; cache hits are reported beside it and not
        // added.
        j.beginObject()
            .field("cacheHitTokens", u.cacheHitTokens)
            .field("completionTokens", u.completionTokens)
            .field("costMilliYuan", u.costMilliYuan)
            .field("costYuan", double(u.costMilliYuan) / 1000.0)
            .field("date", key)
            .field("label", labelText(d))
            .field("promptTokens", u.promptTokens)
            .field("requestCount", u.requestCount)
            .field("totalTokens", u.promptTokens + u.completionTokens)
            .endObject();
    }
    j.endArray();
}

void Service::writeReferral(JsonWriter& j, const User& user) {
    const ReferralCounts counts = store_->referralCounts(user.id);
    const auto bound = store_->referralOf(user.id);
    j.beginObject();
    // The "bound" object is left out entirely when the user has no binding. It comes first because
    // the keys are written in sorted order.
    if (bound)
        j.key("bound")
            .beginObject()
            .field("inviteCode", bound->code)
            .field("rejectReason", bound->rejectReason)
            .field("status", bound->status)
            .endObject();
    // The two conditions are the ones referralBind() refuses on: AI already used, or a code
    // already bound. Pending referrals take up quota as rewarded ones do, and the remainder stops
    // at zero should the quota be lower than the counts.
    j.field("canBind", !user.usedAi && !bound)
        .field("inviteCode", user.inviteCode)
        .field("inviteLink", baseUrl() + "/tesk/download?invite=" + user.inviteCode)
        .field("pendingCount", counts.pending)
        .field("remainingTotalQuota", std::max(0, options_.referralQuota - counts.rewarded - counts.pending))
        .field("rewardMilliYuan", options_.referralRewardMilliYuan)
        .field("rewardedCount", counts.rewarded)
        .field("totalRewardMilliYuan", counts.totalRewardMilliYuan)
        .endObject();
}

// Returns the three costly parts of the profile as ready JSON, rebuilt when anything they depend
// on has changed. The reference points into the cache, so it must be used before another call,
// which may clear or replace entries.
const Service::ProfileParts& Service::profileParts(const User& user, qint64 revision) {
    const QString today = localDay(user.tzOffsetMinutes, nowMs());
    const auto it = profileParts_.constFind(user.id);
    // The revision alone is not enough. The series ends today, so it must be rebuilt after local
    // midnight or a change of offset even if nothing was spent, and `usedAi` decides "canBind" in
    // the referral part.
    if (it != profileParts_.cend() && it->revision == revision &&
        it->tzOffsetMinutes == user.tzOffsetMinutes && it->today == today && it->usedAi == user.usedAi)
        return *it;
    if (profileParts_.size() >= 1024) profileParts_.clear(); // bounded: the active users come back
    // The first four values are the key the next call compares; the three empty ones are filled
    // below, each by its own writer, so that me() can paste them in separately.
    ProfileParts p{revision, user.tzOffsetMinutes, today, user.usedAi, {}, {}, {}};
    {
        JsonWriter j(8 * 1024);
        writeUsageSeries(j, user, 30, user.tzOffsetMinutes);
        p.usage = j.bytes();
    }
    {
        JsonWriter j(8 * 1024);
        writeLedger(j, user.id, 40);
        p.ledger = j.bytes();
    }
    {
        JsonWriter j;
        writeReferral(j, user);
        p.referral = j.bytes();
    }
    return *profileParts_.insert(user.id, std::move(p));
}

void Service::me(Call& c) {
    // Comes first because the parts are built and cached for the offset in `c.user`.
    noteTimeZone(c);
    JsonWriter j(16 * 1024);
    store_->beginReads();
    // The wallet row is read on every request; the rest only when the revision moved (read
    // after the row, so a part is never older than the revision it is kept under).
    const Wallet w = store_->wallet(c.user.id);
    const ProfileParts& parts = profileParts(c.user, w.revision);
    // The reads can end here: the wallet is held in `w` and the parts are finished bytes, so the
    // rest of the reply needs no store access.
    store_->endReads();
    // raw() puts the cached array in as it stands, so it must hold one complete JSON value.
    j.beginObject().key("dailyUsage").beginObject().key("series").raw(parts.usage).endObject();
    j.key("imagePricing")
        .beginObject()
        .field("baseCostMilliYuan", options_.imageListPriceMilliYuan)
        .field("costMilliYuan", options_.imagePriceMilliYuan)
        .field("enabled", image_ != nullptr)
        .field("maxCount", options_.imageMaxCount)
        .field("maxReferences", options_.imageMaxReferences)
        .field("model", image_ ? image_->label() : QString())
        .endObject();
    j.field("model", model_->label());
    j.key("recentLedger").raw(parts.ledger);
    j.key("rechargeLevel");
    writeLevel(j, w.totalPaidCents);
    j.key("referral").raw(parts.referral);
    j.field("success", true)
        .key("user")
        .beginObject()
        .field("avatarUrl", c.user.avatarUrl)
        .field("displayName", c.user.displayName)
        .field("id", c.user.id)
        .endObject()
        .key("wallet")
        .beginObject()
        .field("balanceMilliYuan", w.balanceMilliYuan)
        .field("welcomeBlockedByDevice", w.welcomeNotice == 2)
        .field("welcomeBonusGrantedNow", w.welcomeNotice == 1)
        .field("welcomeBonusMilliYuan", options_.welcomeBonusMilliYuan)
        .field("welcomeGranted", w.welcomeGranted)
        .endObject()
        .endObject();
    // The reply built above already tells of the new bonus, so the notice is cleared and a later
    // reply does not announce it again. A notice of 2, the bonus blocked by the device, is not
    // cleared here.
    if (w.welcomeNotice == 1) store_->clearWelcomeNotice(c.user.id);
    replyJsonBytes(c.responder, j.bytes());
}

// Serves the ledger and usage series with sizes chosen by the client, written afresh on each
// request instead of through the cache of profileParts().
void Service::usageDaily(Call& c) {
    noteTimeZone(c);
    const QUrlQuery q(c.request.url());
    bool ok = false;
    int days = q.queryItemValue("days").toInt(&ok);
    // A missing or unreadable number means 30 days, while a readable one is brought into range: 0
    // becomes 1 and 500 becomes 90. The ledger limit works alike, with 40 as default and 0 to 200
    // as range.
    if (!ok) days = 30;
    days = std::clamp(days, 1, 90);
    int limit = q.queryItemValue("ledgerLimit").toInt(&ok);
    if (!ok) limit = 40;
    limit = std::clamp(limit, 0, 200);
    JsonWriter j(16 * 1024);
    // The ledger and the series are both read inside this one bracket, so the reply is written
    // between beginReads() and endReads().
    store_->beginReads();
    j.beginObject().key("recentLedger");
    writeLedger(j, c.user.id, limit);
    j.field("success", true).key("usage").beginObject().key("series");
    writeUsageSeries(j, c.user, days, c.user.tzOffsetMinutes);
    j.endObject().endObject();
    store_->endReads();
    replyJsonBytes(c.responder, j.bytes());
}

// Refusals that leave nothing stored come first, each with its own code. After them the binding is
// stored as pending or rejected, and both outcomes answer with success.
void Service::referralBind(Call& c) {
    // Codes are compared in trimmed upper case, so " ab12 " is looked up, and later stored, as
    // "AB12".
    const QString code = c.body.value("code").toString().trimmed().toUpper();
    if (code.isEmpty()) {
        replyFailure(c.responder, 400, "INVITE_CODE_EMPTY", QStringLiteral("请输入好友的邀请码"));
        return;
    }
    if (store_->referralOf(c.user.id)) {
        replyFailure(c.responder, 409, "INVITE_ALREADY_BOUND", QStringLiteral("你已经绑定过好友的邀请码"));
        return;
    }
    if (c.user.usedAi) {
        replyFailure(c.responder, 409, "INVITE_BIND_CLOSED",
                     QStringLiteral("已开始使用 AI 功能，不能再绑定邀请码"));
        return;
    }
    const auto inviter = store_->userByInviteCode(code);
    if (!inviter) {
        replyFailure(c.responder, 404, "INVITE_CODE_NOT_FOUND", QStringLiteral("邀请码不存在，请核对后重试"));
        return;
    }
    if (inviter->id == c.user.id) {
        replyFailure(c.responder, 400, "INVITE_SELF", QStringLiteral("不能绑定自己的邀请码"));
        return;
    }
    // The binding is kept either way; a rejected one earns nothing and says why.
    Referral r{c.user.id, inviter->id, code, "pending", {}};
    const QStringList inviterDevices = store_->devicesOfUser(inviter->id);
    const ReferralCounts counts = store_->referralCounts(inviter->id);
    // The first reason that applies is the one recorded. Both device tests need a device hash;
    // without one, the inviter's quota alone decides.
    if (!c.deviceHash.isEmpty() && inviterDevices.contains(c.deviceHash)) {
        r.status = "rejected";
        r.rejectReason = "SAME_DEVICE_AS_INVITER";
    } else if (!c.deviceHash.isEmpty() && store_->deviceFirstUser(c.deviceHash) != c.user.id) {
        r.status = "rejected";
        r.rejectReason = "DEVICE_NOT_NEW";
    } else if (counts.rewarded + counts.pending >= options_.referralQuota) {
        r.status = "rejected";
        r.rejectReason = "INVITER_TOTAL_CAP";
    }
    // The store has the last word on whether the user is already bound, so a refused insert gets
    // the same answer as the check further up.
    if (!store_->insertReferral(r, nowMs())) {
        replyFailure(c.responder, 409, "INVITE_ALREADY_BOUND", QStringLiteral("你已经绑定过好友的邀请码"));
        return;
    }
    JsonWriter j;
    j.beginObject().field("message", r.status == "pending"
                                         ? QStringLiteral("邀请码绑定成功！完成首次 AI 对话后双方各得奖励")
                                         : QStringLiteral("邀请码已绑定，但未满足奖励条件"));
    j.key("referral");
    // Reads the referral back from the store, so it must follow the insert; the reply then shows
    // the new binding and "canBind" as false.
    writeReferral(j, c.user);
    j.field("success", true).endObject();
    replyJsonBytes(c.responder, j.bytes());
}

} // namespace tesk::cloud
