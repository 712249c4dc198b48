#pragma once
// A throw-away PostgreSQL server for the store tests: its own cluster in a temporary folder,
// reached through a Unix socket in that folder only (no TCP port). As root the server runs
// as the "postgres" user, which PostgreSQL insists on.

#include <QString>
#include <QTemporaryDir>

namespace tesk::cloud::test {

class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    // False (with the reason) when the server cannot be had on this machine.
    bool start(QString* why);
    // A fresh database on the server, as a URL for `tesk-cloud --db`.
    QString newDatabase(QString* why);

private:
    bool run(const QStringList& command, QString* output);
    QTemporaryDir dir_;
    QString bin_;
    bool asPostgres_ = false;
    bool started_ = false;
    int databases_ = 0;
};

} // namespace tesk::cloud::test
