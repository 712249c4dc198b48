// The engine's runs of the OCR program: every fault of a misbehaving program reaches the caller
// once with its message, superseded and cancelled runs stay silent, and no process or run folder
// outlives a run.

#include <gtest/gtest.h>

#include "ocr/OutlinedTextEngine.h"

#include "PlatformTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <signal.h>

#include <functional>
#include <optional>

namespace tesk::desktop {

// Calls runOcrProcess directly, because recognizeFromHostPayloadAsync has no parameter for the
// time-out or for a ready-made picture. Both overloads resolve the runtime anew for each run, so
// the environment variables a test has set by then are the ones that count.
struct OcrRunProbe {
    static void run(OutlinedTextEngine& e, int timeoutMs, OutlinedTextEngine::RunCallback done) {
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::white);
        e.runOcrProcess(resolveOcrRuntime(), picture, QJsonObject{{"mode", "image"}}, timeoutMs,
                        std::move(done));
    }
    static void run(OutlinedTextEngine& e, const QImage& picture, int timeoutMs,
                    OutlinedTextEngine::RunCallback done) {
        e.runOcrProcess(resolveOcrRuntime(), picture, QJsonObject{{"mode", "image"}}, timeoutMs,
                        std::move(done));
    }
    // The time-out the current run was given.
    static int timeout(const OutlinedTextEngine& e) {
        // Finds the timer as a child of the running process object, so the engine has to keep it
        // there. -1 means that no process is held or that it has no timer, which can't be mistaken
        // for a real interval.
        const QTimer* t = e.ocrProcess_ ? e.ocrProcess_->findChild<QTimer*>() : nullptr;
        return t ? t->interval() : -1;
    }
};

namespace {

// Polls done() between short rounds of event handling, because the engine's answers arrive through
// the event loop of this same thread. The condition is tested before the deadline, so one that
// already holds succeeds without handling a single event.
bool waitFor(const std::function<bool()>& done, int limitMs = 40000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // With no event loop running, processEvents leaves deferred deletions undone. Without this
        // line, objects released through deleteLater would live on while the test waits for their
        // clean-up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// A payload with one black square glyph, so every request takes the outline road.
QVariantMap squarePayload() {
    // Each row gives one corner as three equal pairs: (0,0), (10,0), (10,10), (0,10). The 10 by 10
    // square has to agree with the unit's box and its areaMm2 of 100; topMm is above bottomMm
    // because y grows upwards.
    const QVariantList segs{QVariantList{0, 0, 0, 0, 0, 0}, QVariantList{10, 0, 10, 0, 10, 0},
                            QVariantList{10, 10, 10, 10, 10, 10}, QVariantList{0, 10, 0, 10, 0, 10}};
    const QVariantMap unit{{"unitId", 7},
                           {"parentId", 0},
                           {"type", "path"},
                           {"layer", "L"},
                           {"leftMm", 0},
                           {"topMm", 10},
                           {"rightMm", 10},
                           {"bottomMm", 0},
                           {"areaMm2", 100},
                           {"fill", QVariantMap{{"painted", true}, {"kind", "gray"}, {"gray", 100}}},
                           {"stroke", QVariantMap{{"painted", false}, {"kind", "none"}}},
                           {"subpaths", QVariantList{QVariantMap{{"closed", true}, {"segs", segs}}}}};
    // The bounds leave 5 mm around the square on each side: -5 to 15 gives the 20 mm of widthMm
    // and heightMm.
    return {{"units", QVariantList{unit}},
            {"bounds", QVariantMap{{"leftMm", -5},
                                   {"topMm", 15},
                                   {"rightMm", 15},
                                   {"bottomMm", -5},
                                   {"widthMm", 20},
                                   {"heightMm", 20}}},
            {"fontNames", QVariantList{"DejaVuSans"}}};
}

struct Answer {
    bool ok = false;
    QString error;
    QJsonObject result;
};

// Gives each test a data folder and a start log of its own, so runs() begins empty and a left-over
// folder can't come from another test.
class OcrRuns : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, which would otherwise run with
        // paths built on a missing folder.
        ASSERT_TRUE(data_.isValid());
        log_ = data_.filePath("runs.log");
        qputenv("LOCALAPPDATA", data_.path().toUtf8());
        qputenv("TESK_OCR_EXE", TESK_FAKE_OCR_FILE);
        qputenv("TESK_FAKE_OCR_LOG", log_.toUtf8());
    }
    // The variables belong to the whole test process, so those set inside single tests are removed
    // here too; otherwise the next test would inherit them.
    void TearDown() override {
        for (const char* v :
             {"LOCALAPPDATA", "TESK_OCR_EXE", "TESK_FAKE_OCR_LOG", "TESK_FAKE_OCR", "TESK_OCR_TESSDATA"})
            qunsetenv(v);
    }
    // pid and run folder of every start so far
    QList<QPair<qint64, QString>> runs() const {
        // Each line is cut at its first blank only, so a folder name containing blanks stays
        // whole. The empty piece after the last newline has no blank and is skipped; a log that
        // can't be opened counts as no starts.
        QList<QPair<qint64, QString>> out;
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const qsizetype sp = line.indexOf(' ');
            if (sp > 0) out.append({line.left(sp).toLongLong(), QString::fromUtf8(line.mid(sp + 1))});
        }
        return out;
    }
    // Signal 0 delivers nothing and only asks whether the process can be signalled. An ended child
    // that has not been reaped still counts as present, so true also shows that its exit was
    // collected.
    static bool gone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0; }
    // The callback keeps the raw pointers, so into and calls must outlive the run. A second answer
    // would overwrite the first unnoticed, which is why the calls are counted as well.
    void start(OutlinedTextEngine& engine, const char* mode, std::optional<Answer>* into, int* calls) {
        qputenv("TESK_FAKE_OCR", mode);
        engine.recognizeFromHostPayloadAsync(squarePayload(), QStringLiteral("fast"),
                                             [into, calls](bool ok, const QString& error,
                                                           const OutlinedTextEngine::RecognitionSession&,
                                                           const QJsonObject& result) {
                                                 ++*calls;
                                                 *into = Answer{ok, error, result};
                                             });
    }
    QTemporaryDir data_;
    QString log_;
};

