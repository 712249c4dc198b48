#pragma once
// What the home tab's tests share: the main window beside the real controller and the real
// tesk-cloud on loopback, opened on the home tab by a click on its tab button, a QR reader for
// the codes the login popup draws, and the login a designer makes by scanning that code.

#include "CloudServiceProcess.h"
#include "ControllerTestSupport.h"
#include "MainWindowDriver.h"

#include <QImage>

class QQuickItem;
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::desktop::testing {

// The text of the first QR code zbar finds in the image; empty when none.
QString decodeQr(const QImage& image);
// Turns the mouse wheel over the home tab until the whole item lies inside the window, as a
// designer scrolls to a card below the fold. False when it cannot be brought into view.
bool scrollIntoView(const MainWindowDriver& ui, QQuickItem* item);

class HomeCloudTest : public ControllerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts tesk-cloud with `extraArgs` (a one-second poll interval is always given), then the
    // controller and the window, switched to the home tab. False (with a failure) on any error.
    bool start(const QStringList& extraArgs = {});
    // The QR code the popup shows now, read from a grab of the window.
    QString shownQrUrl() const;
    // Signs in through the popup as a designer does: the sign-in button, the code read from the
    // screen, its confirmation URL opened as a phone would; returns once the login's toast is
    // shown and its sync is over.
    bool loginByScan(const QString& account = QStringLiteral("designer"));
    // Tops up in the browser the pricing page opened by the "充值" button, then brings the
    // window back to the front, as a designer coming back from paying does.
    bool topUpThroughPricingPage(const QString& amountYuan);
    QString text(const QString& objectName) const;

    TeskController& c() { return *controller_; }
    QString cloudDataDir_; // the service's data folder when the test lays files in it (releases)
    std::unique_ptr<tesk::cloud::testing::CloudServiceProcess> cloud_;
    std::unique_ptr<TeskController> controller_;
    std::unique_ptr<MainWindowDriver> ui_;
};

} // namespace tesk::desktop::testing
