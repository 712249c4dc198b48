// The script import dialog in the real window beside the real controller: opened from the
// shelf's "导入JSX", driven by mouse and keys as a designer uses it. Without a cloud: pasting
// and its delayed local check, picked files (readable or not), the refusal without a login, and
// the scan page over a folder and a pool the test writes. With the demo tesk-cloud: the sample
// converted, stored into the shelf and announced by capsuleSaved.

#include "AgentE2eFixture.h"
#include "ShelfViewTestSupport.h"
#include "WindowFixture.h"
#include "controller/HostLink.h"
#include "platform/tests/PlatformTestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace tesk::desktop::testing {
namespace {

QVariantMap jsMap(const QVariant& v) {
    return v.value<QJSValue>().toVariant().toMap();
}
QVariantMap manifestOnDisk(TeskController& c, const QString& id) {
    QFile f(c.shelfRootPath() + "/capsules/" + id + "/manifest.json");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object().toVariantMap();
}

// What every test of the dialog needs of the window: opening it from the shelf and reading it.
template <typename Base> class JsxDialogDriving : public Base {
protected:
    virtual MainWindowDriver& ui() = 0;
    // The shelf tab, then its import button: the dialog opened by the designer's clicks.
    bool openDialog() {
        if (!ui().click(QStringLiteral("tabBtn2"))) return false;
        if (!ui().click(QStringLiteral("importJsxBtn"))) return false;
        return ui().waitShown(QStringLiteral("jsxDemoBtn")) != nullptr;
    }
    QObject* dialog() { return ui().object(QStringLiteral("jsxImportDialog")); }
    bool dialogOpen() { return dialog() != nullptr && dialog()->property("opened").toBool(); }
    QVariantMap precheck() { return jsMap(dialog()->property("precheck")); }
    QVariantMap aiResult() { return jsMap(dialog()->property("aiResult")); }
    QString source() { return ui().property(QStringLiteral("jsxInput"), "text").toString(); }
    QString name() { return ui().property(QStringLiteral("nameField"), "text").toString(); }
    bool timerRunning() { return ui().property(QStringLiteral("precheckTimer"), "running").toBool(); }
    bool primaryUsable() { return ui().property(QStringLiteral("jsxPrimaryBtn"), "usable").toBool(); }
    QString shownText(const QString& objectName) { return ui().property(objectName, "text").toString(); }
};

class JsxImportTest : public JsxDialogDriving<WindowTest> {
protected:
    MainWindowDriver& ui() override { return *ui_; }
    void writeTree(const QString& root, const QMap<QString, QByteArray>& files) {
        for (auto it = files.begin(); it != files.end(); ++it) {
            const QString path = root + "/" + it.key();
            QDir().mkpath(QFileInfo(path).absolutePath());
            writeFile(path, it.value());
        }
    }
};

const QByteArray kSimple = "var s = app.activeDocument.selection; // 选中对象\n";

TEST_F(JsxImportTest, TheSampleIsCheckedAtOnceAndTheSourceAfterAPauseInTyping) {
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxDemoBtn")));
    EXPECT_EQ(precheck().value("tier").toString(), "B");
    EXPECT_TRUE(precheck().value("eligible").toBool());
    EXPECT_FALSE(precheck().value("paramsSchema").toList().isEmpty());
    EXPECT_EQ(name(), "智能外扩刀线(JSX转)");
    EXPECT_TRUE(source().startsWith("#target illustrator\n"));
    EXPECT_TRUE(primaryUsable());
    ui_->screenshot("import-single");

    // A new source typed by the designer: nothing before 11 characters, then one check after
    // the pause; the name the dialog filled in stays (the field is not blank).
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxInput")));
    ui_->key(Qt::Key_A, Qt::ControlModifier);
    ui_->key(Qt::Key_Delete);
    EXPECT_TRUE(precheck().isEmpty()) << "cleared at once";
    ui_->type("alert(1);");
    EXPECT_FALSE(timerRunning()) << "ten characters or fewer are not checked";
    ui_->type(" @JSXBIN@");
    EXPECT_TRUE(timerRunning());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !precheck().isEmpty(); }));
    EXPECT_FALSE(precheck().value("eligible").toBool());
    EXPECT_TRUE(ui_->waitShown(QStringLiteral("jsxBlockedBanner")));
    EXPECT_FALSE(primaryUsable());
    EXPECT_EQ(precheck().value("fileName").toString(), "外扩刀线_ScriptUI示例.jsx") << "kept from the sample";
    ui_->screenshot("import-blocked");

    // Closed and reopened: everything as it was.
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !dialogOpen(); }));
    ASSERT_TRUE(ui_->click(QStringLiteral("importJsxBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxBlockedBanner")));
    EXPECT_EQ(source(), "alert(1); @JSXBIN@");
    EXPECT_EQ(name(), "智能外扩刀线(JSX转)");
}

