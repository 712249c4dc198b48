// The agent tools' own fixed host scripts, run in the simulated Illustrator with the real
// plug-in over the real pipe: the edge-colour sample and the layout audit, each read-only.

#include "AgentE2eFixture.h"

#include "agent/AgentHarness.h"

#include <QImage>
#include <QSet>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// Starts the simulated host on a small document of two rectangles, evaluates a script in it and
// checks the outcome that comes back. Each test calls startWith first, since eval needs a
// controller already connected to the host. The capture tests differ only in whether the first
// rectangle is selected. The audit tests add their text through a writing eval and then run the
// audit over what that left in the document.
constexpr double kPtPerMm = 72.0 / 25.4;

// A 100 × 50 mm rectangle at the origin, selected or not, beside a second one.
json twoRectangles(bool selectFirst) {
    // The rect is left, top, right, bottom in points with y pointing up, so the 50 mm edge comes
    // before the 0 edge; 100 mm becomes about 283.5 pt.
    json first = {{"type", "path"},
                  {"rect", {0, 50 * kPtPerMm, 100 * kPtPerMm, 0}},
                  {"fill", {{"rgb", {1, 0, 0}}}},
                  {"selected", selectFirst}};
    json second = {{"type", "path"},
                   {"rect", {150 * kPtPerMm, 50 * kPtPerMm, 160 * kPtPerMm, 40 * kPtPerMm}},
                   {"fill", {{"gray", 0.5}}}};
    return {{"fileName", "工具脚本.ai"}, {"layers", {{{"title", "图层 1"}, {"art", {first, second}}}}}};
}

QImage imageOf(const QString& dataUrl) {
    // Without a comma the index is -1 and mid(0) passes the whole string on; data that does not
    // decode to a picture gives a null image, which the caller checks.
    const int comma = dataUrl.indexOf(QLatin1Char(','));
    return QImage::fromData(QByteArray::fromBase64(dataUrl.mid(comma + 1).toLatin1()));
}

class ToolHostScripts : public AgentE2eTest {
protected:
    void startWith(const json& document) {
        ASSERT_TRUE(startSim(document));
        ASSERT_TRUE(controller().connectedToRealHostProperty()) << sim_->output().toStdString();
    }
    // Read-only is the default so that a test has to opt out explicitly when its script changes
    // the document.
    HostEvalOutcome eval(const QString& code, const QVariantMap& params = {}, bool readOnly = true) {
        return evalIn(controller(), code, readOnly, params);
    }
};

TEST_F(ToolHostScripts, EdgeSampleCapturesOnlyTheSelection) {
    startWith(twoRectangles(true));
    const HostEvalOutcome o = eval(AgentHarness::edgeSampleScript());
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    const QImage image = imageOf(o.value.toMap().value("dataUrl").toString());
    ASSERT_FALSE(image.isNull());
    // 512 / (100 / 25.4) = 130 dpi over 100 mm.
    EXPECT_NEAR(image.width(), 512, 4);
    // The selected fill is pure red. A gray or white pixel has equal channels, so it cannot pass
    // both the red bound above 200 and the green bound below 60.
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);
}

TEST_F(ToolHostScripts, EdgeSampleRefusesAnEmptySelection) {
    startWith(twoRectangles(false));
    const HostEvalOutcome o = eval(AgentHarness::edgeSampleScript());
    // Checked before ok, so the failure is known to be an answer from the host and not a missing
    // reply.
    ASSERT_TRUE(o.replied);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.error.contains(QStringLiteral("当前没有选中有效对象"))) << o.error.toStdString();
}

TEST_F(ToolHostScripts, LayoutAuditFindsOverlapsAndRaggedColumns) {
    startWith(twoRectangles(false));
    // A column whose left edges drift by 0.1 mm each row is ragged; a frame stacked onto
    // another is an overlap.
    const HostEvalOutcome made = eval(QStringLiteral(R"JS(
doc.addText('第一行文字', 10.00, 100);
doc.addText('第二行文字', 10.10, 90);
doc.addText('第三行文字', 10.20, 80);
doc.addText('压字甲', 60, 40);
doc.addText('压字乙', 60.5, 40.2);
doc.addText('   ', 120, 40);
return 1;)JS"),
                                      {}, false);
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    // Nothing was selected at the start, so the audit is told to look beyond the selection. This
    // eval is back on the read-only default.
    const HostEvalOutcome o =
        eval(AgentHarness::layoutAuditScript(), {{QStringLiteral("selectedOnly"), false}});
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    const QVariantMap v = o.value.toMap();
    EXPECT_EQ(v.value("textCount").toInt(), 5); // the blank frame does not count
    const QVariantList overlaps = v.value("overlaps").toList();
    ASSERT_EQ(overlaps.size(), 1);
    const QVariantMap pair = overlaps[0].toMap();
    // Compared as a set because either frame may be reported as textA.
    EXPECT_EQ((QSet<QString>{pair.value("textA").toString(), pair.value("textB").toString()}),
              (QSet<QString>{QStringLiteral("压字甲"), QStringLiteral("压字乙")}));
    EXPECT_GT(pair.value("areaMm2").toDouble(), 0.25);
    const QVariantList cols = v.value("misalignedCols").toList();
    ASSERT_EQ(cols.size(), 1);
    EXPECT_EQ(cols[0].toMap().value("count").toInt(), 3);
    // The jitter is the spread of the whole column, 10.20 - 10.00 = 0.2 mm; the 0.1 mm step
    // between neighbouring rows would fail here.
    EXPECT_NEAR(cols[0].toMap().value("jitterMm").toDouble(), 0.2, 0.011);
    EXPECT_TRUE(v.value("overflows").toList().isEmpty());
}

TEST_F(ToolHostScripts, LayoutAuditFindsTextHiddenByAFrameTooSmall) {
    startWith(twoRectangles(false));
    // The frame holds the short wording; the longer one that replaces it does not fit.
    const HostEvalOutcome made = eval(QStringLiteral(R"JS(
const t = doc.addAreaText('净含量', 10, 100, 30, {heightMm: 8});
doc.addAreaText('配料表', 10, 60, 30, {heightMm: 8});
doc.setText(t.id, '净含量：500g 配料：水、白砂糖、浓缩苹果汁、食品添加剂（柠檬酸、维生素C）、食用香精');
return t.id;)JS"),
                                      {}, false);
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    const HostEvalOutcome o =
        eval(AgentHarness::layoutAuditScript(), {{QStringLiteral("selectedOnly"), false}});
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    const QVariantList overflows = o.value.toMap().value("overflows").toList();
    // Both frames are 30 wide and 8 mm high, so a count of one also shows that the frame with
    // short text is not reported.
    ASSERT_EQ(overflows.size(), 1);
    // The setup script returned the id of the frame it refilled, which ties the finding to that
    // frame.
    EXPECT_EQ(overflows[0].toMap().value("id").toInt(), made.value.toInt());
    // The original wording lacks the part after the colon, so this prefix matches only the
    // replaced text.
    EXPECT_TRUE(overflows[0].toMap().value("text").toString().startsWith(QStringLiteral("净含量：500g")));
}

} // namespace
