/*
 * Checks that a key byte holds its switch in bit 7 and its note in the low seven bits, and that
 * setting either keeps the other.
 */
#include "UI/Dialog/MidiKeyboard/Data/KeyboardImage.h"

#include <gtest/gtest.h>

TEST(KeyboardImageTest, KeyByteChangesOnePartAtATime)
{
    EXPECT_FALSE(key_is_on(0x3C));
    EXPECT_EQ(key_note(0x3C), 60);
    EXPECT_TRUE(key_is_on(0xBC));
    EXPECT_EQ(key_note(0xBC), 60);

    BYTE key = 0x3C;
    key = key_with_switch(key, true);
    EXPECT_EQ(key, 0xBC);
    // 64 is 0x40, so with the switch bit kept the byte is 0x80 | 0x40 = 0xC0.
    key = key_with_note(key, 64);
    EXPECT_EQ(key, 0xC0);
    key = key_with_switch(key, false);
    EXPECT_EQ(key, 0x40);
    EXPECT_EQ(key_with_note(0x80, 200), 0xC8) << "the switch bit and the low seven bits of 200 (0x48)";
}
