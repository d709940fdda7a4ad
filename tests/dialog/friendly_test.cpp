// Error chains turned into the dialog's status texts.
#include "dialog/friendly.h"

#include <gtest/gtest.h>

namespace {

TEST(Friendly, KnownCausesAndFirstLines) {
    const std::string long_line(300, 'x');
    const std::string accented = std::string(139, 'a') + "çã";  // 141 characters, 143 bytes
    const std::pair<std::string, std::string> cases[] = {
        {"DESCRIBE: status 401", "Usuário ou senha inválidos"},
        {"HTTP: UNAUTHORIZED", "Usuário ou senha inválidos"},
        {"usuário ou senha inválidos", "Usuário ou senha inválidos"},
        {"timeout no DESCRIBE: deadline has elapsed", "Sem resposta da câmera (verifique IP e porta)"},
        {"connect: Operation Timed Out", "Sem resposta da câmera (verifique IP e porta)"},
        {"connect: Connection refused", "Conexão recusada (porta RTSP incorreta?)"},
        {"timeout: 401", "Usuário ou senha inválidos"},  // the first test wins
        {"sem stream H.264/H.265\r\nsegunda linha", "sem stream H.264/H.265"},
        {long_line, std::string(140, 'x')},
        {accented, std::string(139, 'a') + "ç"},  // cut by characters, not bytes
        {"\nsegunda", ""},
        {"", ""},
    };
    for (const auto& [message, want] : cases) EXPECT_EQ(dialog::friendly(message), want) << message;
}

TEST(Friendly, NeverShowsTheUserInfoOfAUrl) {
    const std::pair<std::string, std::string> cases[] = {
        {"URL inválida: rtsp://admin:s3cr@t@10.0.0.1/live", "URL inválida: rtsp://10.0.0.1/live"},
        {"falhou rtsp://u:a b@c@h/x e rtsp://v:w@k/y", "falhou rtsp://h/x e rtsp://k/y"},
        {"rtsp://u:p@[fe80::1]:554/x recusou", "rtsp://[fe80::1]:554/x recusou"},
        {"rtsp://h/x sem credenciais", "rtsp://h/x sem credenciais"},
        // Only the authority holds user-info, but a URL holding an "@" after
        // it may be a password typed with an unescaped "/", "?" or "#": it is
        // not shown. Text after the URL's first blank stays.
        {"URL inválida: rtsp://admin:12/s3cret@10.0.0.1/live", "URL inválida: <URL ilegível>"},
        {"falhou rtsp://admin:12?s3cret@10.0.0.1/live agora", "falhou <URL ilegível> agora"},
        {"rtsp://u:p@h/x#y@z e rtsp://k/y", "<URL ilegível> e rtsp://k/y"},
        {"rtsp://10.0.0.9:554/live@main recusou", "<URL ilegível> recusou"},
        {"rtsp://10.0.0.9/cam?token=a@b\trecusou", "<URL ilegível>\trecusou"},
        {"rtsp://h/x falhou; avise admin@empresa", "rtsp://h/x falhou; avise admin@empresa"},
    };
    for (const auto& [message, want] : cases) EXPECT_EQ(dialog::friendly(message), want) << message;
}

}  // namespace
