// The daily spend chart in a real window: its number formats and scale through its own
// functions, the visible window of days, and hover and click driven by the mouse.

#include <QDate>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "MainWindowDriver.h"
#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

// Puts a UsageBarChart into a 360 by 260 window and checks it in two ways: its QML functions are
// called directly with tables of inputs, and its properties are set and the drawn items read back.
// Each test starts with load(), because chart() and ui_ look items up in the window it creates.
// series() builds records that end today, so the last column stands for today in the strip and on
// the axis. The hover and click test is one sequence: its steps build on the selection and pointer
// position left by earlier ones.
class HomeChartTest : public ViewTest {
protected:
    bool load(bool compact = false) {
        // The compact text is spliced in after "compact: ", so the true case sets barAreaHeight as
        // well, while the false case leaves the component's own height. The chart covers x 10 to
        // 350, which leaves a strip of window at the right where the pointer is off the chart.
        const QByteArray qml =
            "import QtQuick\nimport QtQuick.Controls\nimport TeskDesktop\n"
            "ApplicationWindow { width: 360; height: 260; visible: true; color: \"#FFFFFF\"\n"
            "UsageBarChart { objectName: \"chart\"; x: 10; y: 20; width: 340; compact: " +
            QByteArray(compact ? "true; barAreaHeight: 74" : "false") + " } }\n";
        return ui_->loadQml(qml);
    }
    QQuickItem* chart() const { return ui_->item(QStringLiteral("chart")); }
    // The number of arguments must match the QML function, so null ones at the end are left out:
    // formatBarTag gets one, formatYuan two, dayAxisText three. Only the first argument can be
    // passed as null on its own. 0, false and an empty map are not null and do get through.
    QVariant call(const char* fn, QVariant a, QVariant b = {}, QVariant c = {}) const {
        QVariant out;
        if (!c.isNull())
            QMetaObject::invokeMethod(chart(), fn, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, a),
                                      Q_ARG(QVariant, b), Q_ARG(QVariant, c));
        else if (!b.isNull())
            QMetaObject::invokeMethod(chart(), fn, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, a),
                                      Q_ARG(QVariant, b));
        else
            QMetaObject::invokeMethod(chart(), fn, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, a));
        return out;
    }
    // One record per day up to today, oldest first, with the given costs.
    static QVariantList series(const QList<int>& costs) {
        QVariantList out;
        // Read once per call, so all records count back from the same day.
        const QDate today = QDate::currentDate();
        for (int i = 0; i < costs.size(); ++i) {
            // With 7 costs, index 0 gives 0 - 7 + 1 = -6 days and index 6 gives 0, which is today.
            const QDate day = today.addDays(i - int(costs.size()) + 1);
            // A day with a cost gets the same 3 requests and 12345 tokens whatever the amount, so
            // the figures in the strip differ between such days only in the money.
            out.append(QVariantMap{{"date", day.toString("yyyy-MM-dd")},
                                   {"label", day.toString("MM/dd")},
                                   {"costMilliYuan", costs[i]},
                                   {"requestCount", costs[i] > 0 ? 3 : 0},
                                   {"totalTokens", costs[i] > 0 ? 12345 : 0}});
        }
        return out;
    }
    QString stripDate() const { return ui_->property("usageInspectDate", "text").toString(); }
    QString stripFigures() const { return ui_->property("usageInspectFigures", "text").toString(); }
};

