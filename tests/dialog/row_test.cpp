// Scan rows: the address key that sorts them, the merging of discovery
// replies by IP and the bound on the devices listed.
#include "dialog/row.h"

#include <gtest/gtest.h>

using dialog::Row;
using discovery::Found;

namespace {

// The parameters stand in another order than the fields of Found: source comes second and vendor
// last, so that a case can leave the defaults for what it does not vary. Apart from the port they
// are all strings, so two swapped arguments still compile.
Found reply(std::string ip, std::string source, std::string model = "M", std::string cls = "",
            std::uint16_t port = 80, std::string vendor = "V") {
    return Found{std::move(ip), std::move(vendor), std::move(model), std::move(cls), std::move(source), port};
}

std::vector<std::string> ips(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.found.ip);
    return out;
}

// The expected keys follow from one rule: for each piece that reads as a number, the key is
// multiplied by 256 and the piece added, in 32 bits. So "1..2" gives 1 * 256 + 2 = 258, and
// "1.300" gives 256 + 300 = 556.
TEST(AddressKey, ReadsNumericPiecesAndSkipsTheRest) {
    // The u suffixes matter: 192 << 24 does not fit a signed int, while unsigned arithmetic wraps
    // by definition. The sum 4294967295u + 256u is therefore 255, the wrapped key the case
    // expects.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"192.168.0.10", (192u << 24) + (168u << 16) + 10u},
        {"10.0.0.1", (10u << 24) + 1u},
        {"camera.local", 0},
        {"", 0},
        {"1..2", 258},                       // empty piece skipped
        {"+1.2", 258},                       // leading "+" accepted
        {"1.-2", 1},                         // a sign alone or "-" does not read
        {"1. 2", 1},                         // blanks do not read
        {"1.300", 256 + 300},                // a piece above 255 spills into the one before
        {"1.2.3.4.5", (2u << 24) + (3u << 16) + (4u << 8) + 5u},  // a fifth piece pushes the first out
        {"1.4294967295", 4294967295u + 256u},                     // wraps
        {"1.4294967296", 1},                                      // above 32 bits: skipped
    };
    for (const auto& [ip, key] : cases) EXPECT_EQ(dialog::address_key(ip), key) << ip;
}

TEST(Merge, OneRowPerIpSortedByAddress) {
    struct Case {
        const char* what;
        std::vector<Found> replies;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"numeric order", {reply("192.168.0.20", "ONVIF"), reply("192.168.0.3", "ONVIF"), reply("10.0.0.1", "ONVIF")},
         {"10.0.0.1", "192.168.0.3", "192.168.0.20"}},
        {"host names first, after earlier rows of key 0",
         {reply("10.0.0.1", "ONVIF"), reply("a.local", "ONVIF"), reply("b.local", "ONVIF")},
         {"a.local", "b.local", "10.0.0.1"}},
        {"a repeated ip adds no row and does not reorder",
         {reply("10.0.0.2", "Intelbras"), reply("10.0.0.1", "ONVIF"), reply("10.0.0.2", "ONVIF")},
         {"10.0.0.1", "10.0.0.2"}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty list, since rows left from the case before would shift
        // the order.
        dialog::ScanRows rows;
        for (const Found& f : c.replies) rows.merge(f);
        EXPECT_EQ(ips(rows.rows()), c.order) << c.what;
    }
}

// The first reply makes the row and the second only completes it. Vendor, model and source stay as
// first received, a class fills an empty one but replaces none, and the port follows an Intelbras
// reply. In the third case the port thus goes from 80 to 8000 while the class stays IPC.
TEST(Merge, LaterRepliesCompleteTheFirst) {
    struct Case {
        const char* what;
        Found first, second;
        Found want;
        std::vector<std::string> sources;
    };
    const Case cases[] = {
        {"Intelbras then ONVIF: Intelbras's class and port stay",
         reply("10.0.0.5", "Intelbras", "NVD-1", "NVR", 8080, "Intelbras"),
         reply("10.0.0.5", "ONVIF", "X", "", 80, "ONVIF"),
         reply("10.0.0.5", "Intelbras", "NVD-1", "NVR", 8080, "Intelbras"), {"Intelbras", "ONVIF"}},
        {"ONVIF then Intelbras: class filled, port set, vendor and model kept",
         reply("10.0.0.5", "ONVIF", "Onvif cam", "", 80, "Acme"),
         reply("10.0.0.5", "Intelbras", "VIP", "IPC", 8080, "Intelbras"),
         reply("10.0.0.5", "ONVIF", "Onvif cam", "IPC", 8080, "Acme"), {"ONVIF", "Intelbras"}},
        {"two Intelbras replies: the later port wins, the source once",
         reply("10.0.0.5", "Intelbras", "M", "IPC", 80), reply("10.0.0.5", "Intelbras", "M", "NVR", 8000),
         reply("10.0.0.5", "Intelbras", "M", "IPC", 8000), {"Intelbras"}},
        {"an ONVIF reply never moves the port", reply("10.0.0.5", "ONVIF", "M", "", 8080),
         reply("10.0.0.5", "ONVIF", "M", "", 80), reply("10.0.0.5", "ONVIF", "M", "", 8080), {"ONVIF"}},
    };
    for (const Case& c : cases) {
        dialog::ScanRows rows;
        const auto a = rows.merge(c.first);
        const auto b = rows.merge(c.second);
        // An empty result means the reply was refused, so both must hold a value before they are
        // dereferenced below.
        ASSERT_TRUE(a && b) << c.what;
        EXPECT_TRUE(a->inserted) << c.what;
        EXPECT_FALSE(b->inserted) << c.what;
        EXPECT_EQ(b->index, 0u) << c.what;
        ASSERT_EQ(rows.rows().size(), 1u) << c.what;
        // Comparing the whole Found also catches a change to a field that the case does not
        // mention.
        EXPECT_EQ(rows.rows()[0].found, c.want) << c.what;
        EXPECT_EQ(rows.rows()[0].sources, c.sources) << c.what;
    }
}

