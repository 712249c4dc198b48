// The manager's own state against real files: option rules, prices, the history file and what
// deleting a job may touch, the agent refusals, and pictures probed before they are decoded.

#include "ImageGenTestSupport.h"
#include "PlatformTestSupport.h"

#include "imagegen/ImageGenManager.h"
#include "imagegen/ImageHistoryModel.h"
#include "imagegen/ImageProbe.h"
#include "imagegen/ImageScriptErrorText.h"
#include "imagegen/bleed/LocalBleedWorker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace tesk::desktop::testing {
namespace {

// Gives each test a fresh temporary folder, a way to build a manager on it, and a record of what
// that manager told the designer or asked of the login window. Tests that need stored jobs write
// the history file first and build the manager afterwards, since the file's content is expected in
// the manager as soon as it exists.
class ImageGenManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }

    // A subfolder of the temporary root, so a test can put files beside it and check that the
    // manager leaves them alone. SetUp does not create it.
    QString storage() const { return root_.filePath(QStringLiteral("image-gen")); }
    // Only the toast and login hooks are filled. The host hooks stay empty, which is how these
    // tests stand for a design program that is not connected. Both lambdas hold the fixture's
    // address, so the manager has to be destroyed before the fixture, as a local of the test body
    // is.
    std::unique_ptr<ImageGenManager> make() {
        ImageGenHostHooks hooks;
        hooks.toast = [this](const QString& m, bool e) { toasts_.append({m, e}); };
        hooks.requestOpenLoginModal = [this] { ++logins_; };
        return std::make_unique<ImageGenManager>(nullptr, hooks, nullptr, storage());
    }
    // The qualified name reaches the support function, which this member would otherwise hide. A
    // failed ASSERT here leaves this helper only: the test is marked failed but its body goes on.
    void writeHistory(const QVariantList& jobs) { ASSERT_TRUE(testing::writeHistory(storage(), jobs)); }
    // A missing or unreadable file gives the same empty array as an empty one. A test that checks
    // for the absence of a word in the file must therefore also check that the bytes are not
    // empty.
    QByteArray historyBytes() const {
        QFile f(storage() + QStringLiteral("/history.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Deletes the folder with everything in it when the fixture ends, so a test that takes away
    // write permission inside it has to give it back.
    QTemporaryDir root_;
    // Each entry is the message and whether it was raised as an error, in the order told. The list
    // grows through the whole test unless the test clears it.
    QList<std::pair<QString, bool>> toasts_;
    int logins_ = 0;
};

TEST_F(ImageGenManagerTest, OptionSettersNormaliseAndSignalOnlyRealChanges) {
    auto m = make();
    QSignalSpy options(m.get(), &ImageGenManager::optionsChanged);
    struct Case {
        double in, stored;
        bool emits;
    };
    // The cases share one manager, so their order matters. The bleed is held between 0.5 and 50 mm
    // and rounded to a tenth: 3.04 rounds to the 3.0 already stored by the case before it and
    // stays silent, while 3.05 becomes 3.1 and signals. Running 3.04 first would make it a real
    // change.
    const Case bleed[] = {
        {0.2, 0.5, true}, {123, 50, true}, {3.0, 3.0, true}, {3.04, 3.0, false}, {3.05, 3.1, true}};
    for (const Case& c : bleed) {
        options.clear();
        m->setBleedMm(c.in);
        EXPECT_DOUBLE_EQ(m->bleedMm(), c.stored) << c.in;
        EXPECT_EQ(options.size(), c.emits ? 1 : 0) << c.in;
    }
    // The count is held between 1 and 4: 0 and -3 rise to 1, 9 drops to 4, and 3 passes unchanged.
    const std::pair<int, int> counts[] = {{0, 1}, {-3, 1}, {3, 3}, {9, 4}};
    for (auto [in, stored] : counts) {
        m->setGenerateCount(in);
        EXPECT_EQ(m->generateCount(), stored) << in;
    }
    // A mode the setter does not know becomes "auto" and is not stored as given.
    m->setRatioMode(QStringLiteral("Selection"));
    EXPECT_EQ(m->ratioMode(), QStringLiteral("auto"));
    m->setRatioMode(QStringLiteral("artboard"));
    EXPECT_EQ(m->ratioMode(), QStringLiteral("artboard"));

    QSignalSpy canvas(m.get(), &ImageGenManager::canvasContextChanged);
    m->setWorkMode(QStringLiteral("bleed"));
    EXPECT_EQ(canvas.size(), 1); // a bleed needs the canvas read again
    // An unknown mode falls back to "create". The canvas count stays at 1 below, so leaving the
    // bleed mode does not announce a new canvas context.
    m->setWorkMode(QStringLiteral("whatever"));
    EXPECT_EQ(m->workMode(), QStringLiteral("create"));
    EXPECT_EQ(canvas.size(), 1);
}

TEST_F(ImageGenManagerTest, CostTextWithoutAnAccountUsesTheListPrice) {
    auto m = make();
    // One picture costs 0.08 yuan. Counts of zero or less are priced as one picture, so the text
    // never shows a free or negative cost, and three pictures give 3 × 0.08 = 0.24.
    EXPECT_EQ(m->formatCostText(1), QStringLiteral("¥0.08"));
    EXPECT_EQ(m->formatCostText(0), QStringLiteral("¥0.08"));
    EXPECT_EQ(m->formatCostText(-2), QStringLiteral("¥0.08"));
    EXPECT_EQ(m->formatCostText(3), QStringLiteral("¥0.24"));
}

TEST_F(ImageGenManagerTest, HistoryFileRules) {
    // Not an array (another program's object, a file cut short on disk): an empty history,
    // overwritten with an array at the next change, and the file as it was kept beside it.
    for (const QByteArray& unreadable :
         {QByteArray(R"({"id":"x"})"), QByteArray(R"([{"id":"j1","status":"done","prompt":"茶叶)")}) {
        // Starting from no folder keeps the copy set aside in the first round out of the second,
        // where exactly one such copy is expected.
        QDir(storage()).removeRecursively();
        ASSERT_TRUE(writeBytes(storage() + QStringLiteral("/history.json"), unreadable));
        auto m = make();
        EXPECT_TRUE(m->history().isEmpty());
        // Nothing was loaded, so there is no running job to ask about and the poll timer must stay
        // idle.
        EXPECT_FALSE(m->jobPollTimer().isActive());
        QSignalSpy changed(m.get(), &ImageGenManager::historyChanged);
        // Clearing a history that is already empty still signals once and saves. That makes it the
        // simplest change with which to force the first write after a failed load.
        m->clearHistory();
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(historyBytes(), QByteArray("[]"));
        // The middle of the name varies, so the copy is found by pattern. Exactly one match shows
        // that the old content was set aside once, and the comparison below shows that it was kept
        // byte for byte.
        const QStringList aside =
            QDir(storage()).entryList({QStringLiteral("history.corrupt-*.json")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << unreadable.constData();
        QFile kept(storage() + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), unreadable);
    }
    // A job still running when the program ended is polled again.
    QVariantMap running = finishedJob(QStringLiteral("j1"), QStringLiteral("create"), {});
    // The support function builds a finished job, so the status is replaced here to make it look
    // interrupted.
    running.insert(QStringLiteral("status"), QStringLiteral("running"));
    writeHistory({running});
    {
        auto m = make();
        EXPECT_TRUE(m->hasActiveJobs());
        EXPECT_TRUE(m->jobPollTimer().isActive());
        // Milliseconds between two polls.
        EXPECT_EQ(m->jobPollTimer().interval(), 2500);
        // An unknown id changes nothing and leaves the file as it was.
        const QByteArray before = historyBytes();
        QSignalSpy changed(m.get(), &ImageGenManager::historyChanged);
        m->deleteHistoryJob(QStringLiteral("nope"));
        EXPECT_EQ(changed.size(), 0);
        EXPECT_EQ(historyBytes(), before);
    }
}

// A history file that cannot be read still holds the designer's records: the session's changes
// stay in memory and the file stays as it was.
TEST_F(ImageGenManagerTest, AHistoryItCannotReadIsNeverWrittenOver) {
    const QString path = storage() + QStringLiteral("/history.json");
    const QByteArray kept(R"([{"id":"j1","status":"done","prompt":"茶叶"}])");
    ASSERT_TRUE(writeBytes(path, kept));
    // Write permission without read permission: loading fails, yet an attempt to overwrite would
    // succeed. Were writing forbidden too, the file would survive whatever the manager did and the
    // test would prove nothing.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    {
        // Held for this block, and the manager is built inside it, because the load at
        // construction is the step that must meet the unreadable file.
        const tesk::testing::PermissionChecksEnforced enforced;
        auto m = make();
        EXPECT_TRUE(m->history().isEmpty());
        QSignalSpy changed(m.get(), &ImageGenManager::historyChanged);
        m->clearHistory();
        // The change is still announced to the interface, although nothing of it may reach the
        // disk.
        EXPECT_EQ(changed.size(), 1);
    }
    // Reading has to be allowed again first, or historyBytes would return an empty array and the
    // comparison would fail for the wrong reason.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(historyBytes(), kept);
}

// A history that cannot be saved (a read-only folder) keeps the previous file whole and tells
// the designer once, not at every later change; a save that works again ends the failure, so
// the next one is told again.
TEST_F(ImageGenManagerTest, AHistoryThatCannotBeSavedIsToldOnceAndLeavesTheFileWhole) {
    writeHistory({finishedJob(QStringLiteral("j1"), QStringLiteral("create"), {}),
                  finishedJob(QStringLiteral("j2"), QStringLiteral("create"), {}),
                  finishedJob(QStringLiteral("j3"), QStringLiteral("create"), {})});
    const QByteArray before = historyBytes();
    auto m = make();
    ASSERT_EQ(m->history().size(), 3);
    // Counts only errors that name the history file, so other toasts cannot disturb the result.
    // The list is not cleared in this test, so the numbers are running totals: 1 after the first
    // failure, still 1 after the second, 2 at the end.
    const auto errors = [this] {
        int n = 0;
        for (const auto& [message, isError] : toasts_)
            if (isError && message.contains(QLatin1String("history.json"))) ++n;
        return n;
    };
    // Remembered so that the folder gets back exactly the permissions it had.
    const QFile::Permissions open = QFile::permissions(storage());
    // The folder can be listed and entered, but no file in it can be created, renamed or removed.
    // The history file keeps its own write permission, so a save that wrote straight into it would
    // succeed and be caught by the comparison with the earlier bytes.
    ASSERT_TRUE(QFile::setPermissions(storage(), QFile::ReadOwner | QFile::ExeOwner));
    {
        const tesk::testing::PermissionChecksEnforced enforced;
        m->deleteHistoryJob(QStringLiteral("j1"));
        EXPECT_EQ(errors(), 1);
        m->deleteHistoryJob(QStringLiteral("j2"));
        EXPECT_EQ(errors(), 1);
        // Both deletions hold in memory, 3 - 2 = 1 job, even though neither was saved.
        EXPECT_EQ(m->history().size(), 1);
    }
    ASSERT_TRUE(QFile::setPermissions(storage(), open));
    EXPECT_EQ(historyBytes(), before);
    // The first save that works writes the state in memory, so the two deletions that failed to
    // reach the disk arrive with this one and the file goes from three jobs to none. It also ends
    // the failure, which the next block relies on.
    m->deleteHistoryJob(QStringLiteral("j3"));
    EXPECT_EQ(historyBytes(), QByteArray("[]"));
    ASSERT_TRUE(QFile::setPermissions(storage(), QFile::ReadOwner | QFile::ExeOwner));
    {
        const tesk::testing::PermissionChecksEnforced enforced;
        m->clearHistory();
        EXPECT_EQ(errors(), 2);
    }
    // Without write permission on the folder, the temporary directory could not remove the files
    // in it at the end of the test.
    ASSERT_TRUE(QFile::setPermissions(storage(), open));
}

// The history is written whole or not at all: a process killed while it rewrites the file
// leaves one that parses with every job.
TEST_F(ImageGenManagerTest, AHistoryKilledWhileBeingWrittenStillParses) {
    // Size is the point here: 60 jobs with 4000 characters of three UTF-8 bytes each make about
    // 720,000 bytes, so a save takes long enough for the kill to land inside it. The file is not
    // rewritten between the rounds below, so each round starts from what the last kill left.
    QVariantList jobs;
    for (int i = 0; i < 60; ++i) {
        QVariantMap job = finishedJob(QStringLiteral("job-%1").arg(i), QStringLiteral("create"), {});
        job.insert(QStringLiteral("prompt"), QString(4000, QChar(0x84DD)));
        jobs.append(job);
    }
    writeHistory(jobs);
    for (int round = 0; round < 5; ++round) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        // The path of a helper program, set when the tests are built. It gets the storage folder
        // as its argument and reports its saves as lines on standard output, which the loop below
        // counts.
        writer.start(QStringLiteral(TESK_HISTORY_WRITER), {storage()});
        ASSERT_TRUE(writer.waitForStarted());
        // Killed after a number of saves that changes with the round, mostly in mid-write.
        QByteArray out;
        // The rounds wait for 3, 10, 17, 24 and 31 lines. The check of the process state ends the
        // loop if the helper stops by itself, which would otherwise leave the test waiting for
        // lines that never come.
        while (out.count('\n') < 3 + round * 7 && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(5000);
            out += writer.readAllStandardOutput();
        }
        // The process is ended without a chance to finish or tidy up. Waiting for its end comes
        // before the file is read, so that nothing is still writing to it.
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished());
        QJsonParseError error;
        // Parsing alone is not enough, because an empty array parses as well. The count of 60
        // below shows that it is the full history.
        const QJsonDocument doc = QJsonDocument::fromJson(historyBytes(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << "round " << round;
        ASSERT_TRUE(doc.isArray());
        EXPECT_EQ(doc.array().size(), 60) << "round " << round;
    }
}

TEST_F(ImageGenManagerTest, DeletingAJobRemovesItsFilesInsideTheImageFolderOnly) {
    const QString inside = storage() + QStringLiteral("/assets/a1.png");
    const QString source = storage() + QStringLiteral("/refs/edit-src-1.png");
    const QString outside = root_.filePath(QStringLiteral("designer/poster.png"));
    // As text this path begins with the image folder, but it climbs out again: from
    // image-gen/assets two steps up is the temporary root, so it names designer/logo.png beside
    // the folder. A comparison of path prefixes without resolving the dots would let it through.
    const QString sneaky = storage() + QStringLiteral("/assets/../../designer/logo.png");
    // The last file is written at its resolved place, which is also the name under which its
    // survival is checked at the end.
    for (const QString& p : {inside, source, outside, QDir::cleanPath(sneaky)})
        ASSERT_TRUE(writeBytes(p, encodedImage(4, 4, "PNG")));
    // An edit job has two files of its own, the result and the copy of the picture it started
    // from. Deleting the job has to remove both.
    QVariantMap job = finishedJob(QStringLiteral("j1"), QStringLiteral("edit"), inside);
    job.insert(QStringLiteral("sourceLocalPath"), source);
    QVariantMap hostile = finishedJob(QStringLiteral("j2"), QStringLiteral("create"), outside);
    hostile.insert(QStringLiteral("sourceLocalPath"), sneaky);
    writeHistory({job, hostile});
    auto m = make();
    m->deleteHistoryJob(QStringLiteral("j1"));
    EXPECT_FALSE(QFileInfo::exists(inside));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(m->history().size(), 1);
    // The second job, whose paths both lead outside, is removed through clearing, so the two ways
    // of deleting are each used once. The job leaves the history while its files stay.
    m->clearHistory();
    EXPECT_TRUE(m->history().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(QDir::cleanPath(sneaky)));
}

TEST_F(ImageGenManagerTest, AgentRequestsAreCheckedBeforeAnythingStarts) {
    auto m = make();
    // One refused request: the call, the exact error the agent gets back, and how often the login
    // window is asked for.
    struct Case {
        const char* name;
        std::function<void(ImageGenManager&, ImageGenManager::AgentDone)> call;
        QString error;
        int logins;
    };
    // The text is checked before the account. A blank prompt or instruction is refused without
    // opening the login window, while a usable text without an account opens it once.
    const Case cases[] = {
        {"blank prompt",
         [](ImageGenManager& g, auto d) { g.generateForAgent(QStringLiteral("  "), 0, 0, false, {}, d); },
         QStringLiteral("生图提示词不能为空"), 0},
        {"create logged out",
         [](ImageGenManager& g, auto d) {
             g.generateForAgent(QStringLiteral("海报"), 210, 297, false, {}, d);
         },
         QStringLiteral("AI 文生图需要先登录账号"), 1},
        {"blank instruction",
         [](ImageGenManager& g, auto d) { g.editSelectionForAgent(QStringLiteral(" "), true, d); },
         QStringLiteral("图像编辑指令不能为空"), 0},
        {"edit logged out",
         [](ImageGenManager& g, auto d) { g.editSelectionForAgent(QStringLiteral("去掉文字"), true, d); },
         QStringLiteral("AI 图像编辑需要先登录账号"), 1},
    };
    for (const Case& c : cases) {
        // The counter belongs to the fixture, so it is reset for each case.
        logins_ = 0;
        QJsonObject answer;
        // Counts the answers, because an agent must get exactly one. The callback writes to locals
        // of this loop body, so it relies on the refusal being given within the call and not at
        // some later time.
        int answers = 0;
        c.call(*m, [&](const QJsonObject& o) {
            answer = o;
            ++answers;
        });
        EXPECT_EQ(answers, 1) << c.name;
        EXPECT_FALSE(answer.value(QStringLiteral("ok")).toBool()) << c.name;
        EXPECT_EQ(answer.value(QStringLiteral("error")).toString(), c.error) << c.name;
        EXPECT_EQ(logins_, c.logins) << c.name;
        // A refusal must leave neither flag set, or the next case would meet a manager that looks
        // busy.
        EXPECT_FALSE(m->agentRequestPending()) << c.name;
        EXPECT_FALSE(m->submitting()) << c.name;
    }
    // A completion with nobody waiting changes nothing.
    QSignalSpy options(m.get(), &ImageGenManager::optionsChanged);
    // Neither call has a request to finish or cancel. The check on the spy shows that no option is
    // announced as changed.
    m->completeAgentRequest(QJsonObject{{QStringLiteral("ok"), true}}, {});
    m->cancelAgentRequest();
    EXPECT_EQ(options.size(), 0);
}

TEST_F(ImageGenManagerTest, PicturesAreProbedBeforeTheyAreDecoded) {
    // Cutting the end keeps the header, so the size can still be read and the damage shows only
    // when the pixels are decoded.
    QByteArray cut = encodedImage(300, 200, "PNG");
    cut.chop(cut.size() / 2);
    QByteArray garbage(4096, 'x');
    // A refused picture is recognised by a part of its error text, so the reason is checked as
    // well as the refusal.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool accepted;
        QString format;
        QString errorPart;
    };
    // The size is judged from the header, which the made-up PNGs only declare. 20000 × 1 is just
    // 20,000 pixels, fewer than the accepted 300 × 200, so it is the width that refuses it. 12000
    // × 12000 would need 576 million bytes at four bytes a pixel. A size of zero counts as damage,
    // not as an oversize.
    const Case cases[] = {
        {"png", encodedImage(300, 200, "PNG"), true, QStringLiteral("png"), {}},
        {"jpeg", encodedImage(120, 80, "JPEG"), true, QStringLiteral("jpeg"), {}},
        {"empty", {}, false, {}, QStringLiteral("为空")},
        {"not a picture", garbage, false, {}, QStringLiteral("无法识别")},
        {"html error page",
         QByteArray("<html><body>502 Bad Gateway</body></html>"),
         false,
         {},
         QStringLiteral("无法识别")},
        {"cut in half", cut, false, {}, QStringLiteral("损坏")},
        {"jpeg cut in half",
         encodedImage(300, 200, "JPEG").left(encodedImage(300, 200, "JPEG").size() / 2),
         false,
         {},
         QStringLiteral("损坏")},
        {"too wide", pngDeclaring(20000, 1), false, {}, QStringLiteral("尺寸过大")},
        {"decompression bomb", pngDeclaring(12000, 12000), false, {}, QStringLiteral("尺寸过大")},
        {"zero size", pngDeclaring(0, 0), false, {}, QStringLiteral("损坏")},
    };
    for (const Case& c : cases) {
        const ProbedImage p = probeAndDecodeImage(c.bytes);
        EXPECT_EQ(!p.image.isNull(), c.accepted) << c.name << " " << p.error.toStdString();
        if (c.accepted) {
            EXPECT_EQ(p.format, c.format) << c.name;
        } else {
            EXPECT_TRUE(p.error.contains(c.errorPart)) << c.name << ": " << p.error.toStdString();
        }
    }
    // A 16-bit PNG decodes to eight bytes a pixel; within the pixel limit it is a sound picture.
    QImage deep(600, 500, QImage::Format_RGBA64);
    deep.fill(QColor(30, 160, 90));
    QByteArray deepPng;
    QBuffer deepBuffer(&deepPng);
    deepBuffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(deep.save(&deepBuffer, "PNG"));
    ImageProbeLimits exact;
    // The limit is inclusive: 300,000 pixels pass with a limit of 300,000 and are refused with
    // 299,999 below.
    exact.maxPixels = 600 * 500;
    const ProbedImage deepProbed = probeAndDecodeImage(deepPng, exact);
    EXPECT_EQ(deepProbed.image.size(), QSize(600, 500)) << deepProbed.error.toStdString();
    exact.maxPixels = 600 * 500 - 1;
    EXPECT_TRUE(probeAndDecodeImage(deepPng, exact).error.contains(QStringLiteral("尺寸过大")));

    // The limit on the encoded size works separately from the one on pixels: this picture is
    // accepted above with the default limits.
    ImageProbeLimits small;
    small.maxBytes = 100;
    EXPECT_TRUE(
        probeAndDecodeImage(encodedImage(300, 200, "PNG"), small).error.contains(QStringLiteral("过大")));
}

TEST_F(ImageGenManagerTest, DataUrlsKeepAlphaAsPngAndScaleLargePictures) {
    const QString alpha = root_.filePath(QStringLiteral("alpha.png"));
    QImage wide(4000, 2000, QImage::Format_ARGB32);
    // Half transparent, which is what makes the result a PNG. A JPEG would lose the transparency.
    wide.fill(QColor(10, 20, 30, 128));
    ASSERT_TRUE(wide.save(alpha));
    const QString url = ImageGenManager::imageToDataUrl(alpha);
    ASSERT_TRUE(url.startsWith(QStringLiteral("data:image/png;base64,")));
    // The prefix checked above is 22 characters long, and the JPEG one further down is 23; what
    // follows is the base64 text. The longer side is brought to 1280, a factor of 0.32, so 4000 ×
    // 2000 becomes 1280 × 640.
    const QImage back = QImage::fromData(QByteArray::fromBase64(url.mid(22).toLatin1()));
    EXPECT_EQ(back.size(), QSize(1280, 640));

    const QString opaque = root_.filePath(QStringLiteral("tall.jpg"));
    // The longer side is exactly 1280 and must pass without scaling, so the limit is inclusive. It
    // is the height this time, which shows that the longer side counts and not the width.
    ASSERT_TRUE(writeBytes(opaque, encodedImage(1000, 1280, "JPEG")));
    const QString jpeg = ImageGenManager::imageToDataUrl(opaque);
    ASSERT_TRUE(jpeg.startsWith(QStringLiteral("data:image/jpeg;base64,")));
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(jpeg.mid(23).toLatin1())).size(), QSize(1000, 1280));
    // A file that is not there gives an empty text, which callers can test for, and not a data URL
    // without content.
    EXPECT_TRUE(ImageGenManager::imageToDataUrl(root_.filePath(QStringLiteral("missing.png"))).isEmpty());
}

