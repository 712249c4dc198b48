// The shipped built-in catalogue on real shelf folders: the first start's seed, a second start
// that writes nothing, an older shelf brought up to date, and starts killed half way.

#include "ShelfTestSupport.h"

#include "shelf/ShelfFiles.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <csignal>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace tesk::desktop::testing {
namespace {

// The order matters: tests compare it index by index with the catalogue's entries and cut it into
// groups by position. Indexes 0 to 7 are "印前", 8 to 15 "对象", 16 to 20 "画板" and 21 to 30 "创意". A
// capsule added in the middle shifts each later cut, here and in the tests that call mid(21).
const QStringList kCatalogueIds = {
    "cap-vector-bleed",       "cap-diecut-offset",       "cap-plate-underbase",
    "cap-rich-black-fix",     "cap-cut-bridges",         "cap-dedupe-paths",
    "cap-prepress-check",     "cap-color-audit",         "cap-swap-objects",
    "cap-linear-arrange",     "cap-matrix-arrange",      "cap-batch-resize",
    "cap-quick-clone",        "cap-grid-imposition",     "cap-smart-align",
    "cap-spatial-group",      "cap-artboard-margin",     "cap-artboard-from-sel",
    "cap-artboard-arrange",   "cap-artboard-fit-export", "cap-batch-artboard-export",
    "cap-dimension-annotate", "cap-batch-text-replace",  "cap-draw-shape-frame",
    "cap-divide-path",        "cap-path-dash",           "cap-path-measure",
    "cap-doc-cleanup",        "cap-embed-images",        "cap-clip-mask-tool",
    "cap-smart-query-select"};

// Ctrl+Shift+2 belongs to the starter cap-dim-stats here, although the catalogue offers the same
// keys to cap-dimension-annotate. The starter holds them first, so the catalogue capsule is seeded
// without a shortcut.
const QHash<QString, QString> kSeededShortcuts = {
    {"cap-diecut-offset", "Ctrl+Shift+1"},      {"cap-dim-stats", "Ctrl+Shift+2"},
    {"cap-grid-imposition", "Ctrl+Shift+3"},    {"cap-prepress-check", "Ctrl+Shift+4"},
    {"cap-batch-text-replace", "Ctrl+Shift+5"}, {"cap-smart-align", "Ctrl+Shift+6"}};

// An unknown group and an empty one both give an empty list, so a caller that expects emptiness
// learns nothing about whether the group exists.
QStringList groupIds(const ShelfStore& s, const QString& groupId) {
    for (const ShelfGroup& g : s.groups())
        if (g.id == groupId) return g.capsuleIds;
    return {};
}

// The capsule ids of the seeded shelf, group by group.
QList<QStringList> seededGroups() {
    // These four are starters, and cap-diecut-offset is a catalogue id as well. It keeps the
    // starter's first place, which is why the catalogue part below takes index 0, skips index 1
    // and goes on with mid(2, 6), indexes 2 to 7. That makes 4 + 1 + 6 = 11 capsules.
    QStringList prepress{"cap-diecut-offset", "cap-spot-replace", "cap-rect-border", "cap-clean-layers"};
    prepress << kCatalogueIds[0];
    prepress << kCatalogueIds.mid(2, 6);
    // With the 11 above, the groups hold 11 + 8 + 5 + 13 + 0 = 37 ids. The 13 are three starters
    // followed by the ten catalogue ids from index 21 on.
    return {prepress, kCatalogueIds.mid(8, 8), kCatalogueIds.mid(16, 5),
            QStringList{"cap-dim-stats", "cap-scale-selected", "cap-watchdog-test"} + kCatalogueIds.mid(21),
            QStringList{}};
}

void expectSeededShelf(const ShelfStore& s) {
    // A failed ASSERT leaves only this helper, not the test that called it. It stands first
    // because the loop below indexes five groups.
    ASSERT_EQ(s.groups().size(), 5);
    const QStringList ids{"grp-prepress", "grp-object", "grp-artboard", "grp-creative", "grp-local"};
    const QStringList names{"印前", "对象", "画板", "创意", "我的本地"};
    const QList<QStringList> lists = seededGroups();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.groups()[i].id, ids[i]);
        EXPECT_EQ(s.groups()[i].name, names[i]);
        EXPECT_EQ(s.groups()[i].capsuleIds, lists[i]) << i;
    }
    // 31 catalogue entries and 7 starters share one id, cap-diecut-offset, so the shelf holds 31 +
    // 7 - 1 = 37 capsules.
    EXPECT_EQ(s.capsules().size(), 37);
    EXPECT_EQ(s.shortcuts(), kSeededShortcuts);
    EXPECT_TRUE(s.aliases().isEmpty());
}

