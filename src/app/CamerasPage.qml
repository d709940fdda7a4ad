import QtQuick
import Tarvo
import QtQuick.Layouts

// The camera list: header with "Adicionar" and, without cameras, the empty
// state. The cards with live pictures come with the video view.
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
            visible: page.tarvo.cameras.length === 0
            iconName: "cctv"
            title: "Nenhuma câmera"
            text: "Busque câmeras na rede ou adicione pelo IP."
            TButton {
                objectName: "add-empty"
                variant: "primary"
                text: "Adicionar câmera"
                onClicked: page.tarvo.open_dialog("")
            }
        }
    }
}
