#pragma once
// The host link: the controller's connection to a host (the Illustrator plug-in or the mock host
// program) and everything its worker threads share. The controller owns one, forwards the views'
// host operations to it and relays its signals; only the host link's own files see the threads,
// locks and atomics it needs.

#include "controller/HostLinkMessages.h"
#include "controller/HostLinkWorker.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QProcess;

namespace tesk::ipc {
class NamedPipeClient;
}

namespace tesk::desktop {

class TeskController;

class HostLink : public QObject {
    Q_OBJECT

public:
    // `controller` receives the workers' outcomes on its thread; it is also the QObject parent
    // (the controller's own pointer deletes the host link first).
    explicit HostLink(TeskController* controller);
    // Lets go of the controller and the pipe (see shutdown) and stops the mock host.
    ~HostLink() override;
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    // ---- Connection state, read and written on the GUI thread ---------------------------------
    bool connected() const { return connected_; }
    bool connectedToRealHost() const { return connectedToRealHost_; }
    QString hostLabel() const { return hostLabel_; }
    QString engineLabel() const { return engineLabel_; }
    QString runningAdapterVersion() const { return runningAdapterVersion_; }

    // Starts connecting to the plug-in's pipe or, when it does not answer, to the mock host
    // (started when it is not running) and reading the manifest. Every wait of it (the pipes'
    // busy-waits, the mock host's start, the manifest) runs on a worker or in the event loop, so
    // the window never waits for a host. done(connected) runs on the GUI thread once the attempt
    // has ended; a request while one runs joins it. Skipped (done(false) at once) while another
    // worker still holds the client.
    void connectToHost(std::function<void(bool connected)> done = {});
    // Whether a connect attempt is under way.
    bool connecting() const { return connecting_; }
    // Back to "not connected" unless the pipe is still up; emits connectionChanged on a change.
    void resetConnectionState();
    // The pipe's state without ever waiting behind a call in flight.
    bool pipeConnected();
    bool realHostConnected();
    // Whether the plug-in's pipe exists now (cheap, no connection made).
    bool probeHostPipe() const;
    // Automatic reconnects pause for a while after a manifest request that timed out.
    bool manifestBackoffActive() const;
    // Stops the mock host and waits for it (up to 2 s); for the controller's end.
    void stopMockHostProcess();
    // Ends the workers' access to the controller and lets go of the pipe without waiting behind a
    // call in flight (the last worker to use the client closes it then).
    void shutdown();

    // ---- Workers ------------------------------------------------------------------------------
    HostLinkTask makeTask();
    std::string takeRequestId();
    // Whether a worker may still be using the pipe client (its outcome not yet posted).
    bool callsInFlight() const;
    // No worker uses the client and no outcome waits to run on the GUI thread.
    bool idle() const;
    bool hasClient() const { return pipeClient_ != nullptr; }

    // The event poll: one at a time, and the sequence number of the last event seen. Written by
    // the poll's worker too.
    bool beginEventPoll();
    void endEventPoll() { eventPollInFlight_.store(false); }
    std::int64_t lastEventSeq() const { return lastEventSeq_.load(); }
    void setLastEventSeq(std::int64_t seq) { lastEventSeq_.store(seq); }

    // The host's font list, fetched one request at a time.
    QVariantList hostFonts() const { return hostFonts_; }
    bool beginFontsRequest();
    // Ends the request; a non-empty list replaces the one there is (true then).
    bool finishFontsRequest(const QVariantList& fonts);

    // Canvas hover previews: a newer one supersedes an older one not yet sent.
    std::int64_t nextPreviewGeneration() { return canvasPreviewGeneration_.fetch_add(1) + 1; }
    bool isCurrentPreview(std::int64_t generation) const {
        return canvasPreviewGeneration_.load() == generation;
    }

signals:
    void connectionChanged();

private:
    struct ConnectOutcome;
    // The connect attempt's steps on the GUI thread, between its workers.
    void startConnectWorker(bool retryMockPipe);
    // On the connect worker: opens a pipe (the plug-in's, else the mock's; or, once the mock host
    // was started, the mock's with retries while it comes up) and asks for the manifest.
    static ConnectOutcome openPipeAndReadManifest(HostLinkTask& task, bool retryMockPipe, bool mockFound);
    void handleConnectOutcome(const ConnectOutcome& outcome);
    void startMockHostThenRetry();
    void finishConnect(bool connected);
    // Asks the mock host to end and kills it a second later if it has not, without waiting.
    void retireMockHostProcess();

    std::shared_ptr<ipc::NamedPipeClient> pipeClient_; // worker threads hold copies
    std::shared_ptr<HostLinkShared> shared_;
    HostLinkAnchor anchor_;
    std::unique_ptr<QProcess> mockHostProcess_;
    std::atomic<std::int64_t> canvasPreviewGeneration_{0};
    std::atomic<std::int64_t> lastEventSeq_{0};
    std::atomic<bool> eventPollInFlight_{false};
    std::atomic<bool> fontsRequestInFlight_{false};
    bool connected_ = false;
    bool connectedToRealHost_ = false;
    QString hostLabel_;
    QString engineLabel_ = QStringLiteral("QuickJS-NG");
    QString runningAdapterVersion_;
    QVariantList hostFonts_;
    qint64 manifestBackoffUntilMs_ = 0;
    bool connecting_ = false;
    std::vector<std::function<void(bool)>> connectWaiters_;
};

// On a worker: sends the undo that precedes a replacing evaluation. Nothing when it took a step
// back; otherwise what the worker reports instead of sending the evaluation.
std::optional<UndoFirstOutcome> undoBeforeEvaluation(HostLinkTask& task, const std::string& undoId);

} // namespace tesk::desktop