TEST_F(HomeChartTest, NumberFormatsFollowTheTables) {
    ASSERT_TRUE(load());
    // loose is the text with a second argument of false, exact with true, and tag the text above a
    // bar. Two decimals are the rule for loose, but 5 keeps its third so that it does not read as
    // zero. Halves follow the binary value of the amount: 0.015 is stored slightly below and gives
    // 0.01, while 0.125 is stored exactly and goes up to 0.13. Zero and negative amounts give no
    // tag.
    const struct {
        int milli;
        const char *loose, *exact, *tag;
    } money[] = {{0, "¥0.00", "¥0.00", ""},         {5, "¥0.005", "¥0.005", "0.005"},
                 {15, "¥0.01", "¥0.015", "0.01"},   {75, "¥0.07", "¥0.075", "0.07"},
                 {125, "¥0.13", "¥0.125", "0.13"},  {1230, "¥1.23", "¥1.23", "1.23"},
                 {1235, "¥1.24", "¥1.235", "1.24"}, {12345, "¥12.35", "¥12.345", "12.35"},
                 {-40, "¥0.00", "¥0.00", ""}};
    for (const auto& m : money) {
        EXPECT_EQ(call("formatYuan", m.milli, false).toString(), QString::fromUtf8(m.loose)) << m.milli;
        EXPECT_EQ(call("formatYuan", m.milli, true).toString(), QString::fromUtf8(m.exact)) << m.milli;
        EXPECT_EQ(call("formatBarTag", m.milli).toString(), QString::fromUtf8(m.tag)) << m.milli;
    }
    // The null is the first argument, so call() still passes it on; a missing amount reads as
    // zero.
    EXPECT_EQ(call("formatYuan", QVariant::fromValue(nullptr), true).toString(), QString::fromUtf8("¥0.00"));
    // The unit is picked from the raw count before rounding: 999950 is below a million, stays in
    // thousands and rounds to 1000.0k.
    const std::pair<double, const char*> tokens[] = {{0, "0 tok"},
                                                     {999, "999 tok"},
                                                     {1000, "1.0k tok"},
                                                     {12345, "12.3k tok"},
                                                     {999950, "1000.0k tok"},
                                                     {1000000, "1.00M tok"},
                                                     {12345678, "12.35M tok"}};
    for (const auto& [tok, text] : tokens)
        EXPECT_EQ(call("formatTokens", tok).toString(), QString::fromLatin1(text)) << tok;
}

TEST_F(HomeChartTest, ScaleAndAxisLabelsFollowTheirBoundaries) {
    ASSERT_TRUE(load());
    // Each pair is the highest cost and the top of the scale for it. A value already on a step
    // stays (50, 200, 1000, 5000) and one more moves to the next: 51 to 100, 1001 to 1500, 5001 to
    // 6000. Zero gives 100, so the scale never has a height of zero here.
    const std::pair<int, int> scale[] = {
        {0, 100},   {1, 10},      {37, 40},     {50, 50},     {51, 100},    {120, 150},      {200, 200},
        {201, 300}, {1000, 1000}, {1001, 1500}, {5000, 5000}, {5001, 6000}, {123456, 124000}};
    for (const auto& [raw, nice] : scale)
        EXPECT_EQ(call("niceMax", raw).toInt(), nice) << raw;

    // The first and last day are labelled in each window. A regular label too close to the end
    // gives way: with 15 days the step is 4 and 12 is dropped before 14, with 30 the step is 7 and
    // 28 is dropped before 29. The windows with a step of 2 keep the neighbour, as 6 and 7 of 8
    // show.
    const std::pair<int, QList<int>> labelled[] = {
        {8, {0, 2, 4, 6, 7}}, {10, {0, 2, 4, 6, 8, 9}}, {14, {0, 2, 4, 6, 8, 10, 12, 13}},
        {15, {0, 4, 8, 14}},  {20, {0, 5, 10, 15, 19}}, {30, {0, 7, 14, 21, 29}}};
    for (const auto& [total, shown] : labelled) {
        QList<int> got;
        for (int i = 0; i < total; ++i)
            if (call("shouldShowAxisLabel", i, total).toBool()) got.append(i);
        EXPECT_EQ(got, shown) << total;
    }
    // The arguments are index, total and record. Position decides the name, so the label 03/04 is
    // ignored for the last two of 7 days.
    const QVariantMap day{{"label", "03/04"}};
    EXPECT_EQ(call("dayAxisText", 6, 7, day).toString(), QString::fromUtf8("今天"));
    EXPECT_EQ(call("dayAxisText", 5, 7, day).toString(), QString::fromUtf8("昨天"));
    // Second to last again, but in a window of 30 the axis keeps the date.
    EXPECT_EQ(call("dayAxisText", 28, 30, day).toString(), QStringLiteral("03/04"));
    EXPECT_EQ(call("dayAxisText", 2, 7, QVariantMap{}).toString(), QString());

    // The full-mode scale labels: 120 milli-yuan at most gives a scale of 150.
    chart()->setProperty("series", series({0, 20, 120, 0, 0, 0, 30}));
    EXPECT_EQ(ui_->property("usageScaleTop", "text").toString(), QString::fromUtf8("¥0.15"));
    // Half of 150 is 75, which the two-decimal format shows as 0.07.
    EXPECT_EQ(ui_->property("usageScaleMid", "text").toString(), QString::fromUtf8("¥0.07"));
    // A highest cost of 1 gives a scale of 10, so the middle is 5 and needs the third decimal.
    chart()->setProperty("series", series({0, 0, 0, 1}));
    EXPECT_EQ(ui_->property("usageScaleTop", "text").toString(), QString::fromUtf8("¥0.01"));
    EXPECT_EQ(ui_->property("usageScaleMid", "text").toString(), QString::fromUtf8("¥0.005"));
}

