// The account state as the service reports it: profile, wallet, recharge level, the usage
// window and ledger, the referral programme; the requests that fill it, how each reply is
// merged and stored with the session, and the local bookkeeping after every paid model call.

#include "cloud/CloudAccountClient.h"

#include "cloud/CloudReplies.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimeZone>

namespace tesk::desktop {

namespace {

// Rounds to two decimals for display only: 1234 thousandths of a yuan arrive here as 1.234 and are
// shown as 1.23. Stored amounts stay whole thousandths.
QString yuan2(double value) {
    return QString::number(value, 'f', 2);
}

// A day without spending. Every key a row can hold is present, so readers of the window need no
// missing-key case. The label stays empty here and is filled when parseUsageStats cuts the window.
QVariantMap zeroUsageRow(const QString& date) {
    return {{QStringLiteral("date"), date},          {QStringLiteral("label"), QString()},
            {QStringLiteral("costMilliYuan"), 0},    {QStringLiteral("costYuan"), 0.0},
            {QStringLiteral("requestCount"), 0},     {QStringLiteral("promptTokens"), 0},
            {QStringLiteral("completionTokens"), 0}, {QStringLiteral("cacheHitTokens"), 0},
            {QStringLiteral("totalTokens"), 0}};
}

const QString kUnreadableProfileText =
    QStringLiteral("拉取账号余额失败：云服务返回了无法解析的数据，请检查网络后点击刷新重试");
const QString kUnreadableUsageText =
    QStringLiteral("拉取用量统计失败：云服务返回了无法解析的数据，请检查网络后点击刷新重试");

int nonNegative(int v) {
    return v < 0 ? 0 : v;
}

// A missing key gives an invalid QVariant, which reads as 0, so sums can start from a row or
// ledger entry that lacks the field.
int mapInt(const QVariantMap& m, const QString& key) {
    return m.value(key).toInt();
}

} // namespace

// ---- Stored with the session -------------------------------------------------------------------

void CloudAccountClient::resetAccountValues() {
    // Amounts are whole thousandths of a yuan: 2000 is 2.00 yuan and 80 is 0.08 yuan. The user's
    // identity, the model names and the image limits are not touched here.
    balanceMilliYuan_ = 0;
    welcomeGranted_ = false;
    welcomeBonusMilliYuan_ = 2000;
    rechargeLevel_ = RechargeLevel{};
    imageBaseCostMilliYuan_ = 80;
    imageUnitCostMilliYuan_ = 80;
    dailyUsage_.clear();
    recentLedger_.clear();
    // Both figures are derived from the last two rows of dailyUsage_, so they are cleared together
    // with it.
    todaySpendMilliYuan_ = 0;
    yesterdaySpendMilliYuan_ = 0;
    inviteCode_.clear();
    inviteLink_.clear();
    rewardedCount_ = 0;
    pendingCount_ = 0;
    totalRewardMilliYuan_ = 0;
    rewardMilliYuan_ = 2000;
    remainingTotalQuota_ = 50;
    canBind_ = false;
    boundInviteCode_.clear();
    boundStatus_.clear();
    boundRejectReason_.clear();
}

QJsonObject CloudAccountClient::sessionAccountKeys() const {
    // The nested key names are the ones the service uses, so restoreAccountValues can pass these
    // objects to the same parsers that read a reply. Renaming a key here means renaming it there.
    // Today's and yesterday's spending are left out because parseUsageStats works them out again
    // from the window.
    QJsonObject o;
    o.insert(QStringLiteral("balanceMilliYuan"), balanceMilliYuan_);
    const RechargeLevel& l = rechargeLevel_;
    o.insert(QStringLiteral("rechargeLevel"),
             QJsonObject{{QStringLiteral("level"), l.level},
                         {QStringLiteral("label"), l.label},
                         {QStringLiteral("title"), l.title},
                         {QStringLiteral("totalPaidCents"), l.totalPaidCents},
                         {QStringLiteral("nextLevel"), l.nextLevel},
                         {QStringLiteral("nextLabel"), l.nextLabel},
                         {QStringLiteral("nextThresholdCents"), l.nextThresholdCents},
                         {QStringLiteral("remainingToNextCents"), l.remainingToNextCents},
                         {QStringLiteral("progress"), l.progress},
                         {QStringLiteral("isMaxLevel"), l.isMaxLevel}});
    o.insert(QStringLiteral("dailyUsage"), QJsonArray::fromVariantList(dailyUsage_));
    o.insert(QStringLiteral("recentLedger"), QJsonArray::fromVariantList(recentLedger_));
    // Without an invite code there is no referral state worth keeping. The key is then absent, and
    // restoring skips parseReferral and leaves those fields as they are.
    if (!inviteCode_.isEmpty()) {
        QJsonObject referral{{QStringLiteral("inviteCode"), inviteCode_},
                             {QStringLiteral("inviteLink"), inviteLink_},
                             {QStringLiteral("rewardedCount"), rewardedCount_},
                             {QStringLiteral("pendingCount"), pendingCount_},
                             {QStringLiteral("totalRewardMilliYuan"), totalRewardMilliYuan_},
                             {QStringLiteral("rewardMilliYuan"), rewardMilliYuan_},
                             {QStringLiteral("remainingTotalQuota"), remainingTotalQuota_},
                             {QStringLiteral("canBind"), canBind_}};
        // Leaving the key out is how "not bound" is stored: parseReferral clears the three bound
        // fields when it finds no object there.
        if (!boundInviteCode_.isEmpty())
            referral.insert(QStringLiteral("bound"),
                            QJsonObject{{QStringLiteral("inviteCode"), boundInviteCode_},
                                        {QStringLiteral("status"), boundStatus_},
                                        {QStringLiteral("rejectReason"), boundRejectReason_}});
        o.insert(QStringLiteral("referral"), referral);
    }
    return o;
}

void CloudAccountClient::restoreAccountValues(const QJsonObject& stored) {
    // The order matters: the ledger must be in place before parseUsageStats runs, because an empty
    // stored series makes it count the spending from recentLedger_. A missing balance is restored
    // as 0.
    balanceMilliYuan_ = jsonInt(stored, QStringLiteral("balanceMilliYuan"), 0);
    recentLedger_ = stored.value(QStringLiteral("recentLedger")).toArray().toVariantList();
    const QJsonObject referral = stored.value(QStringLiteral("referral")).toObject();
    if (!referral.isEmpty()) parseReferral(referral);
    const QJsonObject level = stored.value(QStringLiteral("rechargeLevel")).toObject();
    if (!level.isEmpty()) parseRechargeLevel(level);
    // userId_ has to be set before this call, otherwise the usage window is not rebuilt. The
    // stored rows are cut to the current date again: a session saved yesterday comes back with its
    // last row as yesterday's and a zero row for today.
    if (!userId_.isEmpty()) {
        const QJsonArray series = stored.value(QStringLiteral("dailyUsage")).toArray();
        parseUsageStats(series, series.isEmpty());
    }
}

// ---- Profile -----------------------------------------------------------------------------------

void CloudAccountClient::fetchProfile(ResultCallback done) {
    // The token may arrive after this object is gone, so the callback holds a guarded pointer and
    // tests it before touching a member.
    QPointer<CloudAccountClient> self(this);
    withAccessToken([self, done](bool ok, const QString& token, const RefusedFunction& refused) {
        if (!self) return;
        if (!ok) {
            // When no token could be had, the token argument carries the message for the user
            // instead.
            if (done) done(false, token);
            return;
        }
        const int offset = utcOffsetMinutes();
        QNetworkRequest request = self->authedRequest(
            QStringLiteral("/api/products/tesk/me?tzOffsetMinutes=%1").arg(offset), token, 15000);
        request.setRawHeader("X-TESK-Tz-Offset", QByteArray::number(offset));
        QNetworkReply* reply = self->networkManager_.get(request);
        // Remembered when the request goes out. If the session has changed by the time the reply
        // arrives, the reply belongs to another session and must not be merged into the present
        // values.
        const quint64 epoch = self->sessionEpoch_;
        connect(reply, &QNetworkReply::finished, self, [self, reply, epoch, refused, done] {
            const ReplyData r = takeReply(reply);
            if (epoch != self->sessionEpoch_) {
                if (done) done(false, self->endedSessionText());
                return;
            }
            if (r.error != QNetworkReply::NoError) {
                // When refused() returns true the request is being repeated, so done is not called
                // here; calling it as well would report one fetch twice.
                if (r.httpStatus == 401 && refused()) return;
                if (done) done(false, serverErrorText(r.body, QStringLiteral("拉取账号余额失败")));
                return;
            }
            // A body that is no answer of the service (the sign-in page of a hotel network, a
            // proxy's notice) would merge as an empty answer: the ledger emptied and the refresh
            // told as done, while nothing was learnt.
            const QJsonDocument doc = QJsonDocument::fromJson(r.body);
            if (!doc.isObject()) {
                if (done) done(false, kUnreadableProfileText);
                return;
            }
            self->mergeProfileReply(doc.object(), done);
        });
    });
}

void CloudAccountClient::mergeProfileReply(const QJsonObject& o, ResultCallback done) {
    // The present value is passed as the fallback for the user and wallet fields, so a reply that
    // leaves one out does not wipe what is known. An absent object reads as an empty one and takes
    // the same path.
    const QJsonObject user = o.value(QStringLiteral("user")).toObject();
    if (!user.isEmpty()) {
        userId_ = jsonString(user, QStringLiteral("id"), userId_);
        displayName_ = jsonString(user, QStringLiteral("displayName"), displayName_);
        avatarUrl_ = jsonString(user, QStringLiteral("avatarUrl"), avatarUrl_);
    }
    const QJsonObject wallet = o.value(QStringLiteral("wallet")).toObject();
    balanceMilliYuan_ = jsonInt(wallet, QStringLiteral("balanceMilliYuan"), balanceMilliYuan_);
    welcomeGranted_ = jsonBool(wallet, QStringLiteral("welcomeGranted"), welcomeGranted_);
    const int bonus = jsonInt(wallet, QStringLiteral("welcomeBonusMilliYuan"), welcomeBonusMilliYuan_);
    // A negative bonus is ignored and the earlier amount stays; 0 is accepted as a real value.
    if (bonus >= 0) welcomeBonusMilliYuan_ = bonus;
    const bool grantedNow = jsonBool(wallet, QStringLiteral("welcomeBonusGrantedNow"), false);
    const bool blockedByDevice = jsonBool(wallet, QStringLiteral("welcomeBlockedByDevice"), false);

    const QJsonObject level = o.value(QStringLiteral("rechargeLevel")).toObject();
    if (!level.isEmpty()) parseRechargeLevel(level);
    const QString model = jsonString(o, QStringLiteral("model")).trimmed();
    if (!model.isEmpty()) hostedModel_ = model;

    const QJsonObject pricing = o.value(QStringLiteral("imagePricing")).toObject();
    // Without a pricing object all image settings stay as they were. With one, a missing "enabled"
    // counts as true.
    if (!pricing.isEmpty()) {
        imageGenEnabled_ = jsonBool(pricing, QStringLiteral("enabled"), true);
        const QString imageModel = jsonString(pricing, QStringLiteral("model")).trimmed();
        if (!imageModel.isEmpty()) imageModel_ = imageModel;
        const int cost = jsonInt(pricing, QStringLiteral("costMilliYuan"), 80);
        // Two price forms are accepted. With cost 80 and base 120, the base becomes 120 and the
        // unit 80; with cost 80 alone, both become 80. A price of zero or less is ignored and the
        // previous one stays.
        if (pricing.contains(QStringLiteral("baseCostMilliYuan"))) {
            const int base = jsonInt(pricing, QStringLiteral("baseCostMilliYuan"), cost);
            if (base > 0) imageBaseCostMilliYuan_ = base;
            if (cost > 0) imageUnitCostMilliYuan_ = cost;
        } else if (cost > 0) {
            imageBaseCostMilliYuan_ = cost;
            imageUnitCostMilliYuan_ = cost;
        }
        // The limits are forced into a usable range whatever the reply says: a maxCount of 0
        // becomes 1 and 9 becomes 4, while a maxReferences of 20 becomes 12.
        imageMaxCount_ = std::clamp(jsonInt(pricing, QStringLiteral("maxCount"), 4), 1, 4);
        imageMaxReferences_ = std::clamp(jsonInt(pricing, QStringLiteral("maxReferences"), 6), 1, 12);
    }
    // Replaces the whole list, including entries that recordLocalUsage added. It has to come
    // before parseUsageStats below, which falls back to this ledger when the reply brings no
    // series.
    recentLedger_ = o.value(QStringLiteral("recentLedger")).toArray().toVariantList();
    const QJsonObject referral = o.value(QStringLiteral("referral")).toObject();
    if (!referral.isEmpty()) parseReferral(referral);
    const QJsonArray series =
        o.value(QStringLiteral("dailyUsage")).toObject().value(QStringLiteral("series")).toArray();
    parseUsageStats(series, series.isEmpty());

    // Stored only after every part is merged, so the session never holds half of a reply. The
    // signals follow, and done comes last, when listeners have already been told.
    saveSession();
    emit authStateChanged();
    emit walletChanged();

    const QString balance = yuan2(balanceMilliYuan_ / 1000.0);
    QString notice;
    // The callback's text carries a notice on success too. A bonus granted by this very reply
    // takes precedence over the device notice, and the plain sign-in line is used when neither
    // applies.
    if (grantedNow)
        notice = QStringLiteral("欢迎使用岚舟胶囊！已赠送 ¥%1 体验算力金（当前余额 ¥%2）")
                     .arg(yuan2(welcomeBonusMilliYuan_ / 1000.0), balance);
    else if (blockedByDevice)
        notice = QStringLiteral("登录成功（本机器已领取过注册体验金，每台机器限领一次，当前余额 ¥%1）")
                     .arg(balance);
    else
        notice = QStringLiteral("已登录：%1 · 余额 ¥%2").arg(displayName_, balance);
    if (done) done(true, notice);
}

void CloudAccountClient::parseRechargeLevel(const QJsonObject& o) {
    // An empty object changes nothing. Otherwise the level is rebuilt as a whole: a missing field
    // takes its default, not the value held before.
    if (o.isEmpty()) return;
    RechargeLevel& l = rechargeLevel_;
    l.level = nonNegative(jsonInt(o, QStringLiteral("level"), 0));
    l.label = jsonString(o, QStringLiteral("label")).trimmed();
    // A level without a label is named after its number, so level 3 becomes "V3".
    if (l.label.isEmpty()) l.label = QStringLiteral("V%1").arg(l.level);
    l.title = jsonString(o, QStringLiteral("title")).trimmed();
    if (l.title.isEmpty()) l.title = l.level < 1 ? QStringLiteral("未充值") : QStringLiteral("充值等级");
    l.totalPaidCents = nonNegative(jsonInt(o, QStringLiteral("totalPaidCents"), 0));
    l.isMaxLevel = jsonBool(o, QStringLiteral("isMaxLevel"), false);
    // At the top level there is no next step, so these fields are cleared even if the reply fills
    // them.
    if (l.isMaxLevel) {
        l.nextLevel = 0;
        l.nextLabel.clear();
        l.nextThresholdCents = 0;
        l.remainingToNextCents = 0;
    } else {
        // If the next level is missing, the one after the current is assumed: level 2 gives 3 and,
        // without a label, "V3".
        l.nextLevel = nonNegative(jsonInt(o, QStringLiteral("nextLevel"), l.level + 1));
        const QJsonValue next = o.value(QStringLiteral("nextLabel"));
        // Only a label that is absent or not a string is replaced. An empty string from the
        // service is kept as it is.
        l.nextLabel = next.isString() ? next.toString() : QStringLiteral("V%1").arg(l.nextLevel);
        l.nextThresholdCents = nonNegative(jsonInt(o, QStringLiteral("nextThresholdCents"), 0));
        l.remainingToNextCents = nonNegative(jsonInt(o, QStringLiteral("remainingToNextCents"), 0));
    }
    // Kept as a fraction from 0 to 1, so a value of 1.2 is held as 1.0.
    l.progress = std::clamp(jsonNumber(o, QStringLiteral("progress"), 0.0), 0.0, 1.0);
}

void CloudAccountClient::parseReferral(const QJsonObject& o) {
    // The code, the link and the three totals keep their present values when a field is missing;
    // the reward, the quota and canBind go back to fixed defaults instead.
    if (o.isEmpty()) return;
    inviteCode_ = jsonString(o, QStringLiteral("inviteCode"), inviteCode_).trimmed();
    inviteLink_ = jsonString(o, QStringLiteral("inviteLink"), inviteLink_).trimmed();
    // A link is composed from the code only when neither the object nor the earlier value supplies
    // one.
    if (inviteLink_.isEmpty() && !inviteCode_.isEmpty())
        inviteLink_ = baseUrl_ + QStringLiteral("/tesk/download?invite=") + inviteCode_;
    rewardedCount_ = jsonInt(o, QStringLiteral("rewardedCount"), rewardedCount_);
    pendingCount_ = jsonInt(o, QStringLiteral("pendingCount"), pendingCount_);
    totalRewardMilliYuan_ = jsonInt(o, QStringLiteral("totalRewardMilliYuan"), totalRewardMilliYuan_);
    rewardMilliYuan_ = jsonInt(o, QStringLiteral("rewardMilliYuan"), 2000);
    remainingTotalQuota_ = jsonInt(o, QStringLiteral("remainingTotalQuota"), 50);
    canBind_ = jsonBool(o, QStringLiteral("canBind"), false);
    const QJsonValue bound = o.value(QStringLiteral("bound"));
    // Anything but an object, including null or a missing key, means no binding, so details of an
    // earlier one are removed.
    if (bound.isObject()) {
        const QJsonObject b = bound.toObject();
        boundInviteCode_ = jsonString(b, QStringLiteral("inviteCode")).trimmed();
        boundStatus_ = jsonString(b, QStringLiteral("status")).trimmed();
        boundRejectReason_ = jsonString(b, QStringLiteral("rejectReason")).trimmed();
    } else {
        boundInviteCode_.clear();
        boundStatus_.clear();
        boundRejectReason_.clear();
    }
}

// ---- Usage window ------------------------------------------------------------------------------

void CloudAccountClient::parseUsageStats(const QJsonArray& series, bool fallBackToLocal) {
    // Rows are gathered by date first and then cut to a window of exactly 30 days, oldest first
    // and today last. recordLocalUsage and the spending figures below rely on that length and
    // order.
    QMap<QString, QVariantMap> rows;
    if (!series.isEmpty()) {
        for (const QJsonValue& v : series) {
            const QJsonObject e = v.toObject();
            const QString date = jsonString(e, QStringLiteral("date")).trimmed();
            // A row without a date has no place in the window. If a date occurs twice, the later
            // row replaces the earlier one.
            if (date.isEmpty()) continue;
            QVariantMap row = zeroUsageRow(date);
            const int cost = nonNegative(jsonInt(e, QStringLiteral("costMilliYuan"), 0));
            const int prompt = nonNegative(jsonInt(e, QStringLiteral("promptTokens"), 0));
            const int completion = nonNegative(jsonInt(e, QStringLiteral("completionTokens"), 0));
            row[QStringLiteral("costMilliYuan")] = cost;
            row[QStringLiteral("costYuan")] = cost / 1000.0;
            row[QStringLiteral("requestCount")] = nonNegative(jsonInt(e, QStringLiteral("requestCount"), 0));
            row[QStringLiteral("promptTokens")] = prompt;
            row[QStringLiteral("completionTokens")] = completion;
            row[QStringLiteral("cacheHitTokens")] =
                nonNegative(jsonInt(e, QStringLiteral("cacheHitTokens"), 0));
            // The service's own total is used when the key is present; otherwise it is the sum, so
            // 1200 prompt and 300 completion tokens give 1500.
            row[QStringLiteral("totalTokens")] =
                e.contains(QStringLiteral("totalTokens"))
                    ? nonNegative(jsonInt(e, QStringLiteral("totalTokens"), 0))
                    : prompt + completion;
            rows.insert(date, row);
        }
    } else if (fallBackToLocal) {
        // With no series to read, the rows already held are the starting point and the ledger may
        // then raise single days.
        for (const QVariant& v : std::as_const(dailyUsage_)) {
            const QVariantMap row = v.toMap();
            const QString date = row.value(QStringLiteral("date")).toString().trimmed();
            if (!date.isEmpty()) rows.insert(date, row);
        }
        // Ledger days are totalled apart from the held rows, because both may describe the same
        // calls. Adding one to the other would count those calls twice.
        QMap<QString, QVariantMap> ledgerDays;
        for (const QVariant& v : std::as_const(recentLedger_)) {
            const QVariantMap entry = v.toMap();
            const int delta = entry.value(QStringLiteral("deltaMilliYuan")).toInt();
            // Spending is negative in the ledger; top-ups, gifts and zero entries are not usage.
            if (delta >= 0) continue;
            const QString created = entry.value(QStringLiteral("createdAt")).toString();
            // Both forms of timestamp are tried, with and without milliseconds. An entry that fits
            // neither is skipped, as it cannot be assigned to a day.
            QDateTime at = QDateTime::fromString(created, Qt::ISODateWithMs);
            if (!at.isValid()) at = QDateTime::fromString(created, Qt::ISODate);
            if (!at.isValid()) continue;
            // The window runs on local dates, so the entry is moved to local time first: at UTC+8,
            // a call made at 17:30 UTC belongs to the following day.
            const QString day = at.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
            QVariantMap& row = ledgerDays[day];
            // Indexing the map creates an empty row for a new day; it is filled with zeros once,
            // before the sums start.
            if (row.isEmpty()) row = zeroUsageRow(day);
            // The delta is negative, so subtracting it adds the cost: a delta of -35 turns 0 into
            // 35.
            row[QStringLiteral("costMilliYuan")] = mapInt(row, QStringLiteral("costMilliYuan")) - delta;
            row[QStringLiteral("requestCount")] = mapInt(row, QStringLiteral("requestCount")) + 1;
            for (const QString& key : {QStringLiteral("promptTokens"), QStringLiteral("completionTokens"),
                                       QStringLiteral("cacheHitTokens")})
                row[key] = mapInt(row, key) + entry.value(key).toInt();
            row[QStringLiteral("totalTokens")] =
                mapInt(row, QStringLiteral("promptTokens")) + mapInt(row, QStringLiteral("completionTokens"));
            row[QStringLiteral("costYuan")] = mapInt(row, QStringLiteral("costMilliYuan")) / 1000.0;
        }
        for (auto it = ledgerDays.cbegin(); it != ledgerDays.cend(); ++it) {
            const int current =
                rows.contains(it.key()) ? mapInt(rows[it.key()], QStringLiteral("costMilliYuan")) : 0;
            // The source with the higher cost supplies the whole row, token counts included. If
            // the window holds 500 for a day and a shortened ledger adds up to 320, the 500 stays;
            // at equal cost the ledger row is taken.
            if (mapInt(it.value(), QStringLiteral("costMilliYuan")) >= current)
                rows.insert(it.key(), it.value());
        }
    }
    QVariantList window;
    const QDate today = QDate::currentDate();
    // Offsets -29 to 0 make 30 days. Days without a row become zero rows, and rows outside this
    // span are dropped.
    for (int offset = -29; offset <= 0; ++offset) {
        const QDate day = today.addDays(offset);
        const QString key = day.toString(QStringLiteral("yyyy-MM-dd"));
        QVariantMap row = rows.contains(key) ? rows.value(key) : zeroUsageRow(key);
        // The label is written here because rows built from the service or the ledger still have
        // an empty one.
        row[QStringLiteral("date")] = key;
        row[QStringLiteral("label")] = day.toString(QStringLiteral("MM/dd"));
        window.append(row);
    }
    // Assigned only now because the fallback above reads the old dailyUsage_ as its source.
    dailyUsage_ = window;
    todaySpendMilliYuan_ = mapInt(dailyUsage_.last().toMap(), QStringLiteral("costMilliYuan"));
    // The index size() - 2 exists because the loop above appends 30 rows every time.
    yesterdaySpendMilliYuan_ =
        mapInt(dailyUsage_.at(dailyUsage_.size() - 2).toMap(), QStringLiteral("costMilliYuan"));
}

void CloudAccountClient::fetchUsageStats(int days, ResultCallback done) {
    // Raised before the token is requested, so that wait counts as loading too. Every later path
    // that reports an outcome must lower the flag first, or the display stays busy.
    usageLoading_ = true;
    emit usageLoadingChanged();
    // Limits the span that is requested: 3 becomes 7 and 200 becomes 90. What is kept afterwards
    // is still the 30-day window of parseUsageStats.
    days = std::clamp(days, 7, 90);
    QPointer<CloudAccountClient> self(this);
    withAccessToken([self, days, done](bool ok, const QString& token, const RefusedFunction& refused) {
        if (!self) return;
        if (!ok) {
            self->usageLoading_ = false;
            emit self->usageLoadingChanged();
            if (done) done(false, token);
            return;
        }
        self->sendUsageRequest(days, token, refused, done);
    });
}

// One attempt with the token given. The loading flag is already up when this runs, and it is
// lowered and signalled before done is called, so the callback sees the finished state.
void CloudAccountClient::sendUsageRequest(int days, const QString& token, const RefusedFunction& refused,
                                          ResultCallback done) {
    const int offset = utcOffsetMinutes();
    QNetworkRequest request = authedRequest(
        QStringLiteral("/api/products/tesk/usage/daily?days=%1&tzOffsetMinutes=%2&ledgerLimit=40")
            .arg(days)
            .arg(offset),
        token, 15000);
    request.setRawHeader("X-TESK-Tz-Offset", QByteArray::number(offset));
    QNetworkReply* reply = networkManager_.get(request);
    const quint64 epoch = sessionEpoch_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, epoch, refused, done] {
        const ReplyData r = takeReply(reply);
        // The values of an ended session are dropped, but the flag still has to come down.
        if (epoch != sessionEpoch_) {
            usageLoading_ = false;
            emit usageLoadingChanged();
            if (done) done(false, endedSessionText());
            return;
        }
        if (r.error != QNetworkReply::NoError) {
            if (r.httpStatus == 404) {
                // A service without the usage endpoint: the profile carries the window too.
                QPointer<CloudAccountClient> self(this);
                // The profile merge stores the session and fills the ledger and the window itself,
                // so only the loading flag is left to handle here.
                fetchProfile([self, done](bool ok, const QString& message) {
                    if (!self) return;
                    self->usageLoading_ = false;
                    emit self->usageLoadingChanged();
                    // On success the profile's text is a sign-in notice, which does not fit a
                    // usage refresh, so an empty text is passed on.
                    if (done) done(ok, ok ? QString() : message);
                });
                return;
            }
            // Sent once more: still loading.
            if (r.httpStatus == 401 && refused()) return;
            usageLoading_ = false;
            emit usageLoadingChanged();
            if (done) done(false, serverErrorText(r.body, QStringLiteral("拉取用量统计失败")));
            return;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        if (!doc.isObject()) {
            usageLoading_ = false;
            emit usageLoadingChanged();
            if (done) done(false, kUnreadableUsageText);
            return;
        }
        const QJsonObject o = doc.object();
        // A reply without this key keeps the ledger already held, and parseUsageStats can still
        // count from it if the series is empty as well.
        if (o.contains(QStringLiteral("recentLedger")))
            recentLedger_ = o.value(QStringLiteral("recentLedger")).toArray().toVariantList();
        const QJsonArray series =
            o.value(QStringLiteral("usage")).toObject().value(QStringLiteral("series")).toArray();
        parseUsageStats(series, series.isEmpty());
        saveSession();
        usageLoading_ = false;
        emit usageLoadingChanged();
        emit walletChanged();
        if (done) done(true, QString());
    });
}

