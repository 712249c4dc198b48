// The store's operations on a real shelf folder: groups and order, capsules, threads and
// sessions, revisions, the models, icons and the cloud merge.

#include "ShelfTestSupport.h"

#include "shelf/CapsuleIcons.h"
#include "shelf/ShelfFiles.h"

namespace tesk::desktop::testing {
namespace {

// Fixture for the tests that work on a store. Each test starts with a store in s; a test that
// needs a fresh start inside a loop calls SetUp() again, and one that wants to see what reached
// the disk opens another store. The helpers read through groups(), so they show the state in
// memory, not the files.
class ShelfOps : public ShelfTest {
protected:
    // The base set-up runs first because open() belongs to the base fixture and works on the
    // folder it prepares. On a repeated call the new store is opened before the assignment
    // destroys the previous one.
    void SetUp() override {
        ShelfTest::SetUp();
        s = open();
    }
    // A group named name holding new capsules with the given ids.
    QString groupWith(const QString& name, const QStringList& ids) {
        // Capsules are added one by one, so their order in the group is the order of ids. Each
        // gets its id as its name too, which makes the id the expected display name when no alias
        // is set. With an empty list the group stays empty.
        const QString g = s->createGroup(name);
        for (const QString& id : ids)
            s->upsertCapsule({{"id", id}, {"name", id}}, g, "");
        return g;
    }
    // An unknown group id gives the same empty list as a group without capsules, so comparing with
    // a non-empty list also proves that the group exists.
    QStringList idsOf(const QString& groupId) const {
        for (const ShelfGroup& g : s->groups())
            if (g.id == groupId) return g.capsuleIds;
        return {};
    }
    // An unknown group id reads as collapsed. Where a test expects false here, an idsOf() check on
    // the same group just before it proves that the group is there.
    bool expandedOf(const QString& groupId) const {
        for (const ShelfGroup& g : s->groups())
            if (g.id == groupId) return g.expanded;
        return false;
    }
    // The store under test, owned by the fixture. Assigning open() again starts from what the
    // files hold, so anything that was not saved is lost at that point.
    std::unique_ptr<ShelfStore> s;
};

// A move is judged by its outcome: it returns true when the order changed and false when the
// capsule already stood where the request would put it.
TEST_F(ShelfOps, MovesInsideOneGroup) {
    struct Case {
        const char* id;
        int to;
        bool ok;
        QStringList after;
    };
    // The target index counts in the list without the moved capsule: taking a out of a b c d
    // leaves b c d, and index 2 puts it before d, giving b c a d. An index past the end, such as
    // 9, and -1 both mean the last place. Since d is already last, moving it to -1 changes nothing
    // and returns false.
    const Case cases[] = {{"a", 2, true, {"b", "c", "a", "d"}},
                          {"d", 0, true, {"d", "a", "b", "c"}},
                          {"b", 9, true, {"a", "c", "d", "b"}},
                          {"b", -1, true, {"a", "c", "d", "b"}},
                          {"d", -1, false, {"a", "b", "c", "d"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Runs again for each case, because a case expects to start from a b c d and the previous
        // one has moved a capsule.
        SetUp();
        const QString g = groupWith("G", {"a", "b", "c", "d"});
        // A new group starts expanded, so one toggle collapses it. Without this the check below
        // could not tell a preserved state from the default one.
        s->toggleGroupExpanded(g);
        // Taken after the set-up calls and right before the move, so any difference found later
        // comes from the move itself.
        const QByteArray index = read("shelf.index.json");
        EXPECT_EQ(s->moveCapsuleToGroupAt(c.id, g, c.to), c.ok);
        EXPECT_EQ(idsOf(g), c.after);
        EXPECT_FALSE(expandedOf(g)); // a move inside a collapsed group leaves it collapsed
        // A refused move has to leave the saved index byte for byte as it was, not merely equal in
        // content.
        if (!c.ok) {
            EXPECT_EQ(read("shelf.index.json"), index);
        }
    }
}

// Unlike a move inside one group, a move into another group opens the target so that the moved
// capsule can be seen. Index 1 lands between x and y; 7 and -1 both append.
TEST_F(ShelfOps, MovesAcrossGroupsExpandTheTarget) {
    for (int to : {1, 7, -1}) {
        SetUp();
        const QString g1 = groupWith("G1", {"a", "b"});
        const QString g2 = groupWith("G2", {"x", "y"});
        // The target is collapsed first; otherwise it would be expanded at the end whether or not
        // the move did anything about it.
        s->toggleGroupExpanded(g2);
        ASSERT_TRUE(s->moveCapsuleToGroupAt("a", g2, to));
        EXPECT_EQ(idsOf(g1), QStringList{"b"});
        EXPECT_EQ(idsOf(g2), to == 1 ? (QStringList{"x", "a", "y"}) : (QStringList{"x", "y", "a"}));
        EXPECT_TRUE(expandedOf(g2));
    }
}

TEST_F(ShelfOps, ReorderStepRenameShortcutAndGroupDeletion) {
    const QString g1 = groupWith("G1", {"a", "b"});
    const QString g2 = groupWith("G2", {"c"});
    // Here a negative position is pulled up to 0, while moveCapsuleToGroupAt reads -1 as the end.
    // So -5 turns a b into b a, and the same call again finds b already first and returns false.
    EXPECT_TRUE(s->reorderCapsule("b", -5));
    EXPECT_EQ(idsOf(g1), (QStringList{"b", "a"}));
    EXPECT_FALSE(s->reorderCapsule("b", -5));
    // Steps are relative to the present place. At the top, -1 has nowhere to go, and a step of 0
    // is no move, so both return false. A step of 3 in a group of two stops at the last place and
    // counts as a move.
    EXPECT_FALSE(s->moveCapsuleStep("b", -1));
    EXPECT_FALSE(s->moveCapsuleStep("b", 0));
    EXPECT_TRUE(s->moveCapsuleStep("b", 3));
    EXPECT_EQ(idsOf(g1), (QStringList{"a", "b"}));

    // A shortcut set by the user has one owner. The comparison ignores case and outer spaces, so
    // giving the same keys to b takes them away from a, while the stored text keeps the case b was
    // given. Blank text clears the shortcut, and an unknown capsule is refused.
    EXPECT_TRUE(s->setShortcut("a", "ctrl+shift+1"));
    EXPECT_TRUE(s->setShortcut("b", "  Ctrl+Shift+1 "));
    EXPECT_FALSE(s->shortcuts().contains("a"));
    EXPECT_EQ(s->shortcuts().value("b"), "Ctrl+Shift+1");
    EXPECT_EQ(s->capsuleIdForShortcut(" ctrl+shift+1 "), "b");
    EXPECT_TRUE(s->setShortcut("b", "  "));
    EXPECT_TRUE(s->capsuleIdForShortcut("ctrl+shift+1").isEmpty());
    EXPECT_FALSE(s->setShortcut("nobody", "X"));

    // An alias is trimmed before it is stored. A blank one removes the alias, and the display name
    // falls back to the capsule's own name, which is a here.
    EXPECT_TRUE(s->renameCapsule("a", " 别名 "));
    EXPECT_EQ(s->capsuleById("a").value("displayName").toString(), "别名");
    EXPECT_TRUE(s->renameCapsule("a", " "));
    EXPECT_EQ(s->capsuleById("a").value("displayName").toString(), "a");

    // The lookup by name ignores case, so g2 finds G2, and an empty name means the local group.
    // createGroup does not look for an existing name: a second G1 becomes a separate group with
    // its own id, and a blank name gives an empty id.
    EXPECT_EQ(s->findOrCreateGroupByName("g2"), g2);
    EXPECT_EQ(s->findOrCreateGroupByName(""), "grp-local");
    EXPECT_TRUE(s->createGroup("  ").isEmpty());
    EXPECT_NE(s->createGroup("G1"), g1);

    // Deleting the first group appends its capsules to the group that is now first.
    while (s->groups().first().id != g1)
        ASSERT_TRUE(s->deleteGroup(s->groups().first().id));
    // g2 holds c and g1 holds a and b at this point, so appending gives c a b. The capsules of a
    // deleted group are kept, not deleted with it.
    ASSERT_TRUE(s->deleteGroup(g1));
    EXPECT_EQ(s->groups().first().id, g2);
    EXPECT_EQ(idsOf(g2), (QStringList{"c", "a", "b"}));
    // The remaining extra groups are empty, so removing them leaves the list of g2 as it is. The
    // last group cannot be deleted, which means there is at least one group to receive capsules.
    while (s->groups().size() > 1)
        ASSERT_TRUE(s->deleteGroup(s->groups().last().id));
    EXPECT_FALSE(s->deleteGroup(g2));
    // Read from the file, because the checks above would also pass if the deletions had changed
    // the groups in memory alone.
    const QJsonArray saved = readObject("shelf.index.json").value("groups").toArray();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].toObject().value("capsuleIds").toArray(), (QJsonArray{"c", "a", "b"}));
}

TEST_F(ShelfOps, UpsertDefaultsAndDelete) {
    // Neither record has an id and both names are empty, so the ids have to be made up, and two
    // equal records must still become two capsules.
    const QString a = s->upsertCapsule({{"name", ""}}, "grp-local", "");
    const QString b = s->upsertCapsule({{"name", ""}}, "grp-local", "");
    EXPECT_NE(a, b);
    EXPECT_EQ(idsOf("grp-local"), (QStringList{a, b}));
    // Fields that the caller left out get defaults. The accent colour is derived from the id, so
    // the same capsule gets the same colour each time.
    const CapsuleManifest ra = s->capsuleById(a);
    EXPECT_EQ(ra.value("accentColor").toString(), accentForKey(a));
    EXPECT_TRUE(ra.value("offlineReady").toBool());
    EXPECT_FALSE(ra.value("hasAlt").toBool());
    EXPECT_EQ(ra.value("timeoutMs").toInt(), 3000);
    // Values given by the caller win over defaults even when they are false or 0: the timeout
    // stays 0 instead of becoming 3000, and hasAlt stays false although the schema has a field.
    // The id is trimmed, and an unknown group id sends the capsule to the first group.
    const QString kept = s->upsertCapsule({{"id", " cap-k "},
                                           {"offlineReady", false},
                                           {"hasAlt", false},
                                           {"timeoutMs", 0},
                                           {"paramsSchema", QVariantList{QVariantMap{{"key", "w"}}}}},
                                          "no-such-group", "");
    EXPECT_EQ(kept, "cap-k");
    EXPECT_EQ(s->groups().first().capsuleIds.last(), "cap-k");
    const CapsuleManifest rk = s->capsuleById("cap-k");
    EXPECT_FALSE(rk.value("offlineReady").toBool());
    EXPECT_FALSE(rk.value("hasAlt").toBool());
    EXPECT_EQ(rk.value("timeoutMs").toInt(), 0);
    // The second upsert with this id updates the capsule, and an update must keep the original
    // creation time.
    const QString created = rk.value("createdAt").toString();
    s->upsertCapsule({{"id", "cap-k"}, {"name", "again"}}, "grp-local", "");
    EXPECT_EQ(s->capsuleById("cap-k").value("createdAt").toString(), created);
    // The four listings are a and b, cap-k in the first group, and cap-k again in the local group.
    // Upserting into another group adds a listing there and does not take away the earlier one.
    EXPECT_EQ(s->totalCapsuleCount(), 4); // listed in two groups counts twice

    // Gives the capsule an entry in each of the side tables, so that the deletion has something to
    // clear in all of them. An entry left behind would be picked up by a later capsule with the
    // same id.
    s->setShortcut("cap-k", "K");
    s->renameCapsule("cap-k", "别名");
    s->rememberParams("cap-k", {{"w", 1}});
    // Checked before the deletion, since the folder's absence afterwards proves nothing unless it
    // was there.
    ASSERT_TRUE(exists("capsules/cap-k/manifest.json"));
    EXPECT_TRUE(s->deleteCapsule("cap-k"));
    EXPECT_FALSE(exists("capsules/cap-k"));
    EXPECT_FALSE(s->shortcuts().contains("cap-k"));
    EXPECT_FALSE(s->aliases().contains("cap-k"));
    EXPECT_FALSE(s->lastParams().contains("cap-k"));
    EXPECT_FALSE(readObject("last_params.json").contains("cap-k"));
    for (const ShelfGroup& g : s->groups())
        EXPECT_FALSE(g.capsuleIds.contains("cap-k"));
    // The capsule is gone by now, so a second deletion reports false.
    EXPECT_FALSE(s->deleteCapsule("cap-k"));
}

TEST_F(ShelfOps, ForkAndBlankCapsules) {
    const QString src = s->upsertCapsule({{"id", "cap-src"},
                                          {"name", "源"},
                                          {"code", "c"},
                                          {"sourceType", "builtin"},
                                          {"builtinVersion", 3},
                                          {"iconSvg", "M1 1L2 2"},
                                          {"accentColor", "#16A34A"}},
                                         "grp-prepress", "var old;");
    // The alias differs from the name on purpose: the fork has to be named after what the user
    // sees, with the suffix added, and not after the stored name.
    s->renameCapsule(src, "显示名");
    s->setShortcut(src, "F1");
    // An empty group id puts the fork into the local group, although its source is in another one.
    const QString fork = s->forkCapsule(src, "");
    const CapsuleManifest f = s->capsuleById(fork);
    EXPECT_EQ(f.value("name").toString(), "显示名 (自定义)");
    EXPECT_EQ(f.value("sourceType").toString(), "custom-fork");
    EXPECT_EQ(f.value("forkedFrom").toString(), "cap-src");
    // The fork begins its own history at revision 1 and drops the built-in version, as it no
    // longer follows the built-in capsule. The look and the original script are copied, but not
    // the shortcut, which stays with the source.
    EXPECT_EQ(f.value("revision").toInt(), 1);
    EXPECT_FALSE(f.contains("builtinVersion"));
    EXPECT_EQ(f.value("accentColor").toString(), "#16A34A");
    EXPECT_TRUE(f.value("shortcut").toString().isEmpty());
    EXPECT_EQ(s->readOriginalJsx(fork), "var old;");
    EXPECT_TRUE(idsOf("grp-local").contains(fork));
    EXPECT_TRUE(s->forkCapsule("nobody", "").isEmpty());

    // Empty arguments give a default name and a small starter script. Its three newlines with none
    // at the end make four lines. The timeout is 4000 here, not the 3000 that a plain upsert fills
    // in.
    const QString blank = s->createBlankCapsule("", "");
    const CapsuleManifest b = s->capsuleById(blank);
    EXPECT_EQ(b.value("name").toString(), "自定义新插件");
    EXPECT_EQ(b.value("timeoutMs").toInt(), 4000);
    EXPECT_EQ(b.value("code").toString().count('\n'), 3);
    EXPECT_TRUE(b.value("code").toString().endsWith("return b;"));
}

TEST_F(ShelfOps, RevisionsUpdatesAndRollback) {
    const QString id = s->upsertCapsule({{"id", "cap-r"},
                                         {"name", "r"},
                                         {"code", "v1"},
                                         {"revision", 5},
                                         {"paramsSchema", QVariantList{QVariantMap{{"key", "w"}}}}},
                                        "grp-local", "var jsx;");
    // Each update first saves the present state under its present number, then raises the number.
    // From revision 5 the two updates write v5 and v6 and end at 7. An empty schema argument means
    // that the schema stays.
    ASSERT_TRUE(s->updateCapsuleCode(id, "v6", {}, "", true));
    ASSERT_TRUE(s->updateCapsuleCode(id, "v7\n", {}, "手动微调源码", true));
    EXPECT_EQ(s->capsuleById(id).value("revision").toInt(), 7);
    EXPECT_TRUE(s->capsuleById(id).value("hasAlt").toBool()); // schema kept
    // A snapshot holds the old code with the note of the update that replaced it: v6 carries the
    // note passed along with the code of revision 7. An empty note is replaced by a default text.
    const QJsonObject v5 = readObject("capsules/cap-r/revisions/v5.json");
    EXPECT_EQ(v5.value("code").toString(), "v1");
    EXPECT_EQ(v5.value("note").toString(), "更新前快照");
    EXPECT_EQ(readObject("capsules/cap-r/revisions/v6.json").value("note").toString(), "手动微调源码");
    // Code updates leave the original script alone; it is still the one given when the capsule was
    // created.
    EXPECT_EQ(read("capsules/cap-r/original.jsx"), "var jsx;");

    // The snapshot of v5 holds a schema; roll back to a snapshot without one.
    writeJson("capsules/cap-r/revisions/v3.json",
              {{"revision", 3}, {"code", "three"}, {"paramsSchema", QJsonArray{}}});
    // A rollback moves forward: the content of v3 becomes revision 8, after the state of revision
    // 7 has been saved as v7. So a rollback can itself be undone. The empty schema in the snapshot
    // is taken as it is and clears hasAlt, whereas an empty schema passed to an update keeps the
    // old one.
    ASSERT_TRUE(s->rollbackToRevision(id, 3));
    const CapsuleManifest r = s->capsuleById(id);
    EXPECT_EQ(r.value("revision").toInt(), 8);
    EXPECT_EQ(r.value("code").toString(), "three");
    EXPECT_FALSE(r.value("hasAlt").toBool());
    EXPECT_EQ(readObject("capsules/cap-r/revisions/v7.json").value("note").toString(),
              "回滚至 v3 前自动备份");
    EXPECT_EQ(readObject("capsules/cap-r/manifest.json").value("revision").toInt(), 8);
    EXPECT_FALSE(s->rollbackToRevision(id, 4)); // a gap in the numbers
    EXPECT_FALSE(s->rollbackToRevision(id, 0));
    EXPECT_FALSE(s->rollbackToRevision("nobody", 3));

    // Listing: the number inside decides, 0 is not listed, at most 20, highest first.
    writeJson("capsules/cap-r/revisions/v9.json", {{"revision", 12}, {"code", ""}});
    writeJson("capsules/cap-r/revisions/v10.json", {{"revision", 0}, {"code", "x"}});
    for (int n = 20; n < 40; ++n)
        writeJson(QStringLiteral("capsules/cap-r/revisions/v%1.json").arg(n),
                  {{"revision", n}, {"code", "a\nb"}});
    // On disk there are now 3, 5, 6, 7, 12 and 20 to 39, which makes 25 snapshots with a number
    // above 0. The limit of 20 leaves exactly 39 down to 20, so the one that calls itself 12 is
    // cut off, as are the older ones.
    const QVariantList rows = s->listRevisions(id);
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(rows.first().toMap().value("revision").toInt(), 39);
    EXPECT_EQ(rows.first().toMap().value("codeLines").toLongLong(), 2);
    QList<int> numbers;
    for (const QVariant& row : s->listRevisions(id))
        numbers.append(row.toMap().value("revision").toInt());
    EXPECT_FALSE(numbers.contains(12)); // below the 20 highest
}

// A capsule that has no revision counts as being at 1, so its first update saves v1 and moves on
// to 2. Empty code still counts as one line in the listing.
TEST_F(ShelfOps, AFirstUpdateOfACapsuleWithoutRevisionSnapshotsRevisionOne) {
    const QString id = s->upsertCapsule({{"name", "x"}, {"code", ""}}, "grp-local", "");
    ASSERT_TRUE(s->updateCapsuleCode(id, "new", {}, "", false));
    const QVariantList rows = s->listRevisions(id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap().value("revision").toInt(), 1);
    EXPECT_EQ(rows[0].toMap().value("codeLines").toLongLong(), 1);
    EXPECT_EQ(s->capsuleById(id).value("revision").toInt(), 2);
}

// Builds a chat message. The extra fields arrive by value, so the inserts do not touch the
// caller's map, and the role and body given as arguments replace entries of the same name in it.
QVariantMap msg(const QString& role, const QString& body, QVariantMap extra = {}) {
    extra.insert("role", role);
    extra.insert("body", body);
    return extra;
}

TEST_F(ShelfOps, ThreadSummaryCleaningAndCompaction) {
    // The limit includes the ellipsis: 19 characters are cut to 17 plus the ellipsis, which makes
    // 18. A text of exactly 18 characters stays whole.
    EXPECT_EQ(cleanPromptText("一二三四五六七八九十一二三四五六七八九", 18),
              "一二三四五六七八九十一二三四五六七…");
    EXPECT_EQ(cleanPromptText("一二三四五六七八九十一二三四五六七八", 18),
              "一二三四五六七八九十一二三四五六七八");
    // Tabs and newlines become single spaces, and the bracketed line about attached images is
    // dropped, so it does not end up in a title.
    EXPECT_EQ(cleanPromptText("外扩\t3mm\n刀线\n[已附带 2 张剪贴板参考图]", 36), "外扩 3mm 刀线");
    // Three of these seven messages count. The title comes from the first user message that has
    // text, passing over the blank one. The preview comes from the last message; as its body is
    // empty, its title is used.
    const ThreadSummary sum = summarizeThreadMessages(
        {msg("assistant", "", {{"isExecutionLog", true}}), msg("system", "x"),
         msg("assistant", "r", {{"meta", "耗时 3 ms · 离线原生执行"}}), msg("tool", "t"), msg("user", " "),
         msg("user", "第一个问题"), msg("assistant", "", {{"title", "标题"}})});
    EXPECT_EQ(sum.count, 3);
    EXPECT_EQ(sum.title, "第一个问题");
    EXPECT_EQ(sum.preview, "标题");

    // A hundred messages, to go over the storage limit of 80. The newest are kept, so the first
    // one left is number 20. Bulky parts are stripped: the 70000-character image, the retry image
    // even though it is short, and the preview image inside a loop step, whose other fields stay.
    QVariantList many;
    for (int i = 0; i < 100; ++i)
        many.append(msg("user", QString::number(i),
                        {{"image", QString(70000, 'x')},
                         {"retryImage", "data:"},
                         {"loopSteps", QVariantList{QVariantMap{{"step", 1}, {"previewImage", "p"}}}}}));
    // Replaced before compaction, so that one kept message has a short image; it has to come
    // through unchanged.
    many.last() = msg("user", "last", {{"image", "data:small"}});
    const QVariantList c = compactMessagesForStorage(many);
    ASSERT_EQ(c.size(), 80);
    EXPECT_EQ(c.first().toMap().value("body").toString(), "20");
    EXPECT_FALSE(c.first().toMap().contains("image"));
    EXPECT_FALSE(c.first().toMap().contains("retryImage"));
    EXPECT_EQ(c.first().toMap().value("loopSteps").toList().first().toMap(), (QVariantMap{{"step", 1}}));
    EXPECT_EQ(c.last().toMap().value("image").toString(), "data:small");
}

TEST_F(ShelfOps, FreeChatSessions) {
    // A store has an active session from the start, without anyone creating one.
    const QString first = s->activeFreeChatSessionId();
    // A new session becomes the active one and goes to the top of the list. As a name was given,
    // its title is not marked as automatic.
    const QString named = s->createFreeChatSession(" 命名 ");
    EXPECT_EQ(s->activeFreeChatSessionId(), named);
    EXPECT_EQ(s->freeChatSessionList().first().id, named);
    EXPECT_FALSE(s->freeChatSessionList().first().autoTitle);
    // The session is named by its id and need not be the active one. It has no title of its own
    // yet, so it takes one from the first user message.
    ASSERT_TRUE(s->saveFreeChatMessages(first, {msg("user", "你好 世界")}));
    EXPECT_EQ(s->loadFreeChatMessages(first).size(), 1);
    // Looks the session up anew on each call, since saving and deleting change the order of the
    // list. It returns a copy; an unknown id gives a default session, which would fail the title
    // checks.
    const auto record = [&](const QString& id) {
        for (const FreeChatSession& x : s->freeChatSessionList())
            if (x.id == id) return x;
        return FreeChatSession{};
    };
    EXPECT_EQ(record(first).title, "你好 世界");
    EXPECT_EQ(record(first).messageCount, 1);
    // A title is cut to 40 characters, here from 45. Renaming also ends the automatic title: the
    // save that follows would otherwise replace it with the two characters of the new message.
    EXPECT_TRUE(s->renameFreeChatSession(first, QString(45, QChar(0x5b57))));
    EXPECT_EQ(record(first).title.size(), 40);
    s->saveFreeChatMessages(first, {msg("user", "新的")});
    EXPECT_EQ(record(first).title.size(), 40);
    EXPECT_FALSE(s->renameFreeChatSession(first, " "));
    EXPECT_FALSE(s->renameFreeChatSession("nobody", "x"));

    // A message for a deleted session is not written anywhere.
    EXPECT_FALSE(s->saveFreeChatMessages("chat-gone", {msg("user", "x")}));
    EXPECT_FALSE(exists("free_chats/chat-gone.json"));

    // Deleting the active session activates the most recently updated one.
    ASSERT_TRUE(s->deleteFreeChatSession(named));
    EXPECT_FALSE(exists("free_chats/" + named + ".json"));
    EXPECT_EQ(s->activeFreeChatSessionId(), first);
    // Removing the last session does not leave the list empty: a new one with the default title
    // takes its place and becomes active.
    ASSERT_TRUE(s->deleteFreeChatSession(first));
    ASSERT_EQ(s->freeChatSessionList().size(), 1);
    EXPECT_EQ(s->activeFreeChatTitle(), "新对话");

    // Reload from disk.
    ShelfStore again(root_);
    // Loads the same folder while the first store is still open, so the active session can be
    // known here only from the files.
    again.initialize();
    EXPECT_EQ(again.activeFreeChatSessionId(), s->activeFreeChatSessionId());
}

TEST_F(ShelfOps, ABrokenSessionIndexDoesNotHideTheConversations) {
    const QString first = s->activeFreeChatSessionId();
    ASSERT_TRUE(s->saveFreeChatMessages(first, {msg("user", "第一个对话")}));
    const QString second = s->createFreeChatSession();
    ASSERT_TRUE(s->saveFreeChatMessages(second, {msg("user", "第二个对话"), msg("assistant", "好")}));
    // Cut off in the middle of an array, so it cannot be parsed. The store is reopened right after
    // this, before any further call on the old one could save a good index again.
    write("free_chats/index.json", "{\"sessions\": [");
    s = open();
    ASSERT_EQ(s->freeChatSessionList().size(), 2);
    EXPECT_EQ(s->activeFreeChatSessionId(), second); // the most recently saved
    EXPECT_EQ(s->activeFreeChatTitle(), "第二个对话");
    // Title and message count come from the conversation files, as the index that held them could
    // not be read.
    EXPECT_EQ(s->freeChatSessionList().first().messageCount, 2);
    // The order matters: first the notice naming the file that the broken index was moved to, then
    // the number of conversations recovered. The last check confirms that the broken index was set
    // aside once, not lost.
    const QStringList notices = s->takeNotices();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[0].contains("index.json.corrupt-"));
    EXPECT_EQ(notices[1], "已从对话文件恢复 2 个对话");
    EXPECT_EQ(namesStartingWith("free_chats", "index.json.corrupt-").size(), 1);
}

TEST_F(ShelfOps, TheOlderFreeChatFileBecomesTheFirstSession) {
    // The set-up has already opened a store with a session in the first folder, and the older file
    // is to be taken over by a store that has none yet. So the test moves to a new folder; root_
    // has to be set after dir_, since it is a path inside it.
    dir_ = std::make_unique<QTemporaryDir>();
    root_ = dir_->filePath("shelf");
    QJsonArray old;
    // Roles alternate starting with the user, so message 0 supplies the title.
    for (int i = 0; i < 100; ++i)
        old.append(
            QJsonObject{{"role", i % 2 ? "assistant" : "user"}, {"body", QStringLiteral("第 %1 条").arg(i)}});
    write("free_chat.json", QJsonDocument(QJsonObject{{"messages", old}}).toJson());
    s = open();
    ASSERT_EQ(s->freeChatSessionList().size(), 1);
    const FreeChatSession chat = s->freeChatSessionList().first();
    // The count covers all 100 messages of the older file, although no more than the newest 80 are
    // stored and loaded. The older file itself is left in place.
    EXPECT_EQ(chat.messageCount, 100);
    EXPECT_EQ(chat.title, "第 0 条");
    EXPECT_EQ(s->loadActiveFreeChatMessages().size(), 80);
    EXPECT_TRUE(exists("free_chat.json"));
    // A bare array is read too.
    dir_ = std::make_unique<QTemporaryDir>();
    root_ = dir_->filePath("shelf");
    write("free_chat.json", QJsonDocument(old).toJson());
    s = open();
    EXPECT_EQ(s->freeChatSessionList().first().messageCount, 100);
}

TEST_F(ShelfOps, ModelsForTheViews) {
    const QString g = groupWith("G", {});
    s->upsertCapsule({{"id", "b1"}, {"name", "内置"}, {"sourceType", "builtin"}, {"updatedAt", "2020"}}, g,
                     "");
    s->upsertCapsule({{"id", "c1"}, {"name", "旧"}, {"updatedAt", "2021"}, {"accentColor", ""}}, g, "");
    // The schema has a field with a default, one with an empty key and one without a default, for
    // the parameter checks further down. The stored revision 0 is there for the row check.
    s->upsertCapsule({{"id", "c2"},
                      {"name", "新"},
                      {"updatedAt", "2022"},
                      {"revision", 0},
                      {"paramsSchema", QVariantList{QVariantMap{{"key", "w"}, {"defaultValue", 10}},
                                                    QVariantMap{{"key", ""}, {"defaultValue", 5}},
                                                    QVariantMap{{"key", "h"}}}}},
                     g, "");
    // b1 is built-in and has the oldest date, so without this message it would sort behind the
    // other two.
    s->saveCapsuleChat("b1", {msg("user", "x")});
    s->rememberParams("c2", {{"w", 12}, {"extra", true}});
    // A stored record without an accent colour.
    QJsonObject c1 = readObject("capsules/c1/manifest.json");
    c1.insert("accentColor", "");
    writeJson("capsules/c1/manifest.json", c1);
    // Opening again is what brings in the manifest edited above. The chat and the remembered
    // parameters are now read from disk as well.
    s = open();
    QStringList order;
    for (const QVariant& row : s->capsuleThreadRows())
        order.append(row.toMap().value("id").toString());
    // Threads with messages first, then own capsules before built-in ones, newer first.
    EXPECT_EQ(order.mid(0, 1), QStringList{"b1"});
    EXPECT_LT(order.indexOf("c2"), order.indexOf("c1"));
    for (const QVariant& row : s->capsuleThreadRows())
        if (row.toMap().value("id") == "c2") {
            // A stored revision of 0 is shown as 1. The row has a fixed set of nine fields, so
            // adding one to the model means changing this number too.
            EXPECT_EQ(row.toMap().value("revision").toInt(), 1);
            EXPECT_EQ(row.toMap().size(), 9);
        }
    // A remembered value beats the default, so w is 12 and not 10. A field without a default is
    // still present, a remembered key that the schema does not know is kept, and the entry with
    // the empty key is left out. That makes w, h and extra.
    const QVariantMap p = s->effectiveParams("c2");
    EXPECT_EQ(p.value("w").toInt(), 12);
    EXPECT_TRUE(p.contains("h"));
    EXPECT_TRUE(p.value("extra").toBool());
    EXPECT_EQ(p.size(), 3);
    for (const QVariant& row : s->shelfGroupRows()) {
        const QVariantMap m = row.toMap();
        if (m.value("id") != g) continue;
        EXPECT_EQ(m.value("count").toLongLong(), 3);
        // c1 was added second, so its index is 1, counted from 0, among three capsules. The empty
        // colour in its manifest is replaced by the one derived from its id.
        const QVariantMap c1 = m.value("scripts").toList()[1].toMap();
        EXPECT_EQ(c1.value("accentColor").toString(), accentForKey("c1"));
        EXPECT_EQ(c1.value("orderIndex").toInt(), 1);
        EXPECT_EQ(c1.value("groupTotal").toInt(), 3);
    }
}

// A default the schema writes as text runs as a number only in a number field, and only when the
// whole text is one; where one key has several entries, the last one's kind decides, as its
// default does.
TEST_F(ShelfOps, OnlyANumberFieldTakesItsDefaultTextAsANumber) {
    // Makes one schema entry, with the same key n each time, so that two entries in one schema
    // compete for it. A null type leaves the type out altogether instead of storing an empty one.
    const auto field = [](const char* type, const QVariant& value) {
        QVariantMap f{{"key", "n"}, {"defaultValue", value}};
        if (type != nullptr) f.insert("type", QString::fromLatin1(type));
        return QVariant(f);
    };
    struct Case {
        const char* name;
        QVariantList schema;
        QVariant expected;
    };
    // Outer spaces do not stop a text from being a number, so " 3 " gives 3.0 as a double. The
    // text 3mm and the empty text stay text; neither becomes 3 or 0.
    const Case cases[] = {
        {"number", {field("number", QStringLiteral(" 3 "))}, 3.0},
        {"number with a fraction", {field("number", QStringLiteral("-2.5"))}, -2.5},
        {"number field, a text that starts with a number",
         {field("number", QStringLiteral("3mm"))},
         QStringLiteral("3mm")},
        {"number field, an empty text", {field("number", QStringLiteral(""))}, QStringLiteral("")},
        {"text field", {field("text", QStringLiteral("3"))}, QStringLiteral("3")},
        {"select field", {field("select", QStringLiteral("3"))}, QStringLiteral("3")},
        {"field without a type", {field(nullptr, QStringLiteral("3"))}, QStringLiteral("3")},
        {"a number entry replaced by a text entry",
         {field("number", QStringLiteral("1")), field("text", QStringLiteral("7"))},
         QStringLiteral("7")},
        {"a text entry replaced by a number entry",
         {field("text", QStringLiteral("1")), field("number", QStringLiteral("7"))},
         7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s->upsertCapsule({{"id", "p"}, {"name", "p"}, {"paramsSchema", c.schema}}, groupWith("G", {}),
                         QString());
        const QVariant v = s->effectiveParams("p").value("n");
        // The type is compared on its own because QVariant treats numbers of different types as
        // equal: an int 3 would pass as the double 3.0.
        EXPECT_EQ(v.typeId(), c.expected.typeId());
        EXPECT_EQ(v, c.expected);
    }
}

// A plain test without the fixture: these functions work on their arguments alone and need no
// shelf folder.
TEST(CapsuleIcons, KeywordsKeysNumbersAndPaths) {
    // A keyword may be found in the first text or in the code. The code is searched only near its
    // start: after 901 spaces the word is out of reach, and the result is the same fallback as for
    // empty input.
    EXPECT_EQ(suggestCapsuleIconKey("出血检查", "", ""), "offset");
    EXPECT_EQ(suggestCapsuleIconKey("", "", "const text = 1;"), "edit");
    EXPECT_EQ(suggestCapsuleIconKey("", "", QString(901, ' ') + "text"), "sparkles");
    EXPECT_EQ(suggestCapsuleIconKey("", "", ""), "sparkles");
    // Outer spaces are removed, but case counts, and an unknown key gives an empty string.
    EXPECT_EQ(checkCapsuleIconKey(" edit "), "edit");
    EXPECT_EQ(checkCapsuleIconKey("center"), "center");
    EXPECT_TRUE(checkCapsuleIconKey("Offset").isEmpty());
    EXPECT_TRUE(checkCapsuleIconKey("folder").isEmpty());
    // Trailing zeros are dropped and tiny values rounded away. A negative value that rounds to
    // zero must come out as 0, without a minus sign.
    EXPECT_EQ(formatIconNumber(12), "12");
    EXPECT_EQ(formatIconNumber(0.10), "0.1");
    EXPECT_EQ(formatIconNumber(7.25), "7.25");
    EXPECT_EQ(formatIconNumber(-0.001), "0");
    // The whole value has to be a number, so 12px gives the fallback 3. The attribute name ignores
    // case and may use either kind of quote, but it must match as a whole: stroke-width is not
    // width, so the last case returns its fallback 7.
    EXPECT_EQ(readSvgNumberAttribute(R"( r="12px")", "r", 3), 3);
    EXPECT_EQ(readSvgNumberAttribute(R"( R='1.5e1')", "r", 3), 15);
    EXPECT_EQ(readSvgNumberAttribute(R"( stroke-width="2" width="18")", "width", 0), 18);
    EXPECT_EQ(readSvgNumberAttribute(R"(stroke-width="2")", "width", 7), 7);
    struct Case {
        QString in;
        QString out;
    };
    // Shapes are rewritten as path data and joined with a space. A circle at 12,12 with radius 3
    // starts at its left edge, 12 - 3 = 9, and is drawn as two half arcs of width 6. Shapes of
    // unusable size, a polygon with a single point and a path that moves without drawing give
    // nothing. Scripts and event attributes do not reach the result, since just the geometry is
    // taken.
    const Case cases[] = {
        {"M4 8h16", ""},
        {"M4 8h16v8H4z", "M4 8h16v8H4z"},
        {"M4 8\n h16 v8\tH4z", "M4 8 h16 v8 H4z"},
        {"M10 10 M12 12 Z", ""},
        {R"(<svg><path d="M2 2L20 20"/><circle cx="12" cy="12" r="3"/></svg>)",
         "M2 2L20 20 M9 12a3 3 0 1 0 6 0a3 3 0 1 0 -6 0"},
        {R"(<circle r="30"/><ellipse rx="0.1" ry="3"/>)", ""},
        {R"(<rect width="18" height="10" rx="8"/>)",
         "M5 0h8a5 5 0 0 1 5 5v0a5 5 0 0 1 -5 5h-8a5 5 0 0 1 -5 -5v-0a5 5 0 0 1 5 -5z"},
        {R"(<rect x="1" y="1" width="10" height="10" rx="0.04"/>)", "M1 1h10v10h-10z"},
        {R"(<rect stroke-width="2" x="3" y="5" width="18" height="14"/>)", "M3 5h18v14h-18z"},
        {R"(<polygon points="3,3 21,3 12,21"/>)", "M3 3 L21 3 L12 21 Z"},
        {R"(<polygon points="3,3"/>)", ""},
        {R"(<path d="M1 1L20 20" onload="x"/><script>alert(1)</script>)", "M1 1L20 20"},
    };
    // The rounded rectangle shows the limit on the radius: 8 is more than half the height of 10,
    // so 5 is used. The top edge is then 18 - 2 * 5 = 8 long and the sides shrink to 0, which is
    // where v0 and v-0 come from. A radius of 0.04 is treated as none, giving a plain rectangle.
    for (const Case& c : cases)
        EXPECT_EQ(svgToIconPath(c.in), c.out) << c.in.toStdString();
    // An accepted colour is trimmed and put into upper case. A well-formed value can still be
    // refused, as the second check shows.
    EXPECT_EQ(checkAccentColor(" #2563eb "), "#2563EB");
    EXPECT_TRUE(checkAccentColor("#123456").isEmpty());
}

TEST_F(ShelfOps, IconUpdateWritesOnlyGivenFields) {
    const QString id = s->upsertCapsule({{"name", "x"}, {"iconSvg", "M1 1L5 5"}, {"accentColor", "#2563EB"}},
                                        "grp-local", "");
    // An empty argument means that the field stays as it is, not that it is cleared: the path set
    // at creation survives an update that gives only a key. The key is trimmed, and the change is
    // checked both in memory and in the manifest on disk.
    ASSERT_TRUE(s->updateCapsuleIcon(id, "", " grid ", ""));
    const CapsuleManifest r = s->capsuleById(id);
    EXPECT_EQ(r.value("iconKey").toString(), "grid");
    EXPECT_EQ(r.value("iconSvg").toString(), "M1 1L5 5");
    EXPECT_EQ(readObject("capsules/" + id + "/manifest.json").value("iconKey").toString(), "grid");
    EXPECT_FALSE(s->updateCapsuleIcon("nobody", "M1 1L5 5", "", ""));
}

TEST_F(ShelfOps, TwoStatesOfOneRevisionNumberBothStayRestorable) {
    // A cloud copy of the same revision replaces the local code after its backup; the edits and
    // pulls that follow must not write over that backup or over each other.
    const QString id = s->upsertCapsule(
        {{"id", "cap-two"}, {"name", "二"}, {"code", "mine"}, {"revision", 5}}, "grp-local", "");
    // Each pull claims revision 5 and differs from the one before only in hash and code, so the
    // hash alone tells the store that the content is another one. The result is the number of
    // capsules the merge changed.
    const auto pull = [&](const QString& code, const QString& hash) {
        return s->applyCloudShelfState(
            {{"capsules",
              QJsonArray{QJsonObject{{"id", id}, {"revision", 5}, {"contentHash", hash}, {"code", code}}}}});
    };
    ASSERT_EQ(pull("theirs", "ffffffffffffffff"), 1);
    EXPECT_EQ(readObject("capsules/cap-two/revisions/v5.json").value("code").toString(), "mine");
    // The state backed up here also came in as revision 5, but v5.json already holds the code
    // "mine". The backup has to get a number of its own.
    ASSERT_EQ(pull("third", "eeeeeeeeeeeeeeee"), 1);
    ASSERT_TRUE(s->updateCapsuleCode(id, "edited", {}, "", true));

    // Maps the code of each snapshot to its number. The files are opened by the listed number, so
    // this also proves that the name of a file agrees with the number inside it. A size of 3 means
    // that no state was lost or written over.
    QHash<QString, int> numberOf;
    for (const QVariant& row : s->listRevisions(id)) {
        const int n = row.toMap().value("revision").toInt();
        numberOf.insert(
            readObject(QStringLiteral("capsules/cap-two/revisions/v%1.json").arg(n)).value("code").toString(),
            n);
    }
    ASSERT_EQ(numberOf.size(), 3);
    EXPECT_EQ(numberOf.value("mine"), 5);
    ASSERT_TRUE(numberOf.contains("theirs"));
    ASSERT_TRUE(numberOf.contains("third"));
    // The live revision has to stay above all its backups; otherwise the next snapshot could land
    // on a number that is taken.
    const int current = s->capsuleById(id).value("revision").toInt();
    for (const auto& [code, n] : numberOf.asKeyValueRange())
        EXPECT_LT(n, current) << code.toStdString();

    // Each of them comes back exactly, and the state a rollback replaces is kept in its turn.
    for (const QString& code : {QStringLiteral("mine"), QStringLiteral("theirs"), QStringLiteral("third")}) {
        SCOPED_TRACE(code.toStdString());
        // The numbers collected before the loop stay usable because a rollback adds a snapshot and
        // leaves the earlier ones alone.
        ASSERT_TRUE(s->rollbackToRevision(id, numberOf.value(code)));
        EXPECT_EQ(s->capsuleById(id).value("code").toString(), code);
    }
    // Until the first rollback, "edited" existed only as the live state. Finding it here shows
    // that the rollback saved it before replacing it.
    QStringList kept;
    for (const QVariant& row : s->listRevisions(id))
        kept.append(readObject(QStringLiteral("capsules/cap-two/revisions/v%1.json")
                                   .arg(row.toMap().value("revision").toInt()))
                        .value("code")
                        .toString());
    for (const char* code : {"mine", "theirs", "third", "edited"})
        EXPECT_TRUE(kept.contains(code)) << code;
}

TEST_F(ShelfOps, CloudMergeIsConservative) {
    // Three local capsules, one for each way of refusing the cloud: the same revision, a higher
    // local revision and a built-in capsule.
    s->upsertCapsule({{"id", "cap-same"}, {"name", "同"}, {"code", "local"}, {"revision", 3}}, "grp-prepress",
                     "");
    s->upsertCapsule({{"id", "cap-new"}, {"name", "旧版"}, {"code", "old"}, {"revision", 5}}, "grp-prepress",
                     "");
    s->upsertCapsule({{"id", "cap-bi"}, {"name", "内置"}, {"code", "bi"}, {"sourceType", "builtin"}},
                     "grp-prepress", "");
    s->setShortcut("cap-same", "F2");
    // The hash the folder write stored is the local one.
    ShelfStore loaded(root_);
    loaded.initialize();
    const QString sameHash = loaded.capsuleById("cap-same").value("contentHash").toString();
    ASSERT_FALSE(sameHash.isEmpty());
    // Just one entry may be applied. An equal hash means no change, and an empty hash at the same
    // revision is not taken as a difference. Revision 2 is older than the local 5, and a built-in
    // capsule is not replaced even by revision 99. A deleted entry does not create a capsule, and
    // a blank id is skipped. What remains is cap-cloud.
    const QJsonObject reply{
        {"capsules",
         QJsonArray{
             QJsonObject{{"id", "cap-same"}, {"revision", 3}, {"contentHash", sameHash}, {"code", "cloud"}},
             QJsonObject{{"id", "cap-same"}, {"revision", 3}, {"contentHash", ""}, {"code", "cloud"}},
             QJsonObject{{"id", "cap-new"}, {"revision", 2}, {"code", "cloud-older"}},
             QJsonObject{{"id", "cap-bi"}, {"revision", 99}, {"code", "cloud"}},
             QJsonObject{{"id", "cap-del"}, {"deleted", true}, {"code", "x"}},
             QJsonObject{{"id", " "}, {"code", "x"}},
             QJsonObject{{"id", "cap-cloud"},
                         {"revision", 2},
                         {"code", "fresh"},
                         {"chat", QJsonArray{QJsonObject{{"role", "user"}, {"body", "云"}}}},
                         {"manifest", QJsonObject{{"originalJsx", "secret"}}}},
         }},
        {"shelfState",
         QJsonObject{{"shortcuts", QJsonObject{{"cap-same", "F9"}, {"cap-cloud", "F2"}, {"ghost", "F3"}}},
                     {"aliases", QJsonObject{{"cap-cloud", "云端别名"}, {"cap-new", ""}}},
                     {"groups", QJsonArray{}}}}};
    EXPECT_EQ(loaded.applyCloudShelfState(reply), 1);
    EXPECT_EQ(loaded.capsuleById("cap-same").value("code").toString(), "local");
    EXPECT_EQ(loaded.capsuleById("cap-new").value("code").toString(), "old");
    EXPECT_EQ(loaded.capsuleById("cap-bi").value("code").toString(), "bi");
    EXPECT_FALSE(loaded.hasCapsule("cap-del"));
    // Missing fields are filled in: the id serves as the name, and the source type gets a default.
    // An original script inside the cloud manifest is dropped. As the reply lists no groups, the
    // capsule goes into the last local one.
    const CapsuleManifest fresh = loaded.capsuleById("cap-cloud");
    EXPECT_EQ(fresh.value("name").toString(), "cap-cloud");
    EXPECT_EQ(fresh.value("sourceType").toString(), "ai-chat");
    EXPECT_FALSE(fresh.contains("originalJsx"));
    EXPECT_TRUE(loaded.groups().last().capsuleIds.contains("cap-cloud"));
    EXPECT_EQ(loaded.loadCapsuleChat("cap-cloud").size(), 1);
    // A local shortcut wins over the one from the cloud. Unlike setShortcut, the merge does not
    // take a shortcut away from its owner, and entries for capsules that do not exist are ignored.
    EXPECT_EQ(loaded.shortcuts().value("cap-same"), "F2");
    EXPECT_EQ(loaded.shortcuts().value("cap-cloud"), "F2"); // two capsules may share a cloud shortcut
    EXPECT_FALSE(loaded.shortcuts().contains("ghost"));
    EXPECT_EQ(loaded.aliases().value("cap-cloud"), "云端别名");

    // Same revision, different hash: the local state is backed up, then replaced.
    const QJsonObject newer{
        {"capsules", QJsonArray{QJsonObject{{"id", "cap-same"},
                                            {"revision", 3},
                                            {"contentHash", "ffffffffffffffff"},
                                            {"code", "cloud"},
                                            {"updatedAt", "2030-01-01T00:00:00Z"},
                                            {"manifest", QJsonObject{{"iconKey", " grid "}}}}}}};
    EXPECT_EQ(loaded.applyCloudShelfState(newer), 1);
    // The revision stays 3, as the cloud copy has that number, and the time of change is the
    // cloud's own and not the time of the merge.
    const CapsuleManifest same = loaded.capsuleById("cap-same");
    EXPECT_EQ(same.value("code").toString(), "cloud");
    EXPECT_EQ(same.value("revision").toInt(), 3);
    EXPECT_EQ(same.value("iconKey").toString(), "grid");
    EXPECT_EQ(same.value("updatedAt").toString(), "2030-01-01T00:00:00Z");
    // The backup is filed under the number the local state had, which is also the number of the
    // live revision now.
    const QJsonObject backup = readObject("capsules/cap-same/revisions/v3.json");
    EXPECT_EQ(backup.value("note").toString(), "云同步覆盖前本地备份");
    EXPECT_EQ(backup.value("code").toString(), "local");

    // What is sent is built from the merged store. Code and original script must not appear inside
    // the manifest part, each revision is at least 1, and the hash has 16 characters.
    const QJsonObject payload = buildCloudSyncPayload(loaded);
    QStringList pushed;
    for (const QJsonValue& v : payload.value("capsules").toArray()) {
        const QJsonObject e = v.toObject();
        pushed.append(e.value("id").toString());
        EXPECT_FALSE(e.value("manifest").toObject().contains("code"));
        EXPECT_FALSE(e.value("manifest").toObject().contains("originalJsx"));
        EXPECT_GE(e.value("revision").toInt(), 1);
        EXPECT_EQ(e.value("contentHash").toString().size(), 16);
    }
    EXPECT_FALSE(pushed.contains("cap-bi"));
    EXPECT_TRUE(pushed.contains("cap-new"));
    const QJsonObject state = payload.value("shelfState").toObject();
    // Built-in capsules are not sent as capsules, but their ids stay in the group lists, so the
    // make-up of a group is sent complete.
    EXPECT_TRUE(
        state.value("groups").toArray()[0].toObject().value("capsuleIds").toArray().contains("cap-bi"));
}

} // namespace
} // namespace tesk::desktop::testing