// Hovering takes precedence over the selection, today and yesterday are named in the strip,
// a second click clears the selection and still reports the day.
TEST_F(HomeChartTest, HoverAndClickInspectOneDay) {
    ASSERT_TRUE(load());
    // Day i costs 100 * i, and each third day nothing. The last seven records are 23 to 29, of
    // which 24 and 27 are free, so five tags remain.
    QList<int> costs;
    for (int i = 0; i < 30; ++i)
        costs.append(i % 3 == 0 ? 0 : 100 * i);
    const QVariantList data = series(costs);
    chart()->setProperty("series", data);
    EXPECT_EQ(stripDate(), QString::fromUtf8("悬停或点击柱子查看当日详情"));
    EXPECT_EQ(ui_->shownCount("usageBarColumn"), 7);
    EXPECT_EQ(ui_->shownCount("usageBarTag"), 5) << "the two days without spend have no tag";

    // The signal is declared in QML and has no C++ member to point to, hence the string form.
    QSignalSpy activated(chart(), SIGNAL(barActivated(QVariant)));
    ASSERT_TRUE(ui_->click(ui_->shownItem("usageBarColumn", 6)));
    // The index counts within the visible window, not the series: column 6 of 7 is record 29,
    // whose 2900 gives ¥2.90.
    EXPECT_EQ(chart()->property("selectedIndex").toInt(), 6);
    EXPECT_EQ(stripDate(), data[29].toMap()["date"].toString() + QString::fromUtf8(" (今天)"));
    EXPECT_EQ(stripFigures(), QString::fromUtf8("¥2.90 · 3 次 · 12.3k tok"));
    ui_->screenshot(QStringLiteral("home-chart-7-today"));

    ASSERT_TRUE(ui_->hover(ui_->shownItem("usageBarColumn", 5)));
    EXPECT_EQ(stripDate(), data[28].toMap()["date"].toString() + QString::fromUtf8(" (昨天)"));
    // Column 4 is record 27, a multiple of three and so without spend.
    ASSERT_TRUE(ui_->hover(ui_->shownItem("usageBarColumn", 4)));
    EXPECT_EQ(stripFigures(), QString::fromUtf8("¥0.00 · 0 次")) << "a day without use";
    ui_->pressOutside();
    // x 355 lies inside the window but right of the chart, which ends at 350.
    QTest::mouseMove(ui_->window(), QPoint(355, 250));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return chart()->property("hoveredIndex").toInt() == -1; }));
    EXPECT_EQ(stripDate(), data[29].toMap()["date"].toString() + QString::fromUtf8(" (今天)"))
        << "the selection returns when the pointer leaves";

    // The column is still selected from the first click, so this one clears it; both clicks count
    // in the spy.
    ASSERT_TRUE(ui_->click(ui_->shownItem("usageBarColumn", 6)));
    EXPECT_EQ(chart()->property("selectedIndex").toInt(), -1);
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.last().at(0).toMap()["date"], data[29].toMap()["date"]);

    // Thirty days: a new range clears hover and selection; labels under 0, 7, 14, 21, 29.
    ui_->click(ui_->shownItem("usageBarColumn", 2));
    chart()->setProperty("days", 30);
    EXPECT_EQ(chart()->property("selectedIndex").toInt(), -1);
    EXPECT_EQ(ui_->shownCount("usageBarColumn"), 30);
    // Twenty of the thirty days have a cost, yet this range draws no tags.
    EXPECT_EQ(ui_->shownCount("usageBarTag"), 0);
    QStringList axis;
    for (int i = 0; i < ui_->shownCount("usageAxisLabel"); ++i)
        axis.append(ui_->shownItem("usageAxisLabel", i)->property("text").toString());
    // All thirty records are visible now, so column and record indices are equal.
    EXPECT_EQ(axis, (QStringList{data[0].toMap()["label"].toString(), data[7].toMap()["label"].toString(),
                                 data[14].toMap()["label"].toString(), data[21].toMap()["label"].toString(),
                                 QString::fromUtf8("今天")}));
    // Each day has about 11 of the 340 pixels, gap included.
    for (int i = 0; i < 30; ++i) {
        const qreal w = ui_->shownItem("usageBar", i)->width();
        EXPECT_GE(w, 4);
        EXPECT_LE(w, 8);
    }
    // The strip names yesterday in this range too, unlike the axis, which would show its date.
    ASSERT_TRUE(ui_->hover(ui_->shownItem("usageBarColumn", 28)));
    EXPECT_TRUE(stripDate().endsWith(QString::fromUtf8(" (昨天)")));
    ui_->screenshot(QStringLiteral("home-chart-30-hover"));
}