class BuiltinShelf : public ShelfTest {
protected:
    // Each call builds a new store over the same folder, so it stands for one program start and
    // sees only what earlier stores left on disk. The catalogue has to be set before initialize(),
    // which seeds or synchronises from it.
    std::unique_ptr<ShelfStore> start(const BuiltinCatalogue& catalogue = shippedBuiltinCatalogue()) {
        auto s = std::make_unique<ShelfStore>(root_);
        s->setBuiltinCatalogue(catalogue);
        s->initialize();
        return s;
    }
    // Every file of the shelf but the free chats, with its bytes.
    QHash<QString, QByteArray> shelfFiles() const {
        QHash<QString, QByteArray> out;
        // Hidden files are included, so a leftover of that kind also shows up as a difference
        // between two snapshots.
        QDirIterator it(root_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (p.contains("/free_chats/")) continue;
            QFile f(p);
            // Paths relative to the root serve as keys, which path() turns back into full ones. A
            // file that cannot be opened is missing from the result instead of failing the test.
            if (f.open(QIODevice::ReadOnly)) out.insert(QDir(root_).relativeFilePath(p), f.readAll());
        }
        return out;
    }
};

TEST_F(BuiltinShelf, TheCatalogueHoldsThirtyOneCompleteManifests) {
    const BuiltinCatalogue cat = shippedBuiltinCatalogue();
    ASSERT_EQ(cat.entries.size(), 31);
    QStringList shortcuts;
    for (int i = 0; i < 31; ++i) {
        const BuiltinCatalogueRow& e = cat.entries[i];
        const QVariantMap& m = e.manifest;
        SCOPED_TRACE(kCatalogueIds[i].toStdString());
        EXPECT_EQ(m.value("id").toString(), kCatalogueIds[i]);
        EXPECT_EQ(m.size(), 14);
        EXPECT_EQ(e.groupName, i < 8 ? "印前" : i < 16 ? "对象" : i < 21 ? "画板" : "创意");
        EXPECT_EQ(m.value("builtinVersion").typeId(), QMetaType::LongLong);
        // The bridges' script left clipping masks alone from version 4 on, removes the
        // containers it empties from version 5 on and refuses more die lines than one run reads
        // from version 6 on; the bleed goes round selected images beside the art from version 5
        // on, round those grouped with it from version 6 on and round locked ones there from
        // version 7 on; the batch export fails when it wrote no file from version 4 on and names
        // the artboards it could not write from version 5 on; the bleed (version 8), the
        // finishing plate (version 5) and the path division (version 4) refuse a selection of
        // more paths than one run reads; those four refuse one of more anchors than one read
        // takes from bleed 9, plate 6, bridges 7 and division 5 on; the bleed's spot field is
        // labelled as a name from version 10 on, the bridges keep a spot die line's paint from
        // version 8 on, the plate draws no keyline from version 7 on and the fitted export names
        // its file after its format from version 4 on, adding the extension after the whole name
        // from version 5 on: shelves that hold an earlier one take the mended script or form at
        // their next start.
        const QString id = kCatalogueIds[i];
        EXPECT_EQ(m.value("builtinVersion").toInt(),
                  id == "cap-vector-bleed"                                       ? 10
                  : id == "cap-cut-bridges"                                      ? 8
                  : id == "cap-plate-underbase"                                  ? 7
                  : id == "cap-batch-artboard-export" || id == "cap-divide-path" ? 5
                  : id == "cap-artboard-fit-export"                              ? 5
                  : i < 3                                                        ? 4
                                                                                 : 3);
        EXPECT_EQ(m.value("hasAlt").toBool(), m.value("id") != "cap-path-measure");
        EXPECT_EQ(m.value("hasAlt").toBool(), !m.value("paramsSchema").toList().isEmpty());
        for (const char* key : {"sourceType", "executionMode", "tier"})
            EXPECT_FALSE(m.value(key).toString().isEmpty());
        EXPECT_TRUE(m.value("code").toString().contains("console.log"));
        EXPECT_TRUE(m.value("accentColor").toString().contains(QRegularExpression("^#[0-9A-F]{6}$")));
        if (!e.defaultShortcut.isEmpty()) shortcuts << m.value("id").toString() + "=" + e.defaultShortcut;
    }
    EXPECT_EQ(shortcuts,
              (QStringList{"cap-diecut-offset=Ctrl+Shift+1", "cap-prepress-check=Ctrl+Shift+4",
                           "cap-grid-imposition=Ctrl+Shift+3", "cap-smart-align=Ctrl+Shift+6",
                           "cap-dimension-annotate=Ctrl+Shift+2", "cap-batch-text-replace=Ctrl+Shift+5"}));
    // Numbers as the forms take them: integer fields stay integers, the others are doubles.
    const auto field = [&](const QString& id, const QString& key) {
        for (const BuiltinCatalogueRow& e : cat.entries)
            if (e.manifest.value("id") == id)
                for (const QVariant& f : e.manifest.value("paramsSchema").toList())
                    if (f.toMap().value("key") == key) return f.toMap();
        return QVariantMap();
    };
    struct Want {
        const char* id;
        const char* key;
        QMetaType::Type type;
        int keys;
    };
    for (const Want& w : {Want{"cap-vector-bleed", "bleedMm", QMetaType::Double, 7},
                          Want{"cap-rich-black-fix", "minK", QMetaType::Int, 7},
                          Want{"cap-cut-bridges", "bridgeCount", QMetaType::Int, 7},
                          Want{"cap-cut-bridges", "bridgeWidthMm", QMetaType::Double, 7},
                          Want{"cap-quick-clone", "count", QMetaType::Int, 7},
                          Want{"cap-batch-resize", "widthMm", QMetaType::Double, 7},
                          Want{"cap-dimension-annotate", "decimals", QMetaType::Int, 7},
                          Want{"cap-smart-query-select", "maxWidthMm", QMetaType::Int, 7},
                          Want{"cap-diecut-offset", "fitToleranceMm", QMetaType::Double, 10}}) {
        const QVariantMap f = field(w.id, w.key);
        SCOPED_TRACE(std::string(w.id) + "." + w.key);
        EXPECT_EQ(f.size(), w.keys);
        for (const char* k : {"defaultValue", "min", "max", "step"})
            EXPECT_EQ(f.value(k).typeId(), w.type) << k;
    }
    EXPECT_EQ(
        field("cap-vector-bleed", "spotColor"),
        (QVariantMap{
            {"key", "spotColor"}, {"label", "专色名(留空品红)"}, {"type", "text"}, {"defaultValue", ""}}));

    ASSERT_EQ(cat.starters.size(), 7);
    for (const BuiltinStarter& st : cat.starters) {
        EXPECT_EQ(st.manifest.size(), 13) << st.manifest.value("id").toString().toStdString();
        EXPECT_FALSE(st.manifest.contains("builtinVersion"));
    }
}