// A 3,000-line script pasted into an empty name: checked once after the pause, its name from
// the file loaded before, which goes with the new text into the check.
TEST_F(JsxImportTest, APastedLongScriptIsCheckedOnceAfterThePauseAndNamedAfterTheLastFile) {
    writeTree(tempPath("s"), {{"旧脚本.jsx", kSimple}});
    ASSERT_TRUE(openDialog());
    shell_->dialogAnswer = tempPath("s/旧脚本.jsx");
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPickFileBtn")));
    ASSERT_TRUE(ui_->click(QStringLiteral("nameField")));
    ui_->key(Qt::Key_A, Qt::ControlModifier);
    ui_->key(Qt::Key_Delete);
    EXPECT_TRUE(name().isEmpty());

    QString script;
    for (int i = 0; i < 3000; ++i)
        script += QStringLiteral("var item%1 = app.activeDocument.selection[0];\n").arg(i);
    QGuiApplication::clipboard()->setText(script);
    // The pause is the test's to end: each key into a text this long is laid out again, and on a
    // loaded machine two keys can lie further apart than the pause, which would check the text
    // between them.
    QObject* pause = ui_->object(QStringLiteral("precheckTimer"));
    ASSERT_NE(pause, nullptr);
    const int pauseMs = pause->property("interval").toInt();
    pause->setProperty("interval", 3600 * 1000);
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxInput")));
    ui_->key(Qt::Key_A, Qt::ControlModifier);
    ui_->key(Qt::Key_V, Qt::ControlModifier);
    ui_->type("//");
    ASSERT_EQ(source(), script + "//");
    // The file's analysis stands until the pause is over, then the check of the last text.
    EXPECT_EQ(precheck().value("originalJsx").toString(), QString::fromUtf8(kSimple));
    ASSERT_TRUE(timerRunning());
    // A running timer given its interval again starts that interval over: the pause ends now.
    pause->setProperty("interval", pauseMs);
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return precheck().value("originalJsx").toString() == script + "//"; }));
    EXPECT_EQ(precheck().value("fileName").toString(), "旧脚本.jsx");
    EXPECT_EQ(name(), "旧脚本");
    EXPECT_FALSE(timerRunning());
}

TEST_F(JsxImportTest, PickedFilesFillTheSourceOrSayTheyCannotBeOpened) {
    const QString file = tempPath("scripts/出血工具.jsx");
    writeTree(tempPath("scripts"), {{"出血工具.jsx", kSimple}});
    ASSERT_TRUE(openDialog());
    shell_->dialogAnswer = file;
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPickFileBtn")));
    ASSERT_FALSE(shell_->dialogs.empty());
    EXPECT_EQ(shell_->dialogs.back().caption, "选择已有 .jsx 脚本文件");
    EXPECT_EQ(shell_->dialogs.back().filter, "Illustrator JSX (*.jsx *.js);;All files (*)");
    EXPECT_EQ(source(), QString::fromUtf8(kSimple));
    EXPECT_EQ(name(), "出血工具");
    EXPECT_EQ(dialog()->property("sourceFileName").toString(), "出血工具.jsx");
    EXPECT_TRUE(precheck().value("eligible").toBool());
    EXPECT_FALSE(timerRunning()) << "the file's analysis is the check";

    const QString missing = tempPath("scripts/不存在.jsx");
    shell_->dialogAnswer = missing;
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPickFileBtn")));
    EXPECT_TRUE(source().isEmpty());
    EXPECT_TRUE(name().isEmpty());
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxBlockedBanner")));
    EXPECT_EQ(shownText(QStringLiteral("jsxBlockedText")), "无法打开文件：" + missing);
    EXPECT_FALSE(primaryUsable());

    // A cancelled picker changes nothing.
    shell_->dialogAnswer.clear();
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPickFileBtn")));
    EXPECT_EQ(shownText(QStringLiteral("jsxBlockedText")), "无法打开文件：" + missing);
}

