// The image tab on the real road: the main window beside the real controller and its image
// manager, tesk-cloud on loopback with a scripted image model where a test needs the service,
// and the simulated Illustrator with the real plug-in where it needs a document. Driven by
// mouse and key events; each state saves a screenshot image-<name>.png.

#include "AgentE2eFixture.h"
#include "ImageGenTestSupport.h"
#include "WindowFixture.h"

#include "imagegen/ImageGenManager.h"
#include "platform/tests/PlatformTestSupport.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tesk::desktop::testing {
namespace {

class ImageGenTabTest : public OpenedWindowTest<AgentE2eTest> {
protected:
    ImageGenManager& images() { return *controller().imageGenManager(); }

    // The window switched to the image tab by a click on its tab.
    bool openImageTab() {
        if (!openWindow() || !ui_->click(QStringLiteral("tabBtn1"))) return false;
        return ui_->waitShown(QStringLiteral("composerCard")) != nullptr;
    }
    QString promptText() const { return ui_->property("promptEdit", "text").toString(); }
    void setPrompt(const QString& text) {
        ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
        ui_->object(QStringLiteral("promptEdit"))->setProperty("text", text);
    }
    QString picture(const QString& name, int w, int h, QColor colour = QColor(30, 90, 200)) {
        const QString path = tempPath(name);
        EXPECT_TRUE(writeBytes(path, encodedImage(w, h, "PNG", colour)));
        return path;
    }
    // Starts tesk-cloud with these image rules and a logged-in controller.
    void startImageCloud(const QJsonArray& imageRules = {}) {
        const QStringList model =
            scriptedImageModel(tempPath(QStringLiteral("image-script.json")), imageRules);
        ASSERT_FALSE(model.isEmpty());
        ASSERT_TRUE(startCloud(modelScript({}), model));
    }
    // A document of one path, with nothing selected.
    static nlohmann::json nothingSelectedDocument() {
        return nlohmann::json::parse(R"({
          "fileName": "未选中.ai",
          "layers": [{"title": "图层 1", "art": [{"type": "path", "rect": [20, 80, 120, 20]}]}]
        })");
    }
    // Writes the history the manager reads when the controller is made.
    void writeHistory(const QVariantList& jobs) {
        ASSERT_TRUE(testing::writeHistory(dataPath(QStringLiteral("image-gen")), jobs));
    }
    // The tab opened on a history of twelve finished jobs, and its history list, longer than the
    // window.
    void openOnTwelveFinishedJobs(QQuickItem** list) {
        QVariantList jobs;
        const QString earlier = picture(QStringLiteral("earlier.png"), 64, 64);
        for (int i = 0; i < 12; ++i)
            jobs.append(finishedJob(QStringLiteral("old%1").arg(i), QStringLiteral("create"), earlier));
        writeHistory(jobs);
        ASSERT_TRUE(openImageTab());
        *list = qobject_cast<QQuickItem*>(ui_->object(QStringLiteral("historyList")));
        ASSERT_TRUE(*list);
    }
    QQuickItem* shownText(const QString& objectName, const QString& text) {
        for (QObject* o : ui_->objects(objectName)) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (item && MainWindowDriver::shown(item) && item->property("text").toString() == text)
                return item;
        }
        return nullptr;
    }
    // Every item of that name inside root (root included), in tree order.
    static QList<QQuickItem*> within(QQuickItem* root, const QString& objectName) {
        QList<QQuickItem*> out;
        if (!root) return out;
        if (root->objectName() == objectName) out.append(root);
        for (QQuickItem* child : root->childItems())
            out.append(within(child, objectName));
        return out;
    }
    static QList<QQuickItem*> shownWithin(QQuickItem* root, const QString& objectName) {
        QList<QQuickItem*> out;
        for (QQuickItem* item : within(root, objectName))
            if (MainWindowDriver::shown(item)) out.append(item);
        return out;
    }
    static QString textOf(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }
    // The card of the nth job, scrolled to the top of the list.
    QQuickItem* card(int index) {
        QObject* list = ui_->object(QStringLiteral("historyList"));
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 0));
        QQuickItem* found = nullptr;
        MainWindowDriver::waitFor([&] {
            for (QObject* o : ui_->objects(QStringLiteral("jobCard")))
                if (o->property("index").toInt() == index &&
                    MainWindowDriver::shown(qobject_cast<QQuickItem*>(o)))
                    found = qobject_cast<QQuickItem*>(o);
            return found != nullptr;
        });
        return found;
    }
    // Whether a popup of that name is open (each tile has its own menu).
    bool opened(const QString& objectName) const {
        for (QObject* o : ui_->objects(objectName))
            if (o->property("opened").toBool()) return true;
        return false;
    }
    bool waitOpened(const QString& objectName, bool open = true) const {
        return MainWindowDriver::waitFor([&] { return opened(objectName) == open; });
    }
    int placedCount() { return readDocument(QStringLiteral("return doc.listImages().length;")).toInt(); }
    int toastCount(const std::function<void()>& act) {
        QSignalSpy spy(&controller(), &TeskController::toastChanged);
        act();
        QCoreApplication::processEvents();
        return int(spy.size());
    }
};

TEST_F(ImageGenTabTest, ModesKeepThePromptAndReferencesAndSwitchTheirControls) {
    ASSERT_TRUE(openImageTab());
    EXPECT_TRUE(ui_->shown(QStringLiteral("imageEmptyState")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("clearHistoryBtn")));
    ui_->screenshot(QStringLiteral("image-empty-feed"));

    ASSERT_TRUE(images().addReferenceFromFileUrl(picture(QStringLiteral("ref.png"), 300, 200)));
    setPrompt(QStringLiteral("  茶叶包装插画  "));
    const struct {
        const char* mode;
        qreal sendWidth;
        bool sendEnabled; // Illustrator is not connected in this test
        bool extras;      // add, transparency, polish and the strip
        const char* shot;
    } modes[] = {{"bleed", 90, false, false, "image-composer-bleed"},
                 {"edit", 66, true, true, "image-composer-edit"},
                 {"create", 30, true, true, "image-composer-create"}};
    for (const auto& m : modes) {
        ASSERT_TRUE(ui_->click(QStringLiteral("mode_") + QLatin1String(m.mode)));
        EXPECT_EQ(images().workMode(), QLatin1String(m.mode));
        EXPECT_EQ(promptText(), QStringLiteral("  茶叶包装插画  ")) << m.mode;
        EXPECT_EQ(images().referenceImages().size(), 1);
        QQuickItem* send = ui_->item(QStringLiteral("genBtn"));
        // The layout takes the new width at its next pass.
        EXPECT_TRUE(MainWindowDriver::waitFor([&] { return send->width() == m.sendWidth; }))
            << m.mode << " " << send->width();
        EXPECT_EQ(send->isEnabled(), m.sendEnabled) << m.mode;
        for (const char* name : {"addRefBtn", "transBtn", "polishBtn", "referenceStrip"})
            EXPECT_EQ(ui_->shown(QLatin1String(name)), m.extras) << m.mode << " " << name;
        EXPECT_TRUE(ui_->shown(QStringLiteral("countSelector")));
        EXPECT_TRUE(ui_->shown(QStringLiteral("costLabel")));
        ui_->screenshot(QLatin1String(m.shot));
    }
    // A blank prompt sends nothing and stays; polishing needs text too.
    setPrompt(QStringLiteral("   "));
    EXPECT_FALSE(ui_->item(QStringLiteral("genBtn"))->isEnabled());
    EXPECT_FALSE(ui_->item(QStringLiteral("polishBtn"))->isEnabled());
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(promptText(), QStringLiteral("   "));

    // Ratio, count and cost; the capture and refresh buttons wait for Illustrator.
    ASSERT_TRUE(ui_->click(QStringLiteral("ratio_selection")));
    EXPECT_EQ(images().ratioMode(), QStringLiteral("selection"));
    EXPECT_EQ(ui_->property("ratioLabel", "text").toString(), QStringLiteral("自由比例"));
    ASSERT_TRUE(ui_->click(QStringLiteral("count_3")));
    EXPECT_EQ(images().generateCount(), 3);
    EXPECT_EQ(ui_->property("costLabel", "text").toString(), images().formatCostText(3));
    for (const char* name : {"captureSelBtn", "captureBoardBtn", "paletteBtn", "ratioRefreshBtn"})
        EXPECT_FALSE(ui_->item(QLatin1String(name))->isEnabled()) << name;

    // The elapsed text: none known, and one in the future.
    QObject* tab = ui_->object(QStringLiteral("imageGenTab"));
    ASSERT_TRUE(tab);
    auto elapsed = [&](double createdAtMs) {
        QString text;
        EXPECT_TRUE(QMetaObject::invokeMethod(tab, "formatElapsed", Q_RETURN_ARG(QString, text),
                                              Q_ARG(double, createdAtMs)));
        return text;
    };
    EXPECT_EQ(elapsed(0), QStringLiteral("生成中…"));
    QString price;
    EXPECT_TRUE(QMetaObject::invokeMethod(tab, "formatYuanPrice", Q_RETURN_ARG(QString, price),
                                          Q_ARG(double, 0.0645)));
    EXPECT_EQ(price, QStringLiteral("¥0.065"));
    EXPECT_EQ(elapsed(QDateTime::currentMSecsSinceEpoch() + 60000.0), QStringLiteral("生成中 0s…"));
    const QString past = elapsed(QDateTime::currentMSecsSinceEpoch() - 65000.0);
    EXPECT_TRUE(past.startsWith(QStringLiteral("生成中 6")) && past.endsWith(QStringLiteral("s…")))
        << past.toStdString();
}

