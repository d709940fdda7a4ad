pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// The camera list: header with "Adicionar", then one card per camera, each
// playing its camera's sub stream, or the empty state without cameras.
ColumnLayout {
    id: page
    objectName: "page-cameras"
    required property RootView tarvo
    spacing: 0

    PageHeader {
        Layout.fillWidth: true
        tarvo: page.tarvo
        title: "Câmeras"
        TButton {
            objectName: "add-cam"
            clickFocus: true
            variant: "primary"
            size: "small"
            iconName: "plus"
            text: "Adicionar"
            onClicked: page.tarvo.open_dialog("")
        }
    }

    Item {
        objectName: "page-body"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0

        EmptyState {
            visible: page.tarvo.cameras.count === 0
            iconName: "cctv"
            title: "Nenhuma câmera"
            text: "Busque câmeras na rede ou adicione pelo IP."
            TButton {
                objectName: "add-empty"
                clickFocus: true
                variant: "primary"
                text: "Adicionar câmera"
                onClicked: page.tarvo.open_dialog("")
            }
        }

        Flickable {
            objectName: "cams"
            visible: page.tarvo.cameras.count > 0
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: cards.height + 1.5 * Theme.rem
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds

            Flow {
                id: cards
                x: 1.5 * Theme.rem
                width: parent.width - 3 * Theme.rem
                spacing: 1.25 * Theme.rem

                // Every card is built, also when scrolled out of sight: each
                // plays its stream while the page is shown.
                Repeater {
                    model: page.tarvo.cameras
                    CameraCard { tarvo: page.tarvo }
                }
            }
        }
    }
}