TEST_F(OcrRuns, EveryFaultOfTheProgramAnswersOnceWithItsMessageAndLeavesNothingBehind) {
    struct Case {
        const char* mode;
        QString message;
    };
    // Three different faults share the general code OCR_FAILED, while "code" shows that a code
    // reported by the program is passed on. Even "good" ends with ok false here, since no text is
    // recognized in the square.
    const QList<Case> cases{
        {"exit1-ok", QStringLiteral("本地 OCR 识别失败（OCR_FAILED）")},
        {"code", QStringLiteral("本地 OCR 识别失败（MY_CODE）")},
        {"noresult", QStringLiteral("本地 OCR 未生成结果文件（exit=0）")},
        {"notjson", QStringLiteral("本地 OCR 识别失败（OCR_FAILED）")},
        {"okstring", QStringLiteral("本地 OCR 识别失败（OCR_FAILED）")},
        {"crash", QStringLiteral("本地 OCR 识别进程异常中止")},
        {"good", QStringLiteral("未在选中轮廓中识别到清晰文字，请确认选中了转曲文字或缩小选区范围。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        OutlinedTextEngine engine;
        std::optional<Answer> answer;
        int calls = 0;
        // The log goes on growing through the cases, so each one is measured against the count
        // before its own start.
        const auto before = runs().size();
        start(engine, c.mode, &answer, &calls);
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); })) << "no answer";
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->error.toStdString(), c.message.toStdString());
        EXPECT_EQ(answer->result.value("error").toString().toStdString(), c.message.toStdString());
        ASSERT_EQ(runs().size(), before + 1);
        const auto run = runs().last();
        // The answer may come before the process is reaped and the folder removed, so both are
        // waited for.
        EXPECT_TRUE(waitFor([&] { return !QDir(run.second).exists() && gone(run.first); }))
            << run.second.toStdString();
        EXPECT_FALSE(engine.isRecognizing());
        // Checked after the wait above, whose event handling would have delivered a late second
        // answer.
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(OcrRuns, AHungProgramIsKilledAtTheFifteenSecondFloorAndAnswersOnce) {
    qputenv("TESK_FAKE_OCR", "hang");
    OutlinedTextEngine engine;
    std::optional<Answer> answer;
    int calls = 0;
    // Five seconds asked for: the run still gets fifteen; ten minutes are cut to five.
    OcrRunProbe::run(engine, 600000, [](bool, const QString&, const QJsonObject&) {});
    EXPECT_EQ(OcrRunProbe::timeout(engine), 300000);
    // Replaces the ten-minute run still under way, so the time-out read next is that of the second
    // run.
    OcrRunProbe::run(engine, 5000, [&](bool ok, const QString& error, const QJsonObject&) {
        ++calls;
        answer = Answer{ok, error, {}};
    });
    EXPECT_EQ(OcrRunProbe::timeout(engine), 15000);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 60000));
    EXPECT_EQ(answer->error, QStringLiteral("本地 OCR 识别超时，请缩小选区后重试"));
    // The replaced run may or may not have logged its start before it was killed, so the last
    // entry is taken instead of a fixed index.
    const auto run = runs().last();
    EXPECT_TRUE(waitFor([&] { return gone(run.first) && !QDir(run.second).exists(); }));
    EXPECT_EQ(calls, 1);
}

