// Chat threads: the free-chat sessions with their index and files, the capsule threads in
// chat.json, the automatic title and preview, and the compacted stored form of a thread.

#include "shelf/ShelfStore.h"

#include "platform/TextCut.h"
#include "shelf/ExecutionRecord.h"
#include "shelf/ShelfFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace tesk::desktop {

namespace {

// Counted from the end of the thread: each save keeps the newest 80 messages and lets the older
// ones go for good.
constexpr int kStoredMessages = 80;
// Thread files kept parsed: the shown one and the few a designer switches between.
constexpr int kKeptThreadFiles = 4;
// Compared with the length of the image's text as stored in the message, not with the size of the
// decoded picture. A text of exactly 65536 characters is still kept.
constexpr int kLargestStoredImage = 65536;
// Shared by saveOpenRun, loadOpenRun and clearOpenRun, which join it to rootPath_; the three must
// agree on it.
const QString kOpenRunFile = QStringLiteral("open_run.json");

// Accepts both stored shapes, a bare array of messages or an object with a "messages" array. A
// null document, or an object without that array, gives an empty list, so callers that must tell a
// failed read from an empty thread check the document itself.
QVariantList messagesOf(const QJsonDocument& doc) {
    if (doc.isArray()) return doc.array().toVariantList();
    return doc.object().value(QStringLiteral("messages")).toArray().toVariantList();
}

} // namespace

// Makes a one-line label of a prompt. The last step asks for limit - 1 characters so that the
// ellipsis still fits: with a limit of 18, a text of 30 characters is cut to 17 and the ellipsis
// added. A text of exactly 18 stays whole.
QString cleanPromptText(const QString& text, int limit) {
    // Anchored to the end of the text, so the note on attached clipboard images goes only where it
    // closes the prompt; the same words in the middle stay. A prompt that is nothing but this note
    // becomes empty.
    static const QRegularExpression marker(QStringLiteral("\\n?\\[已附带\\s*\\d+\\s*张剪贴板参考图\\]\\s*$"));
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t]+"));
    QString t = text;
    t.remove(marker);
    t.replace(breaks, QStringLiteral(" "));
    t = t.simplified();
    if (t.size() > limit) t = leftWholeCharacters(t, std::max(0, limit - 1)) + QChar(0x2026);
    return t;
}

// One pass gives all three values: the title is the first user text that is not empty once
// cleaned, the preview is the last such text of any counted role. For user "", user "Blur",
// assistant "Done" the count is 3, the title "Blur" and the preview "Done".
ThreadSummary summarizeThreadMessages(const QVariantList& messages) {
    ThreadSummary s;
    for (const QVariant& v : messages) {
        const QVariantMap m = v.toMap();
        const QString role = m.value(QStringLiteral("role")).toString();
        if (isExecutionRecord(m)) continue;
        if (role != QLatin1String("user") && role != QLatin1String("assistant") &&
            role != QLatin1String("error"))
            continue;
        // Counted before the text is looked at, so a message without any text still adds to the
        // count.
        ++s.count;
        const QString body = m.value(QStringLiteral("body")).toString();
        if (role == QLatin1String("user") && s.title.isEmpty()) s.title = cleanPromptText(body, 18);
        // The message's own title stands in only for an empty body. A body that cleaning empties
        // does not fall back to it, and the preview found so far then stays.
        const QString candidate =
            cleanPromptText(body.isEmpty() ? m.value(QStringLiteral("title")).toString() : body, 36);
        if (!candidate.isEmpty()) s.preview = candidate;
    }
    return s;
}

// Works on copies, so the caller's messages keep their images. Every thread write goes through
// here, and so does the message of an open run.
QVariantList compactMessagesForStorage(const QVariantList& messages) {
    QVariantList out;
    // For 100 messages the start is 20 and the last 80 are stored; for 80 or fewer the difference
    // is clamped to 0 and nothing is cut.
    const qsizetype start = std::max<qsizetype>(0, messages.size() - kStoredMessages);
    out.reserve(messages.size() - start);
    for (qsizetype i = start; i < messages.size(); ++i) {
        QVariantMap m = messages[i].toMap();
        const auto image = m.constFind(QStringLiteral("image"));
        // Only the picture is dropped; the message keeps its place and its text.
        if (image != m.constEnd() && image->toString().size() > kLargestStoredImage)
            m.remove(QStringLiteral("image"));
        // Removed whatever its size, unlike the image above, and so is the preview image of each
        // loop step below.
        m.remove(QStringLiteral("retryImage"));
        const auto steps = m.constFind(QStringLiteral("loopSteps"));
        if (steps != m.constEnd()) {
            QVariantList cleaned;
            for (const QVariant& s : steps->toList()) {
                QVariantMap step = s.toMap();
                step.remove(QStringLiteral("previewImage"));
                cleaned.append(step);
            }
            m.insert(QStringLiteral("loopSteps"), cleaned);
        }
        out.append(m);
    }
    return out;
}

