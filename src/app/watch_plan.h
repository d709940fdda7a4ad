// Which event watchers the configuration asks for: one per device (host and
// HTTP port) among the cameras without a custom RTSP address.
#pragma once

#include <vector>

#include "dahua/device.h"
#include "events/event_filter.h"
#include "store/store.h"

namespace app {

struct WatchedDevice {
    dahua::Device device;     // user and password of the device's first camera in stored order
    events::Channels channels;  // (channel, camera id) of its cameras, in stored order
};

// Devices in ascending order: host compared byte by byte (a prefix first),
// then port. A device whose first camera's password the run does not know
// (store::Store::lacks_password) is left out rather than asked with none.
std::vector<WatchedDevice> watch_plan(const store::Store& store);

}  // namespace app
