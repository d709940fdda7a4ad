import QtQuick
import Tarvo

// One dashboard: its name in the header. The wall of tiles comes later.
Item {
    id: page
    objectName: "page-dashboard"
    required property RootView tarvo
    readonly property var dash: tarvo.dashboard(tarvo.pageId)
    readonly property bool found: dash.id !== undefined

    Text {
        objectName: "dashboard-not-found"
        visible: !page.found
        x: 1.5 * Theme.rem
        y: 1.5 * Theme.rem
        text: "Dashboard não encontrado"
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem
    }

    PlaceholderPage {
        visible: page.found
        anchors.fill: parent
        tarvo: page.tarvo
        title: page.found ? page.dash.name : ""
    }
}
