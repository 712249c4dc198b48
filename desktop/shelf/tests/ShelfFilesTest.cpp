// The shelf's folders and file formats on real files: first start, index and folder rules,
// the atomic writes, corrupt files kept aside, ids that could leave the shelf, a read-only disk.

#include "ShelfTestSupport.h"

#include "platform/tests/PlatformTestSupport.h"
#include "shelf/ShelfFiles.h"

#include <QRegularExpression>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace tesk::desktop::testing {
namespace {

QJsonObject group(const QString& id, const QString& name, const QStringList& ids) {
    return {{"id", id}, {"name", name}, {"capsuleIds", QJsonArray::fromStringList(ids)}};
}

class ShelfFiles : public ShelfTest {
protected:
    void writeIndex(const QJsonArray& groups, const QJsonObject& shortcuts = {},
                    const QJsonObject& aliases = {}) {
        writeJson("shelf.index.json",
                  {{"schemaVersion", 1}, {"groups", groups}, {"shortcuts", shortcuts}, {"aliases", aliases}});
    }
    void writeCapsule(const QString& id, const QJsonObject& manifest, const QByteArray& code = "return 1;") {
        writeJson("capsules/" + id + "/manifest.json", manifest);
        write("capsules/" + id + "/entry.js", code);
    }

    // A capsule saved twice for real: revision 1 returns 1 under `oldSchema`, revision 2 returns 2
    // under `newSchema`; `before` and `after` hold each revision's files, for a test to lay out
    // the mixes a save killed part-way can leave.
    struct TwoSaves {
        const QStringList files{"entry.js", "schema.params.json", "manifest.json"};
        const QVariantList oldSchema{QVariantMap{{"key", "a"}, {"type", "number"}, {"defaultValue", 1}}};
        const QVariantList newSchema{QVariantMap{{"key", "b"}, {"type", "text"}, {"defaultValue", "x"}}};
        QString id;
        QString folder;
        QHash<QString, QByteArray> before, after;
    };
    TwoSaves saveTwice() {
        TwoSaves t;
        auto s = open();
        t.id = s->upsertCapsule({{"name", "甲"}, {"code", "return 1;"}, {"paramsSchema", t.oldSchema}},
                                "grp-local", "");
        t.folder = "capsules/" + t.id + "/";
        for (const QString& f : t.files)
            t.before.insert(f, read(t.folder + f));
        EXPECT_TRUE(s->updateCapsuleCode(t.id, "return 2;", t.newSchema, {}, false));
        for (const QString& f : t.files)
            t.after.insert(f, read(t.folder + f));
        return t;
    }
};

TEST_F(ShelfFiles, FirstStartMakesTheFoldersSeedsTheGroupsAndOneEmptyChat) {
    auto s = open();
    EXPECT_TRUE(QFileInfo(path("capsules")).isDir());
    EXPECT_TRUE(QFileInfo(path("free_chats")).isDir());
    const QJsonObject index = readObject("shelf.index.json");
    EXPECT_EQ(index.value("schemaVersion").toInt(), 1);
    QStringList names;
    for (const QJsonValue& g : index.value("groups").toArray())
        names.append(g.toObject().value("name").toString());
    EXPECT_EQ(names, (QStringList{"印前", "对象", "画板", "创意", "我的本地"}));
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$")
                    .match(index.value("updatedAt").toString())
                    .hasMatch());
    ASSERT_EQ(s->freeChatSessionList().size(), 1);
    const FreeChatSession chat = s->freeChatSessionList().first();
    EXPECT_EQ(chat.title, "新对话");
    EXPECT_TRUE(chat.autoTitle);
    EXPECT_EQ(chat.messageCount, 0);
    EXPECT_EQ(s->activeFreeChatSessionId(), chat.id);
    EXPECT_TRUE(exists("free_chats/" + chat.id + ".json"));
    EXPECT_EQ(readObject("free_chats/index.json").value("activeSessionId").toString(), chat.id);
    EXPECT_TRUE(s->takeNotices().isEmpty());
}

