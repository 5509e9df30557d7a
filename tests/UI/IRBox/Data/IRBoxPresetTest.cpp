// The IR and EQ box's preset image: EQ ranges, defaults, the curve's record,
// the bytes each control writes, names and command addresses.
#include "UI/Dialog/IRBox/Data/IRBoxPreset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
std::unique_ptr<SIRBoxPreset> zeroPreset()
{
    std::unique_ptr<SIRBoxPreset> p(new SIRBoxPreset);
    // A structure made with plain new has indeterminate members, so it is cleared to make
    // untouched bytes predictable.
    std::memset(p.get(), 0, sizeof(*p));
    return p;
}

QByteArray bytesOf(const SIRBoxEqBlock& eq)
{
    return QByteArray(reinterpret_cast<const char*>(&eq), int(sizeof(eq)));
}
} // namespace

// Q and gain are held in tenths, so the limits 1..160 and -120..120 mean 0.1..16.0 and ±12.0 dB.
// Frequencies are kept within 30..18,000 Hz, and any nonzero enable flag becomes 1. Values already
// in range pass unchanged.
TEST(IRBoxPreset, ReadingAPresetKeepsTheEqInRange)
{
    SIRBoxEqBlock eq;
    std::memset(&eq, 0, sizeof(eq));
    eq.enable[0] = 2;
    eq.enable[8] = 255;
    eq.q[0] = 0;
    eq.q[1] = 161;
    eq.q[2] = 80;
    eq.gain[0] = -128;
    eq.gain[1] = 127;
    eq.gain[2] = -5;
    eq.lsGain = -121;
    eq.hsGain = 121;
    // This byte belongs to no control, so clamping has to carry it through as it came.
    eq.reserved = 0x99;
    eq.peakFreq[0] = 0;
    eq.peakFreq[1] = 65535;
    eq.peakFreq[2] = 1000;
    eq.lsFreq = 29;
    eq.hsFreq = 18001;
    eq.lpFreq = 30;
    eq.hpFreq = 18000;
    ClampEqBlock(eq);
    EXPECT_EQ(eq.enable[0], 1);
    EXPECT_EQ(eq.enable[8], 1);
    EXPECT_EQ(eq.enable[4], 0);
    EXPECT_EQ(eq.q[0], 1) << "Q 0 shows as 0.1";
    EXPECT_EQ(eq.q[1], 160);
    EXPECT_EQ(eq.q[2], 80);
    EXPECT_EQ(eq.gain[0], -120);
    EXPECT_EQ(eq.gain[1], 120);
    EXPECT_EQ(eq.gain[2], -5);
    EXPECT_EQ(eq.lsGain, -120);
    EXPECT_EQ(eq.hsGain, 120);
    EXPECT_EQ(eq.peakFreq[0], 30);
    EXPECT_EQ(eq.peakFreq[1], 18000);
    EXPECT_EQ(eq.peakFreq[2], 1000);
    EXPECT_EQ(eq.lsFreq, 30);
    EXPECT_EQ(eq.hsFreq, 18000);
    EXPECT_EQ(eq.lpFreq, 30);
    EXPECT_EQ(eq.hpFreq, 18000);
    EXPECT_EQ(eq.reserved, 0x99);
}

TEST(IRBoxPreset, ResetEqGivesTheDefaultsByteForByte)
{
    SIRBoxEqBlock eq;
    // A fill that is no default value, so a field the reset forgets shows up as 0xAB; only the
    // reserved byte may keep it.
    std::memset(&eq, 0xAB, sizeof(eq));
    ResetEqBlock(eq);
    // clang-format off
    const unsigned char expected[40] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0,          // enable flags
        5, 5, 5, 5, 5,                      // Q 0.5
        0, 0, 0, 0, 0,                      // peak gains
        0, 0,                               // shelf gains
        0xAB,                               // reserved, kept
        100, 0, 0x90, 0x01, 0xE8, 0x03, 0xD0, 0x07, 0xA0, 0x0F, // 100, 400, 1000, 2000, 4000 Hz
        80, 0,                              // low shelf
        0xE0, 0x2E,                         // high shelf 12,000 Hz
        0x50, 0x46,                         // low-pass 18,000 Hz
        30, 0,                              // high-pass
    };
    // clang-format on
    EXPECT_EQ(bytesOf(eq), QByteArray(reinterpret_cast<const char*>(expected), 40));
}

