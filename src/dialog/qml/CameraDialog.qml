import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Dialog.State
import Tarvo.Theme

// The add/edit camera dialog's card: header with title and close button,
// then a body that scrolls when taller than the card allows: the network
// search (add mode only), the connection form, the advanced section, the
// status line and the buttons. Everything it shows comes from `dialog`.
Rectangle {
    id: card
    required property AddCamera dialog
    readonly property bool batch: dialog.selectedCount > 1

    objectName: "dialog"
    width: 620
    height: Math.min(760, header.height + body.contentHeight)
    radius: 0.75 * Theme.rem
    color: Theme.panel
    border.width: 1
    border.color: Theme.line

    Shadow { radius: card.radius }

    Item {
        id: header
        x: 1
        y: 1
        width: card.width - 2
        height: headerRow.implicitHeight + 1.5 * Theme.rem

        RowLayout {
            id: headerRow
            anchors.fill: parent
            anchors.leftMargin: Theme.rem
            anchors.rightMargin: Theme.rem
            anchors.topMargin: 0.75 * Theme.rem
            anchors.bottomMargin: 0.75 * Theme.rem
            TText {
                Layout.fillWidth: true
                text: card.dialog.editing ? "Editar câmera" : "Adicionar câmera"
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem
                font.weight: Font.DemiBold
            }
            TButton {
                objectName: "close"
                variant: "ghost"
                size: "small"
                iconName: "x"
                onClicked: card.dialog.close()
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.line
        }
    }

    Flickable {
        id: body
        objectName: "dialog-body"
        x: 1
        y: header.y + header.height
        width: card.width - 2
        height: card.height - y - 1
        clip: true
        contentWidth: width
        contentHeight: content.height + 2 * Theme.rem
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            x: Theme.rem
            y: Theme.rem
            width: body.width - 2 * Theme.rem
            spacing: 1.25 * Theme.rem

            // Network search: add mode only.
            Column {
                visible: !card.dialog.editing
                width: parent.width
                spacing: 0.25 * Theme.rem

                RowLayout {
                    width: parent.width
                    Caption { Layout.fillWidth: true; text: "BUSCA NA REDE" }
                    TButton {
                        objectName: "rescan"
                        variant: "ghost"
                        size: "xsmall"
                        iconName: "refresh-cw"
                        text: card.dialog.scanning ? "Buscando…" : "Buscar de novo"
                        loading: card.dialog.scanning
                        onClicked: card.dialog.rescan()
                    }
                }

                Rectangle {
                    objectName: "found"
                    width: parent.width
                    height: Math.min(240, (list.count === 0 ? empty.implicitHeight : list.contentHeight)
                                          + 0.5 * Theme.rem)
                    radius: 0.5 * Theme.rem
                    color: Theme.well

                    TText {
                        id: empty
                        objectName: "found-empty"
                        visible: list.count === 0
                        x: 0.25 * Theme.rem
                        y: 0.25 * Theme.rem
                        width: parent.width - 0.5 * Theme.rem
                        padding: 0.75 * Theme.rem
                        wrapMode: Text.Wrap
                        text: card.dialog.scanning ? "Procurando câmeras ONVIF e Intelbras…"
                                                   : "Nenhum dispositivo encontrado. Informe o IP abaixo."
                        color: Theme.muted
                        font.family: Theme.fontFamily
                        font.pixelSize: 0.875 * Theme.rem
                    }
                    // Builds only the rows in view.
                    ListView {
                        id: list
                        objectName: "found-list"
                        anchors.fill: parent
                        anchors.margins: 0.25 * Theme.rem
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        model: card.dialog.rows
                        delegate: ScanRow {
                            width: list.width
                            enabled: !card.dialog.busy
                            onClicked: card.dialog.select(ip)
                        }
                    }
                }
            }

            // Connection.
            Column {
                width: parent.width
                spacing: 0.75 * Theme.rem

                Caption { text: "CONEXÃO" }

                TText {
                    objectName: "batch-text"
                    visible: card.batch
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: card.dialog.selectedCount
                          + " câmeras selecionadas · mesmo usuário e senha para todas. Nomes vêm da própria câmera."
                    color: Theme.muted
                    font.family: Theme.fontFamily
                    font.pixelSize: 0.875 * Theme.rem
                }
                RowLayout {
                    visible: !card.batch
                    width: parent.width
                    spacing: 0.75 * Theme.rem
                    Field { label: "Nome"; input: card.dialog.name; inputId: "in-name" }
                    Field { label: "IP / host"; input: card.dialog.host; inputId: "in-host" }
                }
                RowLayout {
                    width: parent.width
                    spacing: 0.75 * Theme.rem
                    Field { label: "Usuário"; input: card.dialog.user; inputId: "in-user" }
                    Field { label: "Senha"; input: card.dialog.password; inputId: "in-password" }
                    Field {
                        visible: !card.batch
                        Layout.fillWidth: false
                        Layout.preferredWidth: 80
                        label: "Canal"
                        input: card.dialog.channel
                        inputId: "in-channel"
                    }
                }

                Item {
                    objectName: "adv"
                    width: advRow.width
                    height: advRow.height
                    Row {
                        id: advRow
                        spacing: 0.25 * Theme.rem
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: card.dialog.advanced ? "chevron-down" : "chevron-right"
                            size: 0.75 * Theme.rem
                            color: Theme.muted
                        }
                        TText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Avançado"
                            color: Theme.muted
                            font.family: Theme.fontFamily
                            font.pixelSize: 0.75 * Theme.rem
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: card.dialog.toggle_advanced()
                    }
                }

                RowLayout {
                    visible: card.dialog.advanced
                    width: parent.width
                    spacing: 0.75 * Theme.rem
                    Field { label: "Porta RTSP"; input: card.dialog.rtspPort; inputId: "in-rtsp-port" }
                    Field { label: "Porta HTTP"; input: card.dialog.httpPort; inputId: "in-http-port" }
                }
                RowLayout {
                    visible: card.dialog.advanced
                    width: parent.width
                    Field { label: "URL RTSP personalizada"; input: card.dialog.customUrl; inputId: "in-custom-url" }
                }

                StatusLine {
                    visible: card.dialog.statusShown
                    width: parent.width
                    ok: card.dialog.statusOk
                    text: card.dialog.statusText
                }
            }

            // Buttons, at the right.
            Item {
                width: parent.width
                height: buttons.implicitHeight + 0.5 * Theme.rem
                RowLayout {
                    id: buttons
                    y: 0.5 * Theme.rem
                    width: parent.width
                    spacing: 0.5 * Theme.rem
                    Item { Layout.fillWidth: true; Layout.preferredHeight: 1 }
                    TButton {
                        objectName: "import"
                        visible: card.dialog.importVisible
                        size: "small"
                        iconName: "hard-drive"
                        text: "Importar canais do NVR"
                        enabled: !card.dialog.busy
                        onClicked: card.dialog.import_channels()
                    }
                    TButton {
                        objectName: "test"
                        size: "small"
                        text: "Testar"
                        enabled: !card.dialog.busy
                        loading: card.dialog.busy
                        onClicked: card.dialog.test()
                    }
                    TButton {
                        objectName: "save"
                        variant: "primary"
                        size: "small"
                        text: card.batch ? "Adicionar " + card.dialog.selectedCount : "Salvar"
                        enabled: !card.dialog.busy
                        onClicked: card.dialog.save()
                    }
                }
            }
        }
    }
}
