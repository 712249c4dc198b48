#pragma once
// One running instance per user: the first start holds the named mutex for its whole life and
// listens on the activation socket; a later start finds the mutex, asks the first to come
// forward ("ACTIVATE\n") and exits.

#include <QObject>
#include <QString>

#include <memory>

#include "platform/NamedMutex.h"

class QLocalServer;

namespace tesk::desktop {

inline constexpr const char* kSingleInstanceMutexName = "Local\\TESK_Desktop_SingleInstance_Mutex";
inline constexpr const char* kActivationServerName = "TESK_Desktop_Activate_v1";
inline constexpr int kActivationConnectTimeoutMs = 400;
inline constexpr int kActivationWriteTimeoutMs = 400;

// The name to listen on / connect to for the activation socket on this platform.
QString activationServerName();

struct SingleInstanceCheck {
    std::unique_ptr<platform::NamedMutex> mutex; // held for the life of the process
    bool anotherInstanceRuns = false;
};
// Creates the mutex. Without one (the system offers none) the start goes on unchecked.
SingleInstanceCheck checkSingleInstance();

// Asks the running instance to show its window. True when the request was written.
bool sendActivationRequest();

// How long a later start waits for a running instance that does not listen for activation yet
// (it is still starting) or any more (it is ending), and the pause between two tries.
inline constexpr int kRunningInstanceWaitMs = 15000;
inline constexpr int kRunningInstanceRetryPauseMs = 100;
// The wait's limit for this start: kRunningInstanceWaitMs, or the milliseconds (0 or more) the
// environment variable names, so that a check of the program never sits out the whole wait.
inline constexpr const char* kRunningInstanceWaitEnv = "TESK_INSTANCE_WAIT_MS";
int runningInstanceWaitMs();

enum class LaterStart {
    Activated, // the running instance was asked to come forward: this start exits
    TookOver,  // the running instance ended meanwhile: this start goes on as the only one
    NoAnswer   // it neither answered nor ended within the wait: this start exits
};
// For a start that found the mutex held (check.anotherInstanceRuns). A running instance listens
// only after its window is made and stops listening before it lets the mutex go, so a start that
// came in either moment would otherwise end with no window at all: the designer's start (or the
// restart after an update) would come to nothing. On TookOver check holds the mutex.
LaterStart activateOrTakeOver(SingleInstanceCheck& check, int waitMs = kRunningInstanceWaitMs);

// The first instance's side: a local server that accepts connections, closes them unread and
// reports each as one activation request.
class ActivationServer : public QObject {
    Q_OBJECT
public:
    explicit ActivationServer(QObject* parent = nullptr);
    ~ActivationServer() override;
    // Removes a stale server of the name (safe: we hold the mutex), then listens. False when
    // listening failed, which is not reported to the user: later starts still exit with 0.
    bool start();
    bool isListening() const;
    // Stops listening for good: an instance on its way out answers nobody, so that a later start
    // waits for the mutex instead of asking an instance that goes away to come forward.
    void stop();

signals:
    void activationRequested();

private:
    void onActivationConnection();
    QLocalServer* server_;
};

} // namespace tesk::desktop
