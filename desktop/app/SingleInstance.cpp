#include "app/SingleInstance.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include "platform/LocalEndpoint.h"
#include "platform/NamedMutex.h"

namespace tesk::desktop {

QString activationServerName() {
    return QString::fromStdString(platform::localServerName(kActivationServerName));
}

SingleInstanceCheck checkSingleInstance() {
    SingleInstanceCheck check;
    bool existed = false;
    check.mutex = platform::NamedMutex::create(kSingleInstanceMutexName, existed);
    check.anotherInstanceRuns = check.mutex != nullptr && existed;
    return check;
}

bool sendActivationRequest() {
    QLocalSocket socket;
    socket.connectToServer(activationServerName(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(kActivationConnectTimeoutMs)) return false;
    socket.write("ACTIVATE\n", 9);
    socket.flush();
    // flush may already have handed everything over; waiting with nothing left to write would
    // report failure.
    const bool written = socket.bytesToWrite() == 0 || socket.waitForBytesWritten(kActivationWriteTimeoutMs);
    socket.disconnectFromServer();
    return written;
}

int runningInstanceWaitMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(kRunningInstanceWaitEnv, &ok);
    return ok && ms >= 0 ? ms : kRunningInstanceWaitMs;
}

LaterStart activateOrTakeOver(SingleInstanceCheck& check, int waitMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (sendActivationRequest()) return LaterStart::Activated;
        // A handle keeps the mutex in existence, ours too: none is held while waiting, so that of
        // several starts waiting for the same ending instance one finds the mutex gone.
        check.mutex.reset();
        if (clock.elapsed() >= waitMs) return LaterStart::NoAnswer;
        QThread::msleep(kRunningInstanceRetryPauseMs);
        check = checkSingleInstance();
        // A mutex that could not be made this time says nothing about the running instance.
        if (check.mutex != nullptr && !check.anotherInstanceRuns) return LaterStart::TookOver;
    }
}

ActivationServer::ActivationServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {}

ActivationServer::~ActivationServer() = default;

bool ActivationServer::start() {
    const QString name = activationServerName();
    // On Unix a crashed process leaves its socket file behind, and listen would fail on it.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) return false;
    connect(server_, &QLocalServer::newConnection, this, &ActivationServer::onActivationConnection);
    return true;
}

bool ActivationServer::isListening() const {
    return server_->isListening();
}

void ActivationServer::stop() {
    server_->close();
}

void ActivationServer::onActivationConnection() {
    // The message is never read: any connection means "come forward", and a peer can send
    // nothing that changes what happens.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->close();
        socket->deleteLater(); // also when close() found it already disconnected
    }
    // Sent once per call, however many pending connections the loop has drained.
    emit activationRequested();
}

} // namespace tesk::desktop
