// The chat tab: the shown thread (a free chat or a capsule's development thread) from top to
// bottom: thread strip, onboarding mission, the conversation (or its empty state), quick
// chips, the live agent banner and the composer. It also holds what the chat's views share:
// the conversation split into feed and execution records, and the composer's prompt recall.
import QtQuick
import QtQuick.Layouts
import "PromptRecall.js" as PromptRecall

ColumnLayout {
    id: chatTabRoot

    required property var window

    readonly property bool inCapsuleThread: AppContext.tesk.activeThreadCapsuleId.length > 0
    readonly property string activeCapName: {
        if (!chatTabRoot.inCapsuleThread)
            return "";
        const cap = AppContext.tesk.activeThreadCapsule;
        for (const name of [cap.displayName, cap.name]) {
            if (name && String(name).length > 0)
                return String(name);
        }
        return "自定义胶囊";
    }
    readonly property int activeCapRev: chatTabRoot.inCapsuleThread ? (Number(AppContext.tesk.activeThreadCapsule.revision) || 1) : 1

    // The feed's rows, held by the controller: each keeps the message's index in tesk.messages
    // (execution records counted), the index every per-message operation of the controller
    // takes. A message becomes a QML value only when its row is made, so a long thread is never
    // copied here as a whole.
    readonly property var chatMessages: AppContext.tesk.feedModel
    readonly property int chatMessageCount: chatTabRoot.chatMessages.count
    // The execution records themselves (newest first, `chatMessages.records`) are read only by
    // their dialog, while it is open.
    readonly property int execRecordCount: chatTabRoot.chatMessages.recordCount

    // The composer's recall of earlier prompts (see ChatComposer and PromptRecall.js).
    property var promptHistory: []
    property int promptHistoryIdx: -1
    property bool promptProgrammaticSet: false

    function cleanPromptForHistory(raw) {
        return PromptRecall.cleanPromptForHistory(raw);
    }
    function getPromptHistoryList() {
        return PromptRecall.historyList(chatTabRoot.chatMessages.userPrompts(), chatTabRoot.promptHistory);
    }
    // A recorded send also ends any walk through the recall, a repeat of the newest included.
    function recordSentPrompt(raw) {
        const next = PromptRecall.recorded(chatTabRoot.promptHistory, raw);
        if (next === null)
            return;
        chatTabRoot.promptHistory = next;
        chatTabRoot.promptHistoryIdx = -1;
    }

    // The composer's text area, for the views that put text or the focus into it.
    readonly property var promptEdit: composer.promptEdit

    function startNewChat() {
        AppContext.tesk.createNewFreeChat();
        chatTabRoot.promptHistory = [];
        chatTabRoot.promptHistoryIdx = -1;
        chatTabRoot.promptEdit.forceActiveFocus();
    }

    // A prompt put into the composer for the designer to send (nothing is sent).
    function prefillPrompt(text) {
        const edit = chatTabRoot.promptEdit;
        edit.text = text;
        edit.cursorPosition = edit.length;
        edit.forceActiveFocus();
    }

    spacing: 0

    Connections {
        target: AppContext.tesk

        function onActiveThreadChanged() {
            chatTabRoot.promptHistoryIdx = -1;
        }
    }

    ThreadStrip {
        id: threadStrip
        objectName: "threadStrip"
        Layout.fillWidth: true
        Layout.preferredHeight: 36
        chatTab: chatTabRoot
    }

    OnboardingMissionBanner {
        id: missionBanner
        objectName: "missionBanner"
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        // A first command that started no run yet (refused while logged out, say) has nothing
        // to show as done: the banner waits for the run.
        visible: AppContext.tesk.onboardingActiveMission.length > 0 && !AppContext.tesk.onboardingMissionAwaitsRun && !chatTabRoot.inCapsuleThread
    }

    // The conversation: the empty state or the feed, never both.
    Item {
        id: chatArea
        objectName: "chatArea"
        Layout.fillWidth: true
        Layout.fillHeight: true

        // A backdrop of the window's own colour under the empty state, over the conversation's
        // area and the chips' place, going with the hero. A thread opening takes the hero's
        // items away all at once and puts rows and chips where they were; the software scene
        // graph adds the box of every item gone and every item new to what it repaints, and
        // keeps that region box by box, each later item tested against all of them. The
        // backdrop's box, gone first, holds them all: the repaint is one rectangle.
        Rectangle {
            visible: chatHero.visible
            anchors.fill: parent
            anchors.bottomMargin: -chipsPlace.height
            color: Theme.bgCanvas
        }
        ChatHero {
            id: chatHero
            objectName: "chatHero"
            visible: chatTabRoot.chatMessageCount === 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            // Centred over the place the hidden chips keep as well, as if they took none.
            anchors.verticalCenterOffset: chipsPlace.height / 2
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            chatTab: chatTabRoot
        }

        // Never hidden: with no rows it is no higher than nothing (see MessageFeed), over no part
        // of the hero. Shown and hidden with the thread, it walked every row it had just made
        // once more to show them.
        MessageFeed {
            id: chatList
            objectName: "chatList"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            areaHeight: parent.height
            chatTab: chatTabRoot
        }
    }

    // The chips' place is kept in an empty conversation too, where they are hidden: a thread
    // opening makes its rows before the feed's count reaches the chips, and chips appearing then
    // shrank the feed under the rows just laid out, which laid them out again.
    Item {
        id: chipsPlace
        Layout.fillWidth: true
        Layout.preferredHeight: quickChipsRow.implicitHeight

        QuickChipsRow {
            id: quickChipsRow
            objectName: "quickChipsRow"
            width: parent.width
            height: parent.height
            chatTab: chatTabRoot
        }
    }

    LiveLoopBanner {
        id: liveLoopBanner
        objectName: "liveLoopBanner"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 2
        Layout.bottomMargin: 6
        Layout.preferredHeight: implicitHeight
    }

    ChatComposer {
        id: composer
        objectName: "composer"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 2
        Layout.bottomMargin: 12
        chatTab: chatTabRoot
    }
}
