// Selection snapshots, rectangles of capture results and the geometry checks, as tables of cases.

#include "VisionTestSupport.h"

#include "agent/vision/SelectionGeometry.h"

#include <gtest/gtest.h>

#include <QVariantList>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// Builds one scene object in the shape the summary uses. The edges go in as left, top, right,
// bottom, with top above bottom because Y grows upward.
QVariantMap object(double l, double t, double r, double b, bool selected) {
    return {{"leftMm", l}, {"topMm", t}, {"rightMm", r}, {"bottomMm", b}, {"selected", selected}};
}

// Makes a snapshot directly, with its bottom left corner at the origin. A size of 0 by 0 gives an
// invalid box, which lets a case exercise the object count alone.
SelectionSnapshot snapshot(int count, double w, double h) {
    SelectionSnapshot s;
    s.valid = w > 0 || h > 0;
    s.selectedCount = count;
    s.rightMm = w;
    s.topMm = h;
    s.widthMm = w;
    s.heightMm = h;
    return s;
}

TEST(SelectionSnapshotTest, UnitesTheSelectedSceneObjectsOnly) {
    // The unselected object is far larger than the other two, so including it by mistake would
    // change every edge. The expected box mixes edges of both selected objects: left 5 and right
    // 60 come from the second, top 50 and bottom 20 from the first.
    const QVariantMap summary{
        {"selectedCount", 2},
        {"sceneObjects", QVariantList{object(10, 50, 30, 20, true), object(-100, 900, 900, -100, false),
                                      object(5, 40, 60, 25, true)}}};
    const SelectionSnapshot s = selectionSnapshotFromSummary(summary);
    EXPECT_TRUE(s.valid);
    EXPECT_EQ(s.selectedCount, 2);
    EXPECT_DOUBLE_EQ(s.leftMm, 5);
    EXPECT_DOUBLE_EQ(s.topMm, 50);
    EXPECT_DOUBLE_EQ(s.rightMm, 60);
    EXPECT_DOUBLE_EQ(s.bottomMm, 20);
    EXPECT_DOUBLE_EQ(s.widthMm, 55);
    EXPECT_DOUBLE_EQ(s.heightMm, 30);
}

// The count is read from the summary and not from the objects, so it survives as 2 although none
// of the listed objects is selected. An empty summary is no error either.
TEST(SelectionSnapshotTest, ACountWithoutSelectedObjectsGivesNoBox) {
    const SelectionSnapshot s = selectionSnapshotFromSummary(
        {{"selectedCount", 2}, {"sceneObjects", QVariantList{object(1, 2, 3, 1, false)}}});
    EXPECT_FALSE(s.valid);
    EXPECT_EQ(s.selectedCount, 2);
    EXPECT_EQ(s.leftMm, 0);
    EXPECT_EQ(s.widthMm, 0);
    EXPECT_FALSE(selectionSnapshotFromSummary({}).valid);
}

TEST(SelectionSnapshotTest, ASelectionLargerThanTheSummaryGivesNoBox) {
    // Three are selected but two are described, so found stays below the count and the box from 0
    // to 30 is marked partial.
    const SelectionSnapshot s = selectionSnapshotFromSummary(
        {{"selectedCount", 3},
         {"sceneObjects", QVariantList{object(0, 10, 10, 0, true), object(20, 10, 30, 0, true)}}});
    EXPECT_FALSE(s.valid);
    EXPECT_EQ(s.selectedCount, 3);
    // What the described part covers: the selection is at least that large.
    EXPECT_TRUE(s.partial);
    EXPECT_DOUBLE_EQ(s.widthMm, 30);
    // With the count lowered to 2, the same two objects describe the whole selection and partial
    // must be false.
    EXPECT_FALSE(selectionSnapshotFromSummary({{"selectedCount", 2},
                                               {"sceneObjects", QVariantList{object(0, 10, 10, 0, true),
                                                                             object(20, 10, 30, 0, true)}}})
                     .partial);
}

