// The usage statistics popup in the real window beside the real controller and tesk-cloud: it
// fetches on every opening, sums the chosen range of the daily series the service reports, and
// lists the ledger the service keeps, after spend made by real model calls; its figures are
// formatted as the designer reads them.

#include "AgentE2eFixture.h"
#include "HomeTestSupport.h"
#include "OnboardingTestSupport.h"
#include "WindowFixture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace tesk::desktop::testing {
namespace {

class UsageStatsTest : public OpenedWindowTest<AgentE2eTest> {
protected:
    bool openPopup(int days) {
        QObject* p = ui_->dialog(QStringLiteral("usageStatsPopup"));
        if (!p) return false;
        p->setProperty("rangeDays", days);
        QMetaObject::invokeMethod(p, "open");
        return MainWindowDriver::waitFor([&] { return p->property("opened").toBool(); });
    }
    QString text(const char* name) const {
        return ui_->property(QString::fromLatin1(name), "text").toString();
    }
    // What the popup should show for the newest n days of the controller's series.
    std::tuple<qint64, qint64, qint64> sums(int n) {
        const QVariantList all = controller().dailyUsage();
        qint64 cost = 0, reqs = 0, toks = 0;
        for (qsizetype i = std::max<qsizetype>(0, all.size() - n); i < all.size(); ++i) {
            const QVariantMap r = all[i].toMap();
            cost += std::max<qint64>(0, r.value(QStringLiteral("costMilliYuan")).toLongLong());
            reqs += std::max<qint64>(0, r.value(QStringLiteral("requestCount")).toLongLong());
            toks += std::max<qint64>(0, r.value(QStringLiteral("totalTokens")).toLongLong());
        }
        return {cost, reqs, toks};
    }
    QString call(const char* fn, const QVariant& arg) {
        return callQml(*ui_, QStringLiteral("usageStatsPopup"), fn, {arg}).toString();
    }
};

TEST_F(UsageStatsTest, RangesTotalsAndTheLedgerFollowTheServiceAfterRealSpend) {
    ASSERT_TRUE(startCloud(modelScript({rule(match(0), answer(QStringLiteral("好的，已记录。")))})));
    TeskController& c = controller();
    ASSERT_TRUE(runPrompt(QStringLiteral("统计一下当前画板")));
    ASSERT_TRUE(runPrompt(QStringLiteral("再统计一次")));
    ASSERT_TRUE(openWindow());

    // Opened as the home tab opens it: its chart switched to 30 days, then "消费明细".
    QSignalSpy loading(&c, &TeskController::usageLoadingChanged);
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn3")));
    ASSERT_NE(ui_->waitShown(QStringLiteral("usageDetailBtn")), nullptr);
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("dayToggleBtn"), 1)));
    ASSERT_EQ(ui_->root()->property("homeUsageDays").toInt(), 30);
    ASSERT_TRUE(scrollIntoView(*ui_, ui_->item(QStringLiteral("usageDetailBtn"))));
    ASSERT_TRUE(ui_->click(QStringLiteral("usageDetailBtn")));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->property("usageStatsPopup", "opened").toBool(); }));
    ASSERT_GE(loading.size(), 1) << "every opening fetches";
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c.usageLoading(); }));
    ASSERT_EQ(c.dailyUsage().size(), 30);
    const auto [cost30, reqs30, toks30] = sums(30);
    ASSERT_GE(reqs30, 2) << "the two paid calls";
    EXPECT_EQ(text("rangeCaption"), QStringLiteral("近 30 天合计"));
    EXPECT_EQ(text("rangeTotalFigure"), call("formatYuan", cost30));
    EXPECT_EQ(text("rangeCountsLine"),
              QStringLiteral("%1 次 · %2 tok").arg(reqs30).arg(call("formatTokensShort", toks30)));
    EXPECT_EQ(ui_->property(QStringLiteral("usageStatsChart"), "days").toInt(), 30);
    EXPECT_EQ(text("todayFigure"), c.todaySpendText());
    EXPECT_EQ(text("yesterdayFigure"), c.yesterdaySpendText());
    EXPECT_NE(c.todaySpendText(), QStringLiteral("¥0.00")) << "today's spend";
    EXPECT_EQ(text("ledgerBalance"), QStringLiteral("余额 ") + c.balanceText());

    // Ranges change from the data held, without a fetch.
    const int fetches = loading.size();
    for (int days : {7, 14}) {
        SCOPED_TRACE(days);
        ASSERT_TRUE(ui_->click(QStringLiteral("rangeSeg%1").arg(days)));
        EXPECT_EQ(text("rangeCaption"), QStringLiteral("近 %1 天合计").arg(days));
        EXPECT_EQ(text("rangeTotalFigure"), call("formatYuan", std::get<0>(sums(days))));
        EXPECT_EQ(ui_->property(QStringLiteral("usageStatsChart"), "days").toInt(), days);
    }
    EXPECT_EQ(loading.size(), fetches);

    // The ledger: one row per entry the service reported, newest first, debits as debits.
    const QVariantList ledger = c.recentLedger();
    ASSERT_GE(ledger.size(), 2);
    EXPECT_FALSE(ui_->shown(QStringLiteral("ledgerEmpty")));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->objects(QStringLiteral("ledgerAmount")).size() >= 2; }));
    const QVariantMap newest = ledger[0].toMap();
    QString firstAmount;
    for (QObject* o : ui_->objects(QStringLiteral("ledgerAmount"))) {
        firstAmount = o->property("text").toString();
        break;
    }
    EXPECT_EQ(firstAmount, call("formatSignedYuan", newest.value(QStringLiteral("deltaMilliYuan"))));
    EXPECT_TRUE(firstAmount.startsWith(QLatin1Char('-'))) << firstAmount.toStdString();
    ui_->screenshot(QStringLiteral("usage-stats"));

    // The refresh button fetches again and reads "刷新中" meanwhile.
    ASSERT_TRUE(ui_->click(QStringLiteral("refreshBtn")));
    EXPECT_GT(loading.size(), fetches);
    if (c.usageLoading()) {
        EXPECT_EQ(text("refreshLabel"), QStringLiteral("刷新中"));
    }
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !c.usageLoading(); }));
    EXPECT_EQ(text("refreshLabel"), QStringLiteral("刷新"));

    // Closing keeps the range; a window of 350 × 540 gives a popup of 330 × 476.
    ui_->key(Qt::Key_Escape);
    ui_->window()->resize(350, 540);
    ASSERT_TRUE(openPopup(14));
    QObject* popup = ui_->object(QStringLiteral("usageStatsPopup"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        return popup->property("width").toReal() == 330 && popup->property("height").toReal() == 476;
    })) << popup->property("width").toReal()
        << "×" << popup->property("height").toReal();
}

