// Controller utilities: chat thread files, the pasted reference image
// (through the real clipboard of the offscreen platform) and the pickers' defaults.

#include "ControllerTestSupport.h"
#include "DeployTestSupport.h"

#include <memory>
#include <ostream>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

namespace tesk::desktop::testing {
namespace {

// The fixture lays down two free chats, s1 active and s2 idle, with different message bodies, so a
// test can tell from the first body alone which file was read or overwritten. The index gives s1 a
// title and leaves s2 without one.
class UtilitiesTest : public ControllerTest {
protected:
    // The files are written before a test calls makeController, so the controller already starts
    // with s1 as its active thread. A test that needs other chats has to write them before that
    // call too.
    void SetUp() override {
        ControllerTest::SetUp();
        writeFile(
            dataPath("shelf/free_chats/index.json"),
            R"({"schemaVersion":1,"activeSessionId":"s1","sessions":[{"id":"s1","title":"出血讨论"},{"id":"s2"}]})");
        writeFile(dataPath("shelf/free_chats/s1.json"),
                  R"({"messages":[{"role":"user","body":"活动会话"}]})");
        writeFile(dataPath("shelf/free_chats/s2.json"), R"({"messages":[{"role":"user","body":"另一个"}]})");
    }
    // An empty list gives an empty string because QList::first must not be called on an empty
    // list. A thread that failed to load therefore shows up as a failed comparison.
    static QString firstBody(const QVariantList& messages) {
        return messages.isEmpty() ? QString() : messages.first().toMap().value("body").toString();
    }
};

TEST_F(UtilitiesTest, ThreadMessagesComeFromTheRightFiles) {
    auto controller = makeController();
    EXPECT_EQ(controller->activeThreadId(), "free:s1");
    EXPECT_EQ(controller->activeFreeChatTitle(), "出血讨论");
    EXPECT_EQ(firstBody(controller->messages()), "活动会话");
    // A bare "free:" and an empty id both fall back to the active session, here s1. "free:s2"
    // reads a session that is not active, and an id that matches no capsule gives an empty list.
    EXPECT_EQ(firstBody(controller->loadThreadMessages("free:")), "活动会话");
    EXPECT_EQ(firstBody(controller->loadThreadMessages("")), "活动会话");
    EXPECT_EQ(firstBody(controller->loadThreadMessages("free:s2")), "另一个");
    EXPECT_TRUE(controller->loadThreadMessages("cap-none").isEmpty());
}

TEST_F(UtilitiesTest, SaveThreadMessagesSilentWritesNothingOtherCaseIsACapsule) {
    auto controller = makeController();
    const QVariantList msgs{QVariantMap{{"role", "assistant"}, {"body", "已完成"}}};
    // The id "__silent__" is compared with its letter case. This check runs before the capsule
    // "__SILENT__" exists, since on a file system that ignores case the two chat.json paths would
    // be the same file.
    controller->saveThreadMessages("__silent__", msgs);
    EXPECT_FALSE(QFile::exists(dataPath("shelf/capsules/__silent__/chat.json")));
    ASSERT_EQ(controller->shelf()->upsertCapsule({{"id", "__SILENT__"}, {"name", "刀线"}}, "grp-local", ""),
              "__SILENT__");
    controller->saveThreadMessages("__SILENT__", msgs);
    EXPECT_TRUE(QFile::exists(dataPath("shelf/capsules/__SILENT__/chat.json")));
    // "free:" means the active session for saving as it does for loading: s1 gets the new list in
    // place of the seeded one, and s2 must keep its own.
    controller->saveThreadMessages("free:", msgs);
    EXPECT_EQ(firstBody(controller->loadThreadMessages("free:s1")), "已完成");
    EXPECT_EQ(firstBody(controller->loadThreadMessages("free:s2")), "另一个");
}

TEST_F(UtilitiesTest, AppendToAnotherThreadLeavesTheFeedAlone) {
    auto controller = makeController();
    // The spies are attached after the controller is built, so signals sent during its start are
    // not counted.
    QSignalSpy feed(controller.get(), &TeskController::messagesChanged);
    QSignalSpy threads(controller.get(), &TeskController::activeThreadChanged);
    ASSERT_EQ(controller->shelf()->upsertCapsule({{"id", "cap-5"}, {"name", "刀线"}}, "grp-local", ""),
              "cap-5");
    // The target is a capsule thread while s1 is the active one. The message list on screen must
    // not change, so messagesChanged stays at 0 and messages() still holds the one seeded entry.
    controller->appendThreadMessage({{"role", "assistant"}, {"body", "胶囊结果"}}, "cap-5");
    EXPECT_EQ(feed.count(), 0);
    // The count covers both the upsert and the append above: together they may send
    // activeThreadChanged once.
    EXPECT_EQ(threads.count(), 1);
    EXPECT_EQ(controller->messages().size(), 1);
    EXPECT_EQ(firstBody(controller->loadThreadMessages("cap-5")), "胶囊结果");

    // The silent append must leave no trace. Of these two calls only the "__active__" one moves
    // the counters: messagesChanged goes from 0 to 1, and the list from the seeded message to two,
    // both in memory and as loadThreadMessages returns it.
    controller->appendThreadMessage({{"role", "system"}, {"body", "不保存"}}, "__silent__");
    controller->appendThreadMessage({{"role", "assistant"}, {"body", "当前"}}, "__active__");
    EXPECT_EQ(feed.count(), 1);
    EXPECT_EQ(controller->messages().size(), 2);
    EXPECT_EQ(controller->loadThreadMessages("free:s1").size(), 2);
}

// The clipboard belongs to the whole process, so it is emptied after each test. Otherwise an image
// set by one test would still be there for the next one.
class ClipboardTest : public ControllerTest {
protected:
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        ControllerTest::TearDown();
    }
    // Turns the controller's data URL back into an image. A missing JPEG prefix or bytes that do
    // not decode give a null image, so the callers assert on isNull before they look at size or
    // alpha.
    static QImage decoded(const QString& dataUrl) {
        const QString prefix = "data:image/jpeg;base64,";
        if (!dataUrl.startsWith(prefix)) return {};
        return QImage::fromData(QByteArray::fromBase64(dataUrl.mid(prefix.size()).toLatin1()), "JPEG");
    }
};

// The longer side decides the scale: 3000 becomes 1024, and 1500 × 1024 / 3000 gives 512, so the
// 2:1 shape is kept.
TEST_F(ClipboardTest, LargeScreenshotIsScaledToFit1024) {
    QImage shot(3000, 1500, QImage::Format_RGB32);
    shot.fill(QColor(200, 30, 30));
    QGuiApplication::clipboard()->setImage(shot);
    auto controller = makeController();
    QSignalSpy pasted(controller.get(), &TeskController::pastedImageChanged);
    ASSERT_TRUE(controller->pasteClipboardImage(false));
    EXPECT_EQ(pasted.count(), 1);
    const QImage jpeg = decoded(controller->pastedImageDataUrl());
    ASSERT_FALSE(jpeg.isNull());
    EXPECT_EQ(jpeg.size(), QSize(1024, 512));
}

// An image already within the limit keeps its size: 40 × 20 must not be enlarged to 1024. JPEG has
// no alpha channel, so the fully transparent source has to be turned into opaque pixels.
TEST_F(ClipboardTest, TransparentImageIsStoredWithoutAlpha) {
    QImage png(40, 20, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    QGuiApplication::clipboard()->setImage(png);
    auto controller = makeController();
    ASSERT_TRUE(controller->pasteClipboardImage(false));
    const QImage jpeg = decoded(controller->pastedImageDataUrl());
    ASSERT_FALSE(jpeg.isNull());
    EXPECT_EQ(jpeg.size(), QSize(40, 20));
    EXPECT_FALSE(jpeg.hasAlphaChannel());
}

// What the clipboard holds beside an image, and whether Ctrl+V (skipIfHasText) takes the image.
struct PasteCase {
    // The label is also the last part of the test's name, so it must be unique and made of
    // letters, digits or underscores.
    const char* label;
    QStringList files; // copied files, as names in the test's temporary folder
    // Which text lies beside the image. LocalPath, NativePath, UrlText and OtherCase are four
    // spellings of the same path, and the switch in the test builds each of them.
    enum Text { None, Blank, Plain, LocalPath, NativePath, UrlText, OtherCase } text;
    // The expected result of a paste with skipIfHasText set. Without that flag the image is taken
    // in each case, whatever this says.
    bool taken;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const PasteCase& c, std::ostream* os) {
    *os << c.label;
}

class PasteTextTest : public ClipboardTest, public ::testing::WithParamInterface<PasteCase> {};

// Builds one clipboard from the case, pastes first as Ctrl+V does and then as the paste button
// does. The order matters: the second paste stores an image, after which the empty data URL could
// no longer show that the first one was refused.
TEST_P(PasteTextTest, TextBlocksTheImageUnlessItOnlyNamesCopiedImages) {
    const PasteCase& c = GetParam();
    QList<QUrl> urls;
    for (const QString& f : c.files)
        urls.append(QUrl::fromLocalFile(tempPath(f)));
    // The text names the first copied file, or an image file that was not copied.
    const QString first = tempPath(c.files.isEmpty() ? QStringLiteral("样稿.png") : c.files.first());
    // Files, text and image go into one object because setting the clipboard replaces what it held
    // before. The clipboard takes ownership in setMimeData, so nothing here deletes it.
    auto* mime = new QMimeData;
    if (!urls.isEmpty()) mime->setUrls(urls);
    switch (c.text) {
    case PasteCase::None:
        break;
    case PasteCase::Blank:
        mime->setText("  \n ");
        break;
    case PasteCase::Plain:
        mime->setText("外扩 3mm 刀线");
        break;
    case PasteCase::LocalPath:
        // The spaces and the line break around the path must be ignored when it is compared with
        // the copied file.
        mime->setText("  " + first + "\n");
        break;
    case PasteCase::NativePath:
        mime->setText(QDir::toNativeSeparators(first));
        break;
    case PasteCase::UrlText:
        mime->setText(QUrl::fromLocalFile(first).toString());
        break;
    case PasteCase::OtherCase:
        // The whole path is raised to capitals, folders included, so a match needs a comparison
        // that ignores case throughout.
        mime->setText(first.toUpper());
        break;
    }
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    mime->setImageData(img);
    QGuiApplication::clipboard()->setMimeData(mime);
    auto controller = makeController();
    EXPECT_EQ(controller->pasteClipboardImage(true), c.taken) << c.label;
    // The controller is new for each case, so a data URL can only come from the paste just above,
    // and a refused paste must leave it empty.
    EXPECT_EQ(controller->pastedImageDataUrl().isEmpty(), !c.taken) << c.label;
    EXPECT_TRUE(controller->pasteClipboardImage(false))
        << c.label << ": the paste button takes the image anyway";
}

// An image is taken when there is no text, only blank text, or text that names the copied image
// file. One copied file that is no image is enough to refuse, as with a.png beside notes.txt, even
// though the text names a.png. The test writes none of these files itself, so only their names and
// suffixes matter. A new case needs a label of its own.
INSTANTIATE_TEST_SUITE_P(
    ClipboardContents, PasteTextTest,
    ::testing::Values(PasteCase{"imageAlone", {}, PasteCase::None, true},
                      PasteCase{"blankText", {}, PasteCase::Blank, true},
                      PasteCase{"plainText", {}, PasteCase::Plain, false},
                      PasteCase{"aPathWhileNoFileWasCopied", {}, PasteCase::LocalPath, false},
                      PasteCase{"pathOfTheCopiedImage", {"样稿.png"}, PasteCase::LocalPath, true},
                      PasteCase{"nativePathOfTheCopiedImage", {"样稿.png"}, PasteCase::NativePath, true},
                      PasteCase{"urlOfTheCopiedImage", {"样稿.png"}, PasteCase::UrlText, true},
                      PasteCase{"pathInOtherLetterCase", {"sample.jpg"}, PasteCase::OtherCase, true},
                      PasteCase{"suffixInCapitals", {"SCAN.WEBP"}, PasteCase::LocalPath, true},
                      PasteCase{
                          "oneCopiedFileIsNotAnImage", {"a.png", "notes.txt"}, PasteCase::LocalPath, false},
                      PasteCase{"textNamesSomethingElse", {"a.png"}, PasteCase::Plain, false}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.label); });

TEST_F(ClipboardTest, ClearPastedImageSignalsOnlyWhenThereIsOne) {
    auto controller = makeController();
    QSignalSpy pasted(controller.get(), &TeskController::pastedImageChanged);
    // Clearing when nothing is pasted must send no signal. The final count of 2 is then one for
    // the paste and one for the clear that really removed an image.
    controller->clearPastedImage();
    EXPECT_EQ(pasted.count(), 0);
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::black);
    QGuiApplication::clipboard()->setImage(img);
    // The argument is left out here to use its default. The clipboard holds an image and no text,
    // so the text rule cannot change the result.
    ASSERT_TRUE(controller->pasteClipboardImage());
    controller->clearPastedImage();
    EXPECT_EQ(pasted.count(), 2);
    EXPECT_TRUE(controller->pastedImageDataUrl().isEmpty());
}

