#pragma once
// The onboarding guide's lasting state and its operations: whether the guide was finished
// (kept in ui_prefs.json by the controller), whether the sample was handed to Illustrator in this
// run, the first-command mission the chat shows as a banner, the sample PDF copied out of the
// resources and opened in Illustrator or shown in the file manager, and the moments at which the
// guide asks to be opened. The controller forwards its members and hands it the rest of the
// program as hooks.

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace tesk::desktop {

class ControllerClock;
class DesktopShell;

class Onboarding : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        std::function<void(const QString& text, bool isError)> toast;
        std::function<void()> rescanHosts;
        std::function<QVariantList()> installedHosts;
        // Writes the preferences file, which takes completed() from here.
        std::function<void()> savePrefs;
        // Leaves a capsule thread for the active free chat (nothing when none is open).
        std::function<void()> leaveCapsuleThread;
        // The chat composer's send path.
        std::function<void(const QString& prompt)> sendPrompt;
    };

    Onboarding(std::shared_ptr<ControllerClock> clock, std::shared_ptr<DesktopShell> shell, Hooks hooks,
               QObject* parent = nullptr);

    bool completed() const { return completed_; }
    bool sampleOpened() const { return sampleOpened_; }
    QString activeMission() const { return mission_.title; }
    // The mission's first command was sent and no run of a prompt has started since: sent while
    // logged out, say, it starts none, so there is nothing yet to show as done.
    bool missionAwaitsRun() const { return mission_.wait != MissionWait::None; }
    // The standard place of the sample, and the file the last opening wrote (empty before).
    QString samplePath() const;
    QString samplePdfPath() const { return samplePdfPath_; }

    // The value read from the preferences file at start: no write, no signal.
    void loadCompleted(bool completed) { completed_ = completed; }
    void markCompleted(bool completed);
    void resetAndOpen();
    void clearActiveMission();
    void startFirstCommand(const QString& promptText, const QString& missionTitle);
    void prefillFirstCommand(const QString& promptText, const QString& missionTitle);
    // The chat took a prompt for a run; then the frame became busy. Only busy work after a taken
    // prompt is the run a mission waits for: a capsule run from the shelf is none.
    void notePromptTaken();
    void noteRunStarted();
    bool openSamplePdf();
    void revealSamplePdf();

    // The guide's own openings while it was never finished: 850 ms after a start with a stored
    // login (still logged in then), 450 ms after a login.
    void promptAtStart(std::function<bool()> stillLoggedIn);
    void promptAfterLogin();

signals:
    void changed();
    void requestOpen();
    void requestSwitchToChatTab();
    void requestPrefillChatPrompt(const QString& promptText);

private:
    enum class MissionWait { None, ForPrompt, ForRun };
    // The mission the chat's banner shows, set and cleared whole.
    struct Mission {
        QString title;
        MissionWait wait = MissionWait::None;
    };

    bool finishIntoChat(const QString& promptText, const QString& missionTitle, bool awaitsRun,
                        QString* prompt);
    bool writeSample(const QByteArray& data, QString* writtenPath);

    std::shared_ptr<ControllerClock> clock_;
    std::shared_ptr<DesktopShell> shell_;
    Hooks hooks_;
    bool completed_ = false;
    bool sampleOpened_ = false;
    Mission mission_;
    QString samplePdfPath_;
};

} // namespace tesk::desktop
