/*
 * Checks the table lookups and offset arithmetic that turn raw numbers into names, indices and
 * addresses, mostly at and just past the limits of their ranges.
 */
#include "UI/Dialog/MidiDeviceEditor/Data/MidiDeviceRecords.h"

#include <gtest/gtest.h>

TEST(MidiDeviceRecordsTest, NamesOfNumbersPastTheTablesArePlaceholders)
{
    // Twelve notes make an octave and number 0 lies in octave -1: 127 is 10 * 12 + 7, so it is the
    // eighth note, G, of octave 9.
    struct SCase
    {
        int number;
        QString controller;
        QString note;
    };
    // clang-format off
    const SCase cases[] = {
        {0,   "Bank Select MSB",      "C (-1)"},
        {1,   "Modulation Wheel MSB", "C# (-1)"},
        {127, "Poly Mode On",         "G (9)"},
        {128, "--",                   "--"},
        {255, "--",                   "--"},
        {-1,  "--",                   "--"},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(midi_controller_name(c.number), c.controller);
        EXPECT_EQ(midi_note_name(c.number), c.note);
    }
}

TEST(MidiDeviceRecordsTest, IndicesFromDeviceBytesStayInTheirTable)
{
    // Values are pulled to the nearest valid index, so 255 of 11 gives 10 and -4 gives 0. A count
    // of 0 also gives 0, which is no element of an empty table.
    struct SCase
    {
        int value;
        int count;
        int index;
    };
    // clang-format off
    const SCase cases[] = {
        {0,   8,  0},
        {7,   8,  7},
        {8,   8,  7},
        {255, 11, 10},
        {-4,  11, 0},
        {3,   0,  0},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.count);
        EXPECT_EQ(clamp_table_index(c.value, c.count), c.index);
    }
}

TEST(MidiDeviceRecordsTest, AddressOfAFieldIsItsOffsetInTheMirror)
{
    struct SMirror
    {
        BYTE head[3];
        SButtonRecord buttons[2];
    } mirror{};
    EXPECT_EQ(image_offset(mirror, &mirror.head[0]), 0u);
    // Three head bytes, one whole 70-byte record, then the 5 bytes before sysex. The data starts
    // one byte later, after the length. These sums hold only while the records have no padding.
    EXPECT_EQ(image_offset(mirror, &mirror.buttons[1].sysex), 3u + 70u + 5u);
    EXPECT_EQ(image_offset(mirror, &mirror.buttons[1].sysex.data[63]), 3u + 70u + 6u + 63u);
}
