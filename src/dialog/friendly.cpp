#include "dialog/friendly.h"

#include <QString>

#include "platform/rtsp/url.h"

namespace dialog {

namespace {

constexpr std::size_t kMaxChars = 140;

// The first `n` characters of a UTF-8 text: it is cut before the lead byte
// of character n + 1.
std::string first_chars(std::string text, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation && chars++ == n) {
            text.resize(i);
            break;
        }
    }
    return text;
}

bool scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

}  // namespace

std::string without_userinfo(std::string_view text) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const auto authority = tarvo::rtsp::authority_of(text.substr(from));
        if (!authority) break;
        const std::size_t start = from + authority->begin;
        const std::size_t end = std::min(from + authority->end, text.find('\n', start));
        // The URL goes on past its authority up to a blank or the line end.
        const std::size_t url_end = std::min(text.find_first_of(" \t\n", end), text.size());
        if (text.substr(end, url_end - end).find('@') != std::string_view::npos) {
            // What reads as host and port may be the user and the start of a
            // password typed with an unescaped "/", "?" or "#".
            std::size_t scheme = start - 3;
            while (scheme > from && scheme_char(text[scheme - 1])) --scheme;
            out.append(text.substr(from, scheme - from));
            out += tarvo::rtsp::kUnreadableUrl;
            from = url_end;
            continue;
        }
        const std::size_t at = text.substr(start, end - start).rfind('@');
        out.append(text.substr(from, start - from));
        from = at != std::string_view::npos ? start + at + 1 : start;
    }
    out.append(text.substr(from));
    return out;
}

std::string friendly(std::string_view message) {
    const QString lower = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())).toLower();
    auto has = [&](const char* word) { return lower.contains(QLatin1String(word)); };
    if (has("401") || has("unauthorized") || has("senha")) return "Usuário ou senha inválidos";
    if (has("timeout") || has("timed out")) return "Sem resposta da câmera (verifique IP e porta)";
    if (has("refused")) return "Conexão recusada (porta RTSP incorreta?)";

    std::string_view line = message.substr(0, message.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return first_chars(without_userinfo(line), kMaxChars);
}

}  // namespace dialog