// The returned record points into the arrays passed in, so these must live as long as the record
// is used. The shelf gains and the shelf and pass frequencies are held in the record itself.
TEST(IRBoxPreset, CurveRecordPointsAtTheEditorsArrays)
{
    SIRBoxEqBlock eq;
    ResetEqBlock(eq);
    eq.enable[3] = 1;
    // Negative on purpose: the gain must keep its sign on the way from the block's one-byte field.
    eq.gain[4] = -33;
    eq.lsGain = 12;
    eq.hsGain = -7;
    SIRBoxEqArrays arrays;
    const t_eq_para para = FillEqPara(eq, arrays);
    EXPECT_EQ(para.enable, arrays.enable);
    EXPECT_EQ(para.q, arrays.q);
    EXPECT_EQ(para.gain, arrays.gain);
    EXPECT_EQ(para.freq, arrays.freq);
    EXPECT_EQ(para.enable[3], 1);
    EXPECT_EQ(para.q[0], 5);
    EXPECT_EQ(para.gain[4], -33);
    EXPECT_EQ(para.freq[4], 4000);
    EXPECT_EQ(para.ls_gain, 12);
    EXPECT_EQ(para.hs_gain, -7);
    EXPECT_EQ(para.ls_freq, 80);
    EXPECT_EQ(para.hs_freq, 12000);
    EXPECT_EQ(para.lp_freq, 18000);
    EXPECT_EQ(para.hp_freq, 30);
}

// The setters run in order while the table is being built, all on the same preset, so the checks
// after the loop see their combined result. Peaks are sections 2 to 6 and use index section - 2:
// for section 6 the Q is at 7177 + 4 = 7181. Frequencies take two bytes each, so section 3 is at
// 7190 + 2 = 7192.
TEST(IRBoxPreset, EachControlWritesItsBytes)
{
    auto p = zeroPreset();
    const struct
    {
        const char* name;
        SImageRange range;
        UINT offset;
        UINT length;
        // clang-format off
    } cases[] = {
        {"enable HP",         SetIRBoxEqEnable(*p, EQ_SECTION_HP, true),   7168, 1},
        {"enable LP",         SetIRBoxEqEnable(*p, EQ_SECTION_LP, true),   7176, 1},
        {"enable section 9",  SetIRBoxEqEnable(*p, 9, true),               0,    0},
        {"Q peak 1",          SetIRBoxEqQ(*p, 2, 0.5),                     7177, 1},
        {"Q peak 5",          SetIRBoxEqQ(*p, 6, 16.0),                    7181, 1},
        {"Q of a shelf",      SetIRBoxEqQ(*p, EQ_SECTION_LS, 1.0),         0,    0},
        {"gain peak 1",       SetIRBoxEqGain(*p, 2, -12.0),                7182, 1},
        {"gain low shelf",    SetIRBoxEqGain(*p, EQ_SECTION_LS, 2.5),      7187, 1},
        {"gain high shelf",   SetIRBoxEqGain(*p, EQ_SECTION_HS, -2.55),    7188, 1},
        {"gain of high-pass", SetIRBoxEqGain(*p, EQ_SECTION_HP, 1.0),      0,    0},
        {"freq peak 2",       SetIRBoxEqFreq(*p, 3, 440),                  7192, 2},
        {"freq low shelf",    SetIRBoxEqFreq(*p, EQ_SECTION_LS, 90),       7200, 2},
        {"freq high shelf",   SetIRBoxEqFreq(*p, EQ_SECTION_HS, 9000),     7202, 2},
        {"freq low-pass",     SetIRBoxEqFreq(*p, EQ_SECTION_LP, 17000),    7204, 2},
        {"freq high-pass",    SetIRBoxEqFreq(*p, EQ_SECTION_HP, 20),       7206, 2},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.range.offset, c.offset);
        // A length of 0 is the sign that nothing was changed and nothing is to be sent; offset 0
        // alone would not tell, as it is also the start of the preset.
        EXPECT_EQ(c.range.length, c.length);
    }
    EXPECT_EQ(p->eq.enable[0], 1);
    EXPECT_EQ(p->eq.q[0], 5);
    EXPECT_EQ(p->eq.q[4], 160);
    EXPECT_EQ(p->eq.gain[0], -120);
    EXPECT_EQ(p->eq.lsGain, 25);
    // -2.55 dB is -25.5 tenths; rounding to nearest would have a chance to store -26.
    EXPECT_EQ(p->eq.hsGain, -25) << "truncated toward zero";
    EXPECT_EQ(p->eq.peakFreq[1], 440);
    // The 20 Hz asked for was raised to 30, and the setter still returned the two bytes to send.
    EXPECT_EQ(p->eq.hpFreq, 30) << "a frequency stays within 30..18,000";
    EXPECT_EQ(IRBoxEqFreq(p->eq, 3), 440);
    EXPECT_EQ(IRBoxEqGain(p->eq, EQ_SECTION_LS), 25);
    EXPECT_EQ(IRBoxEqQ(p->eq, 6), 160);
    // A section without a Q answers 0, which no clamped Q can be.
    EXPECT_EQ(IRBoxEqQ(p->eq, EQ_SECTION_LP), 0);
}

