// The 4-switch controller's image: where banks, slots and settings lie, and
// how bytes from the device select modes and panels.
#include "UI/Dialog/FootCtrl/Data/FootCtrlImage.h"

#include <gtest/gtest.h>

using namespace FootCtrlMode;

TEST(FootCtrlImage, BanksAndTheirWrites)
{
    const struct
    {
        int footSwitch;
        EFootBank bank;
        UINT bankOffset;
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
    const UINT modes[] = {13, 174, 335, 496};
    const UINT keys[] = {2, 4, 6, 8};
    const UINT visuals[] = {3, 5, 7, 9};
    const UINT keyboard[] = {1842, 1846, 1850, 1854};
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(FootCtrlSwitchModeOffset(k), modes[k]);
        EXPECT_EQ(FootCtrlCustomKeyOffset(k), keys[k]);
        EXPECT_EQ(FootCtrlVisualOffset(k), visuals[k]);
        EXPECT_EQ(FootCtrlKeyboardKeyOffset(k), keyboard[k]);
    }
    EXPECT_EQ(FOOT_CTRL_KEY_I_OFFSET, 10u);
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
        SCOPED_TRACE(int(c.mode));
        EXPECT_EQ(FootCtrlModeIndex(c.mode), c.radio);
        const SFootCtrlPanels p = FootCtrlPanelsForMode(c.mode);
        EXPECT_EQ(p.boMask, c.mask);
        EXPECT_EQ(p.boCustomMode, c.customMode);
        EXPECT_EQ(p.boCustomKeyboard, c.customKeyboard);
    }
    EXPECT_STREQ(FOOT_CTRL_MODE_LABELS[FootCtrlModeIndex(15)], "Program change C");
    EXPECT_EQ(FootCtrlInterfaceIndex(0), 0);
    EXPECT_EQ(FootCtrlInterfaceIndex(9), 1);
}

TEST(FootCtrlImage, KeyboardKeyNames)
{
    const QStringList names = FootCtrlKeyboardKeyNames();
    ASSERT_EQ(names.size(), FOOT_CTRL_KEYBOARD_KEYS);
    EXPECT_EQ(names[0], "A");
    EXPECT_EQ(names[25], "Z");
    EXPECT_EQ(names[26], QString(QChar(0x2191)));
    EXPECT_EQ(names[29], QString(QChar(0x2192)));
    EXPECT_EQ(names[30], "PAGE UP");
    EXPECT_EQ(names[33], "Enter");
}
