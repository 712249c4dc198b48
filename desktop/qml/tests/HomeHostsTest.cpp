// The home tab's installed Adobe software on a stand-in Windows machine: a missing, an
// outdated and a current plug-in, a Photoshop and an install without a package; the install and
// uninstall buttons copying real files, the update button of section 0, and the status box while
// an elevated copy waits and after it was declined.

#include "ControllerTestSupport.h"
#include "DeployTestSupport.h"
#include "HomeTestSupport.h"
#include "MainWindowDriver.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace tesk::desktop::testing {
namespace {

// Runs a real controller and main window against a made-up Windows tree and checks both what the
// host cards show and which file ends up on disk. SetUp() lays the packages and their checksum
// list in a temporary working folder, a test then adds its hosts to fx_, and open() comes after
// that, so the window starts with everything in place. From there the tests press buttons and poll
// for the outcome. A card is looked up again after a deployment instead of keeping the earlier
// pointer.
const QString kAi = QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator 2025");

class HomeHostsTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The working folder belongs to the whole process; TearDown() puts it back so that later
        // tests do not run from this one's.
        savedCurrent_ = QDir::currentPath();
        // The packages as a build lays them: found under dist/win-x64 of the working folder.
        const QString dist = tempPath("run/dist/win-x64");
        // This also creates run, the parent, which has to exist before it can become the working
        // folder.
        QDir().mkpath(dist);
        QDir::setCurrent(tempPath("run"));
        // The version is given only in these bytes, not in the file name or the list, and the
        // window later shows it as v1.2.0.
        plugin_ = pluginBytes("1.2.0");
        QByteArray list;
        // The only package is for Illustrator 2025, which leaves the 2019 install of a later test
        // without one.
        for (const char* name : {"TeskHostBridge-ai2025.aip"}) {
            writeFile(dist + "/" + name, plugin_);
            // One line per package: the hash in hex, two spaces, the file name. It is taken from
            // the same bytes as the file, so the two agree.
            list +=
                QCryptographicHash::hash(plugin_, QCryptographicHash::Sha256).toHex() + "  " + name + "\n";
        }
        writeFile(dist + "/TeskHostBridge-packages.sha256", list);
    }
    void TearDown() override {
        // Null when a test stopped before open() made the window. Otherwise any warning collected
        // during the test fails it, and must be read before the window goes.
        if (ui_) {
            EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
        }
        // The window was built on a reference to the controller, so it goes first.
        ui_.reset();
        controller_.reset();
        QDir::setCurrent(savedCurrent_);
        ControllerTest::TearDown();
    }
    bool open() {
        controller_ = makeController();
        // Connected before the window is loaded, so that toasts raised during the load are
        // recorded too. Empty texts are skipped, and a cleared toast adds no entry.
        QObject::connect(controller_.get(), &TeskController::toastChanged, [this] {
            if (!controller_->lastToast().isEmpty()) toasts_ << controller_->lastToast();
        });
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        if (!ui_->load()) return false;
        // True means the home tab is open and its rescan button visible, so the tests can go
        // straight to the cards.
        return ui_->click(QStringLiteral("tabBtn3")) && ui_->waitShown(QStringLiteral("rescanBtn"));
    }
    // A click on an item of the hosts card, scrolled into view first.
    bool press(QQuickItem* item) const { return scrollIntoView(*ui_, item) && ui_->click(item); }
    // The card of the install with that name, or nullptr.
    QQuickItem* card(const QString& name) const {
        // Matched by the name in the model, so tests do not depend on the order of the cards.
        for (int i = 0; i < ui_->shownCount("hostCard"); ++i) {
            QQuickItem* c = ui_->shownItem("hostCard", i);
            if (c->property("modelData").toMap().value("name").toString() == name) return c;
        }
        return nullptr;
    }
    // Hidden items are passed over, so nullptr means that the card does not offer the item at the
    // moment, even if it exists. The card itself must not be null.
    static QQuickItem* inCard(QQuickItem* card, const char* name) {
        for (QQuickItem* item : card->findChildren<QQuickItem*>(QString::fromLatin1(name)))
            if (MainWindowDriver::shown(item)) return item;
        return nullptr;
    }
    // Needs a card whose status label is shown, as the result of inCard() is used directly.
    static QString pill(QQuickItem* card) { return inCard(card, "stLbl")->property("text").toString(); }
    TeskController& c() { return *controller_; }
    // makeDir() turns the Windows path into the one on disk. It is called on fx_ from a const
    // method, which is why fx_ is mutable.
    QString target() const { return fx_.makeDir(kAi + "/Plug-ins") + "/TeskHostBridge.aip"; }

    mutable WindowsRootFixture fx_;
    QString savedCurrent_;
    QByteArray plugin_;
    QStringList toasts_; // every toast, oldest first (the window clears each after a while)
    // Declared before ui_ so that it is destroyed after it, the same order as in TearDown().
    std::unique_ptr<TeskController> controller_;
    std::unique_ptr<MainWindowDriver> ui_;
};

