// The custom-mode key lists and the keyboard keys of both foot-controller
// editors.
#include "UI/Dialog/FootCtrlCommon/Data/FootNameTables.h"

#include <gtest/gtest.h>

// Exact string comparison at chosen indices pins both the joined text and where the two lists
// part: in list a channel pressure is item 128, while list i has Program Change there and channel
// pressure at 129.
TEST(FootNameTables, ItemsJoinLongAndShortNames)
{
    const QStringList a = FootCustomModeItemsA();
    const QStringList i = FootCustomModeItemsI();
    // The sizes are asserted first because at() in the loop below must not be given an index past
    // the end.
    ASSERT_EQ(a.size(), FOOT_KEY_ITEMS_A);
    ASSERT_EQ(i.size(), FOOT_KEY_ITEMS_I);
    const struct
    {
        const QStringList* list;
        int index;
        const char* text;
        // clang-format off
    } cases[] = {
        {&a, 0,   "Bank Select MSB(MIDI CC0)"},
        {&a, 1,   "Modulation Wheel MSB(MIDI CC1)"},
        {&a, 127, "Poly Mode On(MIDI CC127)"},
        {&a, 128, "Mono Afertouch(Channel Pressure)"},
        {&a, 132, "Pin Receiver(Active Sensing)"},
        {&a, 133, "Restore power-up state(Reset All Receivers)"},
        {&i, 1,   "Modulation Wheel MSB(MIDI CC1)"},
        {&i, 128, "Select Preset(Program Change)"},
        {&i, 129, "Mono Aftertouch(Channel Pressure)"},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.list->at(c.index), c.text);
    }
}

TEST(FootNameTables, KeyboardKeyNames)
{
    const QStringList names = FootKeyboardKeyNames();
    ASSERT_EQ(names.size(), FOOT_KEYBOARD_KEYS);
    EXPECT_EQ(names[0], "A");
    EXPECT_EQ(names[25], "Z");
    // The arrow keys follow Z as single Unicode characters, up at 26 and right at 29; the named
    // keys start at 30.
    EXPECT_EQ(names[26], QString(QChar(0x2191)));
    EXPECT_EQ(names[29], QString(QChar(0x2192)));
    EXPECT_EQ(names[30], "PAGE UP");
    EXPECT_EQ(names[33], "Enter");
}
