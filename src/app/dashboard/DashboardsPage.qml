pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Root
import Tarvo.Theme

// The dashboards list: header with "new-dash", then either the empty state or
// the cards, favourites gathered under "FAVORITOS" and every dashboard under
// "TODOS". The list scrolls as one; each section makes only the cards in
// sight.
ColumnLayout {
    id: page
    objectName: "page-dashboards"
    required property RootView tarvo
    spacing: 0

    PageHeader {
        Layout.fillWidth: true
        tarvo: page.tarvo
        title: "Dashboards"
        TButton {
            objectName: "new-dash"
            variant: "primary"
            size: "small"
            iconName: "plus"
            text: "Novo dashboard"
            onClicked: page.tarvo.new_dashboard()
        }
    }

    Item {
        objectName: "page-body"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0

        Mounted {
            active: page.tarvo.dashboards.count === 0
            EmptyState {
                iconName: "layout-dashboard"
                title: "Nenhum dashboard"
                text: "Monte uma parede de câmeras do seu jeito."
                TButton {
                    objectName: "new-empty"
                    variant: "primary"
                    text: "Criar dashboard"
                    onClicked: page.tarvo.new_dashboard()
                }
            }
        }

        Mounted {
            active: page.tarvo.dashboards.count > 0
            Flickable {
                anchors.fill: parent
                id: flick
                objectName: "dash-list"
                clip: true
                contentWidth: width
                contentHeight: list.height + 1.5 * Theme.rem
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { objectName: "dash-scroll" }
                WheelSteps { flickable: flick }
                FocusInView { flickable: flick; margin: 1.25 * Theme.rem }

                Column {
                    id: list
                    x: 1.5 * Theme.rem
                    width: flick.width - 3 * Theme.rem
                    spacing: 1.25 * Theme.rem

                    SectionLabel {
                        id: favoritesLabel
                        objectName: "section-favorites"
                        visible: page.tarvo.favoriteDashboards.count > 0
                        width: list.width
                        text: "FAVORITOS"
                    }
                    CardGrid {
                        objectName: "favorites"
                        visible: page.tarvo.favoriteDashboards.count > 0
                        width: list.width
                        tarvo: page.tarvo
                        cards: page.tarvo.favoriteDashboards
                        view: flick
                        contentTop: list.y + y
                        heading: favoritesLabel.height + list.spacing
                    }
                    SectionLabel {
                        id: allLabel
                        objectName: "section-all"
                        width: list.width
                        text: "TODOS"
                    }
                    CardGrid {
                        objectName: "all"
                        width: list.width
                        tarvo: page.tarvo
                        cards: page.tarvo.dashboards
                        view: flick
                        contentTop: list.y + y
                        heading: allLabel.height + list.spacing
                        trailing: flick.contentHeight - list.height
                    }
                }
            }
        }
    }
}