// A thread is parsed once and kept, yet every change of its file shows on the next open:
// writes of the store (of the same size, within one time step of the disk), writes of another
// program, a file broken on disk, and a removed capsule.
TEST_F(ShelfFiles, ThreadsReadOnceStillFollowEveryChangeOfTheirFiles) {
    auto s = open();
    const QString id = s->activeFreeChatSessionId();
    const QString file = "free_chats/" + id + ".json";
    const auto body = [](const QVariantList& messages) {
        return messages.isEmpty() ? QString() : messages.last().toMap().value("body").toString();
    };
    const auto outside = [&](const QString& text) {
        writeJson(file, {{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"body", text}}}}});
    };

    ASSERT_TRUE(s->saveFreeChatMessages(id, {QVariantMap{{"role", "user"}, {"body", "第一版"}}}));
    EXPECT_EQ(body(s->loadFreeChatMessages(id)), "第一版");
    EXPECT_EQ(body(s->loadFreeChatMessages(id)), "第一版");
    ASSERT_TRUE(s->saveFreeChatMessages(id, {QVariantMap{{"role", "user"}, {"body", "第二版"}}}));
    EXPECT_EQ(body(s->loadFreeChatMessages(id)), "第二版");

    outside("别的程序写的一段更长的话");
    EXPECT_EQ(body(s->loadFreeChatMessages(id)), "别的程序写的一段更长的话");
    write(file, "{\"messages\": [");
    EXPECT_TRUE(s->loadFreeChatMessages(id).isEmpty());
    EXPECT_FALSE(s->takeNotices().isEmpty()) << "the broken file is reported and kept aside";
    ASSERT_TRUE(s->saveFreeChatMessages(id, {QVariantMap{{"role", "user"}, {"body", "修好了"}}}));
    EXPECT_EQ(body(s->loadFreeChatMessages(id)), "修好了");

    const QString cap = s->upsertCapsule({{"name", "线程"}}, "grp-local", "");
    ASSERT_FALSE(cap.isEmpty());
    ASSERT_TRUE(s->saveCapsuleChat(cap, {QVariantMap{{"role", "user"}, {"body", "胶囊里"}}}));
    EXPECT_EQ(body(s->loadCapsuleChat(cap)), "胶囊里");
    ASSERT_TRUE(s->saveCapsuleChat(cap, {QVariantMap{{"role", "user"}, {"body", "胶囊外"}}}));
    EXPECT_EQ(body(s->loadCapsuleChat(cap)), "胶囊外");
    ASSERT_TRUE(QDir(path("capsules/" + cap)).removeRecursively());
    EXPECT_TRUE(s->loadCapsuleChat(cap).isEmpty());
}

TEST_F(ShelfFiles, IndexLoadKeepsListedCapsulesDropsMissingOnesAndReadsTheTables) {
    writeCapsule("cap-a", {{"name", "甲"}, {"revision", 0}});
    writeCapsule("cap-b", {{"name", "乙"}, {"revision", 4}, {"custom", "kept"}});
    writeCapsule("cap-unlisted", {{"name", "未列出"}});
    writeJson("capsules/cap-b/manifest.json",
              {{"name", "乙"}, {"revision", 4}, {"custom", "kept"}, {"id", "other"}});
    write("capsules/cap-b/schema.params.json", R"([{"key":"w","defaultValue":3}])");
    writeIndex(
        {group("g1", "一", {"cap-a", "cap-missing", ""}),
         QJsonObject{{"id", "g2"}, {"name", "二"}, {"expanded", "yes"}, {"capsuleIds", QJsonArray{"cap-b"}}},
         group("", "无名", {"cap-a"}), QJsonObject{{"id", "g3"}, {"name", "三"}, {"expanded", false}}},
        {{"cap-a", "Ctrl+1"}, {"cap-b", ""}, {"cap-x", 5}}, {{"cap-b", "别名"}});
    writeJson("last_params.json", {{"cap-a", QJsonObject{{"w", 2}}}, {"cap-b", 7}});
    auto s = open();
    // The catalogue's four groups are found or made after the three of the file.
    ASSERT_EQ(s->groups().size(), 7);
    EXPECT_EQ(s->groups()[0].capsuleIds, QStringList{"cap-a"});
    EXPECT_TRUE(s->groups()[1].expanded);
    EXPECT_FALSE(s->groups()[2].expanded);
    EXPECT_FALSE(s->hasCapsule("cap-unlisted"));
    EXPECT_EQ(s->capsules().size(), 2);
    EXPECT_EQ(s->shortcuts(), (QHash<QString, QString>{{"cap-a", "Ctrl+1"}}));
    EXPECT_EQ(s->capsuleById("cap-b").value("displayName").toString(), "别名");
    const CapsuleManifest b = s->capsuleById("cap-b");
    EXPECT_EQ(b.value("id").toString(), "cap-b");
    EXPECT_EQ(b.value("custom").toString(), "kept");
    EXPECT_EQ(b.value("revision").toInt(), 4);
    EXPECT_EQ(b.value("paramsSchema").toList().size(), 1);
    EXPECT_EQ(s->capsuleById("cap-a").value("revision").toInt(), 1);
    EXPECT_EQ(s->lastParams().value("cap-a").value("w").toInt(), 2);
    EXPECT_TRUE(s->lastParams().value("cap-b").isEmpty());

    // The next index save writes memory as it is: the missing id is gone.
    s->toggleGroupExpanded("g3");
    const QJsonArray ids =
        readObject("shelf.index.json").value("groups").toArray()[0].toObject().value("capsuleIds").toArray();
    EXPECT_EQ(ids, (QJsonArray{"cap-a"}));
}