TEST_F(JsxImportTest, ConvertingWithoutALoginShowsTheErrorAndAsksForTheLogin) {
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxDemoBtn")));
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPrimaryBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxErrorBanner")));
    EXPECT_EQ(shownText(QStringLiteral("jsxErrorText")), "请先微信扫码登录岚舟账号后再使用 AI 深度语义重构");
    EXPECT_TRUE(ui_->shown(QStringLiteral("jsxRetryBtn")));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] {
        QObject* login = ui_->object(QStringLiteral("wechatLoginPopup"));
        return login != nullptr && login->property("opened").toBool();
    }));
    EXPECT_TRUE(precheck().value("eligible").toBool()) << "the check is kept";
}

TEST_F(JsxImportTest, AFolderScanCountsTiersFiltersAndImportsARow) {
    const QString root = tempPath("legacy");
    writeTree(root, {{"a/出血.jsx", kSimple},
                     {"a/b/刀线.js", kSimple},
                     {"加密.jsx", "@JSXBIN@ES@2.0@MyBbyBn0AEJAnAEjzBjBBf"},
                     {"说明.txt", "not a script"}});
    const tesk::testing::PermissionChecksEnforced checks;
    QFile unreadable(root + "/锁定.jsx");
    ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
    unreadable.write(kSimple);
    unreadable.close();
    unreadable.setPermissions({});

    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxModeTab1")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxScanFolderBtn")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("jsxScanSummary")));
    shell_->dialogAnswer = root;
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxScanFolderBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxScanSummary")));
    const QVariantMap scan = jsMap(dialog()->property("scanResult"));
    EXPECT_EQ(scan.value("sourceType").toString(), "folder");
    const int total = scan.value("total").toInt();
    const int eligible = scan.value("eligibleCount").toInt();
    EXPECT_GE(total, 3);
    EXPECT_EQ(eligible, 2);
    EXPECT_EQ(shownText(QStringLiteral("jsxScanTotals")),
              QStringLiteral("共扫描 %1 个 · 可转 %2 个").arg(total).arg(eligible));
    EXPECT_FALSE(ui_->shown(QStringLiteral("jsxBatchBtn"))) << "a folder has no batch import";
    EXPECT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->shownCount(QStringLiteral("jsxPoolRow")) == 2; }));

    // Every script listed once "仅看可转" is off, the refused ones without an import button.
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxOnlyEligible")));
    EXPECT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->shownCount(QStringLiteral("jsxPoolRow")) == total; }));
    EXPECT_EQ(ui_->shownCount(QStringLiteral("jsxRowImportBtn")), 2);
    ui_->screenshot("import-scan");

    // The filter, typed, across name and tier label.
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPoolSearch")));
    ui_->type("刀线");
    EXPECT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->shownCount(QStringLiteral("jsxPoolRow")) == 1; }));

    // A row import from a dialog opened from the toolbar lands in the suggested group.
    const int before = c().shelfTotalCount();
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxRowImportBtn")));
    EXPECT_EQ(c().shelfTotalCount(), before + 1);
    EXPECT_TRUE(dialogOpen()) << "a row import keeps the dialog open";
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxRowImportBtn")));
    EXPECT_EQ(c().shelfTotalCount(), before + 2) << "imported twice, stored twice";
}

TEST_F(JsxImportTest, APoolListsAtMost120AndTheBatchImportClosesTheDialog) {
    QJsonArray pool;
    for (int i = 0; i < 300; ++i)
        pool.append(QJsonObject{{"name", QStringLiteral("出血 %1").arg(i)},
                                {"code", "app.activeDocument.selection;"},
                                {"classify", "印前"}});
    const QString path = tempPath("scripts_pool.json");
    writeFile(path, QJsonDocument(pool).toJson());
    writeFile(tempPath("notes.txt"), "plain");

    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxModeTab1")));
    shell_->dialogAnswer = path;
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPickPoolBtn")));
    EXPECT_EQ(shell_->dialogs.back().filter, "JSON 脚本库 (*.json);;All files (*)");
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxBatchBtn")));
    QObject* list = ui_->object(QStringLiteral("jsxPoolList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 120);
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPoolSearch")));
    ui_->type("299");
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return list->property("count").toInt() == 1; }))
        << "the filter comes before the cut";

    const int before = c().shelfTotalCount();
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxBatchBtn")));
    EXPECT_EQ(c().shelfTotalCount(), before + 8);
    EXPECT_EQ(c().lastToast(), "已批量转换 8 个高兼容胶囊存入离线胶囊库");
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !dialogOpen(); }));

    // Reopened: the scan and its filter are still there; a text file picked through "All files"
    // fails the scan, and nothing is shown.
    ASSERT_TRUE(ui_->click(QStringLiteral("importJsxBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxScanSummary")));
    EXPECT_EQ(ui_->property(QStringLiteral("jsxPoolSearch"), "text").toString(), "299");
    shell_->dialogAnswer = tempPath("notes.txt");
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPickPoolBtn")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("jsxScanSummary")));
    EXPECT_EQ(list->property("count").toInt(), 0);
}

