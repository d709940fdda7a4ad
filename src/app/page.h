// The page shown in the main area of the window.
#pragma once

#include <string>

namespace app {

struct Page {
    enum class Kind { Cameras, Camera, Dashboards, Dashboard, Events };

    Kind kind = Kind::Cameras;
    std::string id;  // camera id for Camera, dashboard id for Dashboard, else empty

    static Page cameras() { return {Kind::Cameras, {}}; }
    static Page camera(std::string id) { return {Kind::Camera, std::move(id)}; }
    static Page dashboards() { return {Kind::Dashboards, {}}; }
    static Page dashboard(std::string id) { return {Kind::Dashboard, std::move(id)}; }
    static Page events() { return {Kind::Events, {}}; }

    // Same variant and, for Camera and Dashboard, the same id byte for byte.
    bool operator==(const Page& o) const {
        if (kind != o.kind) return false;
        return (kind != Kind::Camera && kind != Kind::Dashboard) || id == o.id;
    }
};

}  // namespace app