// A package is ready but no host was added, so there is neither a card nor anything to update.
TEST_F(HomeHostsTest, NothingDetectedShowsTheEmptyText) {
    ASSERT_TRUE(open());
    EXPECT_TRUE(ui_->shown("noHostsLbl"));
    EXPECT_EQ(ui_->shownCount("hostCard"), 0);
    EXPECT_FALSE(ui_->shown("deployStatusBox"));
    EXPECT_FALSE(ui_->shown("homeAdapterUpdateBtn"));
}

TEST_F(HomeHostsTest, InstallAndUninstallCopyTheRealFile) {
    // Three installs for three cases: one with a package, a Photoshop, and an Illustrator that the
    // checksum list does not cover.
    fx_.makeIllustrator(kAi);
    fx_.makeDir("C:/Program Files/Adobe/Adobe Photoshop 2025/Plug-ins");
    fx_.makeIllustrator("C:/Program Files/Adobe/Adobe Illustrator 2019");
    ASSERT_TRUE(open());
    EXPECT_FALSE(ui_->shown("noHostsLbl"));

    QQuickItem* ai = card("Adobe Illustrator 2025");
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(pill(ai), QString::fromUtf8("待安装底座"));
    QQuickItem* deploy = inCard(ai, "deployAipBtn");
    ASSERT_NE(deploy, nullptr);
    EXPECT_EQ(deploy->property("text").toString(), QString::fromUtf8("一键安装 v1.2.0"));
    EXPECT_TRUE(deploy->isEnabled());
    // Nothing is installed yet, so there is nothing to remove.
    EXPECT_EQ(inCard(ai, "uninstallAipBtn"), nullptr);

    QQuickItem* ps = card("Adobe Photoshop 2025");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(inCard(ps, "deployAipBtn"), nullptr) << "no action row for Photoshop";
    EXPECT_NE(inCard(ps, "hostPathLbl"), nullptr);

    // An install whose package was not built: the button stays disabled and says why.
    QQuickItem* old = card("Adobe Illustrator 2019");
    ASSERT_NE(old, nullptr);
    QQuickItem* oldDeploy = inCard(old, "deployAipBtn");
    ASSERT_NE(oldDeploy, nullptr);
    EXPECT_FALSE(oldDeploy->isEnabled());
    // Its tooltip shows on hover though the button is disabled.
    QQuickItem* tipArea = inCard(old, "deployAipTipArea");
    ASSERT_NE(tipArea, nullptr);
    ASSERT_TRUE(scrollIntoView(*ui_, tipArea));
    ASSERT_TRUE(ui_->hover(tipArea));
    QObject* tip = nullptr;
    // The attached tooltip is a child object of the area and is recognised by its class name,
    // since it has no object name to search for.
    for (QObject* child : tipArea->children())
        if (QString::fromLatin1(child->metaObject()->className()).contains("ToolTipAttached")) tip = child;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(),
              QString::fromUtf8("尚未构建该版本底座，请先运行 scripts/build-aip"));
    // Polled, because the tooltip may appear with a delay after the pointer arrives.
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return tip->property("visible").toBool(); }));
    ASSERT_TRUE(scrollIntoView(*ui_, ai));
    ui_->screenshot("home-hosts");

    ASSERT_TRUE(press(deploy));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return QFileInfo::exists(target()); }))
        << toasts_.join(" | ").toStdString();
    EXPECT_EQ(readAll(target()), plugin_);
    // The card is fetched anew on each round and may be missing for a moment while the list is
    // refreshed. The local c hides the fixture's c() inside the lambda.
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        QQuickItem* c = card("Adobe Illustrator 2025");
        return c && pill(c) == QString::fromUtf8("已是最新 v1.2.0");
    }));
    // The pointer from before the deployment may belong to a card that has been replaced.
    ai = card("Adobe Illustrator 2025");
    EXPECT_EQ(inCard(ai, "deployAipBtn")->property("text").toString(), QString::fromUtf8("重新部署"));
    EXPECT_EQ(ui_->property("deployStatusLbl", "text").toString(),
              QString::fromUtf8("已成功部署底座 v1.2.0 到 Adobe Illustrator 2025，请启动/重启软件生效"));
    EXPECT_EQ(ui_->item("deployStatusBox")->property("color").value<QColor>(), QColor("#F0FDF4"));
    ui_->screenshot("home-hosts-installed");

    ASSERT_TRUE(press(inCard(ai, "uninstallAipBtn")));
    // The file going away and the card changing are separate events, so each gets its own wait.
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !QFileInfo::exists(target()); }));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        QQuickItem* c = card("Adobe Illustrator 2025");
        return c && pill(c) == QString::fromUtf8("待安装底座");
    }));
    EXPECT_EQ(c().lastToast(), QString::fromUtf8("已从 Adobe Illustrator 2025 卸载 TeskHostBridge.aip"));
}

