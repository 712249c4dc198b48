// The update dialog; online updates are not open in this build.

NotYetOpenDialog {
    iconName: "download"
    title: "客户端更新"
    detail: "在线更新尚未开放，请前往官网下载新版本。"
}
