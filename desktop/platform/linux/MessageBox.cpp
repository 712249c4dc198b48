#include "platform/MessageBox.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>

namespace tesk::platform {

void showStartupErrorBox(const std::string& title, const std::string& text) {
    // Always on standard error too: the box may not be seen (remote session, start from a script).
    std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    // Off-screen platforms have nobody to press OK; a modal box there would hang the process.
    if (platform.isEmpty() || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

} // namespace tesk::platform
