import QtQuick
import Tarvo
import Tarvo.Video

// A live picture kept by the root view: asks for the video view of its place
// on every redraw (the same view as long as the place shows the same
// stream) and draws it with its overlay, zoom badge and input. The view is
// let go when `active` turns false or the item goes away.
//   LiveVideo { tarvo: t; place: RootView.CameraCard; placeId: cameraId }
VideoItem {
    id: live
    required property RootView tarvo
    // RootView.CameraCard or CameraPage with a camera id, GridTile or
    // MaxTile with a tile id.
    property int place: RootView.CameraCard
    property string placeId
    property bool active: true

    view: {
        live.tarvo.redrawn  // asked again on every redraw
        return live.tarvo.video_for(live, live.place, live.active ? live.placeId : "")
    }
}