// A manifest that does not read at start (held by another program, or corrupt and kept aside)
// hides its capsule for the session, but the index keeps listing it where it was: once the file
// reads again, the capsule is back in its group.
TEST_F(ShelfFiles, ACapsuleWhoseManifestDoesNotReadStaysListedAndComesBack) {
    for (const char* id : {"cap-a", "cap-b", "cap-c", "cap-d"})
        writeCapsule(id, {{"name", id}});
    writeIndex({group("g1", "一", {"cap-a", "cap-b", "cap-c", "cap-gone", "cap-d"})});
    QHash<QString, QByteArray> manifests;
    for (const QString id : {"cap-a", "cap-c"}) {
        manifests.insert(id, read("capsules/" + id + "/manifest.json"));
        write("capsules/" + id + "/manifest.json", "{\"name\": ");
    }
    {
        auto s = open();
        EXPECT_FALSE(s->hasCapsule("cap-a"));
        EXPECT_FALSE(s->hasCapsule("cap-c"));
        EXPECT_EQ(s->groups()[0].capsuleIds, (QStringList{"cap-b", "cap-d"}));
        s->toggleGroupExpanded("g1"); // an index save
        const QJsonArray ids = readObject("shelf.index.json")
                                   .value("groups")
                                   .toArray()[0]
                                   .toObject()
                                   .value("capsuleIds")
                                   .toArray();
        // Each in its own place; the folder that is gone leaves the list.
        EXPECT_EQ(ids, (QJsonArray{"cap-a", "cap-b", "cap-c", "cap-d"}));
    }
    for (auto it = manifests.cbegin(); it != manifests.cend(); ++it)
        write("capsules/" + it.key() + "/manifest.json", it.value());
    auto s = open();
    ASSERT_TRUE(s->hasCapsule("cap-a"));
    EXPECT_EQ(s->groups()[0].capsuleIds, (QStringList{"cap-a", "cap-b", "cap-c", "cap-d"}));
}

// A deleted group hands its capsules to the first group, the unreadable ones too: otherwise the
// save that follows would drop them from the index for good.
TEST_F(ShelfFiles, AnUnreadableCapsuleOfADeletedGroupMovesWithTheOthers) {
    for (const char* id : {"cap-a", "cap-b", "cap-c"})
        writeCapsule(id, {{"name", id}});
    writeIndex({group("g1", "一", {"cap-a"}), group("g2", "二", {"cap-b", "cap-c"})});
    const QByteArray manifest = read("capsules/cap-b/manifest.json");
    write("capsules/cap-b/manifest.json", "{\"name\": ");
    {
        auto s = open();
        ASSERT_FALSE(s->hasCapsule("cap-b"));
        ASSERT_TRUE(s->deleteGroup("g2"));
    }
    write("capsules/cap-b/manifest.json", manifest);
    auto s = open();
    ASSERT_TRUE(s->hasCapsule("cap-b"));
    QHash<QString, QStringList> lists;
    for (const ShelfGroup& g : s->groups())
        lists.insert(g.id, g.capsuleIds);
    EXPECT_FALSE(lists.contains("g2"));
    EXPECT_EQ(lists.value("g1"), (QStringList{"cap-a", "cap-b", "cap-c"}));
}

TEST_F(ShelfFiles, TwoCapsulesClaimingOneShortcutBothLoadAndTheNextBindingSettlesIt) {
    for (const char* id : {"cap-a", "cap-b", "cap-c"})
        writeCapsule(id, {{"name", id}});
    writeIndex({group("g", "组", {"cap-a", "cap-b", "cap-c"})}, {{"cap-a", "Ctrl+K"}, {"cap-b", "ctrl+k"}});
    auto s = open();
    EXPECT_EQ(s->shortcuts().size(), 2);
    const QString holder = s->capsuleIdForShortcut("CTRL+K");
    EXPECT_TRUE(holder == "cap-a" || holder == "cap-b");
    ASSERT_TRUE(s->setShortcut("cap-c", "Ctrl+K"));
    EXPECT_EQ(s->shortcuts(), (QHash<QString, QString>{{"cap-c", "Ctrl+K"}}));
    EXPECT_EQ(readObject("shelf.index.json").value("shortcuts").toObject(),
              (QJsonObject{{"cap-c", "Ctrl+K"}}));
}

TEST_F(ShelfFiles, AnIndexWithoutAValidGroupSeedsTheDefaultShelf) {
    writeIndex({group("", "无 id", {}), group("g", "", {})});
    auto s = open();
    EXPECT_EQ(s->groups().size(), 5);
    EXPECT_EQ(s->groups().first().id, "grp-prepress");
}

TEST_F(ShelfFiles, FolderTimesFallBackToConvertedAtAndToTheScriptsModificationTime) {
    writeCapsule("cap-old", {{"name", "旧"}, {"convertedAt", "2024-01-02T03:04:05Z"}});
    const QDateTime stamp = QDateTime::fromString("2025-06-07T08:09:10Z", Qt::ISODate);
    QFile entry(path("capsules/cap-old/entry.js"));
    ASSERT_TRUE(entry.open(QIODevice::ReadWrite));
    ASSERT_TRUE(entry.setFileTime(stamp, QFileDevice::FileModificationTime));
    entry.close();
    writeIndex({group("g", "组", {"cap-old"})});
    auto s = open();
    const CapsuleManifest r = s->capsuleById("cap-old");
    EXPECT_EQ(r.value("createdAt").toString(), "2024-01-02T03:04:05Z");
    EXPECT_EQ(r.value("updatedAt").toString(), "2025-06-07T08:09:10Z");
}