// Bad input degrades to the empty look; a compact chart shows its strip only while a day is
// active; days of 0 show the newest record only.
TEST_F(HomeChartTest, EmptyAndMalformedSeriesDrawTheEmptyLook) {
    ASSERT_TRUE(load(true));
    EXPECT_FALSE(ui_->shown("usageInspectStrip"));
    EXPECT_EQ(chart()->height(), 92);
    EXPECT_TRUE(ui_->shown("usageEmptyHint"));
    EXPECT_EQ(ui_->property("usageEmptyHint", "text").toString(),
              QString::fromUtf8("近 7 天暂无 AI 扣费（本地胶囊库 0 消耗）"));
    // None of the three is a list. The map carries a cost of 500, so taking it for a single record
    // would show up in hasAnySpend.
    for (const QVariant& bad : {QVariant(QVariantMap{{"costMilliYuan", 500}}), QVariant(QStringLiteral("x")),
                                QVariant::fromValue(nullptr)}) {
        chart()->setProperty("series", bad);
        EXPECT_EQ(ui_->shownCount("usageBarColumn"), 0);
        EXPECT_FALSE(chart()->property("hasAnySpend").toBool());
    }
    // The fourth record has a negative cost and no other field. It still takes a column, and as
    // the last one it counts as today.
    QVariantList odd = series({0, 0, 0});
    odd.append(QVariantMap{{"costMilliYuan", -50}});
    chart()->setProperty("series", odd);
    EXPECT_EQ(ui_->shownCount("usageBarColumn"), 4);
    EXPECT_FALSE(chart()->property("hasAnySpend").toBool());
    // A day without spend keeps a stub of 2 pixels.
    EXPECT_EQ(ui_->shownItem("usageBar", 3)->height(), 2);
    ASSERT_TRUE(ui_->hover(ui_->shownItem("usageBarColumn", 3)));
    // The strip adds 26 pixels to the resting height of 92; the change is polled, as it need not
    // be complete right after the hover.
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return chart()->height() == 118; }));
    EXPECT_TRUE(ui_->shown("usageInspectStrip"));
    // The record has no date, so only the name taken from its position is left.
    EXPECT_EQ(stripDate(), QString::fromUtf8(" (今天)"));
    EXPECT_EQ(stripFigures(), QString::fromUtf8("¥0.00 · 0 次"));
    ui_->screenshot(QStringLiteral("home-chart-compact-empty"));
    chart()->setProperty("days", 0);
    EXPECT_EQ(ui_->shownCount("usageBarColumn"), 1);
}

} // namespace
} // namespace tesk::desktop::testing
