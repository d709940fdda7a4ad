#include "dialog/add_camera.h"

#include <algorithm>

namespace dialog {

namespace {

QString text_of(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

AddCamera::AddCamera(std::optional<store::Camera> camera, std::optional<std::string> password,
                     std::vector<std::string> known, QObject* parent)
    : QObject(parent), rows_(this), known_(std::move(known)), editing_(std::move(camera)) {
    const store::Camera* c = editing_ ? &*editing_ : nullptr;
    auto input = [&](QString text, const char* placeholder, bool masked = false) {
        return new Input(std::move(text), QString::fromUtf8(placeholder), masked, this);
    };
    name_ = input(c ? text_of(c->name) : QString(), "Ex.: Garagem");
    host_ = input(c ? text_of(c->host) : QString(), "192.168.0.10");
    user_ = input(c ? text_of(c->user) : QStringLiteral("admin"), "admin");
    password_ = input(password ? text_of(*password) : QString(), "Senha", true);
    channel_ = input(QString::number(c ? c->channel : 1u), "1");
    rtsp_port_ = input(QString::number(c ? c->rtsp_port : 554u), "554");
    http_port_ = input(QString::number(c ? c->http_port : 80u), "80");
    custom_url_ = input(c && c->custom_url ? text_of(*c->custom_url) : QString(), "rtsp://… (opcional)");
    advanced_ = c && (c->custom_url || c->rtsp_port != 554);

    // The import button follows the host as it is typed.
    connect(host_, &Input::text_changed, this, &AddCamera::changed);
}

std::string AddCamera::val(const Input& input) { return trimmed(input.text()); }

void AddCamera::set(Input& input, const QString& text) { input.set_text(text); }

FormTexts AddCamera::form() const {
    return {name_->text(),    host_->text(),      user_->text(),      password_->text(),
            channel_->text(), rtsp_port_->text(), http_port_->text(), custom_url_->text()};
}

tarvo::Result<FormCamera> AddCamera::camera() const {
    return read_form(form(), editing_ ? std::optional(editing_->id) : std::nullopt);
}

void AddCamera::select(const QString& ip_text) {
    const std::string ip = ip_text.toStdString();
    if (auto it = std::find(selected_.begin(), selected_.end(), ip); it != selected_.end())
        selected_.erase(it);
    else
        selected_.push_back(ip);
    status_.reset();
    rows_.mark(selected_, known_);

    if (selected_.size() == 1) {
        if (const Row* row = find_row(rows(), selected_.front())) {
            set(*host_, text_of(row->found.ip));
            set(*http_port_, QString::number(row->found.http_port));
            set(*channel_, QStringLiteral("1"));
            const std::string typed = val(*name_);
            const bool a_model = std::any_of(rows().begin(), rows().end(),
                                             [&](const Row& r) { return r.found.model == typed; });
            if (typed.empty() || a_model) set(*name_, text_of(row->found.model));
            password_->focus();
        }
    }
    redraw();
}

void AddCamera::toggle_advanced() {
    advanced_ = !advanced_;
    redraw();
}

void AddCamera::close() { emit dialog_event(DialogEvent::close()); }

void AddCamera::add_found(const discovery::Found& reply) {
    rows_.merge(reply, selected_, known_);
    redraw();
}

bool AddCamera::import_visible() const {
    if (editing_ || selected_.size() > 1) return false;
    const Row* row = find_row(rows(), val(*host_));
    if (!row) return false;
    const discovery::Found& f = row->found;
    return f.device_class.find("NVR") != std::string::npos || f.device_class.find("DVR") != std::string::npos ||
           f.model.find("NVD") != std::string::npos;
}

}  // namespace dialog
