// The account part on its own: when coming back to the program refreshes the wallet, and the
// guards of the referral and copy operations, with a clock the test sets and a shell that
// records the pages it was asked to open.

#include "cloud/AccountFront.h"
#include "CloudTestSupport.h"

#include <QSignalSpy>

#include <vector>

namespace tesk::desktop::testing {
namespace {

// Checks when returning to the program refreshes the wallet, and which messages the referral and
// copy operations give when something is missing. The fixture builds a real CloudAccountClient and
// an AccountFront around a clock that tests move by hand and a shell that opens nothing. Tests
// call make first, signed in or out, then act on the account and read its timestamps, signals and
// collected toasts. Scheduled timers never fire here, so whatever a test observes comes from its
// direct calls.
class SetClock final : public ControllerClock {
public:
    void singleShot(const QString&, int, bool, QObject*, std::function<void()>) override {}
    void repeating(const QString&, int, QObject*, std::function<void()>) override {}
    qint64 nowMs() const override { return now; }
    qint64 now = 0;
};

class PageShell final : public DesktopShell {
public:
    // The process and file dialog calls answer as if refused or cancelled; openUrl reports success
    // after noting the page.
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }
    void revealFile(const QString&) override {}
    bool openUrl(const QUrl& url) override {
        opened << url.toString();
        return true;
    }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList opened;
};

struct Toast {
    QString text;
    bool isError;
};

class AccountFrontTest : public CloudClientTest {
protected:
    // The session file has to be written before the client is built; the wallet test then finds
    // the client logged in without any login step.
    void make(bool signedIn) {
        if (signedIn)
            writeSessionFile(R"({"refreshToken": "rt-7f3a9c", "userId": "u-1", "displayName": "设计师"})");
        cloud_ = std::make_unique<CloudAccountClient>();
        AccountFront::Hooks hooks;
        hooks.toast = [this](const QString& text, bool isError) { toasts_.push_back({text, isError}); };
        account_ = std::make_unique<AccountFront>(*cloud_, clock_, shell_, std::move(hooks));
    }
    void TearDown() override {
        // The account goes first because it was built on a reference to the client, and the base
        // class cleans up after both are gone.
        account_.reset();
        cloud_.reset();
        CloudClientTest::TearDown();
    }

    // Shared with the account, so setting now here changes the time it reads on its next call.
    std::shared_ptr<SetClock> clock_ = std::make_shared<SetClock>();
    std::shared_ptr<PageShell> shell_ = std::make_shared<PageShell>();
    std::unique_ptr<CloudAccountClient> cloud_;
    std::unique_ptr<AccountFront> account_;
    std::vector<Toast> toasts_;
};

// The steps run in order on one account, and each expectation builds on the state left by the
// previous step.
TEST_F(AccountFrontTest, ComingBackFromThePricingPageRefreshesTheWalletAtMostEveryFourSeconds) {
    make(true);
    ASSERT_TRUE(cloud_->isLoggedIn());
    const qint64 t0 = 1'750'000'000'000;
    clock_->now = t0;
    account_->openPricingPage();
    ASSERT_EQ(account_->pricingPageOpenedAtMs(), t0);

    struct Step {
        qint64 at;
        Qt::ApplicationState state;
        qint64 refreshedAt; // lastActivationRefreshAtMs after the step
        qint64 visit;       // pricingPageOpenedAtMs after the step
        const char* why;
    };
    // Nine minutes after the visit, inside the ten-minute limit. The fourth step comes 120 seconds
    // after this refresh, so the four-second pause cannot explain its result; the expired visit
    // does, and it resets to 0.
    const qint64 r = t0 + 9 * 60000;
    const Step steps[] = {
        {r, Qt::ApplicationActive, r, t0, "within ten minutes of the visit"},
        {r + 2000, Qt::ApplicationActive, r, t0, "four seconds have not passed"},
        {r + 4000, Qt::ApplicationInactive, r, t0, "only an activation counts"},
        {t0 + 11 * 60000, Qt::ApplicationActive, r, 0, "ten minutes later the visit is forgotten"},
        {t0 + 12 * 60000, Qt::ApplicationActive, r, 0, "and no later activation refreshes"},
    };
    for (const Step& step : steps) {
        clock_->now = step.at;
        account_->onApplicationStateChanged(step.state);
        EXPECT_EQ(account_->lastActivationRefreshAtMs(), step.refreshedAt) << step.why;
        EXPECT_EQ(account_->pricingPageOpenedAtMs(), step.visit) << step.why;
    }
}

// The activation comes 60 seconds after the visit, well within ten minutes, so being signed out is
// the one thing that holds the refresh back. The visit stays recorded.
TEST_F(AccountFrontTest, SignedOutActivationKeepsTheVisit) {
    make(false);
    clock_->now = 1000;
    account_->openPricingPage();
    clock_->now = 61000;
    account_->onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(account_->pricingPageOpenedAtMs(), 1000);
    EXPECT_EQ(account_->lastActivationRefreshAtMs(), 0);
}

// Covers two guards in turn: signed out, a usable code leads to an error toast and one login
// request; signed in, a code of blanks counts as no code.
TEST_F(AccountFrontTest, BindingAsksForTheLoginThenForACode) {
    make(false);
    QSignalSpy login(account_.get(), &AccountFront::requestOpenLoginModal);
    QSignalSpy binding(account_.get(), &AccountFront::referralBindingChanged);
    account_->bindInviteCode(QStringLiteral("ab12"));
    ASSERT_EQ(toasts_.size(), 1u);
    EXPECT_EQ(toasts_[0].text, QStringLiteral("请先微信扫码登录岚舟账号"));
    EXPECT_TRUE(toasts_[0].isError);
    EXPECT_EQ(login.size(), 1);

    // Rebuilt in teardown order, with the toasts cleared so that the next count starts from zero.
    account_.reset();
    cloud_.reset();
    toasts_.clear();
    make(true);
    QSignalSpy binding2(account_.get(), &AccountFront::referralBindingChanged);
    account_->bindInviteCode(QStringLiteral("   "));
    ASSERT_EQ(toasts_.size(), 1u);
    EXPECT_EQ(toasts_[0].text, QStringLiteral("请先输入好友的邀请码"));
    EXPECT_FALSE(account_->referralBinding());
    // The first spy keeps its count after its account is gone, so the sum covers both halves.
    EXPECT_EQ(binding.size() + binding2.size(), 0) << "nothing was sent";
}

TEST_F(AccountFrontTest, CopyingWhatIsNotLoadedYetSaysSo) {
    make(true);
    account_->copyInviteCode();
    account_->copyInviteLink();
    account_->copyText(QString());
    // Three calls give two toasts, in call order: the invite code and the link each report that
    // they are still loading, and the empty text adds none.
    ASSERT_EQ(toasts_.size(), 2u) << "an empty text is not copied, silently";
    EXPECT_EQ(toasts_[0].text, QStringLiteral("邀请码加载中，请点击刷新后重试"));
    EXPECT_EQ(toasts_[1].text, QStringLiteral("邀请链接加载中，请点击刷新后重试"));
    EXPECT_TRUE(toasts_[0].isError && toasts_[1].isError);
}

} // namespace
} // namespace tesk::desktop::testing
