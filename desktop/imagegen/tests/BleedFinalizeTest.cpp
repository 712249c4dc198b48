// A downloaded AI bleed result in the manager, against real files: composed beside the download
// and recorded in its item; a job that asks to apply its result applies its first item only and
// the others end with the DPI toast; and a result that cannot be composed shown as an error with the item
// left as it was.

#include "ImageGenTestSupport.h"

#include "imagegen/ImageGenManager.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::desktop::testing {
namespace {

// Calls the manager's finalizeBleedAsset directly on pictures written to a temporary folder, then
// checks files, history, placements and toasts as soon as it returns, without waiting. Each case
// runs the same way: bleedJob describes the job, make writes it as the history and opens a manager
// on it, and the call passes the job again as an argument. The hooks append to lists in the
// fixture, which both tests clear where a case counts its own entries. The fixture must outlive
// its managers, because the hooks capture it.
class BleedFinalizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        QDir().mkpath(assets());
        QDir().mkpath(refs());
        // What the service returned: the 100 × 50 mm artwork at 1000 × 500 pixels in the middle.
        ASSERT_TRUE(scenePicture(1170, 670, QRectF(85, 85, 1000, 500)).save(download(), "PNG"));
        // The same artwork without any border, at 4 px/mm instead of the download's 10, so
        // aligning the two has to bridge a difference in scale.
        ASSERT_TRUE(scenePicture(400, 200, QRectF(0, 0, 400, 200)).save(source(), "PNG"));
    }
    QString storage() const { return root_.filePath(QStringLiteral("image-gen")); }
    QString assets() const { return storage() + QStringLiteral("/assets"); }
    QString refs() const { return storage() + QStringLiteral("/refs"); }
    QString download() const { return assets() + QStringLiteral("/asset-7.png"); }
    QString source() const { return refs() + QStringLiteral("/bleed-src-1.png"); }
    QString fullPath() const { return assets() + QStringLiteral("/asset-7_bleed_full.png"); }
    QString ringPath() const { return assets() + QStringLiteral("/asset-7_bleed_ring.png"); }

    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    std::unique_ptr<ImageGenManager> make(const QVariantList& jobs) {
        EXPECT_TRUE(writeHistory(storage(), jobs));
        return open();
    }
    // A manager on the history as it stands.
    std::unique_ptr<ImageGenManager> open() {
        ImageGenHostHooks hooks;
        // Answers at once, so a placement is recorded before finalizeBleedAsset returns.
        hooks.ensureHostConnected = [](std::function<void(bool)> then) { then(true); };
        // Placements are recorded, not answered: the test looks at what would be placed.
        hooks.evalInHost = [this](const QString&, const QVariantMap& params, const QString& name,
                                  std::uint32_t, bool, HostEvalDone) { placements_.append({name, params}); };
        hooks.toast = [this](const QString& m, bool e) { toasts_.append({m, e}); };
        return std::make_unique<ImageGenManager>(nullptr, hooks, nullptr, storage());
    }
    // Geometry in millimetres with y pointing up: top 200 less bottom 150 gives the height of 50.
    // With 3 mm of bleed the result starts at 10 - 3 = 7, tops out at 200 + 3 = 203 and is 100 + 2
    // × 3 = 106 wide. The effective 8.5 mm is the border really present in the download, 85 px at
    // 10 px/mm.
    QVariantMap bleedJob(bool autoApply) const {
        QVariantMap job = finishedJob(QStringLiteral("job-b"), QStringLiteral("bleed"), download());
        QVariantList items = job.value("items").toList();
        // Two items on the same download, so one call can be shown to change its own item and not
        // its neighbour.
        items.append(items.first());
        job.insert("items", items);
        job.insert("autoApply", autoApply);
        job.insert("sourceLocalPath", source());
        job.insert("origLeftMm", 10.0);
        job.insert("origTopMm", 200.0);
        job.insert("origRightMm", 110.0);
        job.insert("origBottomMm", 150.0);
        job.insert("origWidthMm", 100.0);
        job.insert("origHeightMm", 50.0);
        job.insert("bleedMm", 3.0);
        job.insert("effectiveBleedMm", 8.5);
        job.insert("bleedKeepOriginal", true);
        job.insert("bleedCropMarks", true);
        return job;
    }
    // An empty history or an index past the end gives an empty map.
    static QVariantMap itemOf(const ImageGenManager& m, int index) {
        if (m.history().isEmpty()) return {};
        return m.history().first().toMap().value("items").toList().value(index).toMap();
    }

    QTemporaryDir root_;
    QList<std::pair<QString, QVariantMap>> placements_;
    QList<std::pair<QString, bool>> toasts_;
};

