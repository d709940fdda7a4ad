import QtQuick

// A picture file that came from a device (a camera's thumbnail, an event's
// snapshot), drawn to cover the item: scaled with its aspect ratio kept,
// centred, the overflow cropped.
//
// The device chooses how large its picture is, so it is decoded at most
// `bound` device pixels wide and high, aspect ratio kept and never enlarged:
// a 5600 x 5600 picture costs what a small one does. The bound is twice the
// longest side of the largest box the picture is drawn in (`largestSide`)
// at the screen's pixel ratio, so every picture from 1:2 to 2:1 stays sharp
// in any box up to that size; a more extreme shape is drawn from fewer
// pixels than it covers. It is fixed rather than taken from the item's
// size, which changes during layout and would decode the picture again each
// time.
Item {
    id: picture
    property url source
    // The longest side of the largest box this picture is drawn in, in
    // logical pixels.
    property real largestSide
    readonly property alias status: image.status
    readonly property int bound: Math.ceil(2 * largestSide * (Screen.devicePixelRatio || 1))
    clip: true

    Image {
        id: image
        objectName: "picture-image"
        // Covers the item; implicit sizes are the decoded picture's.
        readonly property real cover: Math.max(picture.width / Math.max(implicitWidth, 1),
                                               picture.height / Math.max(implicitHeight, 1))
        anchors.centerIn: parent
        width: implicitWidth * cover
        height: implicitHeight * cover
        source: picture.source
        // Not PreserveAspectCrop: with both sides of sourceSize given it
        // decodes a picture large enough to cover them, enlarging a long
        // thin one without limit.
        sourceSize.width: picture.bound
        sourceSize.height: picture.bound
        asynchronous: true
        visible: status === Image.Ready
    }
}
