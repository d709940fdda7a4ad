import QtQuick

// The program's text: a Text drawn as plain text. Names, device replies and
// messages are data; a plain Text would take "<b>" or "<img src=...>" in them
// for markup, draw it and fetch the image. Use TText for every text shown.
Text {
    textFormat: Text.PlainText
}
