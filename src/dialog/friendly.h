// Error chains turned into one short Portuguese sentence for the dialog's
// status line.
//
//   status = {false, dialog::friendly(error.text())};
#pragma once

#include <string>
#include <string_view>

namespace dialog {

// Case-insensitive, first match wins: "401", "unauthorized" or "senha" give
// "Usuário ou senha inválidos"; "timeout" or "timed out" give "Sem resposta
// da câmera (verifique IP e porta)"; "refused" gives "Conexão recusada
// (porta RTSP incorreta?)". Anything else gives the message's first line
// (a trailing "\r" removed) with the user-info of every URL in it removed,
// cut to 140 characters.
std::string friendly(std::string_view message);

// The text with the user-info of every URL in it removed: within each URL's
// authority (from "://" to the first "/", "?", "#" or line end), everything
// up to its last "@", so a password holding "@", ":" or blanks never shows.
// A URL that holds an "@" after its authority, up to the next blank or line
// end, is shown as "<URL ilegível>" whole: it may be a password typed with
// an unescaped "/", "?" or "#". Other text is left as it is.
std::string without_userinfo(std::string_view text);

}  // namespace dialog
