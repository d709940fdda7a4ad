// The dialog's state: its two modes, selection of scan rows with the filling
// of the form, the import condition and the rows model.
#include "dialog/add_camera.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "store/temp_home.h"

using dialog::AddCamera;
using dialog::RowsModel;
using discovery::Found;

namespace {

store::Camera stored(std::uint16_t rtsp_port, std::optional<std::string> url) {
    return {"c1", "Portão", "10.0.0.7", rtsp_port, 8080, "op", 3, std::move(url)};
}

Found reply(std::string ip, std::string model, std::uint16_t port = 80, std::string cls = "") {
    return Found{std::move(ip), "Intelbras", std::move(model), std::move(cls), "Intelbras", port};
}

// An add-mode dialog with three scanned devices.
std::unique_ptr<AddCamera> scanned(std::vector<std::string> known = {}) {
    auto d = std::make_unique<AddCamera>(std::nullopt, std::nullopt, std::move(known));
    d->add_found(reply("10.0.0.1", "VIP 1"));
    d->add_found(reply("10.0.0.2", "VIP 2", 8080));
    d->add_found(reply("10.0.0.3", "NVD 3", 80, "NVR"));
    return d;
}

struct Texts {
    QString name, host, user, password, channel, rtsp_port, http_port, custom_url;
    bool operator==(const Texts&) const = default;
};

Texts texts(const AddCamera& d) {
    return {d.name()->text(),    d.host()->text(),      d.user()->text(),      d.password()->text(),
            d.channel()->text(), d.rtsp_port()->text(), d.http_port()->text(), d.custom_url()->text()};
}

std::ostream& operator<<(std::ostream& os, const Texts& t) {
    for (const QString* s : {&t.name, &t.host, &t.user, &t.password, &t.channel, &t.rtsp_port, &t.http_port,
                             &t.custom_url})
        os << '"' << s->toStdString() << "\" ";
    return os;
}

TEST(AddCameraState, StartsFromTheCameraOrTheDefaults) {
    AddCamera add(std::nullopt, std::nullopt, {"10.0.0.7", "10.0.0.7"});
    EXPECT_EQ(texts(add), (Texts{"", "", "admin", "", "1", "554", "80", ""}));
    EXPECT_FALSE(add.is_editing());
    EXPECT_FALSE(add.advanced());
    EXPECT_EQ(add.known(), (std::vector<std::string>{"10.0.0.7", "10.0.0.7"}));
    EXPECT_TRUE(add.rows().empty());
    EXPECT_TRUE(add.selected().empty());
    EXPECT_FALSE(add.status());
    EXPECT_FALSE(add.busy());

    AddCamera edit(stored(8554, std::nullopt), std::string(" pw "), {});
    EXPECT_EQ(texts(edit), (Texts{"Portão", "10.0.0.7", "op", " pw ", "3", "8554", "8080", ""}));
    EXPECT_TRUE(edit.is_editing());
    EXPECT_FALSE(edit.scanning());

    AddCamera add_with_password(std::nullopt, std::string(""), {});
    EXPECT_EQ(add_with_password.password()->text(), "");

    // Only the password hides what is typed; every input has its placeholder.
    const std::pair<dialog::Input*, const char*> placeholders[] = {
        {add.name(), "Ex.: Garagem"}, {add.host(), "192.168.0.10"}, {add.user(), "admin"},
        {add.password(), "Senha"},    {add.channel(), "1"},         {add.rtsp_port(), "554"},
        {add.http_port(), "80"},      {add.custom_url(), "rtsp://… (opcional)"},
    };
    for (const auto& [input, placeholder] : placeholders) {
        EXPECT_EQ(input->placeholder(), QString::fromUtf8(placeholder));
        EXPECT_EQ(input->masked(), input == add.password()) << placeholder;
    }
}

TEST(AddCameraState, AdvancedStartsOpenForAnUnusualEditedCamera) {
    struct Case { std::uint16_t port; std::optional<std::string> url; bool open; };
    for (const Case& c : {Case{8554, std::nullopt, true}, Case{554, "rtsp://h/x", true},
                          Case{554, std::nullopt, false}}) {
        AddCamera d(stored(c.port, c.url), std::nullopt, {});
        EXPECT_EQ(d.advanced(), c.open) << c.port;
    }
}

TEST(AddCameraState, CredentialsInAnEditedUrlFillOnlyAnEmptyUserOrPassword) {
    struct Case {
        const char* what;
        const char* url;
        const char* user;                    // the stored camera's
        std::optional<std::string> password;  // the stored password
        const char* url_shown;
        const char* user_read;
        const char* password_read;
    };
    const Case cases[] = {
        {"form credentials win", "rtsp://op2:pw2@10.0.0.7/live", "op", "pw", "rtsp://10.0.0.7/live", "op", "pw"},
        {"empty form takes them", "rtsp://op2:p%40w2@10.0.0.7/live", "", std::nullopt, "rtsp://10.0.0.7/live", "op2",
         "p@w2"},
        {"only the password empty", "rtsp://op2:pw2@10.0.0.7/live", "op", std::nullopt, "rtsp://10.0.0.7/live", "op",
         "pw2"},
        {"an @ in the path", "rtsp://10.0.0.9:554/live@main", "op", "pw", "rtsp://10.0.0.9:554/live@main", "op", "pw"},
        {"an @ in the query", "rtsp://10.0.0.9/cam?token=a@b", "", std::nullopt, "rtsp://10.0.0.9/cam?token=a@b", "",
         ""},
    };
    for (const Case& c : cases) {
        store::Camera camera = stored(554, c.url);
        camera.user = c.user;
        AddCamera edit(camera, c.password, {});
        EXPECT_EQ(edit.custom_url()->text().toStdString(), c.url_shown) << c.what;
        AddCamera::set(*edit.name(), "Renomeada");
        auto read = edit.camera();
        ASSERT_TRUE(read) << c.what;
        EXPECT_EQ(read->camera.user, c.user_read) << c.what;
        EXPECT_EQ(read->password, c.password_read) << c.what;
        EXPECT_EQ(read->camera.custom_url, c.url_shown) << c.what;
    }
}

TEST(AddCameraState, TheFormKeepsTheEditedIdAndReadsTyping) {
    AddCamera edit(stored(554, std::nullopt), std::string("pw"), {});
    AddCamera::set(*edit.name(), "  Garagem ");
    auto c = edit.camera();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->camera.id, "c1");
    EXPECT_EQ(c->camera.name, "Garagem");
    EXPECT_EQ(c->password, "pw");
    EXPECT_EQ(AddCamera::val(*edit.name()), "Garagem");