// A picture held in memory (the bleed's canvas and mask) is always a PNG, opaque or not, scaled
// down only when a positive side limit asks for it.
TEST_F(ImageGenManagerTest, PicturesInMemoryBecomePngDataUrls) {
    QImage opaque(2000, 1000, QImage::Format_RGBA8888);
    opaque.fill(QColor(200, 40, 30));
    struct Case {
        const char* label;
        int maxSide;
        QSize expected;
    };
    // A limit of 1536 scales 2000 × 1000 by 0.768 to 1536 × 768. A limit equal to the longer side
    // leaves the picture alone, and 0 means no limit, not a picture without size.
    const Case cases[] = {{"scaled", 1536, QSize(1536, 768)},
                          {"fits", 2000, QSize(2000, 1000)},
                          {"noLimit", 0, QSize(2000, 1000)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString url = ImageGenManager::imageToPngDataUrl(opaque, c.maxSide);
        ASSERT_TRUE(url.startsWith(QStringLiteral("data:image/png;base64,")));
        const QImage back = QImage::fromData(QByteArray::fromBase64(url.mid(22).toLatin1()), "PNG");
        EXPECT_EQ(back.size(), c.expected);
        // An exact match is fair here: the picture is one flat colour and PNG loses nothing. It
        // would also show red and blue being swapped on the way.
        EXPECT_EQ(back.pixelColor(10, 10), QColor(200, 40, 30));
    }
    EXPECT_TRUE(ImageGenManager::imageToPngDataUrl(QImage(), 1536).isEmpty());
}

TEST_F(ImageGenManagerTest, FileUrlsAndPathsResolveAlike) {
    // Surrounding spaces are dropped and the scheme is recognised in any case, while a plain path
    // comes back as it is.
    EXPECT_EQ(ImageGenManager::localPathFromUrlOrPath(QStringLiteral("  FILE:///tmp/a.png ")),
              QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(ImageGenManager::localPathFromUrlOrPath(QStringLiteral("/tmp/b.png")),
              QStringLiteral("/tmp/b.png"));
    auto m = make();
    // A blank path is treated like a file that does not exist, and that is checked before the
    // host. Otherwise the designer would be told to connect for a picture that could not be placed
    // anyway.
    m->placeToCanvas(QStringLiteral("   "));
    ASSERT_EQ(toasts_.size(), 1);
    EXPECT_EQ(toasts_.last().first, QStringLiteral("本地图片文件不存在，请重新生成"));
    EXPECT_TRUE(toasts_.last().second);
    // A file that exists but no host: told to connect, nothing placed, the flag untouched.
    const QString file = root_.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(writeBytes(file, encodedImage(4, 4, "PNG")));
    m->placeToCanvas(QUrl::fromLocalFile(file).toString());
    EXPECT_EQ(toasts_.last().first, QStringLiteral("请先连接 Adobe Illustrator 再置入画布"));
    EXPECT_FALSE(m->placing());
}

TEST_F(ImageGenManagerTest, RatioTextsNameTheNearestRatio) {
    const struct {
        double w, h;
        // A ratio close to a common one takes its name: 3 × 4.05 is 0.741, near enough to 0.75 for
        // "3:4". One that is not close is spelled out with the shorter side as 1: 297 / 210 =
        // 1.414 gives "1:1.41". A side of zero gives no text, and neither does the extreme 5 ×
        // 0.01.
        const char* label;
    } cases[] = {{1920, 1080, "16:9"}, {1000, 1000.2, "1:1"}, {0, 5, ""},     {210, 297, "1:1.41"},
                 {1.9, 1, "1.90:1"},   {0.4, 1, "1:2.50"},    {7, 3, "21:9"}, {100, 400, "1:4.00"},
                 {3, 4.05, "3:4"},     {5, 0.01, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ImageGenManager::aspectRatioLabel(c.w, c.h), QString::fromUtf8(c.label))
            << c.w << "x" << c.h;
}

TEST_F(ImageGenManagerTest, PaletteScansBecomeAtMostFiveDistinctColours) {
    // Builds the list in the form the host's scan delivers, one map with a colour text for each
    // entry.
    auto scan = [](std::initializer_list<const char*> colours) {
        QVariantList list;
        for (const char* c : colours)
            list.append(QVariantMap{{QStringLiteral("color"), QString::fromLatin1(c)}});
        return list;
    };
    // White and full black are left out, as they say nothing about a palette. Half grey is 127.5
    // of 255, rounded to 128, which is 80 in hexadecimal.
    EXPECT_EQ(ImageGenManager::paletteFromScan(scan({"RGB(255,255,255)", "CMYK(0,0,0,100)", "Gray(50%)"})),
              QStringList{QStringLiteral("#808080")});
    // Dropped are the spot colour, the repeated red, the number too large to read, and the nearly
    // black and nearly white entries at the end. A channel above 255 is cut to it, so 300 becomes
    // FF. Grey is an amount of ink: 95% leaves 5% of 255, 12.75, rounded to 13 or 0D. The order of
    // the scan is kept.
    EXPECT_EQ(
        ImageGenManager::paletteFromScan(
            scan({"CMYK(0,100,100,0)", "Spot(Brand)", "RGB(10,200,30)", "CMYK(0,100,100,0)",
                  "RGB(99999999999,0,0)", "RGB(1,2,300)", "Gray(95%)", "RGB(12,12,12)", "RGB(249,250,248)"})),
        (QStringList{QStringLiteral("#FF0000"), QStringLiteral("#0AC81E"), QStringLiteral("#0102FF"),
                     QStringLiteral("#0D0D0D")}));
    // Six of these eight reds lie at least ten steps apart, so it is the limit of five that ends
    // the list.
    EXPECT_EQ(
        ImageGenManager::paletteFromScan(scan({"RGB(1,0,0)", "RGB(2,0,0)", "RGB(30,0,0)", "RGB(40,0,0)",
                                               "RGB(50,0,0)", "RGB(60,0,0)", "RGB(70,0,0)", "RGB(80,0,0)"}))
            .size(),
        5);
    auto m = make();
    QSignalSpy canvas(m.get(), &ImageGenManager::canvasContextChanged);
    m->clearCanvasPalette(); // nothing to clear: nothing said
    EXPECT_EQ(canvas.size(), 0);
    m->extractCanvasPalette();
    ASSERT_EQ(toasts_.size(), 1);
    EXPECT_EQ(toasts_.last().first, QStringLiteral("请先连接 Adobe Illustrator 再提取主色"));
}

TEST_F(ImageGenManagerTest, WithoutAHostTheCanvasContextFallsBackSilently) {
    auto m = make();
    // Before the first read the label says that the canvas has not been read. After a read without
    // a host it changes to a free ratio, so the two states stay distinguishable.
    EXPECT_EQ(m->canvasRatioLabel(), QStringLiteral("未读取画布"));
    QSignalSpy canvas(m.get(), &ImageGenManager::canvasContextChanged);
    QSignalSpy preview(m.get(), &ImageGenManager::bleedPreviewChanged);
    // Both signals are sent even though there was no host to ask, so the interface lets go of what
    // it showed before.
    m->refreshCanvasContext();
    EXPECT_EQ(canvas.size(), 1);
    EXPECT_EQ(preview.size(), 1);
    EXPECT_EQ(m->canvasRatioLabel(), QStringLiteral("自由比例"));
    EXPECT_FALSE(m->hasSelection());
    EXPECT_EQ(m->estimatedBleedDpi(), 0);
    EXPECT_EQ(m->bleedTargetSummary(), QStringLiteral("请在 Illustrator 中选中需要加出血的对象"));
    m->captureCanvasAsReference(true);
    EXPECT_EQ(toasts_.last().first, QStringLiteral("请先连接 Adobe Illustrator 再抓取画布"));
    EXPECT_FALSE(m->capturing());
    // The one toast comes from the capture that was asked for. The refresh before it, which runs
    // without the designer's request, added none.
    EXPECT_TRUE(toasts_.size() == 1);
}

TEST_F(ImageGenManagerTest, ReferencesAreStoredScaledUpToTheLimit) {
    auto m = make();
    QSignalSpy refs(m.get(), &ImageGenManager::referencesChanged);
    const QString wide = root_.filePath(QStringLiteral("wide.png"));
    // Scaled so that the longer side is 1280: 4000 × 1000 times 0.32 gives 1280 × 320. The size is
    // checked both in the record and in the stored file, since the two could drift apart.
    ASSERT_TRUE(writeBytes(wide, encodedImage(4000, 1000, "PNG")));
    ASSERT_TRUE(m->addReferenceFromFileUrl(QUrl::fromLocalFile(wide).toString()));
    const QVariantMap first = m->referenceImages().first().toMap();
    EXPECT_EQ(first.value("sourceLabel").toString(), QStringLiteral("wide.png"));
    EXPECT_EQ(first.value("width").toInt(), 1280);
    EXPECT_EQ(first.value("height").toInt(), 320);
    const QString stored = first.value("localPath").toString();
    // The reference is a copy in the manager's own folder, so it does not depend on the designer's
    // file staying where it is.
    EXPECT_EQ(QFileInfo(stored).absolutePath(), QDir(m->refsDir()).absolutePath());
    EXPECT_EQ(QImage(stored).size(), QSize(1280, 320));
    EXPECT_EQ(QUrl(first.value("fileUrl").toString()).toLocalFile(), stored);

    const QString square = root_.filePath(QStringLiteral("square.jpg"));
    ASSERT_TRUE(writeBytes(square, encodedImage(1280, 1280, "JPEG")));
    // A plain path works as well as a URL, and a label passed in replaces the file name.
    ASSERT_TRUE(m->addReferenceFromFileUrl(square, QStringLiteral("上轮成图")));
    EXPECT_EQ(m->referenceImages().last().toMap().value("sourceLabel").toString(),
              QStringLiteral("上轮成图"));
    EXPECT_EQ(m->referenceImages().last().toMap().value("width").toInt(), 1280);
    EXPECT_TRUE(toasts_.isEmpty());

    // Refused quietly (an empty text) or with the reason (not a picture, a bomb).
    EXPECT_FALSE(m->addReferenceFromFileUrl(QStringLiteral("  ")));
    EXPECT_TRUE(toasts_.isEmpty());
    const QString notes = root_.filePath(QStringLiteral("notes.png"));
    ASSERT_TRUE(writeBytes(notes, "不是图片"));
    const QString bomb = root_.filePath(QStringLiteral("bomb.png"));
    ASSERT_TRUE(writeBytes(bomb, pngDeclaring(60000, 60000)));
    // A file that is missing and one that is not a picture share a message. The oversized one
    // names the width and height from its header, so the designer learns that the size is the
    // trouble and not the format.
    const std::pair<QString, QString> refusals[] = {
        {notes, QStringLiteral("无法读取该图片文件（仅支持 PNG/JPG/WebP）")},
        {bomb, QStringLiteral("图片尺寸过大（60000×60000 像素），已拒绝解码，请换一张较小的图片")},
        {root_.filePath(QStringLiteral("missing.png")),
         QStringLiteral("无法读取该图片文件（仅支持 PNG/JPG/WebP）")}};
    for (const auto& [bad, told] : refusals) {
        toasts_.clear();
        EXPECT_FALSE(m->addReferenceFromFileUrl(bad)) << bad.toStdString();
        ASSERT_EQ(toasts_.size(), 1);
        EXPECT_EQ(toasts_.last().first, told) << bad.toStdString();
        EXPECT_TRUE(toasts_.last().second);
    }
    EXPECT_EQ(m->referenceImages().size(), 2);

    // Two references are in place, so four more reach the limit of six. The same file may be added
    // repeatedly.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(m->addReferenceFromFileUrl(square));
    toasts_.clear();
    EXPECT_FALSE(m->addReferenceFromFileUrl(square));
    ASSERT_EQ(toasts_.size(), 1);
    EXPECT_EQ(toasts_.last().first, QStringLiteral("最多支持添加 6 张参考图"));
    EXPECT_TRUE(toasts_.last().second);
    // One signal for each reference added, and none for any of the refusals up to here.
    EXPECT_EQ(refs.size(), 6);

    // Out-of-range removals change nothing; a removal keeps the stored file.
    m->removeReferenceAt(-1);
    m->removeReferenceAt(6);
    EXPECT_EQ(refs.size(), 6);
    // The seventh signal. The first clear below is the eighth, and the second finds nothing to
    // clear and stays silent, hence 8.
    m->removeReferenceAt(0);
    EXPECT_EQ(m->referenceImages().size(), 5);
    EXPECT_TRUE(QFileInfo::exists(stored));
    m->clearReferences();
    m->clearReferences();
    EXPECT_EQ(refs.size(), 8);
    EXPECT_TRUE(m->referenceImages().isEmpty());

    // A folder that cannot take the picture: the reason, nothing added and no file left.
    ASSERT_TRUE(QDir(m->refsDir()).removeRecursively());
    // A plain file now has the folder's name, so the folder cannot be created again and saving
    // must fail. This works without relying on permissions.
    ASSERT_TRUE(writeBytes(m->refsDir(), "not a folder"));
    toasts_.clear();
    EXPECT_FALSE(m->addReferenceFromFileUrl(square));
    ASSERT_EQ(toasts_.size(), 1);
    EXPECT_EQ(toasts_.last().first, QStringLiteral("保存参考图失败"));
    EXPECT_TRUE(toasts_.last().second);
    EXPECT_TRUE(m->referenceImages().isEmpty());
    EXPECT_EQ(refs.size(), 8);
}

// A picture as its own writer encodes it; quality -1 is the writer's default.
QByteArray encodedBy(const QImage& image, const char* format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Matters for JPEG, where the picture is then stored in several passes over its whole area and
    // not from top to bottom.
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A JPEG as a camera held sideways leaves it: the pixels as the sensor saw them, and an EXIF
// orientation tag of 6 (turn a quarter clockwise to show it upright).
QByteArray jpegTurnedByCamera(const QImage& sensor) {
    QByteArray jpeg = encodedBy(sensor, "JPEG");
    // The length is given because the block contains zero bytes; without it the text would end at
    // the first of them.
    QByteArray exif("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    QByteArray segment("\xFF\xE1", 2);
    // The length field counts its own two bytes but not the marker: 32 + 2 = 34, written as the
    // bytes 0 and 34, high byte first.
    segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF)).append(exif);
    // Position 2 is directly after the two bytes that start a JPEG, where its segments begin.
    return jpeg.insert(2, segment);
}

// What designers drop in as references, each written by a real encoder: every one is taken as it
// looks in any viewer, or refused with the reason; none is taken half grey or on its side.
TEST_F(ImageGenManagerTest, DesignersFilesBecomeReferencesAsTheyLook) {
    QImage halves(40, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            halves.setPixel(x, y, x < 20 ? qRgb(220, 20, 20) : qRgb(20, 20, 220));
    QImage photo(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 299, y * 255 / 199, (x + y) % 256));
    const QByteArray photoJpeg = encodedBy(photo, "JPEG");
    QImage cmyk(64, 48, QImage::Format_CMYK8888);
    // All bytes zero means no ink, so the loop below needs to set one channel only. Each pixel
    // takes four bytes in the order cyan, magenta, yellow, black.
    cmyk.fill(0);
    for (int y = 0; y < 48; ++y) {
        uchar* row = cmyk.scanLine(y);
        for (int x = 0; x < 64; ++x)
            row[4 * x] = 255; // full cyan, nothing else
    }
    QImage grey(50, 30, QImage::Format_Grayscale8);
    grey.fill(90);
    QImage deep(50, 30, QImage::Format_RGBA64);
    deep.fill(QColor(30, 160, 90));
    QImage indexed = QImage(50, 30, QImage::Format_RGB32);
    indexed.fill(QColor(200, 150, 0));
    // Drawn in full colour first and converted after, so Qt builds the colour table itself.
    indexed = indexed.convertToFormat(QImage::Format_Indexed8);

    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        QSize stored; // invalid: refused
        QPoint probe;
        QColor expected;
        QString told; // what a refusal says
    };
    const QString refused = QStringLiteral("无法读取该图片文件（仅支持 PNG/JPG/WebP）");
    const Case cases[] = {
        // Turned a quarter clockwise: the left (red) half of the sensor ends on top.
        {"EXIF-turned JPEG",
         "phone.jpg",
         jpegTurnedByCamera(halves),
         QSize(20, 40),
         QPoint(10, 5),
         QColor(220, 20, 20),
         {}},
        {"JPEG cut short", "cut.jpg", photoJpeg.left(photoJpeg.size() / 2), QSize(), {}, {}, refused},
        // Refused for its size only: the designer is told so, not that JPG is unsupported.
        {"12000 × 12000 picture",
         "huge.png",
         pngDeclaring(12000, 12000),
         QSize(),
         {},
         {},
         QStringLiteral("图片尺寸过大（12000×12000 像素），已拒绝解码，请换一张较小的图片")},
        {"progressive JPEG",
         "web.jpg",
         encodedBy(photo, "JPEG", true),
         QSize(300, 200),
         QPoint(290, 190),
         photo.pixelColor(290, 190),
         {}},
        {"CMYK JPEG",
         "print.jpg",
         encodedBy(cmyk, "JPEG"),
         QSize(64, 48),
         QPoint(30, 20),
         QColor(0, 255, 255),
         {}},
        {"grey PNG",
         "grey.png",
         encodedBy(grey, "PNG"),
         QSize(50, 30),
         QPoint(25, 15),
         QColor(90, 90, 90),
         {}},
        {"16-bit PNG",
         "deep.png",
         encodedBy(deep, "PNG"),
         QSize(50, 30),
         QPoint(25, 15),
         QColor(30, 160, 90),
         {}},
        {"indexed PNG",
         "indexed.png",
         encodedBy(indexed, "PNG"),
         QSize(50, 30),
         QPoint(25, 15),
         QColor(200, 150, 0),
         {}},
        {"PNG named .jpg",
         "named.jpg",
         encodedBy(grey, "PNG"),
         QSize(50, 30),
         QPoint(5, 5),
         QColor(90, 90, 90),
         {}},
    };
    // Each case gets its own manager: seven of these pictures are accepted, which would pass the
    // limit of six on a single one, and the record read below has to be this case's.
    for (const Case& c : cases) {
        auto m = make();
        toasts_.clear();
        const QString path = root_.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(writeBytes(path, c.bytes)) << c.name;
        const bool added = m->addReferenceFromFileUrl(QUrl::fromLocalFile(path).toString());
        // A case without a size is one that must be refused, with its reason told once and nothing
        // added.
        if (!c.stored.isValid()) {
            EXPECT_FALSE(added) << c.name;
            EXPECT_TRUE(m->referenceImages().isEmpty()) << c.name;
            ASSERT_EQ(toasts_.size(), 1) << c.name;
            EXPECT_EQ(toasts_.last().first, c.told) << c.name;
            continue;
        }
        ASSERT_TRUE(added) << c.name;
        EXPECT_TRUE(toasts_.isEmpty()) << c.name;
        const QVariantMap ref = m->referenceImages().first().toMap();
        EXPECT_EQ(QSize(ref.value("width").toInt(), ref.value("height").toInt()), c.stored) << c.name;
        // Loaded from the stored file, so what is compared is the picture that will be used later,
        // not one still in memory.
        const QImage stored(ref.value("localPath").toString());
        ASSERT_EQ(stored.size(), c.stored) << c.name;
        const QColor got = stored.pixelColor(c.probe);
        // The differences of the three channels are added up. A total of 24, say 8 in each, leaves
        // room for JPEG losses and colour conversion, while a wrong side, swapped channels or a
        // grey area would be far beyond it.
        EXPECT_LE(std::abs(got.red() - c.expected.red()) + std::abs(got.green() - c.expected.green()) +
                      std::abs(got.blue() - c.expected.blue()),
                  24)
            << c.name << " " << got.name().toStdString() << " instead of " << c.expected.name().toStdString();
    }
}

// A JPEG segment: marker, two length bytes that count themselves, the payload.
QByteArray jpegSegment(uchar marker, const QByteArray& payload) {
    QByteArray s;
    s.append(char(0xFF)).append(char(marker));
    // Two bytes hold at most 65535, so a payload may have up to 65533 bytes; a longer one would
    // get a wrong length. The embedded thumbnails have to stay under that together with the EXIF
    // block.
    s.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF)).append(payload);
    return s;
}

