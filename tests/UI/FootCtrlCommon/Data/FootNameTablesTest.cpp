// The custom-mode key lists of both foot-controller editors.
#include "UI/Dialog/FootCtrlCommon/Data/FootNameTables.h"

#include <gtest/gtest.h>

TEST(FootNameTables, ItemsJoinLongAndShortNames)
{
    const QStringList a = FootCustomModeItemsA();
    const QStringList i = FootCustomModeItemsI();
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

TEST(FootNameTables, StoredBytesSelectAnItemOrNone)
{
    const struct
    {
        int byte;
        int count;
        int index;
        // clang-format off
    } cases[] = {
        {0,   134, 0},
        {133, 134, 133},
        {134, 134, -1},
        {200, 134, -1},
        {129, 130, 129},
        {130, 130, -1},
        {255, 34,  -1},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(FootComboIndexFromByte(c.byte, c.count), c.index);
    }
    EXPECT_EQ(FootByteFromComboIndex(-1), 255) << "no item is written back as 255";
    EXPECT_EQ(FootByteFromComboIndex(0), 0);
    EXPECT_EQ(FootByteFromComboIndex(133), 133);
}
