// What a video view shows besides the picture: the aspect it draws the
// picture at, the status overlay and the zoom badge. Plain functions of the
// view's state, testable without a window.
#pragma once

#include <optional>
#include <string_view>

#include <QString>

#include "store/records.h"
#include "stream/types/frame_slot.h"
#include "video/geometry.h"

namespace video {

// The aspect to draw a picture of the given size at: its own, except that a
// sub stream narrower than 1.5:1 is shown at 16:9. None for a height of 0
// (the aspect stays as it was).
std::optional<float> picture_aspect(int width, int height, store::Quality quality);

// Whether a new aspect differs enough from the current one to be taken.
bool aspect_changed(float current, float next);

// The status overlay: shown while the stream is not playing, or always when
// the view has no stream (its camera was removed).
struct Overlay {
    bool shown = false;
    QString icon;     // icon name
    QString message;
    double opacity = 1.0;  // of the backing colour; 0.4 over a picture
};

// `status` none means the view has no stream.
Overlay overlay(const std::optional<stream::Status>& status, bool has_picture);

// The message for a failure text: "Usuário ou senha inválidos" when its
// first line speaks of 401 or Unauthorized, else that line cut to 90
// characters with "…" after a cut.
QString failure_message(std::string_view text);

// "2.0x  ✕": the zoom with one decimal and the badge's reset mark.
QString badge_text(float zoom);

}  // namespace video
