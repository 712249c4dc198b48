// The image tab on the real road: the main window beside the real controller and its image
// manager, tesk-cloud on loopback with a scripted image model where a test needs the service,
// and the simulated Illustrator with the real plug-in where it needs a document. Driven by
// mouse and key events; each state saves a screenshot image-<name>.png.

#include "AgentE2eFixture.h"
#include "ImageGenTestSupport.h"
#include "WindowFixture.h"

#include "imagegen/ImageGenManager.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace tesk::desktop::testing {
namespace {

class ImageGenTabTest : public OpenedWindowTest<AgentE2eTest> {
protected:
    ImageGenManager& images() { return *controller().imageGenManager(); }

    // The window switched to the image tab by a click on its tab.
    bool openImageTab() {
        ui_ = std::make_unique<MainWindowDriver>(controller());
        if (!ui_->load()) {
            ADD_FAILURE() << ui_->warnings().join('\n').toStdString();
            return false;
        }
        if (!ui_->click(QStringLiteral("tabBtn1"))) return false;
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
        const QString path = tempPath(QStringLiteral("image-script.json"));
        QSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"model", "scripted-image"},
                                          {"rules", imageRules},
                                          {"fallback", QJsonObject{{"items", QJsonArray{QJsonObject{}}}}}})
                    .toJson());
        ASSERT_TRUE(f.commit());
        ASSERT_TRUE(
            startCloud(modelScript({}), {QStringLiteral("--image-model"), QStringLiteral("script:") + path}));
    }
    // Writes the history the manager reads when the controller is made.
    void writeHistory(const QVariantList& jobs) {
        const QString dir = dataPath(QStringLiteral("image-gen"));
        QDir().mkpath(dir);
        ASSERT_TRUE(writeBytes(dir + QStringLiteral("/history.json"),
                               QJsonDocument(QJsonArray::fromVariantList(jobs)).toJson()));
    }
    QQuickItem* shownText(const QString& objectName, const QString& text) {
        for (QObject* o : ui_->objects(objectName)) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (item && MainWindowDriver::shown(item) && item->property("text").toString() == text)
                return item;
        }
        return nullptr;
    }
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
        EXPECT_TRUE(MainWindowDriver::waitFor([&] { return send->width() == m.sendWidth; }, 5000))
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
    } entries[] = {{"2.5", 2.5, "2.5"}, {"0.3", 2.5, "2.5"}, {"60", 2.5, "2.5"}, {"12", 12, "12"}};
    for (const auto& e : entries) {
        ASSERT_TRUE(ui_->click(QStringLiteral("bleedCustomField")));
        ui_->key(Qt::Key_A, Qt::ControlModifier);
        ui_->type(QLatin1String(e.typed));
        ui_->key(Qt::Key_Return);
        // Leaving the field shows the manager's value again, whatever was left typed.
        ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
        EXPECT_DOUBLE_EQ(images().bleedMm(), e.stored) << e.typed;
        EXPECT_EQ(field->property("text").toString(), QLatin1String(e.shown)) << e.typed;
    }
    // The agent overrides the width and gives it back: the field follows both.
    images().setBleedMm(3.0);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("3"));
    images().setBleedMm(12.5);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("12.5"));
    ui_->screenshot(QStringLiteral("image-bleed-panel"));

    // Enter sends a bleed even with no hint and no Illustrator: the manager says to connect.
    ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
    ui_->type(QStringLiteral("wood"));
    ui_->key(Qt::Key_Return);
    EXPECT_TRUE(promptText().isEmpty());
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !images().submitting(); }));
    EXPECT_EQ(controller().lastToast(), QStringLiteral("请先连接 Adobe Illustrator"));
    EXPECT_TRUE(controller().lastToastIsError());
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

} // namespace
} // namespace tesk::desktop::testing
