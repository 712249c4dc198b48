#pragma once
// What the cloud client's tests share: a scratch data and config folder of their own, the real
// tesk-cloud started on loopback with a model script written by the test, a client signed in
// through a real login of that service, and waiting on events with a deadline.

#include "CloudServiceProcess.h"
#include "cloud/CloudAccountClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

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