// An EXIF block with the orientation tag (1..8) and, when given, a thumbnail JPEG after it, as
// cameras embed one.
QByteArray exifSegment(int orientation, const QByteArray& thumbnail = {}) {
    QByteArray exif("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 32);
    // The block is written with an orientation of zero, and the low byte of that value is filled
    // in here.
    exif[25] = char(orientation);
    return jpegSegment(0xE1, exif + thumbnail);
}

// A 16 × 16 grey JPEG put together by hand, as cameras write it with a restart marker after
// every 8 × 8 block: one Huffman code each for "no change" and "end of block".
QByteArray jpegWithRestartMarkers() {
    QByteArray j("\xFF\xD8", 2);
    j += jpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));
    j += jpegSegment(0xC0, QByteArray("\x08\x00\x10\x00\x10\x01\x01\x11\x00", 9));
    // A table is one byte for its class and number, then sixteen counts, one for each code length
    // from 1 to 16 bits. Setting the first count to 1 gives a single one-bit code, and the symbol
    // it stands for is the zero byte appended below.
    QByteArray dc(17, '\0'), ac(17, '\0');
    dc[0] = 0x00;
    dc[1] = 1;
    ac[0] = 0x10;
    ac[1] = 1;
    j += jpegSegment(0xC4, dc + QByteArray(1, '\0'));
    j += jpegSegment(0xC4, ac + QByteArray(1, '\0'));
    // A restart after each single block, which is what calls for the markers between the blocks
    // below.
    j += jpegSegment(0xDD, QByteArray("\x00\x01", 2));
    j += jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    for (int block = 0; block < 4; ++block) {
        // 16 × 16 pixels are four blocks, so there are three markers, D0, D1 and D2, and none
        // before the first block.
        if (block > 0) j.append(char(0xFF)).append(char(0xD0 + block - 1));
        // 0x3F is 00111111 in binary: a zero bit for each of the two codes, then six ones to fill
        // the byte.
        j.append(char(0x3F)); // "no change", "end of block", padded with ones
    }
    return j.append("\xFF\xD9", 2);
}