// Names and categories of a pool are shown as written: markup in them is text, not formatting
// (nor a picture fetched from where the markup points).
TEST_F(JsxImportTest, APoolsNamesAndCategoriesAreShownAsWritten) {
    const QString path = tempPath("scripts_pool.json");
    writeFile(path, QJsonDocument(QJsonArray{QJsonObject{{"name", "出血<br>外扩"},
                                                         {"code", "app.activeDocument.selection;"},
                                                         {"classify", "印前<br>包装"}}})
                        .toJson());
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxModeTab1")));
    shell_->dialogAnswer = path;
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPickPoolBtn")));
    ASSERT_NE(ui_->waitShown(QStringLiteral("jsxPoolRowName")), nullptr);
    EXPECT_EQ(shownText(QStringLiteral("jsxPoolRowName")), "出血<br>外扩");
    for (const char* row : {"jsxPoolRowName", "jsxPoolRowDetail"}) {
        QObject* text = ui_->object(QString::fromLatin1(row));
        ASSERT_NE(text, nullptr) << row;
        EXPECT_EQ(text->property("lineCount").toInt(), 1) << row << " shows the markup as text";
    }
}

int groupCount(TeskController& c, const QString& groupId) {
    for (const QVariant& g : c.shelfGroups())
        if (g.toMap().value("id").toString() == groupId) return g.toMap().value("count").toInt();
    return -1;
}
QString groupIdNamed(TeskController& c, const QString& name) {
    for (const QVariant& g : c.shelfGroups())
        if (g.toMap().value("name").toString() == name) return g.toMap().value("id").toString();
    return {};
}

// Opened from a group's menu the dialog preselects that group and its row imports land there;
// opened from the toolbar it preselects "我的本地".
TEST_F(JsxImportTest, OpeningForAGroupPreselectsItAndRowImportsLandThere) {
    ASSERT_FALSE(
        c().saveTranspiledCapsule({}, "占位", "return 1;", {}, {}, {{"suggestedGroup", "刀模"}}).isEmpty());
    const QString target = groupIdNamed(c(), "刀模");
    ASSERT_FALSE(target.isEmpty());
    writeTree(tempPath("one"), {{"出血.jsx", kSimple}});
    ASSERT_TRUE(openDialog());
    const QVariantList groups = c().shelfGroups();
    auto indexOf = [&](const QString& id) {
        for (int i = 0; i < groups.size(); ++i)
            if (groups[i].toMap().value("id").toString() == id) return i;
        return -1;
    };
    const int local = indexOf(groupIdNamed(c(), "我的本地"));
    ASSERT_GE(local, 0);
    EXPECT_EQ(ui_->property(QStringLiteral("groupCombo"), "currentIndex").toInt(), local);

    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !dialogOpen(); }));
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog(), "openForGroup", Q_ARG(QVariant, QVariant(target))));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("groupCombo")));
    EXPECT_EQ(ui_->property(QStringLiteral("groupCombo"), "currentIndex").toInt(), indexOf(target));

    ASSERT_TRUE(ui_->click(QStringLiteral("jsxModeTab1")));
    shell_->dialogAnswer = tempPath("one");
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxScanFolderBtn")));
    const int before = groupCount(c(), target);
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxRowImportBtn")));
    EXPECT_EQ(groupCount(c(), target), before + 1);
}

// A group named after a pool's category (outside text) is listed in the group box as written:
// markup in it is text, neither formatting nor a picture fetched from where it points.
TEST_F(JsxImportTest, TheGroupListShowsGroupNamesAsWritten) {
    const QString marked = QStringLiteral("刀模<br>外扩");
    ASSERT_FALSE(
        c().saveTranspiledCapsule({}, "占位", "return 1;", {}, {}, {{"suggestedGroup", marked}}).isEmpty());
    ASSERT_FALSE(groupIdNamed(c(), marked).isEmpty());
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(ui_->click(QStringLiteral("groupCombo")));
    QObject* popup = ui_->property(QStringLiteral("groupCombo"), "popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return popup->property("opened").toBool(); }));
    QList<QQuickItem*> shownTexts;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->inherits("QQuickText") && item->property("text").toString() == marked)
            shownTexts.append(item);
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    QQuickItem* content = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        shownTexts.clear();
        collect(content);
        return !shownTexts.isEmpty();
    }));
    for (QQuickItem* text : shownTexts)
        EXPECT_EQ(text->property("lineCount").toInt(), 1) << "the name's markup is shown as text";

    // Chosen from the list, it is the group the store goes to.
    const QVariantList groups = c().shelfGroups();
    int index = -1;
    for (int i = 0; i < groups.size(); ++i)
        if (groups[i].toMap().value("name").toString() == marked) index = i;
    ASSERT_TRUE(ui_->click(shownTexts.first()));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return !popup->property("opened").toBool(); }));
    EXPECT_EQ(ui_->property(QStringLiteral("groupCombo"), "currentIndex").toInt(), index);
}

