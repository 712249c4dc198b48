// The picture a prompt was sent with, at the top of its bubble (see MessageDelegate); made only
// for a prompt that carries one.
import QtQuick

Image {
    width: 168
    height: 100
    fillMode: Image.PreserveAspectFit
    horizontalAlignment: Image.AlignLeft
    asynchronous: true
}