// ---- Referral, balance, local usage ------------------------------------------------------------

void CloudAccountClient::bindInviteCode(const QString& rawCode, ResultCallback done) {
    // Codes are sent without outer spaces and in capitals: " ab12 " becomes "AB12". Input of
    // spaces alone ends below without a request.
    const QString code = rawCode.trimmed().toUpper();
    if (code.isEmpty()) {
        if (done) done(false, QStringLiteral("请输入好友的邀请码"));
        return;
    }
    QPointer<CloudAccountClient> self(this);
    withAccessToken([self, code, done](bool ok, const QString& token, const RefusedFunction& refused) {
        if (!self) return;
        if (!ok) {
            if (done) done(false, token);
            return;
        }
        QNetworkRequest request =
            self->authedRequest(QStringLiteral("/api/products/tesk/referral/bind"), token, 15000);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply =
            self->networkManager_.post(request, compactJson(QJsonObject{{QStringLiteral("code"), code}}));
        const quint64 epoch = self->sessionEpoch_;
        connect(reply, &QNetworkReply::finished, self, [self, reply, epoch, refused, done] {
            const ReplyData r = takeReply(reply);
            if (epoch != self->sessionEpoch_) {
                if (done) done(false, self->endedSessionText());
                return;
            }
            if (r.error != QNetworkReply::NoError) {
                if (r.httpStatus == 401 && refused()) return;
                if (done) done(false, serverErrorText(r.body, QStringLiteral("绑定邀请码失败，请稍后重试")));
                return;
            }
            // A body that is not a JSON object reads as an empty one, so "success" is false and
            // the failure text at the end is reported.
            const QJsonObject o = QJsonDocument::fromJson(r.body).object();
            // An HTTP success is not enough; the body has to confirm the binding.
            if (jsonBool(o, QStringLiteral("success"), false)) {
                const QJsonObject referral = o.value(QStringLiteral("referral")).toObject();
                // The new referral state is merged and stored only if the reply carries it.
                // Without it the binding is still reported as done, and the fields stay as they
                // are.
                if (!referral.isEmpty()) {
                    self->parseReferral(referral);
                    self->saveSession();
                    emit self->walletChanged();
                }
                if (done)
                    done(true, jsonString(o, QStringLiteral("message"), QStringLiteral("邀请码绑定成功！")));
                return;
            }
            if (done) done(false, serverErrorText(r.body, QStringLiteral("绑定邀请码失败")));
        });
    });
}

