import QtQuick
import Tarvo.Root

// The button that shows or hides the sidebar, like the ToggleSidebar keys.
TButton {
    required property RootView tarvo
    variant: "ghost"
    size: "small"
    iconName: "panel-left"
    tooltip: "Mostrar/ocultar barra lateral (⌃⌘S)"
    onClicked: tarvo.toggle_sidebar()
}