    AddCamera add(std::nullopt, std::nullopt, {});
    EXPECT_EQ(add.camera().error().text(), "Informe o IP da câmera");
}

TEST(AddCameraState, TickingFillsTheFormFromTheOneTickedRow) {
    auto d = scanned();
    QSignalSpy focus(d->password(), &dialog::Input::focus_requested);
    AddCamera::set(*d->user(), "op");
    AddCamera::set(*d->password(), "pw");
    AddCamera::set(*d->rtsp_port(), "8554");

    d->select("10.0.0.2");
    EXPECT_EQ(texts(*d), (Texts{"VIP 2", "10.0.0.2", "op", "pw", "1", "8554", "8080", ""}));
    EXPECT_EQ(focus.count(), 1);

    // A second tick is batch mode: the form stays as the first filled it.
    AddCamera::set(*d->channel(), "4");
    d->select("10.0.0.1");
    EXPECT_TRUE(d->batch_mode());
    EXPECT_EQ(texts(*d), (Texts{"VIP 2", "10.0.0.2", "op", "pw", "4", "8554", "8080", ""}));

    // Unticking the first leaves one: the form comes from it, and the name
    // that was a row's model is replaced.
    d->select("10.0.0.2");
    EXPECT_EQ(d->selected(), (std::vector<std::string>{"10.0.0.1"}));
    EXPECT_EQ(texts(*d), (Texts{"VIP 1", "10.0.0.1", "op", "pw", "1", "8554", "80", ""}));
    EXPECT_EQ(focus.count(), 2);

    // Unticking the last fills nothing.
    d->select("10.0.0.1");
    EXPECT_TRUE(d->selected().empty());
    EXPECT_EQ(texts(*d).host, "10.0.0.1");
}

