#pragma once
// What the service tests share: a service with a model script written from a string, and
// a logged-in account on it.

#include "CloudServiceProcess.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tesk::cloud::test {

using namespace tesk::cloud::testing;

// Writes `json` into a file of a temporary folder and returns its path.
QString writeScript(QTemporaryDir& dir, const QByteArray& json);

struct Running {
    QTemporaryDir scripts;
    std::unique_ptr<CloudServiceProcess> cloud;
    Login login;
    QString api(const QString& tail) const { return cloud->url("/api/products/tesk" + tail); }
    QString desk(const QString& tail) const { return cloud->url("/api/platform/desktop" + tail); }
};

// Starts a service with the options `prepare` fills (it may write script files into the
// running's folder first), logged in as `account`.
std::unique_ptr<Running> startRunning(const std::function<void(Running&, CloudServiceOptions&)>& prepare,
                                      const QString& account);
// Starts a service with `script` (empty: the demo) and `args`, logged in as `account`.
std::unique_ptr<Running> startLoggedIn(const QByteArray& script = {}, const QStringList& args = {},
                                       const QString& account = QStringLiteral("designer"));

// One server-sent event as read back from a stream.
struct Event {
    QString name;
    QJsonObject data;
};
QList<Event> parseEvents(const QByteArray& body);

} // namespace tesk::cloud::test