TEST_F(BuiltinShelf, AFirstStartSeedsFiveGroupsThirtySevenCapsulesAndSixShortcuts) {
    auto s = start();
    expectSeededShelf(*s);
    EXPECT_TRUE(s->takeNotices().isEmpty());
    // The starter die-cut line was replaced at once by the catalogue's, in the starter's place.
    const CapsuleManifest diecut = s->capsuleById("cap-diecut-offset");
    EXPECT_EQ(diecut.value("name").toString(), "异形专色刀线");
    EXPECT_EQ(diecut.value("paramsSchema").toList().size(), 7);
    EXPECT_EQ(diecut.value("timeoutMs").toInt(), 5000);
    EXPECT_EQ(diecut.value("builtinVersion").toInt(), 4);
    // The version is read from the file too, since the store could hold the replaced manifest in
    // memory while the starter's was still on disk.
    EXPECT_EQ(readObject("capsules/cap-diecut-offset/manifest.json").value("builtinVersion").toInt(), 4);
    const CapsuleManifest watchdog = s->capsuleById("cap-watchdog-test");
    EXPECT_EQ(watchdog.value("timeoutMs").toInt(), 800);
    EXPECT_FALSE(watchdog.contains("builtinVersion"));
    EXPECT_EQ(readObject("last_params.json"), QJsonObject());

    // What was written is what a start reads back.
    auto again = start();
    expectSeededShelf(*again);
    // The seeded shelf check covers ids, groups and shortcuts only. Equal scripts and creation
    // times show that the second start loaded the capsules and did not seed them anew.
    for (const QString& id : s->capsules().keys()) {
        EXPECT_EQ(again->capsuleById(id).value("code"), s->capsuleById(id).value("code")) << id.toStdString();
        EXPECT_EQ(again->capsuleById(id).value("createdAt"), s->capsuleById(id).value("createdAt"));
    }
}

