#include "HomeTestSupport.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <zbar.h>

namespace tesk::desktop::testing {

using tesk::cloud::testing::CloudServiceOptions;
using tesk::cloud::testing::CloudServiceProcess;

QString decodeQr(const QImage& image) {
    using namespace zbar;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    pixels.reserve(grey.width() * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* img = zbar_image_create();
    zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img, unsigned(grey.width()), unsigned(grey.height()));
    zbar_image_set_data(img, pixels.constData(), unsigned(pixels.size()), nullptr);
    QString text;
    if (zbar_scan_image(scanner, img) > 0) {
        const zbar_symbol_t* symbol = zbar_image_first_symbol(img);
        if (symbol) text = QString::fromUtf8(zbar_symbol_get_data(symbol));
    }
    zbar_image_destroy(img);
    zbar_image_scanner_destroy(scanner);
    return text;
}

bool scrollIntoView(const MainWindowDriver& ui, QQuickItem* item) {
    if (!item) return false;
    QQuickWindow* w = ui.window();
    QQuickItem* view = item->parentItem();
    while (view && !view->inherits("QQuickFlickable"))
        view = view->parentItem();
    // A press while the view still glides only stops it: wait until it rests.
    auto resting = [&] {
        return view == nullptr ||
               MainWindowDriver::waitFor([&] { return !view->property("moving").toBool(); });
    };
    for (int step = 0; step < 60; ++step) {
        const QPointF top = item->mapToScene(QPointF(0, 0));
        const qreal bottom = top.y() + item->height();
        const bool atTop = view && view->property("atYBeginning").toBool();
        const int below = bottom > w->height() - 8 ? 1 : (top.y() < 110 && !atTop ? -1 : 0);
        if (below == 0) return resting();
        const QPointF at(w->width() / 2.0, w->height() * 0.6);
        QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, below > 0 ? -120 : 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Each turn later than the last, as a real wheel's are: the view reads its speed from them.
        static ulong timestamp = 1000;
        timestamp += 200;
        wheel.setTimestamp(timestamp);
        QGuiApplication::sendEvent(w, &wheel);
        // The wheel moves the view in a short animation: wait for the item to move.
        MainWindowDriver::waitFor([&] { return item->mapToScene(QPointF(0, 0)) != top; }, 2000);
    }
    return false;
}

void HomeCloudTest::SetUp() {
    ControllerTest::SetUp();
}

void HomeCloudTest::TearDown() {
    if (ui_) {
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
    }
    ui_.reset();
    controller_.reset();
    cloud_.reset();
    qunsetenv("TESK_CLOUD_BASE_URL");
    ControllerTest::TearDown();
}

bool HomeCloudTest::start(const QStringList& extraArgs) {
    cloud_ = std::make_unique<CloudServiceProcess>(CloudServiceOptions{
        .dataDir = cloudDataDir_, .extraArgs = QStringList{"--qr-interval", "1"} + extraArgs});
    QString error;
    if (!cloud_->start(&error)) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    qputenv("TESK_CLOUD_BASE_URL", cloud_->baseUrl().toUtf8());
    controller_ = makeController();
    // The guide a first login opens is the onboarding's own matter; here it would cover the tab.
    controller_->markOnboardingCompleted(true);
    ui_ = std::make_unique<MainWindowDriver>(*controller_);
    if (!ui_->load()) {
        ADD_FAILURE() << ui_->warnings().join('\n').toStdString();
        return false;
    }
    return ui_->click(QStringLiteral("tabBtn3")) && ui_->waitShown(QStringLiteral("accountCard")) != nullptr;
}

QString HomeCloudTest::shownQrUrl() const {
    QQuickItem* box = ui_->waitShown(QStringLiteral("qrImage"));
    if (!box) return {};
    // Wait for the image itself, not only its item: a data address decodes on the next frame.
    if (!MainWindowDriver::waitFor([&] { return box->property("status").toInt() == 1; })) return {};
    const QImage shot = ui_->window()->grabWindow();
    const qreal dpr = ui_->window()->devicePixelRatio();
    QQuickItem* frame = ui_->item(QStringLiteral("qrBox"));
    const QPointF origin = frame->mapToScene(QPointF(0, 0));
    const QRect area(int(origin.x() * dpr), int(origin.y() * dpr), int(frame->width() * dpr),
                     int(frame->height() * dpr));
    return decodeQr(shot.copy(area));
}

bool HomeCloudTest::loginByScan(const QString& account) {
    if (!ui_->click(QStringLiteral("wechatSignInBtn"))) return false;
    const QString url = shownQrUrl();
    if (url.isEmpty()) {
        ADD_FAILURE() << "no QR code could be read from the popup";
        return false;
    }
    if (!cloud_->approve(url, account)) return false;
    // The service announced this code too: taken here, so a later login() asks for its own.
    cloud_->waitForPendingLogin(2000);
    // The sync the login starts is its last step; its time stamp is empty until then.
    return MainWindowDriver::waitFor(
        [&] { return c().loggedIn() && !c().syncing() && !c().lastSyncText().isEmpty(); });
}

bool HomeCloudTest::topUpThroughPricingPage(const QString& amountYuan) {
    const int before = int(shell_->opened.size());
    // The last refresh's toast lies over the wallet row until its time runs out.
    c().clearToast();
    if (!ui_->click(QStringLiteral("topupBtn"))) return false;
    if (!MainWindowDriver::waitFor([&] { return int(shell_->opened.size()) > before; })) {
        ui_->screenshot(QStringLiteral("debug-topup"));
        ADD_FAILURE() << "the pricing page was not opened " << c().lastToast().toStdString();
        return false;
    }
    const auto paid = cloud_->payInBrowser(shell_->opened.last().toString(), amountYuan);
    if (paid.status != 200) {
        ADD_FAILURE() << paid.status << " " << paid.body.toStdString();
        return false;
    }
    clock_->advance(5000);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    return true;
}

QString HomeCloudTest::text(const QString& objectName) const {
    return ui_->property(objectName, "text").toString();
}

} // namespace tesk::desktop::testing
