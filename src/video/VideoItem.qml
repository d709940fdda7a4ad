import QtQuick
import Tarvo.Theme
import Tarvo.Video

// A video view on screen: the picture, the status overlay while the stream
// is not playing, and the zoom badge while zoomed. The view (C++) holds the
// state; this item only shows it and passes input on.
Item {
    id: root
    objectName: "video"
    property VideoView view
    // 1 rem in logical pixels: the UI's base font size.
    readonly property real rem: 16

    // Clicks on a zoomed picture, which takes the presses to pan; on an
    // unzoomed one the items below see the clicks themselves.
    signal clicked()
    signal doubleClicked()

    clip: true

    Rectangle {
        anchors.fill: parent
        color: "#0D0D0E"
    }

    VideoSurface {
        id: surface
        objectName: "video-surface"
        anchors.fill: parent
        view: root.view
        onClicked: root.clicked()
        onDouble_clicked: root.doubleClicked()
    }

    Rectangle {
        id: overlay
        objectName: "video-overlay"
        anchors.fill: parent
        visible: !root.view || root.view.overlayShown
        color: Qt.rgba(0x0D / 255, 0x0D / 255, 0x0E / 255, root.view ? root.view.overlayOpacity : 1.0)

        Column {
            anchors.centerIn: parent
            width: parent.width
            spacing: 0.5 * root.rem

            Icon {
                objectName: "video-overlay-icon"
                anchors.horizontalCenter: parent.horizontalCenter
                name: root.view ? root.view.overlayIcon : "video-off"
                size: 1.25 * root.rem
                color: "#8E8E93"
            }

            TText {
                objectName: "video-overlay-text"
                width: parent.width
                leftPadding: root.rem
                rightPadding: root.rem
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.view ? root.view.overlayText : "Câmera removida"
                color: "#8E8E93"
                font.pixelSize: 0.75 * root.rem
            }
        }
    }

    Rectangle {
        id: badge
        objectName: "zoom-badge"
        visible: root.view !== null && root.view.zoomed
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 0.5 * root.rem
        anchors.rightMargin: 0.5 * root.rem
        width: badgeText.implicitWidth + root.rem
        height: badgeText.implicitHeight + 0.25 * root.rem
        radius: 0.375 * root.rem
        color: Qt.rgba(0, 0, 0, 0.6)

        TText {
            id: badgeText
            anchors.centerIn: parent
            text: root.view ? root.view.badgeText : ""
            color: "white"
            font.pixelSize: 0.75 * root.rem
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.view.reset()
        }
    }
}