TEST(Merge, ReportsWhereANewRowWent) {
    dialog::ScanRows rows;
    rows.merge(reply("10.0.0.9", "ONVIF"));
    rows.merge(reply("10.0.0.1", "ONVIF"));
    const auto m = rows.merge(reply("10.0.0.5", "ONVIF"));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->inserted);
    EXPECT_EQ(m->index, 1u);
    EXPECT_EQ(ips(rows.rows()), (std::vector<std::string>{"10.0.0.1", "10.0.0.5", "10.0.0.9"}));
}

TEST(Merge, AKnownIpFindsItsRowAndSaysWhetherItChanged) {
    // Host names share the key 0 and keep their arrival order.
    const std::vector<Found> listed = {reply("10.0.0.1", "ONVIF"), reply("b.local", "ONVIF"),
                                       reply("a.local", "ONVIF"), reply("c.local", "ONVIF")};
    struct Case {
        const char* what;
        Found again;
        std::size_t index;
        bool changed;
    };
    // Three rows share key 0, so the key alone cannot identify a row and the ip itself must match.
    // The third case differs in its model, which a later reply does not replace, so it reports no
    // change.
    const Case cases[] = {
        {"a host name among others of key 0", reply("a.local", "Intelbras", "M", "NVR"), 1, true},
        {"the last of key 0", reply("c.local", "ONVIF", "M", "NVR"), 2, true},
        {"a dotted address", reply("10.0.0.1", "ONVIF", "Other", "", 80), 3, false},
        {"the same reply again", reply("b.local", "ONVIF"), 0, false},
        {"a new HTTP port", reply("10.0.0.1", "Intelbras", "M", "", 8080), 3, true},
    };
    for (const Case& c : cases) {
        dialog::ScanRows rows;
        for (const Found& f : listed) rows.merge(f);
        const auto m = rows.merge(c.again);
        ASSERT_TRUE(m) << c.what;
        EXPECT_FALSE(m->inserted) << c.what;
        EXPECT_EQ(m->index, c.index) << c.what;
        EXPECT_EQ(m->changed, c.changed) << c.what;
        EXPECT_EQ(ips(rows.rows()), (std::vector<std::string>{"b.local", "a.local", "c.local", "10.0.0.1"}))
            << c.what;
        ASSERT_NE(rows.find(c.again.ip), nullptr) << c.what;
        // Comparing addresses shows that find returns the listed row itself, at the index merge
        // reported, and not a copy.
        EXPECT_EQ(rows.find(c.again.ip), &rows.rows()[c.index]) << c.what;
    }
}

TEST(Merge, AtMost512DevicesAreListed) {
    dialog::ScanRows rows;
    auto ip = [](int n) { return "10.0." + std::to_string(n / 256) + "." + std::to_string(n % 256); };
    // Replies in falling order: every new row goes first.
    for (int n = 600; n > 0; --n) {
        const auto m = rows.merge(reply(ip(n), "ONVIF"));
        // The replies 600 down to 89 fill the 512 places. From 88 on they are refused although
        // they would sort first: a full list drops no row to make room.
        EXPECT_EQ(m.has_value(), n > 600 - 512) << ip(n);
    }
    ASSERT_EQ(rows.rows().size(), dialog::ScanRows::kMaxRows);
    EXPECT_EQ(rows.rows().front().found.ip, ip(89));
    EXPECT_EQ(rows.rows().back().found.ip, ip(600));
    EXPECT_EQ(rows.find(ip(88)), nullptr);
    // A listed device still completes its row; one not listed stays out.
    const auto known = rows.merge(reply(ip(300), "Intelbras", "M", "NVR"));
    ASSERT_TRUE(known);
    // The listed numbers run from 89 to 600 without a gap, so 300 stands at 300 - 89 = 211.
    EXPECT_EQ(known->index, 300u - 89u);
    EXPECT_EQ(rows.rows()[known->index].found.device_class, "NVR");
    EXPECT_FALSE(rows.merge(reply(ip(1), "Intelbras")));
    EXPECT_EQ(rows.rows().size(), dialog::ScanRows::kMaxRows);
}

// The detail line joins the sources in their order and adds the class unless it is empty. The
// address shows the port unless it is 80.
TEST(RowTexts, DetailLineAndAddress) {
    struct Case {
        std::vector<std::string> sources;
        const char* cls;
        std::uint16_t port;
        const char* detail;
        const char* address;
    };
    const Case cases[] = {
        {{"Intelbras", "ONVIF"}, "", 80, "Intelbras · ONVIF", "10.0.0.5"},
        {{"Intelbras", "ONVIF"}, "NVR", 8080, "Intelbras · ONVIF · NVR", "10.0.0.5:8080"},
        {{"ONVIF"}, "", 81, "ONVIF", "10.0.0.5:81"},
    };
    for (const Case& c : cases) {
        Row r{reply("10.0.0.5", c.sources.front(), "M", c.cls, c.port), c.sources};
        EXPECT_EQ(dialog::detail_line(r), c.detail);
        EXPECT_EQ(dialog::address_text(r), c.address);
    }
}

}  // namespace
