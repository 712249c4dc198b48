#pragma once
// Putting the plug-in file into one host's plug-ins folder and taking it out again: a plain file
// operation first, and when that is refused the program itself started elevated in its file
// mode, waited for on a worker thread and judged by what is on disk. Owns the deployment state
// the views bind to; at most one operation runs at a time.

#include "deploy/AppVersion.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace tesk::desktop {

// What the views show about the detected hosts, from one pass over the scan's records.
struct HostSummary {
    int missingCount = 0;
    int updateCount = 0;
    QString updateSummary;
    QString updateHostNames;
    bool hasDetectedIllustrator = false;
    bool hasInstalledIllustratorAdapter = false;
};
HostSummary summarizeHosts(const QVariantList& hosts);

class AdapterDeployment : public QObject {
    Q_OBJECT

public:
    // What the deployment needs of its owner.
    struct Hooks {
        std::function<void()> rescan;
        // The records of the last scan.
        std::function<QVariantList()> hosts;
        std::function<bool()> illustratorRunning;
        std::function<void(const QString& message, bool isError)> toast;
        // Asked for the folder of a manual install; empty when cancelled.
        std::function<QString(const QString& title)> pickFolder;
        // The program started elevated in its file mode; the running program when empty.
        QString fileModeProgram;
        int installWaitMs = 25000;
        int removalWaitMs = 20000;
    };

    explicit AdapterDeployment(Hooks hooks, QObject* parent = nullptr);
    ~AdapterDeployment() override;

    bool deploying() const { return deploying_; }
    QString status() const { return status_; }
    bool isError() const { return isError_; }

    bool installForHost(const QString& pluginsPath, const QString& packagePath, const QString& hostName);
    bool installToManualDir();
    bool uninstallForHost(const QString& pluginsPath, const QString& hostName);

    // Every Illustrator that lacks the plug-in or holds an outdated one / every outdated host:
    // direct copies first, then one elevated run for all that failed.
    bool deployMissingOrOutdated();
    bool updateOutdated();

    // The start-up check: deploys silently where it can; returns the setup dialog's reason
    // (empty: none) and sets toast to what to tell (empty: nothing).
    QString startupCheck(bool connectedToRealHost, QString* toast);

    // Doubles every quote's escape and encloses the path in quotes, for the elevated command line.
    static QString quoteCommandLineArgument(const QString& path);

    // Copies source to a temporary name beside target (never ending in ".aip"), checks its
    // SHA-256 against expectedHash (when given) and replaces target in one step. A failure at
    // any point leaves target as it was and no temporary file. The temporary files of killed
    // copies to target go first, once their process has ended.
    enum class CopyResult { Copied, InUse, Failed };
    static CopyResult copyVerified(const QString& source, const QString& target, const QString& expectedHash);

    // Waiter threads of elevated operations still running in this process, of every deployment,
    // destroyed ones included (the tests wait on it; a waiter that outlives its deployment finds
    // nothing to report to and drops its result).
    static int activeWaiters();

signals:
    void changed();

private:
    struct Liveness;

    void publish(bool deploying, const QString& status, bool isError);
    void publishAndToast(bool deploying, const QString& status, bool isError);
    void finishInstall(bool ok, const QString& versionSuffix, const QString& hostName);
    void finishRemoval(bool ok, const QString& hostName);
    bool bulk(bool deploy);
    QString program() const;

    Hooks hooks_;
    bool deploying_ = false;
    QString status_;
    bool isError_ = false;
    std::shared_ptr<Liveness> liveness_;
};

} // namespace tesk::desktop