TEST_F(BuiltinShelf, AnIndexWithoutGroupsSeedsAgainAndLeavesOldFoldersOnDisk) {
    write("capsules/cap-old/manifest.json", R"({"name": "旧胶囊"})");
    write("capsules/cap-old/entry.js", "return 1;");
    // The index is there and readable but lists no group, which counts as a first start. cap-old
    // is then on disk without any group naming it.
    writeJson("shelf.index.json", {{"schemaVersion", 1}, {"groups", QJsonArray()}});
    auto s = start();
    expectSeededShelf(*s);
    // Capsules come from the index, not from a scan of the folders, so the unlisted one stays
    // unknown to the store while its files are kept.
    EXPECT_FALSE(s->hasCapsule("cap-old"));
    EXPECT_TRUE(exists("capsules/cap-old/entry.js"));
}

TEST_F(BuiltinShelf, ASecondStartRewritesNeitherTheIndexNorACapsuleFolder) {
    // The returned store is destroyed at the end of this statement, so the snapshot below is taken
    // with no store open.
    start();
    const QHash<QString, QByteArray> before = shelfFiles();
    // Move every file back in time: a rewrite, even of the same bytes, shows as a new time.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    for (auto it = before.begin(); it != before.end(); ++it) {
        QFile f(path(it.key()));
        // The file must be open for its time to be set. ReadWrite keeps the content, whereas
        // WriteOnly alone would truncate it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    auto s = start();
    expectSeededShelf(*s);
    EXPECT_EQ(shelfFiles(), before);
    // The bytes were compared above, so this catches a rewrite with equal content. The minute of
    // slack allows for coarse file times and is far from the three days a rewrite would add.
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_LT(QFileInfo(path(it.key())).lastModified(), old.addSecs(60)) << it.key().toStdString();
}

// A catalogue as an earlier program version shipped it: every version one lower, other scripts.
BuiltinCatalogue olderCatalogue() {
    BuiltinCatalogue cat = shippedBuiltinCatalogue();
    for (BuiltinCatalogueRow& e : cat.entries) {
        // The die-cut line goes from 4 to 3, the bridges from 5 to 4, and most others from 3 to 2,
        // so each entry is behind the shipped one by the smallest step that must trigger an
        // upgrade.
        e.manifest.insert("builtinVersion", e.manifest.value("builtinVersion").toInt() - 1);
        e.manifest.insert("code", "// older script\nreturn 0;");
        e.manifest.insert("name", "旧名");
    }
    return cat;
}