TEST_F(ClipboardTest, EmptyClipboardPastesNothing) {
    QGuiApplication::clipboard()->clear();
    auto controller = makeController();
    EXPECT_FALSE(controller->pasteClipboardImage(false));
}

TEST_F(UtilitiesTest, PickersUseTheirDefaultsAndNativeSeparators) {
    auto controller = makeController();
    // An empty answer from the dialog must come back as an empty path. The blank caption and
    // filter count as not given, so the defaults are used.
    shell_->dialogAnswer = "";
    EXPECT_TRUE(controller->pickFile("  ", "  ", "").isEmpty());
    // The shell records each dialog in the order of the calls, and the size is asserted before the
    // first entry is read by index.
    ASSERT_EQ(shell_->dialogs.size(), 1u);
    EXPECT_EQ(shell_->dialogs[0].kind, "open");
    EXPECT_EQ(shell_->dialogs[0].caption, "选择文件");
    EXPECT_EQ(shell_->dialogs[0].filter, "所有文件 (*.*)");

    shell_->dialogAnswer = tempPath("素材");
    // The answer is returned with the separators of the platform, and the start folder reaches the
    // dialog without its surrounding spaces.
    EXPECT_EQ(controller->pickFolder("", "  /srv/jobs  "), QDir::toNativeSeparators(tempPath("素材")));
    EXPECT_EQ(shell_->dialogs[1].kind, "folder");
    EXPECT_EQ(shell_->dialogs[1].caption, "选择文件夹");
    EXPECT_EQ(shell_->dialogs[1].start, "/srv/jobs");

    // A caption and filter that are given replace the defaults, with the caption trimmed. The
    // returned path is not looked at, as dialogAnswer still holds the folder from above.
    controller->pickFile(" 选择刀线文件 ", "PDF (*.pdf)", "/srv");
    EXPECT_EQ(shell_->dialogs[2].caption, "选择刀线文件");
    EXPECT_EQ(shell_->dialogs[2].filter, "PDF (*.pdf)");
}