// Tries three sources in turn: the index, the session files when a broken index was set aside,
// then the older single file. Whichever is used, at least one session exists afterwards and
// activeFreeChatId_ names one of them.
void ShelfStore::loadFreeChatIndex() {
    sessions_.clear();
    activeFreeChatId_.clear();
    QDir().mkpath(freeChatsDir());
    bool indexKeptAside = false;
    const QJsonObject index =
        readShelfJson(freeChatsDir() + QStringLiteral("/index.json"), Want::Object, &indexKeptAside).object();
    activeFreeChatId_ = index.value(QStringLiteral("activeSessionId")).toString().trimmed();
    for (const QJsonValue& v : index.value(QStringLiteral("sessions")).toArray()) {
        const QJsonObject o = v.toObject();
        FreeChatSession s;
        s.id = o.value(QStringLiteral("id")).toString().trimmed();
        // A session id names a file: one that could point elsewhere is not a session.
        if (s.id.isEmpty() || freeChatSessionPath(s.id).isEmpty()) continue;
        s.title = o.value(QStringLiteral("title")).toString().trimmed();
        if (s.title.isEmpty()) s.title = QStringLiteral("新对话");
        const QJsonValue autoTitle = o.value(QStringLiteral("autoTitle"));
        // An entry without this field counts as automatically titled, so the next save of its
        // messages may replace the title. A value that is not a boolean reads as false.
        s.autoTitle = autoTitle.isUndefined() ? true : autoTitle.toBool();
        s.createdAt = o.value(QStringLiteral("createdAt")).toString();
        s.updatedAt = o.value(QStringLiteral("updatedAt")).toString();
        s.preview = o.value(QStringLiteral("preview")).toString();
        s.messageCount = o.value(QStringLiteral("messageCount")).toInt(0);
        sessions_.append(s);
    }
    if (!sessions_.isEmpty()) {
        // The active id may be missing, or may name an entry that was skipped above. The first
        // session in index order takes over, and the index is written at once so that the file
        // agrees.
        if (activeFreeChatId_.isEmpty() || !hasFreeChatSession(activeFreeChatId_)) {
            activeFreeChatId_ = sessions_.first().id;
            saveFreeChatIndex();
        }
        return;
    }
    // A broken index must not hide the conversations it listed: their files are still here.
    if (indexKeptAside && adoptFreeChatSessionFiles()) return;
    // No usable index: the older single free-chat file becomes the first session.
    const QVariantList old =
        messagesOf(readShelfJson(rootPath_ + QStringLiteral("/free_chat.json"), Want::ObjectOrArray));
    const QString now = utcNowMillis();
    // When the old file gives no messages, the summary is empty and this path simply makes one
    // empty session with the default title.
    const ThreadSummary summary = summarizeThreadMessages(old);
    FreeChatSession s;
    s.id = makeId(QStringLiteral("chat"));
    s.createdAt = now;
    s.updatedAt = now;
    s.autoTitle = true;
    s.messageCount = summary.count;
    s.title = summary.title.isEmpty() ? QStringLiteral("新对话") : summary.title;
    s.preview = summary.preview;
    sessions_.append(s);
    activeFreeChatId_ = s.id;
    writeSessionFile(s.id, now, compactMessagesForStorage(old));
    saveFreeChatIndex();
}