TEST_F(BuiltinShelf, AnOlderShelfUpgradesAndKeepsWhatTheDesignerChose) {
    {
        auto s = start(olderCatalogue());
        const auto set = [&](const QString& id, const QVariantMap& keys) {
            CapsuleManifest m = s->capsules().value(id);
            for (auto it = keys.begin(); it != keys.end(); ++it)
                if (it.value().isNull())
                    m.remove(it.key());
                else
                    m.insert(it.key(), it.value());
            const QString group = [&] {
                for (const ShelfGroup& g : s->groups())
                    if (g.capsuleIds.contains(id)) return g.id;
                return QString();
            }();
            s->upsertCapsule(m, group, QString());
        };
        set("cap-vector-bleed", {{"runCount", 12},
                                 {"lastEngineMs", 480},
                                 {"createdAt", "2025-01-02T03:04:05Z"},
                                 {"iconSvg", "M0 0 L10 10 Z"},
                                 {"promptParamsOnClick", true}});
        s->setShortcut("cap-vector-bleed", "Ctrl+Alt+B");
        s->rememberParams("cap-vector-bleed", {{"bleedMm", 5}});
        s->renameCapsule("cap-vector-bleed", "我的出血");
        // Equal to the catalogue, sitting in another group with its shortcut cleared: untouched.
        set("cap-smart-align", {{"builtinVersion", 3}, {"name", "我的对齐"}});
        s->moveCapsule("cap-smart-align", "grp-local");
        s->setShortcut("cap-smart-align", "");
        // Newer than the catalogue: untouched.
        set("cap-plate-underbase", {{"builtinVersion", 8}, {"name", "未来版本"}});
        // A fork under a catalogue id: never touched.
        set("cap-color-audit", {{"sourceType", "custom-fork"}, {"name", "我的审计"}});
        // Without a version: counts as 1 and upgrades.
        set("cap-swap-objects", {{"builtinVersion", QVariant()}});
        // Another capsule holds the imposition's key sequence in lower case.
        s->setShortcut("cap-grid-imposition", "");
        s->setShortcut("cap-rect-border", "ctrl+shift+3");
        // A cleared shortcut comes back with the upgrade.
        s->setShortcut("cap-batch-text-replace", "");
        // A removed built-in is installed again at the end of its group.
        s->deleteCapsule("cap-quick-clone");
        // The creative group renamed: a new "创意" is made; an upgraded capsule leaves the old one.
        s->renameGroup("grp-creative", "创意旧");
        s->saveIndex();
    }
    auto s = start();
    EXPECT_TRUE(s->takeNotices().isEmpty());
    const CapsuleManifest bleed = s->capsuleById("cap-vector-bleed");
    EXPECT_EQ(bleed.value("builtinVersion").toInt(), 10);
    EXPECT_EQ(bleed.value("runCount").toInt(), 12);
    EXPECT_EQ(bleed.value("lastEngineMs").toInt(), 480);
    EXPECT_EQ(bleed.value("createdAt").toString(), "2025-01-02T03:04:05Z");
    EXPECT_EQ(bleed.value("iconSvg").toString(), "M0 0 L10 10 Z");
    EXPECT_NE(bleed.value("updatedAt").toString(), "");
    EXPECT_FALSE(bleed.contains("promptParamsOnClick"));
    EXPECT_EQ(bleed.value("name").toString(), "智能矢量出血");
    EXPECT_EQ(bleed.value("paramsSchema").toList().size(), 6);
    EXPECT_EQ(bleed.value("paramsSchema").toList().last().toMap().value("label").toString(),
              "专色名(留空品红)");
    EXPECT_EQ(bleed.value("shortcut").toString(), "Ctrl+Alt+B");
    EXPECT_EQ(bleed.value("displayName").toString(), "我的出血");
    EXPECT_EQ(bleed.value("lastParams").toMap().value("bleedMm").toInt(), 5);
    const QString catalogueBleed = shippedBuiltinCatalogue().entries[0].manifest.value("code").toString();
    EXPECT_EQ(bleed.value("code").toString(), catalogueBleed);

    EXPECT_EQ(s->capsuleById("cap-smart-align").value("name").toString(), "我的对齐");
    EXPECT_TRUE(groupIds(*s, "grp-local").contains("cap-smart-align"));
    EXPECT_FALSE(s->shortcuts().contains("cap-smart-align"));
    EXPECT_EQ(s->capsuleById("cap-plate-underbase").value("name").toString(), "未来版本");
    EXPECT_EQ(s->capsuleById("cap-color-audit").value("name").toString(), "我的审计");
    EXPECT_EQ(s->capsuleById("cap-swap-objects").value("builtinVersion").toInt(), 3);
    EXPECT_EQ(s->capsuleById("cap-grid-imposition").value("builtinVersion").toInt(), 3);
    EXPECT_FALSE(s->shortcuts().contains("cap-grid-imposition"));
    EXPECT_EQ(s->shortcuts().value("cap-rect-border"), "ctrl+shift+3");
    EXPECT_EQ(s->shortcuts().value("cap-batch-text-replace"), "Ctrl+Shift+5");
    EXPECT_EQ(groupIds(*s, "grp-object").last(), "cap-quick-clone");
    // The starters are no catalogue entries: left as they were.
    EXPECT_EQ(s->capsuleById("cap-spot-replace").value("name").toString(), "批量替换专色");

    ASSERT_EQ(s->groups().size(), 6);
    EXPECT_EQ(s->groups()[3].name, "创意旧");
    EXPECT_EQ(s->groups()[5].name, "创意");
    // Every creative built-in was upgraded, so each left the renamed group for the new one, in
    // catalogue order; the starters stay where they were.
    EXPECT_EQ(s->groups()[5].capsuleIds, kCatalogueIds.mid(21));
    EXPECT_EQ(s->groups()[3].capsuleIds,
              (QStringList{"cap-dim-stats", "cap-scale-selected", "cap-watchdog-test"}));
    // A later start finds it all up to date.
    const QHash<QString, QByteArray> files = shelfFiles();
    start();
    EXPECT_EQ(shelfFiles(), files);
}

