// What the image manager reads of the open document through the real plug-in in the simulated
// Illustrator: selection and artboard sizes with the ratio texts, the main colours, canvas
// captures taken as references, and the selection capture's own linked file.

#include "AgentE2eFixture.h"
#include "ImageGenTestSupport.h"

#include "controller/HostLink.h"
#include "imagegen/ImageGenManager.h"
#include "imagegen/bleed/LocalBleedWorker.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tesk::desktop::testing {
namespace {

// Runs the image manager's canvas reads against a simulated document of known sizes and colours,
// and compares what it then reports with those figures. A test starts the simulator with the
// document, asks the manager for a read, waits in the event loop for a signal, flag or callback,
// and then checks getters, toasts and stored files. The manager keeps its last reading as state,
// so a change made by script in the document shows up after another read. The later tests repeat
// the reads across a lost connection, against the undo depth, and on a linked and then embedded
// picture.
constexpr double kPtPerMm = 72.0 / 25.4;

// An A4 artboard with a red 100 × 50 mm rectangle selected and a blue one beside it.
nlohmann::json canvasDocument() {
    // Rectangles are left, top, right, bottom in points with y growing upwards, so a top is larger
    // than its bottom. The red one spans 20 to 120 mm across and 250 down to 200 mm, which gives
    // the 100 × 50 mm the tests expect.
    const double l = 20 * kPtPerMm, t = 250 * kPtPerMm;
    return {{"fileName", "画布.ai"},
            {"artboards", {{{"name", "A4"}, {"rect", {0, 297 * kPtPerMm, 210 * kPtPerMm, 0}}}}},
            {"layers",
             {{{"title", "图层 1"},
               {"art",
                {{{"type", "path"},
                  {"rect", {l, t, l + 100 * kPtPerMm, t - 50 * kPtPerMm}},
                  {"fill", {{"cmyk", {0, 1, 1, 0}}}},
                  {"selected", true}},
                 {{"type", "path"},
                  {"rect", {l, 120 * kPtPerMm, l + 40 * kPtPerMm, 80 * kPtPerMm}},
                  {"fill", {{"rgb", {0, 0, 1}}}}}}}}}}};
}

// Helpers shared by the canvas tests. An ASSERT inside one of the void helpers ends that helper
// alone; the calling test records the failure and runs on.
class ImageGenCanvasRoad : public AgentE2eTest {
protected:
    ImageGenManager& images() { return *controller().imageGenManager(); }
    void refreshAndWait() {
        // The spy is attached before the request, so a signal sent during the call is counted too.
        QSignalSpy spy(&images(), &ImageGenManager::canvasContextChanged);
        images().refreshCanvasContext();
        ASSERT_TRUE(waitUntil([&] { return spy.size() > 0; }));
    }
    // Changes the selection in the document behind the manager's back; its stored selection is out
    // of date until the next read.
    void deselect() { ASSERT_TRUE(evalInSim(QStringLiteral("doc.selectByIds([]); return 1;"), false).ok); }
    QStringList refsFolder() { return QDir(images().refsDir()).entryList(QDir::Files); }
};

TEST_F(ImageGenCanvasRoad, TheRatioFollowsTheSelectionAndTheArtboard) {
    ASSERT_TRUE(startSim(canvasDocument()));
    refreshAndWait();
    EXPECT_TRUE(images().hasSelection());
    EXPECT_NEAR(images().selWidthMm(), 100, 0.05);
    EXPECT_NEAR(images().selHeightMm(), 50, 0.05);
    // The summary below adds 3 mm on both sides of each dimension: 100 + 2 × 3 = 106 and 50 + 2 ×
    // 3 = 56.
    EXPECT_EQ(images().estimatedBleedDpi(), 292);
    EXPECT_EQ(images().bleedTargetSummary(),
              QStringLiteral("选区 100.0×50.0mm → 含出血 106.0×56.0mm · 约 292 DPI"));
    // The automatic mode fixes no canvas size, hence the zeros, while the other two report the
    // measured one. The ratio text has 1 on its shorter side: 100:50 reads 2:1, and 210:297 reads
    // 1:1.41.
    const struct {
        const char* mode;
        const char* label;
        double w, h;
    } modes[] = {{"auto", "可选区 100×50mm", 0, 0},
                 {"selection", "选区 100×50mm (2:1)", 100, 50},
                 {"artboard", "画板 210×297mm (1:1.41)", 210, 297}};
    for (const auto& m : modes) {
        // Switching the mode works on the sizes already read, so the label is checked at once
        // without another refresh.
        images().setRatioMode(QString::fromLatin1(m.mode));
        EXPECT_EQ(images().canvasRatioLabel(), QString::fromUtf8(m.label)) << m.mode;
        EXPECT_NEAR(images().canvasWidthMm(), m.w, 0.05) << m.mode;
        EXPECT_NEAR(images().canvasHeightMm(), m.h, 0.05) << m.mode;
        EXPECT_FALSE(images().canvasRatioOutOfRange());
    }
    deselect();
    // With nothing selected, the selection mode falls back to the artboard and says so in its
    // label; the automatic mode then names the artboard without a ratio.
    images().setRatioMode(QStringLiteral("selection"));
    refreshAndWait();
    EXPECT_FALSE(images().hasSelection());
    EXPECT_EQ(images().canvasRatioLabel(), QStringLiteral("画板(无选区) 210×297mm (1:1.41)"));
    images().setRatioMode(QStringLiteral("auto"));
    EXPECT_EQ(images().canvasRatioLabel(), QStringLiteral("画板 210×297mm"));
    // Refreshing and switching modes are quiet: neither may raise a toast, even when the selection
    // is gone.
    EXPECT_TRUE(toasts().isEmpty()) << toasts().join('\n').toStdString();
}

TEST_F(ImageGenCanvasRoad, MainColoursComeFromTheSelectionElseTheDocument) {
    ASSERT_TRUE(startSim(canvasDocument()));
    QSignalSpy canvas(&images(), &ImageGenManager::canvasContextChanged);
    images().extractCanvasPalette();
    ASSERT_TRUE(waitUntil([&] { return canvas.size() > 0; }));
    // The fill given as CMYK 0, 1, 1, 0 comes back as pure red. Blue is absent because a selection
    // limits the reading to the selected art.
    EXPECT_EQ(images().canvasPalette(), QStringList{QStringLiteral("#FF0000")});
    EXPECT_TRUE(images().useCanvasPalette());
    EXPECT_EQ(controller().lastToast(), QStringLiteral("已同步画布主色：#FF0000"));
    deselect();
    // Drops the signals of the first reading; otherwise the next wait would end at once and the
    // old palette would be checked.
    canvas.clear();
    images().extractCanvasPalette();
    ASSERT_TRUE(waitUntil([&] { return canvas.size() > 0; }));
    EXPECT_EQ(images().canvasPalette().size(), 2);
    EXPECT_TRUE(images().canvasPalette().contains(QStringLiteral("#0000FF")));
    // Clearing also switches the use of the palette off, and takes effect without a signal to wait
    // for.
    images().clearCanvasPalette();
    EXPECT_TRUE(images().canvasPalette().isEmpty());
    EXPECT_FALSE(images().useCanvasPalette());
}

TEST_F(ImageGenCanvasRoad, CanvasCapturesBecomeReferencesAndLeaveNoTemporaryFile) {
    ASSERT_TRUE(startSim(canvasDocument()));
    const struct {
        bool selectedOnly;
        const char* label;
        const char* toast;
        // Width over height of what is captured. The tolerance of 0.2 leaves room for the margin:
        // around 100 × 50 mm, a margin of 5 mm gives 110:60, about 1.83, which still passes.
        double aspect;
    } cases[] = {{true, "画布选区", "已抓取选中对象作为参考图", 2.0},
                 {false, "当前画板", "已抓取当前画板作为参考图", 210.0 / 297.0}};
    for (const auto& c : cases) {
        images().captureCanvasAsReference(c.selectedOnly);
        // The flag must be up as soon as the call returns, since the wait below takes a lowered
        // flag as the end of the capture.
        EXPECT_TRUE(images().capturing());
        ASSERT_TRUE(waitUntil([&] { return !images().capturing(); }));
        EXPECT_EQ(controller().lastToast(), QString::fromUtf8(c.toast));
        EXPECT_FALSE(controller().lastToastIsError());
        // A new reference is appended, so the last entry belongs to this capture.
        const QVariantMap ref = images().referenceImages().last().toMap();
        EXPECT_EQ(ref.value("sourceLabel").toString(), QString::fromUtf8(c.label));
        const QImage stored(ref.value("localPath").toString());
        ASSERT_FALSE(stored.isNull());
        // The preview holds a margin around what it shows.
        EXPECT_NEAR(double(stored.width()) / stored.height(), c.aspect, 0.2) << c.label;
        EXPECT_LE(std::max(stored.width(), stored.height()), 1280);
    }
    EXPECT_EQ(images().referenceImages().size(), 2);
    // The stored references may stay in this folder; the intermediate captures, known by their
    // prefix, may not.
    for (const QString& name : refsFolder())
        EXPECT_FALSE(name.startsWith(QStringLiteral("cap-ref-"))) << name.toStdString();
    // The capture told the manager the sizes it saw.
    EXPECT_NEAR(images().artboardWidthMm(), 210, 0.5);

    deselect();
    // A selection capture does not fall back to the artboard: with nothing selected it ends in an
    // error toast and the two earlier references stay as they were.
    images().captureCanvasAsReference(true);
    ASSERT_TRUE(waitUntil([&] { return !images().capturing(); }));
    EXPECT_TRUE(controller().lastToastIsError());
    EXPECT_TRUE(controller().lastToast().contains(QStringLiteral("当前画布没有选中对象")))
        << controller().lastToast().toStdString();
    EXPECT_EQ(images().referenceImages().size(), 2);
}

// Illustrator restarted and the connection was found closed: the image tab's next read of the
// canvas goes out on the connection made for it, instead of asking the designer to connect.
TEST_F(ImageGenCanvasRoad, TheFirstReadAfterALostConnectionWaitsForTheReconnect) {
    const struct {
        const char* label;
        std::function<void(ImageGenManager&)> act;
        std::function<bool(ImageGenManager&)> done;
        // Null for a read that reports no toast of its own; the text check is then skipped.
        const char* toast;
    } cases[] = {
        {"the main colours", [](ImageGenManager& m) { m.extractCanvasPalette(); },
         [](ImageGenManager& m) { return !m.canvasPalette().isEmpty(); }, "已同步画布主色：#FF0000"},
        {"the selection's size", [](ImageGenManager& m) { m.refreshCanvasContext(); },
         [](ImageGenManager& m) { return m.hasSelection(); }, nullptr},
        {"a capture as reference", [](ImageGenManager& m) { m.captureCanvasAsReference(true); },
         [](ImageGenManager& m) { return !m.capturing() && !m.referenceImages().isEmpty(); },
         "已抓取选中对象作为参考图"},
    };
    ASSERT_TRUE(startSim(canvasDocument()));
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.label);
        // Palette and references are emptied before the connection is lost, so results left by an
        // earlier case cannot satisfy the wait.
        images().clearCanvasPalette();
        images().clearReferences();
        ASSERT_TRUE(loseConnectionToARestartedPlugIn(canvasDocument()));
        // The read is asked for straight after the loss, with no reconnect by the test; the
        // connected state checked afterwards must come from the read itself.
        cs.act(images());
        // Waiting for the link to be idle as well keeps work of this case from running into the
        // next case's lost connection.
        ASSERT_TRUE(waitUntil([&] { return cs.done(images()) && controller().hostLink()->idle(); }))
            << controller().lastToast().toStdString();
        EXPECT_TRUE(controller().connectedToRealHostProperty());
        if (cs.toast) {
            EXPECT_EQ(controller().lastToast(), QString::fromUtf8(cs.toast));
        }
        EXPECT_FALSE(controller().lastToastIsError()) << controller().lastToast().toStdString();
    }
}