// Expects sessions_ to be empty, as the loader leaves it when no entry could be used. On false
// nothing was added and no index was written, so the loader can go on to the older single file.
bool ShelfStore::adoptFreeChatSessionFiles() {
    const QStringList files =
        QDir(freeChatsDir()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        // Takes off ".json", five characters: "abc.json" gives the id "abc". The id is then
        // checked the same way as one read from the index.
        const QString id = name.chopped(5);
        if (freeChatSessionPath(id).isEmpty()) continue;
        const QJsonDocument doc =
            readShelfJson(freeChatsDir() + QLatin1Char('/') + name, Want::ObjectOrArray);
        if (doc.isNull()) continue;
        const ThreadSummary summary = summarizeThreadMessages(messagesOf(doc));
        FreeChatSession s;
        s.id = id;
        // The session file holds no creation time, so the last update stands for both. A file that
        // is a bare array has neither, gets empty stamps and sorts last.
        s.updatedAt = doc.object().value(QStringLiteral("updatedAt")).toString();
        s.createdAt = s.updatedAt;
        s.messageCount = summary.count;
        s.preview = summary.preview;
        s.title = summary.title.isEmpty() ? QStringLiteral("新对话") : summary.title;
        sessions_.append(s);
    }
    if (sessions_.isEmpty()) return false;
    // Newest first. The stamps are compared as text, which gives the order in time only while they
    // share one format; sessions with equal stamps stay in the order of their file names.
    std::stable_sort(
        sessions_.begin(), sessions_.end(),
        [](const FreeChatSession& a, const FreeChatSession& b) { return a.updatedAt > b.updatedAt; });
    activeFreeChatId_ = sessions_.first().id;
    saveFreeChatIndex();
    notices_.append(QStringLiteral("已从对话文件恢复 %1 个对话").arg(sessions_.size()));
    return true;
}

// Writes the whole index anew from sessions_ and activeFreeChatId_, in the order the list has in
// memory; the loader restores that same order.
bool ShelfStore::saveFreeChatIndex() {
    QDir().mkpath(freeChatsDir());
    QJsonArray sessions;
    for (const FreeChatSession& s : sessions_) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), s.id);
        o.insert(QStringLiteral("title"), s.title);
        o.insert(QStringLiteral("autoTitle"), s.autoTitle);
        o.insert(QStringLiteral("createdAt"), s.createdAt);
        o.insert(QStringLiteral("updatedAt"), s.updatedAt);
        o.insert(QStringLiteral("messageCount"), s.messageCount);
        o.insert(QStringLiteral("preview"), s.preview);
        sessions.append(o);
    }
    QJsonObject index;
    index.insert(QStringLiteral("schemaVersion"), 1);
    index.insert(QStringLiteral("activeSessionId"), activeFreeChatId_);
    index.insert(QStringLiteral("sessions"), sessions);
    const bool ok = writeShelfJson(freeChatsDir() + QStringLiteral("/index.json"), QJsonDocument(index));
    // A failed write stays pending, so the next flush tries again.
    indexPending_ = !ok;
    return ok;
}

// True when nothing was waiting or the write succeeded. Switching the active session only marks
// the index as pending, so this call is what stores it if no other save comes first.
bool ShelfStore::flushFreeChatIndex() {
    return !indexPending_ || saveFreeChatIndex();
}

// Keeps a few parsed files by path and trusts a kept one only while size and modification time
// both match the disk. A rewrite of equal size within the clock's resolution would look unchanged,
// which is why the writers call forgetThreadFile for their path.
QVariantList ShelfStore::readThreadFile(const QString& path) const {
    const QFileInfo info(path);
    if (!info.exists()) {
        threadFiles_.remove(path);
        return {};
    }
    // Size and time are taken before the file is read. If it changes in between, the entry carries
    // the older stamp, fails the comparison next time and is read again.
    const qint64 size = info.size();
    const qint64 modifiedMs = info.lastModified(QTimeZone::UTC).toMSecsSinceEpoch();
    const auto kept = threadFiles_.find(path);
    if (kept != threadFiles_.end() && kept->size == size && kept->modifiedMs == modifiedMs) {
        kept->used = ++threadFileUses_;
        return kept->messages;
    }
    // The stale entry goes before the capacity check below, so reading a changed file again does
    // not push out another thread.
    threadFiles_.remove(path);
    const QJsonDocument doc = readShelfJson(path, Want::ObjectOrArray);
    QVariantList messages = messagesOf(doc);
    // A file that could not be read was moved aside; only a whole one is kept.
    if (doc.isNull()) return messages;
    // The entry with the lowest use number leaves: with uses 7, 3, 9 and 5 it is the one with 3.
    // The map is not empty here, so begin() is a valid start.
    if (threadFiles_.size() >= kKeptThreadFiles) {
        auto oldest = threadFiles_.begin();
        for (auto it = threadFiles_.begin(); it != threadFiles_.end(); ++it)
            if (it->used < oldest->used) oldest = it;
        threadFiles_.erase(oldest);
    }
    threadFiles_.insert(path, {size, modifiedMs, ++threadFileUses_, messages});
    return messages;
}

