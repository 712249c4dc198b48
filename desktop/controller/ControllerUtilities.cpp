// Small operations of the controller: file pickers, the pasted reference image, the mock host's
// location, and thin forwards to other parts.

#include "controller/TeskController.h"

#include "chat/ChatMarkdown.h"
#include "deploy/HostScan.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

namespace tesk::desktop {

namespace {

QString desktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// The page opened when the program ships without its notices file.
const QString kLgplUrl = QStringLiteral("https://www.gnu.org/licenses/lgpl-3.0.html");

bool isImageFileUrl(const QUrl& url) {
    static const QStringList kSuffixes = {QStringLiteral("png"),  QStringLiteral("jpg"),
                                          QStringLiteral("jpeg"), QStringLiteral("webp"),
                                          QStringLiteral("bmp"),  QStringLiteral("gif")};
    return url.isLocalFile() && kSuffixes.contains(QFileInfo(url.toLocalFile()).suffix().toLower());
}

// With text on the clipboard, an image is taken only when the text merely names the copied
// image files (what file managers put there), so pasting real text keeps working.
bool textOnlyNamesImageFiles(const QMimeData& mime, const QString& text) {
    const QList<QUrl> urls = mime.urls();
    if (urls.isEmpty()) return false;
    for (const QUrl& url : urls)
        if (!isImageFileUrl(url)) return false;
    for (const QUrl& url : urls) {
        const QString local = url.toLocalFile();
        if (text.compare(local, Qt::CaseInsensitive) == 0 ||
            text.compare(QDir::toNativeSeparators(local), Qt::CaseInsensitive) == 0 ||
            text.compare(url.toString(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString TeskController::pickFolder(const QString& title, const QString& initialDir) {
    const QString dir = initialDir.trimmed().isEmpty() ? desktopFolder() : initialDir.trimmed();
    const QString caption = title.trimmed().isEmpty() ? QStringLiteral("选择文件夹") : title.trimmed();
    const QString chosen = platform_.shell->existingDirectory(caption, dir);
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen);
}

QString TeskController::pickFile(const QString& title, const QString& filter, const QString& initialDir) {
    const QString dir = initialDir.trimmed().isEmpty() ? desktopFolder() : initialDir.trimmed();
    const QString f = filter.trimmed().isEmpty() ? QStringLiteral("所有文件 (*.*)") : filter.trimmed();
    const QString caption = title.trimmed().isEmpty() ? QStringLiteral("选择文件") : title.trimmed();
    const QString chosen = platform_.shell->openFileName(caption, dir, f);
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen);
}

bool TeskController::pasteClipboardImage(bool skipIfHasText) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QMimeData* mime = clipboard->mimeData();
    if (skipIfHasText && mime && mime->hasText()) {
        const QString text = mime->text().trimmed();
        if (!text.isEmpty() && !textOnlyNamesImageFiles(*mime, text)) return false;
    }
    QImage image = clipboard->image();
    if (image.isNull()) return false;
    if (image.width() > 1024 || image.height() > 1024)
        image = image.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha: flatten first, so transparent areas do not turn into noise.
    image = image.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 82)) return false;
    chat_->setPastedImage(QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64()));
    return true;
}

QString TeskController::findMockHostExecutable() {
    return findMockHostExecutableIn(QCoreApplication::applicationDirPath());
}

QString TeskController::findMockHostExecutableIn(const QString& appDir) {
    const QStringList candidates = {
        appDir + QStringLiteral("/tesk-mock-host.exe"),
        appDir + QStringLiteral("/../../adapters/mock-illustrator-host/tesk-mock-host.exe"),
        appDir + QStringLiteral("/../adapters/mock-illustrator-host/tesk-mock-host.exe"),
    };
    // The program folder is absolute, so each candidate already is; its ".." stay as they are.
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(candidate)) return candidate;
    return {};
}

QString TeskController::findThirdPartyNotices() {
    return findThirdPartyNoticesIn(QCoreApplication::applicationDirPath(), QDir::currentPath());
}

QString TeskController::findThirdPartyNoticesIn(const QString& appDir, const QString& workingDir) {
    const QString rel = QStringLiteral("licenses/THIRD_PARTY_NOTICES.md");
    const QStringList candidates = {
        QDir(appDir).filePath(rel),
        QDir(appDir).filePath(QStringLiteral("../../../../") + rel),
        QDir(appDir).filePath(QStringLiteral("../../../") + rel),
        QDir(workingDir).filePath(rel),
    };
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(candidate)) return QFileInfo(candidate).absoluteFilePath();
    return {};
}

void TeskController::openShelfFolder() {
    platform_.shell->openUrl(QUrl::fromLocalFile(shelfStore_.rootPath()));
}

void TeskController::openOfficialWebsite() {
    platform_.shell->openUrl(QUrl(cloudClient_.baseUrl()));
}

void TeskController::openThirdPartyNotices() {
    const QString notices = findThirdPartyNotices();
    platform_.shell->openUrl(notices.isEmpty() ? QUrl(kLgplUrl) : QUrl::fromLocalFile(notices));
}

bool TeskController::illustratorRunning() const {
    // Counted as the deployment counts it: an Illustrator too old for the plug-in (a CS6 left
    // open) holds no plug-in file and must not hold up an install or update either.
    return !runningIllustratorPath().isEmpty();
}

void TeskController::stopAgentLoop() {
    runs_->stop();
}

QString TeskController::renderMarkdownHtml(const QString& markdown, bool isError) const {
    return renderChatMarkdown(markdown, isError);
}

QString TeskController::renderPlainPreviewHtml(const QString& text, bool isError) const {
    return renderPlainPreview(text, isError);
}

QString TeskController::stripMarkdownPlainText(const QString& markdown) const {
    return stripMarkdown(markdown);
}

} // namespace tesk::desktop