// The return value counts the ranges to send, frequency first. The gain is in tenths of a dB, so
// -56 is -5.6 dB. The pass filters have no gain and give one range; a band outside the list gives
// none.
TEST(IRBoxPreset, ACurveHandleWritesFrequencyThenGain)
{
    const struct
    {
        int band;
        int writes;
        SImageRange first;
        SImageRange second;
        // clang-format off
    } cases[] = {
        {EQ_SECTION_HP, 1, {7206, 2}, {0, 0}},   // its gain is ignored
        {EQ_SECTION_LS, 2, {7200, 2}, {7187, 1}},
        {2,             2, {7190, 2}, {7182, 1}},
        {6,             2, {7198, 2}, {7186, 1}}, // peak 5
        {EQ_SECTION_HS, 2, {7202, 2}, {7188, 1}},
        {EQ_SECTION_LP, 1, {7204, 2}, {0, 0}},
        {9,             0, {0, 0},    {0, 0}},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.band);
        // A fresh preset for each band, so a value read back below can only come from this call.
        auto p = zeroPreset();
        SImageRange w[2] = {};
        ASSERT_EQ(ApplyIRBoxEqPeakChange(*p, c.band, 1234, -56, w), c.writes);
        if (c.writes >= 1)
        {
            EXPECT_EQ(w[0].offset, c.first.offset);
            EXPECT_EQ(w[0].length, c.first.length);
            EXPECT_EQ(IRBoxEqFreq(p->eq, c.band), 1234);
        }
        if (c.writes == 2)
        {
            EXPECT_EQ(w[1].offset, c.second.offset);
            EXPECT_EQ(w[1].length, c.second.length);
            EXPECT_EQ(IRBoxEqGain(p->eq, c.band), -56);
        }
    }
}

TEST(IRBoxPreset, NamesAndTheStoreHeader)
{
    // Exactly 17 characters leave no room for a terminator, so reading the name has to stop at the
    // field's end as well as at a NUL.
    const char full[17] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I',
                           'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q'};
    EXPECT_EQ(IRBoxPresetName(full), "ABCDEFGHIJKLMNOPQ") << "no NUL: all 17 bytes";
    EXPECT_EQ(IRBoxPresetName("Clean\0junk"), "Clean");
    // The list counts from 1 while presets are numbered from 0, so index 31 shows as 32.
    EXPECT_EQ(IRBoxPresetEntryText(0, "Clean"), "(1) - Clean");
    EXPECT_EQ(IRBoxPresetEntryText(31, "Lead"), "(32) - Lead");
    EXPECT_EQ(IRBoxProposedName("(1) - Clean", 0), "Clean");
    // The prefix grows with the number, six characters for "(1) - " and seven for "(10) - ", so a
    // fixed cut would not do.
    EXPECT_EQ(IRBoxProposedName("(10) - Crunch", 9), "Crunch");

    auto p = zeroPreset();
    // Old characters in the whole field show whether preparing a store clears what lies behind the
    // new name.
    std::memset(p->name, 'x', sizeof(p->name));
    // A stored name is cut to 16 characters, so the field's 17th byte stays a terminator.
    PrepareIRBoxPresetStore(*p, "0123456789abcdefOVERLONG");
    EXPECT_EQ(QByteArray(p->name, 17), QByteArray("0123456789abcdef\0", 17));
    EXPECT_EQ(QByteArray(p->marker, 5), "patch");
    // The shorter name follows a full one, and none of the earlier characters may remain behind
    // it.
    PrepareIRBoxPresetStore(*p, "ab");
    EXPECT_EQ(QByteArray(p->name, 17), QByteArray(17, '\0').replace(0, 2, "ab"));
    // 17 bytes of name, two switches and five of marker; the cab record starts right behind them
    // at 24.
    EXPECT_EQ(IRBOX_STORE_HEADER_LEN, 24u);
}

// The preset index is added to a base address: 0xF0000100 + 31 is 0xF000011F. Valid indexes end at
// 31, and -1, which a combo box gives when it has no current entry, is refused.
TEST(IRBoxPreset, CommandAddresses)
{
    EXPECT_EQ(IRBoxSelectCmdAddr(5), 0xE0000005u);
    EXPECT_EQ(IRBoxStoreCmdAddr(0), 0xF0000100u);
    EXPECT_EQ(IRBoxStoreCmdAddr(31), 0xF000011Fu);
    EXPECT_TRUE(IRBoxPresetValid(31));
    EXPECT_FALSE(IRBoxPresetValid(32));
    EXPECT_FALSE(IRBoxPresetValid(-1));
}