// Reading the canvas changes nothing the designer made, so it leaves no step in the undo
// history: the designer's next undo (and the chat's) still takes back the designer's own change.
TEST_F(ImageGenCanvasRoad, ReadingTheCanvasLeavesNoUndoStep) {
    ASSERT_TRUE(startSim(canvasDocument()));
    // Gives the history a step of the designer's own, so the depth compared below is at least 1.
    ASSERT_TRUE(evalInSim(QStringLiteral("doc.addPath([[0, 0], [10, 10]], {}); return 1;"), false).ok);
    const int depth = undoDepth();
    ASSERT_GE(depth, 1);
    auto workflowCapture = [&](double bleedMm) {
        bool done = false;
        images().captureSelectionForWorkflow(bleedMm,
                                             [&](bool ok, const CapturedSelection&, const QString& e) {
                                                 EXPECT_TRUE(ok) << e.toStdString();
                                                 done = true;
                                             });
        // Blocks until the callback has run, so the undo depth is compared after the capture has
        // finished.
        EXPECT_TRUE(waitUntil([&] { return done; }));
    };
    auto referenceCapture = [&](bool selectedOnly) {
        images().captureCanvasAsReference(selectedOnly);
        EXPECT_TRUE(waitUntil([&] { return !images().capturing(); }));
        EXPECT_FALSE(controller().lastToastIsError()) << controller().lastToast().toStdString();
    };
    auto palette = [&] {
        QSignalSpy canvas(&images(), &ImageGenManager::canvasContextChanged);
        images().extractCanvasPalette();
        EXPECT_TRUE(waitUntil([&] { return canvas.size() > 0; }));
    };
    const std::pair<const char*, std::function<void()>> reads[] = {
        {"canvas context", [&] { refreshAndWait(); }},
        {"main colours", palette},
        {"selection as reference", [&] { referenceCapture(true); }},
        {"artboard as reference", [&] { referenceCapture(false); }},
        {"selection for the bleed", [&] { workflowCapture(3); }},
        {"selection for the edit", [&] { workflowCapture(0); }}};
    // The depth is taken once, before the loop. A step left by one read therefore also fails the
    // reads after it, and the first name reported is the one to look at.
    for (const auto& [name, read] : reads) {
        read();
        EXPECT_EQ(undoDepth(), depth) << name;
    }
}

