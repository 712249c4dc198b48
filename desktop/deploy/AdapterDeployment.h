#pragma once
// Putting the plug-in file into one host's plug-ins folder and taking it out again: a plain file
// operation first, and when that is refused the program itself started elevated in its file
// mode, waited for on a worker thread and judged by what is on disk. Owns the deployment state
// the views bind to; at most one operation runs at a time.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tesk::desktop {

class AdapterDeployment : public QObject {
    Q_OBJECT

public:
    // What the deployment needs of its owner.
    struct Hooks {
        std::function<void()> rescan;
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

    // Doubles every quote's escape and encloses the path in quotes, for the elevated command line.
    static QString quoteCommandLineArgument(const QString& path);

    // Copies source to a temporary name beside target (never ending in ".aip"), checks its
    // SHA-256 against expectedHash (when given) and replaces target in one step. A failure at
    // any point leaves target as it was and no temporary file.
    enum class CopyResult { Copied, InUse, Failed };
    static CopyResult copyVerified(const QString& source, const QString& target, const QString& expectedHash);

signals:
    void changed();

private:
    struct Liveness;

    void publish(bool deploying, const QString& status, bool isError);
    void publishAndToast(bool deploying, const QString& status, bool isError);
    void finishInstall(bool ok, const QString& versionSuffix, const QString& hostName);
    void finishRemoval(bool ok, const QString& hostName);
    QString program() const;

    Hooks hooks_;
    bool deploying_ = false;
    QString status_;
    bool isError_ = false;
    std::shared_ptr<Liveness> liveness_;
};

} // namespace tesk::desktop
