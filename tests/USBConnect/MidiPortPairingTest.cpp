#include "USBConnect/MidiDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct SPairCase
{
    const char* in;
    const char* out;
    bool shared;    // pairs on a system with one two-way port (ALSA)
    bool perClient; // pairs on a system of one client per side (JACK)
};
} // namespace

TEST(MidiPortPairing, NamesOfOneDevice)
{
    // clang-format off
    const SPairCase cases[] = {
        // ALSA: one port, one name in both lists.
        {"Dev MIDI 1", "Dev MIDI 1", true, true},
        {"Dev MIDI 1", "Dev MIDI 2", false, false},
        {"Dev-01", "Dev", false, true},
        // JACK: the second client of a repeated name is renamed.
        {"Dev-01:Dev", "Dev:Dev", false, true},
        {"Dev:Dev", "Dev-01:Dev", false, true},
        {"Dev-02:Dev", "Dev-01:Dev", false, true},
        {"Dev-123:Dev", "Dev:Dev", false, true},
        {"Synth-07-01:Synth-07", "Synth-07:Synth-07", false, true}, // a client name ending in "-07"
        {"RtMidi Output Client-03:RtMidi Output", "RtMidi Output Client:RtMidi Output", false, true},
        // a2jmidid: the bridged ALSA port's two directions.
        {"a2j:Dev [20] (capture): Dev MIDI 1", "a2j:Dev [20] (playback): Dev MIDI 1", false, true},
        // Not one device.
        {"Dev:Dev", "Other:Dev", false, false},
        {"Dev-01:in", "Dev:out", false, false},
        {"Dev-1:Dev", "Dev:Dev", false, false},     // not JACK's suffix
        {"Dev-01-01:Dev", "Dev:Dev", false, false}, // JACK adds one suffix, not two
        {"Dev-ab:Dev", "Dev:Dev", false, false},
        {"Dev:Dev-01", "Dev:Dev", false, false},    // the suffix belongs to the client
        {"-01:Dev", ":Dev", false, false},          // no client name before it
        {"a2j:Dev [20] (capture): Dev MIDI 1", "a2j:Dev [24] (playback): Dev MIDI 1", false, false},
        {"a2j:Dev [20] (capture): Dev MIDI 1", "a2j:Dev [20] (playback): Dev MIDI 2", false, false},
        {"Synth (capture)", "Synth2 (playback)", false, false},
    };
    // clang-format on
    for (const SPairCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.in) + " / " + c.out);
        EXPECT_EQ(MidiPortsPair(c.in, c.out, MIDI_PORT_NAMING_SHARED), c.shared);
        EXPECT_EQ(MidiPortsPair(c.in, c.out, MIDI_PORT_NAMING_PER_CLIENT), c.perClient);
    }
}

TEST(MidiPortPairing, WordsInTheOrderOfTrying)
{
    // Inputs in index order, for each its outputs in index order.
    const std::vector<std::string> ins = {"A-01:A", "B-01:B", "A-02:A"};
    const std::vector<std::string> outs = {"B:B", "A:A", "C:C", "A-03:A"};
    EXPECT_EQ(PairedPortWords(ins, outs, MIDI_PORT_NAMING_PER_CLIENT),
              std::vector<unsigned>(
                  {(1u << 16) | 0, (3u << 16) | 0, (0u << 16) | 1, (1u << 16) | 2, (3u << 16) | 2}));
    EXPECT_TRUE(PairedPortWords(ins, outs, MIDI_PORT_NAMING_SHARED).empty());

    // Inputs A, B and outputs B, A: input 0 with output 1 comes first, word 65,536.
    EXPECT_EQ(PairedPortWords({"A", "B"}, {"B", "A"}, MIDI_PORT_NAMING_SHARED),
              std::vector<unsigned>({65536u, 1u}));
    EXPECT_EQ(PortWordOutput(65536u), 1u);
    EXPECT_EQ(PortWordInput(65536u), 0u);
    EXPECT_EQ(PortWordOutput((2u << 16) | 1u), 2u);
    EXPECT_EQ(PortWordInput((2u << 16) | 1u), 1u);
}

// The transport's own ports, as ALSA and JACK list them, are no device.
TEST(MidiPortPairing, OwnPortsAreKnownByTheirClientAndPortNames)
{
    struct
    {
        const char* name;
        bool own;
        // clang-format off
    } cases[] = {
        {"RtMidi Input Client:RtMidi Input", true},              // JACK
        {"RtMidi Output Client:RtMidi Output", true},
        {"RtMidi Input Client-02:RtMidi Input", true},           // JACK renamed a second client
        {"RtMidi Input Client:RtMidi Input 128:0", true},        // ALSA adds the address
        {"RtMidi Output Client:RtMidi Output 129:1", true},
        {"RtMidi Input Client:RtMidi Output", false},            // client and port do not match
        {"RtMidi Input Client:RtMidi Input Foo", false},
        {"RtMidi Input Client:RtMidi Input 128", false},
        {"RtMidi Input Client:RtMidi Input2", false},
        {"RtMidi Input Client-1:RtMidi Input", false},           // not JACK's suffix
        {"RtMidi Input Client", false},
        {"Dev:Dev", false},
        {"Dev MIDI 1 20:0", false},
        {"a2j:RtMidi Input Client [130] (playback): RtMidi Input", false},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(IsOwnMidiPort(c.name), c.own) << c.name;
}