// The catalogue read from a copy of its folder whose scripts end their lines in CR LF, as a
// checkout with Windows line ends holds them.
BuiltinCatalogue catalogueWithWindowsLineEnds(const QString& folder) {
    QDir().mkpath(folder);
    for (const QString& name : QDir(":/builtin").entryList(QDir::Files)) {
        QFile in(":/builtin/" + name);
        QFile out(folder + "/" + name);
        // Any failure gives an empty catalogue, which the caller catches by checking for 31
        // entries before it starts a shelf.
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return {};
        QByteArray bytes = in.readAll();
        // Only the scripts change; the other files are copied byte for byte.
        if (name.endsWith(".js")) bytes.replace("\n", "\r\n");
        out.write(bytes);
    }
    // Each output file was closed when its loop pass ended, so the loader reads complete files.
    return loadBuiltinCatalogue(folder);
}

TEST_F(BuiltinShelf, ScriptsWithWindowsLineEndsAreUpToDateAtTheNextStart) {
    const BuiltinCatalogue cat = catalogueWithWindowsLineEnds(dir_->filePath("builtin-crlf"));
    ASSERT_EQ(cat.entries.size(), 31);
    {
        auto s = start(cat);
        // This move and the setting below are the traces an unwanted upgrade would wipe out: it
        // would take the capsule back to "创意" and drop promptParamsOnClick.
        s->moveCapsule("cap-path-dash", "grp-local");
        ASSERT_TRUE(s->setPromptParamsOnClick("cap-vector-bleed", true));
    }
    const QHash<QString, QByteArray> before = shelfFiles();
    auto s = start(cat);
    EXPECT_EQ(groupIds(*s, "grp-local"), QStringList{"cap-path-dash"});
    EXPECT_TRUE(s->capsuleById("cap-vector-bleed").value("promptParamsOnClick").toBool());
    const QHash<QString, QByteArray> after = shelfFiles();
    // Collecting the paths makes a failure name the rewritten files. The loop walks only the later
    // snapshot, so a file that vanished is caught by the size check after it.
    QStringList rewritten;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value()) rewritten.append(it.key());
    EXPECT_EQ(rewritten, QStringList());
    EXPECT_EQ(after.size(), before.size());
}

