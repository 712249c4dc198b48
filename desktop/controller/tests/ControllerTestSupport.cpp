#include "ControllerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tesk::desktop::testing {

void ManualClock::singleShot(const QString& name, int ms, bool coarse, QObject* context,
                             std::function<void()> fn) {
    entries_.push_back(Entry{name, elapsedMs_ + ms, ms, false, nextSeq_++, context, std::move(fn)});
    scheduled_.push_back(Scheduled{name, ms, false, coarse});
}

void ManualClock::repeating(const QString& name, int ms, QObject* context, std::function<void()> fn) {
    entries_.push_back(Entry{name, elapsedMs_ + ms, ms, true, nextSeq_++, context, std::move(fn)});
    scheduled_.push_back(Scheduled{name, ms, true, false});
}

void ManualClock::advance(qint64 ms) {
    const qint64 until = elapsedMs_ + ms;
    for (;;) {
        auto next = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->dueMs > until) continue;
            if (next == entries_.end() || it->dueMs < next->dueMs ||
                (it->dueMs == next->dueMs && it->seq < next->seq))
                next = it;
        }
        if (next == entries_.end()) break;
        elapsedMs_ = next->dueMs;
        if (!next->context) { // like a Qt timer whose context object is gone
            entries_.erase(next);
            continue;
        }
        fired_.push_back(Fired{next->name, next->dueMs});
        std::function<void()> fn = next->fn;
        if (next->repeat) {
            next->dueMs += next->periodMs;
            next->seq = nextSeq_++;
        } else {
            entries_.erase(next);
        }
        fn();
    }
    elapsedMs_ = until;
}

bool RecordingShell::startDetached(const QString& program, const QStringList& arguments,
                                   const QString& workingDirectory) {
    starts.push_back(Start{program, arguments, workingDirectory});
    return startSucceeds;
}

QString RecordingShell::saveFileName(const QString& caption, const QString& startPath,
                                     const QString& filter) {
    dialogs.push_back(Dialog{QStringLiteral("save"), caption, startPath, filter});
    return dialogAnswer;
}

QString RecordingShell::existingDirectory(const QString& caption, const QString& startDir) {
    dialogs.push_back(Dialog{QStringLiteral("folder"), caption, startDir, QString()});
    return dialogAnswer;
}

QString RecordingShell::openFileName(const QString& caption, const QString& startDir, const QString& filter) {
    dialogs.push_back(Dialog{QStringLiteral("open"), caption, startDir, filter});
    return dialogAnswer;
}

void ControllerTest::SetUp() {
    root_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(root_->isValid());
    for (const char* sub : {"data", "config", "tmp", "run"})
        QDir(root_->path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root_->path() + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    savedTmpDir_ = qgetenv("TMPDIR");
    savedRuntimeDir_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TESK_DATA_DIR", dataPath({}).toUtf8());
    qputenv("XDG_CONFIG_HOME", configPath({}).toUtf8());
    qputenv("TMPDIR", tempPath({}).toUtf8());
    // A pipe folder of its own: a host that another test (or the developer) runs is never reached.
    qputenv("XDG_RUNTIME_DIR", (root_->path() + QStringLiteral("/run")).toUtf8());
    clock_ = std::make_shared<ManualClock>();
    shell_ = std::make_shared<RecordingShell>();
}

void ControllerTest::TearDown() {
    if (savedTmpDir_.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmpDir_);
    if (savedRuntimeDir_.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntimeDir_);
    root_.reset();
}

std::unique_ptr<TeskController> ControllerTest::makeController() {
    ControllerPlatform platform;
    platform.clock = clock_;
    platform.shell = shell_;
    platform.autoStart = makeSystemAutoStartEntry(); // the real XDG entry, in this test's config folder
    return std::make_unique<TeskController>(platform);
}

QString ControllerTest::dataPath(const QString& relative) const {
    return QDir(root_->path() + QStringLiteral("/data")).absoluteFilePath(relative);
}

QString ControllerTest::tempPath(const QString& relative) const {
    return QDir(root_->path() + QStringLiteral("/tmp")).absoluteFilePath(relative);
}

QString ControllerTest::configPath(const QString& relative) const {
    return QDir(root_->path() + QStringLiteral("/config")).absoluteFilePath(relative);
}

void ControllerTest::writeFile(const QString& path, const QByteArray& content) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

QByteArray ControllerTest::readFile(const QString& path) const {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void ControllerTest::storeLogin() const {
    writeFile(dataPath(QStringLiteral("cloud_session.json")),
              R"({"refreshToken": "rt-7f3a9c", "userId": "u-1", "displayName": "设计师"})");
}

} // namespace tesk::desktop::testing