TEST_F(UtilitiesTest, OpenersGoToTheDesktopHandler) {
    auto controller = makeController();
    controller->openShelfFolder();
    controller->openOfficialWebsite();
    // Both calls must have arrived before the entries are read by index. They are kept in call
    // order: the shelf folder as a file URL, then the site.
    ASSERT_EQ(shell_->opened.size(), 2);
    EXPECT_EQ(shell_->opened[0], QUrl::fromLocalFile(dataPath("shelf")));
    EXPECT_EQ(shell_->opened[1], QUrl(controller->cloudBaseUrl()));
}

// The process list of a stand-in machine: only an Illustrator the plug-in supports counts as
// running, as it does for the deployment, so a CS6 left open holds nothing up.
TEST_F(UtilitiesTest, IllustratorRunningAsksThePlatform) {
    const struct {
        const char* label;
        const char* install; // the Illustrator that runs; none when null
        bool running;
    } cases[] = {
        {"none", nullptr, false},
        {"cs6", "C:/Program Files/Adobe/Adobe Illustrator CS6", false},
        {"current", "C:/Program Files/Adobe/Adobe Illustrator 2025", true},
    };
    for (const auto& c : cases) {
        // Each pass has its own machine, so an Illustrator installed for one case is gone in the
        // next. The running process is declared after the fixture and is therefore destroyed
        // before it.
        WindowsRootFixture fx;
        std::unique_ptr<RunningIllustrator> illustrator;
        // The install has to exist before it is started, and both come before the controller is
        // asked. The "none" case skips this block and leaves the machine without an Illustrator.
        if (c.install) {
            fx.makeIllustrator(QString::fromUtf8(c.install));
            illustrator = std::make_unique<RunningIllustrator>(QString::fromUtf8(c.install));
            ASSERT_TRUE(illustrator->started()) << c.label;
        }
        auto controller = makeController();
        EXPECT_EQ(controller->illustratorRunning(), c.running) << c.label;
    }
}