TEST_F(OcrRuns, ASecondRunKillsTheFirstAndOnlyTheSecondAnswers) {
    OutlinedTextEngine engine;
    std::optional<Answer> first, second;
    int firstCalls = 0, secondCalls = 0;
    start(engine, "hang", &first, &firstCalls);
    // The second start must wait until the first program has logged itself; killed earlier, it
    // would leave no pid or folder to check.
    ASSERT_TRUE(waitFor([&] { return runs().size() == 1; }));
    const auto hung = runs().first();
    start(engine, "good", &second, &secondCalls);
    ASSERT_TRUE(waitFor([&] { return second.has_value(); }));
    EXPECT_TRUE(waitFor([&] { return gone(hung.first) && !QDir(hung.second).exists(); }));
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
}

TEST_F(OcrRuns, CancelMidRunKillsTheProgramWithoutAnAnswer) {
    std::optional<Answer> answer;
    int calls = 0;
    QPair<qint64, QString> run;
    {
        OutlinedTextEngine engine;
        start(engine, "hang", &answer, &calls);
        ASSERT_TRUE(waitFor([&] { return runs().size() == 1; }));
        run = runs().first();
        engine.cancel();
        // Holds as soon as cancel() returns, before any event is handled.
        EXPECT_FALSE(engine.isRecognizing());
        // The run's own end (its process killed) is delivered and finds a stale generation.
        EXPECT_TRUE(waitFor([&] { return gone(run.first) && !QDir(run.second).exists(); }));
    }
    // Read after the engine's destruction, so an answer given by its destructor would be counted
    // too.
    EXPECT_EQ(calls, 0);
}

// A selection picture the disk takes only part of is refused before the program starts, instead
// of the program reading the cut-off picture as the selection.
TEST_F(OcrRuns, APictureTheDiskCannotHoldIsRefusedBeforeTheProgramStarts) {
    qputenv("TESK_FAKE_OCR", "good");
    // Noise, so that its PNG (some 7 KB) is larger than the room left and smaller than the
    // buffer a file is written through.
    QImage picture(48, 48, QImage::Format_RGB32);
    // The fixed seed gives the same picture in every run, and the unsigned product simply wraps on
    // overflow. The first step turns 11 into 1032213998, whose upper three bytes make the first
    // pixel (61, 134, 85).
    quint32 seed = 11;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            picture.setPixel(x, y, qRgb(seed >> 24, (seed >> 16) & 255, (seed >> 8) & 255));
        }
    OutlinedTextEngine engine;
    std::optional<Answer> answer;
    {
        // The limit ends with this block, before any event is handled, so the picture has to be
        // written inside the run call itself for the refusal to occur.
        const tesk::testing::FullDisk full(2048);
        OcrRunProbe::run(engine, picture, 20000, [&](bool ok, const QString& error, const QJsonObject& data) {
            answer = Answer{ok, error, data};
        });
    }
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->error.toStdString(), "无法写入 OCR 临时图像文件");
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_FALSE(engine.isRecognizing());
}

TEST_F(OcrRuns, NoProgramAnswersAtOnceWithoutAFolder) {
    // A value of nothing but blanks has to count as no program at all.
    qputenv("TESK_OCR_EXE", "   ");
    OutlinedTextEngine engine;
    std::optional<Answer> answer;
    int calls = 0;
    start(engine, "good", &answer, &calls);
    ASSERT_TRUE(answer.has_value()); // before the call returned
    EXPECT_TRUE(answer->result.value("ocrRuntimeMissing").toBool());
    EXPECT_TRUE(runs().isEmpty());
}

#ifdef TESK_OCR_PROGRAM_FILE
TEST_F(OcrRuns, TheRealProgramsOwnFailureReachesTheDesignerWithItsCode) {
    qputenv("TESK_OCR_EXE", TESK_OCR_PROGRAM_FILE);
    // The folder exists but stays empty, so the program finds no language data in it.
    QDir(data_.path()).mkdir("langs");
    qputenv("TESK_OCR_TESSDATA", data_.filePath("langs").toUtf8());
    OutlinedTextEngine engine;
    std::optional<Answer> answer;
    int calls = 0;
    start(engine, "good", &answer, &calls);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->error.toStdString(), "本地 OCR 识别失败（LANGUAGE_DATA_MISSING）");
    // The font cache folder was made before the run.
    EXPECT_TRUE(QDir(data_.filePath("TESK/ocr/font-cache")).exists());
}
#endif

} // namespace
} // namespace tesk::desktop

// The application object must exist before the tests, which need it for event handling, processes
// and timers.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
