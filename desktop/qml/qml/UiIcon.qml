import QtQuick
import "IconPaths.js" as IconPaths

// A stroked line icon: a name from the module's one icon table, or path data the caller gives
// (a capsule's own drawn icon). Drawn on a 24 × 24 grid scaled to the item, stroke included, so
// one set of paths serves every size; an unknown name draws nothing but keeps its box. The
// engine's "teskicon" provider draws it once per path, device size, colours and stroke as a
// raster that every icon showing the same shares: a shape per icon cost far more to make and
// to draw in a window of hundreds. The icon is that image itself, one item: an item around it
// doubled what each of those hundreds cost to make.
Image {
    id: icon

    property string name: ""
    property string customPath: ""
    property real size: 16
    property color color: Theme.textSecondary
    property color fillColor: "transparent"
    property real strokeWidth: 1.75

    readonly property string pathData: icon.customPath.length > 0 ? icon.customPath : IconPaths.pathOf(icon.name)

    // The image's own implicit size is what the provider drew, the icon's size: a blank path
    // too draws a transparent raster of that size, so the icon keeps its box in a layout.
    width: size
    height: size

    // Built from the size rather than the box, which settles in steps as the icon is made and
    // would build it again each time.
    source: IconSource.url(icon.pathData, icon.color, icon.fillColor, icon.strokeWidth, icon.size)
    // In item pixels: the image asks the provider for the window's device pixels.
    sourceSize: Qt.size(Math.ceil(icon.width), Math.ceil(icon.height))
    fillMode: Image.Stretch
    smooth: true
    cache: true
}
