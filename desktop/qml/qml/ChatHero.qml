// What an empty conversation shows: a title for the thread and four starting points.
// Placed by hand, not by layouts: a thread opening hides the hero, and a layout lays its items
// out again whenever their visibility changes, hidden or not.
import QtQuick

Item {
    id: hero

    required property var chatTab

    readonly property bool capsuleMode: hero.chatTab.inCapsuleThread
    readonly property var cards: hero.capsuleMode ? [
        {
            "icon": "sparkles",
            "title": "加一个可调参数",
            "prompt": "为当前脚本增加一个实用的 Alt 可调参数，并保留原有功能"
        },
        {
            "icon": "shield",
            "title": "增强边界容错",
            "prompt": "完善当前脚本的未选中提示与边界条件容错，输出更清晰的执行摘要"
        },
        {
            "icon": "palette",
            "title": "加专色与图层选项",
            "prompt": "增加目标图层名称和专色名称的可调参数，支持留空使用默认颜色"
        },
        {
            "icon": "chat",
            "title": "讲解当前代码",
            "prompt": "请用简洁中文解释这个胶囊目前的执行逻辑和参数含义"
        }
    ] : [
        {
            "icon": "offset",
            "title": "外扩 3mm 刀线",
            "prompt": "外扩 3mm 刀线"
        },
        {
            "icon": "palette",
            "title": "替换专色 185C",
            "prompt": "替换专色 185C"
        },
        {
            "icon": "scale",
            "title": "选中缩放 1.5 倍",
            "prompt": "缩放 1.5 倍"
        },
        {
            "icon": "capsule",
            "title": "统计文档路径",
            "prompt": "检查当前文档路径数量"
        }
    ]

    implicitHeight: starters.y + starters.height

    Rectangle {
        x: Math.round((hero.width - width) / 2)
        width: 42
        height: 42
        radius: 12
        color: Theme.bgSubtle

        UiIcon {
            anchors.centerIn: parent
            name: "sparkles"
            size: 20
            color: Theme.accent
        }
    }

    Text {
        id: heroTitle
        objectName: "heroTitle"
        textFormat: Text.PlainText
        x: Math.round((hero.width - width) / 2)
        y: 58
        width: Math.min(implicitWidth, hero.width)
        text: hero.capsuleMode ? "持续迭代「" + ((AppContext.tesk.activeThreadCapsule.displayName ?? "").length > 0 ? AppContext.tesk.activeThreadCapsule.displayName : "胶囊") + "」" : "需要处理什么？"
        font.pixelSize: 16
        font.bold: true
        font.family: Theme.fontSans
        color: Theme.textPrimary
        elide: Text.ElideRight
    }

    Text {
        id: heroSubtitle
        objectName: "heroSubtitle"
        visible: hero.capsuleMode
        y: heroTitle.y + heroTitle.height + 16
        width: hero.width
        text: "本对话仅属于此胶囊 · 试跑满意后再点「应用更新」"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 11
        font.family: Theme.fontSans
        color: Theme.textMuted
    }

    // Two columns of equal width, 8 px apart.
    Item {
        id: starters
        y: hero.capsuleMode ? heroSubtitle.y + heroSubtitle.height + 16 : heroTitle.y + heroTitle.height + 16
        width: hero.width
        height: 104

        Repeater {
            model: hero.cards

            StarterCard {
                required property var modelData
                required property int index

                objectName: "starterCard" + index
                x: index % 2 === 0 ? 0 : Math.round((parent.width + 8) / 2)
                y: index < 2 ? 0 : 56
                width: index % 2 === 0 ? Math.round((parent.width - 8) / 2) : parent.width - Math.round((parent.width + 8) / 2)
                iconName: modelData.icon
                title: modelData.title
                prompt: modelData.prompt
                onClicked: AppContext.tesk.sendPrompt(modelData.prompt)
            }
        }
    }
}
