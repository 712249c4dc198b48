// The hosted image service's protocol: polishing a prompt, sending a job, polling running
// jobs and merging their status, downloading finished pictures into the assets folder.

#include "cloud/CloudAccountClient.h"
#include "imagegen/ImageGenManager.h"
#include "imagegen/ImageHistoryModel.h"
#include "imagegen/ImageProbe.h"
#include "platform/DeviceNames.h"
#include "platform/SaveFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace tesk::desktop {

namespace {

const QString kImagePath = QStringLiteral("/api/products/tesk/image");
const QString kJobGone = QStringLiteral("云端已找不到这个生成任务，请重新生成");
// How often a picture's download may find no service to answer before it fails for good: about
// half a minute of the poll's ticks while the connection refuses at once.
constexpr int kDownloadTriesUnanswered = 12;
// How long the tries of one picture may take in all, however the service fails to answer (one
// that takes the request and never answers costs a whole try's time-out each time).
constexpr qint64 kDownloadPatienceMs = 60000;
constexpr int kDownloadTryMs = 45000;

// Builds the result handed to completeAgentRequest. The jobId key is left out when there is no id,
// which is the case for a job the service did not accept.
QJsonObject failure(const QString& message, const QString& jobId = {}) {
    QJsonObject o{{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
    if (!jobId.isEmpty()) o.insert(QStringLiteral("jobId"), jobId);
    return o;
}

QJsonArray paletteArray(const QStringList& palette) {
    QJsonArray a;
    for (const QString& hex : palette)
        a.append(hex);
    return a;
}

// An asset id names a file in the assets folder only when it is a plain file name, and no
// device of Windows.
bool isPlainFileName(const QString& id) {
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") ||
        platform::isWindowsDeviceName(id))
        return false;
    // A slash or backslash would lead into another folder, a colon has its own meaning in Windows
    // paths, and characters below 0x20 are control characters. Dots inside a name are fine: "a.b"
    // passes, while "a/b" and "C:x" do not.
    for (QChar c : id)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    return true;
}

// A picture's address is a path on the service, joined to the service's own address: one that
// does not start with "/" would continue that address into another host (and hand it the
// sign-in that goes with every request).
bool isServicePath(const QString& url) {
    return url.startsWith(QLatin1Char('/'));
}

// The picture encoded in that format as a data URL; empty when the encoding fails.
QString encodedDataUrl(const QImage& image, const char* format, int quality, const char* mime) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality)) return {};
    return QStringLiteral("data:%1;base64,").arg(QLatin1String(mime)) + QString::fromLatin1(bytes.toBase64());
}

} // namespace

