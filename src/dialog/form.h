// The dialog's form read into a camera: the eight input texts as typed, and
// the rules that turn them into a Camera record and its password.
//
//   auto read = dialog::read_form(texts, editing_id);
//   if (!read) status = {false, read.error().text()};
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "platform/result.h"
#include "store/records.h"

namespace dialog {

// The inputs' texts as typed, untrimmed.
struct FormTexts {
    QString name;
    QString host;
    QString user;
    QString password;
    QString channel;
    QString rtsp_port;
    QString http_port;
    QString custom_url;
};

struct FormCamera {
    store::Camera camera;
    std::string password;
};

// A text with leading and trailing Unicode white space removed, as UTF-8.
std::string trimmed(const QString& text);

// The port texts trimmed and read as decimal 16-bit numbers ("+" allowed);
// 554 and 80 when they are not such numbers.
std::uint16_t rtsp_port_of(const QString& text);
std::uint16_t http_port_of(const QString& text);

// Reads the form: the trimmed host ("Informe o IP da câmera" when empty),
// the trimmed name or else the host, the id `id` (a new one when absent),
// ports and channel with their defaults (a channel of 0 is 1), the trimmed
// user, the trimmed custom URL when not empty, and the password exactly as
// typed. A custom URL that carries user-info gives it up: its user and
// password, where not empty, replace the form's, and the URL is kept without
// them, so no password is ever written into the configuration. A custom URL
// that shows a password typed with an unescaped "/", "?" or "#"
// (rtsp::password_cut_by) is refused with a text telling how to write it,
// e.g. "URL RTSP inválida: uma "/" na senha se escreve %2F"; where host and
// port could also be meant ("rtsp://nvr:554/cam@1/stream"), the text tells
// both readings and both escapes: the password's "/" as %2F, the "@" as %40.
tarvo::Result<FormCamera> read_form(const FormTexts& form, const std::optional<std::string>& id);

}  // namespace dialog
