import QtQuick

// An icon of the icon set by its SVG base name, drawn in `color`.
Image {
    id: icon
    property string name
    property color color: Theme.text
    property real size: 16

    width: size
    height: size
    sourceSize.width: Math.ceil(size * (Screen.devicePixelRatio || 1))
    sourceSize.height: Math.ceil(size * (Screen.devicePixelRatio || 1))
    smooth: true
    fillMode: Image.PreserveAspectFit
    source: name === "" ? "" : "image://icon/" + name + "?color=" + String(color).replace("#", "")
}
