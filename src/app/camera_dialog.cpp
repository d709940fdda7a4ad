// The root view's side of the camera dialog: opening it, storing what it
// saves, closing it.
#include <algorithm>

#include "app/tarvo.h"

namespace app {

void Tarvo::open_dialog(const QString& camera_id) {
    std::vector<std::string> hosts;
    for (const store::Camera& c : store.cameras) hosts.push_back(c.host);
    std::optional<store::Camera> camera;
    std::optional<std::string> password;
    if (!camera_id.isEmpty()) {
        const std::string id = camera_id.toStdString();
        if (const store::Camera* c = find_camera(store.cameras, id)) camera = *c;
        password = store.password(id);
        dialog_password_.emplace(id, *password);
    } else {
        dialog_password_.reset();
    }
    // The old dialog's events no longer reach us, whatever it still does.
    if (dialog_) disconnect(dialog_sub_);
    auto replaced = std::move(dialog_);
    dialog_.reset(dialog::AddCamera::open(std::move(camera), std::move(password), std::move(hosts), this));
    dialog_sub_ = connect(dialog_.get(), &dialog::AddCamera::dialog_event, this, &Tarvo::dialog_event);
    dialog_opened_.start();
    emit dialogChanged();
    // Its card goes first: no binding of it reads a dialog that is gone.
    replaced.reset();
    redraw();
}

void Tarvo::close_dialog() {
    if (dialog_) {
        disconnect(dialog_sub_);
        auto closing = std::move(dialog_);
        emit dialogChanged();
        // Its card goes first: no binding of it reads a dialog that is gone.
        closing.reset();
        emit focusRequested();
    }
    redraw();
}

void Tarvo::dialog_event(const dialog::DialogEvent& event) {
    if (event.kind == dialog::DialogEvent::Kind::Close) return close_dialog();
    // One vault write for the whole save, holding every password.
    std::vector<std::pair<std::string, std::string>> passwords;
    for (const auto& [camera, password] : event.cameras) {
        const bool unchanged = dialog_password_ && dialog_password_->first == camera.id &&
                               dialog_password_->second == password;
        if (!unchanged) passwords.emplace_back(camera.id, password);
        auto same = std::find_if(store.cameras.begin(), store.cameras.end(),
                                 [&](const store::Camera& c) { return c.id == camera.id; });
        if (same != store.cameras.end())
            *same = camera;
        else
            store.cameras.push_back(camera);
    }
    store.set_passwords(std::move(passwords));
    renew_videos([](const std::string&) { return true; });
    store.save();
    restart_watchers();
    if (event.done) {
        close_dialog();
        go(Page::cameras());
    }
    redraw();
}

}  // namespace app
