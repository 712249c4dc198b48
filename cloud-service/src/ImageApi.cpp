// The image endpoints: polish a prompt, submit a job, poll it, download its pictures. Jobs,
// items and pictures live in the store, so whichever worker or instance a poll reaches
// answers it. Money: a job reserves its count times the price before anything starts (402
// when the wallet cannot hold it); when the job ends, each done item is charged its price and
// each failed one given back; a job that fails, also by its time-out, costs nothing. Input
// pictures are probed and decoded before any money moves: a bad one answers 400 INVALID_IMAGE.
#include "Pictures.h"
#include "Service.h"

#include <QHttpHeaders>
#include <QJsonArray>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace tesk::cloud {

namespace {

// Carries an image job from request to settled bill in steps that share nothing but the store.
// Submitting reserves the money, saves the job and starts the backend, whose callback later files
// each outcome without ending the job or touching the wallet. Ending is left to a poll, or to the
// sweep for overdue jobs, and both go through the same finishing step, which settles or releases
// each item's reservation. Polishing is the exception: it reserves, calls the model and settles
// within one request. The order reserve, save, start, finish matters, since each step relies on
// ids the previous one stored.
const QString kJobsPath = QStringLiteral("/api/products/tesk/image/jobs/");
// Serves two ways: imageJobStatus puts it before an asset id to build the download URL, and
// imageAssetGet cuts the same number of characters off the request path to get the id back.
const QString kAssetsPath = QStringLiteral("/api/products/tesk/image/assets/");

// The stored status of a picture whose download is taken and never answered.
constexpr int kHeldStatus = 0;

// A download held open: the request stays unanswered until the client gives up and leaves.
class HeldReply final : public QObject {
public:
    // Has no parent and no other owner: the socket's disconnected signal is what deletes it. The
    // responder is moved in because it cannot be copied, and it lives as long as this object does.
    HeldReply(QHttpServerResponder&& responder, QTcpSocket* socket) : responder_(std::move(responder)) {
        connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    QHttpServerResponder responder_;
};

// Id128 gives 32 hex digits without braces or dashes, so "imgjob_" yields a 39-character id that
// passes plainId.
QString newId(const char* prefix) {
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128);
}

// Ids become parts of URLs and keys; only plain names are looked up at all.
bool plainId(const QString& id) {
    // "." and ".." consist of allowed characters but mean something as path segments, so they are
    // refused by name. A slash is not in the accepted set, so "a/b" fails as well.
    if (id.isEmpty() || id.size() > 128 || id == "." || id == "..") return false;
    return std::all_of(id.cbegin(), id.cend(), [](QChar ch) {
        return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
               ch == u'_' || ch == u'-' || ch == u'.';
    });
}

QString sizeText(QSize s) {
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// For display only: amounts are kept and added as whole thousandths of a yuan, and 1500 becomes
// 1.5 here.
double yuan(qint64 milli) {
    return double(milli) / 1000.0;
}

// What a poll shows of an item: its outcome once produced and polled often enough (or once
// the job ended), else "pending".
QString shownStatus(const ImageJob& job, const ImageItem& it) {
    // Once the job has ended, an item that never got an outcome counts as an error, so no poll of
    // an ended job shows "pending".
    if (job.status != "running") return it.produced ? it.status : QStringLiteral("error");
    // With readyAfterPolls at 2, an item already produced still shows "pending" while job.polls is
    // 1 and shows its outcome from 2 on. finishImageJob uses this same view, so a job cannot end
    // before its items have become visible.
    return it.produced && job.polls >= it.readyAfterPolls ? it.status : QStringLiteral("pending");
}

} // namespace

void Service::imagePolish(Call& c) {
    if (!image_) {
        replyFailure(c.responder, 503, "IMAGE_SERVICE_OFF", QStringLiteral("图像生成服务未开启"));
        return;
    }
    const QString prompt = c.body.value("prompt").toString().trimmed();
    if (prompt.isEmpty()) {
        replyFailure(c.responder, 400, "INVALID_REQUEST", QStringLiteral("请先输入图片描述再美化"));
        return;
    }
    QStringList palette;
    for (const QJsonValue& v : c.body.value("paletteHexes").toArray())
        palette << v.toString();
    // The price is held before the model is called, so a wallet that cannot pay causes no model
    // call. From here on every way out must either settle or release this reservation.
    const Reservation reserved = store_->reserve(c.user.id, options_.polishPriceMilliYuan, nowMs());
    if (!reserved.ok) {
        replyNotReserved(c.responder, reserved, QStringLiteral("算力余额不足，请充值后再试（本次未扣费）"));
        return;
    }
    const PolishOutcome o = image_->polish(prompt, c.body.value("transparentBackground").toBool(),
                                           c.body.value("referenceCount").toInt(), palette);
    // A blank prompt from a successful call counts as a failure too, so the user does not pay for
    // an empty result. Only a failed call can pass on the backend's own body and status; a status
    // of 0 or less becomes 502.
    if (!o.ok || o.prompt.trimmed().isEmpty()) {
        store_->release(c.user.id, reserved.id);
        if (!o.ok)
            replyJson(c.responder,
                      o.body.isEmpty()
                          ? QJsonObject{{"success", false},
                                        {"code", "IMAGE_UPSTREAM_ERROR"},
                                        {"message", QStringLiteral("提示词美化失败，本次未扣费")}}
                          : o.body,
                      o.status > 0 ? o.status : 502);
        else
            replyFailure(c.responder, 502, "IMAGE_UPSTREAM_ERROR",
                         QStringLiteral("提示词美化失败，本次未扣费"));
        return;
    }
    Charge charge;
    charge.requestedMilliYuan = options_.polishPriceMilliYuan;
    charge.entry.reason = QStringLiteral("岚舟胶囊 AI 生图提示词美化");
    charge.entry.model = image_->label();
    charge.entry.endpoint = "/api/products/tesk/image/polish";
    charge.entry.createdAtMs = nowMs();
    const Settlement s = settleCharge(c.user.id, reserved.id, charge);
    if (!s.ok) {
        store_->release(c.user.id, reserved.id);
        replyFailure(c.responder, 500, "BILLING_ERROR", QStringLiteral("计费失败，本次未扣费，请稍后重试。"));
        return;
    }
    // The cost and balance come from the settlement, not from the configured price, so the reply
    // shows what was really booked.
    replyJson(c.responder, QJsonObject{{"success", true},
                                       {"prompt", o.prompt.trimmed()},
                                       {"costMilliYuan", s.costMilliYuan},
                                       {"balanceMilliYuan", s.balanceMilliYuan}});
}

void Service::imageSubmit(Call& c) {
    if (!image_) {
        replyFailure(c.responder, 503, "IMAGE_SERVICE_OFF", QStringLiteral("图像生成服务未开启"));
        return;
    }
    auto invalid = [&](const QString& message) {
        replyFailure(c.responder, 400, "INVALID_REQUEST", message);
    };
    ImageRequest r;
    r.prompt = c.body.value("prompt").toString().trimmed();
    const QJsonValue count = c.body.value("count");
    // A missing count means 1. A count that is present but not a whole number, such as "3" or 2.5,
    // turns into 0 and is refused by the range check below instead of being silently taken as 1.
    r.count = count.isUndefined() ? 1 : count.toInt(0);
    if (r.count < 1 || r.count > options_.imageMaxCount)
        return invalid(QStringLiteral("生成张数需在 1 到 %1 之间").arg(options_.imageMaxCount));
    r.transparent = c.body.value("transparentBackground").toBool();
    r.aspectWidth = c.body.value("aspectWidth").toDouble();
    r.aspectHeight = c.body.value("aspectHeight").toDouble();
    for (const QJsonValue& v : c.body.value("paletteHexes").toArray())
        r.palette << v.toString();
    const QJsonValue images = c.body.value("images");
    if (!images.isUndefined() && !images.isArray()) return invalid(QStringLiteral("images 必须是图片数组"));
    if (images.toArray().size() > options_.imageMaxReferences + 1)
        return invalid(QStringLiteral("参考图最多 %1 张").arg(options_.imageMaxReferences));
    // Every picture is probed and decoded before anything is reserved or started.
    // The pictures of one request share one pixel budget, so seven large ones cannot take
    // seven times the memory of one.
    PictureLimits limits;
    // A 4000x3000 picture uses 12,000,000 of these pixels and leaves 52,000,000 for those after
    // it. Each picture's limit is the smaller of the per-picture maximum and what is left, and the
    // mask is decoded against the remainder.
    qint64 budget = 64LL * 1000 * 1000;
    int n = 0;
    for (const QJsonValue& v : images.toArray()) {
        ++n;
        QImage image;
        QByteArray bytes;
        QString why;
        limits.maxPixels = std::min<qint64>(PictureLimits{}.maxPixels, budget);
        const bool ok = decodeDataUrl(v.toString(), limits, &image, &bytes, &why);
        // Subtracted before the result is checked; an image left null has width and height 0 and
        // takes nothing from the budget.
        budget -= qint64(image.width()) * image.height();
        if (!ok) {
            replyFailure(c.responder, 400, "INVALID_IMAGE",
                         QStringLiteral("第 %1 张图片无效：%2（本次未扣费）").arg(n).arg(why));
            return;
        }
        r.images << image;
        r.imageBytes << bytes;
    }
    if (c.body.contains("mask")) {
        QString why;
        limits.maxPixels = std::min<qint64>(PictureLimits{}.maxPixels, budget);
        if (!decodeDataUrl(c.body.value("mask").toString(), limits, &r.mask, &r.maskBytes, &why)) {
            replyFailure(c.responder, 400, "INVALID_IMAGE",
                         QStringLiteral("蒙版图片无效：%1（本次未扣费）").arg(why));
            return;
        }
        if (r.images.isEmpty()) return invalid(QStringLiteral("带蒙版的任务需要输入图片"));
        // The client's mode is read only when a mask comes, and defaults to "edit". Without a mask
        // the mode follows from whether there are input pictures, so "bleed" cannot be reached
        // without one.
        r.mode = c.body.value("mode").toString(QStringLiteral("edit"));
        r.inputFidelity = c.body.value("inputFidelity").toString();
    } else {
        r.mode = r.images.isEmpty() ? QStringLiteral("create") : QStringLiteral("edit");
    }
    if (r.mode != "create" && r.mode != "edit" && r.mode != "bleed")
        return invalid(QStringLiteral("未知的任务类型：%1").arg(r.mode.left(40)));
    // An empty prompt is accepted as long as there is an input picture to work from.
    if (r.prompt.isEmpty() && r.images.isEmpty()) return invalid(QStringLiteral("请输入图片描述"));
    r.requestedSize = sizeText(sizeForAspect(r.aspectWidth, r.aspectHeight));

    // The backend may refuse here, before any reservation exists, so its reply can be passed on
    // with nothing to give back.
    const ImageSubmit admitted = image_->admit(r);
    if (!admitted.accepted) {
        replyJson(c.responder, admitted.body, admitted.status);
        return;
    }
    // One reservation per item, so each failed item gives its own back.
    ImageJob job;
    job.id = newId("imgjob_");
    job.userId = c.user.id;
    job.status = "running";
    job.mode = r.mode;
    job.model = image_->label();
    job.requestedSize = r.requestedSize;
    job.transparent = r.transparent;
    job.count = r.count;
    job.unitPriceMilliYuan = options_.imagePriceMilliYuan;
    job.createdAtMs = nowMs();
    job.deadlineMs = job.createdAtMs + qint64(options_.imageJobTimeoutSeconds) * 1000;
    // A job marked missing is stored like any other, but imageJobStatus answers 404 for it.
    job.missing = admitted.jobMissing;
    qint64 balance = 0;
    // Releases whatever the loop below has reserved so far. An item must therefore be added to
    // job.items as soon as its reservation succeeds, or its money would stay held after a failure.
    auto giveBack = [&] {
        for (const ImageItem& it : job.items)
            store_->release(c.user.id, it.reservationId);
    };
    // All or nothing: if four pictures are asked for and the third reservation fails, the first
    // two are released and no job is created. The message names the price of the whole request, so
    // four at 200 thousandths read as 0.80.
    for (int i = 0; i < r.count; ++i) {
        const Reservation res = store_->reserve(c.user.id, options_.imagePriceMilliYuan, nowMs());
        if (!res.ok) {
            giveBack();
            replyNotReserved(c.responder, res,
                             QStringLiteral("算力余额不足：生成 %1 张需 ¥%2，请充值后再试（本次未扣费）")
                                 .arg(r.count)
                                 .arg(yuan(options_.imagePriceMilliYuan * r.count), 0, 'f', 2));
            return;
        }
        // Overwritten on each turn, so the reply carries the balance after the last reservation.
        balance = res.balanceMilliYuan;
        ImageItem it;
        it.index = i;
        it.id = newId("imgitem_");
        it.reservationId = res.id;
        job.items << it;
    }
    // Saved before the backend starts, because imageItemEnded reports outcomes by job id and needs
    // the job to exist by then.
    if (!store_->createImageJob(job)) {
        giveBack();
        replyFailure(c.responder, 500, "STORE_ERROR",
                     QStringLiteral("生图任务保存失败，本次未扣费，请稍后重试"));
        return;
    }
    // Outcomes can arrive after this request is over, so the callback captures copies of the ids
    // and nothing from the call itself. The QPointer turns null when the service is destroyed, and
    // a late outcome is then dropped.
    QPointer<Service> self(this);
    const QString userId = c.user.id, jobId = job.id;
    image_->start(r, [self, userId, jobId](int index, const ImageOutcome& o) {
        if (self) self->imageItemEnded(userId, jobId, index, o);
    });
    QJsonArray items;
    for (const ImageItem& it : job.items)
        items.append(QJsonObject{{"id", it.id}, {"index", it.index}, {"status", "pending"}});
    replyJson(c.responder, QJsonObject{{"success", true},
                                       {"job", QJsonObject{{"id", job.id},
                                                           {"status", job.status},
                                                           {"model", job.model},
                                                           {"requestedSize", job.requestedSize},
                                                           {"transparentBackground", job.transparent},
                                                           {"count", job.count},
                                                           {"unitCostYuan", yuan(job.unitPriceMilliYuan)},
                                                           {"balanceMilliYuan", balance},
                                                           {"items", items}}}});
}

// Turns one backend outcome into an item record that holds only the outcome: the item's own id and
// its reservation are not filled in, and the index tells which item of the job is meant. The job's
// status and the wallet stay as they are until finishImageJob runs.
void Service::imageItemEnded(const QString& userId, const QString& jobId, int index, const ImageOutcome& o) {
    ImageItem it;
    it.index = index;
    // At least 1, so an item produced before the first counted poll still shows "pending".
    it.readyAfterPolls = std::max(1, o.readyAfterPolls);
    if (!o.ok) {
        it.status = "error";
        it.error = o.error.isEmpty() ? QStringLiteral("生成失败") : o.error;
    } else {
        it.status = "done";
        it.assetId = o.assetId.isEmpty() ? newId("img_") : o.assetId;
        it.width = o.width;
        it.height = o.height;
        ImageAsset a;
        a.contentType = o.contentType.isEmpty() ? QStringLiteral("image/png") : o.contentType;
        // A simulated download fault travels as the stored status, which imageAssetGet acts on
        // later. The item itself still counts as done.
        a.status = o.fault == AssetFault::Status ? o.faultStatus
                   : o.fault == AssetFault::Hold ? kHeldStatus
                                                 : 200;
        a.bytes = o.bytes;
        // The picture is stored before the item shows done, so a poll never names a missing one.
        if (!store_->putImageAsset(userId, it.assetId, a, nowMs())) {
            it.status = "error";
            it.error = QStringLiteral("生成图片保存失败");
            // An item that shows an error must not point to a picture that was not stored.
            it.assetId.clear();
        }
    }
    store_->produceImageItem(jobId, it);
}

// Ends a running job if it can be ended, and otherwise changes nothing, so it may be called on
// every poll. Without a time-out it waits until no item shows "pending"; with one it ends the job
// at once and marks the pending items as errors.
void Service::finishImageJob(const QString& userId, const QString& jobId, bool timedOut) {
    const auto job = store_->imageJob(userId, jobId);
    if (!job || job->status != "running") return;
    QList<ImageItem> items = job->items;
    bool anyDone = false, allEnded = true;
    for (ImageItem& it : items) {
        const QString shown = shownStatus(*job, it);
        if (shown == "pending") {
            allEnded = false;
            if (timedOut) {
                it.status = "error";
                it.error = QStringLiteral("生成超时，本次未扣费");
            }
        }
        anyDone = anyDone || shown == "done";
    }
    if (!timedOut && !allEnded) return;
    // One finished picture is enough for "done". A timed-out job is "failed" even when some of its
    // items were produced.
    const QString status = !timedOut && anyDone ? QStringLiteral("done") : QStringLiteral("failed");
    // With three items at 200, two done and one failed, the costs are 200, 200 and 0. In a failed
    // job every cost is 0, done items included, which sends all reservations to the release branch
    // below.
    for (ImageItem& it : items)
        it.costMilliYuan = status == "done" && it.status == "done" ? job->unitPriceMilliYuan : 0;
    // Only the worker that ends the job moves its money.
    if (!store_->finishImageJob(userId, jobId, status, items)) return;
    for (const ImageItem& it : items) {
        if (it.costMilliYuan <= 0) {
            store_->release(userId, it.reservationId);
            continue;
        }
        Charge charge;
        charge.requestedMilliYuan = it.costMilliYuan;
        charge.entry.reason = QStringLiteral("岚舟胶囊 AI 生图");
        charge.entry.model = job->model;
        charge.entry.endpoint = "/api/products/tesk/image/jobs";
        charge.entry.createdAtMs = nowMs();
        // Settled one by one against the item's own reservation, so a job with two done items
        // makes two charges.
        settleCharge(userId, it.reservationId, charge);
    }
}

// Ends jobs whose client stopped polling, whose reservations would otherwise stay held. A job that
// a poll ends in the meantime is skipped by the running check in finishImageJob.
void Service::sweepOverdueImageJobs() {
    for (const auto& [userId, jobId] : store_->overdueImageJobs(nowMs()))
        finishImageJob(userId, jobId, true);
}

void Service::imageJobStatus(Call& c) {
    const QString jobId = c.path.mid(kJobsPath.size());
    auto notFound = [&] {
        replyFailure(c.responder, 404, "IMAGE_JOB_NOT_FOUND", QStringLiteral("生图任务不存在或已过期"));
    };
    if (!plainId(jobId)) return notFound();
    auto job = store_->imageJob(c.user.id, jobId);
    // An unknown job, another user's job and one marked missing all get the same 404.
    if (!job || job->missing) return notFound();
    if (job->status == "running") {
        // The deadline is checked first, so a late poll ends the job as timed out even if all its
        // pictures are ready. A poll at exactly the deadline still counts as in time.
        if (nowMs() > job->deadlineMs) {
            finishImageJob(c.user.id, jobId, true);
        } else if (store_->countImagePoll(c.user.id, jobId) >= 0) {
            // The poll is counted before the finish attempt, so the poll that makes the last item
            // visible can also end the job and report its final costs.
            finishImageJob(c.user.id, jobId, false);
        }
        // Read again because the count, the status and the item costs may have changed since the
        // first read, here or in another worker.
        job = store_->imageJob(c.user.id, jobId);
        if (!job) return notFound();
    }
    QJsonArray items;
    for (const ImageItem& it : job->items) {
        const QString shown = shownStatus(*job, it);
        QJsonObject o{{"id", it.id},
                      {"index", it.index},
                      {"status", shown},
                      {"costYuan", yuan(it.costMilliYuan)},
                      {"error", shown == "error" ? it.error : QString()}};
        if (shown == "done") {
            o["assetId"] = it.assetId;
            // Encoded because the asset id can come from the backend's outcome and not only from
            // newId.
            o["assetUrl"] = kAssetsPath + QString::fromLatin1(QUrl::toPercentEncoding(it.assetId));
            o["width"] = it.width;
            o["height"] = it.height;
        }
        items.append(o);
    }
    // The balance is read from the wallet at this point, after any charges and releases this poll
    // has caused.
    replyJson(
        c.responder,
        QJsonObject{{"success", true},
                    {"job", QJsonObject{{"id", job->id},
                                        {"status", job->status},
                                        {"model", job->model},
                                        {"requestedSize", job->requestedSize},
                                        {"count", job->count},
                                        {"unitCostYuan", yuan(job->unitPriceMilliYuan)},
                                        {"balanceMilliYuan", store_->wallet(c.user.id).balanceMilliYuan},
                                        {"items", items}}}});
}

void Service::imageAssetGet(Call& c) {
    const QString assetId = c.path.mid(kAssetsPath.size());
    if (!plainId(assetId)) {
        replyFailure(c.responder, 400, "INVALID_ASSET_ID", QStringLiteral("图片编号无效"));
        return;
    }
    // Only the owner's pictures are found; another user's answer the same as a missing one.
    const auto asset = store_->imageAsset(c.user.id, assetId);
    if (!asset) {
        replyFailure(c.responder, 404, "IMAGE_ASSET_NOT_FOUND", QStringLiteral("生成图片不存在或已过期"));
        return;
    }
    // The held download gets no reply at all. Only when the request's socket cannot be found is it
    // answered, with 503, since nothing would then tell when to drop it.
    if (asset->status == kHeldStatus) {
        if (QTcpSocket* socket = socketOf(c.request)) {
            new HeldReply(std::move(c.responder), socket);
            return;
        }
        replyFailure(c.responder, 503, "IMAGE_ASSET_UNAVAILABLE",
                     QStringLiteral("生成图片暂时无法下载，请稍后重试"));
        return;
    }
    // Any other stored status goes out as the HTTP status, with an error body in place of the
    // picture.
    if (asset->status != 200) {
        replyFailure(c.responder, asset->status, "IMAGE_ASSET_UNAVAILABLE",
                     QStringLiteral("生成图片暂时无法下载，请稍后重试"));
        return;
    }
    QHttpHeaders h;
    h.append(QHttpHeaders::WellKnownHeader::ContentType, asset->contentType.toLatin1());
    // The pictures belong to one user, so neither shared caches nor the client's own cache should
    // keep them.
    h.append(QHttpHeaders::WellKnownHeader::CacheControl, "private, no-store");
    c.responder.write(asset->bytes, h, QHttpServerResponder::StatusCode::Ok);
}

} // namespace tesk::cloud
