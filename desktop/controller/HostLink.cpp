// The host link's connection: the Illustrator plug-in on its pipe or, when none answers, the mock
// host program on a pipe of its own; the manifest; the reset after a lost connection; and the
// bookkeeping its workers share.

#include "controller/HostLink.h"

#include "controller/HostLinkMessages.h"
#include "controller/HostReply.h"
#include "controller/TeskController.h"
#include "platform/HostLinkProbe.h"

#include <tesk/ipc/NamedPipeClient.h>

#include <QDateTime>
#include <QDebug>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <thread>

namespace tesk::desktop {

namespace {
// Plain arrays, not std::string: the connect workers are detached and may still be retrying
// while the process exits, after namespace-scope strings have been destroyed.
constexpr char kHostPipeName[] = "\\\\.\\pipe\\tesk-host-default";
constexpr char kMockPipeName[] = "\\\\.\\pipe\\tesk-mock-host";
constexpr std::uint32_t kHostBusyWaitMs = 400;
constexpr std::uint32_t kMockFirstBusyWaitMs = 200;
constexpr std::uint32_t kMockRetryBusyWaitMs = 300;
constexpr int kMockStartWaitMs = 1500;
constexpr int kMockConnectAttempts = 15;
constexpr auto kMockRetrySleep = std::chrono::milliseconds(80);

// A host whose pipe accepts but which does not answer the manifest within this time (Illustrator
// busy in a modal dialog, or hung) is treated as not answering, so that a connect attempt ends.
constexpr auto kManifestTimeout = std::chrono::milliseconds(2500);
// After such a time-out the automatic reconnects (watchdog, ensureHostConnected) leave the host
// alone for a while instead of knocking again every two seconds; a connect the user asks for
// still tries at once.
constexpr qint64 kManifestBackoffMs = 10000;
} // namespace

HostLink::HostLink(HostLinkHooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), pipeClient_(std::make_shared<ipc::NamedPipeClient>()),
      shared_(std::make_shared<HostLinkShared>(this)), anchor_(shared_), hostLabel_(kDisconnectedHostLabel) {}

HostLink::~HostLink() {
    shutdown();
    stopMockHostProcess();
}

std::string HostLink::takeRequestId() {
    return requestIdText(shared_->nextRequestId.fetch_add(1));
}

bool HostLink::callsInFlight() const {
    return shared_->callsInFlight.load() > 0;
}

bool HostLink::idle() const {
    return !connecting_ && shared_->callsInFlight.load() == 0 && shared_->pendingPosts.load() == 0;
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

HostLink::EventPlace HostLink::lastEventPlace() const {
    std::lock_guard<std::mutex> lock(lastEventPlaceLock_);
    return lastEventPlace_;
}

void HostLink::endEventPollAt(EventPlace place) {
    {
        std::lock_guard<std::mutex> lock(lastEventPlaceLock_);
        lastEventPlace_ = std::move(place);
    }
    endEventPoll();
}

// A plug-in that names its queue is read on from where the last poll ended, even across a
// reconnect: it reads its queue from the start itself when the name is not its own. Without a
// name there is no telling a restarted plug-in, so its queue is read again from the start.
void HostLink::forgetEventPlaceUnlessNamed() {
    std::lock_guard<std::mutex> lock(lastEventPlaceLock_);
    if (lastEventPlace_.queueId.empty()) lastEventPlace_.seq = 0;
}

bool HostLink::beginFontsRequest() {
    bool idle = false;
    return hostFontsRequestInFlight_.compare_exchange_strong(idle, true);
}

bool HostLink::finishFontsRequest(const QVariantList& fonts) {
    hostFontsRequestInFlight_.store(false);
    if (fonts.isEmpty()) return false; // a failed or empty fetch keeps the list there is
    hostFonts_ = fonts;
    return true;
}

// What one connect worker found: which pipe it opened and the manifest's reply, or that the mock
// host has to be started before the mock pipe can appear.
struct HostLink::ConnectOutcome {
    bool needsMockStart = false;
    bool opened = false;
    bool onHostPipe = false;
    std::optional<nlohmann::json> reply;
    bool manifestTimedOut = false;
};

void HostLink::connectToHost(std::function<void(bool)> done) {
    if (done) connectWaiters_.push_back(std::move(done));
    if (connecting_) return; // the attempt under way answers every waiter
    if (!pipeClient_ || callsInFlight()) {
        // Reconnecting would wait for the client's lock behind that call; the call's own outcome
        // (or the watchdog afterwards) takes care of a broken pipe.
        if (pipeClient_) qInfo() << "[HostIPC] Connect skipped: a host call is still in flight.";
        finishConnect(false);
        return;
    }
    connectAfterBreak_ = connected_ && !pipeConnected();
    connecting_ = true;
    startConnectWorker(false);
}

void HostLink::startConnectWorker(bool retryMockPipe) {
    // The client is closed first thing on the worker: until the attempt ends the pipe counts as
    // down, and the GUI thread leaves the client's lock alone.
    shared_->pipeUp.store(false);
    const bool mockFound = !TeskController::findMockHostExecutable().isEmpty();
    startHostLinkWorker(makeTask(), [retryMockPipe, mockFound](HostLinkTask& task) {
        ConnectOutcome outcome = openPipeAndReadManifest(task, retryMockPipe, mockFound);
        task.post([outcome = std::move(outcome)](HostLink* link) { link->handleConnectOutcome(outcome); });
    });
}

HostLink::ConnectOutcome HostLink::openPipeAndReadManifest(HostLinkTask& task, bool retryMockPipe,
                                                           bool mockFound) {
    ipc::NamedPipeClient& client = task.client();
    HostLink::ConnectOutcome outcome;
    if (!retryMockPipe) {
        client.disconnect();
        if (client.connect(kHostPipeName, kHostBusyWaitMs)) {
            outcome.onHostPipe = true;
        } else if (!client.connect(kMockPipeName, kMockFirstBusyWaitMs)) {
            outcome.needsMockStart = mockFound;
            return outcome;
        }
    } else {
        for (int attempt = 0; attempt < kMockConnectAttempts; ++attempt) {
            std::this_thread::sleep_for(kMockRetrySleep);
            if (client.connect(kMockPipeName, kMockRetryBusyWaitMs)) break;
        }
        if (!client.isConnected()) return outcome;
    }
    outcome.opened = true;
    std::string error;
    outcome.reply = task.call(task.takeRequestId(), "host.getManifest", nlohmann::json::object(), &error,
                              kManifestTimeout);
    if (!hostReplyResult(outcome.reply)) {
        outcome.manifestTimedOut = !outcome.reply && error == ipc::callTimeoutMessage(kManifestTimeout);
        client.disconnect();
    }
    return outcome;
}

void HostLink::handleConnectOutcome(const ConnectOutcome& outcome) {
    if (outcome.needsMockStart) {
        startMockHostThenRetry();
        return;
    }
    if (outcome.onHostPipe) retireMockHostProcess();
    const nlohmann::json* manifest = hostReplyResult(outcome.reply);
    if (!manifest) {
        if (outcome.manifestTimedOut) {
            manifestBackoffUntilMs_ = QDateTime::currentMSecsSinceEpoch() + kManifestBackoffMs;
            qWarning()
                << "[HostIPC] Host did not answer the manifest request in time; automatic reconnects pause.";
        }
        resetHostConnectionState();
        finishConnect(false);
        return;
    }
    manifestBackoffUntilMs_ = 0;

    const HostManifestInfo info = readHostManifest(*manifest);
    connected_ = true;
    connectedToRealHost_ = !info.isMock && outcome.onHostPipe;
    hostLabel_ = info.hostLabel;
    engineLabel_ = info.engineLabel;
    runningAdapterVersion_ = info.adapterVersion;
    forgetEventPlaceUnlessNamed();
    qInfo() << "[HostIPC] Connected to host=" << hostLabel_ << "real=" << connectedToRealHost_
            << "adapter=" << runningAdapterVersion_;
    emit connectionChanged();
    finishConnect(true);
}

void HostLink::startMockHostThenRetry() {
    const QString exe = TeskController::findMockHostExecutable();
    if (exe.isEmpty()) { // gone since the attempt began
        resetHostConnectionState();
        finishConnect(false);
        return;
    }
    if (!mockHostProcess_) mockHostProcess_ = std::make_unique<QProcess>(this);
    QProcess* process = mockHostProcess_.get();
    if (process->state() != QProcess::NotRunning) {
        startConnectWorker(true);
        return;
    }
    // The retries begin once the program has started, failed to start, or had its time; the
    // event loop turns meanwhile. The gate ends the three connections after the first of them.
    auto* gate = new QObject(this);
    auto proceed = [this, gate] {
        if (gate->property("fired").toBool()) return;
        gate->setProperty("fired", true);
        gate->deleteLater();
        startConnectWorker(true);
    };
    connect(process, &QProcess::started, gate, proceed);
    connect(process, &QProcess::errorOccurred, gate, proceed);
    QTimer::singleShot(kMockStartWaitMs, gate, proceed);
    process->start(exe, {QString::fromLatin1(kMockPipeName)}, QIODevice::ReadWrite);
}

void HostLink::finishConnect(bool connected) {
    connecting_ = false;
    // A waiter may start the next attempt; it keeps its own list.
    auto waiters = std::move(connectWaiters_);
    connectWaiters_.clear();
    for (auto& waiter : waiters)
        waiter(connected);
}

void HostLink::connectOrLaunchMockHost(std::function<void(bool)> then) {
    connectToHost([this, then = std::move(then)](bool connectedNow) {
        if (connectedNow) {
            if (hooks_.rescanHosts) hooks_.rescanHosts();
            refreshSnapshot();
        }
        if (then) then(connectedNow);
    });
}

bool HostLink::ensureHostConnected() {
    if (pipeConnected()) return true;
    resetHostConnectionState();
    // A worker still holds the client on a broken pipe: connecting now would wait behind it.
    if (callsInFlight() || manifestBackoffActive()) return false;
    if (!probeHostPipe()) return false;
    // The window never waits for the connect: this call goes without the host, the next one
    // finds the connection made.
    connectOrLaunchMockHost();
    return false;
}

void HostLink::whenHostConnected(std::function<void(bool)> then) {
    if (pipeConnected()) {
        then(true);
        return;
    }
    resetHostConnectionState();
    const bool joins = connecting_;
    if (!joins && (callsInFlight() || manifestBackoffActive() || !probeHostPipe())) {
        then(false);
        return;
    }
    // The window does not wait: the call goes on once the connect has ended, on what it left.
    auto afterConnect = [this, then = std::move(then)](bool) { then(pipeConnected()); };
    if (joins)
        connectToHost(std::move(afterConnect));
    else
        connectOrLaunchMockHost(std::move(afterConnect));
}

void HostLink::checkHostConnection() {
    // A call in flight (or the connect itself) holds the client; its outcome resets the state if
    // the pipe broke.
    if (callsInFlight() || connecting_) return;
    const bool pipeUp = pipeConnected();
    const bool real = connected_ && connectedToRealHost_;
    if (pipeUp && real) return;
    if (!pipeUp && (connected_ || connectedToRealHost_)) resetHostConnectionState();
    if (turnRunning()) return;
    if (manifestBackoffActive()) return;
    if (!probeHostPipe()) return;
    connectOrLaunchMockHost([this](bool) {
        if (connected_ && connectedToRealHost_)
            showToast(QStringLiteral("已自动连接到 %1").arg(hostLabel_), false);
    });
}

void HostLink::showToast(const QString& message, bool isError) {
    if (hooks_.showToast) hooks_.showToast(message, isError);
}

void HostLink::showNotice(const QString& message) {
    if (hooks_.showNotice)
        hooks_.showNotice(message);
    else
        showToast(message, true);
}

void HostLink::resetHostConnectionState() {
    if (pipeConnected()) return;
    const bool changed = connected_ || connectedToRealHost_ || hostLabel_ != kDisconnectedHostLabel ||
                         !runningAdapterVersion_.isEmpty();
    hostLabel_ = kDisconnectedHostLabel;
    connected_ = false;
    connectedToRealHost_ = false;
    runningAdapterVersion_.clear();
    forgetEventPlaceUnlessNamed();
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

void HostLink::retireMockHostProcess() {
    if (!mockHostProcess_ || mockHostProcess_->state() == QProcess::NotRunning) return;
    QProcess* process = mockHostProcess_.get();
    process->terminate();
    QTimer::singleShot(1000, process, [process] {
        if (process->state() != QProcess::NotRunning) process->kill();
    });
}

void HostLink::shutdown() {
    shared_->detach();
    // Disconnecting would wait behind a call in flight; the last worker to let go of the client
    // closes the pipe then.
    if (pipeClient_ && !callsInFlight()) pipeClient_->disconnect();
}

} // namespace tesk::desktop