// Phones and cameras leave more in a JPEG than the picture: trailers after its end, further
// pictures, padding. Each sound one is taken; one cut short inside its picture is refused even
// where another picture's end marker is in the file.
TEST_F(ImageGenManagerTest, AJpegIsWholeWhenItsPictureEndsWhateverFollows) {
    QImage photo(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            photo.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x ^ y) & 0xFF));
    const QByteArray plain = encodedBy(photo, "JPEG");
    const QByteArray progressive = encodedBy(photo, "JPEG", true);
    const QByteArray thumbnail = encodedBy(photo.scaled(160, 120), "JPEG");
    // The case "cut by two bytes" depends on this: the last two bytes are exactly the end marker,
    // so removing them leaves the picture's data there but its end unmarked.
    ASSERT_TRUE(plain.endsWith("\xFF\xD9") && progressive.endsWith("\xFF\xD9") &&
                thumbnail.endsWith("\xFF\xD9"));
    const auto withHeader = [](QByteArray jpeg, const QByteArray& segment) {
        return jpeg.insert(2, segment);
    };
    // The thumbnail is a complete JPEG with its own end marker, placed before the main picture. A
    // check that looks for any end marker in the file would be satisfied by it even when the main
    // picture is cut.
    const QByteArray withThumbnail = withHeader(plain, exifSegment(1, thumbnail));
    // The further pictures follow the end of the first. Only the first one counts, so a file cut
    // in its last picture is whole and one cut in the first is not.
    const QByteArray multiPicture =
        withHeader(plain, jpegSegment(0xE2, QByteArray("MPF\0MM\0*\0\0\0\x08", 12))) + thumbnail + thumbnail;
    const QByteArray samsung =
        plain + QByteArray(4, '\0') + thumbnail + QByteArray("\0\0SEFH\x01\0\0\0SEFT", 14);
    // The trailer contains the two bytes that start a JPEG but no picture after them. Its text is
    // split in two because "\x0E" followed directly by "Ad" would be read as one longer
    // hexadecimal number.
    const QByteArray xmp = plain + QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>") +
                           QByteArray("\xFF\xD8\xFF\xEE\x00\x0E"
                                      "Adobe\0d\0\0\0\0\x01",
                                      18);
    // What the decoder skips with a warning between segments (stray bytes an editor left).
    QByteArray strayBytes = plain;
    strayBytes.insert(2, QByteArray(3, '\0'));

    struct Case {
        const char* name;
        QByteArray bytes;
        bool whole;
    };
    // Neither the last bytes nor the presence of a marker decides. Zeros after the end are
    // harmless, while the same zeros after a cut do not repair it.
    const Case cases[] = {
        {"plain", plain, true},
        {"progressive", progressive, true},
        {"restart markers", jpegWithRestartMarkers(), true},
        {"end marker then padding zeros", plain + QByteArray(8192, '\0'), true},
        {"EXIF thumbnail", withThumbnail, true},
        {"multi-picture file", multiPicture, true},
        {"multi-picture file cut in its last picture", multiPicture.left(multiPicture.size() - 300), true},
        {"Samsung trailer", samsung, true},
        {"XMP and Adobe trailer", xmp, true},
        {"stray bytes between segments", strayBytes, true},
        {"cut short", plain.left(plain.size() * 2 / 3), false},
        {"cut by two bytes", plain.left(plain.size() - 2), false},
        {"progressive cut short", progressive.left(progressive.size() * 2 / 3), false},
        {"cut short, then padding zeros", plain.left(plain.size() / 2) + QByteArray(8192, '\0'), false},
        {"cut short inside the picture after a thumbnail", withThumbnail.left(withThumbnail.size() - 500),
         false},
        {"cut short inside the thumbnail", withThumbnail.left(thumbnail.size() / 2), false},
        {"multi-picture file cut in its first picture", multiPicture.left(plain.size() / 2), false},
    };
    for (const Case& c : cases) {
        const ProbedImage p = probeAndDecodeImage(c.bytes);
        EXPECT_EQ(!p.image.isNull(), c.whole) << c.name << " " << p.error.toStdString();
        if (!c.whole) {
            EXPECT_TRUE(p.error.startsWith(QStringLiteral("图片文件已损坏"))) << c.name;
        }
    }
}

