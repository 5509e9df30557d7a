// The extended controller's image: records addressed by group bytes from the
// device stay inside the image, and the key, modifier and turner tables.
#include "UI/Dialog/FootCtrlPlus/Data/FootCtrlPlusImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace FootCtrlPlusMode;

namespace
{
// Checks the offset arithmetic and the lookup tables of the extended controller's image, with no
// device or editor. The offset tests start from a zeroed image, set its mode and group bytes and
// compare the resulting places with hand-worked numbers; one of them sweeps all 256 values of a
// group byte. The others feed table and step functions with values in and out of range, since a
// stored byte can hold either.
std::unique_ptr<SFootCtrlPlusImage> zeroImage()
{
    std::unique_ptr<SFootCtrlPlusImage> image(new SFootCtrlPlusImage);
    std::memset(image.get(), 0, sizeof(*image));
    return image;
}
} // namespace

// An advanced record is a mode byte, two banks of 80 bytes and two slot blocks of 128, 417 in all.
// With its start at 3846, bank A is at 3847 and its slots at 3846 + 1 + 160 = 4007. A mix record
// has 5 more bytes in front, so its bank A is 6 bytes in.
TEST(FootCtrlPlusImage, BanksOfTheAdvancedAndTheMixKeyAreas)
{
    const struct
    {
        const char* name;
        BYTE mode;
        // Zero-based, and limited to the last group: 200 counts as 7.
        BYTE advGroup;
        // Limited to 5. Some rows set the group byte of the area not in use, to show that it has
        // no effect on the result.
        BYTE mixGroup;
        int switchOrPedal;
        EFootBank bank;
        UINT bankOffset;
        UINT slotOffset;
        // The range sent to the device is the whole area and not just the bank: 8 × 1668 = 13344
        // bytes for advanced, 6 × 1688 = 10128 for mix key.
        SImageRange write;
        // clang-format off
    } cases[] = {
        // 93 + 2 × 1668 + 1 × 417 = 3846
        {"advanced, group 3, switch B, bank A", MODE_ADVANCED_CUSTOM, 2, 0, 1, FOOT_BANK_A, 3847,  4007,  {93, 13344}},
        {"advanced, group 1, switch A, bank B", MODE_ADVANCED_CUSTOM, 0, 5, 0, FOOT_BANK_B, 174,   382,   {93, 13344}},
        // 93 + 7 × 1668 + 3 × 417 = 13020
        {"advanced, group byte 200",            MODE_ADVANCED_CUSTOM, 200, 0, 3, FOOT_BANK_B, 13101, 13309, {93, 13344}},
        // 13509 + 5 × 1688 + 3 × 422 = 23215
        {"mix key, group 6, pedal D, bank B",   MODE_MIX_KEY,         0, 5, 3, FOOT_BANK_B, 23301, 23509, {13509, 10128}},
        {"mix key, group byte 255",             MODE_MIX_KEY,         0, 255, 3, FOOT_BANK_B, 23301, 23509, {13509, 10128}},
        {"other mode uses the mix pedal",       MODE_CUSTOM,          3, 0, 0, FOOT_BANK_A, 13515, 13675, {13509, 10128}},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto image = zeroImage();
        image->mode = c.mode;
        image->advGroup = c.advGroup;
        image->mixKeyGroup = c.mixGroup;
        const SFootBankPlace p = FootCtrlPlusBankPlace(*image, c.switchOrPedal, c.bank);
        EXPECT_EQ(p.bankOffset, c.bankOffset);
        EXPECT_EQ(p.slotOffset, c.slotOffset);
        // Checked before writes[0] is read, and fatal, so an empty list is never looked into.
        ASSERT_EQ(p.writeCount, 1);
        EXPECT_EQ(p.writes[0].offset, c.write.offset);
        EXPECT_EQ(p.writes[0].length, c.write.length);
    }
    // The interface bank needs no image, as its place is fixed: 80 bytes from 13, ending where the
    // advanced area starts at 93.
    const SFootBankPlace i = FootCtrlPlusInterfacePlace();
    EXPECT_EQ(i.bankOffset, 13u);
    EXPECT_EQ(i.writes[0].length, 80u);
}

