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

// Asks the running instance to show its window. True when the request was written; the
// caller exits either way.
bool sendActivationRequest();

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

signals:
    void activationRequested();

private:
    void onActivationConnection();
    QLocalServer* server_;
};

} // namespace tesk::desktop
