#pragma once
// What the program asks of the main window, heard for as long as the window lives: the
// controller's, the host tracker's and the updater's requests, relayed as signals of one object
// of the window, whose handlers do what each asks. Connected in C++ when the object is complete,
// with the object as their receiver, so they end with it: connecting each in the window's script
// cost more than the rest of its completion, and a function connected alone would stay connected
// to its sender after the window is gone. Giving the focus back to the host after a run needs
// nothing of the window and is done here.

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class WindowRequests : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    explicit WindowRequests(QObject* parent = nullptr) : QObject(parent) {}

    void classBegin() override {}
    void componentComplete() override;

signals:
    // The host tracker's.
    void spotlightHotkeyPressed();
    void hostStateChanged();
    // The controller's.
    void toastChanged();
    void requestSwitchToChatTab();
    void requestFocusChatWindow();
    void requestOpenLoginModal();
    void accountChanged();
    void requestOpenOnboarding();
    void requestOpenAdapterSetupDialog(const QString& reason);
    void requestPrefillChatPrompt(const QString& promptText);
    // The updater's.
    void updateFound(const QString& latestVersion, bool mandatory);
};

} // namespace tesk::desktop