TEST_F(ImageGenTabTest, TheBleedWidthTakesOnlyAcceptedEntriesAndFollowsTheManager) {
    ASSERT_TRUE(openImageTab());
    ASSERT_TRUE(ui_->click(QStringLiteral("mode_bleed")));
    QObject* field = ui_->object(QStringLiteral("bleedCustomField"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("3"));
    const struct {
        const char* typed;
        double stored;
        const char* shown;
    } entries[] = {{"2.5", 2.5, "2.5"},
                   {"0.3", 2.5, "2.5"},
                   {"60", 2.5, "2.5"},
                   {"12", 12, "12"},
                   {"3,5", 3.5, "3.5"},
                   {"\xEF\xBC\x94", 4, "4"},
                   {"4\xEF\xBC\x8C"
                    "5",
                    4.5, "4.5"},
                   {"\xEF\xBC\x95\xEF\xBC\x8E\xEF\xBC\x95", 5.5, "5.5"},
                   {"6\xE3\x80\x82"
                    "5",
                    6.5, "6.5"}};
    for (const auto& e : entries) {
        ASSERT_TRUE(ui_->click(QStringLiteral("bleedCustomField")));
        ui_->key(Qt::Key_A, Qt::ControlModifier);
        ui_->type(QString::fromUtf8(e.typed));
        ui_->key(Qt::Key_Return);
        // Leaving the field shows the manager's value again, whatever was left typed.
        ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
        EXPECT_DOUBLE_EQ(images().bleedMm(), e.stored) << e.typed;
        EXPECT_EQ(field->property("text").toString(), QString::fromUtf8(e.shown)) << e.typed;
    }
    // The agent overrides the width and gives it back: the field follows both.
    images().setBleedMm(3.0);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("3"));
    images().setBleedMm(12.5);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("12.5"));
    ui_->screenshot(QStringLiteral("image-bleed-panel"));

    // Enter sends a bleed even with no Illustrator: the manager says to connect, and the hint
    // that went with it is back in the field for the next try.
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("wood"));
    ui_->key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().submitting(); }));
    EXPECT_EQ(controller().lastToast(), QStringLiteral("请先连接 Adobe Illustrator"));
    EXPECT_TRUE(controller().lastToastIsError());
    EXPECT_EQ(promptText(), QStringLiteral("wood"));

    // The toast lies over the mode switcher: a click there stays with the toast; once the toast is closed the
    // same click switches the mode.
    QQuickItem* toastCard = ui_->waitShown(QStringLiteral("globalToastCard"));
    QQuickItem* edit = ui_->item(QStringLiteral("mode_edit"));
    ASSERT_TRUE(toastCard && edit);
    const QPointF centre = edit->mapToScene(QPointF(edit->width() / 2, edit->height() / 2));
    ASSERT_TRUE(toastCard->contains(toastCard->mapFromScene(centre))) << "the toast covers the switcher";
    ui_->screenshot(QStringLiteral("image-toast-over-modes"));
    // Straight mouse events: the driver's own click would close the toast first.
    QTest::mouseMove(ui_->window(), centre.toPoint());
    QTest::mouseClick(ui_->window(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(images().workMode(), QStringLiteral("bleed"));
    EXPECT_EQ(controller().lastToast(), QStringLiteral("请先连接 Adobe Illustrator"));
    ASSERT_TRUE(ui_->click(QStringLiteral("toastCloseBtn")));
    EXPECT_TRUE(controller().lastToast().isEmpty());
    ASSERT_TRUE(ui_->click(edit));
    EXPECT_EQ(images().workMode(), QStringLiteral("edit"));
}

// The send button takes no focus, so the width field can still hold what was typed when the
// bleed is sent: the bleed runs at the width the field shows, the one typed.
TEST_F(ImageGenTabTest, ABleedSentFromTheButtonRunsAtTheWidthStillBeingTyped) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openImageTab());
    ASSERT_TRUE(ui_->click(QStringLiteral("mode_bleed")));
    QQuickItem* field = ui_->item(QStringLiteral("bleedCustomField"));
    QQuickItem* send = ui_->item(QStringLiteral("genBtn"));
    ASSERT_TRUE(field && send);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return send->isEnabled(); }));
    const struct {
        const char* typed;
        double used;
        const char* shown;
    } entries[] = {{"12", 12, "12"}, {"0.3", 12, "12"}, {"7.5", 7.5, "7.5"}};
    for (const auto& e : entries) {
        ASSERT_TRUE(ui_->click(field));
        ui_->key(Qt::Key_A, Qt::ControlModifier);
        ui_->type(QLatin1String(e.typed));
        ASSERT_TRUE(field->hasActiveFocus());
        double atStart = -1;
        QMetaObject::Connection started = QObject::connect(&images(), &ImageGenManager::busyChanged, [&] {
            if (images().submitting() && atStart < 0) atStart = images().bleedMm();
        });
        ASSERT_TRUE(ui_->click(send));
        QObject::disconnect(started);
        EXPECT_DOUBLE_EQ(atStart, e.used) << e.typed;
        EXPECT_EQ(field->property("text").toString(), QLatin1String(e.shown)) << e.typed;
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().submitting(); }, 60000));
    }
}

TEST_F(ImageGenTabTest, PresetsExamplesAndShiftEnterFillThePrompt) {
    ASSERT_TRUE(openImageTab());
    ASSERT_TRUE(ui_->click(QStringLiteral("exampleBtn")));
    EXPECT_TRUE(promptText().startsWith(QStringLiteral("新中式国风茶叶包装主视觉插画")));
    EXPECT_FALSE(images().transparentBackground());
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("exampleBtn"), 1)));
    EXPECT_TRUE(images().transparentBackground()) << "the sticker example asks for a transparent background";

    ASSERT_TRUE(ui_->click(QStringLiteral("mode_edit")));
    EXPECT_EQ(ui_->property("editStatusLabel", "text").toString(),
              QStringLiteral("请先在 Illustrator 中选中要修改的图片"));
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("editPreset"), 1)));
    EXPECT_TRUE(promptText().startsWith(QStringLiteral("将画面中产品/主体的黑色部分")));
    EXPECT_FALSE(images().transparentBackground());
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("editPreset"), 0)));
    EXPECT_TRUE(images().transparentBackground());
    ASSERT_TRUE(ui_->click(QStringLiteral("autoReplaceBtn")));
    EXPECT_TRUE(images().editAutoReplace());
    ui_->screenshot(QStringLiteral("image-edit-panel"));

    // The preset gave the field the focus with the cursor at its end: Shift+Enter breaks the line.
    const QString before = promptText();
    ui_->key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(promptText(), before + QLatin1Char('\n'));
}

