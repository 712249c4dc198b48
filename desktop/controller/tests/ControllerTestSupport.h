#pragma once
// What the controller's tests share: a scratch environment (data folder, config folder and
// temporary folder of their own), a clock the test advances by hand, and a desktop shell that
// records what would have opened windows or started programs.

#include "controller/TeskController.h"
#include "platform/ControllerPlatform.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Failure messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tesk::desktop::testing {

class ManualClock final : public ControllerClock {
public:
    struct Fired {
        QString name;
        qint64 atMs;
        bool operator==(const Fired&) const = default;
    };
    struct Scheduled {
        QString name;
        int ms;
        bool repeat;
        bool coarse;
    };

    void singleShot(const QString& name, int ms, bool coarse, QObject* context,
                    std::function<void()> fn) override;
    void repeating(const QString& name, int ms, QObject* context, std::function<void()> fn) override;
    qint64 nowMs() const override { return wallBaseMs_ + elapsedMs_; }

    // Runs every timer due up to elapsed + ms, in time order (creation order among equals).
    void advance(qint64 ms);
    qint64 elapsedMs() const { return elapsedMs_; }
    void setWallClock(qint64 msSinceEpoch) { wallBaseMs_ = msSinceEpoch - elapsedMs_; }

    const std::vector<Fired>& fired() const { return fired_; }
    const std::vector<Scheduled>& scheduled() const { return scheduled_; }
    void clearFired() { fired_.clear(); }

private:
    struct Entry {
        QString name;
        qint64 dueMs;
        int periodMs;
        bool repeat;
        long seq;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    std::vector<Entry> entries_;
    std::vector<Fired> fired_;
    std::vector<Scheduled> scheduled_;
    qint64 elapsedMs_ = 0;
    qint64 wallBaseMs_ = 1'700'000'000'000;
    long nextSeq_ = 0;
};

class RecordingShell final : public DesktopShell {
public:
    struct Start {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };
    struct Dialog {
        QString kind;
        QString caption;
        QString start;
        QString filter;
    };

    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory) override;
    void revealFile(const QString& path) override { revealed.append(path); }
    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QString saveFileName(const QString& caption, const QString& startPath, const QString& filter) override;
    QString existingDirectory(const QString& caption, const QString& startDir) override;
    QString openFileName(const QString& caption, const QString& startDir, const QString& filter) override;

    // Set by the test.
    QString dialogAnswer;
    bool startSucceeds = true;

    // Recorded.
    std::vector<Start> starts;
    std::vector<Dialog> dialogs;
    QStringList revealed;
    QList<QUrl> opened;
};

// Each test gets its own data, config and temporary folders, so tests run in parallel and
// never see another test's files.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TeskController> makeController();
    QString dataPath(const QString& relative) const;
    QString tempPath(const QString& relative) const;
    QString configPath(const QString& relative) const;
    void writeFile(const QString& path, const QByteArray& content) const;
    QByteArray readFile(const QString& path) const;
    // A stored login, as the cloud client finds it at construction.
    void storeLogin() const;

    std::unique_ptr<QTemporaryDir> root_;
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<RecordingShell> shell_;
    QByteArray savedTmpDir_;
    QByteArray savedRuntimeDir_;
};

} // namespace tesk::desktop::testing