// The popup's text forms of money, tokens and times, a table of the cases a designer meets.
TEST_F(UsageStatsTest, FiguresAreFormattedAsTheDesignerReadsThem) {
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(openPopup(14));
    EXPECT_TRUE(ui_->shown(QStringLiteral("ledgerEmpty"))) << "signed out: nothing held";
    EXPECT_EQ(text("rangeTotalFigure"), QStringLiteral("¥0.00"));
    EXPECT_EQ(text("rangeCountsLine"), QStringLiteral("0 次 · 0 tok"));
    struct Case {
        const char* fn;
        QVariant in;
        const char* out;
    };
    const Case cases[] = {
        {"formatYuan", 0, "¥0.00"},
        {"formatYuan", 7, "¥0.007"},
        {"formatYuan", 1230, "¥1.23"},
        {"formatYuan", 123456, "¥123.46"},
        {"formatYuan", -40, "¥0.00"},
        {"formatYuan", QVariant(), "¥0.00"},
        {"formatSignedYuan", 0, "+¥0.00"},
        {"formatSignedYuan", -5, "-¥0.005"},
        {"formatSignedYuan", 1234, "+¥1.234"},
        {"formatSignedYuan", -1234, "-¥1.234"},
        {"formatSignedYuan", -1230, "-¥1.23"},
        {"formatSignedYuan", 50000, "+¥50.00"},
        {"formatTokensShort", 999, "999"},
        {"formatTokensShort", 1250, "1.3k"},
        {"formatTokensShort", 45600, "45.6k"},
        {"formatTokensShort", 999950, "1000.0k"},
        {"formatTokensShort", 1000000, "1.00M"},
        {"formatTokensShort", 1234567, "1.23M"},
        {"formatLedgerTime", QString(), ""},
        {"formatLedgerTime", QStringLiteral("2024-05-06T07:08:09"), "05-06 07:08"},
        {"formatLedgerTime", QStringLiteral("20x4-05-06T07:08:09Z"), "05-06 07:08"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(call(k.fn, k.in), QString::fromUtf8(k.out)) << k.fn << " " << k.in.toString().toStdString();
}

} // namespace
} // namespace tesk::desktop::testing
