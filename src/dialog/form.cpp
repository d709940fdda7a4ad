#include "dialog/form.h"

#include "dialog/number.h"
#include "platform/rtsp/url.h"
#include "store/id.h"

namespace dialog {

namespace {

// The way to write a URL that shows a password typed unescaped: the plain
// case names the escape of the character; where the authority also reads as
// host and port ("nvr:554/cam@1/stream"), both readings are told, with the
// escape that settles each.
std::string unescaped_in_password(const tarvo::rtsp::PasswordCut& cut) {
    std::string escape;
    switch (cut.by) {
    case '/': escape = "uma \"/\" na senha se escreve %2F"; break;
    case '?': escape = "um \"?\" na senha se escreve %3F"; break;
    default: escape = "um \"#\" na senha se escreve %23"; break;
    }
    if (!cut.or_host_and_port) return "URL RTSP inválida: " + escape;
    return "URL RTSP inválida: host e porta também se leem como usuário e início da senha; " + escape +
           ", um \"@\" depois da porta se escreve %40";
}

}  // namespace

std::string trimmed(const QString& text) { return text.trimmed().toStdString(); }

std::uint16_t rtsp_port_of(const QString& text) { return read_u16(trimmed(text)).value_or(554); }

std::uint16_t http_port_of(const QString& text) { return read_u16(trimmed(text)).value_or(80); }

tarvo::Result<FormCamera> read_form(const FormTexts& form, const std::optional<std::string>& id) {
    FormCamera out;
    store::Camera& cam = out.camera;
    cam.host = trimmed(form.host);
    if (cam.host.empty()) return tarvo::Error("Informe o IP da câmera");
    cam.name = trimmed(form.name);
    if (cam.name.empty()) cam.name = cam.host;
    cam.id = id ? *id : store::new_id();
    cam.rtsp_port = rtsp_port_of(form.rtsp_port);
    cam.http_port = http_port_of(form.http_port);
    cam.user = trimmed(form.user);
    const std::uint32_t channel = read_u32(trimmed(form.channel)).value_or(1);
    cam.channel = channel == 0 ? 1 : channel;
    out.password = form.password.toStdString();

    if (std::string url = trimmed(form.custom_url); !url.empty()) {
        // Stored as typed, such a URL would keep the password's rest in the
        // configuration and show its start as host and port.
        if (auto cut = tarvo::rtsp::password_cut_by(url)) return tarvo::Error(unescaped_in_password(*cut));
        auto split = tarvo::rtsp::split_userinfo(url);
        if (split.userinfo) {
            if (!split.userinfo->user.empty()) cam.user = split.userinfo->user;
            if (!split.userinfo->password.empty()) out.password = split.userinfo->password;
        }
        cam.custom_url = std::move(split.url);
    }
    return out;
}

}  // namespace dialog