TEST_F(ImageGenTabTest, PasteAndDropAddReferencesUpToTheLimit) {
    ASSERT_TRUE(openImageTab());
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("sky"));

    // An image alone: a reference, the prompt untouched.
    clipboard->setImage(QImage::fromData(encodedImage(200, 100, "PNG")));
    ui_->key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(images().referenceImages().size(), 1);
    EXPECT_EQ(promptText(), QStringLiteral("sky"));
    EXPECT_EQ(controller().lastToast(), QStringLiteral("已粘贴参考图（共 1 张）"));
    // Text: pasted as text. Ctrl+Shift+V pastes text even beside an image.
    clipboard->setText(QStringLiteral(" blue"));
    ui_->key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(promptText(), QStringLiteral("sky blue"));
    auto* both = new QMimeData;
    both->setImageData(QImage::fromData(encodedImage(50, 50, "PNG")));
    both->setText(QStringLiteral("!"));
    clipboard->setMimeData(both);
    ui_->key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(promptText(), QStringLiteral("sky blue!"));
    EXPECT_EQ(images().referenceImages().size(), 1);
    ui_->key(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(images().referenceImages().size(), 1) << "Ctrl+Alt+V is the field's own";

    // Five references held, three files dropped: the first is added, the other two refused.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(images().addReferenceFromFileUrl(picture(QStringLiteral("r%1.png").arg(i), 64, 64)));
    ASSERT_EQ(images().referenceImages().size(), 5);
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(picture(QStringLiteral("a.png"), 40, 40)),
                    QUrl::fromLocalFile(picture(QStringLiteral("b.png"), 40, 40)),
                    QUrl::fromLocalFile(picture(QStringLiteral("c.png"), 40, 40))});
    QQuickItem* card = ui_->item(QStringLiteral("composerCard"));
    const QPoint at = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
    const int toasts = toastCount([&] {
        QDragEnterEvent enter(at, Qt::CopyAction, files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ui_->window(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ui_->window(), &move);
        EXPECT_EQ(card->property("color").value<QColor>(), QColor(QStringLiteral("#FFFFFF")))
            << "the drag look";
        ui_->screenshot(QStringLiteral("image-composer-drag"));
        QDropEvent drop(at, Qt::CopyAction, files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ui_->window(), &drop);
    });
    delete files;
    ASSERT_EQ(images().referenceImages().size(), 6);
    EXPECT_EQ(images().referenceImages().last().toMap().value("sourceLabel").toString(),
              QStringLiteral("a.png"));
    EXPECT_EQ(toasts, 2);
    EXPECT_EQ(controller().lastToast(), QStringLiteral("最多支持添加 6 张参考图"));
    EXPECT_FALSE(ui_->shown(QStringLiteral("addReferenceTile")));
    EXPECT_FALSE(ui_->item(QStringLiteral("addRefBtn"))->isEnabled());
    ui_->screenshot(QStringLiteral("image-composer-references"));
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("removeReferenceBtn"), 0)));
    EXPECT_EQ(images().referenceImages().size(), 5);
}

