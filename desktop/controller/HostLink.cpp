// The host link's connection: the Illustrator plug-in on its pipe or, when none answers, the mock
// host program on a pipe of its own; the manifest; the reset after a lost connection; and the
// bookkeeping its workers share.

#include "controller/HostLink.h"

#include "controller/HostLinkMessages.h"
#include "controller/HostLinkProbe.h"
#include "controller/HostReply.h"
#include "controller/TeskController.h"

#include <tesk/ipc/NamedPipeClient.h>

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

HostLink::HostLink(TeskController* controller)
    : QObject(controller), pipeClient_(std::make_shared<ipc::NamedPipeClient>()),
      shared_(std::make_shared<HostLinkShared>(controller)), anchor_(shared_),
      hostLabel_(kDisconnectedHostLabel) {}

HostLink::~HostLink() {
    shutdown();
    stopMockHostProcess();
}

std::string HostLink::takeRequestId() {
    return requestIdText(nextRequestId_.fetch_add(1));
}

bool HostLink::callsInFlight() const {
    return shared_->callsInFlight.load() > 0;
}

bool HostLink::idle() const {
    return shared_->callsInFlight.load() == 0 && shared_->pendingPosts.load() == 0;
}

bool HostLink::pipeConnected() {
    if (!pipeClient_) return false;
    // With a worker using the client its lock may be held for as long as the host takes to
    // answer; the state the last user of the client saw is what counts then.
    if (callsInFlight()) return shared_->pipeUp.load();
    const bool up = pipeClient_->isConnected();
    shared_->pipeUp.store(up);
    return up;
}

bool HostLink::realHostConnected() {
    return connected_ && connectedToRealHost_ && pipeConnected();
}

HostLinkTask HostLink::makeTask() {
    return HostLinkTask(pipeClient_, shared_);
}

bool HostLink::probeHostPipe() const {
    return probeHostPipeInstance(kHostPipeName);
}

bool HostLink::manifestBackoffActive() const {
    return manifestBackoffUntilMs_ > 0 && QDateTime::currentMSecsSinceEpoch() < manifestBackoffUntilMs_;
}

bool HostLink::beginEventPoll() {
    bool idle = false;
    return eventPollInFlight_.compare_exchange_strong(idle, true);
}

bool HostLink::beginFontsRequest() {
    bool idle = false;
    return fontsRequestInFlight_.compare_exchange_strong(idle, true);
}

bool HostLink::finishFontsRequest(const QVariantList& fonts) {
    fontsRequestInFlight_.store(false);
    if (fonts.isEmpty()) return false; // a failed or empty fetch keeps the list there is
    hostFonts_ = fonts;
    return true;
}

bool HostLink::connectToHost() {
    auto client = pipeClient_;
    if (!client) return false;
    if (callsInFlight()) {
        // Reconnecting would wait for the client's lock behind that call; the call's own outcome
        // (or the watchdog afterwards) takes care of a broken pipe.
        qInfo() << "[HostIPC] Connect skipped: a host call is still in flight.";
        return false;
    }

    client->disconnect();
    bool onHostPipe = false;
    if (client->connect(kHostPipeName, kHostBusyWaitMs)) {
        onHostPipe = true;
        stopMockHostProcess();
    } else {
        const QString exe = TeskController::findMockHostExecutable();
        if (!client->connect(kMockPipeName, kMockFirstBusyWaitMs) && !exe.isEmpty()) {
            if (!mockHostProcess_) mockHostProcess_ = std::make_unique<QProcess>(this);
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
    shared_->pipeUp.store(client->isConnected());
    if (!client->isConnected()) {
        resetConnectionState();
        return false;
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
        shared_->pipeUp.store(false);
        resetConnectionState();
        return false;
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
    return true;
}

void HostLink::resetConnectionState() {
    if (pipeConnected()) return;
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

void HostLink::stopMockHostProcess() {
    if (!mockHostProcess_ || mockHostProcess_->state() == QProcess::NotRunning) return;
    mockHostProcess_->terminate();
    if (!mockHostProcess_->waitForFinished(1000)) {
        mockHostProcess_->kill();
        mockHostProcess_->waitForFinished(1000);
    }
}

void HostLink::shutdown() {
    shared_->detach();
    // Disconnecting would wait behind a call in flight; the last worker to let go of the client
    // closes the pipe then.
    if (pipeClient_ && !callsInFlight()) pipeClient_->disconnect();
}

} // namespace tesk::desktop