// All eight orientations a camera writes: the picture is stored as any viewer shows it, its
// recorded size is the turned one, and what goes to the service is that same stored picture.
TEST_F(ImageGenManagerTest, EveryCameraOrientationIsTakenUpright) {
    // The sensor's picture: red top-left quarter, green top-right, blue bottom-left, white rest.
    QImage sensor(40, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            sensor.setPixel(x, y,
                            y < 10 ? (x < 20 ? qRgb(230, 0, 0) : qRgb(0, 200, 0))
                                   : (x < 20 ? qRgb(0, 0, 230) : qRgb(255, 255, 255)));
    // Where the sensor's red top-left quarter ends as a viewer shows each orientation.
    const QTransform turns[] = {QTransform(),
                                QTransform(),
                                QTransform(-1, 0, 0, 1, 0, 0),
                                QTransform(-1, 0, 0, -1, 0, 0),
                                QTransform(1, 0, 0, -1, 0, 0),
                                QTransform(0, 1, 1, 0, 0, 0),
                                QTransform(0, 1, -1, 0, 0, 0),
                                QTransform(0, -1, -1, 0, 0, 0),
                                QTransform(0, -1, 1, 0, 0, 0)};
    // The list has an unused entry at 0, so the orientation number is the index. For 6 the matrix
    // sends (x, y) to (-y, x), a quarter turn clockwise, and transformed() shifts the result back
    // into view: 40 × 20 becomes 20 × 40 with the red quarter at the top right.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // The expected picture is made by a plain transformation of the pixels, so it does not
        // depend on the EXIF handling under test.
        const QImage upright = sensor.transformed(turns[orientation]);
        QByteArray jpeg = encodedBy(sensor, "JPEG");
        jpeg.insert(2, exifSegment(orientation));
        // A new manager for each orientation, since eight references would pass the limit of six.
        auto m = make();
        toasts_.clear();
        const QString path = root_.filePath(QStringLiteral("turned-%1.jpg").arg(orientation));
        ASSERT_TRUE(writeBytes(path, jpeg));
        ASSERT_TRUE(m->addReferenceFromFileUrl(path)) << orientation;
        const QVariantMap ref = m->referenceImages().first().toMap();
        const QImage stored(ref.value("localPath").toString());
        ASSERT_EQ(stored.size(), upright.size()) << orientation;
        EXPECT_EQ(QSize(ref.value("width").toInt(), ref.value("height").toInt()), upright.size())
            << orientation;
        // One point near each corner, three pixels in. The four quarters differ in colour, so the
        // four points together tell all eight orientations apart, mirrored ones included.
        for (const QPoint at : {QPoint(3, 3), QPoint(upright.width() - 4, 3), QPoint(3, upright.height() - 4),
                                QPoint(upright.width() - 4, upright.height() - 4)}) {
            const QColor want = upright.pixelColor(at), got = stored.pixelColor(at);
            EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                          std::abs(got.blue() - want.blue()),
                      40)
                << "orientation " << orientation << " at " << at.x() << "," << at.y();
        }
        const QString sent = ImageGenManager::imageToDataUrl(ref.value("localPath").toString());
        // Taking what follows the comma works for both picture types, whose prefixes differ in
        // length.
        const QImage sentPicture =
            QImage::fromData(QByteArray::fromBase64(sent.section(QLatin1Char(','), 1).toLatin1()));
        EXPECT_EQ(sentPicture.size(), upright.size()) << orientation;
    }
}