// The history as the service and the bleed leave it: each card kind and tile state, the
// placement menu per kind, the preview, and each primary action placing into the document.
TEST_F(ImageGenTabTest, TheFeedShowsRealHistoriesAndPlacesEachKind) {
    ASSERT_TRUE(startSim(simpleDocument()));
    const QString assets = dataPath(QStringLiteral("image-gen/assets"));
    QDir().mkpath(assets);
    auto stored = [&](const QString& name, int w, int h, QColor colour) {
        const QString path = assets + QLatin1Char('/') + name;
        EXPECT_TRUE(writeBytes(path, encodedImage(w, h, "PNG", colour)));
        return path;
    };
    auto done = [](const QString& path, int index, QVariantMap more = {}) {
        more.insert(QStringLiteral("index"), index);
        more.insert(QStringLiteral("status"), QStringLiteral("done"));
        more.insert(QStringLiteral("localPath"), path);
        more.insert(QStringLiteral("fileUrl"), QUrl::fromLocalFile(path).toString());
        return QVariant(more);
    };
    // The selected rectangle of the simple document, in millimetres.
    const double mm = 25.4 / 72;
    const QVariantMap orig{{"origLeftMm", 20 * mm},    {"origTopMm", 80 * mm},   {"origRightMm", 80 * mm},
                           {"origBottomMm", 20 * mm},  {"origWidthMm", 60 * mm}, {"origHeightMm", 60 * mm},
                           {"origLayerName", "图层 1"}};
    QVariantMap poster{{"id", "c1"},
                       {"jobKind", "create"},
                       {"prompt", "  海报背景  "},
                       {"status", "done"},
                       {"timeLabel", "09:12"},
                       {"requestedSize", "1024x1024"},
                       {"transparentBackground", true},
                       {"items", QVariantList{done(stored("c1.png", 512, 512, QColor(200, 40, 30)), 0)}}};
    QVariantMap states{{"id", "c2"},
                       {"jobKind", "create"},
                       {"prompt", "四张"},
                       {"status", "done"},
                       {"timeLabel", "09:13"},
                       {"requestedSize", "auto"},
                       {"items", QVariantList{done(stored("c2.png", 300, 200, QColor(20, 160, 60)), 0),
                                              QVariantMap{{"index", 1}, {"status", "error"}},
                                              QVariantMap{{"index", 2}, {"status", "pending"}},
                                              QVariantMap{{"index", 3}, {"status", "done"}}}}};
    QVariantMap bleed = orig;
    bleed.insert({{"id", "b1"},
                  {"jobKind", "bleed"},
                  {"prompt", "AI 轮廓出血 +3mm · 延续木纹桌面背景 "},
                  {"status", "done"},
                  {"timeLabel", "09:14"},
                  {"bleedMm", 2.5},
                  {"bleedCropMarks", false}});
    bleed.insert("items", QVariantList{done(stored("b1.png", 400, 400, QColor(160, 110, 60)), 0,
                                            {{"bleedEffectiveDpi", 301.6},
                                             {"bleedAligned", true},
                                             {"bleedNcc", 0},
                                             {"bleedContoured", true}})});
    const QString thumb = QUrl::fromLocalFile(stored("src.png", 80, 80, QColor(90, 90, 200))).toString();
    QVariantMap bareBleed{{"id", "b2"},
                          {"jobKind", "bleed"},
                          {"prompt", "AI 智能出血 +3mm"},
                          {"status", "done"},
                          {"timeLabel", "09:15"},
                          {"inputThumbs", QVariantList{thumb}},
                          {"items", QVariantList{done(stored("b2.png", 300, 300, QColor(60, 60, 60)), 0)}}};
    QVariantMap edit = orig;
    edit.insert({{"id", "e1"},
                 {"jobKind", "edit"},
                 {"prompt", "黑色改红色"},
                 {"status", "done"},
                 {"timeLabel", "09:16"}});
    edit.insert("items", QVariantList{done(stored("e1.png", 640, 320, QColor(220, 0, 0)), 0,
                                           {{"width", 640}, {"height", 320}})});
    writeHistory({poster, states, bleed, bareBleed, edit});
    ASSERT_TRUE(openImageTab());
    ASSERT_EQ(images().history().size(), 5);
    EXPECT_TRUE(ui_->shown(QStringLiteral("historyList")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("imageEmptyState")));

    // One picture: one column 226 high, its tags; placing it centres it on the artboard.
    QQuickItem* c1 = card(0);
    ASSERT_TRUE(c1);
    EXPECT_EQ(textOf(shownWithin(c1, "jobPromptLabel").value(0)), QStringLiteral("海报背景"));
    EXPECT_EQ(textOf(shownWithin(c1, "sizeTag").value(0)), QStringLiteral("1024x1024"));
    EXPECT_EQ(shownWithin(c1, "transparentTag").size(), 1);
    ASSERT_EQ(shownWithin(c1, "itemCard").size(), 1);
    EXPECT_EQ(shownWithin(c1, "itemCard").first()->height(), 226);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        return shownWithin(c1, "tileImage").value(0) &&
               shownWithin(c1, "tileImage").first()->property("status").toInt() == 1;
    }));
    ui_->screenshot(QStringLiteral("image-card-create"));
    const int before = placedCount();
    ASSERT_TRUE(ui_->click(shownWithin(c1, "tilePrimaryBtn").value(0)));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().placing(); }));
    EXPECT_EQ(placedCount(), before + 1) << controller().lastToast().toStdString();
    ASSERT_TRUE(ui_->click(shownWithin(card(0), "tileMoreBtn").value(0)));
    ASSERT_TRUE(waitOpened(QStringLiteral("placeMenu")));
    EXPECT_EQ(ui_->shownCount(QStringLiteral("placeMenuEntry")), 6);
    ui_->screenshot(QStringLiteral("image-place-menu-create"));
    ui_->key(Qt::Key_Escape);

    // Four results: two columns of 168, each state shown as it is.
    QQuickItem* c2 = card(1);
    ASSERT_TRUE(c2);
    const QList<QQuickItem*> tiles = shownWithin(c2, "itemCard");
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0]->height(), 168);
    EXPECT_NE(tiles[0]->x(), tiles[1]->x());
    EXPECT_EQ(tiles[0]->x(), tiles[2]->x());
    EXPECT_TRUE(shownWithin(c2, "sizeTag").isEmpty());
    EXPECT_EQ(textOf(shownWithin(tiles[1], "tileErrorLabel").value(0)),
              QStringLiteral("生成失败，已自动退还算力"));
    EXPECT_EQ(textOf(shownWithin(tiles[2], "tileLoadingLabel").value(0)), QStringLiteral("生成中…"));
    EXPECT_EQ(textOf(shownWithin(tiles[3], "tileLoadingLabel").value(0)), QStringLiteral("正在下载原图…"));
    EXPECT_TRUE(shownWithin(tiles[3], "tilePrimaryBtn").isEmpty());
    ui_->screenshot(QStringLiteral("image-card-tile-states"));

    // A bleed with a hint: the title taken off, its width, the DPI badge; the preview.
    QQuickItem* b1 = card(2);
    ASSERT_TRUE(b1);
    EXPECT_EQ(textOf(shownWithin(b1, "jobPromptLabel").value(0)), QStringLiteral("延续木纹桌面背景"));
    EXPECT_EQ(textOf(shownWithin(b1, "bleedTag").value(0)), QStringLiteral("AI 出血 +2.5mm"));
    QQuickItem* badge = shownWithin(b1, "dpiBadge").value(0);
    ASSERT_TRUE(badge);
    EXPECT_EQ(textOf(badge->childItems().value(0)), QStringLiteral("302 DPI · 对齐 0%"));
    ASSERT_TRUE(ui_->click(shownWithin(b1, "tileMoreBtn").value(0)));
    ASSERT_TRUE(waitOpened(QStringLiteral("placeMenu")));
    EXPECT_EQ(ui_->shownCount(QStringLiteral("placeMenuEntry")), 9);
    ui_->screenshot(QStringLiteral("image-place-menu-bleed"));
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(waitOpened(QStringLiteral("placeMenu"), false));
    ASSERT_TRUE(ui_->click(shownWithin(card(2), "tileImage").value(0)));
    ASSERT_TRUE(waitOpened(QStringLiteral("previewPopup")));
    EXPECT_EQ(ui_->property("previewTitle", "text").toString(), QStringLiteral("成图预览 · ~302 DPI"));
    EXPECT_EQ(ui_->property("previewPrimaryBtn", "label").toString(), QStringLiteral("置底应用出血"));
    QObject* popup = ui_->object(QStringLiteral("previewPopup"));
    const qreal overlayWidth = ui_->window()->contentItem()->width();
    EXPECT_EQ(popup->property("width").toReal(), std::min(overlayWidth - 24, 380.0));
    EXPECT_LE(popup->property("height").toReal(), 520);
    ui_->screenshot(QStringLiteral("image-preview-bleed"));
    const int beforeBleed = placedCount();
    ASSERT_TRUE(ui_->click(QStringLiteral("previewPrimaryBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().placing(); }));
    EXPECT_FALSE(opened(QStringLiteral("previewPopup")));
    EXPECT_GT(placedCount(), beforeBleed) << controller().lastToast().toStdString();

    // A bleed without a hint: no prompt row, its reference in the tag row, delete at the end.
    QQuickItem* b2 = card(3);
    ASSERT_TRUE(b2);
    EXPECT_TRUE(shownWithin(b2, "jobPromptLabel").isEmpty());
    ASSERT_EQ(shownWithin(b2, "jobTagThumb").size(), 1);
    EXPECT_EQ(shownWithin(b2, "jobTagThumb").first()->width(), 28);
    EXPECT_EQ(textOf(shownWithin(b2, "bleedTag").value(0)), QStringLiteral("AI 出血 +3mm"));

    // An edit: its tag, its menu, the preview's size, and the replacement in place.
    QQuickItem* e1 = card(4);
    ASSERT_TRUE(e1);
    EXPECT_EQ(shownWithin(e1, "editTag").size(), 1);
    ASSERT_TRUE(ui_->click(shownWithin(e1, "tileMoreBtn").value(0)));
    ASSERT_TRUE(waitOpened(QStringLiteral("placeMenu")));
    EXPECT_EQ(ui_->shownCount(QStringLiteral("placeMenuEntry")), 8);
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(waitOpened(QStringLiteral("placeMenu"), false));
    ASSERT_TRUE(ui_->click(shownWithin(card(4), "tileImage").value(0)));
    ASSERT_TRUE(waitOpened(QStringLiteral("previewPopup")));
    EXPECT_EQ(ui_->property("previewTitle", "text").toString(), QStringLiteral("成图预览 · 640×320 px"));
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(waitOpened(QStringLiteral("previewPopup"), false));
    ASSERT_TRUE(ui_->click(shownWithin(card(4), "tilePrimaryBtn").value(0)));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().placing(); }));
    EXPECT_FALSE(controller().lastToastIsError()) << controller().lastToast().toStdString();
    bool editPlaced = false;
    for (const QVariant& v : readDocument(QStringLiteral("return doc.listImages();")).toList())
        editPlaced = editPlaced || v.toMap().value("pixelWidth").toInt() == 640;
    EXPECT_TRUE(editPlaced);
    // The toast lies over the mode switcher's row until it goes by itself.
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return !ui_->shown(QStringLiteral("globalToastBar")); }, 10000));

    // Deleting one job, then clearing the rest.
    ASSERT_TRUE(ui_->click(shownWithin(card(3), "deleteJobBtn").value(0)));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return images().history().size() == 4; }));
    ASSERT_TRUE(ui_->click(QStringLiteral("clearHistoryBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("imageEmptyState")); }));
    EXPECT_TRUE(images().history().isEmpty());
}

// Prompts (the designer's or the agent's), sizes and errors come from the history file and the
// service: markup in them is shown as the characters it is, never laid out or fetched.
TEST_F(ImageGenTabTest, MarkupInPromptsSizesAndErrorsIsShownAsText) {
    const QString markup =
        QStringLiteral("<img src=\"%1\" width=\"300\" height=\"300\">")
            .arg(QUrl::fromLocalFile(picture(QStringLiteral("big.png"), 300, 300)).toString());
    writeHistory(
        {QVariantMap{{"id", "m1"},
                     {"jobKind", "create"},
                     {"prompt", markup + QStringLiteral("海报")},
                     {"status", "failed"},
                     {"timeLabel", markup},
                     {"requestedSize", markup},
                     {"items", QVariantList{QVariantMap{{"index", 0},
                                                        {"status", "error"},
                                                        {"error", markup + QStringLiteral("额度不足")}},
                                            QVariantMap{{"index", 1}, {"status", "error"}}}}}});
    ASSERT_TRUE(openImageTab());
    QQuickItem* job = card(0);
    ASSERT_TRUE(job);
    ui_->screenshot(QStringLiteral("image-card-markup"));
    QQuickItem* prompt = shownWithin(job, "jobPromptLabel").value(0);
    QQuickItem* error = shownWithin(job, "tileErrorLabel").value(0);
    QQuickItem* size = shownWithin(job, "sizeTag").value(0);
    QQuickItem* time = shownWithin(job, "jobTimeLabel").value(0);
    ASSERT_TRUE(prompt && error && size && time);
    EXPECT_EQ(textOf(prompt), markup + QStringLiteral("海报"));
    for (QQuickItem* label : {prompt, error, time, size->childItems().value(0)}) {
        ASSERT_TRUE(label);
        EXPECT_LT(label->property("contentHeight").toReal(), 100) << label->objectName().toStdString();
    }
}

// A prompt sent from the composer through tesk-cloud's scripted model: the card waits, then
// shows the picture, which its primary button places into the document.
TEST_F(ImageGenTabTest, ASentPromptWaitsThenShowsThePictureAndPlacesIt) {
    startImageCloud({QJsonObject{
        {"match", QJsonObject{{"prompt", "poster"}}},
        {"items", QJsonArray{QJsonObject{
                      {"polls", 2},
                      {"picture", QJsonObject{{"solid", "#ff8800"}, {"width", 320}, {"height", 200}}}}}}}});
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openImageTab());
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("poster"));
    ASSERT_TRUE(ui_->item(QStringLiteral("genBtn"))->isEnabled());
    ASSERT_TRUE(ui_->click(QStringLiteral("genBtn")));
    EXPECT_TRUE(promptText().isEmpty());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return images().history().size() == 1; }));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("tileLoadingLabel")));
    EXPECT_TRUE(ui_->property("tileLoadingLabel", "text").toString().startsWith(QStringLiteral("生成中 ")));
    ui_->screenshot(QStringLiteral("image-card-running"));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("tilePrimaryBtn")); }, 30000));
    // The picture loads on its own thread; the shot waits for it.
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->property("tileImage", "status").toInt() == 1; }));
    ui_->screenshot(QStringLiteral("image-card-done"));
    const QVariantMap item = images().history().first().toMap().value("items").toList().first().toMap();
    const QImage stored(item.value("localPath").toString());
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.size(), QSize(320, 200));
    EXPECT_EQ(QColor(stored.pixel(10, 10)), QColor(QStringLiteral("#ff8800")));
    const int before = placedCount();
    ASSERT_TRUE(ui_->click(QStringLiteral("tilePrimaryBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().placing(); }));
    EXPECT_EQ(placedCount(), before + 1) << controller().lastToast().toStdString();
    const QVariantMap placed = readDocument(QStringLiteral("return doc.listImages()[0];")).toMap();
    EXPECT_EQ(placed.value("pixelWidth").toInt(),
              320); // A job that was made keeps its prompt in its card, not in the field.
    EXPECT_TRUE(promptText().isEmpty());
}

// The job the designer sends from the composer is the one the tab shows: the prompt, the count
// picked, every reference as an input picture, the artboard's size and the palette; it is
// recorded with its canvas hint and thumbnails and charged once, for the pictures made.
TEST_F(ImageGenTabTest, TheSentJobIsTheOneTheComposerShowsAndIsChargedOnce) {
    QJsonArray items;
    for (const char* colour : {"#ff0000", "#00ff00", "#0000ff"})
        items.append(QJsonObject{{"picture", QJsonObject{{"solid", colour}, {"width", 64}, {"height", 48}}}});
    startImageCloud({QJsonObject{{"match", QJsonObject{{"prompt", "tea box"}, {"count", 3}, {"images", 2}}},
                                 {"items", items}}});
    nlohmann::json document = simpleDocument();
    document["layers"][1]["art"][1]["fill"] = {{"cmyk", {0, 1, 1, 0}}};
    ASSERT_TRUE(startSim(document));
    ASSERT_TRUE(openImageTab());
    for (const char* name : {"ref-a.png", "ref-b.png"})
        ASSERT_TRUE(images().addReferenceFromFileUrl(picture(QLatin1String(name), 120, 80)));
    ASSERT_TRUE(ui_->click(QStringLiteral("ratio_artboard")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return images().canvasWidthMm() > 0.1; }));
    const QString hint = ui_->property("ratioLabel", "text").toString();
    ASSERT_TRUE(hint.startsWith(QStringLiteral("画板 "))) << hint.toStdString();
    ASSERT_TRUE(ui_->click(QStringLiteral("paletteBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("paletteDot")));
    ASSERT_TRUE(ui_->click(QStringLiteral("count_3")));
    const int before = controller().cloud()->balanceMilliYuan();
    const int price = int(std::lround(images().unitCostYuan() * 1000));

    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("tea "));
    // The Enter that confirms a candidate of the input method sends nothing.
    ui_->compose(QStringLiteral("box"));
    ui_->key(Qt::Key_Return);
    ui_->compose({}, QStringLiteral("box"));
    ASSERT_EQ(promptText(), QStringLiteral("tea box"));
    ui_->key(Qt::Key_Return);
    ui_->key(Qt::Key_Return); // a second press while it is being sent sends nothing more
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return images().history().size() == 1; }));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().hasActiveJobs(); }, 30000));

    const QList<QJsonObject> sent = cloud_->recordedRequests(QStringLiteral("/image/jobs"));
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.first().value("body").toObject();
    EXPECT_EQ(body.value("prompt").toString(), QStringLiteral("tea box"));
    EXPECT_EQ(body.value("count").toInt(), 3);
    EXPECT_FALSE(body.value("transparentBackground").toBool());
    const QJsonArray inputs = body.value("images").toArray();
    ASSERT_EQ(inputs.size(), 2);
    for (const QJsonValue& v : inputs)
        EXPECT_EQ(
            QImage::fromData(QByteArray::fromBase64(v.toString().section(QLatin1Char(','), 1).toLatin1()))
                .size(),
            QSize(120, 80));
    EXPECT_DOUBLE_EQ(body.value("aspectWidth").toDouble(), images().canvasWidthMm());
    EXPECT_DOUBLE_EQ(body.value("aspectHeight").toDouble(), images().canvasHeightMm());
    EXPECT_EQ(body.value("paletteHexes").toArray(), QJsonArray{QStringLiteral("#FF0000")});
    EXPECT_FALSE(body.contains("mask"));

    const QVariantMap job = images().history().first().toMap();
    EXPECT_EQ(job.value("jobKind").toString(), QStringLiteral("create"));
    EXPECT_EQ(job.value("prompt").toString(), QStringLiteral("tea box"));
    EXPECT_EQ(job.value("canvasHint").toString(), hint);
    EXPECT_EQ(job.value("count").toInt(), 3);
    QStringList thumbs;
    for (const QVariant& ref : images().referenceImages())
        thumbs << ref.toMap().value("fileUrl").toString();
    EXPECT_EQ(job.value("inputThumbs").toStringList(), thumbs);
    const QVariantList done = job.value("items").toList();
    ASSERT_EQ(done.size(), 3);
    for (const QVariant& item : done)
        EXPECT_EQ(item.toMap().value("status").toString(), QStringLiteral("done"));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] {
        return controller().cloud()->balanceMilliYuan() == before - 3 * price;
    })) << before
        << " " << controller().cloud()->balanceMilliYuan();
}