// Stores the messages as given, so callers compact them first. The updatedAt written here is what
// adoptFreeChatSessionFiles sorts by when the index is lost.
bool ShelfStore::writeSessionFile(const QString& id, const QString& now, const QVariantList& stored) {
    forgetThreadFile(freeChatSessionPath(id));
    QJsonObject o;
    o.insert(QStringLiteral("schemaVersion"), 1);
    o.insert(QStringLiteral("sessionId"), id);
    o.insert(QStringLiteral("updatedAt"), now);
    o.insert(QStringLiteral("messages"), QJsonArray::fromVariantList(stored));
    return writeShelfJson(freeChatSessionPath(id), QJsonDocument(o));
}

// The new session goes to the front and becomes the active one. Only a blank title leaves it open
// to automatic titling. Adding to sessions_ can move its elements, so pointers into the list must
// be taken after this call.
QString ShelfStore::createFreeChatSession(const QString& title) {
    QDir().mkpath(freeChatsDir());
    const QString now = utcNowMillis();
    const QString t = title.trimmed();
    FreeChatSession s;
    s.id = makeId(QStringLiteral("chat"));
    s.title = t.isEmpty() ? QStringLiteral("新对话") : t;
    s.autoTitle = t.isEmpty();
    s.createdAt = now;
    s.updatedAt = now;
    sessions_.prepend(s);
    activeFreeChatId_ = s.id;
    writeSessionFile(s.id, now, {});
    saveFreeChatIndex();
    return s.id;
}

// Selecting the session that is already active succeeds without marking the index as changed.
bool ShelfStore::setActiveFreeChatSession(const QString& id) {
    if (id.isEmpty() || !hasFreeChatSession(id)) return false;
    if (activeFreeChatId_ != id) {
        activeFreeChatId_ = id;
        indexPending_ = true;
    }
    return true;
}

bool ShelfStore::renameFreeChatSession(const QString& id, const QString& title) {
    const QString t = title.trimmed();
    if (id.isEmpty() || t.isEmpty()) return false;
    for (FreeChatSession& s : sessions_) {
        if (s.id != id) continue;
        s.title = leftWholeCharacters(t, 40);
        // From now on saveFreeChatMessages leaves the title alone, whatever the messages say. The
        // return value tells that the session was found, not that the index reached the disk.
        s.autoTitle = false;
        saveFreeChatIndex();
        return true;
    }
    return false;
}

// The list is never left empty: deleting the last session creates a fresh one, which also becomes
// active and saves the index.
bool ShelfStore::deleteFreeChatSession(const QString& id) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < sessions_.size(); ++i)
        if (sessions_[i].id == id) at = i;
    if (sessions_.isEmpty() || at < 0) return false;
    const QString path = freeChatSessionPath(id);
    if (!path.isEmpty()) {
        forgetThreadFile(path);
        QFile::remove(path);
    }
    sessions_.removeAt(at);
    if (!sessions_.isEmpty()) {
        if (activeFreeChatId_ == id) {
            // The most recently updated session takes over, not the neighbour in the list. On
            // equal stamps the one nearer the front wins, as the comparison is strict.
            qsizetype best = 0;
            for (qsizetype i = 1; i < sessions_.size(); ++i)
                if (sessions_[i].updatedAt > sessions_[best].updatedAt) best = i;
            activeFreeChatId_ = sessions_[best].id;
        }
        saveFreeChatIndex();
    } else {
        createFreeChatSession();
    }
    return true;
}

bool ShelfStore::hasFreeChatSession(const QString& id) const {
    if (id.isEmpty()) return false;
    for (const FreeChatSession& s : sessions_)
        if (s.id == id) return true;
    return false;
}

QString ShelfStore::activeFreeChatTitle() const {
    for (const FreeChatSession& s : sessions_)
        if (s.id == activeFreeChatId_) return s.title.isEmpty() ? QStringLiteral("新对话") : s.title;
    return QStringLiteral("新对话");
}

// A blank id means the active session. The id is not looked up in sessions_; one that yields no
// path gives an empty list.
QVariantList ShelfStore::loadFreeChatMessages(const QString& sessionId) const {
    QString id = sessionId.trimmed();
    if (id.isEmpty()) id = activeFreeChatId_;
    if (id.isEmpty()) return {};
    const QString path = freeChatSessionPath(id);
    if (path.isEmpty()) return {};
    return readThreadFile(path);
}

QVariantList ShelfStore::loadActiveFreeChatMessages() const {
    return loadFreeChatMessages(activeFreeChatId_);
}

