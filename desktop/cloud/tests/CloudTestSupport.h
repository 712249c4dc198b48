#pragma once
// What the cloud client's tests share: a scratch data and config folder of their own, the real
// tesk-cloud started on loopback with a model script written by the test, a client signed in
// through a real login of that service, a relay that stands for the network in between, and
// waiting on events with a deadline.

#include "CloudServiceProcess.h"
#include "cloud/CloudAccountClient.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

class QTcpSocket;

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tesk::desktop::testing {

using tesk::cloud::testing::CloudServiceOptions;
using tesk::cloud::testing::CloudServiceProcess;
using tesk::cloud::testing::Login;

// Spins the event loop until pred holds; false when timeoutMs passed first.
template <class Pred> bool waitUntil(Pred pred, int timeoutMs = 15000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A loopback relay in front of the service, as a network between the two. The requests to one
// path can be held back until released (a slow network) or answered by the relay as a gateway
// that lost its way to the service; while it answers with a page of its own, every request gets
// that page with status 200, as the sign-in page of a hotel's Wi-Fi does. The answers passed on
// are counted per path.
class Relay : public QObject {
public:
    explicit Relay(const QString& serviceUrl);
    QString baseUrl() const;

    void hold(const QByteArray& path) { heldPath_ = path; }
    int held() const;
    void release();
    void fail();
    int answersTo(const QByteArray& path) const { return answers_.value(path); }

    void answerWithPage() { paging_ = true; }
    void passOn() { paging_ = false; }
    int pagesGiven() const { return pagesGiven_; }

private:
    struct Link;
    void link(QTcpSocket* in);

    QTcpServer server_;
    quint16 servicePort_;
    QByteArray heldPath_;
    bool paging_ = false;
    int pagesGiven_ = 0;
    std::vector<std::shared_ptr<Link>> links_;
    QHash<QByteArray, int> answers_;
};

// Own data, config and temporary folders; TESK_CLOUD_BASE_URL unset.
class CloudClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString dataPath(const QString& name) const;
    QString configPath(const QString& name) const;
    QString sessionPath() const { return dataPath(QStringLiteral("cloud_session.json")); }
    QByteArray readSessionFile() const;
    void writeSessionFile(const QByteArray& json) const;

    std::unique_ptr<QTemporaryDir> root_;
};

// The same with the real service running (its base URL in TESK_CLOUD_BASE_URL) and a model
// script taken from script(); extraArgs() adds options of the service.
class CloudServiceTest : public CloudClientTest {
protected:
    void SetUp() override;
    void TearDown() override;

    virtual QByteArray script() const;
    virtual QStringList extraArgs() const { return {}; }

    // A new client signed in as account through a whole login of the service (start, the
    // phone's approval, the "ok" poll), the reply given to the client as its own poll would.
    std::unique_ptr<CloudAccountClient> signedInClient(const QString& account = QStringLiteral("designer"));
    // Replaces the model script while the service runs (it reads the file again when changed).
    void setScript(const QByteArray& json);

    std::unique_ptr<CloudServiceProcess> cloud_;
    QString scriptPath_;
    Login login_;
};

} // namespace tesk::desktop::testing