TEST_F(ImageGenManagerTest, HistoryRowsChangeOneJobAtATime) {
    auto job = [](const char* id, const char* status = "done") {
        return QVariant(
            QVariantMap{{"id", QString::fromLatin1(id)}, {"status", QString::fromLatin1(status)}});
    };
    ImageHistoryModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    struct Step {
        QVariantList jobs;
        int inserted, removed, changed; // signals of this step
        int firstRow;                   // of the one inserted, removed or changed range (-1: none)
    };
    // Each step is compared with the list the step before it left, so the order is part of the
    // test. Jobs are matched by their id: the same id with another status is a change of one row,
    // not a removal and an insertion.
    const Step steps[] = {
        {{job("a"), job("b", "running")}, 1, 0, 0, 0},
        {{job("a"), job("b", "running"), job("c")}, 1, 0, 0, 2}, // a new job at the end
        {{job("a"), job("b", "done"), job("c")}, 0, 0, 1, 1},    // one job's record changed
        {{job("a"), job("b", "done"), job("c")}, 0, 0, 0, -1},   // nothing changed
        {{job("a"), job("c")}, 0, 1, 0, 1},                      // one deleted in the middle
        {{job("c"), job("d")}, 1, 1, 0, 0},                      // the oldest dropped, one added
        {{}, 0, 1, 0, 0},                                        // cleared
    };
    for (const Step& step : steps) {
        inserted.clear();
        removed.clear();
        changed.clear();
        model.update(step.jobs);
        EXPECT_EQ(inserted.size(), step.inserted);
        EXPECT_EQ(removed.size(), step.removed);
        EXPECT_EQ(changed.size(), step.changed);
        // Stops the test before the loop compares rows with a list of another length.
        ASSERT_EQ(model.count(), step.jobs.size());
        for (int row = 0; row < model.count(); ++row)
            EXPECT_EQ(model.data(model.index(row), ImageHistoryModel::JobRole), step.jobs.at(row));
        // The row is looked up only when the signal was expected, since first() on an empty spy is
        // not allowed. A step that both inserts and removes is checked by its counts and final
        // rows, not by its row number.
        if (step.changed) {
            EXPECT_EQ(changed.first().at(0).toModelIndex().row(), step.firstRow);
        }
        if (step.inserted && !step.removed) {
            EXPECT_EQ(inserted.first().at(1).toInt(), step.firstRow);
        }
        if (step.removed && !step.inserted) {
            EXPECT_EQ(removed.first().at(1).toInt(), step.firstRow);
        }
    }
    // A reset would make a view drop and rebuild all its rows. None of the steps may cause one,
    // not even clearing.
    EXPECT_EQ(reset.size(), 0);

    // The manager's own rows follow its history.
    const QString file = root_.filePath(QStringLiteral("x.png"));
    ASSERT_TRUE(writeBytes(file, encodedImage(4, 4, "PNG")));
    writeHistory({finishedJob(QStringLiteral("j1"), QStringLiteral("create"), file),
                  finishedJob(QStringLiteral("j2"), QStringLiteral("edit"), file)});
    auto m = make();
    EXPECT_EQ(m->historyModel()->count(), 2);
    m->deleteHistoryJob(QStringLiteral("j1"));
    ASSERT_EQ(m->historyModel()->count(), 1);
    EXPECT_EQ(
        m->historyModel()->data(m->historyModel()->index(0), ImageHistoryModel::JobRole).toMap().value("id"),
        QStringLiteral("j2"));
}