TEST_F(ShelfFiles, CapsuleFolderWriteStripsViewKeysFillsDefaultsAndKeepsOriginalJsx) {
    auto s = open();
    CapsuleManifest r{{"name", "写"},
                      {"code", "a\nb"},
                      {"paramsSchema", QVariantList{QVariantMap{{"key", "k"}}}},
                      {"shortcut", "X"},
                      {"displayName", "显示"},
                      {"lastParams", QVariantMap{{"k", 1}}},
                      {"originalJsx", "x"},
                      {"updatedAt", "2020-01-01T00:00:00Z"},
                      {"extra", 42}};
    ASSERT_TRUE(s->writeCapsuleFolder("cap-w", r, "var legacy;"));
    const QJsonObject m = readObject("capsules/cap-w/manifest.json");
    for (const char* k : {"code", "paramsSchema", "originalJsx", "shortcut", "displayName", "lastParams"})
        EXPECT_FALSE(m.contains(k)) << k;
    EXPECT_EQ(m.value("extra").toInt(), 42);
    EXPECT_EQ(m.value("schemaVersion").toInt(), 1);
    EXPECT_EQ(m.value("revision").toInt(), 1);
    EXPECT_EQ(m.value("createdAt").toString(), "2020-01-01T00:00:00Z");
    EXPECT_EQ(m.value("contentHash").toString(),
              computeContentHash("a\nb", r.value("paramsSchema").toList()));
    EXPECT_EQ(readTextFile(path("capsules/cap-w/entry.js")), "a\nb");
    EXPECT_EQ(read("capsules/cap-w/original.jsx"), "var legacy;");
    // An empty source leaves the imported script alone.
    ASSERT_TRUE(s->writeCapsuleFolder("cap-w", r, QString()));
    EXPECT_EQ(read("capsules/cap-w/original.jsx"), "var legacy;");
    // Indented JSON with sorted keys.
    EXPECT_TRUE(read("capsules/cap-w/manifest.json").contains("\n    \"createdAt\""));
}

TEST_F(ShelfFiles, IdsHashesAndAccentColours) {
    const QString a = makeId("cap");
    const QString b = makeId("cap");
    const QStringList pa = a.split('-');
    const QStringList pb = b.split('-');
    ASSERT_EQ(pa.size(), 3);
    EXPECT_EQ(pb[2].toUInt(), pa[2].toUInt() + 1);
    EXPECT_EQ(accentForKey(""), "#2563EB");
    EXPECT_EQ(accentForKey("a"), "#4F46E5");
    EXPECT_EQ(accentForKey("abc"), "#0D9488");
    const QVariantList schema{QVariantMap{{"key", "w"}, {"defaultValue", 1}}};
    const QString h = computeContentHash("code", schema);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(h).hasMatch());
    EXPECT_NE(h, computeContentHash("code ", schema));
    EXPECT_NE(h, computeContentHash("code", {QVariantMap{{"key", "w"}, {"defaultValue", 2}}}));
}

// Every kind of shelf file, broken: it is moved aside under a name that says so, the rest loads,
// the designer is told, and the next save cannot overwrite it.
TEST_F(ShelfFiles, CorruptFilesAreKeptAsideAndNeverOverwritten) {
    struct Case {
        const char* file;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"shelf.index.json", "{\"groups\": [ {\"id\": "},
        {"shelf.index.json", "[1, 2, 3]"},
        {"last_params.json", "{ not json"},
        {"capsules/cap-a/manifest.json", "{\"name\": \"甲\""},
        {"capsules/cap-a/schema.params.json", "[{\"key\":"},
        {"capsules/cap-a/chat.json", ""},
        {"free_chats/index.json", "{\"sessions\": [}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir_ = std::make_unique<QTemporaryDir>();
        root_ = dir_->filePath("shelf");
        writeCapsule("cap-a", {{"name", "甲"}});
        writeIndex({group("g", "组", {"cap-a"})});
        write(c.file, c.bytes);
        auto s = open();
        s->capsuleThreadRows(); // reads every thread file, as the first publication of the shelf does
        const QString name = QFileInfo(c.file).fileName();
        const QString folder = QFileInfo(c.file).path();
        const QStringList aside = namesStartingWith(folder, name + ".corrupt-");
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(read(folder + "/" + aside.first()), c.bytes);
        const QStringList notices = s->takeNotices();
        ASSERT_FALSE(notices.isEmpty());
        EXPECT_TRUE(notices.first().contains(aside.first())) << notices.first().toStdString();
        // A lost index does not lose the capsules: their folders come back into "我的本地".
        if (name == "shelf.index.json") {
            EXPECT_TRUE(s->groups().last().capsuleIds.contains("cap-a"));
        }
        // Saves go on; the kept file stays as it was.
        s->saveIndex();
        s->saveLastParams();
        s->saveCapsuleChat("cap-a", {QVariantMap{{"role", "user"}, {"body", "hi"}}});
        if (s->hasCapsule("cap-a")) s->updateCapsuleCode("cap-a", "return 2;", {}, {}, true);
        EXPECT_EQ(read(folder + "/" + aside.first()), c.bytes);
    }
}