bool ShelfStore::saveFreeChatMessages(const QString& sessionId, const QVariantList& messages) {
    QString id = sessionId.trimmed();
    if (id.isEmpty()) id = activeFreeChatId_;
    // With no session at all, the messages go to a new one whatever id was passed. This comes
    // before the search below, since the pointer found there must point into the final list.
    if (sessions_.isEmpty()) id = createFreeChatSession();
    // A run may finish after its session was deleted: its messages belong to no stored session,
    // and writing them would bring back a file no index lists. They are dropped.
    FreeChatSession* record = nullptr;
    for (FreeChatSession& s : sessions_)
        if (s.id == id) record = &s;
    if (!record) return false;
    QDir().mkpath(freeChatsDir());
    const QString now = utcNowMillis();
    const QVariantList stored = compactMessagesForStorage(messages);
    const bool written = writeSessionFile(id, now, stored);
    // Taken from the stored part, so the count never exceeds 80. In a long thread the first user
    // message can fall out of the window, and an automatic title then follows the oldest user text
    // that is left.
    const ThreadSummary summary = summarizeThreadMessages(stored);
    record->messageCount = summary.count;
    record->preview = summary.preview;
    record->updatedAt = now;
    if (record->autoTitle) record->title = summary.title.isEmpty() ? QStringLiteral("新对话") : summary.title;
    // The result returned covers the thread file only; an index write that fails here stays
    // pending for flushFreeChatIndex.
    saveFreeChatIndex();
    return written;
}

bool ShelfStore::saveActiveFreeChatMessages(const QVariantList& messages) {
    return saveFreeChatMessages(activeFreeChatId_, messages);
}

// Uses the same small set of kept files as the free chats, so both kinds of thread compete for its
// places.
QVariantList ShelfStore::loadCapsuleChat(const QString& capsuleId) const {
    const QString dir = capsuleDir(capsuleId);
    if (dir.isEmpty()) return {};
    return readThreadFile(dir + QStringLiteral("/chat.json"));
}

bool ShelfStore::saveCapsuleChat(const QString& capsuleId, const QVariantList& messages) {
    // A run that ends after its capsule was deleted has no thread left to write to: making the
    // folder again would leave a capsule folder the shelf no longer lists.
    if (!hasCapsule(capsuleId)) return false;
    const QString dir = capsuleDir(capsuleId);
    if (dir.isEmpty() || !QDir().mkpath(dir)) return false;
    QJsonObject o;
    o.insert(QStringLiteral("schemaVersion"), 1);
    o.insert(QStringLiteral("capsuleId"), capsuleId);
    o.insert(QStringLiteral("updatedAt"), utcNowSeconds());
    const QVariantList stored = compactMessagesForStorage(messages);
    o.insert(QStringLiteral("messages"), QJsonArray::fromVariantList(stored));
    const QString path = dir + QStringLiteral("/chat.json");
    // Dropped before the write, so the next load reads the disk whether or not the write succeeds.
    forgetThreadFile(path);
    const bool ok = writeShelfJson(path, QJsonDocument(o));
    // The old count goes first, so a failed write leaves none behind. Unlike a session's
    // messageCount, the new one takes in every stored message, execution records too.
    chatCounts_.remove(capsuleId);
    // The count just written, so listing the threads need not read the file back; after a
    // refused write the file is read again when next asked.
    if (ok) chatCounts_.insert(capsuleId, {static_cast<int>(stored.size())});
    return ok;
}

// There is one file for the whole store, so it holds one open run at a time.
bool ShelfStore::saveOpenRun(const OpenRun& run) {
    // Stored as a thread stores it, so the message that reaches the thread later is the one a
    // thread file would have held.
    QJsonObject o;
    o.insert(QStringLiteral("threadId"), run.threadId);
    o.insert(QStringLiteral("message"),
             QJsonObject::fromVariantMap(compactMessagesForStorage({run.message}).value(0).toMap()));
    return writeShelfJson(rootPath_ + QLatin1Char('/') + kOpenRunFile, QJsonDocument(o));
}

// No file gives a default OpenRun; a file without a usable object gives an empty thread id and an
// empty message.
ShelfStore::OpenRun ShelfStore::loadOpenRun() const {
    const QString path = rootPath_ + QLatin1Char('/') + kOpenRunFile;
    if (!QFileInfo::exists(path)) return {};
    const QJsonObject o = readShelfJson(path, Want::Object).object();
    return OpenRun{o.value(QStringLiteral("threadId")).toString(),
                   o.value(QStringLiteral("message")).toObject().toVariantMap()};
}

// A file that is already gone counts as success, so calling this twice does no harm; false means
// the file is there and could not be removed.
bool ShelfStore::clearOpenRun() {
    const QString path = rootPath_ + QLatin1Char('/') + kOpenRunFile;
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace tesk::desktop