TEST_F(ImageGenManagerTest, EachItemsPhaseComesFromItsRecord) {
    const QString url = QStringLiteral("file:///tmp/a.png");
    // The record is read in a fixed order of weight. Status "error" is failed even with a file.
    // Status "done" with a file is ready even when an error text is present; without a file, an
    // error text means failed and its absence means still downloading. Empty texts count as
    // missing, and other states, or none, wait.
    const struct {
        QVariantMap item;
        const char* phase;
    } cases[] = {
        {{{"status", "pending"}}, "waiting"},
        {{}, "waiting"},
        {{{"status", "running"}, {"error", "x"}}, "waiting"},
        {{{"status", "done"}}, "downloading"},
        {{{"status", "done"}, {"error", ""}, {"fileUrl", ""}}, "downloading"},
        {{{"status", "done"}, {"fileUrl", url}}, "ready"},
        {{{"status", "done"}, {"fileUrl", url}, {"error", "x"}}, "ready"},
        {{{"status", "done"}, {"error", "图片下载失败"}}, "failed"},
        {{{"status", "error"}}, "failed"},
        {{{"status", "error"}, {"fileUrl", url}}, "failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageHistoryModel::itemPhase(c.item), QString::fromLatin1(c.phase))
            << QJsonDocument(QJsonObject::fromVariantMap(c.item)).toJson().toStdString();

    // The rows hand the phase out with each item; the history and its file never hold it.
    const QString file = root_.filePath(QStringLiteral("x.png"));
    ASSERT_TRUE(writeBytes(file, encodedImage(4, 4, "PNG")));
    QVariantMap job = finishedJob(QStringLiteral("j1"), QStringLiteral("create"), file);
    // The finished job brings one item with its file. A failed download and a pending item are
    // added, so that one row shows three different phases.
    QVariantList items = job.value("items").toList();
    items.append(QVariantMap{{"index", 1}, {"status", "done"}, {"error", "图片下载失败"}});
    items.append(QVariantMap{{"index", 2}, {"status", "pending"}});
    job.insert("items", items);
    writeHistory({job, finishedJob(QStringLiteral("j2"), QStringLiteral("edit"), file)});
    auto m = make();
    ASSERT_EQ(m->historyModel()->count(), 2);
    QStringList phases;
    const QVariantMap row =
        m->historyModel()->data(m->historyModel()->index(0), ImageHistoryModel::JobRole).toMap();
    for (const QVariant& v : row.value("items").toList())
        phases << v.toMap().value("phase").toString();
    EXPECT_EQ(phases, (QStringList{"ready", "failed", "waiting"}));
    // Deleting the other job makes the manager write the file itself. Before this the file holds
    // what the test wrote, which could not show whether phases are saved.
    m->deleteHistoryJob(QStringLiteral("j2"));
    for (const QVariant& v : m->history().first().toMap().value("items").toList())
        EXPECT_FALSE(v.toMap().contains("phase"));
    // Keeps the next check honest, because an unreadable file would also contain no phase.
    EXPECT_FALSE(historyBytes().isEmpty());
    EXPECT_FALSE(historyBytes().contains("phase"));
}

TEST_F(ImageGenManagerTest, YuanAmountsAreRoundedToThousandths) {
    // At least two decimals are shown, and a third when it is not zero: 0.1 becomes 0.10, 0.064
    // stays, and 0.0645 is rounded up to 0.065.
    const std::pair<double, const char*> cases[] = {{0.08, "¥0.08"}, {0.064, "¥0.064"}, {0.1, "¥0.10"},
                                                    {0, "¥0.00"},    {0.32, "¥0.32"},   {0.0645, "¥0.065"},
                                                    {0.24, "¥0.24"}};
    for (auto [yuan, text] : cases)
        EXPECT_EQ(ImageGenManager::formatYuanText(yuan), QString::fromUtf8(text)) << yuan;
    auto m = make();
    EXPECT_EQ(m->formatCostText(0), m->formatCostText(1));
    EXPECT_EQ(m->formatCostText(3), QStringLiteral("¥0.24"));
}

// An older plug-in, whose preview has its colour channels swapped, answers with an export of the
// artboard instead: the host here is a recorded answer, since no such plug-in runs on this machine.
// The copy of the selection that a bleed reads back is refused when the disk fills while it is
// written, instead of a cut-off picture going on to be extended and charged for.
TEST_F(ImageGenManagerTest, ASelectionCopyTheDiskCannotHoldStopsTheBleed) {
    // Noise, so that its PNG is far larger than the room left.
    QImage artwork(600, 300, QImage::Format_RGBA8888);
    // A fixed start value gives the same picture in every run. The unsigned arithmetic wraps
    // around by definition, and the higher bits are used for the colours because the low ones of
    // such a generator repeat quickly.
    quint32 seed = 7;
    for (int y = 0; y < artwork.height(); ++y)
        for (int x = 0; x < artwork.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            artwork.setPixel(x, y, qRgb(seed >> 24, (seed >> 16) & 255, (seed >> 8) & 255));
        }
    QByteArray png;
    {
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(artwork.save(&buffer, "PNG"));
    }
    // Heights grow upwards, so the top at 60 and the bottom at 30 make 30 mm. The preview is
    // included and marked as having its channels in order, so it can be used directly and no
    // export is needed.
    const QVariantMap answer{{"leftMm", 10.0},
                             {"topMm", 60.0},
                             {"rightMm", 70.0},
                             {"bottomMm", 30.0},
                             {"widthMm", 60.0},
                             {"heightMm", 30.0},
                             {"layerName", "图层 1"},
                             {"linkedPath", ""},
                             {"channelOrderFixed", true},
                             {"dataUrl", QString::fromLatin1("data:image/png;base64," + png.toBase64())}};
    ImageGenHostHooks hooks;
    hooks.toast = [this](const QString& t, bool e) { toasts_.append({t, e}); };
    hooks.ensureHostConnected = [](std::function<void(bool)> then) { then(true); };
    hooks.requestOpenLoginModal = [this] { ++logins_; };
    // Answers before it returns, so the whole capture runs inside the call that starts the bleed
    // and its result can be checked right after.
    hooks.evalInHost = [&](const QString&, const QVariantMap&, const QString&, std::uint32_t, bool,
                           HostEvalDone done) {
        HostEvalOutcome o;
        o.replied = o.ok = true;
        o.value = answer;
        done(o);
    };
    ImageGenManager m(nullptr, hooks, nullptr, storage());
    const QString refs = storage() + QStringLiteral("/refs");
    // Created while there is still room, so the failure comes from writing the picture and not
    // from making the folder.
    ASSERT_TRUE(QDir().mkpath(refs));
    {
        // Ends with this block, so the checks that follow run with an ordinary disk.
        const tesk::testing::FullDisk full(4096);
        m.generateBleed();
    }
    ASSERT_FALSE(toasts_.isEmpty());
    EXPECT_TRUE(toasts_.last().second);
    EXPECT_EQ(toasts_.last().first,
              QStringLiteral("保存图片失败：无法写入图片缓存文件夹，请检查磁盘空间或权限后重试"));
    // The login is not asked for, so the bleed stopped before it reached the service. The checks
    // below add that it is no longer marked as submitting and that no partial file is left in the
    // folder.
    EXPECT_EQ(logins_, 0);
    EXPECT_FALSE(m.submitting());
    EXPECT_TRUE(QDir(refs).entryList(QDir::Files).isEmpty())
        << QDir(refs).entryList(QDir::Files).join(' ').toStdString();
}

TEST_F(ImageGenManagerTest, AnOlderPluginsArtboardExportIsCutToTheSelection) {
    // A 200 × 100 mm artboard exported at 2 px per millimetre, a red band where the selection is.
    QVariantMap answer{
        {"leftMm", 50.0},
        {"topMm", 80.0},
        {"rightMm", 150.0},
        {"bottomMm", 30.0},
        {"widthMm", 100.0},
        {"heightMm", 50.0},
        {"layerName", "图层 1"},
        {"linkedPath", ""},
        {"dataUrl", ""},
        {"channelOrderFixed", false},
        {"abRect", QVariantMap{{"leftMm", 0.0}, {"topMm", 100.0}, {"widthMm", 200.0}, {"heightMm", 100.0}}}};
    // A triangle inside the selection: outside it the picture turns transparent.
    const QVariantList triangle{
        QVariantList{QVariantList{50.0, 30.0}, QVariantList{150.0, 30.0}, QVariantList{100.0, 80.0}}};
    // Counts the evaluations: each of the three captures may ask the host once.
    int runs = 0;
    QString tempSeen;
    ImageGenHostHooks hooks;
    hooks.toast = [this](const QString& t, bool e) { toasts_.append({t, e}); };
    hooks.ensureHostConnected = [](std::function<void(bool)> then) { then(true); };
    // Plays the plug-in: it reads the answer as it stands at that moment, so the fields added
    // later in the test change the next reply. When the answer speaks of an export, the picture is
    // first saved under the path the manager passed in, as the manager will read it from there.
    hooks.evalInHost = [&](const QString&, const QVariantMap& params, const QString&, std::uint32_t, bool,
                           HostEvalDone done) {
        ++runs;
        tempSeen = QDir::fromNativeSeparators(params.value("tempExportPath").toString());
        QVariantMap value = answer;
        if (value.value("exportUsed").toBool()) {
            QImage board(400, 200, QImage::Format_ARGB32);
            board.fill(Qt::white);
            // The band is the selection in pixels: from the left (50 - 0) × 2 = 100 to (150 - 0) ×
            // 2 = 300, and from the top (100 - 80) × 2 = 40 to (100 - 30) × 2 = 140. Heights are
            // measured down from the artboard's top at 100 mm.
            for (int y = 40; y < 140; ++y)
                for (int x = 100; x < 300; ++x)
                    board.setPixel(x, y, qRgb(220, 20, 20));
            EXPECT_TRUE(board.save(tempSeen, "PNG"));
        }
        HostEvalOutcome o;
        o.replied = o.ok = true;
        o.value = value;
        done(o);
    };
    // Declared after the values its hooks refer to, so it is destroyed before them.
    ImageGenManager m(nullptr, hooks, nullptr, storage());
    // The record as the manager's callers name it.
    using Selection = ImageGenManager::CapturedSelection;
    // Clears the last result first, so a failed capture cannot pass with the picture of an earlier
    // one. Since the hook answers at once, the result is there when this returns.
    auto capture = [&](std::optional<Selection>& got, QString& error) {
        got.reset();
        m.captureSelectionForWorkflow(0, [&](bool ok, const Selection& s, const QString& e) {
            if (ok) got = s;
            error = e;
        });
    };
    std::optional<Selection> got;
    QString error;

    // No export and no usable preview: the designer is told to update the plug-in.
    capture(got, error);
    EXPECT_FALSE(got);
    EXPECT_TRUE(error.contains(QStringLiteral("旧版 v0.9.0"))) << error.toStdString();
    EXPECT_TRUE(m.hasSelection()) << "the canvas context follows the read all the same";
    EXPECT_DOUBLE_EQ(m.selWidthMm(), 100.0);

    answer.insert("exportUsed", true);
    capture(got, error);
    ASSERT_TRUE(got) << error.toStdString();
    EXPECT_FALSE(got->fromLinkedFile);
    // 100 × 50 mm at two pixels per millimetre. The artboard's own 400 × 200 would mean that it
    // was not cut.
    EXPECT_EQ(got->image.size(), QSize(200, 100));
    EXPECT_EQ(got->image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(QColor::fromRgba(got->image.pixel(100, 50)).red(), 220);
    EXPECT_EQ(qAlpha(got->image.pixel(100, 50)), 255);
    EXPECT_FALSE(QFileInfo::exists(tempSeen)) << "the export is deleted once read";

    answer.insert("origContours", triangle);
    capture(got, error);
    ASSERT_TRUE(got);
    // Pixel (100, 80) is 50 + 100 / 2 = 100 mm across and 80 - 80 / 2 = 40 mm high, where the
    // triangle reaches from 60 to 140. Pixel (5, 5) is at 52.5 and 77.5 mm, where it reaches only
    // from 97.5 to 102.5.
    EXPECT_EQ(qAlpha(got->image.pixel(100, 80)), 255) << "inside the triangle";
    EXPECT_EQ(qAlpha(got->image.pixel(5, 5)), 0) << "outside it";
    EXPECT_EQ(runs, 3);
}

// The manager's evaluations read a plain Error's message alone; other error types, a plain Error
// without a message and the texts of this program keep their words; a time-out and a host
// interface Illustrator withheld and the plug-in's sentences that give no reason read in Chinese.
TEST(ImageScriptErrorText, APlainErrorShowsItsMessageAlone) {
    // The two time-outs report the same words and differ in the rollback flag alone, which decides
    // whether the designer is told that the artboard was restored or that changes may remain.
    // "Error: " with nothing after it stays as it is, since removing the prefix would leave an
    // empty message.
    const struct {
        const char* reported;
        const char* shown;
        bool timedOut = false;
        bool rolledBack = false;
    } cases[] = {
        {"Error: 请先在 Illustrator 画布中选中需要处理的对象或图片",
         "请先在 Illustrator 画布中选中需要处理的对象或图片"},
        {"TypeError: x is not a function", "TypeError: x is not a function"},
        {"Error: ", "Error: "},
        {"未连接设计软件", "未连接设计软件"},
        {"", ""},
        {"InternalError: Artboard suite unavailable",
         "Illustrator 没有提供这一步所需的宿主功能（Artboard suite unavailable），操作未能完成。"
         "请重启 Illustrator 后重试；仍然出现时，请重新安装岚舟插件。"},
        {"Error: Illustrator AIGradientSuite / AIPathStyleSuite unavailable",
         "Illustrator 没有提供这一步所需的宿主功能（Illustrator AIGradientSuite / AIPathStyleSuite "
         "unavailable），操作未能完成。请重启 Illustrator 后重试；仍然出现时，请重新安装岚舟插件。"},
        {"Unknown JS error", "脚本出错但没有给出原因（Unknown JS error），请检查脚本或参数后重试。"},
        {"Failed to enter Adobe Illustrator AppContext",
         "Illustrator 暂时无法执行脚本（Failed to enter Adobe Illustrator AppContext），这一步没有执行，"
         "文档没有改动。请关闭 Illustrator 中打开的对话框或结束正在进行的编辑后重试。"},
        {"Script execution timed out after 8000 ms (watchdog interrupted)",
         "Illustrator 处理超时，已自动中断并恢复画板原状；请等 Illustrator 空闲后重试", true, true},
        {"Script execution timed out after 8000 ms (watchdog interrupted)",
         "Illustrator 处理超时，已自动中断，部分改动可能仍留在画板上；请检查画板，等 Illustrator 空闲后重试",
         true, false}};
    QTemporaryDir storage;
    ASSERT_TRUE(storage.isValid());
    for (const auto& c : cases) {
        // Starts with a text that no case expects, so a callback that is not run is noticed even
        // where the expected text is empty.
        QString seen = QStringLiteral("-");
        ImageGenHostHooks hooks;
        hooks.evalInHost = [&](const QString&, const QVariantMap&, const QString&, std::uint32_t, bool,
                               HostEvalDone done) {
            HostEvalOutcome o;
            o.replied = true;
            o.error = QString::fromUtf8(c.reported);
            o.timedOut = c.timedOut;
            o.rolledBack = c.rolledBack;
            done(o);
        };
        ImageGenManager manager(nullptr, hooks, nullptr, storage.path());
        // Called through the manager's own hooks and not the local ones: the manager puts its
        // translation of the error around the function it was given, and only that version has it.
        manager.hooks().evalInHost(QString(), {}, QString(), 1000, false,
                                   [&](const HostEvalOutcome& o) { seen = o.error; });
        EXPECT_EQ(seen, QString::fromUtf8(c.shown)) << c.reported;
    }
    // An empty function must stay empty. If it were wrapped regardless, code that tests the hook
    // to see whether there is a host would find one.
    EXPECT_FALSE(ImageGenManager(nullptr, ImageGenHostHooks{}, nullptr, storage.path()).hooks().evalInHost)
        << "no host stays no host";
}

} // namespace
} // namespace tesk::desktop::testing
