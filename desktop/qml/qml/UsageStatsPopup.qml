// The usage statistics dialog; not open in this build.
import QtQuick

NotYetOpenDialog {
    property int rangeDays: 14

    iconName: "history"
    title: "用量统计"
    detail: "用量统计尚未开放。"
}
