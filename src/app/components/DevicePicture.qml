import QtQuick
import Tarvo.Root

// A picture file that came from a device (an event's snapshot), drawn to
// cover the item: scaled with its aspect ratio kept, centred, the overflow
// cropped. The picture worker decodes it away from the window, one picture
// at a time; the item is empty until it has arrived (`status`, as an
// Image's, is then Image.Ready).
//
// The device chooses how large its picture is, so it is decoded at most
// `bound` device pixels wide and high, aspect ratio kept and never enlarged:
// a 5600 x 5600 picture costs what a small one does. The bound is twice the
// longest side of the largest box the picture is drawn in (`largestSide`)
// at the screen's pixel ratio, so every picture from 1:2 to 2:1 stays sharp
// in any box up to that size; a more extreme shape is drawn from fewer
// pixels than it covers. It is fixed rather than taken from the item's
// size, which changes during layout and would decode the picture again each
// time.
PictureView {
    // The longest side of the largest box this picture is drawn in, in
    // logical pixels.
    property real largestSide
    bound: Math.ceil(2 * largestSide * (Screen.devicePixelRatio || 1))
}
