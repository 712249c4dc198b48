// The controller's side of connecting: what it does once a host answers, the reconnect watchdog,
// and the host link's state as the views read it.

#include "controller/TeskController.h"

#include "controller/HostLink.h"

namespace tesk::desktop {

bool TeskController::connected() const {
    return hostLink_->connected();
}

bool TeskController::connectedToRealHostProperty() const {
    return hostLink_->connected() && hostLink_->connectedToRealHost();
}

QString TeskController::hostLabel() const {
    return hostLink_->hostLabel();
}

QString TeskController::engineLabel() const {
    return hostLink_->engineLabel();
}

QString TeskController::runningAdapterVersion() const {
    return hostLink_->runningAdapterVersion();
}

QVariantList TeskController::hostFonts() const {
    return hostLink_->hostFonts();
}

std::string TeskController::takeRequestId() {
    return hostLink_->takeRequestId();
}

bool TeskController::hostCallsInFlight() const {
    return hostLink_->callsInFlight();
}

bool TeskController::hostLinkIdle() const {
    return hostLink_->idle();
}

bool TeskController::hostPipeConnected() {
    return hostLink_->pipeConnected();
}

bool TeskController::realHostConnected() {
    return hostLink_->realHostConnected();
}

HostLinkTask TeskController::makeHostTask() {
    return hostLink_->makeTask();
}

void TeskController::stopMockHostProcess() {
    hostLink_->stopMockHostProcess();
}

void TeskController::connectOrLaunchMockHost() {
    connectHost({});
}

void TeskController::connectHost(std::function<void(bool)> then) {
    hostLink_->connectToHost([this, then = std::move(then)](bool connectedNow) {
        if (connectedNow) {
            rescanAdobeHosts();
            refreshSnapshot();
        }
        if (then) then(connectedNow);
    });
}

bool TeskController::ensureHostConnected() {
    if (hostPipeConnected()) return true;
    resetHostConnectionState();
    // A worker still holds the client on a broken pipe: connecting now would wait behind it.
    if (hostCallsInFlight() || hostLink_->manifestBackoffActive()) return false;
    if (!hostLink_->probeHostPipe()) return false;
    // The window never waits for the connect: this call goes without the host, the next one
    // finds the connection made.
    connectOrLaunchMockHost();
    return false;
}

void TeskController::resetHostConnectionState() {
    hostLink_->resetConnectionState();
}

void TeskController::checkHostConnection() {
    // A call in flight (or the connect itself) holds the client; its outcome resets the state if
    // the pipe broke.
    if (hostCallsInFlight() || hostLink_->connecting()) return;
    const bool pipeUp = hostPipeConnected();
    const bool real = hostLink_->connected() && hostLink_->connectedToRealHost();
    if (pipeUp && real) return;
    if (!pipeUp && (hostLink_->connected() || hostLink_->connectedToRealHost())) resetHostConnectionState();
    if (busy()) return;
    if (hostLink_->manifestBackoffActive()) return;
    if (!hostLink_->probeHostPipe()) return;
    connectHost([this](bool) {
        if (hostLink_->connected() && hostLink_->connectedToRealHost())
            showToast(QStringLiteral("已自动连接到 %1").arg(hostLink_->hostLabel()), false);
    });
}

void TeskController::shutdownHostLink() {
    hostLink_->shutdown();
}

} // namespace tesk::desktop
