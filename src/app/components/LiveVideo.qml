import QtQuick
import Tarvo.Root
import Tarvo.Video

// A live picture kept by the root view: asks for the video view of its place
// when the place's key (place, id, quality) changes, never otherwise, and
// draws it with its overlay, zoom badge and input. The view is let go when
// `active` turns false or the item goes away.
//   LiveVideo { tarvo: t; place: RootView.CameraCard; placeId: cameraId }
//   LiveVideo { tarvo: t; place: RootView.GridTile; placeId: tileId; quality: quality }
VideoItem {
    id: live
    required property RootView tarvo
    // RootView.CameraCard or CameraPage with a camera id, GridTile or
    // MaxTile with a tile id.
    property int place: RootView.CameraCard
    property string placeId
    // A tile's quality as the wall shows it ("auto", "Main" or "Sub").
    property string quality
    property bool active: true

    view: request.view

    VideoRequest {
        id: request
        tarvo: live.tarvo
        place: live.place
        placeId: live.placeId
        quality: live.quality
        active: live.active
    }
}