// The history goes to its newest job whenever one is added, and follows it while the designer
// leaves the list at its end; scrolled up to an older card, the merges of a running job leave
// the list where the designer put it.
TEST_F(ImageGenTabTest, TheHistoryFollowsTheNewestJobOnlyFromItsEnd) {
    startImageCloud({QJsonObject{{"match", QJsonObject{{"prompt", "poster"}}},
                                 {"items", QJsonArray{QJsonObject{{"polls", 100000}}}}}});
    QQuickItem* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOnTwelveFinishedJobs(&list));
    const auto atEnd = [&] { return list->property("atYEnd").toBool(); };
    const auto contentY = [&] { return list->property("contentY").toReal(); };
    // Asks for the running job's status once and waits until its answer is merged and the list
    // has had its turn of the event loop.
    const auto merge = [&] {
        QSignalSpy merged(&images(), &ImageGenManager::historyChanged);
        images().pollActiveJobs();
        ASSERT_TRUE(merged.wait(10000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };

    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("poster"));
    ASSERT_TRUE(ui_->click(QStringLiteral("genBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return images().history().size() == 13; }));
    ASSERT_TRUE(MainWindowDriver::waitFor(atEnd)) << "a new job is shown";

    for (int notch = 0; notch < 6; ++notch) {
        ui_->wheel(list, QPoint(0, 120));
    }
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !atEnd() && !list->property("moving").toBool(); }));
    const qreal scrolledTo = contentY();
    merge();
    EXPECT_EQ(contentY(), scrolledTo) << "a merge leaves an older card where the designer scrolled it";

    for (int notch = 0; notch < 40 && !atEnd(); ++notch) {
        ui_->wheel(list, QPoint(0, -120));
        MainWindowDriver::waitFor([&] { return !list->property("moving").toBool(); });
    }
    ASSERT_TRUE(atEnd());
    merge();
    EXPECT_TRUE(atEnd()) << "at its end the list keeps following the newest job";
}

// The first change after the tab opens is not taken for a new job: deleting a job leaves an
// older card where the designer scrolled it.
TEST_F(ImageGenTabTest, AJobDeletedFirstAfterOpeningLeavesTheListWhereItWas) {
    QQuickItem* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOnTwelveFinishedJobs(&list));
    const auto atEnd = [&] { return list->property("atYEnd").toBool(); };
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return list->property("count").toInt() == 12; }));
    for (int notch = 0; notch < 40 && !atEnd(); ++notch) {
        ui_->wheel(list, QPoint(0, -120));
        MainWindowDriver::waitFor([&] { return !list->property("moving").toBool(); });
    }
    for (int notch = 0; notch < 6; ++notch)
        ui_->wheel(list, QPoint(0, 120));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !atEnd() && !list->property("moving").toBool(); }));
    const qreal scrolledTo = list->property("contentY").toReal();

    QSignalSpy changed(&images(), &ImageGenManager::historyChanged);
    images().deleteHistoryJob(QStringLiteral("old0"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return list->property("count").toInt() == 11; }));
    ASSERT_FALSE(changed.isEmpty());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(atEnd()) << "a deleted job is no new one";
    EXPECT_LE(list->property("contentY").toReal(), scrolledTo);
}

