import QtQuick
import QtQuick.Window
import Tarvo.Components
import Tarvo.Theme

// Every button variant and size, the input forms and a few icons, for the
// components tests and their screenshot.
Window {
    color: Theme.windowBg
    Column {
        x: 24; y: 24
        spacing: 16
        Row {
            spacing: 12
            TButton { objectName: "b-primary"; variant: "primary"; size: "small"; iconName: "plus"; text: "Adicionar"; onClicked: clicks.n += 1 }
            TButton { objectName: "b-default"; size: "small"; text: "Editar" }
            TButton { objectName: "b-ghost"; variant: "ghost"; size: "small"; iconName: "panel-left"; tooltip: "Mostrar/ocultar barra lateral" }
            TButton { objectName: "b-danger"; variant: "danger"; size: "xsmall"; iconName: "x" }
            TButton { objectName: "b-medium"; variant: "primary"; text: "Adicionar câmera" }
            TButton { objectName: "b-disabled"; variant: "primary"; size: "small"; text: "Importar"; enabled: false; onClicked: clicks.n += 100 }
            TButton { objectName: "b-loading"; size: "small"; iconName: "refresh-cw"; text: "Buscando…"; loading: true; onClicked: clicks.n += 1000 }
        }
        Row {
            spacing: 12
            TInput { objectName: "i-plain"; placeholderText: "Nome da câmera" }
            TInput { objectName: "i-masked"; placeholderText: "Senha"; masked: true }
        }
        Row {
            spacing: 12
            Icon { objectName: "icon-cctv"; name: "cctv"; size: 32; color: Theme.accent }
            Icon { name: "bell"; size: 32; color: Theme.failure }
            Icon { name: "star"; size: 32; color: Theme.star }
            Icon { name: "video-off"; size: 32; color: Theme.muted }
        }
        SectionLabel { objectName: "section"; width: 600; text: "FAVORITOS" }
        Item {
            width: 600
            height: 160
            EmptyState {
                iconName: "layout-dashboard"
                title: "Nenhum dashboard"
                text: "Crie um dashboard para ver várias câmeras juntas."
                TButton { variant: "primary"; text: "Novo dashboard" }
            }
        }
        TText { id: clicks; objectName: "clicks"; property int n: 0; text: "cliques " + n; color: Theme.text }
    }
}
