/*
 * Checks how raw MIDI bytes become the coloured text lines of a monitor. Each tick's bytes are
 * parsed on their own with a table of channel messages, and the lines of successive ticks are
 * joined in order. Since the parser gets nothing from the tick before, a message split between two
 * ticks is not put together again. The cases fix which incomplete or interrupted messages are
 * dropped and which are still shown.
 */
#include "UI/Dialog/MidiDeviceEditor/Data/MidiMonitor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
typedef std::vector<BYTE> Bytes;
typedef std::vector<SMidiMonitorLine> Lines;

const QString RED = "#ff0000";
const QString GREEN = "#00ff00";
const QString SYSEX = "#70ff70";

// The lines of a run of ticks, one parse per tick as the editors do.
Lines parse_ticks(const std::vector<Bytes>& ticks)
{
    const std::map<int, MidiCodeType> codes = make_midi_code_map();
    Lines lines;
    for (const Bytes& tick : ticks)
    {
        // The call receives this tick's bytes and the constant table only, so the leftover data
        // bytes of a split message arrive here as stray bytes.
        const Lines more = parse_midi_monitor(tick.data(), UINT(tick.size()), codes);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    return lines;
}

} // namespace

// Readable lines in test failures; found by argument lookup.
void PrintTo(const SMidiMonitorLine& line, std::ostream* os)
{
    *os << '"' << line.strText.toStdString() << "\" in " << line.strColor.toStdString();
}

TEST(MidiMonitorTest, TicksOfBytesBecomeLines)
{
    // The high half of the status byte picks the message and the low half is the channel, so B2 is
    // looked up as B0. Any status byte inside an unfinished message drops that message and is
    // itself used up: in 90 3C 80 3C 00 the 80 ends the note on, and 3C 00 are then stray bytes.
    // The same holds within SysEx, where only F7 ends the message properly.
    struct SCase
    {
        const char* name;
        // Each inner list is one tick. At its end an unfinished SysEx is shown as far as it came,
        // but an unfinished channel message is lost: F0 7E 7F gives a line, B0 07 gives none.
        std::vector<Bytes> ticks;
        Lines lines;
    };
    // clang-format off
    const SCase cases[] = {
        {"note on, note off", {{0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}},
            {{"Note ON - 90 3C 64 ", GREEN}, {"Note OFF - 80 3C 00 ", RED}}},
        {"program change", {{0xC0, 0x05}}, {{"Program Change - C0 05 ", "#00ffff"}}},
        {"the other channel messages, any channel", {{0xA1, 0x3C, 0x40, 0xB2, 0x07, 0x64, 0xDF, 0x40, 0xEF, 0x00, 0x40, 0x9F, 0x01, 0x0A}},
            {{"Poly Aftertouch - A1 3C 40 ", "#0f0fff"}, {"Control/Mode Change - B2 07 64 ", "#ff00f0"},
             {"Channel Aftertouch - DF 40 ", "#ff00ff"}, {"Pitch Bend - EF 00 40 ", "#ffff00"},
             {"Note ON - 9F 01 0A ", GREEN}}},
        {"message cut by the end of the bytes", {{0x90, 0x3C}}, {}},
        {"clock inside a message drops it", {{0x90, 0x3C, 0xF8, 0x64}}, {}},
        {"clock inside, then a whole message", {{0x90, 0x3C, 0xF8, 0x64, 0x80, 0x3C, 0x00}},
            {{"Note OFF - 80 3C 00 ", RED}}},
        {"new status inside a message drops both", {{0x90, 0x3C, 0x80, 0x3C, 0x00}}, {}},
        {"running status is not read", {{0x90, 0x3C, 0x64, 0x3E, 0x64, 0x40, 0x00}},
            {{"Note ON - 90 3C 64 ", GREEN}}},
        {"stray data bytes before a message", {{0x3C, 0x64, 0x00, 0x90, 0x3C, 0x64}},
            {{"Note ON - 90 3C 64 ", GREEN}}},
        {"system bytes outside SysEx", {{0xF8, 0xFE, 0xF1, 0x01, 0xF2, 0x00, 0x00, 0xF3, 0xF6, 0xFA, 0xFF, 0xF7}}, {}},
        {"stray end of SysEx", {{0xF7, 0xC0, 0x05}}, {{"Program Change - C0 05 ", "#00ffff"}}},
        {"SysEx", {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}, {{"SyeEx - F0 7E 7F 06 01 F7 ", SYSEX}}},
        {"SysEx cut by the end of the bytes", {{0xF0, 0x01, 0x02}}, {{"SyeEx - F0 01 02 ", SYSEX}}},
        {"lone SysEx start", {{0xF0}}, {{"SyeEx - F0 ", SYSEX}}},
        {"status inside SysEx", {{0xF0, 0x01, 0x90, 0x3C, 0x64}}, {}},
        {"clock inside SysEx", {{0xF0, 0x01, 0xF8, 0x02, 0xF7, 0xC0, 0x05}},
            {{"Program Change - C0 05 ", "#00ffff"}}},
        {"SysEx start inside SysEx", {{0xF0, 0x01, 0xF0, 0x02, 0xF7}}, {}},
        {"two SysEx messages and a note", {{0xF0, 0x01, 0xF7, 0xF0, 0x0A, 0xF7, 0x80, 0x00, 0x00}},
            {{"SyeEx - F0 01 F7 ", SYSEX}, {"SyeEx - F0 0A F7 ", SYSEX}, {"Note OFF - 80 00 00 ", RED}}},
        {"SysEx split over two ticks", {{0xF0, 0x7E, 0x7F}, {0x06, 0x01, 0xF7, 0x90, 0x3C, 0x64}},
            {{"SyeEx - F0 7E 7F ", SYSEX}, {"Note ON - 90 3C 64 ", GREEN}}},
        {"message split over two ticks", {{0xB0, 0x07}, {0x64, 0xC0, 0x05}},
            {{"Program Change - C0 05 ", "#00ffff"}}},
        {"empty tick", {{}}, {}},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Text, colour and order must all match; the text keeps the blank after its last byte.
        EXPECT_EQ(parse_ticks(c.ticks), c.lines);
    }
}

TEST(MidiMonitorTest, TableHoldsTheSevenChannelMessages)
{
    const std::map<int, MidiCodeType> codes = make_midi_code_map();
    std::vector<int> keys;
    for (const auto& entry : codes)
        keys.push_back(entry.first);
    // The keys are status bytes with channel 0, and the map yields them in ascending order, so the
    // list can be compared directly.
    EXPECT_EQ(keys, (std::vector<int>{0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0}));
    // The length includes the status byte: C0 05 is a complete message of 2, and EF 00 40 one of
    // 3.
    EXPECT_EQ(codes.at(0xC0).len, 2);
    EXPECT_EQ(codes.at(0xD0).len, 2);
    EXPECT_EQ(codes.at(0xE0).len, 3);
}

TEST(MidiMonitorTest, NullBytesGiveNoLines)
{
    // The count of 16 says there are bytes to read, so the null pointer itself has to end the
    // parse before the first access.
    EXPECT_TRUE(parse_midi_monitor(nullptr, 16, make_midi_code_map()).empty());
}