// Four cards in a row, and after the script twenty selected objects of which the summary
// describes sixteen: a jump in the described part is a jump of the whole selection.
TEST(GeometryAnomaliesTest, AJumpOfASelectionGrownPastTheSummaryIsStillSeen) {
    QVariantList fourCards;
    // Cards are 9 mm wide at a 10 mm pitch, so four of them span 0 to 39 mm.
    for (int i = 0; i < 4; ++i)
        fourCards << object(i * 10.0, 10, i * 10.0 + 9, 0, true);
    const SelectionSnapshot before =
        selectionSnapshotFromSummary({{"selectedCount", 4}, {"sceneObjects", fourCards}});
    ASSERT_TRUE(before.valid);

    QVariantList sixteenOfTwenty;
    // The same pitch with sixteen cards spans 0 to 159 mm, and 159 / 39 ≈ 4.08 is printed as 4.1.
    // The height stays at 10 mm. Starting from four objects also keeps the object count check out
    // of the message.
    for (int i = 0; i < 16; ++i)
        sixteenOfTwenty << object(i * 10.0, 10, i * 10.0 + 9, 0, true);
    const SelectionSnapshot after =
        selectionSnapshotFromSummary({{"selectedCount", 20}, {"sceneObjects", sixteenOfTwenty}});
    QString message;
    EXPECT_TRUE(geometryAnomalies(before, after, QStringLiteral("把名片排整齐"), &message));
    // No shape is judged from the part, and its width is not given as the selection's: the
    // twenty objects span more than the sixteen described.
    EXPECT_EQ(message, QStringLiteral("宽度激增至少 4.1 倍（39.00mm → 至少 159.00mm）"));

    // The same stacked: the height it at least has.
    QVariantList fourStacked;
    QVariantList sixteenStacked;
    for (int i = 0; i < 16; ++i) {
        // Swaps the axes: each card is 9 mm high and 10 mm wide, so the stacks measure 39 and 159
        // mm in height while the width does not change.
        const QVariantMap card = object(0, i * 10.0 + 9, 10, i * 10.0, true);
        if (i < 4) fourStacked << card;
        sixteenStacked << card;
    }
    EXPECT_TRUE(geometryAnomalies(
        selectionSnapshotFromSummary({{"selectedCount", 4}, {"sceneObjects", fourStacked}}),
        selectionSnapshotFromSummary({{"selectedCount", 20}, {"sceneObjects", sixteenStacked}}),
        QStringLiteral("把名片排整齐"), &message));
    EXPECT_EQ(message, QStringLiteral("高度激增至少 4.1 倍（39.00mm → 至少 159.00mm）"));

    // Grown past the summary without a jump in the described part: nothing to report.
    QVariantList fourOfTwenty = fourCards;
    // The count goes from 4 to 20 but the described box is identical, so both ratios are 1 and
    // nothing is reported.
    EXPECT_FALSE(geometryAnomalies(
        before, selectionSnapshotFromSummary({{"selectedCount", 20}, {"sceneObjects", fourOfTwenty}}),
        QStringLiteral("把名片排整齐")));
    // A selection before that the summary does not fully describe is no measure to compare with.
    EXPECT_FALSE(geometryAnomalies(after, before, QString()));
}

// The rows cover reversed edges, the size threshold from both sides, a missing key and a null
// value. A width of exactly 0.001 is refused while 0.0011 passes.
TEST(BoundsFromMapTest, Cases) {
    struct Case {
        QVariantMap map;
        bool valid;
        double l, t, r, b;
    } cases[] = {
        {{{"leftMm", 50}, {"rightMm", 10}, {"topMm", 5}, {"bottomMm", 20}}, true, 10, 20, 50, 5},
        {{{"leftMm", 0}, {"rightMm", 0.001}, {"topMm", 5}, {"bottomMm", 0}}, false, 0, 5, 0.001, 0},
        {{{"leftMm", 0}, {"rightMm", 0.0011}, {"topMm", 5}, {"bottomMm", 0}}, true, 0, 5, 0.0011, 0},
        {{{"leftMm", 1}, {"rightMm", 2}, {"topMm", 5}}, false, 0, 0, 0, 0},
        // A key that is present with a null value counts as present.
        {{{"leftMm", QVariant()}, {"rightMm", 2}, {"topMm", 5}, {"bottomMm", 1}}, true, 0, 5, 2, 1},
    };
    // Coordinates are compared for invalid boxes too: one that is too thin keeps the values it was
    // given, whereas a missing key leaves all of them at 0.
    for (const Case& c : cases) {
        const BoundsMm b = boundsFromMap(c.map);
        EXPECT_EQ(b.valid, c.valid);
        EXPECT_DOUBLE_EQ(b.leftMm, c.l);
        EXPECT_DOUBLE_EQ(b.topMm, c.t);
        EXPECT_DOUBLE_EQ(b.rightMm, c.r);
        EXPECT_DOUBLE_EQ(b.bottomMm, c.b);
    }
}

