/*
 * Starts a cloud service process for a test, logs an account in, and reads event streams back into
 * name and JSON pairs. startLoggedIn wraps its script and arguments in a callback for
 * startRunning, which runs it before building the process, because the options are handed over at
 * construction. The returned Running owns both the script folder and the process, so the script
 * file stays in place while the service runs.
 */
#include "TestSupport.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace tesk::cloud::test {

QString writeScript(QTemporaryDir& dir, const QByteArray& json) {
    // Counts across the whole test program, so two scripts written to one folder get different
    // names.
    static int n = 0;
    const QString path = dir.filePath(QStringLiteral("model-%1.json").arg(++n));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(json);
    return path;
}

std::unique_ptr<Running> startRunning(const std::function<void(Running&, CloudServiceOptions&)>& prepare,
                                      const QString& account) {
    auto r = std::make_unique<Running>();
    CloudServiceOptions o;
    prepare(*r, o);
    r->cloud = std::make_unique<CloudServiceProcess>(o);
    QString error;
    if (!r->cloud->start(&error)) {
        // The test is marked failed but still gets a non-null Running, so it can check login.ok.
        ADD_FAILURE() << error.toStdString();
        return r;
    }
    r->login = r->cloud->login(account);
    EXPECT_TRUE(r->login.ok);
    return r;
}

std::unique_ptr<Running> startLoggedIn(const QByteArray& script, const QStringList& args,
                                       const QString& account) {
    return startRunning(
        [&](Running& r, CloudServiceOptions& o) {
            if (!script.isEmpty()) o.script = writeScript(r.scripts, script);
            o.extraArgs = args;
        },
        account);
}

QList<Event> parseEvents(const QByteArray& body) {
    QList<Event> out;
    QString name;
    QByteArray data;
    for (QByteArray line : body.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        // A blank line closes an event. One without data is dropped, and so is a last event that
        // no blank line follows.
        if (line.isEmpty()) {
            if (!data.isEmpty()) out.append({name, QJsonDocument::fromJson(data).object()});
            name.clear();
            data.clear();
        } else if (line.startsWith("event:")) {
            name = QString::fromUtf8(line.mid(6)).trimmed();
        } else if (line.startsWith("data:")) {
            data += line.mid(5).trimmed();
        }
    }
    return out;
}

} // namespace tesk::cloud::test
