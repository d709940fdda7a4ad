pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// One camera: header with the way back, the name and address, the zoom
// buttons and the edit button; below it the camera's main stream, which the
// mouse and the wheel zoom and pan as well.
Item {
    id: page
    objectName: "page-camera"
    required property RootView tarvo
    readonly property var cam: tarvo.shownCamera
    readonly property bool found: cam.id !== undefined

    TText {
        objectName: "camera-not-found"
        visible: !page.found
        x: 1.5 * Theme.rem
        y: 1.5 * Theme.rem
        text: "Câmera não encontrada"
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem
    }

    ColumnLayout {
        visible: page.found
        anchors.fill: parent
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            tarvo: page.tarvo
            titleContent: RowLayout {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 0.5 * Theme.rem
                TButton {
                    objectName: "back"
                    variant: "ghost"
                    size: "small"
                    iconName: "chevron-left"
                    tooltip: "Voltar (Esc)"
                    onClicked: page.tarvo.go(RootView.Cameras)
                }
                TText {
                    objectName: "camera-name"
                    text: page.found ? page.cam.name : ""
                    elide: Text.ElideRight
                    Layout.maximumWidth: implicitWidth
                    Layout.fillWidth: true
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem
                    font.weight: Font.DemiBold
                }
                TText {
                    objectName: "camera-address"
                    text: page.found ? page.cam.host + " · canal " + page.cam.channel : ""
                    color: Theme.muted
                    font.family: Theme.fontFamily
                    font.pixelSize: 0.75 * Theme.rem
                    font.weight: Font.Normal
                }
                Item { Layout.fillWidth: true }
            }
            TButton {
                objectName: "zin"
                variant: "ghost"
                size: "small"
                iconName: "zoom-in"
                tooltip: "Aproximar"
                onClicked: if (video.view) video.view.zoom_by(1.5)
            }
            TButton {
                objectName: "zout"
                variant: "ghost"
                size: "small"
                iconName: "zoom-out"
                tooltip: "Afastar"
                // 2/3 as the view takes it, in single precision.
                onClicked: if (video.view) video.view.zoom_by(0.6666667)
            }
            TButton {
                objectName: "zreset"
                variant: "ghost"
                size: "small"
                iconName: "minimize-2"
                tooltip: "Tamanho original"
                onClicked: if (video.view) video.view.reset()
            }
            TButton {
                objectName: "cam-edit"
                clickFocus: true
                variant: "ghost"
                size: "small"
                iconName: "pencil"
                tooltip: "Editar câmera"
                onClicked: page.tarvo.open_dialog(page.tarvo.pageId)
            }
        }

        Item {
            objectName: "page-body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0

            Item {
                objectName: "camera-picture"
                anchors.fill: parent
                anchors.leftMargin: Theme.rem
                anchors.rightMargin: Theme.rem
                anchors.bottomMargin: Theme.rem
                clip: true

                LiveVideo {
                    id: video
                    anchors.fill: parent
                    tarvo: page.tarvo
                    place: RootView.CameraPage
                    placeId: page.tarvo.pageId
                    // Only while this page is the one shown: while the window
                    // switches pages the old page must not ask for a view.
                    active: page.found && page.tarvo.pageKind === RootView.Camera
                }
                RoundedFrame {
                    anchors.fill: parent
                    radius: 0.5 * Theme.rem
                    outside: Theme.windowBg
                }
            }
        }
    }
}