// The rows sit on either side of the limits in geometryAnomalies. Tripling one side of a 10×10 box
// reports the size but not the aspect ratio, since a distortion of 3.0 is below 3.5; at 35 mm both
// findings appear, joined in one message. A side of exactly 0.2 mm before the script turns off all
// the size checks.
TEST(GeometryAnomaliesTest, Cases) {
    // Also expected for the scaling prompt: such a prompt silences the size findings, although the
    // box grew fourfold, but not the jump in object count.
    const QString explosion = QStringLiteral("选中对象数量从 1 激增至 15（疑似将打散文本编组逐字拆开）");
    struct Case {
        const char* what;
        SelectionSnapshot before, after;
        QString prompt;
        QString expected;
    } cases[] = {
        {"1 to 15 objects", snapshot(1, 0, 0), snapshot(15, 0, 0), "", explosion},
        {"1 to 14 objects", snapshot(1, 0, 0), snapshot(14, 0, 0), "", ""},
        {"0 before", snapshot(0, 0, 0), snapshot(40, 0, 0), "", ""},
        {"4 before", snapshot(4, 0, 0), snapshot(40, 0, 0), "", ""},
        {"three times as high", snapshot(1, 10, 10), snapshot(1, 10, 30), "",
         "高度激增 3.0 倍（10.00mm → 30.00mm）"},
        {"3.5 times as high", snapshot(1, 10, 10), snapshot(1, 10, 35), "",
         "高度激增 3.5 倍（10.00mm → 35.00mm）；宽高比畸变 3.5 倍（10.0×10.0mm → 10.0×35.0mm）"},
        {"three times as wide", snapshot(1, 10, 10), snapshot(1, 30, 10), "",
         "宽度激增 3.0 倍（10.00mm → 30.00mm）"},
        {"0.2 mm before", snapshot(1, 0.2, 10), snapshot(1, 30, 100), "", ""},
        {"a sliver after disables only the aspect check", snapshot(1, 10, 10), snapshot(1, 0.05, 40), "",
         "高度激增 4.0 倍（10.00mm → 40.00mm）"},
        {"a scaling prompt", snapshot(1, 10, 10), snapshot(15, 40, 40), QStringLiteral("等比放大 4 倍"),
         explosion},
        {"an array prompt", snapshot(2, 10, 10), snapshot(2, 100, 10), QStringLiteral("Step and repeat 3x"),
         ""},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty text proves that the message is overwritten with an empty one
        // when nothing is found.
        QString message = QStringLiteral("unchanged");
        const bool found = geometryAnomalies(c.before, c.after, c.prompt, &message);
        EXPECT_EQ(message, c.expected) << c.what;
        EXPECT_EQ(found, !c.expected.isEmpty()) << c.what;
    }
    // Leaves out the message pointer, which must not be needed to get the verdict.
    EXPECT_TRUE(geometryAnomalies(snapshot(1, 0, 0), snapshot(20, 0, 0), {}));
}

TEST(DiffBaselineTest, StoresACaptureAndRefusesSkipsAndBadPictures) {
    // The colour is partly transparent, so the pixel check below also shows that alpha survives
    // the PNG and the decoding.
    const QImage picture = filled(40, 20, QColor(10, 20, 30, 200));
    const QVariantMap value{
        {"skip", false},
        {"dataUrl", dataUrl(picture, "PNG")},
        {"trim", QVariantMap{{"leftMm", 1}, {"topMm", 9}, {"rightMm", 5}, {"bottomMm", 2}}},
        {"roi", QVariantMap{{"leftMm", -9}, {"topMm", 19}, {"rightMm", 15}}},
        {"dpi", 144}};
    DiffBaseline b;
    ASSERT_TRUE(diffBaselineFromCapture(value, b));
    EXPECT_TRUE(b.captured);
    EXPECT_EQ(b.image.size(), QSize(40, 20));
    EXPECT_EQ(b.image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(b.image.pixelColor(3, 3), QColor(10, 20, 30, 200));
    EXPECT_EQ(b.dpi, 144);
    EXPECT_EQ(b.trim.topMm, 9);
    EXPECT_EQ(b.roi.leftMm, -9);
    EXPECT_EQ(b.roi.bottomMm, 0) << "a missing value reads as 0";

    QVariantMap noDpi = value;
    // Removing the key makes the number conversion fail, and the resolution falls back to 72.
    noDpi.remove("dpi");
    DiffBaseline d;
    ASSERT_TRUE(diffBaselineFromCapture(noDpi, d));
    EXPECT_EQ(d.dpi, 72);

    // One baseline goes through both refusals and must still hold its defaults afterwards. The
    // first value carries a good picture, so it is the skip flag alone that refuses it; the second
    // has no skip flag and fails at decoding.
    DiffBaseline untouched;
    EXPECT_FALSE(diffBaselineFromCapture({{"skip", true}, {"dataUrl", dataUrl(picture)}}, untouched));
    EXPECT_FALSE(diffBaselineFromCapture({{"dataUrl", "data:image/bmp;base64,AAAA"}}, untouched));
    EXPECT_FALSE(untouched.captured);
    EXPECT_TRUE(untouched.image.isNull());
}

} // namespace
