/*
 * Runs a disposable PostgreSQL cluster by driving the installed command-line tools. The
 * constructor just picks the tools folder; start() must succeed before newDatabase() is called,
 * and it first settles which user run() launches commands as. The destructor stops the server only
 * if start() went through to the end.
 */
#include "PostgresServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

namespace tesk::cloud::test {

PostgresServer::PostgresServer() {
    dir_.setAutoRemove(true);
    // Newest first; `bin_` stays empty when no version is found, which start() reports.
    for (const char* v : {"17", "16", "15"}) {
        const QString b = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(QLatin1String(v));
        if (QFileInfo::exists(b + "/initdb")) {
            bin_ = b;
            break;
        }
    }
}

PostgresServer::~PostgresServer() {
    // The stop waits (-w) because `dir_`, and the cluster in it, is deleted right after this body.
    if (started_)
        run({bin_ + "/pg_ctl", "-D", dir_.path() + "/db", "-m", "immediate", "-w", "stop"}, nullptr);
}

bool PostgresServer::run(const QStringList& command, QString* output) {
    QProcess p;
    if (asPostgres_) {
        QStringList quoted;
        // su takes the command as one shell string, so each argument is quoted: it's becomes
        // 'it'\''s'.
        for (const QString& a : command)
            quoted << "'" + QString(a).replace("'", "'\\''") + "'";
        p.start("su", {"postgres", "-s", "/bin/sh", "-c", quoted.join(' ')});
    } else {
        p.start(command.first(), command.mid(1));
    }
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    if (output) *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PostgresServer::start(QString* why) {
    if (bin_.isEmpty()) {
        *why = "PostgreSQL is not installed (/usr/lib/postgresql/*/bin/initdb)";
        return false;
    }
    if (!dir_.isValid()) {
        *why = "no temporary folder";
        return false;
    }
    // initdb refuses to run as root. The temporary folder is open to its owner only, so it must
    // change hands as well.
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw) {
            *why = "no postgres user to run the server as";
            return false;
        }
        asPostgres_ = true;
        if (::chown(dir_.path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0) {
            *why = "cannot hand the folder to postgres";
            return false;
        }
    }
    QString out;
    const QString db = dir_.path() + "/db";
    if (!run({bin_ + "/initdb", "-D", db, "-A", "trust", "-U", "tesk", "-E", "UTF8", "--no-locale"}, &out)) {
        *why = "initdb failed: " + out;
        return false;
    }
    // Losing data in a crash doesn't matter here, so fsync is off. With -w the server accepts
    // connections once this returns.
    if (!run({bin_ + "/pg_ctl", "-D", db, "-o", "-k " + dir_.path() + " -c listen_addresses= -c fsync=off",
              "-l", dir_.path() + "/log", "-w", "start"},
             &out)) {
        *why = "pg_ctl start failed: " + out;
        return false;
    }
    started_ = true;
    return true;
}

QString PostgresServer::newDatabase(QString* why) {
    const QString name = QStringLiteral("tesk%1").arg(++databases_);
    QString out;
    if (!run({bin_ + "/createdb", "-h", dir_.path(), "-U", "tesk", name}, &out)) {
        *why = "createdb failed: " + out;
        return {};
    }
    // The `host` parameter overrides "localhost"; a folder path there means the Unix socket inside
    // it.
    return QStringLiteral("postgresql://tesk@localhost/%1?host=%2").arg(name, dir_.path());
}

} // namespace tesk::cloud::test