// A file that exists but does not open (another program holds it, or it lost its permissions)
// may still hold the designer's work: it is moved aside like a corrupt one, never replaced.
TEST_F(ShelfFiles, AnIndexThatDoesNotOpenIsKeptAsideAndItsCapsulesComeBack) {
    writeCapsule("cap-a", {{"name", "甲"}});
    write("shelf.index.json/held", "x"); // a folder where the file should be: open fails
    auto s = open();
    QStringList aside;
    for (const QString& n : QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (n.startsWith("shelf.index.json.corrupt-")) aside.append(n);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(read(aside.first() + "/held"), "x");
    EXPECT_TRUE(s->groups().last().capsuleIds.contains("cap-a"));
    const QStringList notices = s->takeNotices();
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.first(), "胶囊库文件「shelf.index.json」无法打开，原文件已另存为「" + aside.first() +
                                   "」，其余内容已正常载入");
    EXPECT_TRUE(QFileInfo(path("shelf.index.json")).isFile()); // the new index is a file again
}

// A damaged schema file leaves its capsule on the shelf without parameters, and without the
// parameter form its manifest promised; the designer is told which file it was. A schema file
// that is simply missing leaves the manifest's word as it is.
TEST_F(ShelfFiles, AnUnreadableSchemaStillLoadsTheOtherCapsuleFiles) {
    writeCapsule("cap-a", {{"name", "甲"}, {"hasAlt", true}});
    writeCapsule("cap-b", {{"name", "乙"}, {"hasAlt", true}});
    writeIndex({group("g", "组", {"cap-a", "cap-b"})});
    write("capsules/cap-a/schema.params.json", "[{]");
    QFile::remove(path("capsules/cap-b/schema.params.json"));
    auto s = open();
    ASSERT_TRUE(s->hasCapsule("cap-a"));
    EXPECT_EQ(s->capsuleById("cap-a").value("name").toString(), "甲");
    EXPECT_TRUE(s->capsuleById("cap-a").value("paramsSchema").toList().isEmpty());
    EXPECT_FALSE(s->capsuleById("cap-a").value("hasAlt").toBool());
    EXPECT_TRUE(s->capsuleById("cap-b").value("hasAlt").toBool());
    const QStringList notices = s->takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(
        notices.first().startsWith(QStringLiteral("胶囊库文件「capsules/cap-a/schema.params.json」已损坏")))
        << notices.first().toStdString();

    // The next start finds the damaged file aside and none in its place: still no form.
    s.reset();
    s = open();
    EXPECT_FALSE(s->capsuleById("cap-a").value("hasAlt").toBool());
    EXPECT_EQ(s->capsuleById("cap-a").value("name").toString(), "甲");
    EXPECT_TRUE(s->capsuleById("cap-b").value("hasAlt").toBool());
    EXPECT_TRUE(s->takeNotices().isEmpty());
}

