import QtQuick
import QtQuick.Controls.Basic
import Tarvo.Theme

// The application's button. variant: "default", "primary", "ghost" or
// "danger"; size: "medium" (the default), "small" or "xsmall". With only an
// icon the button is square. While `loading` it shows a spinning loader in
// place of its icon and ignores clicks. Give it the element id as objectName.
Button {
    id: control
    property string variant: "default"
    property string size: "medium"
    property string iconName: ""
    property string tooltip: ""
    property bool loading: false
    // A click gives it the focus too, as Tab does. For a button that opens
    // a dialog or popup: the focus goes back to it as that closes.
    property bool clickFocus: false
    property color foreground: variant === "primary" || variant === "danger" ? Theme.accentText : Theme.text

    readonly property real boxHeight: size === "xsmall" ? 20 : size === "small" ? 28 : 32
    readonly property real iconSize: size === "xsmall" ? 12 : 16
    readonly property bool iconOnly: text === ""
    readonly property string shownIcon: loading ? "loader-circle" : iconName

    implicitHeight: boxHeight
    implicitWidth: iconOnly ? boxHeight : contentItem.implicitWidth + leftPadding + rightPadding
    padding: 0
    leftPadding: iconOnly ? 0 : (size === "xsmall" ? 6 : size === "small" ? 10 : 14)
    rightPadding: leftPadding
    hoverEnabled: true
    // Tab passes over a loading button; one that has the focus as it
    // starts loading keeps it (Qt refuses to take it away).
    focusPolicy: loading && !activeFocus ? Qt.NoFocus : clickFocus ? Qt.StrongFocus : Qt.TabFocus
    opacity: enabled ? 1.0 : 0.5
    font.family: Theme.fontFamily
    font.pixelSize: size === "xsmall" ? 12 : 14
    font.weight: Font.Medium

    // No ids in here: they would keep the style from deferring it.
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        Row {
            anchors.centerIn: parent
            spacing: control.size === "xsmall" ? 4 : 6
            Icon {
                visible: control.shownIcon !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: control.shownIcon
                size: control.iconSize
                color: control.foreground
                RotationAnimator on rotation {
                    running: control.loading
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                }
            }
            TText {
                visible: !control.iconOnly
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.foreground
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        radius: Theme.radius
        border.width: control.variant === "default" ? 1 : 0
        border.color: control.visualFocus ? Theme.accent : Theme.line
        color: {
            const down = control.down && !control.loading
            const over = control.hovered && !control.loading && control.enabled
            switch (control.variant) {
            case "primary":
                return down ? Theme.accentPressed : over ? Theme.accentHover : Theme.accent
            case "danger":
                return down ? Theme.failurePressed : over ? Theme.failureHover : Theme.failure
            case "ghost":
                return down ? Theme.pressed : over ? Theme.hovered : "transparent"
            default:
                return down ? Theme.pressed : over ? Theme.hovered : Theme.panel
            }
        }
        Rectangle {
            // focus ring
            visible: control.visualFocus && control.variant !== "default"
            anchors.fill: parent
            anchors.margins: -2
            radius: parent.radius + 2
            color: "transparent"
            border.color: Theme.accent
            border.width: 1
        }
    }

    TToolTip {
        // A button being made or let go under the pointer may be hovered
        // while it is in no window, where a popup cannot open.
        visible: control.tooltip !== "" && control.hovered && control.Window.window !== null
        text: control.tooltip
    }

    // Swallows clicks while loading.
    MouseArea {
        anchors.fill: parent
        enabled: control.loading
        visible: control.loading
        hoverEnabled: false
    }
}