TEST_F(JsxImportTest, TheQuickPoolButtonFollowsThePoolPathWhenTheDialogIsMade) {
    QJsonArray pool{QJsonObject{{"name", "出血"}, {"code", "app.activeDocument.selection;"}}};
    const QString path = tempPath("scripts_pool.json");
    writeFile(path, QJsonDocument(pool).toJson());
    const QByteArray saved = qgetenv("TESK_LEGACY_POOL_PATH");
    qputenv("TESK_LEGACY_POOL_PATH", path.toUtf8());
    const bool opened = openDialog();
    // Gone later: the button stays, and a click then scans nothing.
    qunsetenv("TESK_LEGACY_POOL_PATH");
    ASSERT_TRUE(opened);
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxModeTab1")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxQuickPoolBtn")));
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxQuickPoolBtn")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("jsxScanSummary")));
    qputenv("TESK_LEGACY_POOL_PATH", path.toUtf8());
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxQuickPoolBtn")));
    EXPECT_TRUE(ui_->waitShown(QStringLiteral("jsxScanSummary")));
    EXPECT_EQ(shownText(QStringLiteral("jsxScanTotals")), "共扫描 1 个 · 可转 1 个");
    if (saved.isNull())
        qunsetenv("TESK_LEGACY_POOL_PATH");
    else
        qputenv("TESK_LEGACY_POOL_PATH", saved);
}

TEST_F(JsxImportTest, WithoutAPoolPathTheQuickButtonStaysHiddenAndABadPoolShowsNothing) {
    const QByteArray saved = qgetenv("TESK_LEGACY_POOL_PATH");
    qunsetenv("TESK_LEGACY_POOL_PATH");
    const bool opened = openDialog();
    if (!saved.isNull()) qputenv("TESK_LEGACY_POOL_PATH", saved);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxModeTab1")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxPickPoolBtn")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("jsxQuickPoolBtn")));
    writeFile(tempPath("object.json"), "{\"scripts\": []}");
    shell_->dialogAnswer = tempPath("object.json");
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPickPoolBtn")));
    EXPECT_FALSE(jsMap(dialog()->property("scanResult")).value("ok").toBool());
    EXPECT_FALSE(ui_->shown(QStringLiteral("jsxScanSummary")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("jsxPoolSearch")));
}

// With the demo model of tesk-cloud and a login: the whole road of the sample.
class JsxImportCloudTest : public JsxDialogDriving<OpenedWindowTest<AgentE2eTest>> {
protected:
    MainWindowDriver& ui() override { return *ui_; }
};

TEST_F(JsxImportCloudTest, TheSampleIsConvertedByTheDemoModelAndStoredIntoTheShelf) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(openDialog());
    QSignalSpy saved(dialog(), SIGNAL(capsuleSaved(QString, QString)));
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxDemoBtn")));
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPrimaryBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxConvertedCard"), 60000))
        << controller().lastToast().toStdString();
    EXPECT_TRUE(aiResult().value("aiTranspiled").toBool());
    EXPECT_TRUE(shownText(QStringLiteral("jsxStatusPill")).startsWith("AI 转换完成"));
    EXPECT_EQ(shownText(QStringLiteral("jsxPrimaryLabel")), "存入离线胶囊库");
    EXPECT_TRUE(ui_->shown(QStringLiteral("jsxReconvertBtn")));
    ui_->screenshot("import-converted");

    const QString aiName = aiResult().value("suggestedName").toString();
    EXPECT_EQ(name(), aiName);
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPrimaryBtn")));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_FALSE(dialogOpen());
    const QString groupId = saved.first().at(0).toString();
    const QString id = saved.first().at(1).toString();
    ASSERT_FALSE(id.isEmpty());
    bool inGroup = false;
    for (const QVariant& g : controller().shelfGroups())
        inGroup = inGroup || g.toMap().value("id").toString() == groupId;
    EXPECT_TRUE(inGroup) << "the preselected group: " << groupId.toStdString();
    const QVariantMap m = manifestOnDisk(controller(), id);
    EXPECT_EQ(m.value("sourceType").toString(), "jsx-transpiled");
    // The name the sample filled in gave way to the model's suggestion.
    EXPECT_EQ(m.value("name").toString(), aiName);
    QFile original(controller().shelfRootPath() + "/capsules/" + id + "/original.jsx");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(original.readAll()).startsWith("#target illustrator\n"));

    // Reopened: the same result, and storing again stores a second capsule.
    ASSERT_TRUE(ui_->click(QStringLiteral("importJsxBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxConvertedCard")));
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPrimaryBtn")));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_NE(saved.at(1).at(1).toString(), id);
}