// Group bytes can hold any value, so each one is tried with each record getter.
TEST(FootCtrlPlusImage, EveryGroupByteAddressesARecordInsideItsArea)
{
    auto image = zeroImage();
    const auto* base = reinterpret_cast<const BYTE*>(image.get());
    // An int, because a BYTE would wrap from 255 to 0 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte)
    {
        image->advGroup = BYTE(byte);
        image->customKeyGroup = BYTE(byte);
        image->mixKeyGroup = BYTE(byte);
        // -1 and 4 lie just outside the four switches, 0 to 3, and must be limited as well.
        for (int s = -1; s <= 4; ++s)
        {
            SCOPED_TRACE(testing::Message() << "group byte " << byte << ", switch " << s);
            for (BYTE mode : {BYTE(MODE_ADVANCED_CUSTOM), BYTE(MODE_MIX_KEY)})
            {
                image->mode = mode;
                const SFootBankPlace p = FootCtrlPlusBankPlace(*image, s, FOOT_BANK_B);
                const SImageRange area = p.writes[0];
                EXPECT_GE(p.bankOffset, area.offset);
                // Bank B's slots are the last part of a record, so their end is the furthest byte
                // that could leave the area.
                EXPECT_LE(p.slotOffset + CUSTOM_MIDI_CODE_LEN, area.offset + area.length);
            }
            const auto* adv = reinterpret_cast<const BYTE*>(&CurrentAdvSwitchRecord(*image, s));
            const auto* key = reinterpret_cast<const BYTE*>(&CurrentCustomKeyRecord(*image, s));
            const auto* mix = reinterpret_cast<const BYTE*>(&CurrentMixKeyRecord(*image, s));
            // These are the ends of the areas: 93 + 13344 = 13437, then 13437 + 6 × 12 = 13509,
            // then 13509 + 10128 = 23637.
            EXPECT_LE(adv + sizeof(SAdvSwitchRecord), base + 13437);
            EXPECT_LE(key + sizeof(SCustomKeyRecord), base + 13509);
            EXPECT_LE(mix + sizeof(SMixKeyRecord), base + 23637);
            // The offset functions must limit group and switch just as the getters do, or a write
            // would go to a different record from the one edited.
            EXPECT_EQ(UINT(adv - base), AdvSwitchRecordOffset(byte, s));
            EXPECT_EQ(UINT(mix - base), MixKeyRecordOffset(byte, s));
        }
    }
    EXPECT_EQ(AdvSwitchRecordOffset(7, 3), 93u + 7 * 1668 + 3 * 417);
    image->customKeyGroup = 5;
    // The last key record starts at 13506 and is 3 bytes long, so it ends exactly at 13509.
    EXPECT_EQ(ImageOffsetOf(*image, &CurrentCustomKeyRecord(*image, 3)), 13437u + 5 * 12 + 3 * 3);
}

TEST(FootCtrlPlusImage, ModifiersKeysAndTurnerFunctions)
{
    // Codes 63 to 66 are the modifiers at index 1 to 4. Lower codes, plain keys such as 40
    // included, show as index 0 and higher ones as the last index.
    const struct
    {
        BYTE code;
        int index;
        // clang-format off
    } shown[] = {
        {0, 0}, {1, 0}, {40, 0}, {62, 0}, {63, 1}, {64, 2}, {65, 3}, {66, 4}, {67, 4}, {255, 4},
    };
    // clang-format on
    for (const auto& c : shown)
    {
        SCOPED_TRACE(int(c.code));
        EXPECT_EQ(FootModifierIndex(c.code), c.index);
    }
    // The way back from index to code. Index 0 gives code 0, so a code below 63 does not survive
    // the round trip.
    const BYTE codes[] = {0, 63, 64, 65, 66};
    for (int i = 0; i < FOOT_MODIFIER_COUNT; ++i)
        EXPECT_EQ(FootModifierCode(i), codes[i]) << i;

    // The first argument is an index and the second a code: index 1 and code 63 are both ctrl. A
    // repeat is refused except for null.
    EXPECT_FALSE(FootModifierAllowed(1, 63)) << "ctrl twice";
    EXPECT_TRUE(FootModifierAllowed(0, 0)) << "null is always accepted";
    EXPECT_TRUE(FootModifierAllowed(0, 63));
    EXPECT_TRUE(FootModifierAllowed(2, 63));

    const QStringList keys = FootKeyNames();
    // Fatal, because the codes below are used directly as positions in this list.
    ASSERT_EQ(keys.size(), FOOT_KEY_NAME_COUNT);
    const struct
    {
        int code;
        QString name;
        // clang-format off
    } names[] = {
        {0, "null"}, {1, "A"}, {26, "Z"}, {27, QString(QChar(0x2191))}, {30, QString(QChar(0x2192))},
        {31, "PAGE UP"}, {34, "Enter"}, {35, "ESC"}, {38, "Tab"}, {39, "0"}, {48, "9"}, {49, "+"}, {50, "-"},
        {51, "F1"}, {62, "F12"},
    };
    // clang-format on
    for (const auto& n : names)
        EXPECT_EQ(keys[n.code], n.name) << n.code;
    // Codes past the end are limited to the last name, at 62.
    EXPECT_EQ(keys[FootKeyIndex(200)], "F12");

    const QStringList turner = FootTurnerNames();
    ASSERT_EQ(turner.size(), FOOT_TURNER_COUNT);
    EXPECT_EQ(turner[4], "Page up");
    EXPECT_EQ(turner[FootTurnerIndex(12)], "Vol+");
    EXPECT_EQ(FootModifierNames(), (QStringList{"null", "ctrl", "shift", "alt", "win/command"}));
    EXPECT_EQ(MixKeyKindIndex(5), MIX_KEY_TURNER);
}