// A picture the service made but the assets folder refuses (read-only, as for any user): the
// designer is told it was made and not saved, where, and what to do; the tile says the same
// instead of waiting for ever; the earlier picture and the history stay whole.
TEST_F(ImageGenTabTest, APictureTheFolderRefusesIsReportedAsMadeButNotSaved) {
    startImageCloud({QJsonObject{
        {"match", QJsonObject{{"prompt", "poster"}}},
        {"items", QJsonArray{QJsonObject{
                      {"picture", QJsonObject{{"solid", "#ff8800"}, {"width", 320}, {"height", 200}}},
                      {"assetId", "p2"}}}}}});
    const QString assets = dataPath(QStringLiteral("image-gen/assets"));
    ASSERT_TRUE(QDir().mkpath(assets));
    const QString earlier = assets + QStringLiteral("/p1.png");
    const QByteArray earlierBytes = encodedImage(64, 64, "PNG");
    ASSERT_TRUE(writeBytes(earlier, earlierBytes));
    writeHistory({finishedJob(QStringLiteral("p1"), QStringLiteral("create"), earlier)});
    ASSERT_TRUE(openImageTab());
    const tesk::testing::PermissionChecksEnforced checks;
    ASSERT_EQ(::chmod(QFile::encodeName(assets).constData(), 0555), 0);
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("poster"));
    ASSERT_TRUE(ui_->click(QStringLiteral("genBtn")));
    const bool shown =
        MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("tileErrorLabel")); }, 30000);
    ::chmod(QFile::encodeName(assets).constData(), 0755);
    ASSERT_TRUE(shown);
    ui_->screenshot(QStringLiteral("image-card-not-saved"));

    const QString message = ui_->property("tileErrorLabel", "text").toString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("图片已生成，但未能保存到本地文件夹「") +
                                   QDir::toNativeSeparators(assets) + QStringLiteral("」")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("。请清理磁盘空间或检查该文件夹的写入权限。")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("扣费")));
    EXPECT_TRUE(controller().lastToastIsError());
    EXPECT_EQ(controller().lastToast(), message);
    // Recorded as the service left it (done) with the local reason, in memory and on disk.
    ASSERT_EQ(images().history().size(), 2);
    QVariantMap job;
    for (const QVariant& v : images().history())
        if (v.toMap().value("id").toString() != QLatin1String("p1")) job = v.toMap();
    EXPECT_EQ(job.value("status").toString(), QStringLiteral("done"));
    const QVariantMap item = job.value("items").toList().value(0).toMap();
    EXPECT_EQ(item.value("status").toString(), QStringLiteral("done"));
    EXPECT_TRUE(item.value("localPath").toString().isEmpty());
    EXPECT_EQ(item.value("error").toString(), message);
    QFile historyFile(dataPath(QStringLiteral("image-gen/history.json")));
    ASSERT_TRUE(historyFile.open(QIODevice::ReadOnly));
    const QJsonArray onDisk = QJsonDocument::fromJson(historyFile.readAll()).array();
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_EQ(onDisk.at(0).toObject().value("id").toString(), QStringLiteral("p1"));
    EXPECT_EQ(onDisk.at(1).toObject().value("items").toArray().at(0).toObject().value("error").toString(),
              message);
    // The earlier picture is untouched and nothing was left behind in the folder.
    QFile kept(earlier);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), earlierBytes);
    EXPECT_EQ(QDir(assets).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("p1.png")});
}

// A picture that comes home broken: the tile shows the failure with the reason the toast gave,
// not a download that goes on for ever.
TEST_F(ImageGenTabTest, AFailedDownloadIsShownAsAFailureWithItsReason) {
    startImageCloud({QJsonObject{{"match", QJsonObject{{"prompt", "poster"}}},
                                 {"items", QJsonArray{QJsonObject{{"fault", "corrupt"}}}}}});
    ASSERT_TRUE(openImageTab());
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("poster"));
    ASSERT_TRUE(ui_->click(QStringLiteral("genBtn")));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("tileErrorLabel")); }, 30000));
    ui_->screenshot(QStringLiteral("image-card-download-failed"));
    const QString message = ui_->property("tileErrorLabel", "text").toString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("图片下载失败："))) << message.toStdString();
    EXPECT_TRUE(controller().lastToastIsError());
    EXPECT_EQ(controller().lastToast(), message);
    EXPECT_FALSE(ui_->shown(QStringLiteral("tileLoadingLabel")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("tilePrimaryBtn")));
    EXPECT_EQ(images().history().first().toMap().value("status").toString(), QStringLiteral("done"));
}

// With Illustrator connected: the refresh and ratio buttons read the canvas, the captures add
// references, the palette dots switch the colours on and off; the polish fills the prompt.
TEST_F(ImageGenTabTest, CanvasControlsReadTheDocumentAndPolishFillsThePrompt) {
    startImageCloud();
    nlohmann::json document = simpleDocument();
    document["layers"][1]["art"][1]["fill"] = {{"cmyk", {0, 1, 1, 0}}};
    ASSERT_TRUE(startSim(document));
    ASSERT_TRUE(openImageTab());
    ASSERT_TRUE(ui_->item(QStringLiteral("ratioRefreshBtn"))->isEnabled());
    ASSERT_TRUE(ui_->click(QStringLiteral("ratio_selection")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        return ui_->property("ratioLabel", "text").toString() == QStringLiteral("选区 21×21mm (1:1)");
    }));
    ASSERT_TRUE(ui_->click(QStringLiteral("ratio_auto")));
    EXPECT_EQ(ui_->property("ratioLabel", "text").toString(), QStringLiteral("可选区 21×21mm"));

    ASSERT_TRUE(ui_->click(QStringLiteral("captureSelBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return images().referenceImages().size() == 1; }));
    EXPECT_EQ(images().referenceImages().first().toMap().value("sourceLabel").toString(),
              QStringLiteral("画布选区"));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("referenceTile")));

    // The selection's red becomes one dot; a click on it turns the colours off and on.
    ASSERT_TRUE(ui_->click(QStringLiteral("paletteBtn")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("paletteDot")));
    EXPECT_EQ(images().canvasPalette(), QStringList{QStringLiteral("#FF0000")});
    EXPECT_TRUE(images().useCanvasPalette());
    ASSERT_TRUE(ui_->click(QStringLiteral("paletteDot")));
    EXPECT_FALSE(images().useCanvasPalette());
    EXPECT_EQ(ui_->property("paletteDot", "opacity").toReal(), 0.35);
    ASSERT_TRUE(ui_->click(QStringLiteral("paletteDot")));
    EXPECT_TRUE(images().useCanvasPalette());
    ui_->screenshot(QStringLiteral("image-create-panel-connected"));
    ASSERT_TRUE(ui_->click(QStringLiteral("paletteClearBtn")));
    EXPECT_FALSE(ui_->shown(QStringLiteral("paletteDots")));
    EXPECT_FALSE(images().useCanvasPalette());

    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("tea"));
    ASSERT_TRUE(ui_->item(QStringLiteral("polishBtn"))->isEnabled());
    ASSERT_TRUE(ui_->click(QStringLiteral("polishBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return promptText() != QStringLiteral("tea"); }, 30000));
    EXPECT_TRUE(promptText().contains(QStringLiteral("tea"))) << promptText().toStdString();
    EXPECT_EQ(controller().lastToast(), QStringLiteral("提示词已优化填入"));
    EXPECT_EQ(ui_->item(QStringLiteral("promptEdit"))->property("cursorPosition").toInt(),
              promptText().size());
}

// The demo image model that `tools/run` starts: a prompt from the composer becomes a picture
// at the ratio asked, previewed, and placed into the document from the preview.
TEST_F(ImageGenTabTest, TheDemoModelsPictureIsPreviewedAndPlacedFromThePreview) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openImageTab());
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("tea poster"));
    ui_->key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return images().history().size() == 1; }));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->property("tileImage", "status").toInt() == 1; }, 60000));
    ASSERT_TRUE(ui_->click(QStringLiteral("tileImage")));
    ASSERT_TRUE(waitOpened(QStringLiteral("previewPopup")));
    EXPECT_TRUE(ui_->property("previewTitle", "text")
                    .toString()
                    .startsWith(QStringLiteral("成图预览 · 1024×1024 px")))
        << ui_->property("previewTitle", "text").toString().toStdString();
    ui_->screenshot(QStringLiteral("image-preview-create"));
    const int before = placedCount();
    ASSERT_TRUE(ui_->click(QStringLiteral("previewPrimaryBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().placing(); }));
    EXPECT_EQ(placedCount(), before + 1) << controller().lastToast().toStdString();
}

// With nothing selected, each action that needs a selection says so in the words of its own
// message, as the designer reads it in the toast, with nothing in front of it.
TEST_F(ImageGenTabTest, AnActionWithoutASelectionIsToldInItsOwnWords) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(startSim(nothingSelectedDocument()));
    ASSERT_TRUE(openImageTab());
    const struct {
        const char* mode;
        const char* button; // sent from the prompt when empty
        const char* toast;
    } actions[] = {{"edit", "", "请先在 Illustrator 画布中选中需要处理的对象或图片"},
                   {"bleed", "", "请先在 Illustrator 画布中选中需要处理的对象或图片"},
                   {"create", "captureSelBtn", "当前画布没有选中对象，请先在 Illustrator 中选中对象"}};
    for (const auto& a : actions) {
        ASSERT_TRUE(ui_->click(QStringLiteral("mode_") + QLatin1String(a.mode)));
        if (*a.button) {
            ASSERT_TRUE(ui_->click(QLatin1String(a.button)));
        } else {
            ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
            ui_->type(QStringLiteral("green"));
            ui_->key(Qt::Key_Return);
        }
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return controller().lastToastIsError(); })) << a.mode;
        EXPECT_EQ(controller().lastToast(), QString::fromUtf8(a.toast)) << a.mode;
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().submitting(); }));
        EXPECT_TRUE(images().history().isEmpty()) << a.mode;
        EXPECT_TRUE(images().referenceImages().isEmpty()) << a.mode;
        ui_->screenshot(QStringLiteral("image-no-selection-") + QLatin1String(a.mode));
        ASSERT_TRUE(ui_->click(QStringLiteral("toastCloseBtn")));
    }
}

