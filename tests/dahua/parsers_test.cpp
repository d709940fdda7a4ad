// The ChannelTitle reply and event-line readers, and the event stream's
// line splitting, on the cases devices send.
#include "dahua/parsers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dahua/event_lines.h"

namespace {

using dahua::ChannelTitle;
using dahua::EventLine;
using dahua::EventLines;
using dahua::parse_event;
using dahua::parse_titles;

TEST(ParseTitles, ReadsNamedChannelsAndSkipsTheRest) {
    struct Case {
        std::string text;
        std::vector<ChannelTitle> want;
    };
    // The index is an unsigned 32-bit decimal, a "+" allowed, and the channel is index + 1. So
    // 4294967294 gives the last channel, 4294967295; index 4294967295 has no channel after it, and
    // 4294967296 does not fit. Names are trimmed and may be empty or contain "=", keys are
    // case-sensitive, and the result keeps the order of the reply. A bad line is skipped without
    // harm to the others.
    const Case cases[] = {
        {"table.ChannelTitle[0].Name=Garagem", {{1, "Garagem"}}},
        {"  table.ChannelTitle[0].Name=  Garagem \t\n", {{1, "Garagem"}}},
        {"table.ChannelTitle[3].Name=", {{4, ""}}},
        {"table.ChannelTitle[+2].Name=Fundos", {{3, "Fundos"}}},
        {"table.ChannelTitle[x].Name=A\ntable.ChannelTitle[-1].Name=B\ntable.ChannelTitle[].Name=C", {}},
        {"table.ChannelTitle[4294967296].Name=overflow", {}},
        {"table.ChannelTitle[4294967294].Name=last", {{4294967295u, "last"}}},
        {"table.ChannelTitle[4294967295].Name=no channel after it", {}},
        {"table.ChannelTitle[0].Title=A\ntable.channeltitle[0].Name=B\ntable.ChannelTitle[0.Name=C", {}},
        {"table.ChannelTitle[1]].Name=A", {}},  // the first "]" ends the index
        {"table.ChannelTitle[0].Name=Sala=1", {{1, "Sala=1"}}},
        {"table.ChannelTitle[0].Name=Entrada\r\ntable.ChannelTitle[1].Name=Pátio\r\n",
         {{1, "Entrada"}, {2, "Pátio"}}},
        {"table.ChannelTitle[1].Name=B\nother.Config=1\ntable.ChannelTitle[0].Name=A\n", {{2, "B"}, {1, "A"}}},
        {"", {}},
        {"Error\r\nBad Request!\r\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_titles(c.text), c.want) << c.text;
}

TEST(ParseEvent, ReadsCodeActionAndIndexFromCodeOn) {
    struct Case {
        std::string line;
        std::optional<EventLine> want;
    };
    // Reading starts at "Code=", wherever it stands in the line, and stops at the data part, so
    // the "index"=5 inside the JSON does not count. A missing, negative, too large or non-numeric
    // index becomes 0, while an empty or missing code means no event. Spaces around the index are
    // dropped, those in an action stay.
    const Case cases[] = {
        {"Code=VideoMotion;action=Start;index=0", EventLine{"VideoMotion", "Start", 0}},
        {"Code=VideoMotion;action=Start;index=0;data={\n\"a\": 1;\"index\"=5}", EventLine{"VideoMotion", "Start", 0}},
        {"  Code=VideoMotion;action=Stop;index=3\r\n", EventLine{"VideoMotion", "Stop", 3}},
        {"Code=CrossLineDetection;action=Pulse;index=x", EventLine{"CrossLineDetection", "Pulse", 0}},
        {"Code=VideoLoss;action=Start", EventLine{"VideoLoss", "Start", 0}},
        {"Code=A;action=Start;index= +7 ", EventLine{"A", "Start", 7}},
        {"Code=A;action=Start;index=-1", EventLine{"A", "Start", 0}},
        {"Code=A;action=Start;index=4294967296", EventLine{"A", "Start", 0}},
        {"Content-Type: text/plain; Code=AlarmLocal;action=Start;index=1", EventLine{"AlarmLocal", "Start", 1}},
        {"Code=A;data=x;index=4", EventLine{"A", "", 0}},  // nothing after the data part
        {"Code=A;Code=B;action=Start;action= Stop", EventLine{"B", " Stop", 0}},  // later parts replace, untrimmed
        {"Code=A;Action=Start;INDEX=2;noequals;action=Pulse", EventLine{"A", "Pulse", 0}},
        {"Code=;action=Start;index=0", std::nullopt},
        {"Heartbeat", std::nullopt},
        {"code=VideoMotion;action=Start", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_event(c.line), c.want) << c.line;
}

TEST(ParseEvent, CutsCodeAndActionAt256BytesOnACharacterBoundary) {
    const std::string a255(255, 'a'), a256(256, 'a');
    struct Case {
        std::string code, action;  // as sent
        std::string want_code, want_action;
    };
    // A character that would pass byte 256 is left out whole: 255 bytes plus the two of "é" make
    // 257, so 255 remain. The car takes four bytes, so 254 + 4 = 258 leaves 254. With "é" in
    // front, 2 + 254 letters fill the 256 exactly.
    const Case cases[] = {
        {a256, "Start", a256, "Start"},
        {a256 + "b", "Start", a256, "Start"},
        {std::string(60000, 'c'), std::string(60000, 'd'), std::string(256, 'c'), std::string(256, 'd')},
        {a255 + "é", "Start", a255, "Start"},          // "é" would end at byte 257
        {"é" + std::string(300, 'e'), "Start", "é" + std::string(254, 'e'), "Start"},
        {std::string(254, 'a') + "🚗", a255 + "🚗", std::string(254, 'a'), a255},
    };
    for (const auto& c : cases) {
        // The index behind the long parts must still be read: the limit shortens the stored
        // values, not the text that is parsed.
        auto e = parse_event("Code=" + c.code + ";action=" + c.action + ";index=2");
        ASSERT_TRUE(e) << c.code.size();
        EXPECT_EQ(e->code, c.want_code) << c.code.size();
        EXPECT_EQ(e->action, c.want_action) << c.action.size();
        EXPECT_EQ(e->index, 2u);
    }
}

// Copies each view into a string of its own, so that the result does not depend on the splitter's
// buffer. Unfinished text stays in `lines` and carries over to the next call.
std::vector<std::string> feed(EventLines& lines, const std::vector<std::string>& chunks) {
    std::vector<std::string> out;
    for (const auto& c : chunks) lines.feed(c, [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

TEST(EventLines, ALineSplitAcrossChunksComesOnceWhenItsLineFeedArrives) {
    EventLines lines;
    EXPECT_TRUE(feed(lines, {"Code=VideoMo", "tion;action=St"}).empty());
    // The three pieces join into one line. Line ends are kept, the empty line is handed over as
    // well, and "Code=C" waits for the line feed of the next call.
    EXPECT_EQ(feed(lines, {"art;index=0\r\nCode=B\n\nCode=C"}),
              (std::vector<std::string>{"Code=VideoMotion;action=Start;index=0\r\n", "Code=B\n", "\n"}));
    EXPECT_EQ(feed(lines, {"\n"}), std::vector<std::string>{"Code=C\n"});
    EXPECT_EQ(lines.pending(), 0u);
}

TEST(EventLines, ACharacterSplitBetweenChunksStaysWhole) {
    EventLines lines;
    std::string name = "C\xc3\xa2mera";  // "Câmera", its "â" split below
    // The first chunk ends after "\xc3", the second starts with "\xa2". Decoding chunk by chunk
    // would turn both halves into U+FFFD, so the decoding has to wait for the whole line.
    auto out = feed(lines, {"Code=" + name.substr(0, 2), name.substr(2) + "\n"});
    EXPECT_EQ(out, std::vector<std::string>{"Code=" + name + "\n"});
    // Bytes that are not UTF-8 still become U+FFFD, once per bad sequence.
    out = feed(lines, {"Code=\xff\xe2\x82", "A\n"});
    // "\xff" is one bad sequence and the cut-off "\xe2\x82" another, hence two marks, and the "A"
    // after them survives. The literal is split before "A" because A is a hex digit and would be
    // read as part of "\xbd".
    EXPECT_EQ(out, std::vector<std::string>{"Code=\xef\xbf\xbd\xef\xbf\xbd" "A\n"});
}

TEST(EventLines, MoreThan65536BytesWithoutALineFeedAreDropped) {
    EventLines lines;
    // No line feed in here, so nothing is handed over and every byte stays pending.
    feed(lines, {std::string(EventLines::kMaxPending, 'x')});
    EXPECT_EQ(lines.pending(), EventLines::kMaxPending);  // exactly the limit stays
    feed(lines, {"y"});
    EXPECT_EQ(lines.pending(), 0u);  // one byte more discards it all

    // A chunk of 70,000 bytes: its complete lines are read, the rest dropped.
    std::string big = "Code=A\n" + std::string(70000, 'z');
    // The limit applies to what is left after the complete lines are taken out, not to the size of
    // the chunk.
    EXPECT_EQ(feed(lines, {big}), std::vector<std::string>{"Code=A\n"});
    EXPECT_EQ(lines.pending(), 0u);
    // After a drop the splitter starts afresh: it does not skip ahead to the next line feed, so
    // what follows counts as a new line.
    EXPECT_EQ(feed(lines, {"Code=B\n"}), std::vector<std::string>{"Code=B\n"});
}

}  // namespace