TEST_F(ShelfFiles, IdsThatCouldLeaveTheShelfNeverReachAPath) {
    // A folder beside the shelf that a hostile id would aim at.
    const auto outside = [this](const QString& name) { return dir_->filePath("outside/" + name); };
    QDir().mkpath(dir_->filePath("outside"));
    const auto put = [](const QString& p, const QByteArray& bytes) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(outside("manifest.json"), R"({"name":"外面"})");
    put(outside("keep.txt"), "keep");
    const auto get = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    writeIndex({group("g", "组", {"../outside", "..", "a/b", "a\\b", "C:x"})});
    writeJson("free_chats/index.json", {{"activeSessionId", "../../outside/keep"},
                                        {"sessions", QJsonArray{QJsonObject{{"id", "../../outside/keep"}},
                                                                QJsonObject{{"id", "index"}}}}});
    auto s = open();
    EXPECT_TRUE(s->capsules().isEmpty());
    EXPECT_EQ(s->freeChatSessionList().size(), 1);
    EXPECT_NE(s->activeFreeChatSessionId(), "../../outside/keep");
    for (const char* bad :
         {"../outside", "..", ".", "a/b", "a\\b", "C:x", "x.", "a|b", "NUL", "com1.json", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(s->capsuleDir(bad).isEmpty());
        EXPECT_TRUE(s->upsertCapsule({{"id", bad}, {"name", "x"}}, "grp-local", "").isEmpty() ||
                    QString(bad).isEmpty());
        EXPECT_FALSE(s->saveCapsuleChat(bad, {}));
        EXPECT_FALSE(s->deleteCapsule(bad));
        EXPECT_TRUE(s->loadCapsuleChat(bad).isEmpty());
        EXPECT_FALSE(s->writeCapsuleFolder(bad, {{"name", "x"}}, ""));
    }
    const QJsonObject pull{
        {"capsules", QJsonArray{QJsonObject{{"id", "../outside"}, {"revision", 9}, {"code", "x"}}}}};
    EXPECT_EQ(s->applyCloudShelfState(pull), 0);
    EXPECT_EQ(get(outside("keep.txt")), "keep");
    EXPECT_EQ(QJsonDocument::fromJson(get(outside("manifest.json"))).object().value("name").toString(),
              "外面");
}

TEST_F(ShelfFiles, OrdinaryIdsAreSafe) {
    for (const char* good :
         {"cap-diecut-offset", "cap-1798317969967-15x", "chat-1-2", "console", "nul-ish", "中文"})
        EXPECT_TRUE(isSafeStoreId(good)) << good;
}

TEST_F(ShelfFiles, AReadOnlyShelfReportsTheRefusedSavesAndKeepsTheOldFiles) {
    const tesk::testing::PermissionChecksEnforced checks;
    auto s = open();
    const QString id = s->upsertCapsule({{"name", "甲"}, {"code", "return 1;"}}, "grp-local", "");
    s->takeNotices();
    const QByteArray before = read("capsules/" + id + "/entry.js");
    const QByteArray indexBefore = read("shelf.index.json");
    ASSERT_EQ(::chmod(path("capsules/" + id).toLocal8Bit(), 0555), 0);
    ASSERT_EQ(::chmod(root_.toLocal8Bit(), 0555), 0);
    EXPECT_FALSE(s->updateCapsuleCode(id, "return 2;", {}, {}, true));
    EXPECT_EQ(s->capsuleById(id).value("code").toString(), "return 1;");
    EXPECT_FALSE(s->saveIndex());
    EXPECT_TRUE(s->renameGroup("grp-local", "本地"));
    EXPECT_EQ(s->groups().last().name, "本地"); // memory keeps the change
    const QStringList notices = s->takeNotices();
    EXPECT_FALSE(notices.isEmpty());
    EXPECT_TRUE(notices.first().contains("无法保存"));
    ::chmod(root_.toLocal8Bit(), 0755);
    ::chmod(path("capsules/" + id).toLocal8Bit(), 0755);
    EXPECT_EQ(read("capsules/" + id + "/entry.js"), before);
    EXPECT_EQ(read("shelf.index.json"), indexBefore);
}

// A capsule whose folder cannot be written never enters the index: neither a new one nor the
// new version of one that is there (which keeps its old files and record).
TEST_F(ShelfFiles, ACapsuleThatCannotBeWrittenStaysOutOfTheIndex) {
    const tesk::testing::PermissionChecksEnforced checks;
    auto s = open();
    const QString id = s->upsertCapsule({{"name", "甲"}, {"code", "return 1;"}}, "grp-local", "");
    ASSERT_FALSE(id.isEmpty());
    s->takeNotices();
    const QByteArray indexBefore = read("shelf.index.json");
    const QByteArray entryBefore = read("capsules/" + id + "/entry.js");
    const QByteArray manifestBefore = read("capsules/" + id + "/manifest.json");
    const qsizetype countBefore = s->capsuleList().size();
    ASSERT_EQ(::chmod(path("capsules/" + id).toLocal8Bit(), 0555), 0);
    ASSERT_EQ(::chmod(path("capsules").toLocal8Bit(), 0555), 0);

    EXPECT_TRUE(s->upsertCapsule({{"name", "乙"}, {"code", "return 2;"}}, "grp-local", "").isEmpty());
    EXPECT_TRUE(
        s->upsertCapsule({{"id", id}, {"name", "甲二"}, {"code", "return 3;"}}, "grp-local", "").isEmpty());
    EXPECT_FALSE(s->setPromptParamsOnClick(id, true));
    EXPECT_FALSE(s->updateCapsuleIcon(id, "", "star", ""));
    EXPECT_EQ(s->capsuleList().size(), countBefore);
    EXPECT_EQ(s->capsuleById(id).value("name").toString(), "甲");
    EXPECT_EQ(s->capsuleById(id).value("code").toString(), "return 1;");
    EXPECT_FALSE(s->capsuleById(id).value("promptParamsOnClick").toBool());
    EXPECT_NE(s->capsuleById(id).value("iconKey").toString(), "star");
    EXPECT_FALSE(s->takeNotices().isEmpty());
    ::chmod(path("capsules").toLocal8Bit(), 0755);
    ::chmod(path("capsules/" + id).toLocal8Bit(), 0755);
    EXPECT_EQ(read("shelf.index.json"), indexBefore);
    EXPECT_EQ(read("capsules/" + id + "/entry.js"), entryBefore);
    EXPECT_EQ(read("capsules/" + id + "/manifest.json"), manifestBefore);
    EXPECT_EQ(QDir(path("capsules")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{id});
    // The shelf as the next start reads it: the capsule as it was, nothing else.
    auto again = open();
    EXPECT_EQ(again->capsuleById(id).value("code").toString(), "return 1;");
    EXPECT_EQ(again->capsuleList().size(), countBefore);
}

// The same refusals for any user: a folder standing where a file is to be committed.
TEST_F(ShelfFiles, ARefusedSaveKeepsMemoryAsItWasAndIsReported) {
    auto s = open();
    const QString id = s->upsertCapsule({{"name", "甲"}, {"code", "return 1;"}}, "grp-local", "");
    s->takeNotices();
    ASSERT_TRUE(QFile::remove(path("capsules/" + id + "/entry.js")));
    write("capsules/" + id + "/entry.js/blocker", "x");
    EXPECT_FALSE(s->updateCapsuleCode(id, "return 2;", {}, {}, true));
    EXPECT_EQ(s->capsuleById(id).value("code").toString(), "return 1;");
    QStringList notices = s->takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first(),
              "无法保存「capsules/" + id + "/entry.js」：请检查磁盘空间和胶囊库文件夹的写入权限");

    ASSERT_TRUE(QFile::remove(path("shelf.index.json")));
    write("shelf.index.json/blocker", "x");
    EXPECT_TRUE(s->renameGroup("grp-local", "本地"));
    EXPECT_EQ(s->groups().last().name, "本地");
    EXPECT_FALSE(s->saveIndex());
    notices = s->takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains("shelf.index.json"));
}