// An outdated plug-in shows only its name and the bold "待更新"; the button of section 0
// updates it.
TEST_F(HomeHostsTest, AnOutdatedPlugInIsUpdatedFromTheTopButton) {
    fx_.makeIllustrator(kAi);
    // Same file name as the current plug-in, so only the version inside its bytes, 1.1.0 against
    // 1.2.0, makes it outdated.
    fx_.makeFile(kAi + "/Plug-ins/TeskHostBridge.aip", pluginBytes("1.1.0"));
    ASSERT_TRUE(open());
    QQuickItem* ai = card("Adobe Illustrator 2025");
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(pill(ai), QString::fromUtf8("待更新"));
    EXPECT_TRUE(inCard(ai, "stLbl")->property("font").value<QFont>().bold());
    // The card offers neither path nor install button in this state; the update goes through the
    // button at the top.
    EXPECT_EQ(inCard(ai, "hostPathLbl"), nullptr);
    EXPECT_EQ(inCard(ai, "deployAipBtn"), nullptr);
    EXPECT_TRUE(ui_->shown("homeAdapterUpdateBtn"));
    EXPECT_EQ(ui_->property("homeAdapterUpdateHosts", "text").toString(),
              QString::fromUtf8("将更新 Adobe Illustrator 2025"));
    ASSERT_TRUE(scrollIntoView(*ui_, ai));
    ui_->screenshot("home-hosts-outdated");

    ASSERT_TRUE(press(ui_->item("homeAdapterUpdateBtn")));
    // The old file is there from the start, so its existence would prove nothing; the wait
    // compares the content.
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return readAll(target()) == plugin_; }))
        << toasts_.join(" | ").toStdString();
    // With the only outdated host updated, the button has no reason to stay.
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !ui_->shown("homeAdapterUpdateBtn"); }));
    EXPECT_EQ(pill(card("Adobe Illustrator 2025")), QString::fromUtf8("已是最新 v1.2.0"));
}

// A protected plug-ins folder needs the elevated copy: while it waits every button reads
// "部署中..." in the accent box; declined, the box turns to the error colours.
TEST_F(HomeHostsTest, TheStatusBoxShowsTheElevatedWaitAndItsRefusal) {
    fx_.makeIllustrator(kAi);
    fx_.protect(kAi);
    // The answers are used in order: the first press is declined, the second is left hanging. The
    // hanging one holds the deployment open, so the waiting state can be checked without racing
    // against its end.
    fx_.scriptPrompt({QStringLiteral("decline"), QStringLiteral("hang")});
    ASSERT_TRUE(open());
    ASSERT_TRUE(press(inCard(card("Adobe Illustrator 2025"), "deployAipBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c().adapterDeployIsError(); }));
    EXPECT_EQ(ui_->property("deployStatusLbl", "text").toString(),
              QString::fromUtf8("已取消管理员授权，底座未更新"));
    EXPECT_EQ(ui_->item("deployStatusBox")->property("color").value<QColor>(), QColor("#FEF2F2"));
    EXPECT_EQ(ui_->property("deployStatusIcon", "name").toString(), "alert");
    ui_->screenshot("home-hosts-error");

    // The refusal is not final: the same button starts another attempt.
    ASSERT_TRUE(press(inCard(card("Adobe Illustrator 2025"), "deployAipBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c().adapterDeploying(); }));
    // Looked up after the deployment began, so text and state are those of the card as it is now.
    QQuickItem* deploy = inCard(card("Adobe Illustrator 2025"), "deployAipBtn");
    EXPECT_EQ(deploy->property("text").toString(), QString::fromUtf8("部署中..."));
    EXPECT_FALSE(deploy->isEnabled());
    // The error colour of the first attempt has given way to the accent, so an old refusal does
    // not show during a new try.
    EXPECT_EQ(ui_->item("deployStatusBox")->property("color").value<QColor>(), QColor("#EFF5FF"));
    EXPECT_EQ(ui_->property("deployStatusIcon", "name").toString(), "sparkles");
    ui_->screenshot("home-hosts-deploying");
}

} // namespace
} // namespace tesk::desktop::testing