// The views reach the chat renderer through the controller by name, as a view's script does.
TEST_F(UtilitiesTest, RenderersAreInvokableFromTheViews) {
    auto controller = makeController();
    // Seen as a plain QObject, the controller can only be called by method name. invokeMethod
    // returns false when the name or the argument types match nothing invokable, so each
    // ASSERT_TRUE below also guards the signature that the views depend on.
    QObject* views = controller.get();
    const QString script = QStringLiteral("<script>x</script>\n\n第二段");
    const QString wrong = QStringLiteral("错");
    const QString bold = QStringLiteral("<b>a</b>");
    const QString heading = QStringLiteral("## 标题\n**粗体**");
    QString html, errorHtml, plainHtml, defaulted, preview, plain;
    ASSERT_TRUE(QMetaObject::invokeMethod(views, "renderMarkdownHtml", Q_RETURN_ARG(QString, html),
                                          Q_ARG(QString, script), Q_ARG(bool, false)));
    // Raw markup from a message must not survive as a tag, while the paragraph after it must still
    // be rendered.
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_TRUE(html.contains("第二段"));
    ASSERT_TRUE(QMetaObject::invokeMethod(views, "renderMarkdownHtml", Q_RETURN_ARG(QString, errorHtml),
                                          Q_ARG(QString, wrong), Q_ARG(bool, true)));
    ASSERT_TRUE(QMetaObject::invokeMethod(views, "renderMarkdownHtml", Q_RETURN_ARG(QString, plainHtml),
                                          Q_ARG(QString, wrong), Q_ARG(bool, false)));
    // The same text goes through twice, so any difference comes from the error flag alone.
    EXPECT_NE(errorHtml, plainHtml);
    ASSERT_TRUE(QMetaObject::invokeMethod(views, "renderMarkdownHtml", Q_RETURN_ARG(QString, defaulted),
                                          Q_ARG(QString, wrong)));
    EXPECT_EQ(defaulted, plainHtml) << "isError is false when left out";
    ASSERT_TRUE(QMetaObject::invokeMethod(views, "renderPlainPreviewHtml", Q_RETURN_ARG(QString, preview),
                                          Q_ARG(QString, bold)));
    // The plain preview shows markup as text: the tag is escaped, not removed.
    EXPECT_FALSE(preview.contains("<b>"));
    EXPECT_TRUE(preview.contains("&lt;b&gt;"));
    ASSERT_TRUE(QMetaObject::invokeMethod(views, "stripMarkdownPlainText", Q_RETURN_ARG(QString, plain),
                                          Q_ARG(QString, heading)));
    // The heading mark and the asterisks are dropped, and the line break between the two lines
    // becomes a single space.
    EXPECT_EQ(plain, "标题 粗体");
}

