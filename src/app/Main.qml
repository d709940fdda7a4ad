import QtQuick
import QtQuick.Window

Window {
    id: window
    width: 1440
    height: 900
    minimumWidth: 900
    minimumHeight: 560
    title: "Tarvo"
    color: Theme.windowBg
}