// Mode 40 is beyond the last mode and is treated as 12, both for the radio button and for the
// panels.
TEST(FootCtrlPlusImage, ModePanelsAndGroupCounts)
{
    const struct
    {
        BYTE mode;
        int radio;
        bool mask, custom, keyboard, mix, pc, max31, max15;
        // clang-format off
    } cases[] = {
        {MODE_PROGRAM_CHANGE_A, 0,  true,  false, false, false, true,  true,  false},
        {MODE_PROGRAM_CHANGE_B, 1,  true,  false, false, false, false, true,  false},
        {MODE_CUSTOM,           2,  true,  true,  false, false, false, false, false},
        {MODE_ADVANCED_CUSTOM,  3,  false, false, false, false, false, false, true},
        {MODE_CUSTOM_KEYBOARD,  10, true,  false, true,  false, false, false, false},
        {MODE_MIX_KEY,          11, false, false, false, true,  false, false, false},
        {MODE_SPEAKER,          12, true,  false, false, false, false, false, false},
        {40,                    12, true,  false, false, false, false, false, false},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.mode));
        EXPECT_EQ(FootCtrlPlusModeIndex(c.mode), c.radio);
        const SFootCtrlPlusPanels p = FootCtrlPlusPanelsForMode(c.mode);
        EXPECT_EQ(p.boMask, c.mask);
        EXPECT_EQ(p.boCustomMode, c.custom);
        EXPECT_EQ(p.boCustomKeyboard, c.keyboard);
        EXPECT_EQ(p.boMixKey, c.mix);
        EXPECT_EQ(p.boPcDisplay, c.pc);
        EXPECT_EQ(p.boMaxGroup31, c.max31);
        EXPECT_EQ(p.boMaxGroup15, c.max15);
    }

    // Modes 0 and 1 keep their counts in separate bytes, side by side. Other modes have none,
    // which the function reports by returning false.
    UINT offset = 0;
    EXPECT_TRUE(FootCtrlPlusMaxGroup31Offset(MODE_PROGRAM_CHANGE_A, offset));
    EXPECT_EQ(offset, 23637u);
    EXPECT_TRUE(FootCtrlPlusMaxGroup31Offset(MODE_PROGRAM_CHANGE_B, offset));
    EXPECT_EQ(offset, 23638u);
    EXPECT_FALSE(FootCtrlPlusMaxGroup31Offset(MODE_CUSTOM, offset));

    auto image = zeroImage();
    // 40 and 200 are too large for their lists and must come out as the last index, 31 and 7,
    // while 9 is kept.
    image->maxGroupCountA = 40;
    image->maxGroupCountB = 9;
    image->maxGroupCountAdv = 200;
    const struct
    {
        BYTE mode;
        // -1 stands for a mode without a group count.
        int index;
        // clang-format off
    } shown[] = {
        {MODE_PROGRAM_CHANGE_A, 31}, {MODE_PROGRAM_CHANGE_B, 9}, {MODE_ADVANCED_CUSTOM, 7}, {MODE_CUSTOM, -1},
    };
    // clang-format on
    for (const auto& s : shown)
    {
        image->mode = s.mode;
        EXPECT_EQ(FootCtrlPlusMaxGroupIndex(*image), s.index) << int(s.mode);
    }
    const QStringList items = FootMaxGroupCount31Items();
    // Entry i reads 4 × i + 3, so entry 0 is 3 and entry 31 is 127.
    ASSERT_EQ(items.size(), MAX_GROUP_COUNT31_ITEMS);
    EXPECT_EQ(items.first(), "3");
    EXPECT_EQ(items[1], "7");
    EXPECT_EQ(items.last(), "127");
    EXPECT_EQ(FootNumberItems(6), (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(FootInterfaceIndex(7), 1);
}

// Stored channels 0 to 15 are shown as 1 to 16. Only the exact end values stop a step, so a stored
// 255 still moves: up wraps to 0 and down gives 254.
TEST(FootCtrlPlusImage, ChannelStepsStopAtTheEnds)
{
    const struct
    {
        BYTE start;
        bool up;
        bool changed;
        BYTE end;
        // clang-format off
    } cases[] = {
        {0,   false, false, 0},
        {15,  true,  false, 15},
        {5,   false, true,  4},
        {5,   true,  true,  6},
        {255, true,  true,  0}, // 8-bit step from a stored 255
        {255, false, true,  254},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.start) << (c.up ? " +" : " -"));
        BYTE channel = c.start;
        // The step changes channel in place and returns whether it did, so both are checked.
        EXPECT_EQ(c.up ? FootChannelUp(channel) : FootChannelDown(channel), c.changed);
        EXPECT_EQ(channel, c.end);
    }
    EXPECT_EQ(FootChannelText(0), "Send on MIDI Channel:1");
    EXPECT_EQ(FootChannelText(15), "Send on MIDI Channel:16");
}