// A capsule's files hold only together: a new script under the manifest of the old revision is
// a capsule that never was. A save refused part way keeps the old files, on disk and in memory,
// leaves nothing half done beside them and says which file was refused.
TEST_F(ShelfFiles, ACapsuleFolderSaveRefusedPartWayKeepsTheOldCapsuleWhole) {
    const struct {
        const char* name;
        const char* refused; // the file the disk refuses
        std::function<bool(const QString& id, const std::function<bool()>& save)> refuse;
    } cases[] = {
        {"a full disk takes the script and the schema but not the manifest", "manifest.json",
         [](const QString&, const std::function<bool()>& save) {
             const tesk::testing::FullDisk disk(64);
             return save();
         }},
        {"a folder stands where the schema goes, after the script", "schema.params.json",
         [this](const QString& id, const std::function<bool()>& save) {
             const QString schema = "capsules/" + id + "/schema.params.json";
             EXPECT_TRUE(QFile::remove(path(schema)));
             write(schema + "/blocker", "x");
             const bool saved = save();
             QDir(path(schema)).removeRecursively();
             return saved;
         }},
    };
    const QStringList files{"entry.js", "schema.params.json", "manifest.json"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = [&] {
            auto s = open();
            return s->upsertCapsule({{"name", "甲"}, {"code", "return 1;"}}, "grp-local", "");
        }();
        ASSERT_FALSE(id.isEmpty());
        const QString folder = "capsules/" + id;
        QHash<QString, QByteArray> before;
        for (const QString& f : files)
            before.insert(f, read(folder + "/" + f));

        auto s = open();
        s->takeNotices();
        EXPECT_FALSE(c.refuse(id, [&] { return s->updateCapsuleCode(id, "return 2;", {}, {}, true); }));
        EXPECT_EQ(s->capsuleById(id).value("code").toString(), "return 1;");
        EXPECT_TRUE(s->takeNotices().contains("无法保存「" + folder + "/" + c.refused +
                                              "」：请检查磁盘空间和胶囊库文件夹的写入权限"));
        for (const QString& f : files) {
            if (f == c.refused) continue;
            EXPECT_EQ(read(folder + "/" + f), before.value(f)) << f.toStdString();
        }
        EXPECT_EQ(QDir(path(folder)).entryList({"*.pending*"}, QDir::Files | QDir::Hidden), QStringList{});

        // The next start reads the capsule as it was before the refused save.
        s.reset();
        auto again = open();
        EXPECT_EQ(again->capsuleById(id).value("code").toString(), "return 1;");
        EXPECT_EQ(again->capsuleById(id).value("revision").toInt(), 1);
        again->takeNotices();
        // And a save the disk takes goes through.
        EXPECT_TRUE(again->updateCapsuleCode(id, "return 3;", {}, {}, true));
        EXPECT_EQ(read(folder + "/entry.js"), "return 3;");
        EXPECT_EQ(readObject(folder + "/manifest.json").value("revision").toInt(), 2);
    }
}