void CloudAccountClient::setBalanceMilliYuan(int value) {
    // A negative value is refused rather than shown as a balance, and an unchanged one causes
    // neither a write nor a signal.
    if (!isLoggedIn() || value < 0 || value == balanceMilliYuan_) return;
    balanceMilliYuan_ = value;
    saveSession();
    emit walletChanged();
}

void CloudAccountClient::setBalanceMilliYuanIn(quint64 epoch, int value) {
    // For callers that took the epoch before a longer call: a balance that arrives after the
    // session has changed is dropped, so it cannot overwrite another account's.
    if (epoch == sessionEpoch_) setBalanceMilliYuan(value);
}

void CloudAccountClient::recordLocalUsage(int costMilliYuan, int promptTokens, int completionTokens,
                                          int cacheHitTokens, const QString& model,
                                          const QString& endpointPath) {
    // A call without a cost leaves no trace, not even its tokens. This method changes only the
    // values in memory; it neither stores the session nor emits a signal.
    if (costMilliYuan < 1) return;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The last row must be today's before anything is added to it. After midnight the rebuild
    // moves the old row back by one day and appends a new one. It has to run before the new ledger
    // entry is added, or the fallback would count this call and the code below would add it again.
    if (dailyUsage_.size() != 30 ||
        dailyUsage_.last().toMap().value(QStringLiteral("date")).toString() != today)
        parseUsageStats(QJsonArray(), true);
    promptTokens = nonNegative(promptTokens);
    completionTokens = nonNegative(completionTokens);
    cacheHitTokens = nonNegative(cacheHitTokens);
    if (!dailyUsage_.isEmpty()) {
        QVariantMap row = dailyUsage_.last().toMap();
        const int cost = mapInt(row, QStringLiteral("costMilliYuan")) + costMilliYuan;
        row[QStringLiteral("costMilliYuan")] = cost;
        row[QStringLiteral("costYuan")] = cost / 1000.0;
        row[QStringLiteral("requestCount")] = mapInt(row, QStringLiteral("requestCount")) + 1;
        const int prompt = mapInt(row, QStringLiteral("promptTokens")) + promptTokens;
        const int completion = mapInt(row, QStringLiteral("completionTokens")) + completionTokens;
        row[QStringLiteral("promptTokens")] = prompt;
        row[QStringLiteral("completionTokens")] = completion;
        row[QStringLiteral("cacheHitTokens")] =
            mapInt(row, QStringLiteral("cacheHitTokens")) + cacheHitTokens;
        row[QStringLiteral("totalTokens")] = prompt + completion;
        // The row was edited as a copy, so it has to be written back.
        dailyUsage_.last() = row;
        // Kept equal to today's row: 120 spent so far plus a call costing 35 gives 155 in both
        // places.
        todaySpendMilliYuan_ = cost;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Shaped like a ledger entry of the service, with the cost as a negative delta, so the
    // fallback in parseUsageStats can count it: a cost of 35 is entered as -35 and -0.035 yuan.
    // The id and the creation time come from the same clock reading.
    const QVariantMap entry{
        {QStringLiteral("id"), QStringLiteral("local-%1").arg(now)},
        {QStringLiteral("deltaMilliYuan"), -costMilliYuan},
        {QStringLiteral("deltaYuan"), -costMilliYuan / 1000.0},
        {QStringLiteral("reason"), endpointPath.contains(QStringLiteral("transpile"))
                                       ? QStringLiteral("岚舟胶囊 JSX 深度语义转译")
                                       : QStringLiteral("岚舟胶囊 AI 对话与胶囊改写")},
        {QStringLiteral("model"), model},
        {QStringLiteral("promptTokens"), promptTokens},
        {QStringLiteral("completionTokens"), completionTokens},
        {QStringLiteral("cacheHitTokens"), cacheHitTokens},
        {QStringLiteral("createdAt"),
         QDateTime::fromMSecsSinceEpoch(now, QTimeZone::UTC).toString(Qt::ISODateWithMs)}};
    recentLedger_.prepend(entry);
    // The newest entry stands first, so the surplus is taken from the end. The limit of 40 equals
    // the ledgerLimit sent with the usage request.
    while (recentLedger_.size() > 40)
        recentLedger_.removeLast();
}

} // namespace tesk::desktop