// A script whose dialog asks only for a name, converted by a scan into a capsule that scales the
// selection: the factor its script reads is in the capsule's form beside the dialog's field, and
// the value typed there is the one Illustrator applies; the dialog's field shows no code. When
// the dialog's field is labelled like the factor itself, the factor's field takes a key of its own.
TEST_F(JsxImportCloudTest, AScannedCapsulesFormOffersTheValueItsScriptReads) {
    struct Case {
        const char* file;
        const char* label;  // the old dialog's label, and the key of its field
        const char* factor; // the key of the factor's field
    };
    const Case cases[] = {{"放大选中.jsx", "Title", "factor"}, {"放大倍率.jsx", "factor", "factor_2"}};
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openWindow());
    const auto shelved = [&] {
        QStringList ids;
        for (const ShelfGroup& g : controller().shelf()->groups())
            ids += g.capsuleIds;
        return ids;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString root = tempPath(QStringLiteral("legacy-%1").arg(QString::fromUtf8(c.label)));
        writeFile(root + "/" + QString::fromUtf8(c.file),
                  QByteArray("// resize the selected artwork\n"
                             "var w = new Window('dialog', 'Resize');\n"
                             "w.add('statictext', undefined, '") +
                      c.label +
                      ":');\n"
                      "var t = w.add('edittext', undefined, defaults.title);\n"
                      "w.show();\n");
        // Opened again, the dialog stays on the scan page it was left on.
        ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn2")));
        ASSERT_TRUE(ui_->click(QStringLiteral("importJsxBtn")));
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return dialogOpen(); }));
        ASSERT_TRUE(ui_->click(QStringLiteral("jsxModeTab1")));
        shell_->dialogAnswer = root;
        ASSERT_TRUE(ui_->click(QStringLiteral("jsxScanFolderBtn")));
        ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxScanSummary")));
        const QStringList before = shelved();
        ASSERT_TRUE(ui_->click(QStringLiteral("jsxRowImportBtn")));
        QString id;
        for (const QString& s : shelved())
            if (!before.contains(s)) id = s;
        ASSERT_FALSE(id.isEmpty()) << controller().lastToast().toStdString();
        ui_->key(Qt::Key_Escape);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !dialogOpen(); }));

        const double width = selectionBounds().value("widthMm").toDouble();
        ASSERT_GT(width, 0.0);
        QMetaObject::invokeMethod(shelfView(*ui_), "openParamDialogFor",
                                  Q_ARG(QVariant, liveCapsule(*ui_, id)));
        ASSERT_TRUE(ui_->waitShown(QStringLiteral("runWithParamBtn")));
        // The dialog's own field starts empty of the old script's code: its initial text was a
        // variable whose value only that script knew.
        const QString own = QStringLiteral("paramField_%1").arg(QString::fromUtf8(c.label));
        const QString factor = QStringLiteral("paramField_%1").arg(QString::fromUtf8(c.factor));
        EXPECT_TRUE(ui_->shown(own));
        EXPECT_EQ(ui_->property(own, "text").toString(), QStringLiteral("默认"));
        ASSERT_TRUE(ui_->shown(factor));
        ASSERT_TRUE(ui_->click(factor));
        ui_->key(Qt::Key_A, Qt::ControlModifier);
        ui_->type(QStringLiteral("2"));
        ASSERT_TRUE(ui_->click(QStringLiteral("runWithParamBtn")));
        ASSERT_TRUE(waitUntil([&] { return controller().hostLink()->idle() && !controller().busy(); }));
        EXPECT_NEAR(selectionBounds().value("widthMm").toDouble(), width * 2, 0.01)
            << controller().lastToast().toStdString();
        ASSERT_TRUE(
            MainWindowDriver::waitFor([&] { return !ui_->shown(QStringLiteral("runWithParamBtn")); }));
    }
}