// Turns a reference picture into the data URL sent inside the request body. The result is empty
// when the file cannot be decoded, so callers must test for that before using it.
QString ImageGenManager::imageToDataUrl(const QString& path) {
    QImage image = probeAndDecodeImageFile(path).image;
    if (image.isNull()) return {};
    // Keeps the request body small. The longer side becomes 1280 and the ratio stays: 2560 x 1440
    // turns into 1280 x 720, and smaller pictures are not enlarged.
    if (image.width() > 1280 || image.height() > 1280)
        image = image.scaled(1280, 1280, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha channel, so a picture with one goes out as PNG. Should that encoding fail,
    // the JPEG below is still better than no picture.
    if (image.hasAlphaChannel()) {
        const QString png = encodedDataUrl(image, "PNG", -1, "image/png");
        if (!png.isEmpty()) return png;
    }
    return encodedDataUrl(image, "JPEG", 90, "image/jpeg");
}

// Lossless counterpart of imageToDataUrl for a picture already in memory. A maxSide of zero or
// less means no limit; with 500, a 2000 x 1000 picture becomes 500 x 250. A null picture gives an
// empty string.
QString ImageGenManager::imageToPngDataUrl(const QImage& image, int maxSide) {
    if (image.isNull()) return {};
    QImage sized = image;
    if (maxSide > 0 && (sized.width() > maxSide || sized.height() > maxSide))
        sized = sized.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return encodedDataUrl(sized, "PNG", -1, "image/png");
}

// ---- polish --------------------------------------------------------------------------------

void ImageGenManager::polishPrompt(const QString& rawPrompt) {
    const QString prompt = rawPrompt.trimmed();
    if (prompt.isEmpty()) {
        toast(QStringLiteral("请先输入图片描述再美化"), true);
        return;
    }
    // A second call while a polish is still running is dropped silently, so one reply cannot
    // overwrite the result of another.
    if (polishing_ || !cloud_) return;
    if (!signedIn()) {
        requestLogin();
        return;
    }
    polishing_ = true;
    emit busyChanged();
    QJsonObject body{{QStringLiteral("prompt"), prompt},
                     {QStringLiteral("transparentBackground"), transparentBackground_},
                     {QStringLiteral("referenceCount"), int(referenceImages_.size())}};
    if (useCanvasPalette_ && !canvasPalette_.isEmpty())
        body.insert(QStringLiteral("paletteHexes"), paletteArray(canvasPalette_));
    // The reply can arrive after the manager is destroyed. The QPointer is null by then, and the
    // callback returns before it touches a member.
    QPointer<ImageGenManager> self(this);
    // The session number is read when the request goes out, not when the reply comes, so that the
    // balance in the reply is booked to the session that asked for it.
    cloud_->requestAuthedJson(
        QStringLiteral("POST"), kImagePath + QStringLiteral("/polish"), body, 45000,
        [self, session = cloud_->sessionEpoch()](const SyncApiResponse& r) {
            if (!self) return;
            // Cleared before the result is looked at, so that a failed request does not block
            // later polishing.
            self->polishing_ = false;
            emit self->busyChanged();
            if (!r.ok) {
                if (r.httpStatus == 401) self->requestLogin();
                self->toast(r.message.isEmpty() ? QStringLiteral("提示词美化失败") : r.message, true);
                return;
            }
            const QString improved = r.json.value(QStringLiteral("prompt")).toString().trimmed();
            if (r.json.contains(QStringLiteral("balanceMilliYuan")) && self->cloud_)
                self->cloud_->setBalanceMilliYuanIn(session,
                                                    r.json.value(QStringLiteral("balanceMilliYuan")).toInt());
            // A reply without a usable prompt leaves the designer's text as it is. The balance was
            // taken over above, because it holds regardless of the text.
            if (improved.isEmpty()) return;
            emit self->promptPolished(improved);
            self->toast(QStringLiteral("提示词已优化填入"), false);
        });
}

// ---- create --------------------------------------------------------------------------------

void ImageGenManager::generate(const QString& promptText) {
    const QString prompt = promptText.trimmed();
    if (prompt.isEmpty()) {
        toast(QStringLiteral("请输入图片描述"), true);
        return;
    }
    if (submitting_ || !cloud_) return;
    holdSentPrompt(QStringLiteral("create"), prompt);
    if (!signedIn()) {
        requestLogin();
        returnSentPrompt();
        return;
    }
    setSubmitting(true);
    QJsonArray images;
    QStringList thumbs;
    for (const QVariant& v : referenceImages_) {
        const QVariantMap ref = v.toMap();
        const QString url = imageToDataUrl(ref.value(QStringLiteral("localPath")).toString());
        if (url.isEmpty()) continue;
        images.append(url);
        thumbs.append(ref.value(QStringLiteral("fileUrl")).toString());
    }
    QString hint = QStringLiteral("自由比例");
    double aw = 0, ah = 0;
    if (ratioMode_ != QLatin1String("auto") && canvasWidthMm_ > 0.1 && canvasHeightMm_ > 0.1) {
        aw = canvasWidthMm_;
        ah = canvasHeightMm_;
        hint = canvasRatioLabel_;
    }
    submitImageJob(QStringLiteral("create"), prompt, prompt, images, thumbs, hint, aw, ah,
                   transparentBackground_, useCanvasPalette_, options_.generateCount, {}, {});
}

// Common way out for the job kinds. The caller sets the submitting flag beforehand. The values in
// extra do not go to the service: they are copied into the history entry, where handleDownload
// later reads such keys as autoApply and placeMode.
void ImageGenManager::submitImageJob(const QString& jobKind, const QString& displayPrompt,
                                     const QString& prompt, const QJsonArray& images,
                                     const QStringList& inputThumbs, const QString& canvasHint,
                                     double aspectWidth, double aspectHeight, bool transparentBackground,
                                     bool usePalette, int count, const QVariantMap& extra,
                                     const QString& mask) {
    // Without this reset the flag set by the caller would stay on, and generate would refuse
    // further jobs.
    if (!cloud_) {
        setSubmitting(false);
        return;
    }
    QJsonObject body{{QStringLiteral("prompt"), prompt},
                     {QStringLiteral("count"), count},
                     {QStringLiteral("transparentBackground"), transparentBackground}};
    if (!images.isEmpty()) body.insert(QStringLiteral("images"), images);
    // A mask is what makes the request name its mode. Without one the service gets no mode,
    // whatever jobKind says; the kind is then kept just in the local history.
    if (!mask.isEmpty()) {
        body.insert(QStringLiteral("mask"), mask);
        body.insert(QStringLiteral("mode"), jobKind);
        body.insert(QStringLiteral("inputFidelity"), QStringLiteral("high"));
    }
    // The two sides are sent together or not at all. A canvas of 90 x 54 sends both values, while
    // 0 x 0 sends neither.
    if (aspectWidth > 0.1 && aspectHeight > 0.1) {
        body.insert(QStringLiteral("aspectWidth"), aspectWidth);
        body.insert(QStringLiteral("aspectHeight"), aspectHeight);
    }
    if (usePalette && !canvasPalette_.isEmpty())
        body.insert(QStringLiteral("paletteHexes"), paletteArray(canvasPalette_));
    // A job is the account's that sent it: only that account may ask for its status later.
    QVariantMap owned = extra;
    // Inserted after the copy of extra, so the signed-in user replaces a userId the caller may
    // have put there. pollActiveJobs compares this value with the current user.
    owned.insert(QStringLiteral("userId"), cloud_->userId());
    QPointer<ImageGenManager> self(this);
    // The parameters are references that end with this call, so the callback captures copies for
    // the time when the reply arrives.
    cloud_->requestAuthedJson(QStringLiteral("POST"), kImagePath + QStringLiteral("/jobs"), body, 45000,
                              [self, session = cloud_->sessionEpoch(), jobKind, displayPrompt, inputThumbs,
                               canvasHint, transparentBackground, count,
                               extra = std::move(owned)](const SyncApiResponse& r) {
                                  if (!self) return;
                                  self->handleSubmitReply(session, jobKind, displayPrompt, inputThumbs,
                                                          canvasHint, transparentBackground, count, extra,
                                                          r.ok, r.httpStatus, r.message, r.json);
                              });
}

void ImageGenManager::handleSubmitReply(quint64 session, const QString& jobKind, const QString& displayPrompt,
                                        const QStringList& inputThumbs, const QString& canvasHint,
                                        bool transparentBackground, int count, const QVariantMap& extra,
                                        bool ok, int httpStatus, const QString& message,
                                        const QJsonObject& json) {
    setSubmitting(false);
    if (!ok) {
        if (httpStatus == 401) requestLogin();
        const QString text = message.isEmpty() ? QStringLiteral("提交生图任务失败") : message;
        toast(text, true);
        completeAgentRequest(failure(text), {});
        returnSentPrompt();
        return;
    }
    const QJsonObject job = json.value(QStringLiteral("job")).toObject();
    if (job.isEmpty()) {
        const QString text = QStringLiteral("云端返回任务格式异常");
        toast(text, true);
        completeAgentRequest(failure(text), {});
        returnSentPrompt();
        return;
    }
    if (job.contains(QStringLiteral("balanceMilliYuan")) && cloud_)
        cloud_->setBalanceMilliYuanIn(session, job.value(QStringLiteral("balanceMilliYuan")).toInt());
    const QString id = job.value(QStringLiteral("id")).toString();
    if (agentWaitsFor(jobKind)) agent_.jobId = id;
    // The job's card holds the text from now on.
    sentPrompt_ = SentPrompt{};

    QVariantList items;
    for (const QJsonValue& v : job.value(QStringLiteral("items")).toArray()) {
        const QJsonObject o = v.toObject();
        items.append(QVariantMap{
            {QStringLiteral("id"), o.value(QStringLiteral("id")).toString()},
            {QStringLiteral("index"), o.value(QStringLiteral("index")).toInt(0)},
            {QStringLiteral("status"), o.value(QStringLiteral("status")).toString(QStringLiteral("pending"))},
            {QStringLiteral("assetId"), QString()},
            {QStringLiteral("assetUrl"), QString()},
            {QStringLiteral("localPath"), QString()},
            {QStringLiteral("fileUrl"), QString()},
            {QStringLiteral("error"), QString()},
            {QStringLiteral("width"), 0},
            {QStringLiteral("height"), 0},
            {QStringLiteral("costYuan"), 0.0}});
    }
    QVariantMap entry{
        {QStringLiteral("id"), id},
        {QStringLiteral("jobKind"), jobKind},
        {QStringLiteral("model"), job.value(QStringLiteral("model")).toString(modelLabel())},
        {QStringLiteral("prompt"), displayPrompt},
        {QStringLiteral("transparentBackground"),
         job.value(QStringLiteral("transparentBackground")).toBool(transparentBackground)},
        {QStringLiteral("requestedSize"),
         job.value(QStringLiteral("requestedSize")).toString(QStringLiteral("auto"))},
        {QStringLiteral("canvasHint"), canvasHint},
        {QStringLiteral("count"), job.value(QStringLiteral("count")).toInt(count)},
        {QStringLiteral("unitCostYuan"), job.value(QStringLiteral("unitCostYuan")).toDouble(unitCostYuan())},
        {QStringLiteral("status"), job.value(QStringLiteral("status")).toString(QStringLiteral("running"))},
        {QStringLiteral("createdAtMs"), QDateTime::currentMSecsSinceEpoch()},
        {QStringLiteral("timeLabel"), QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"))},
        {QStringLiteral("inputThumbs"), inputThumbs},
        {QStringLiteral("items"), items}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        entry.insert(it.key(), it.value());
    history_.append(entry);
    while (history_.size() > 60)
        history_.removeFirst();
    saveHistory();
    emit historyChanged();
    if (!jobPollTimer_.isActive()) jobPollTimer_.start();
}

// ---- polling -------------------------------------------------------------------------------

void ImageGenManager::pollActiveJobs() {
    if (!signedIn()) {
        jobPollTimer_.stop();
        return;
    }
    // Another account's job is not asked for with this account's token: the service knows it
    // only for its owner and would answer that it is gone, which would end it here for good.
    // (A job stored without an owner is taken as the current account's.)
    const QString user = cloud_->userId();
    resumeUnfetchedPictures(user);
    QStringList due;
    bool ownRunning = false;
    for (const QVariant& v : history_) {
        const QVariantMap job = v.toMap();
        const QString id = job.value(QStringLiteral("id")).toString();
        const QString owner = job.value(QStringLiteral("userId")).toString();
        if (job.value(QStringLiteral("status")).toString() != QLatin1String("running") || id.isEmpty() ||
            (!owner.isEmpty() && owner != user))
            continue;
        ownRunning = true;
        if (!jobPollsInFlight_.contains(id)) due.append(id);
    }
    if (due.isEmpty()) {
        if (!ownRunning) jobPollTimer_.stop();
        return;
    }
    QPointer<ImageGenManager> self(this);
    for (const QString& id : due) {
        jobPollsInFlight_.insert(id);
        cloud_->requestAuthedJson(
            QStringLiteral("GET"), kImagePath + QStringLiteral("/jobs/") + id, {}, 15000,
            [self, id, session = cloud_->sessionEpoch()](const SyncApiResponse& r) {
                if (!self) return;
                self->jobPollsInFlight_.remove(id);
                if (r.ok) {
                    const QJsonObject job = r.json.value(QStringLiteral("job")).toObject();
                    if (!job.isEmpty()) self->mergeJobStatus(job, session);
                    return;
                }
                if (r.httpStatus != 404) return;
                const int index = self->historyIndexOf(id);
                if (index < 0) return;
                QVariantMap entry = self->history_.at(index).toMap();
                entry.insert(QStringLiteral("status"), QStringLiteral("error"));
                // The service will never report these pictures: left pending, their tiles would
                // go on saying they are being made. A picture made but not yet fetched is paid for
                // and its file may well outlive the job: it is fetched as any picture left
                // unfetched (a download already on its way goes on), and one that cannot be
                // fetched says why on its tile.
                QVariantList items = entry.value(QStringLiteral("items")).toList();
                for (qsizetype k = 0; k < items.size(); ++k) {
                    QVariantMap item = items.at(k).toMap();
                    const QString phase = ImageHistoryModel::itemPhase(item);
                    if (phase == QLatin1String("ready") || phase == QLatin1String("failed")) continue;
                    if (phase == QLatin1String("downloading") &&
                        !item.value(QStringLiteral("assetId")).toString().isEmpty() &&
                        !item.value(QStringLiteral("assetUrl")).toString().isEmpty())
                        continue;
                    item.insert(QStringLiteral("status"), QStringLiteral("error"));
                    item.insert(QStringLiteral("error"), kJobGone);
                    items[k] = item;
                }
                entry.insert(QStringLiteral("items"), items);
                self->history_[index] = entry;
                self->saveHistory();
                emit self->historyChanged();
                self->resumeUnfetchedPictures(self->cloud_->userId());
            });
    }
}

namespace {

// A picture of a stored job that the service made and that has no file here and no failure:
// its tile says it is being downloaded. A running job's merges fetch it; any other's never will.
bool unfetched(const QVariantMap& job, const QVariantMap& item) {
    return job.value(QStringLiteral("status")).toString() != QLatin1String("running") &&
           ImageHistoryModel::itemPhase(item) == QLatin1String("downloading");
}

} // namespace

bool ImageGenManager::hasUnfetchedPictures() const {
    for (const QVariant& v : history_) {
        const QVariantMap job = v.toMap();
        for (const QVariant& item : job.value(QStringLiteral("items")).toList())
            if (unfetched(job, item.toMap())) return true;
    }
    return false;
}

void ImageGenManager::resumeUnfetchedPictures(const QString& user) {
    struct Download {
        QString jobId;
        int index;
        QString assetId, assetUrl;
    };
    QList<Download> downloads;
    for (const QVariant& v : history_) {
        const QVariantMap job = v.toMap();
        const QString owner = job.value(QStringLiteral("userId")).toString();
        if (!owner.isEmpty() && owner != user) continue;
        const QVariantList items = job.value(QStringLiteral("items")).toList();
        for (int k = 0; k < items.size(); ++k) {
            const QVariantMap item = items.at(k).toMap();
            if (unfetched(job, item))
                downloads.append({job.value(QStringLiteral("id")).toString(), k,
                                  item.value(QStringLiteral("assetId")).toString(),
                                  item.value(QStringLiteral("assetUrl")).toString()});
        }
    }
    // Each download may change the history as it starts (one refused fails its item), so they
    // start once the walk is over. One already on its way is left to itself.
    for (const Download& d : downloads)
        downloadItemAsset(d.jobId, d.index, d.assetId, d.assetUrl);
}

// Rebuilds the job's items from the service's report, keeps what belongs to the local files,
// stores the entry and then starts the missing downloads. The listed keys are copied from the old
// item, because the new one is built from scratch and would lose them.
void ImageGenManager::mergeJobStatus(const QJsonObject& job, quint64 polledIn) {
    static const char* const kCarried[] = {"rawLocalPath",   "bleedFullPath",     "bleedRingPath",
                                           "bleedNcc",       "bleedEffectiveDpi", "bleedAligned",
                                           "bleedContoured", "bleedLeftMm",       "bleedTopMm",
                                           "bleedWidthMm",   "bleedHeightMm"};
    const QString id = job.value(QStringLiteral("id")).toString();
    if (id.isEmpty()) return;
    // Done before the lookup, so the balance counts even when the job has already left the
    // history. polledIn is the session in which the poll was sent.
    if (job.contains(QStringLiteral("balanceMilliYuan")) && cloud_)
        cloud_->setBalanceMilliYuanIn(polledIn, job.value(QStringLiteral("balanceMilliYuan")).toInt());
    const int index = historyIndexOf(id);
    if (index < 0) return;
    QVariantMap entry = history_.at(index).toMap();
    const QVariantList oldItems = entry.value(QStringLiteral("items")).toList();
    const QJsonArray reported = job.value(QStringLiteral("items")).toArray();
    QVariantList newItems;
    struct Download {
        int index;
        QString assetId, assetUrl;
    };
    QList<Download> downloads;
    for (int k = 0; k < reported.size(); ++k) {
        const QJsonObject r = reported.at(k).toObject();
        // Old and new items are matched by position, not by id. If the service reports more items
        // than are stored, the extra ones start from an empty map.
        const QVariantMap previous = k < oldItems.size() ? oldItems.at(k).toMap() : QVariantMap{};
        const QString status = r.value(QStringLiteral("status")).toString(QStringLiteral("pending"));
        const QString assetId = r.value(QStringLiteral("assetId")).toString();
        const QString assetUrl = r.value(QStringLiteral("assetUrl")).toString();
        const QString localPath = previous.value(QStringLiteral("localPath")).toString();
        // The disk decides, not the stored path. If the file was deleted, the path is cleared here
        // and a finished picture is fetched again below.
        const bool exists = !localPath.isEmpty() && QFileInfo::exists(localPath);
        // A size missing from the report keeps the stored one. The error is taken from the report
        // alone, so the message of an earlier failed download disappears here while the fetch is
        // tried again.
        QVariantMap item{
            {QStringLiteral("id"), r.value(QStringLiteral("id")).toString()},
            {QStringLiteral("index"), r.value(QStringLiteral("index")).toInt(k)},
            {QStringLiteral("status"), status},
            {QStringLiteral("assetId"), assetId},
            {QStringLiteral("assetUrl"), assetUrl},
            {QStringLiteral("localPath"), exists ? localPath : QString()},
            {QStringLiteral("fileUrl"), exists ? QUrl::fromLocalFile(localPath).toString() : QString()},
            {QStringLiteral("width"),
             r.value(QStringLiteral("width")).toInt(previous.value(QStringLiteral("width")).toInt())},
            {QStringLiteral("height"),
             r.value(QStringLiteral("height")).toInt(previous.value(QStringLiteral("height")).toInt())},
            {QStringLiteral("costYuan"), r.value(QStringLiteral("costYuan")).toDouble(0.0)},
            {QStringLiteral("error"), r.value(QStringLiteral("error")).toString()}};
        // These values describe the local picture, so they are dropped together with it when the
        // file is gone.
        if (exists)
            for (const char* key : kCarried)
                if (previous.contains(QLatin1String(key)))
                    item.insert(QLatin1String(key), previous.value(QLatin1String(key)));
        newItems.append(item);
        // A finished item without its file is queued. If its download is already running,
        // downloadItemAsset recognises the asset id and does not start another.
        if (status == QLatin1String("done") && !assetId.isEmpty() && !assetUrl.isEmpty() && !exists)
            downloads.append({k, assetId, assetUrl});
    }
    // Read before the new status is written over it, since the check after the downloads needs the
    // change from running to finished.
    const QString oldStatus = entry.value(QStringLiteral("status")).toString();
    const QString newStatus = job.value(QStringLiteral("status")).toString(QStringLiteral("running"));
    entry.insert(QStringLiteral("status"), newStatus);
    entry.insert(QStringLiteral("requestedSize"),
                 job.value(QStringLiteral("requestedSize"))
                     .toString(entry.value(QStringLiteral("requestedSize")).toString()));
    entry.insert(QStringLiteral("items"), newItems);
    history_[index] = entry;
    saveHistory();
    emit historyChanged();
    // Downloads start once the merged entry is stored, so that a reply handled at once (a file
    // already cached by the network layer) finds the item it writes into.
    for (const Download& d : downloads)
        downloadItemAsset(id, d.index, d.assetId, d.assetUrl);
    // True just for the merge in which the job leaves "running", so that later merges of the same
    // job do not fetch the usage again.
    if (oldStatus == QLatin1String("running") && newStatus != QLatin1String("running") && cloud_)
        cloud_->fetchUsageStats(30, nullptr);
    // The agent gets the first item's own message when there is one, and the general text
    // otherwise. Errors of later items are not looked at.
    if (newStatus == QLatin1String("failed") || newStatus == QLatin1String("error") ||
        newStatus == QLatin1String("canceled")) {
        QString error = QStringLiteral("云端生图任务失败");
        if (!newItems.isEmpty()) {
            const QString first =
                newItems.first().toMap().value(QStringLiteral("error")).toString().trimmed();
            if (!first.isEmpty()) error = first;
        }
        completeAgentRequest(failure(error, id), id);
    }
    if (!hasActiveJobs()) jobPollTimer_.stop();
}

// ---- download ------------------------------------------------------------------------------

void ImageGenManager::downloadItemAsset(const QString& jobId, int itemIndex, const QString& assetId,
                                        const QString& assetUrl) {
    if (!cloud_ || assetDownloadsInFlight_.contains(assetId)) return;
    // The id names the file the picture goes to: one that is no plain file name is refused
    // before anything is fetched, as is an address that is no path of the service.
    if (!isPlainFileName(assetId) || !isServicePath(assetUrl)) {
        failDownload(jobId, itemIndex, QStringLiteral("图片下载失败"));
        return;
    }
    assetDownloadsInFlight_.insert(assetId);
    // A try never runs past the end of the picture's patience, counted from its first try.
    const qint64 now = nowMs_();
    const qint64 giveUpAt = assetDownloadsGiveUpAt_.value(assetId, now + kDownloadPatienceMs);
    assetDownloadsGiveUpAt_.insert(assetId, giveUpAt);
    const int tryMs = int(std::clamp<qint64>(giveUpAt - now, 1, kDownloadTryMs));
    QPointer<ImageGenManager> self(this);
    cloud_->downloadAuthedBinary(
        assetUrl, tryMs,
        [self, jobId, itemIndex, assetId](bool ok, int httpStatus, const QByteArray& body,
                                          const QString& contentType, const QString& error) {
            if (!self) return;
            self->handleDownload(jobId, itemIndex, assetId, ok, httpStatus, body, contentType, error);
        });
}

void ImageGenManager::forgetDownloadRetries() {
    // A download on its way keeps its count and patience: its reply ends its tries or goes on.
    assetDownloadsUnanswered_.removeIf(
        [this](auto it) { return !assetDownloadsInFlight_.contains(it.key()); });
    assetDownloadsGiveUpAt_.removeIf([this](auto it) { return !assetDownloadsInFlight_.contains(it.key()); });
    bool changed = false;
    for (QVariant& v : history_) {
        QVariantMap job = v.toMap();
        QVariantList items = job.value(QStringLiteral("items")).toList();
        bool jobChanged = false;
        for (QVariant& item : items) {
            QVariantMap map = item.toMap();
            if (map.remove(QStringLiteral("downloadRetrying")) == 0) continue;
            item = map;
            jobChanged = true;
        }
        if (!jobChanged) continue;
        job.insert(QStringLiteral("items"), items);
        v = job;
        changed = true;
    }
    if (!changed) return;
    saveHistory();
    emit historyChanged();
}

void ImageGenManager::failDownload(const QString& jobId, int itemIndex, const QString& message) {
    // The item keeps the reason, so that its tile shows a failure instead of a download that
    // never ends; a later merge or download of the item replaces it.
    changeHistoryItem(historyIndexOf(jobId), itemIndex, [&](QVariantMap& item) {
        item.insert(QStringLiteral("error"), message);
        item.remove(QStringLiteral("downloadRetrying"));
    });
    toast(message, true);
    completeAgentRequest(failure(message, jobId), jobId);
}

// Changes one item of one job, then saves and announces it. Returns false, with nothing changed or
// saved, when either index is out of range; the -1 for a job that was not found falls under this.
bool ImageGenManager::changeHistoryItem(int index, int itemIndex,
                                        const std::function<void(QVariantMap& item)>& change) {
    if (index < 0 || index >= history_.size()) return false;
    // The nested maps and lists come out of QVariant as copies. The item must therefore be put
    // back into its list, the list into the job and the job into history_, or the change would be
    // lost.
    QVariantMap job = history_.at(index).toMap();
    QVariantList items = job.value(QStringLiteral("items")).toList();
    if (itemIndex < 0 || itemIndex >= items.size()) return false;
    QVariantMap item = items.at(itemIndex).toMap();
    change(item);
    items[itemIndex] = item;
    job.insert(QStringLiteral("items"), items);
    history_[index] = job;
    saveHistory();
    emit historyChanged();
    return true;
}

void ImageGenManager::handleDownload(const QString& jobId, int itemIndex, const QString& assetId, bool ok,
                                     int httpStatus, const QByteArray& body, const QString& contentType,
                                     const QString& error) {
    assetDownloadsInFlight_.remove(assetId);
    if (!ok && httpStatus == 0 && !signedIn()) {
        // Signed out while it ran: the tries end here unfailed, as the others' did at the sign-out,
        // and the next sign-in fetches the picture anew.
        assetDownloadsUnanswered_.remove(assetId);
        assetDownloadsGiveUpAt_.remove(assetId);
        return;
    }
    if (!ok && httpStatus == 0 && ++assetDownloadsUnanswered_[assetId] < kDownloadTriesUnanswered &&
        nowMs_() < assetDownloadsGiveUpAt_.value(assetId)) {
        // No service answered (the network dropped for a moment): the picture is paid for and
        // most likely still there. Its tile says it is trying again, and the next tick fetches
        // it again as any picture left unfetched, or the running job's next merge.
        changeHistoryItem(historyIndexOf(jobId), itemIndex,
                          [](QVariantMap& item) { item.insert(QStringLiteral("downloadRetrying"), true); });
        if (signedIn() && !jobPollTimer_.isActive()) jobPollTimer_.start();
        return;
    }
    assetDownloadsUnanswered_.remove(assetId);
    assetDownloadsGiveUpAt_.remove(assetId);
    if (!ok || body.isEmpty()) {
        failDownload(jobId, itemIndex, error.isEmpty() ? QStringLiteral("图片下载失败") : error);
        return;
    }
    // What came back must be a sane picture before anything is stored or placed; its extension
    // follows what it is, not only what the reply claims.
    const ProbedImage probed = probeAndDecodeImage(body);
    if (probed.image.isNull()) {
        failDownload(jobId, itemIndex, QStringLiteral("图片下载失败：%1").arg(probed.error));
        return;
    }
    const QString type = contentType.toLower();
    QString ext = QStringLiteral("png");
    if (type.contains(QLatin1String("jpeg")) || type.contains(QLatin1String("jpg")))
        ext = QStringLiteral("jpg");
    else if (type.contains(QLatin1String("webp")))
        ext = QStringLiteral("webp");
    if (probed.format == QLatin1String("jpeg"))
        ext = QStringLiteral("jpg");
    else if (probed.format != ext)
        ext = probed.format;
    const QString path = QDir(assetsDir_).absoluteFilePath(assetId + QLatin1Char('.') + ext);
    QString writeError;
    const bool saved = saveFileWhole(path, body, {}, &writeError);
    if (!saved) {
        // The service made the picture and charged for it; only this computer could not keep
        // it. It is told as such, so that neither the designer nor the agent takes it for a
        // failed job. The service's status stays as it reported.
        const QString message =
            QStringLiteral(
                "图片已生成，但未能保存到本地文件夹「%1」（%2）。请清理磁盘空间或检查该文件夹的写入权限。")
                .arg(QDir::toNativeSeparators(QDir(assetsDir_).absolutePath()), writeError);
        failDownload(jobId, itemIndex, message);
        return;
    }
    const int index = historyIndexOf(jobId);
    if (!changeHistoryItem(index, itemIndex, [&](QVariantMap& item) {
            item.insert(QStringLiteral("error"), QString());
            item.remove(QStringLiteral("downloadRetrying"));
            item.insert(QStringLiteral("localPath"), path);
            item.insert(QStringLiteral("fileUrl"), QUrl::fromLocalFile(path).toString());
            item.insert(QStringLiteral("rawLocalPath"), path);
        }))
        return;

    const QVariantMap job = history_.at(index).toMap();
    const QString kind = job.value(QStringLiteral("jobKind")).toString();
    const bool autoApply = job.value(QStringLiteral("autoApply")).toBool();
    if (kind == QLatin1String("edit")) {
        if (autoApply && itemIndex == 0) applyEditResult(jobId, 0, true);
    } else if (kind == QLatin1String("create")) {
        if (autoApply && itemIndex == 0) {
            QString mode = job.value(QStringLiteral("placeMode")).toString();
            if (mode.isEmpty()) mode = QStringLiteral("artboard_center");
            placeJobPicture(path, mode, true, jobId);
        }
    } else if (kind == QLatin1String("bleed")) {
        finalizeBleedAsset(jobId, itemIndex, path, job);
    }
}

} // namespace tesk::desktop
