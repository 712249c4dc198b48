// Connecting to a host: the Illustrator plug-in on its pipe or, when none answers, the mock host
// program on a pipe of its own; the reset after a lost connection; the reconnect watchdog.

#include "controller/TeskController.h"

#include "controller/HostLinkMessages.h"
#include "controller/HostLinkProbe.h"
#include "controller/HostReply.h"

#include <QDateTime>
#include <QDebug>
#include <QProcess>

#include <chrono>
#include <thread>

namespace tesk::desktop {

namespace {
const std::string kHostPipeName = "\\\\.\\pipe\\tesk-host-default";
const std::string kMockPipeName = "\\\\.\\pipe\\tesk-mock-host";
constexpr std::uint32_t kHostBusyWaitMs = 400;
constexpr std::uint32_t kMockFirstBusyWaitMs = 200;
constexpr std::uint32_t kMockRetryBusyWaitMs = 300;
constexpr int kMockStartWaitMs = 1500;
constexpr int kMockConnectAttempts = 15;
constexpr auto kMockRetrySleep = std::chrono::milliseconds(80);

// The manifest is asked for on the GUI thread. A host whose pipe accepts but which does not
// answer within this time (Illustrator busy in a modal dialog, or hung) is treated as not
// answering, so the window is never held longer than this by one connect step.
constexpr auto kManifestTimeout = std::chrono::milliseconds(2500);
// After such a time-out the automatic reconnects (watchdog, ensureHostConnected) leave the host
// alone for a while instead of holding the window for the time-out again every two seconds; a
// connect the user asks for still tries at once.
constexpr qint64 kManifestBackoffMs = 10000;
} // namespace

std::string TeskController::takeRequestId() {
    return requestIdText(nextRequestId_.fetch_add(1));
}

bool TeskController::hostCallsInFlight() const {
    return hostLink_->callsInFlight.load() > 0;
}

bool TeskController::hostLinkIdle() const {
    return hostLink_->callsInFlight.load() == 0 && hostLink_->pendingPosts.load() == 0;
}

bool TeskController::hostPipeConnected() {
    if (!pipeClient_) return false;
    // With a worker using the client its lock may be held for as long as the host takes to
    // answer; the state the last user of the client saw is what counts then.
    if (hostCallsInFlight()) return hostLink_->pipeUp.load();
    const bool up = pipeClient_->isConnected();
    hostLink_->pipeUp.store(up);
    return up;
}

bool TeskController::realHostConnected() {
    return connected_ && connectedToRealHost_ && hostPipeConnected();
}

HostLinkTask TeskController::makeHostTask() {
    return HostLinkTask(pipeClient_, hostLink_);
}

bool TeskController::probeHostPipe() const {
    return probeHostPipeInstance(kHostPipeName);
}

bool TeskController::manifestBackoffActive() const {
    return manifestBackoffUntilMs_ > 0 && QDateTime::currentMSecsSinceEpoch() < manifestBackoffUntilMs_;
}

void TeskController::connectOrLaunchMockHost() {
    auto client = pipeClient_;
    if (!client) return;
    if (hostCallsInFlight()) {
        // Reconnecting would wait for the client's lock behind that call; the call's own outcome
        // (or the watchdog afterwards) takes care of a broken pipe.
        qInfo() << "[HostIPC] Connect skipped: a host call is still in flight.";
        return;
    }

    client->disconnect();
    bool onHostPipe = false;
    if (client->connect(kHostPipeName, kHostBusyWaitMs)) {
        onHostPipe = true;
        stopMockHostProcess();
    } else {
        const QString exe = findMockHostExecutable();
        if (!client->connect(kMockPipeName, kMockFirstBusyWaitMs) && !exe.isEmpty()) {
            if (!mockHostProcess_) mockHostProcess_.reset(new QProcess(this));
            if (mockHostProcess_->state() == QProcess::NotRunning) {
                mockHostProcess_->start(exe, {QString::fromStdString(kMockPipeName)}, QIODevice::ReadWrite);
                mockHostProcess_->waitForStarted(kMockStartWaitMs);
            }
            for (int attempt = 0; attempt < kMockConnectAttempts; ++attempt) {
                std::this_thread::sleep_for(kMockRetrySleep);
                if (client->connect(kMockPipeName, kMockRetryBusyWaitMs)) break;
            }
        }
    }
    hostLink_->pipeUp.store(client->isConnected());
    if (!client->isConnected()) {
        resetHostConnectionState();
        return;
    }

    std::string error;
    std::optional<nlohmann::json> reply;
    try {
        reply =
            client->call(ipc::makeRpcRequest(takeRequestId(), "host.getManifest", nlohmann::json::object()),
                         &error, kManifestTimeout);
    } catch (const std::exception&) {
        reply.reset();
    }
    const nlohmann::json* manifest = hostReplyResult(reply);
    if (!manifest) {
        if (!reply && error == ipc::callTimeoutMessage(kManifestTimeout)) {
            manifestBackoffUntilMs_ = QDateTime::currentMSecsSinceEpoch() + kManifestBackoffMs;
            qWarning()
                << "[HostIPC] Host did not answer the manifest request in time; automatic reconnects pause.";
        }
        client->disconnect();
        hostLink_->pipeUp.store(false);
        resetHostConnectionState();
        return;
    }
    manifestBackoffUntilMs_ = 0;

    const HostManifestInfo info = readHostManifest(*manifest);
    connected_ = true;
    connectedToRealHost_ = !info.isMock && onHostPipe;
    hostLabel_ = info.hostLabel;
    engineLabel_ = info.engineLabel;
    runningAdapterVersion_ = info.adapterVersion;
    lastEventSeq_.store(0);
    qInfo() << "[HostIPC] Connected to host=" << hostLabel_ << "real=" << connectedToRealHost_
            << "adapter=" << runningAdapterVersion_;
    emit connectionChanged();
    rescanAdobeHosts();
    refreshSnapshot();
}

bool TeskController::ensureHostConnected() {
    if (hostPipeConnected()) return true;
    resetHostConnectionState();
    // A worker still holds the client on a broken pipe: connecting now would wait behind it.
    if (hostCallsInFlight() || manifestBackoffActive()) return false;
    if (!probeHostPipe()) return false;
    connectOrLaunchMockHost();
    return hostPipeConnected();
}

void TeskController::resetHostConnectionState() {
    if (hostPipeConnected()) return;
    const bool changed = connected_ || connectedToRealHost_ || hostLabel_ != kDisconnectedHostLabel ||
                         !runningAdapterVersion_.isEmpty();
    hostLabel_ = kDisconnectedHostLabel;
    connected_ = false;
    connectedToRealHost_ = false;
    runningAdapterVersion_.clear();
    lastEventSeq_.store(0);
    if (changed) {
        qInfo() << "[HostIPC] Host pipe disconnected; UI state reset to disconnected.";
        emit connectionChanged();
    }
}

void TeskController::checkHostConnection() {
    // A call in flight holds the client; its outcome resets the state if the pipe broke.
    if (hostCallsInFlight()) return;
    const bool pipeUp = hostPipeConnected();
    if (pipeUp && connected_ && connectedToRealHost_) return;
    if (!pipeUp && (connected_ || connectedToRealHost_)) resetHostConnectionState();
    if (busy()) return;
    if (manifestBackoffActive()) return;
    if (!probeHostPipe()) return;
    connectOrLaunchMockHost();
    if (connected_ && connectedToRealHost_)
        showToast(QStringLiteral("已自动连接到 %1").arg(hostLabel_), false);
}

void TeskController::shutdownHostLink() {
    hostLink_->detach();
    // Disconnecting would wait behind a call in flight; the last worker to let go of the client
    // closes the pipe then.
    if (pipeClient_ && !hostCallsInFlight()) pipeClient_->disconnect();
}

} // namespace tesk::desktop