// The model's answers, chosen by the name the designer typed (it goes into the request).
QJsonObject transpileFor(const char* name, const QJsonObject& reply) {
    return rule(QJsonObject{{"endpoint", "transpile"}, {"user", QString::fromUtf8(name)}}, reply);
}
QJsonObject portedReply(const QJsonObject& more = {}) {
    QJsonObject o{{"status", "transpiled"},
                  {"code", "const sel = doc.getSelectionItems();\nreturn sel.length;"},
                  {"summary", "外扩刀线"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        o.insert(it.key(), it.value());
    return QJsonObject{{"json", o}};
}

class JsxImportScriptedTest : public JsxImportCloudTest {
protected:
    // The sample under a name the designer types, converted with the primary button.
    void convertAs(const QString& name) {
        ASSERT_TRUE(ui_->click(QStringLiteral("jsxDemoBtn")));
        ASSERT_TRUE(ui_->click(QStringLiteral("nameField")));
        ui_->key(Qt::Key_A, Qt::ControlModifier);
        ui_->type(name);
        ASSERT_TRUE(ui_->click(QStringLiteral("jsxPrimaryBtn")));
    }
    bool waitIdle() {
        return MainWindowDriver::waitFor([&] { return !controller().aiTranspiling(); }, 60000);
    }
};

TEST_F(JsxImportScriptedTest, EachOutcomeOfTheModelHasItsCard) {
    ASSERT_TRUE(startCloud(modelScript(
        {transpileFor("部分",
                      portedReply({{"status", "partial"}, {"missingApis", QJsonArray{"app.doScript"}}})),
         transpileFor("拒绝",
                      QJsonObject{{"json", QJsonObject{{"status", "unsupported"},
                                                       {"summary", "需要外部库"},
                                                       {"missingApis", QJsonArray{"File<br>execute"}}}}}),
         transpileFor("失败", QJsonObject{{"fault", QJsonObject{{"kind", "error"},
                                                                {"code", "AI_UPSTREAM_ERROR"},
                                                                {"message", "上游超时"}}}}),
         transpileFor("慢", QJsonObject{{"json", portedReply({{"suggestedName", "慢慢转好"}}).value("json")},
                                        {"delayMs", 1500}})})));
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(openDialog());

    convertAs("部分");
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxConvertedCard"), 60000))
        << controller().lastToast().toStdString();
    EXPECT_TRUE(shownText(QStringLiteral("jsxStatusPill")).startsWith("AI 部分转换"));
    EXPECT_EQ(name(), "部分") << "a typed name survives the result";
    EXPECT_EQ(ui_->shownCount(QStringLiteral("jsxApiChip")), 1);

    convertAs("拒绝");
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxUnsupportedCard"), 60000));
    EXPECT_EQ(shownText(QStringLiteral("jsxUnsupportedText")), "需要外部库");
    EXPECT_FALSE(ui_->shown(QStringLiteral("jsxConvertedCard")));
    EXPECT_TRUE(ui_->shown(QStringLiteral("jsxReconvertBtn")));
    EXPECT_EQ(ui_->shownCount(QStringLiteral("jsxApiChip")), 1);
    int chipTexts = 0;
    for (QObject* chip : ui_->objects(QStringLiteral("jsxApiChip"))) {
        if (!chip->property("visible").toBool()) continue;
        for (QObject* text : chip->children()) {
            if (!text->property("lineCount").isValid()) continue;
            ++chipTexts;
            EXPECT_EQ(text->property("lineCount").toInt(), 1) << "the model's markup shown as text";
        }
    }
    EXPECT_EQ(chipTexts, 1);

    convertAs("失败");
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxErrorBanner"), 60000));
    EXPECT_EQ(shownText(QStringLiteral("jsxErrorText")), "上游超时");
    EXPECT_FALSE(ui_->shown(QStringLiteral("jsxUnsupportedCard"))) << "a failure clears the last result";
    ui_->screenshot("import-error");
    const auto before = cloud_->recordedRequests("/ai/transpile").size();
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxRetryBtn")));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxErrorBanner")));
    EXPECT_GT(cloud_->recordedRequests("/ai/transpile").size(), before) << "重试 asked again";

    // Closed while converting: the answer, paid for, is there when the dialog opens again.
    // Reopened before it arrives: applied as it comes.
    convertAs("慢");
    ASSERT_TRUE(controller().aiTranspiling());
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxProgressBanner")));
    EXPECT_EQ(shownText(QStringLiteral("jsxPrimaryLabel")), "AI 转换中...");
    EXPECT_FALSE(primaryUsable());
    ui_->key(Qt::Key_Escape);
    EXPECT_TRUE(dialogOpen()) << "Escape is refused while converting";
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxCloseBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !dialogOpen(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(aiResult().value("generatedCode").toString().isEmpty());
    EXPECT_TRUE(dialog()->property("aiError").toString().isEmpty());
    ASSERT_TRUE(ui_->click(QStringLiteral("importJsxBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxConvertedCard")));
    EXPECT_EQ(shownText(QStringLiteral("jsxPrimaryLabel")), "存入离线胶囊库");
    EXPECT_EQ(name(), "慢") << "typed by the designer";
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxReconvertBtn")));
    ASSERT_TRUE(controller().aiTranspiling());
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxCancelBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !dialogOpen(); }));
    ASSERT_TRUE(ui_->click(QStringLiteral("importJsxBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxConvertedCard"), 60000));
    EXPECT_EQ(name(), "慢") << "typed by the designer";
}