// A folder whose script cannot be replaced: a directory stands where the file goes.
void blockScript(const QString& capsuleFolder) {
    QFile::remove(capsuleFolder + "/entry.js");
    // The inner folder keeps entry.js from being empty, so neither a rename over it nor a plain
    // removal of an empty directory can clear the way.
    QDir().mkpath(capsuleFolder + "/entry.js/held");
}

TEST_F(BuiltinShelf, AnUpgradeThatCannotBeWrittenLeavesTheCapsuleWhereTheDesignerPutIt) {
    {
        auto s = start(olderCatalogue());
        ASSERT_TRUE(s->moveCapsule("cap-path-dash", "grp-local"));
        // Both capsules leave their home groups, but only one will have its script blocked, so a
        // single start shows the failed and the successful upgrade side by side.
        ASSERT_TRUE(s->moveCapsule("cap-swap-objects", "grp-local"));
    }
    blockScript(path("capsules/cap-path-dash"));
    {
        auto s = start();
        EXPECT_FALSE(s->takeNotices().isEmpty());
        // The upgrade that could be written moved its capsule home; the other stays put.
        EXPECT_EQ(groupIds(*s, "grp-local"), QStringList{"cap-path-dash"});
        EXPECT_EQ(groupIds(*s, "grp-object").last(), "cap-swap-objects");
        // The version stays at the older catalogue's 3 - 1 = 2, so the capsule still counts as
        // behind and the upgrade remains due.
        EXPECT_EQ(s->capsuleById("cap-path-dash").value("builtinVersion").toInt(), 2);
        EXPECT_EQ(s->totalCapsuleCount(), 37);
    }
    // The index on disk lists it too.
    auto s = start();
    // The script is still blocked at this start, so the capsule must again be found where the
    // designer put it.
    EXPECT_EQ(groupIds(*s, "grp-local"), QStringList{"cap-path-dash"});
}

TEST_F(BuiltinShelf, ARenamedGroupComesBackEmptyWhenNothingNeedsIt) {
    {
        auto s = start();
        s->renameGroup("grp-creative", "我的创意");
    }
    auto s = start();
    ASSERT_EQ(s->groups().size(), 6);
    EXPECT_EQ(s->groups()[5].name, "创意");
    // The capsules are all current, and only an upgrade moves one to its catalogue group. The
    // renamed group therefore keeps its 3 starters and 10 catalogue capsules.
    EXPECT_TRUE(s->groups()[5].capsuleIds.isEmpty());
    EXPECT_EQ(s->groups()[3].capsuleIds.size(), 13);
}

// ---- Kills --------------------------------------------------------------------------------