TEST(AddCameraState, ATypedNameSurvivesEverySelection) {
    struct Case { const char* typed; const char* after; };
    for (Case c : {Case{"Garagem", "Garagem"}, Case{"  ", "VIP 1"}, Case{" NVD 3 ", "VIP 1"}}) {
        auto d = scanned();
        AddCamera::set(*d->name(), c.typed);
        d->select("10.0.0.1");
        EXPECT_EQ(d->name()->text(), c.after) << c.typed;
        d->select("10.0.0.2");
        d->select("10.0.0.1");
        d->select("10.0.0.3");
        d->select("10.0.0.2");
        EXPECT_EQ(d->selected(), (std::vector<std::string>{"10.0.0.3"}));
        EXPECT_EQ(d->name()->text(), std::string(c.after) == "Garagem" ? "Garagem" : "NVD 3") << c.typed;
    }
}

TEST(AddCameraState, SelectionKeepsTickingOrderAndClearsTheStatus) {
    auto d = scanned();
    for (const char* ip : {"10.0.0.3", "10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.9"}) d->select(ip);
    EXPECT_EQ(d->selected(), (std::vector<std::string>{"10.0.0.3", "10.0.0.2", "10.0.0.9"}));
    EXPECT_FALSE(d->status());

    // An IP without a row can be ticked and fills nothing.
    AddCamera lone(std::nullopt, std::nullopt, {});
    lone.select("10.0.0.9");
    EXPECT_EQ(lone.host()->text(), "");
}

TEST(AddCameraState, ImportShowsForARecorderTypedAlone) {
    struct Case {
        const char* what;
        Found row;
        const char* host;
        bool visible;
    };
    const Case cases[] = {
        {"class NVR", reply("10.0.0.3", "X", 80, "NVR"), " 10.0.0.3 ", true},
        {"class DVR", reply("10.0.0.3", "X", 80, "HDCVI-DVR"), "10.0.0.3", true},
        {"model NVD", reply("10.0.0.3", "NVD 1004", 80, "IPC"), "10.0.0.3", true},
        {"letter case as typed", reply("10.0.0.3", "nvd", 80, "nvr"), "10.0.0.3", false},
        {"a camera", reply("10.0.0.3", "VIP", 80, "IPC"), "10.0.0.3", false},
        {"host without row", reply("10.0.0.3", "X", 80, "NVR"), "10.0.0.4", false},
    };
    for (const Case& c : cases) {
        AddCamera d(std::nullopt, std::nullopt, {});
        d.add_found(c.row);
        QSignalSpy changed(&d, &AddCamera::importVisibleChanged);
        AddCamera::set(*d.host(), c.host);
        EXPECT_EQ(changed.count(), c.visible ? 1 : 0) << c.what;  // follows the host as it is typed
        EXPECT_EQ(d.import_visible(), c.visible) << c.what;
    }

    auto d = scanned();
    AddCamera::set(*d->host(), "10.0.0.3");
    EXPECT_TRUE(d->import_visible());
    d->select("10.0.0.1");
    d->select("10.0.0.3");
    EXPECT_FALSE(d->import_visible());  // batch

    AddCamera edit({{"c1", "N", "10.0.0.3", 554, 80, "u", 1, std::nullopt}}, std::nullopt, {});
    edit.add_found(reply("10.0.0.3", "X", 80, "NVR"));
    EXPECT_FALSE(edit.import_visible());
}