// A picked script with a no-break space and a line separator in its strings is converted and
// kept as the file holds it, not as the editor draws it, with the lines typed after it.
TEST_F(JsxImportScriptedTest, APickedScriptIsConvertedAndKeptWithEveryCharacter) {
    ASSERT_TRUE(startCloud(modelScript({transpileFor("原样", portedReply())})));
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(openDialog());
    QSignalSpy saved(dialog(), SIGNAL(capsuleSaved(QString, QString)));
    const QByteArray script =
        QStringLiteral("var t = \"a\u00a0b\"; // 不换行\n"
                       "var u = 'c\u2028d';\nalert(app.activeDocument.selection.length);\n")
            .toUtf8();
    QDir().mkpath(tempPath("scripts"));
    writeFile(tempPath("scripts/原样.jsx"), script);
    shell_->dialogAnswer = tempPath("scripts/原样.jsx");
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPickFileBtn")));
    ASSERT_EQ(name(), "原样");
    // A line of the designer's own after it, broken with Shift+Enter as with Enter.
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxInput")));
    ui_->key(Qt::Key_End, Qt::ControlModifier);
    ui_->type(QStringLiteral("// 尾"));
    ui_->key(Qt::Key_Return, Qt::ShiftModifier);
    ui_->type(QStringLiteral("alert(2);"));
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPrimaryBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxConvertedCard"), 60000))
        << controller().lastToast().toStdString();
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPrimaryBtn")));
    ASSERT_EQ(saved.size(), 1);
    QFile original(controller().shelfRootPath() + "/capsules/" + saved.first().at(1).toString() +
                   "/original.jsx");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), script + QStringLiteral("// 尾\nalert(2);").toUtf8());
}

// The source edited while its conversion runs: the result that comes is the sent text's, and the
// card says so until the text shown is converted again.
TEST_F(JsxImportScriptedTest, AResultForATextEditedMeanwhileSaysItIsTheEarlierTexts) {
    ASSERT_TRUE(startCloud(modelScript(
        {transpileFor("改动", QJsonObject{{"json", portedReply().value("json")}, {"delayMs", 1500}})})));
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(openDialog());
    QSignalSpy saved(dialog(), SIGNAL(capsuleSaved(QString, QString)));
    convertAs("改动");
    ASSERT_TRUE(controller().aiTranspiling());
    const QString sent = source();
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxInput")));
    ui_->key(Qt::Key_End, Qt::ControlModifier);
    ui_->type(QStringLiteral("// 改过"));
    ASSERT_TRUE(controller().aiTranspiling()) << "the edit came after the result";
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxConvertedCard"), 60000));
    const QString edited = source();
    ASSERT_EQ(edited, sent + "// 改过");
    EXPECT_TRUE(ui_->shown(QStringLiteral("jsxEarlierTextNote")));
    EXPECT_EQ(
        shownText(QStringLiteral("jsxEarlierTextNote")),
        "这是修改前脚本的转换结果，存入时保存的也是修改前的脚本；要包含刚才的修改，请点击「重新转换」。");
    ui_->screenshot("import-earlier-text");

    ASSERT_TRUE(ui_->click(QStringLiteral("jsxReconvertBtn")));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("jsxConvertedCard")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("jsxEarlierTextNote")));
    ASSERT_TRUE(ui_->click(QStringLiteral("jsxPrimaryBtn")));
    ASSERT_EQ(saved.size(), 1);
    QFile original(controller().shelfRootPath() + "/capsules/" + saved.first().at(1).toString() +
                   "/original.jsx");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(original.readAll()), edited);
}

} // namespace
} // namespace tesk::desktop::testing