TEST_F(BleedFinalizeTest, AComposedResultIsRecordedAndOnlyTheFirstItemOfAnAutoJobIsApplied) {
    struct Case {
        const char* name;
        bool inHistory, autoApply, withSource;
        int item;
        bool applied;
    };
    // Each of the last four cases changes one condition of the first, so a placement needs all of
    // them together: the job still in the history, autoApply set, the artwork's file present and
    // item 0.
    const Case cases[] = {
        {"first item, applied", true, true, true, 0, true},
        {"second item of an applied job", true, true, true, 1, false},
        {"first item, not asked to apply", true, false, true, 0, false},
        {"the job was deleted meanwhile", false, true, true, 0, false},
        {"the artwork's file is gone", true, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placements_.clear();
        toasts_.clear();
        // The cases share one folder; pictures left by the previous case would otherwise satisfy
        // the checks below.
        QFile::remove(fullPath());
        QFile::remove(ringPath());
        const QVariantMap job = c.withSource ? bleedJob(c.autoApply) : [&] {
            QVariantMap j = bleedJob(c.autoApply);
            // A path that is never written, so the job names its artwork but the file cannot be
            // read.
            j.insert("sourceLocalPath", refs() + QStringLiteral("/gone.png"));
            return j;
        }();
        auto m = make(c.inHistory ? QVariantList{job} : QVariantList{});
        m->finalizeBleedAsset(QStringLiteral("job-b"), c.item, download(), job);
        // Both pictures stand beside the download, whatever becomes of them.
        const QImage full(fullPath()), ring(ringPath());
        ASSERT_FALSE(full.isNull());
        ASSERT_FALSE(ring.isNull());
        // 100 mm plus twice 3 mm at 10 px/mm is 1060 px. The margin leaves room for a scale
        // measured by aligning pictures.
        EXPECT_NEAR(full.width(), 1060, 16);
        EXPECT_EQ(placements_.size(), c.applied ? 1 : 0);
        if (c.applied) {
            const QVariantMap params = placements_.first().second;
            // The host may be handed native separators, so the path is turned back before
            // comparing. What is placed is the ring, not the full picture.
            EXPECT_EQ(QDir::fromNativeSeparators(params.value("filePath").toString()), ringPath());
            EXPECT_DOUBLE_EQ(params.value("targetWidthMm").toDouble(), 106);
            EXPECT_DOUBLE_EQ(params.value("targetLeftMm").toDouble(), 7);
            EXPECT_TRUE(params.value("withCropMarks").toBool());
            EXPECT_TRUE(toasts_.isEmpty());
        } else {
            ASSERT_EQ(toasts_.size(), 1);
            // Only the start is compared, as the text goes on with a figure that depends on the
            // alignment.
            EXPECT_TRUE(toasts_.first().first.startsWith(QStringLiteral("AI 出血已自动对齐裁切（约 ")))
                << toasts_.first().first.toStdString();
            EXPECT_FALSE(toasts_.first().second);
        }
        if (!c.inHistory) {
            EXPECT_TRUE(m->history().isEmpty());
            continue;
        }
        const QVariantMap item = itemOf(*m, c.item);
        // The item now shows the composed picture; the download stays reachable through
        // rawLocalPath.
        EXPECT_EQ(item.value("localPath").toString(), fullPath());
        EXPECT_EQ(item.value("bleedFullPath").toString(), fullPath());
        EXPECT_EQ(item.value("bleedRingPath").toString(), ringPath());
        EXPECT_EQ(item.value("rawLocalPath").toString(), download());
        EXPECT_EQ(item.value("width").toInt(), full.width());
        EXPECT_DOUBLE_EQ(item.value("bleedLeftMm").toDouble(), 7);
        EXPECT_DOUBLE_EQ(item.value("bleedTopMm").toDouble(), 203);
        EXPECT_EQ(item.value("bleedAligned").toBool(), c.withSource);
        if (c.withSource) {
            EXPECT_GE(item.value("bleedNcc").toDouble(), 90);
        } else {
            EXPECT_EQ(item.value("bleedNcc").toDouble(), 0);
            // Without the artwork the scale follows from the job's numbers alone: 1170 px over 100
            // + 2 × 8.5 = 117 mm is 10 px/mm, or 254 dpi, so it can be compared exactly.
            EXPECT_DOUBLE_EQ(item.value("bleedEffectiveDpi").toDouble(), 254);
        }
        // The other item is untouched, and the history on disk says the same.
        EXPECT_FALSE(itemOf(*m, 1 - c.item).contains("bleedFullPath"));
        // A second manager on the same folder sees only what the first has already saved.
        auto reread = open();
        EXPECT_EQ(itemOf(*reread, c.item).value("bleedFullPath").toString(), fullPath());
    }
}

TEST_F(BleedFinalizeTest, AResultThatCannotBeComposedIsAnErrorAndLeavesTheItem) {
    struct Case {
        const char* name;
        const char* key;
        QVariant value;
        bool corruptDownload;
    };
    // The first two cases spoil one value of the job and keep the good download; 0.01 mm is a
    // tenth of a pixel at 10 px/mm. The last has no key and spoils the picture instead.
    const Case cases[] = {
        {"no artwork size", "origWidthMm", 0.0, false},
        {"no bleed", "bleedMm", 0.01, false},
        {"not a picture", nullptr, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toasts_.clear();
        // Asks to be applied, so an empty placement list shows that the failure stopped it.
        QVariantMap job = bleedJob(true);
        if (c.key) job.insert(QLatin1String(c.key), c.value);
        const QString path = c.corruptDownload ? assets() + QStringLiteral("/broken.png") : download();
        if (c.corruptDownload) {
            // Starts with the PNG signature, so the file passes for a PNG by its first bytes and
            // fails only when decoded.
            ASSERT_TRUE(writeBytes(path, "\x89PNG\r\n\x1a\n 不是图片"));
        }
        auto m = make({job});
        m->finalizeBleedAsset(QStringLiteral("job-b"), 0, path, job);
        ASSERT_EQ(toasts_.size(), 1);
        EXPECT_TRUE(toasts_.first().second);
        EXPECT_TRUE(toasts_.first().first.contains(QStringLiteral("本次未置入画布")))
            << toasts_.first().first.toStdString();
        EXPECT_TRUE(placements_.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(fullPath()));
        // The item keeps pointing at the good download, even in the case that finalizes another
        // file.
        EXPECT_EQ(itemOf(*m, 0).value("localPath").toString(), download());
        EXPECT_FALSE(itemOf(*m, 0).contains("bleedFullPath"));
    }
}

} // namespace
} // namespace tesk::desktop::testing