TEST(AddCameraState, RowsModelShowsTicksAndKnownHostsRowByRow) {
    auto d = scanned({"10.0.0.2"});
    auto* model = d->rows_model();
    auto at = [&](int row, int role) { return model->data(model->index(row), role); };
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(at(1, RowsModel::IpRole).toString(), "10.0.0.2");
    EXPECT_EQ(at(1, RowsModel::TitleRole).toString(), "Intelbras VIP 2");
    EXPECT_EQ(at(1, RowsModel::DetailRole).toString(), "Intelbras");
    EXPECT_EQ(at(1, RowsModel::AddressRole).toString(), "10.0.0.2:8080");
    EXPECT_EQ(at(2, RowsModel::DetailRole).toString(), "Intelbras · NVR");
    EXPECT_TRUE(at(1, RowsModel::KnownRole).toBool());
    EXPECT_FALSE(at(0, RowsModel::KnownRole).toBool());

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    d->select("10.0.0.3");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0].at(0).toModelIndex().row(), 2);
    EXPECT_TRUE(at(2, RowsModel::TickedRole).toBool());

    // A new reply is one inserted row, carrying its marks; a known one
    // changes only its own row.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    d->select("10.0.0.0");
    d->add_found(reply("10.0.0.0", "VIP 0"));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0].at(1).toInt(), 0);
    EXPECT_TRUE(at(0, RowsModel::TickedRole).toBool());
    changed.clear();
    d->add_found(Found{"10.0.0.1", "ONVIF", "Other", "", "ONVIF", 80});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0].at(0).toModelIndex().row(), 1);
    EXPECT_EQ(at(1, RowsModel::DetailRole).toString(), "Intelbras · ONVIF");
    EXPECT_EQ(reset.count(), 0);
}

// A burst of replies, new and known IPs in no order: a view hears of each
// new row before any row moves, so while it is told of an insertion it still
// reads the rows it knows, and after it reads them with the new one in its
// place.
TEST(AddCameraState, RowsModelChangesRowsOnlyBetweenBeginAndEnd) {
    RowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<std::string> told;  // the IPs the views have been told of, in order
    auto ip_at = [&](int row) { return model.data(model.index(row), RowsModel::IpRole).toString().toStdString(); };
    auto ips_read = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < model.rowCount(); ++i) out.push_back(ip_at(i));
        return out;
    };
    int insertions = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, [&](const QModelIndex&, int first, int last) {
        ++insertions;
        EXPECT_EQ(first, last);
        EXPECT_EQ(ips_read(), told) << "the rows while the insertion at " << first << " is announced";
        EXPECT_EQ(model.rows().size(), told.size());
    });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int) {
        told.insert(told.begin() + first, ip_at(first));
        EXPECT_EQ(ips_read(), told) << "the rows after the insertion at " << first;
    });

    const std::vector<std::string> burst = {"10.0.0.50", "10.0.0.9", "cam.local",  "10.0.0.200", "10.0.0.9",
                                            "10.0.0.1",  "10.0.0.77", "a.local",   "10.0.0.50",  "10.0.0.3",
                                            "10.0.0.2",  "cam.local", "10.0.0.100", "10.0.0.4",  "10.0.0.1"};
    for (const std::string& ip : burst) model.merge(reply(ip, "M"), {"10.0.0.9"}, {"10.0.0.3"});
    EXPECT_EQ(insertions, 11);
    EXPECT_EQ(told, (std::vector<std::string>{"cam.local", "a.local", "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4",
                                              "10.0.0.9", "10.0.0.50", "10.0.0.77", "10.0.0.100", "10.0.0.200"}));
    EXPECT_TRUE(model.data(model.index(6), RowsModel::TickedRole).toBool());
    EXPECT_TRUE(model.data(model.index(4), RowsModel::KnownRole).toBool());
}

TEST(AddCameraState, AFullListDropsFurtherDevicesWithOneInfoLine) {
    testing_support::LogCapture log(*tarvo::log::logger("tarvo::dialog"));
    AddCamera d(std::nullopt, std::nullopt, {});
    auto* model = d.rows_model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    for (int n = 0; n < 600; ++n)
        d.add_found(reply("10.1." + std::to_string(n / 256) + "." + std::to_string(n % 256), "M"));
    EXPECT_EQ(model->rowCount(), 512);
    EXPECT_EQ(inserted.count(), 512);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"info tarvo::dialog: busca: mais de 512 dispositivos responderam; os demais "
                                        "não entram na lista"}));
}

TEST(AddCameraState, CloseIsReported) {
    AddCamera d(std::nullopt, std::nullopt, {});
    QSignalSpy events(&d, &AddCamera::dialog_event);
    d.close();
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events[0].at(0).value<dialog::DialogEvent>().kind, dialog::DialogEvent::Kind::Close);
}

}  // namespace
