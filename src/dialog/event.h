// The dialog's result, received by the root view: cameras to store with
// their passwords (and whether the dialog's work is done), or a close.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "store/records.h"

namespace dialog {

struct DialogEvent {
    enum class Kind { Saved, Close };

    Kind kind = Kind::Close;
    std::vector<std::pair<store::Camera, std::string>> cameras;  // Saved: camera and password
    bool done = false;  // Saved: the dialog's work is finished; the root view closes it

    static DialogEvent saved(std::vector<std::pair<store::Camera, std::string>> cameras, bool done) {
        return {Kind::Saved, std::move(cameras), done};
    }
    static DialogEvent close() { return {}; }
};

}  // namespace dialog