// A save killed part way leaves its new files beside the old ones, some still "<name>.pending".
// The next start makes the folder one whole capsule, old or new, and leaves nothing pending.
TEST_F(ShelfFiles, ACapsuleSaveKilledPartWayIsFinishedOrRolledBackAtTheNextStart) {
    const struct {
        const char* name;
        QStringList placed;  // new files already in their places
        QStringList pending; // new files still beside them as .pending
        int revision;        // the capsule the next start reads
    } cases[] = {
        {"killed while saving the pending files", {}, {"entry.js", "schema.params.json"}, 1},
        {"killed after the script took its place", {"entry.js"}, {"schema.params.json", "manifest.json"}, 2},
        {"killed before the manifest took its place",
         {"entry.js", "schema.params.json"},
         {"manifest.json"},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TwoSaves saved = saveTwice();
        ASSERT_FALSE(saved.id.isEmpty());
        const auto& [files, oldSchema, newSchema, id, folder, before, after] = saved;
        for (const QString& f : files) {
            ASSERT_TRUE(QFile::remove(path(folder + f)));
            if (c.placed.contains(f))
                write(folder + f, after.value(f));
            else
                write(folder + f, before.value(f));
            if (c.pending.contains(f)) write(folder + f + ".pending", after.value(f));
        }

        auto s = open();
        EXPECT_EQ(s->takeNotices(), QStringList{});
        const CapsuleManifest loaded = s->capsuleById(id);
        EXPECT_EQ(loaded.value("revision").toInt(), c.revision);
        EXPECT_EQ(loaded.value("code").toString(), c.revision == 2 ? "return 2;" : "return 1;");
        EXPECT_EQ(loaded.value("paramsSchema").toList(), c.revision == 2 ? newSchema : oldSchema);
        EXPECT_EQ(loaded.value("contentHash").toString(),
                  computeContentHash(loaded.value("code").toString(), loaded.value("paramsSchema").toList()));
        for (const QString& f : files)
            EXPECT_EQ(read(folder + f), (c.revision == 2 ? after : before).value(f)) << f.toStdString();
        EXPECT_EQ(QDir(path(folder)).entryList({"*.pending*"}, QDir::Files | QDir::Hidden), QStringList{});
        QDir(path(folder)).removeRecursively();
    }
}

// A killed save whose files cannot all take their places at the next start (here a folder
// stands where the script goes; on the designer's machine, a script held open elsewhere) keeps
// the old manifest and leaves the new files pending, so the start after the obstacle is gone
// still finishes the save instead of deleting the new script.
TEST_F(ShelfFiles, AKilledSaveThatCannotBePlacedWholeWaitsForTheNextStart) {
    const TwoSaves saved = saveTwice();
    ASSERT_FALSE(saved.id.isEmpty());
    const auto& [files, oldSchema, newSchema, id, folder, before, after] = saved;
    // Killed once every new file was saved pending, before the first took its place.
    for (const QString& f : files) {
        ASSERT_TRUE(QFile::remove(path(folder + f)));
        if (f != "entry.js") write(folder + f, before.value(f));
        write(folder + f + ".pending", after.value(f));
    }
    ASSERT_TRUE(QDir().mkdir(path(folder + "entry.js")));
    {
        auto s = open();
        EXPECT_EQ(s->takeNotices().size(), 1);
        const CapsuleManifest loaded = s->capsuleById(id);
        EXPECT_EQ(loaded.value("revision").toInt(), 1);
        EXPECT_EQ(loaded.value("paramsSchema").toList(), oldSchema);
        EXPECT_EQ(read(folder + "manifest.json"), before.value("manifest.json"));
        for (const QString& f : files)
            EXPECT_EQ(read(folder + f + ".pending"), after.value(f)) << f.toStdString();
    }
    ASSERT_TRUE(QDir().rmdir(path(folder + "entry.js")));
    auto s = open();
    EXPECT_EQ(s->takeNotices(), QStringList{});
    const CapsuleManifest loaded = s->capsuleById(id);
    EXPECT_EQ(loaded.value("revision").toInt(), 2);
    EXPECT_EQ(loaded.value("code").toString(), "return 2;");
    EXPECT_EQ(loaded.value("paramsSchema").toList(), newSchema);
    for (const QString& f : files)
        EXPECT_EQ(read(folder + f), after.value(f)) << f.toStdString();
    EXPECT_EQ(QDir(path(folder)).entryList({"*.pending*"}, QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(ShelfFiles, TheBuiltInCatalogueInstallsUpgradesAndSkips) {
    const auto entry = [](const QString& id, int version, const QString& group, const QString& shortcut) {
        return BuiltinCatalogueRow{group,
                                   shortcut,
                                   {{"id", id},
                                    {"name", id},
                                    {"sourceType", "builtin"},
                                    {"builtinVersion", version},
                                    {"code", QStringLiteral("v%1").arg(version)}}};
    };
    {
        ShelfStore s(root_);
        BuiltinCatalogue cat;
        cat.entries = {entry("cap-one", 1, "印前", "Ctrl+Shift+1"), entry("cap-two", 1, "对象", "")};
        cat.starters.append(
            {"grp-prepress",
             "Ctrl+Shift+1",
             {{"id", "cap-diecut-offset"}, {"name", "刀线"}, {"sourceType", "builtin"}, {"code", "x"}}});
        s.setBuiltinCatalogue(cat);
        s.initialize();
        EXPECT_EQ(s.groups()[0].capsuleIds, (QStringList{"cap-diecut-offset", "cap-one"}));
        // The starter holds Ctrl+Shift+1, so the catalogue's default is not given to cap-one.
        EXPECT_EQ(s.capsuleById("cap-diecut-offset").value("shortcut").toString(), "Ctrl+Shift+1");
        EXPECT_TRUE(s.capsuleById("cap-one").value("shortcut").toString().isEmpty());
        s.setLastEngineMs("cap-one", 12.5);
        s.upsertCapsule({{"id", "cap-two"}, {"name", "mine"}, {"sourceType", "ai-chat"}}, "grp-local", "");
    }
    ShelfStore s(root_);
    BuiltinCatalogue cat;
    cat.entries = {entry("cap-one", 2, "印前", ""), entry("cap-two", 5, "对象", "")};
    s.setBuiltinCatalogue(cat);
    s.initialize();
    EXPECT_EQ(s.capsuleById("cap-one").value("code").toString(), "v2");
    EXPECT_DOUBLE_EQ(s.capsuleById("cap-one").value("lastEngineMs").toDouble(), 12.5);
    EXPECT_EQ(s.capsuleById("cap-two").value("name").toString(), "mine");
}

} // namespace
} // namespace tesk::desktop::testing