// The program's folder sits three levels deep in a scratch tree, like bin/ of an install.
class SearchTest : public ControllerTest {
protected:
    QString programDir() const { return tempPath("a/b/c/bin"); }
};

TEST_F(SearchTest, MockHostIsFoundInOrderWithoutResolvingDots) {
    // The folder must exist even while it is empty: on POSIX systems a path such as
    // bin/../adapters only resolves when bin itself is there.
    QDir().mkpath(programDir());
    EXPECT_TRUE(TeskController::findMockHostExecutableIn(programDir()).isEmpty());

    // The files are planted from the last place in the search order to the first, and the earlier
    // ones stay. Each step thus proves that the new place wins over those before it. The results
    // are compared as strings, so the ".." parts must be left as they are.
    writeFile(tempPath("a/b/c/adapters/mock-illustrator-host/tesk-mock-host.exe"), "x");
    EXPECT_EQ(TeskController::findMockHostExecutableIn(programDir()),
              programDir() + "/../adapters/mock-illustrator-host/tesk-mock-host.exe");

    // Two levels up is preferred to one level up, although it is farther from the program.
    writeFile(tempPath("a/b/adapters/mock-illustrator-host/tesk-mock-host.exe"), "x");
    EXPECT_EQ(TeskController::findMockHostExecutableIn(programDir()),
              programDir() + "/../../adapters/mock-illustrator-host/tesk-mock-host.exe");

    // A host right beside the program wins over both adapters folders.
    writeFile(tempPath("a/b/c/bin/tesk-mock-host.exe"), "x");
    EXPECT_EQ(TeskController::findMockHostExecutableIn(programDir()), programDir() + "/tesk-mock-host.exe");
}

TEST_F(SearchTest, NoticesAreFoundInOrder) {
    const QString cwd = tempPath("work");
    QDir().mkpath(programDir());
    EXPECT_TRUE(TeskController::findThirdPartyNoticesIn(programDir(), cwd).isEmpty());
    const char* rel = "licenses/THIRD_PARTY_NOTICES.md";
    // The working folder, three levels up, four levels up, the program's folder.
    const std::vector<QString> places = {tempPath(QString("work/") + rel), tempPath(QString("a/") + rel),
                                         tempPath(rel), programDir() + "/" + rel};
    // Each newly planted file is nearer the front of the search list, so it wins.
    for (const QString& place : places) {
        writeFile(place, "notices");
        // The result may contain ".." parts, so both sides are made canonical before they are
        // compared. An empty result cannot match, because the planted file exists.
        EXPECT_EQ(QFileInfo(TeskController::findThirdPartyNoticesIn(programDir(), cwd)).canonicalFilePath(),
                  QFileInfo(place).canonicalFilePath());
    }
}

} // namespace
} // namespace tesk::desktop::testing