// A request that ends before it becomes a job leaves nothing in the feed to take its text from:
// the service refusing it for the balance, or nothing selected for an edit or a bleed hint, gives
// the designer's words back to the prompt field, trimmed as they were sent.
TEST_F(ImageGenTabTest, ARequestEndedBeforeItsJobGivesItsTextBack) {
    const QStringList model = scriptedImageModel(tempPath(QStringLiteral("image-script.json")), {});
    ASSERT_FALSE(model.isEmpty());
    // No account holds that much: every submission is refused with 402.
    ASSERT_TRUE(startCloud(
        modelScript({}), model + QStringList{QStringLiteral("--image-price"), QStringLiteral("900000000")}));
    ASSERT_TRUE(startSim(nothingSelectedDocument()));
    ASSERT_TRUE(openImageTab());
    const struct {
        const char* mode;
        const char* typed;
        const char* toastStart;
    } requests[] = {{"create", "  tea box poster ", "算力余额不足"},
                    {"edit", "make it red", "请先在 Illustrator 画布中选中"},
                    {"bleed", "wood grain", "请先在 Illustrator 画布中选中"}};
    for (const auto& r : requests) {
        ASSERT_TRUE(ui_->click(QStringLiteral("mode_") + QLatin1String(r.mode)));
        setPrompt(QString());
        ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
        ui_->type(QLatin1String(r.typed));
        ui_->key(Qt::Key_Return);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return controller().lastToastIsError(); })) << r.mode;
        EXPECT_TRUE(controller().lastToast().startsWith(QString::fromUtf8(r.toastStart)))
            << r.mode << " " << controller().lastToast().toStdString();
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().submitting(); }));
        EXPECT_EQ(promptText(), QLatin1String(r.typed).trimmed()) << r.mode;
        EXPECT_TRUE(images().history().isEmpty()) << r.mode;
        ui_->screenshot(QStringLiteral("image-refused-") + QLatin1String(r.mode));
        ASSERT_TRUE(ui_->click(QStringLiteral("toastCloseBtn")));
    }
    // The designer turns to another kind of work while the request is on its way: its words do
    // not come back as that work's prompt, but once the composer is back on their own work.
    // The switch is made on the manager, as the mode switcher does, so that no event lets the
    // refusal in before it.
    ASSERT_TRUE(ui_->click(QStringLiteral("mode_edit")));
    setPrompt(QString());
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("make it blue"));
    ui_->key(Qt::Key_Return);
    ASSERT_TRUE(images().submitting());
    images().setWorkMode(QStringLiteral("create"));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().submitting(); }));
    EXPECT_TRUE(promptText().isEmpty()) << promptText().toStdString();
    ASSERT_TRUE(ui_->click(QStringLiteral("mode_bleed")));
    EXPECT_TRUE(promptText().isEmpty()) << promptText().toStdString();
    ASSERT_TRUE(ui_->click(QStringLiteral("mode_edit")));
    EXPECT_EQ(promptText(), QStringLiteral("make it blue"));
    // Handed back once: the next visit to that work finds the field as the designer left it.
    setPrompt(QString());
    ASSERT_TRUE(ui_->click(QStringLiteral("mode_create")));
    ASSERT_TRUE(ui_->click(QStringLiteral("mode_edit")));
    EXPECT_TRUE(promptText().isEmpty()) << promptText().toStdString();
    // Signed out, the request asks for the login at once; its text waits in the field for the
    // next try after the sign-in.
    controller().logoutAccount();
    ASSERT_TRUE(ui_->click(QStringLiteral("mode_create")));
    setPrompt(QString());
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("tea box"));
    ui_->key(Qt::Key_Return);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        QObject* popup = ui_->object(QStringLiteral("wechatLoginPopup"));
        return popup && popup->property("opened").toBool();
    }));
    EXPECT_EQ(promptText(), QStringLiteral("tea box"));
    EXPECT_TRUE(images().history().isEmpty());
    // The code's picture decodes apart from the window; one still decoding as the window goes at
    // the test's end is left behind by Qt's image reader.
    QQuickItem* qr = ui_->waitShown(QStringLiteral("qrImage"));
    ASSERT_TRUE(qr);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return qr->property("status").toInt() == 1; }));
    // Escape leaves the login: the keys are back in the field, and the designer types on.
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return !ui_->object(QStringLiteral("wechatLoginPopup"))->property("opened").toBool(); }));
    EXPECT_EQ(ui_->focusedName(), QStringLiteral("promptEdit"));
    ui_->type(QStringLiteral(" 2"));
    EXPECT_EQ(promptText(), QStringLiteral("tea box 2"));
}

