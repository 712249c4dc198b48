/*
 * Supplies the desktop actions and bundles them with the clock and the auto-start entry. URLs and
 * file dialogs go straight to Qt, while starting programs and revealing files are forwarded to
 * free functions that each platform defines for itself.
 */
#include "platform/ControllerPlatform.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace tesk::desktop {

namespace {

// The parts that Qt already makes portable; revealFile and startDetached differ per platform.
class SystemDesktopShell : public DesktopShell {
public:
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory) override;
    void revealFile(const QString& path) override;

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    // Like the other two dialogs, it blocks until the user is done and returns an empty string
    // when cancelled.
    QString saveFileName(const QString& caption, const QString& startPath, const QString& filter) override {
        return QFileDialog::getSaveFileName(nullptr, caption, startPath, filter);
    }
    QString existingDirectory(const QString& caption, const QString& startDir) override {
        // Passing options replaces Qt's default, so ShowDirsOnly has to be named again beside
        // DontResolveSymlinks.
        return QFileDialog::getExistingDirectory(
            nullptr, caption, startDir, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    }
    QString openFileName(const QString& caption, const QString& startDir, const QString& filter) override {
        return QFileDialog::getOpenFileName(nullptr, caption, startDir, filter);
    }
};

} // namespace

// Defined in the platform's own file.
bool systemStartDetached(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory);
// Declared outside the unnamed namespace, since inside it the name would be local to this source
// file and never reach the platform's definition.
void systemRevealFile(const QString& path);

bool SystemDesktopShell::startDetached(const QString& program, const QStringList& arguments,
                                       const QString& workingDirectory) {
    return systemStartDetached(program, arguments, workingDirectory);
}

void SystemDesktopShell::revealFile(const QString& path) {
    systemRevealFile(path);
}

std::shared_ptr<DesktopShell> makeSystemDesktopShell() {
    return std::make_shared<SystemDesktopShell>();
}

ControllerPlatform ControllerPlatform::system() {
    // Each call builds a new set of objects, so two results share no clock or shell.
    return ControllerPlatform{makeQtControllerClock(), makeSystemDesktopShell(), makeSystemAutoStartEntry()};
}

} // namespace tesk::desktop
