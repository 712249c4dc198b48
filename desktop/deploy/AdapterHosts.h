#pragma once
// The detected Adobe installs and what is done with them: the records of the last scan and their
// summary, the deployment acting on them, the start-up check and the advice after a connection
// attempt that found no Illustrator. The controller only forwards to this and relays its
// signals; the views bind to the controller.

#include "deploy/AdapterDeployment.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace tesk::desktop {

class AdapterHosts : public QObject {
    Q_OBJECT

public:
    // What the hosts need of their owner.
    struct Hooks {
        // What the connected plug-in reported of itself (empty when none is connected).
        std::function<QString()> runningAdapterVersion;
        std::function<void(const QString& message, bool isError)> toast;
        std::function<QString(const QString& title)> pickFolder;
        // Whether an Illustrator process runs; the process list when not given.
        std::function<bool()> illustratorRunning;
        // The program started elevated in its file mode; the running program when empty.
        QString fileModeProgram;
        int installWaitMs = 25000;
        int removalWaitMs = 20000;
    };

    explicit AdapterHosts(Hooks hooks, QObject* parent = nullptr);
    ~AdapterHosts() override;

    // The records of the last scan and their summary, both replaced together by rescan.
    const QVariantList& hosts() const { return hosts_; }
    const HostSummary& summary() const { return summary_; }
    void rescan();

    AdapterDeployment& deployment() { return *deployment_; }
    const AdapterDeployment& deployment() const { return *deployment_; }

    // The start-up check: deploys silently where it can, shows its toast, then asks for the
    // setup dialog when something is left for the designer.
    void runStartupCheck(bool connectedToRealHost);

    // The error toast that says what stands between the designer and a connection, from a
    // fresh scan.
    QString connectionAdvice();

signals:
    void hostsChanged();
    void deployChanged();
    void setupDialogRequested(const QString& reason);

private:
    bool illustratorRunning() const;

    Hooks hooks_;
    QVariantList hosts_;
    HostSummary summary_;
    AdapterDeployment* deployment_ = nullptr;
};

} // namespace tesk::desktop