// A job the service no longer knows (it answers 404 for it) has ended: its pictures that were
// still to come show that they failed and why, instead of a count that no longer moves; one made
// but never fetched is fetched now, as its file may outlive its job, and says why when it cannot.
TEST_F(ImageGenTabTest, AJobTheServiceNoLongerKnowsShowsItsPicturesAsFailed) {
    startImageCloud();
    // A picture the service made and still holds, of a job other than the vanished one.
    const tesk::cloud::testing::Login designer = cloud_->login(QStringLiteral("designer"));
    ASSERT_TRUE(designer.ok);
    const auto submitted = tesk::cloud::testing::postJson(cloud_->url("/api/products/tesk/image/jobs"),
                                                          {{"prompt", "茶叶海报"}, {"count", 1}},
                                                          designer.accessToken, QString(64, 'd'));
    ASSERT_EQ(submitted.status, 200) << submitted.body.toStdString();
    const QString madeJob = submitted.json.value("job").toObject().value("id").toString();
    QJsonObject made;
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] {
            const auto polled =
                tesk::cloud::testing::getJson(cloud_->url("/api/products/tesk/image/jobs/" + madeJob),
                                              designer.accessToken, QString(64, 'd'));
            made = polled.json.value("job").toObject().value("items").toArray().at(0).toObject();
            return made.value("status").toString() == "done";
        },
        30000));
    const QString kept = dataPath(QStringLiteral("image-gen/assets/kept.png"));
    QDir().mkpath(QFileInfo(kept).absolutePath());
    ASSERT_TRUE(writeBytes(kept, encodedImage(64, 64, "PNG", QColor(20, 160, 60))));
    writeHistory({QVariantMap{
        {"id", "imgjob_gone"},
        {"jobKind", "create"},
        {"prompt", "茶叶海报"},
        {"status", "running"},
        {"createdAtMs", double(QDateTime::currentMSecsSinceEpoch())},
        {"items",
         QVariantList{QVariantMap{{"index", 0}, {"status", "pending"}},
                      QVariantMap{{"index", 1},
                                  {"status", "done"},
                                  {"localPath", kept},
                                  {"fileUrl", QUrl::fromLocalFile(kept).toString()}},
                      QVariantMap{{"index", 2},
                                  {"status", "done"},
                                  {"assetId", made.value("assetId").toString()},
                                  {"assetUrl", made.value("assetUrl").toString()}},
                      QVariantMap{{"index", 3},
                                  {"status", "done"},
                                  {"assetId", "asset_never_made"},
                                  {"assetUrl", "/api/products/tesk/image/assets/asset_never_made"}}}}}});
    ASSERT_TRUE(openImageTab());
    const auto item = [&](int k) {
        return images().history().value(0).toMap().value("items").toList().value(k).toMap();
    };
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] {
            return images().history().value(0).toMap().value("status").toString() == "error" &&
                   !item(2).value("fileUrl").toString().isEmpty() &&
                   !item(3).value("error").toString().isEmpty();
        },
        30000))
        << item(2).value("error").toString().toStdString();
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("tileErrorLabel")));
    EXPECT_EQ(ui_->shownCount(QStringLiteral("tileErrorLabel")), 2);
    EXPECT_EQ(ui_->property("tileErrorLabel", "text").toString(),
              QStringLiteral("云端已找不到这个生成任务，请重新生成"));
    EXPECT_EQ(item(3).value("error").toString(), QStringLiteral("生成图片不存在或已过期"));
    EXPECT_FALSE(ui_->shown(QStringLiteral("tileLoadingLabel")));
    // The pictures that were made stay placeable.
    EXPECT_EQ(ui_->shownCount(QStringLiteral("tilePrimaryBtn")), 2);
    EXPECT_FALSE(images().hasActiveJobs());
    ui_->screenshot(QStringLiteral("image-card-job-gone"));
    // The file the next start reads holds the same: the job is never polled again to mend it.
    QFile historyFile(dataPath(QStringLiteral("image-gen/history.json")));
    ASSERT_TRUE(historyFile.open(QIODevice::ReadOnly));
    const QJsonObject onDisk = QJsonDocument::fromJson(historyFile.readAll()).array().at(0).toObject();
    EXPECT_EQ(onDisk.value("status").toString(), QStringLiteral("error"));
    const QJsonArray storedItems = onDisk.value("items").toArray();
    ASSERT_EQ(storedItems.size(), 4);
    EXPECT_EQ(storedItems.at(0).toObject().value("status").toString(), QStringLiteral("error"));
    EXPECT_EQ(storedItems.at(0).toObject().value("error").toString(),
              QStringLiteral("云端已找不到这个生成任务，请重新生成"));
    for (const int madeHere : {1, 2}) {
        EXPECT_EQ(storedItems.at(madeHere).toObject().value("status").toString(), QStringLiteral("done"));
        EXPECT_TRUE(QFileInfo::exists(storedItems.at(madeHere).toObject().value("localPath").toString()))
            << madeHere;
    }
    EXPECT_EQ(storedItems.at(3).toObject().value("error").toString(),
              QStringLiteral("生成图片不存在或已过期"));
}

// A picture whose download found no service to answer is tried again, and its tile says so.
TEST_F(ImageGenTabTest, APictureWhoseDownloadDropsSaysItIsTriedAgain) {
    startImageCloud({QJsonObject{{"match", QJsonObject{{"prompt", "poster"}}},
                                 {"items", QJsonArray{QJsonObject{{"fault", "hold"}}}}}});
    ASSERT_TRUE(openImageTab());
    images().generate(QStringLiteral("poster"));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] {
            return ui_->property("tileLoadingLabel", "text").toString() == QStringLiteral("正在下载原图…");
        },
        30000));
    const QString asset = images()
                              .history()
                              .value(0)
                              .toMap()
                              .value("items")
                              .toList()
                              .value(0)
                              .toMap()
                              .value("assetUrl")
                              .toString();
    ASSERT_FALSE(asset.isEmpty());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !cloud_->recordedRequests(asset).isEmpty(); }));
    cloud_->kill();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        return ui_->property("tileLoadingLabel", "text").toString() ==
               QStringLiteral("网络不畅，正在重试下载原图…");
    }));
    EXPECT_TRUE(ui_->shown(QStringLiteral("tileLoadingLabel")));
    ui_->screenshot(QStringLiteral("image-card-download-retrying"));
}

// The program closed while the pictures of a job the service had finished were being fetched:
// the history it left says they are made and holds no file. The next start fetches them; one
// the service no longer keeps fails with its reason, instead of a download that never ends.
TEST_F(ImageGenTabTest, PicturesLeftUnfetchedAtCloseAreFetchedAtTheNextStart) {
    startImageCloud({QJsonObject{
        {"match", QJsonObject{{"prompt", "poster"}}},
        {"items",
         QJsonArray{
             QJsonObject{{"picture", QJsonObject{{"solid", "#ff8800"}, {"width", 320}, {"height", 200}}}},
             QJsonObject{{"picture", QJsonObject{{"solid", "#00aa00"}, {"width", 64}, {"height", 48}}}}}}}});
    const QString historyPath = dataPath(QStringLiteral("image-gen/history.json"));
    // The file as it stands when the job is first seen finished, before any picture came home.
    QByteArray leftAtClose;
    QObject::connect(&images(), &ImageGenManager::historyChanged, &images(), [&] {
        const QVariantMap job = images().history().value(0).toMap();
        if (!leftAtClose.isEmpty() || job.value("status").toString() != QLatin1String("done")) return;
        QFile file(historyPath);
        if (file.open(QIODevice::ReadOnly)) leftAtClose = file.readAll();
    });
    images().setGenerateCount(2);
    images().generate(QStringLiteral("poster"));
    auto fetched = [&] {
        const QVariantList items = images().history().value(0).toMap().value("items").toList();
        return items.size() == 2 && !items.at(0).toMap().value("localPath").toString().isEmpty() &&
               !items.at(1).toMap().value("localPath").toString().isEmpty();
    };
    ASSERT_TRUE(MainWindowDriver::waitFor(fetched, 30000));
    ASSERT_FALSE(leftAtClose.isEmpty());
    controller_.reset();

    // What a close in the middle of the downloads leaves: no picture files, and the history of
    // that moment. The second picture's asset is one the service does not keep (any more).
    QJsonArray jobs = QJsonDocument::fromJson(leftAtClose).array();
    QJsonObject job = jobs.at(0).toObject();
    QJsonArray items = job.value("items").toArray();
    ASSERT_EQ(items.size(), 2);
    for (const QJsonValue& v : items) {
        EXPECT_EQ(v.toObject().value("status").toString(), QStringLiteral("done"));
        EXPECT_TRUE(v.toObject().value("fileUrl").toString().isEmpty());
    }
    QJsonObject expired = items.at(1).toObject();
    expired.insert("assetId", "asset_expired");
    expired.insert("assetUrl", "/api/products/tesk/image/assets/asset_expired");
    items[1] = expired;
    job.insert("items", items);
    jobs[0] = job;
    QDir assets(dataPath(QStringLiteral("image-gen/assets")));
    for (const QString& name : assets.entryList(QDir::Files))
        ASSERT_TRUE(assets.remove(name));
    ASSERT_TRUE(writeBytes(historyPath, QJsonDocument(jobs).toJson(QJsonDocument::Compact)));

    // The next start: a new controller on the same data folder, and the tab.
    ASSERT_TRUE(openImageTab());
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->shown(QStringLiteral("tilePrimaryBtn")); }, 30000));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("tileErrorLabel")));
    EXPECT_EQ(ui_->property("tileErrorLabel", "text").toString(), QStringLiteral("生成图片不存在或已过期"));
    EXPECT_FALSE(ui_->shown(QStringLiteral("tileLoadingLabel")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->property("tileImage", "status").toInt() == 1; }));
    ui_->screenshot(QStringLiteral("image-card-fetched-after-restart"));
    QFile historyFile(historyPath);
    ASSERT_TRUE(historyFile.open(QIODevice::ReadOnly));
    const QJsonArray stored =
        QJsonDocument::fromJson(historyFile.readAll()).array().at(0).toObject().value("items").toArray();
    const QImage picture(stored.at(0).toObject().value("localPath").toString());
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(320, 200));
    EXPECT_EQ(QColor(picture.pixel(10, 10)), QColor(QStringLiteral("#ff8800")));
    EXPECT_EQ(stored.at(1).toObject().value("error").toString(), QStringLiteral("生成图片不存在或已过期"));
    EXPECT_TRUE(stored.at(1).toObject().value("localPath").toString().isEmpty());
}

} // namespace
} // namespace tesk::desktop::testing
