// The main window: a narrow frameless panel above other windows, beside Illustrator. Closing it
// hides it to the tray unless start-up allowed quitting (no tray, or "退出" chosen).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: win
    objectName: "win"

    // Start-up's contract: it sets allowQuit before quitting and clears hiddenToTray whenever
    // it shows the window again (tray icon, tray menu, a second start).
    property bool allowQuit: false
    property bool hiddenToTray: false

    property int currentTab: 2
    property bool showDiagnostics: false
    property int homeUsageDays: 7
    property bool appUpdateBannerDismissed: false
    property bool recordingSpotlightShortcut: false

    width: 404
    height: 740
    minimumWidth: 350
    minimumHeight: 540
    visible: true
    title: "岚舟胶囊"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"

    function isExecutionRecord(msg) {
        if (!msg)
            return false;
        if (msg.isExecutionLog === true || msg.role === "system")
            return true;
        return String(msg.meta ?? "").indexOf("离线原生执行") >= 0;
    }

    // The technical fragments of a meta line (model, cloud, balance, cost, tokens, duration,
    // steps, self-repairs, undo marker) are bookkeeping the designer does not need to read.
    readonly property var hiddenMetaPatterns: [/^(gemini|gpt|claude|deepseek|qwen|o1|o3|o4|llama|mistral|doubao|glm|moonshot|kimi|step|yi|ernie|spark|hunyuan|tesk)/i, /^TESK\s*云端/i, /^余额\s*¥/, /^¥\d/, /^\d+(\.\d+)?\s*[kKmM]?\s*tok$/i, /^耗时\s*[\d.]+\s*ms$/i, /^\d+\s*步$/, /^自愈\s*\d+\s*次$/, /^可撤销$/]

    function cleanMetaText(rawMeta) {
        const text = String(rawMeta ?? "").trim();
        if (text.length === 0)
            return "";
        const kept = [];
        for (const part of text.split("·")) {
            const segment = part.trim();
            if (segment.length === 0)
                continue;
            if (win.hiddenMetaPatterns.some(re => re.test(segment)))
                continue;
            kept.push(segment);
        }
        return kept.join(" · ");
    }

    function hideToTray() {
        tesk.clearCanvasPreview();
        win.hiddenToTray = true;
        if (spotlight.visible)
            spotlight.hide();
        win.hide();
    }

    function rechargeLevelIndex(lvl) {
        if (lvl >= 6)
            return 6;
        return [1, 2, 3, 4, 5].indexOf(lvl) >= 0 ? lvl : 0;
    }
    function rechargeLevelBg(lvl) {
        return ["#F1F5F9", "#E0F2FE", "#D1FAE5", "#FEF3C7", "#EDE9FE", "#FEE2E2", "#18181B"][rechargeLevelIndex(lvl)];
    }
    function rechargeLevelBorder(lvl) {
        return ["#CBD5E1", "#7DD3FC", "#6EE7B7", "#FCD34D", "#C4B5FD", "#FCA5A5", "#F59E0B"][rechargeLevelIndex(lvl)];
    }
    function rechargeLevelText(lvl) {
        return ["#64748B", "#0369A1", "#047857", "#B45309", "#6D28D9", "#B91C1C", "#FBBF24"][rechargeLevelIndex(lvl)];
    }
    function rechargeLevelBar(lvl) {
        return ["#94A3B8", "#0284C7", "#059669", "#D97706", "#7C3AED", "#DC2626", "#F59E0B"][rechargeLevelIndex(lvl)];
    }

    // Dialogs and the spotlight bar are declared here; the views in other files open them
    // through these.
    function openSpotlightBar() {
        spotlight.openBar();
    }
    function openAdapterSetup(reason) {
        adapterSetupDialog.openWithReason(reason);
    }
    function openAppUpdate() {
        appUpdatePopup.open();
    }
    function openLogin() {
        wechatLoginPopup.open();
    }
    function openClearChatConfirm() {
        clearChatConfirmPopup.open();
    }
    function openThreadSwitcher() {
        threadSwitcherPopup.open();
    }
    function openExecLog() {
        execLogPopup.open();
    }
    function openRevisions() {
        revisionsPopup.open();
    }
    function openQuickChipsSettings() {
        quickChipsSettingsPopup.openWithCurrent();
    }

    onClosing: function (close) {
        if (!win.allowQuit) {
            close.accepted = false;
            win.hideToTray();
        }
    }

    onCurrentTabChanged: {
        if (win.currentTab !== 0)
            tesk.clearCanvasPreview();
        if (win.currentTab === 1)
            imageGen.refreshCanvasContext();
    }

    // The capsules bound to these run from the window; off while the home page records a new
    // spotlight shortcut, so the keys being recorded run nothing.
    Shortcut {
        sequence: "Ctrl+Shift+1"
        enabled: !win.recordingSpotlightShortcut
        onActivated: tesk.triggerShelfShortcut("Ctrl+Shift+1")
    }
    Shortcut {
        sequence: "Ctrl+Shift+2"
        enabled: !win.recordingSpotlightShortcut
        onActivated: tesk.triggerShelfShortcut("Ctrl+Shift+2")
    }
    Shortcut {
        sequence: "Ctrl+Shift+3"
        enabled: !win.recordingSpotlightShortcut
        onActivated: tesk.triggerShelfShortcut("Ctrl+Shift+3")
    }
    Shortcut {
        sequence: "Ctrl+Shift+4"
        enabled: !win.recordingSpotlightShortcut
        onActivated: tesk.triggerShelfShortcut("Ctrl+Shift+4")
    }
    Shortcut {
        sequence: "Ctrl+Shift+5"
        enabled: !win.recordingSpotlightShortcut
        onActivated: tesk.triggerShelfShortcut("Ctrl+Shift+5")
    }
    Shortcut {
        sequence: "Ctrl+Shift+6"
        enabled: !win.recordingSpotlightShortcut
        onActivated: tesk.triggerShelfShortcut("Ctrl+Shift+6")
    }

    Connections {
        target: windowTracker

        function onSpotlightHotkeyPressed() {
            if (spotlight.visible)
                spotlight.hide();
            else
                spotlight.openBar();
        }
        function onHostStateChanged() {
            if (win.hiddenToTray || !windowTracker.autoHideEnabled || !windowTracker.hostDetected)
                return;
            win.visible = windowTracker.hostActive;
        }
    }

    Connections {
        target: tesk

        function onActionExecuted() {
            windowTracker.returnFocusToHost();
        }
        function onRequestSwitchToChatTab() {
            win.currentTab = 0;
        }
        function onRequestFocusChatWindow() {
            win.hiddenToTray = false;
            win.currentTab = 0;
            win.show();
            win.raise();
            win.requestActivate();
        }
        function onRequestOpenLoginModal() {
            wechatLoginPopup.open();
            tesk.startWechatLogin();
        }
        function onAccountChanged() {
            if (tesk.loggedIn && wechatLoginPopup.opened)
                wechatLoginPopup.close();
        }
        function onRequestOpenOnboarding() {
            if (adapterSetupDialog.opened)
                adapterSetupDialog.close();
            onboardingDialog.openGuide();
        }
        function onRequestOpenAdapterSetupDialog(reason) {
            if (onboardingDialog.opened || appUpdatePopup.opened)
                return;
            adapterSetupDialog.openWithReason(reason);
        }
        function onRequestPrefillChatPrompt(promptText) {
            win.currentTab = 0;
            chatTabRoot.prefillPrompt(promptText);
        }
    }

    Connections {
        target: spotlight

        function onSubmitted(text) {
            tesk.sendPrompt(text);
        }
    }

    Rectangle {
        id: shell
        objectName: "shell"
        anchors.fill: parent
        radius: Theme.radiusWindow
        color: Theme.bgCanvas
        border.width: 1
        border.color: Theme.borderWindow
        clip: true

        ColumnLayout {
            anchors.fill: parent
            // Inside the border, so the rounded outline stays visible over the content.
            anchors.margins: 1
            spacing: 0

            WindowHeader {
                id: windowHeader
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                window: win
            }

            TopNavBar {
                id: topNavBar
                objectName: "topNavBar"
                Layout.fillWidth: true
                Layout.preferredHeight: 38
                window: win
            }

            DisconnectedBanner {
                id: disconnectedBanner
                objectName: "disconnectedBanner"
                Layout.fillWidth: true
                visible: win.currentTab !== 3 && !tesk.connected
                window: win
            }

            UpdateBanner {
                id: updateBanner
                objectName: "updateBanner"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                window: win
            }

            StackLayout {
                id: tabStack
                objectName: "tabStack"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: win.currentTab

                ChatTab {
                    id: chatTabRoot
                    objectName: "chatTabRoot"
                    window: win
                }
                ImageGenTab {
                    id: imageGenTab
                    objectName: "imageGenTab"
                }
                OfflineShelfView {
                    id: offlineShelfView
                    objectName: "offlineShelfView"
                }
                HomePage {
                    id: homePage
                    objectName: "homePage"
                    window: win
                }
            }
        }
    }

    GlobalToast {
        id: globalToastBar
        objectName: "globalToastBar"
        parent: Overlay.overlay
        z: 999999
        x: 12
        width: parent ? parent.width - 24 : 0
        y: Math.round(topNavBar.y + topNavBar.height + (disconnectedBanner.visible ? disconnectedBanner.height : 0)) + 6
    }

    ClearChatConfirmPopup {
        id: clearChatConfirmPopup
        objectName: "clearChatConfirmPopup"
        chatTab: chatTabRoot
    }

    ThreadSwitcherPopup {
        id: threadSwitcherPopup
        objectName: "threadSwitcherPopup"
        window: win
        chatTab: chatTabRoot
        clearChatPopup: clearChatConfirmPopup
    }

    RevisionsPopup {
        id: revisionsPopup
        objectName: "revisionsPopup"
        window: win
        chatTab: chatTabRoot
    }

    WechatLoginPopup {
        id: wechatLoginPopup
        objectName: "wechatLoginPopup"
    }

    ExecLogPopup {
        id: execLogPopup
        objectName: "execLogPopup"
        window: win
        chatTab: chatTabRoot
    }

    QuickChipsSettingsPopup {
        id: quickChipsSettingsPopup
        objectName: "quickChipsSettingsPopup"
        window: win
    }

    UsageStatsPopup {
        id: usageStatsPopup
        objectName: "usageStatsPopup"
    }

    OnboardingDialog {
        id: onboardingDialog
        objectName: "onboardingDialog"
        hostWindow: win
    }

    AdapterSetupDialog {
        id: adapterSetupDialog
        objectName: "adapterSetupDialog"
        hostWindow: win
    }

    Connections {
        target: appUpdater

        function onUpdateFound(latestVersion, mandatory) {
            win.appUpdateBannerDismissed = false;
            if (mandatory)
                appUpdatePopup.open();
        }
    }

    AppUpdatePopup {
        id: appUpdatePopup
        objectName: "appUpdatePopup"
    }

    SpotlightOverlay {
        id: spotlight
        objectName: "spotlight"
    }
}