TEST_F(ImageGenCanvasRoad, ASelectedLinkedPictureIsReadFromItsOwnFile) {
    ASSERT_TRUE(startSim(canvasDocument()));
    // One colour: the file is taken on its aspect alone, as no likeness can be measured.
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 90));
    const QString file = tempPath(QStringLiteral("linked.png"));
    ASSERT_TRUE(picture.save(file));
    // Placed as a link, the picture stays a file of its own on disk, which the capture can open in
    // place of a rendered preview.
    const HostEvalOutcome placed = evalInSim(
        QStringLiteral("return doc.placeImage(%1, {embed: false});").arg(QStringLiteral("'") + file + "'"),
        false);
    ASSERT_TRUE(placed.ok) << placed.error.toStdString();

    auto capture = [&](double bleedMm) {
        // Empty means no answer yet, which keeps a capture that failed apart from one that has not
        // returned.
        std::optional<std::pair<bool, CapturedSelection>> got;
        QString error;
        images().captureSelectionForWorkflow(bleedMm,
                                             [&](bool ok, const CapturedSelection& s, const QString& e) {
                                                 got = std::make_pair(ok, s);
                                                 error = e;
                                             });
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
        // ASSERT cannot be used in a lambda that returns a value, so a failure is recorded here
        // and an empty selection is returned.
        EXPECT_TRUE(got && got->first) << error.toStdString();
        return got ? got->second : CapturedSelection{};
    };
    const CapturedSelection linked = capture(0);
    EXPECT_TRUE(linked.fromLinkedFile);
    // The full 800 × 400 pixels show that the file itself was read. It was saved from an RGB32
    // image, so the RGBA format checked next is the capture's own conversion.
    EXPECT_EQ(linked.image.size(), QSize(800, 400));
    EXPECT_EQ(linked.image.format(), QImage::Format_RGBA8888);
    // No refresh is requested in this test; the capture itself brings the manager's selection size
    // up to date, here 800:400 = 2.
    EXPECT_TRUE(images().hasSelection());
    EXPECT_NEAR(images().selWidthMm() / images().selHeightMm(), 2.0, 0.02);

    // Embedded, the same picture is the canvas's preview.
    ASSERT_TRUE(evalInSim(QStringLiteral("doc.embedImages(); return 1;"), false).ok);
    const CapturedSelection embedded = capture(3);
    EXPECT_FALSE(embedded.fromLinkedFile);
    EXPECT_FALSE(embedded.image.isNull());
    // Neither the linked nor the embedded capture may leave its intermediate file in the
    // references folder.
    for (const QString& name : refsFolder())
        EXPECT_FALSE(name.startsWith(QStringLiteral("cap-wf-"))) << name.toStdString();
}

} // namespace
} // namespace tesk::desktop::testing