// Starts the start-up helper on root; returns its pid once it printed "ready", or -1.
pid_t startShelf(const QString& root, const char* mode) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // The local 8-bit encoding matches the fromLocal8Bit() with which the child reads its
        // argument.
        const QByteArray arg = root.toLocal8Bit();
        ::execl(TESK_BUILTIN_SHELF_START, TESK_BUILTIN_SHELF_START, arg.constData(), mode,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char buf[16] = {};
    // Blocks until the child prints or its end of the pipe closes. The parent has closed its own
    // write end, so a child whose exec failed gives 0 bytes here instead of a wait without end.
    // Reading at most 15 of the 16 zeroed bytes keeps the buffer terminated.
    const ssize_t n = ::read(out[0], buf, sizeof buf - 1);
    ::close(out[0]);
    if (n <= 0 || QByteArray(buf).trimmed() != "ready") {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    // The child is still running, and the caller has to reap it, which killAfter() does.
    return pid;
}

// Kills the helper after a random delay; true when it was killed (not finished first).
bool killAfter(pid_t pid, int delayUs) {
    // The delay counts from "ready", so the time the process needs to load is not part of it.
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Killing a child that has already ended has no effect, and waitpid() then reports its normal
    // exit, so this is false for a start that finished in time.
    return WIFSIGNALED(status);
}

// After a full start every catalogue capsule carries the catalogue's version with its script.
void expectCurrentBuiltins(const ShelfStore& s) {
    const BuiltinCatalogue cat = shippedBuiltinCatalogue();
    for (const BuiltinCatalogueRow& e : cat.entries) {
        const QString id = e.manifest.value("id").toString();
        const CapsuleManifest m = s.capsuleById(id);
        // Version and script are checked as a pair, because a current version over an old script
        // would pass for up to date and never be upgraded again.
        EXPECT_EQ(m.value("builtinVersion").toInt(), e.manifest.value("builtinVersion").toInt())
            << id.toStdString();
        EXPECT_EQ(m.value("code").toString(), e.manifest.value("code").toString()) << id.toStdString();
        EXPECT_EQ(m.value("paramsSchema").toList().size(), e.manifest.value("paramsSchema").toList().size());
    }
}

// Adds nothing to the fixture but gives the kill tests a suite name of their own, by which a test
// filter can pick or skip them.
class BuiltinShelfKill : public BuiltinShelf {};

TEST_F(BuiltinShelfKill, AKilledFirstStartLeavesNoShelfOrAWholeOne) {
    // The fixed seed repeats the same delays in each run, though the step at which a kill lands
    // still depends on the machine.
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    int killed = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Without an index the child takes the seeding path, so each round is a first start.
        QDir(root_).removeRecursively();
        const pid_t pid = startShelf(root_, "seed");
        ASSERT_GT(pid, 0);
        killed += killAfter(pid, delayUs(random)) ? 1 : 0;
        // Either no index (the next start seeds again) or the index of the whole seeded shelf.
        if (exists("shelf.index.json")) {
            // This store only loads the index and never calls initialize(), so it shows what the
            // killed child left before the start below can complete it.
            ShelfStore peek(root_);
            peek.setBuiltinCatalogue({});
            ASSERT_TRUE(peek.loadIndex());
            expectSeededShelf(peek);
        }
        auto s = start();
        expectSeededShelf(*s);
        expectCurrentBuiltins(*s);
        // Whatever the killed start left behind must be taken in stride, without a message to the
        // user.
        EXPECT_TRUE(s->takeNotices().isEmpty());
    }
    // If each child had finished before its kill, the rounds would have tested nothing but
    // ordinary starts.
    EXPECT_GT(killed, 0);
}

TEST_F(BuiltinShelfKill, AKilledUpgradeNeverLeavesANewVersionOverAnOldScript) {
    std::mt19937 random(20261228);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    int killed = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        QDir(root_).removeRecursively();
        // Seeds a complete older shelf and closes it before the child starts, so the child has an
        // upgrade of all 31 catalogue capsules to be killed in.
        start(olderCatalogue());
        const pid_t pid = startShelf(root_, "sync");
        ASSERT_GT(pid, 0);
        killed += killAfter(pid, delayUs(random)) ? 1 : 0;
        // This start must finish what the child left undone. That works only if a capsule's new
        // version never reaches the disk ahead of its script; otherwise the capsule would be
        // skipped here with the old script.
        auto s = start();
        EXPECT_EQ(s->capsules().size(), 37);
        EXPECT_EQ(s->shortcuts(), kSeededShortcuts);
        expectCurrentBuiltins(*s);
        EXPECT_TRUE(s->takeNotices().isEmpty());
    }
    EXPECT_GT(killed, 0);
}

} // namespace
} // namespace tesk::desktop::testing
