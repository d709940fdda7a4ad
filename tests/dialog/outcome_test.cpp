// What the dialog makes of its network results: batch cameras, test and
// save status texts, and the cameras of an imported recorder.
#include "dialog/outcome.h"

#include <gtest/gtest.h>

using dialog::Status;
using tarvo::Error;
using tarvo::Result;

namespace {

std::vector<dialog::Row> rows() {
    auto row = [](std::string ip, std::string model, std::uint16_t port) {
        return dialog::Row{{ip, "Intelbras", model, "IPC", "Intelbras", port}, {"Intelbras"}};
    };
    return {row("10.0.0.1", "VIP 1", 80), row("10.0.0.2", "VIP 2", 8080), row("10.0.0.3", "VIP 3", 80)};
}

store::Camera cam(std::string host, std::string name = "N") {
    store::Camera c;
    c.id = "id-" + host;
    c.host = std::move(host);
    c.name = std::move(name);
    return c;
}

TEST(BatchCameras, OnePerTickedRowInTickingOrder) {
    const auto cams = dialog::batch_cameras(rows(), {"10.0.0.2", "10.0.0.9", "10.0.0.1"}, " op ", " 8554 ");
    ASSERT_EQ(cams.size(), 2u);  // no row for 10.0.0.9
    EXPECT_EQ(cams[0].host, "10.0.0.2");
    EXPECT_EQ(cams[0].name, "VIP 2");
    EXPECT_EQ(cams[0].http_port, 8080);
    EXPECT_EQ(cams[0].rtsp_port, 8554);
    EXPECT_EQ(cams[0].user, "op");
    EXPECT_EQ(cams[0].channel, 1u);
    EXPECT_EQ(cams[0].custom_url, std::nullopt);
    EXPECT_EQ(cams[1].host, "10.0.0.1");
    EXPECT_NE(cams[0].id, cams[1].id);

    for (const char* port : {"abc", "70000", ""})
        EXPECT_EQ(dialog::batch_cameras(rows(), {"10.0.0.1"}, "u", port).at(0).rtsp_port, 554) << port;
}

TEST(TestStatus, SingleAndBatch) {
    EXPECT_EQ(dialog::testing_status(false), (Status{true, "Testando conexão…"}));
    EXPECT_EQ(dialog::testing_status(true), (Status{true, "Testando conexões…"}));
    EXPECT_EQ(dialog::single_test_status(std::string("H264 704x480")), (Status{true, "Conectado · H264 704x480"}));
    EXPECT_EQ(dialog::single_test_status(Error("x").context("DESCRIBE: 401")),
              (Status{false, "Usuário ou senha inválidos"}));

    using Results = std::vector<std::pair<std::string, Result<std::string>>>;
    struct Case {
        const char* what;
        Results results;
        Status want;
    };
    const Case cases[] = {
        {"all answer", Results{{"a", std::string("H264")}, {"b", std::string("H265")}, {"c", std::string("H264")}},
         {true, "Todas as 3 câmeras conectaram"}},
        {"none probed", Results{}, {true, "Todas as 0 câmeras conectaram"}},
        {"one fails", Results{{"a", std::string("H264")}, {"b", Error("401")}, {"c", std::string("H264")}},
         {false, "Falhou em b: Usuário ou senha inválidos"}},
        {"two fail: both named, the first error shown",
         Results{{"a", Error("refused")}, {"b", std::string("H264")}, {"c", Error("timeout")}},
         {false, "Falhou em a, c: Conexão recusada (porta RTSP incorreta?)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(dialog::batch_test_status(c.results), c.want) << c.what;
}

TEST(BatchSave, NamesFromTheFirstChannelTitle) {
    struct Case {
        std::optional<dialog::Titles> titles;
        const char* name;
    };
    const Case cases[] = {
        {dialog::Titles{{1, "Portão"}, {2, "Sala"}}, "Portão"},
        {dialog::Titles{{1, ""}, {2, "Sala"}}, "VIP"},
        {dialog::Titles{}, "VIP"},
        {std::nullopt, "VIP"},
    };
    for (const Case& c : cases) {
        store::Camera cam;
        cam.name = "VIP";
        dialog::name_from_titles(cam, c.titles);
        EXPECT_EQ(cam.name, c.name);
    }
    // A device's title is kept no longer than the configuration keeps a name,
    // whichever way it becomes one, cut between characters.
    const std::string long_title = std::string(999, 'a') + "çççç";
    const std::string kept = std::string(999, 'a') + "ç";
    store::Camera cam;
    dialog::name_from_titles(cam, dialog::Titles{{1, long_title}});
    EXPECT_EQ(cam.name, kept);
    EXPECT_EQ(dialog::channel_camera(cam, 1, long_title).name, kept);
    EXPECT_EQ(dialog::connecting_status(3), (Status{true, "Conectando a 3 câmeras…"}));
}

TEST(BatchSave, AnsweringCamerasAreSavedAndTheOthersStayTicked) {
    struct Case {
        const char* what;
        std::vector<std::string> selected;
        std::vector<Result<store::Camera>> results;
        std::vector<std::string> saved;
        std::vector<std::string> still;
        std::optional<Status> status;
    };
    std::vector<Case> cases;
    cases.push_back({"all answer", {"a", "b", "c"}, {cam("a"), cam("b"), cam("c")}, {"a", "b", "c"}, {}, std::nullopt});
    cases.push_back({"the second fails", {"a", "b", "c"}, {cam("a"), Error("DESCRIBE: 401"), cam("c")}, {"a", "c"},
                     {"b"}, Status{false, "Falhou em b: Usuário ou senha inválidos"}});
    cases.push_back({"two fail: ticking order, the first failure's text",
                     {"c", "a", "b"},
                     {Error("connect: refused"), cam("a"), Error("timeout")},
                     {"a"},
                     {"c", "b"},
                     Status{false, "Falhou em c, b: Conexão recusada (porta RTSP incorreta?)"}});
    cases.push_back({"a ticked ip without row fails with no text", {"a", "z"}, {cam("a")}, {"a"}, {"z"},
                     Status{false, "Falhou em z: "}});
    cases.push_back({"none answer", {"a", "b"}, {Error("timeout"), Error("401")}, {}, {"a", "b"},
                     Status{false, "Falhou em a, b: Sem resposta da câmera (verifique IP e porta)"}});
    for (Case& c : cases) {
        const dialog::BatchSaved out = dialog::batch_saved(c.selected, std::move(c.results));
        std::vector<std::string> saved;
        for (const auto& s : out.saved) saved.push_back(s.host);
        EXPECT_EQ(saved, c.saved) << c.what;
        EXPECT_EQ(out.selected, c.still) << c.what;
        EXPECT_EQ(out.status, c.status) << c.what;
        EXPECT_EQ(out.done(), c.still.empty()) << c.what;
    }
}

TEST(Import, ChannelsFromTitlesOrChannelsOneToSixteen) {
    const dialog::Titles four{{1, "Entrada"}, {2, ""}, {3, "Fundos"}, {4, "Sala"}};
    EXPECT_EQ(dialog::import_channels_list(four), four);
    const dialog::Titles fallback = dialog::import_channels_list({});
    ASSERT_EQ(fallback.size(), 16u);
    EXPECT_EQ(fallback.front(), (std::pair<std::uint32_t, std::string>{1, "Canal 1"}));
    EXPECT_EQ(fallback.back(), (std::pair<std::uint32_t, std::string>{16, "Canal 16"}));
    // A reply listing thousands of channels: only the first 256 are tried.
    dialog::Titles many;
    for (std::uint32_t n = 1; n <= 5000; ++n) many.emplace_back(n, "C" + std::to_string(n));
    const dialog::Titles taken = dialog::import_channels_list(many);
    ASSERT_EQ(taken.size(), 256u);
    EXPECT_EQ(taken.front(), many.front());
    EXPECT_EQ(taken.back(), many[255]);

    store::Camera form{"form-id", "NVR", "10.0.0.3", 8554, 8080, "op", 1, "rtsp://10.0.0.3/x?subtype=0"};
    const store::Camera named = dialog::channel_camera(form, 3, "Fundos");
    EXPECT_EQ(named.name, "Fundos");
    EXPECT_EQ(named.channel, 3u);
    EXPECT_NE(named.id, form.id);
    EXPECT_EQ(named.host, form.host);
    EXPECT_EQ(named.rtsp_port, 8554);
    EXPECT_EQ(named.http_port, 8080);
    EXPECT_EQ(named.user, "op");
    EXPECT_EQ(named.custom_url, form.custom_url);
    EXPECT_NE(dialog::channel_camera(form, 3, "Fundos").id, named.id);
    // An empty title names the channel as the fallback list does.
    EXPECT_EQ(dialog::channel_camera(form, 2, "").name, "Canal 2");

    EXPECT_EQ(dialog::reading_channels_status(), (Status{true, "Lendo canais do gravador…"}));
}

TEST(Import, AnsweringChannelsOrTheFirstFailure) {
    std::vector<Result<store::Camera>> some;
    some.emplace_back(cam("h", "Entrada"));
    some.emplace_back(Error("timeout"));
    some.emplace_back(cam("h", "Sala"));
    const dialog::Imported ok = dialog::imported(std::move(some));
    ASSERT_EQ(ok.cameras.size(), 2u);
    EXPECT_EQ(ok.cameras[1].name, "Sala");
    EXPECT_EQ(ok.status, std::nullopt);

    std::vector<Result<store::Camera>> none;
    none.push_back(Error("DESCRIBE: 401"));
    none.push_back(Error("timeout"));
    EXPECT_EQ(dialog::imported(std::move(none)).status, (Status{false, "Usuário ou senha inválidos"}));
    EXPECT_EQ(dialog::imported({}).status, (Status{false, "Nenhum canal ativo encontrado"}));
}

}  // namespace
