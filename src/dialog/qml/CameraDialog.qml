pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarvo.Components
import Tarvo.Dialog.State
import Tarvo.Theme

// The add/edit camera dialog's card: header with title and close button,
// then a body that scrolls when taller than the card allows: the network
// search (add mode only), the connection form, the advanced section and the
// status line; last the buttons, always in view. Everything it shows comes
// from `dialog`.
//
// The keyboard stays in the card: Tab and Shift+Tab go round its controls
// only, the scan list is one stop whose rows Up and Down walk, Enter in a
// text field is the save button's action and Enter on a button presses it.
// A control disabled while a job runs gets the focus back when the job
// ends. The status line is scrolled into view whenever it changes.
Rectangle {
    id: card
    required property AddCamera dialog
    // The tallest the card may be; the window it sits in may allow less.
    property real maxHeight: 760
    readonly property bool batch: dialog.selectedCount > 1
    // The status line changed and is kept in view until the body is
    // scrolled otherwise or the focus moves in it.
    property bool followStatus: false
    // The body is being scrolled by scrollTo.
    property bool scrolling: false

    objectName: "dialog"
    width: 620
    height: Math.min(maxHeight, 760, header.height + body.contentHeight + footer.height + 2)
    radius: 0.75 * Theme.rem
    color: Theme.panel
    border.width: 1
    border.color: Theme.line

    // The save button's action ("Salvar", "Adicionar N"), unless busy.
    function primary() {
        if (!card.dialog.busy) card.dialog.save()
    }

    function holds(outer, item) {
        for (let i = item; i; i = i.parent) {
            if (i === outer) return true
        }
        return false
    }

    // The Tab stop the item stands for: itself, or the list holding it.
    function stopOf(item) {
        for (let i = item; i && i !== card; i = i.parent) {
            if (i.activeFocusOnTab) return i
        }
        return item
    }

    // Moves the focus to the next (or previous) control of the card, round.
    function cycle(forward) {
        const from = stopOf(card.Window.activeFocusItem) || card
        let next = from
        for (let n = 0; n < 1000; ++n) {
            next = next.nextItemInFocusChain(forward)
            if (!next || next === from) return
            if (holds(card, next)) {
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return
            }
        }
    }

    // Scrolls the body so that `item`, a part of it, is in view.
    function scrollTo(item) {
        const top = item.mapToItem(content, 0, 0).y + content.y
        const bottom = top + item.height
        card.scrolling = true
        if (top < body.contentY)
            body.contentY = Math.max(0, top - 0.5 * Theme.rem)
        else if (bottom > body.contentY + body.height)
            body.contentY = Math.max(0, Math.min(body.contentHeight - body.height,
                                                 bottom + 0.5 * Theme.rem - body.height))
        card.scrolling = false
    }

    // Scrolls the body so that the control with the focus is in view.
    function reveal(item) {
        const stop = stopOf(item)
        if (!stop || !holds(content, stop)) return
        card.followStatus = false
        scrollTo(stop)
    }

    // Called as the status line changes and as the body's layout moves it.
    function showStatus() {
        if (card.followStatus && status.visible) scrollTo(status)
    }

    // The first field of the form shown: "Nome", or "Usuário" in batch.
    function firstField() {
        return card.batch ? userField : nameField
    }

    // After a job: the focus goes back to where it was, the way it came
    // there (a ring from the keyboard shows again), unless it moved on in
    // the card meanwhile; or else to the first field.
    function refocus() {
        const now = card.Window.activeFocusItem
        if (now && now !== lastFocus.item && card.holds(card, now)) return
        if (!lastFocus.restore([])) card.firstField().takeFocus()
    }

    TabKeys {
        onMoved: (forward) => card.cycle(forward)
    }
    // The control of the card that last had the keyboard focus, and how
    // it got it.
    FocusReturn { id: lastFocus }
    Connections {
        target: card.Window.window
        function onActiveFocusItemChanged() {
            const item = card.Window.activeFocusItem
            // The same control again keeps how it first got the focus: Qt
            // gives it back by itself, for no reason of the user's, to a
            // control enabled again.
            if (item && item !== lastFocus.item && card.holds(card, item)) lastFocus.remember(item)
            card.reveal(item)
        }
    }
    Connections {
        target: card.dialog
        function onBusyChanged() {
            if (!card.dialog.busy) refocusLater.start()
        }
        function onStatusTextChanged() {
            card.followStatus = card.dialog.statusShown
            card.showStatus()
        }
        function onStatusShownChanged() {
            card.followStatus = card.dialog.statusShown
            card.showStatus()
        }
    }
    // The keyboard moves into the dialog as it opens, once it is made.
    Component.onCompleted: focusLater.start()
    Timer {
        id: focusLater
        interval: 0
        onTriggered: nameField.takeFocus()
    }
    // Once the controls the job disabled are enabled again.
    Timer {
        id: refocusLater
        interval: 0
        onTriggered: card.refocus()
    }

    component DialogField: Field {
        onAccepted: card.primary()
    }

    // A button of the card: Enter and Return press it, as Space does.
    component DialogButton: TButton {
        id: button
        function enter(event: KeyEvent) {
            if (!event.isAutoRepeat && button.enabled && !button.loading) button.clicked()
        }
        Keys.onReturnPressed: (event) => button.enter(event)
        Keys.onEnterPressed: (event) => button.enter(event)
    }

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
            DialogButton {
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
        height: footer.y - y
        clip: true
        contentWidth: width
        contentHeight: content.height + 2 * Theme.rem
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        WheelSteps { flickable: body }
        onContentYChanged: if (!card.scrolling) card.followStatus = false
        onContentHeightChanged: card.showStatus()
        onHeightChanged: card.showStatus()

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
                    DialogButton {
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
                    // Builds only the rows in view; one Tab stop, Up and
                    // Down go from row to row.
                    ListView {
                        id: list
                        objectName: "found-list"
                        anchors.fill: parent
                        anchors.margins: 0.25 * Theme.rem
                        clip: true
                        activeFocusOnTab: count > 0
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        model: card.dialog.rows
                        delegate: ScanRow {
                            required property int index
                            width: list.width
                            enabled: !card.dialog.busy
                            focus: ListView.isCurrentItem
                            onClicked: {
                                list.currentIndex = index
                                card.dialog.select(ip)
                            }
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
                    DialogField { id: nameField; label: "Nome"; input: card.dialog.name; inputId: "in-name" }
                    DialogField { label: "IP / host"; input: card.dialog.host; inputId: "in-host" }
                }
                RowLayout {
                    width: parent.width
                    spacing: 0.75 * Theme.rem
                    DialogField { id: userField; label: "Usuário"; input: card.dialog.user; inputId: "in-user" }
                    DialogField { label: "Senha"; input: card.dialog.password; inputId: "in-password" }
                    DialogField {
                        visible: !card.batch
                        Layout.fillWidth: false
                        Layout.preferredWidth: 80
                        label: "Canal"
                        input: card.dialog.channel
                        inputId: "in-channel"
                    }
                }

                Item {
                    id: adv
                    objectName: "adv"
                    width: advRow.width
                    height: advRow.height
                    activeFocusOnTab: true
                    Keys.onSpacePressed: card.dialog.toggle_advanced()
                    Keys.onReturnPressed: card.dialog.toggle_advanced()
                    Keys.onEnterPressed: card.dialog.toggle_advanced()
                    Rectangle {
                        // focus ring
                        visible: adv.activeFocus
                        anchors.fill: parent
                        anchors.margins: -2
                        radius: Theme.radius
                        color: "transparent"
                        border.color: Theme.accent
                        border.width: 1
                    }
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
                    DialogField { label: "Porta RTSP"; input: card.dialog.rtspPort; inputId: "in-rtsp-port" }
                    DialogField { label: "Porta HTTP"; input: card.dialog.httpPort; inputId: "in-http-port" }
                }
                RowLayout {
                    visible: card.dialog.advanced
                    width: parent.width
                    DialogField {
                        label: "URL RTSP personalizada"
                        input: card.dialog.customUrl
                        inputId: "in-custom-url"
                    }
                }

                StatusLine {
                    id: status
                    visible: card.dialog.statusShown
                    onYChanged: card.showStatus()
                    onHeightChanged: card.showStatus()
                    width: parent.width
                    ok: card.dialog.statusOk
                    text: card.dialog.statusText
                }
            }
        }
    }

    // Buttons, at the right, below the body: always in view.
    Item {
        id: footer
        x: 1
        y: card.height - 1 - height
        width: card.width - 2
        height: buttons.implicitHeight + 1.75 * Theme.rem
        RowLayout {
            id: buttons
            x: Theme.rem
            y: 0.75 * Theme.rem
            width: parent.width - 2 * Theme.rem
            spacing: 0.5 * Theme.rem
            Item { Layout.fillWidth: true; Layout.preferredHeight: 1 }
            DialogButton {
                objectName: "import"
                visible: card.dialog.importVisible
                size: "small"
                iconName: "hard-drive"
                text: "Importar canais do NVR"
                enabled: !card.dialog.busy
                onClicked: card.dialog.import_channels()
            }
            DialogButton {
                objectName: "test"
                size: "small"
                text: "Testar"
                enabled: !card.dialog.busy
                loading: card.dialog.busy
                onClicked: card.dialog.test()
            }
            DialogButton {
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
