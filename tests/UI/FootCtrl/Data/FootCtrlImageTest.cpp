// The 4-switch controller's image: where banks, slots and settings lie, and
// how bytes from the device select modes and panels.
#include "UI/Dialog/FootCtrl/Data/FootCtrlImage.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace FootCtrlMode;

// Pins the byte layout of the 4-switch controller's image and what its mode byte selects. A bank
// is looked up by switch and bank, and the place found carries two write ranges, the 80-byte bank
// and its 128-byte custom slot; the interface bank has a single range, as no slot goes with it.
// One-byte settings are located by their address inside an image struct, and mode bytes are mapped
// to a radio index and a set of panels.
TEST(FootCtrlImage, BanksAndTheirWrites)
{
    const struct
    {
        int footSwitch;
        EFootBank bank;
        // Switch records lie 161 bytes apart, a mode byte followed by two banks of 80, so switch
        // C's bank B starts at 335 + 1 + 80 = 416.
        UINT bankOffset;
        // The four A slots come before the four B slots: switch D's A slot is at 818 + 3 * 128 =
        // 1202, and the B slots begin at 818 + 4 * 128 = 1330.
        UINT slotOffset;
        // clang-format off
    } cases[] = {
        {0, FOOT_BANK_A, 14,  818},
        {0, FOOT_BANK_B, 94,  1330},
        {2, FOOT_BANK_B, 416, 1586}, // switch C: record at 335
        {3, FOOT_BANK_A, 497, 1202},
        {7, FOOT_BANK_A, 497, 1202}, // beyond D: still inside the image, switch D
        {-1, FOOT_BANK_B, 94, 1330},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.footSwitch);
        const SFootBankPlace p = FootCtrlBankPlace(c.footSwitch, c.bank);
        EXPECT_EQ(p.bankOffset, c.bankOffset);
        EXPECT_EQ(p.slotOffset, c.slotOffset);
        // Ends the test on a wrong count, so that the ranges below are read only when both are
        // there.
        ASSERT_EQ(p.writeCount, 2);
        EXPECT_EQ(p.writes[0].offset, c.bankOffset);
        EXPECT_EQ(p.writes[0].length, 80u);
        EXPECT_EQ(p.writes[1].offset, c.slotOffset);
        EXPECT_EQ(p.writes[1].length, 128u);
    }
    const SFootBankPlace i = FootCtrlInterfacePlace();
    EXPECT_EQ(i.bankOffset, 658u);
    ASSERT_EQ(i.writeCount, 1);
    EXPECT_EQ(i.writes[0].offset, 658u);
    EXPECT_EQ(i.writes[0].length, 80u);
}

TEST(FootCtrlImage, OneByteSettingsLieWhereTheDeviceReadsThem)
{
    SFootCtrlImage image;
    std::memset(&image, 0, sizeof(image));
    const UINT modes[] = {13, 174, 335, 496};
    const UINT keys[] = {2, 4, 6, 8};
    const UINT visuals[] = {3, 5, 7, 9};
    const UINT keyboard[] = {1842, 1846, 1850, 1854};
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(FootCtrlSwitchModeOffset(k), modes[k]);
        EXPECT_EQ(ImageOffsetOf(image, &image.customKey[k].item), keys[k]);
        EXPECT_EQ(ImageOffsetOf(image, &image.customKey[k].visual), visuals[k]);
        EXPECT_EQ(ImageOffsetOf(image, &image.keyboard[k].key), keyboard[k]);
    }
    EXPECT_EQ(ImageOffsetOf(image, &image.customKeyI), 10u);
    EXPECT_EQ(FOOT_CTRL_INTERFACE_TYPE_OFFSET, 12u);
}

TEST(FootCtrlImage, ModesAndPanels)
{
    const struct
    {
        BYTE mode;
        int radio;
        bool mask;
        bool customMode;
        bool customKeyboard;
        // clang-format off
    } cases[] = {
        {MODE_PROGRAM_CHANGE_A, 0,  true,  false, false},
        {MODE_CUSTOM,           7,  true,  true,  false},
        {MODE_ADVANCED_CUSTOM,  9,  false, false, false},
        {MODE_CUSTOM_KEYBOARD,  10, true,  false, true},
        {MODE_PROGRAM_CHANGE_C, 11, true,  false, false},
        {15,                    11, true,  false, false}, // checks "Program change C"
        {255,                   11, true,  false, false},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // The cast makes the trace show a number, since a BYTE would be streamed as a character.
        SCOPED_TRACE(int(c.mode));
        EXPECT_EQ(FootCtrlModeIndex(c.mode), c.radio);
        const SFootCtrlPanels p = FootCtrlPanelsForMode(c.mode);
        EXPECT_EQ(p.boMask, c.mask);
        EXPECT_EQ(p.boCustomMode, c.customMode);
        EXPECT_EQ(p.boCustomKeyboard, c.customKeyboard);
    }
}
