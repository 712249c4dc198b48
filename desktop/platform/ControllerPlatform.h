#pragma once
// The desktop facilities the controller's own operations use: starting programs, showing
// files and pages, the native file dialogs, the start-with-the-system entry and the ZIP writer.
// Each has one implementation per platform; tests replace the ones that would open windows
// or other programs on the test machine.

#include "platform/ControllerClock.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace tesk::desktop {

class DesktopShell {
public:
    virtual ~DesktopShell() = default;

    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory) = 0;
    // Shows the file selected in the platform's file manager.
    virtual void revealFile(const QString& path) = 0;
    // Opens a local folder or file, or a web page, with the desktop's default handler.
    virtual bool openUrl(const QUrl& url) = 0;

    // Native dialogs without a parent window; empty when cancelled.
    virtual QString saveFileName(const QString& caption, const QString& startPath, const QString& filter) = 0;
    virtual QString existingDirectory(const QString& caption, const QString& startDir) = 0;
    virtual QString openFileName(const QString& caption, const QString& startDir, const QString& filter) = 0;
};

// The entry that starts the program when the user logs in.
class AutoStartEntry {
public:
    virtual ~AutoStartEntry() = default;
    // The stored command line, trimmed; empty when there is no entry.
    virtual QString read() const = 0;
    virtual void write(const QString& quotedProgramPath) = 0;
    virtual void remove() = 0;
};

struct ControllerPlatform {
    std::shared_ptr<ControllerClock> clock;
    std::shared_ptr<DesktopShell> shell;
    std::shared_ptr<AutoStartEntry> autoStart;
    // False builds the controller without an agent loop: prompts then take the one-shot model
    // request, as in a build that carries no agent.
    bool agentLoop = true;

    // The running system's facilities.
    static ControllerPlatform system();
};

std::shared_ptr<DesktopShell> makeSystemDesktopShell();
std::shared_ptr<AutoStartEntry> makeSystemAutoStartEntry();

// Makes path a new, empty folder that only the user can open. Whatever is at path goes first:
// a link is removed itself, never what it points to, so a name planted in a shared temporary
// folder cannot turn the clean-up against other files. False when no such folder could be made.
bool makeFreshPrivateFolder(const QString& path);

// Packs the content of stagingDir (not the folder itself) into the ZIP file targetPath with the
// platform's archiver. True only when the archiver finished within timeoutMs with exit code 0
// and the archive exists.
bool writeZipArchive(const QString& stagingDir, const QString& targetPath, int timeoutMs);

} // namespace tesk::desktop
