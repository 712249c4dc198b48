// A small picture of a reference: cropped to fill, loaded without holding up the frame.
import QtQuick

Rectangle {
    id: thumb

    property string source: ""

    radius: 6
    color: Theme.bgSubtle
    border.width: 1
    border.color: Theme.borderDefault
    clip: true

    Image {
        anchors.fill: parent
        anchors.margins: 1
        source: thumb.source
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize.width: 2 * thumb.width
        sourceSize.height: 2 * thumb.height
    }
}
