import QtQuick
import Tarvo.Theme

// A section label of the dialog ("BUSCA NA REDE", "CONEXÃO").
TText {
    color: Theme.muted
    font.family: Theme.fontFamily
    font.pixelSize: 0.75 * Theme.rem
    font.weight: Font.DemiBold
}
