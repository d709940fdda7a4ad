import QtQuick
import QtQuick.Layouts
import Tarvo.Root

// A page whose content is not part of the program yet: its header and an
// empty area.
ColumnLayout {
    id: page
    required property RootView tarvo
    property string title
    default property alias actions: header.actions
    spacing: 0

    PageHeader {
        id: header
        Layout.fillWidth: true
        tarvo: page.tarvo
        title: page.title
    }
    Item {
        objectName: "page-body"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0
    }
}
