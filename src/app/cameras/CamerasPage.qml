pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Root

// The camera list: header with "Adicionar", then the cards of the cameras,
// those in sight playing their cameras' sub streams, or the empty state
// without cameras.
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

        CameraGrid {
            anchors.fill: parent
            visible: page.tarvo.cameras.count > 0
            tarvo: page.tarvo
        }
    }
}
