// A MIDI code bank as both foot-controller editors list and edit it.
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiBank.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Checks how a MIDI code bank is listed, extended, thinned out and edited, on plain byte arrays
// without any editor. The struct pairs a bank with its custom slot, and each test fills entries by
// index, calls one of the bank functions on the raw bytes and compares the bytes left behind. A
// refresh is what brings a bank into its normal form: used entries move to the front, or a custom
// entry reduces the bank to one line. Add, delete and edit work on the bytes as they stand, so the
// results before and after a refresh can differ. Where the two editors behave differently, a rules
// object passed to the call decides.
struct SBank
{
    BYTE bank[MIDI_BANK_LEN] = {};
    BYTE slot[CUSTOM_MIDI_CODE_LEN] = {};

    // Gives a reference into the raw bytes, so a change made through it is what the functions
    // under test see.
    midiCodeStruct& operator[](int i) { return BankEntries(bank)[i]; }
    void set(int i, midiCodeStruct e) { (*this)[i] = e; }
    int used() const
    {
        int n = 0;
        for (int i = 0; i < MIDI_BANK_ENTRIES; ++i)
            n += BankEntries(bank)[i].used != 0;
        return n;
    }
};

// A bank whose entry 0 is the custom entry, with the code F0 F7.
SBank customBank()
{
    // Channel 3 and data 11 and 22 mean nothing to a custom line; they are there so that tests can
    // see whether entry 0 keeps them.
    SBank b;
    b.set(0, {1, 3, FOOT_MIDI_CUSTOM, 11, 22});
    // The slot starts with its length byte, here 2, and the code follows from index 1.
    b.slot[0] = 2;
    b.slot[1] = 0xF0;
    b.slot[2] = 0xF7;
    return b;
}

// Compares all bytes of the entry, so even the leftovers in an unused one count.
bool sameEntry(const midiCodeStruct& a, const midiCodeStruct& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

const SFootBankRules* const BOTH[] = {&FOOT_CTRL_BANK_RULES, &FOOT_CTRL_PLUS_BANK_RULES};
} // namespace

TEST(FootMidiBank, RefreshMovesUsedEntriesToTheFrontAndNumbersTheLines)
{
    SBank b;
    b.set(2, {1, 0, FOOT_MIDI_PC, 5, 0});
    b.set(5, {1, 9, FOOT_MIDI_CC, 7, 100});
    // The line for type 9 reads Note OFF, the last standard name, but the stored byte stays 9 when
    // the entry moves.
    b.set(9, {1, 15, 9, 60, 127}); // a type byte beyond the list
    b.set(11, {0, 4, 4, 4, 4});    // empty entries keep their place and bytes
    EXPECT_EQ(RefreshBankLines(b.bank, b.slot),
              (QStringList{"[1]  1  PC  5  0", "[2]  10  CC  7  100", "[3]  16  Note OFF  60  127"}));
    EXPECT_TRUE(sameEntry(b[0], {1, 0, FOOT_MIDI_PC, 5, 0}));
    EXPECT_TRUE(sameEntry(b[1], {1, 9, FOOT_MIDI_CC, 7, 100}));
    EXPECT_TRUE(sameEntry(b[2], {1, 15, 9, 60, 127}));
    // Entry 2 moves to 0, 5 to 1 and 9 to 2. A place that was moved out of is cleared in full,
    // which is why 5 and 9 are zero here, while 11 was never used and so is left alone.
    for (int i : {3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15})
        EXPECT_TRUE(sameEntry(b[i], {0, 0, 0, 0, 0})) << i;
    EXPECT_TRUE(sameEntry(b[11], {0, 4, 4, 4, 4}));
}

TEST(FootMidiBank, ACustomEntryMakesTheBankOneLine)
{
    // The usual form: the custom entry first, stale entries behind it.
    SBank b = customBank();
    b.set(1, {1, 2, FOOT_MIDI_CC, 3, 4});
    b.set(7, {1, 2, FOOT_MIDI_CC, 5, 6});
    EXPECT_EQ(RefreshBankLines(b.bank, b.slot), QStringList{"Send:F0 F7 "});
    EXPECT_TRUE(sameEntry(b[0], {1, 3, FOOT_MIDI_CUSTOM, 11, 22})) << "entry 0 keeps its channel and data";
    EXPECT_EQ(b.used(), 1);
    EXPECT_EQ(b[1].type, FOOT_MIDI_CC) << "only the used byte of the others is cleared";

    // A custom entry behind standard ones (as a device may hold it): the bank
    // still stands for its custom slot alone, and entry 0 becomes the custom
    // entry with its own channel and data.
    SBank late;
    late.slot[0] = 1;
    late.slot[1] = 0x90;
    // Only the type of entry 0 changes, from PC to custom. Its channel 1 and data 1, 1 stay, and
    // nothing is copied from entry 6, whose values are all 3.
    late.set(0, {1, 1, FOOT_MIDI_PC, 1, 1});
    late.set(3, {1, 2, FOOT_MIDI_CC, 2, 2});
    late.set(6, {1, 3, FOOT_MIDI_CUSTOM, 3, 3});
    EXPECT_EQ(RefreshBankLines(late.bank, late.slot), QStringList{"Send:90 "});
    EXPECT_TRUE(sameEntry(late[0], {1, 1, FOOT_MIDI_CUSTOM, 1, 1}));
    EXPECT_EQ(late.used(), 1);
    EXPECT_TRUE(isSysType(late.bank));
}

TEST(FootMidiBank, InterfaceLinesAndNoLock)
{
    SBank b;
    // In an interface bank the third byte is a controller number and the last two are the ends of
    // a range, so the same five bytes print as channel 1 + 1 = 2, controller 4, range 10 to 20.
    b.set(4, {1, 1, FOOT_MIDI_CUSTOM, 10, 20}); // controller 4, not a custom code
    EXPECT_EQ(RefreshInterfaceLines(b.bank), QStringList{"[1]  2  4  10 ~ 20"});
    EXPECT_FALSE(isSysType(b.bank, FOOT_BANK_INTERFACE));
    EXPECT_TRUE(isSysType(b.bank, FOOT_BANK_MIDI));
    EXPECT_TRUE(AddBankEntry(b.bank, FOOT_BANK_INTERFACE));
    // The refresh moved the entry from index 4 to 0, which makes 1 the lowest empty place. The new
    // entry is all zero apart from its used byte.
    EXPECT_TRUE(sameEntry(b[1], {1, 0, 0, 0, 0}));
}

TEST(FootMidiBank, AddTakesTheLowestEmptyEntryUnlessLockedOrFull)
{
    SBank gap;
    gap.set(0, {1, 5, FOOT_MIDI_CC, 1, 1});
    gap.set(2, {1, 5, FOOT_MIDI_CC, 1, 1});
    EXPECT_TRUE(AddBankEntry(gap.bank, FOOT_BANK_MIDI));
    // The gap at 1 is taken rather than index 3 behind the last used entry; adding needs no
    // refresh first.
    EXPECT_TRUE(sameEntry(gap[1], {1, 0, FOOT_MIDI_PC, 0, 0}));

    SBank full;
    for (int i = 0; i < MIDI_BANK_ENTRIES; ++i)
        full.set(i, {1, BYTE(i), FOOT_MIDI_NOTE_ON, 60, 100});
    const SBank before = full;
    EXPECT_FALSE(AddBankEntry(full.bank, FOOT_BANK_MIDI));
    EXPECT_EQ(std::memcmp(full.bank, before.bank, MIDI_BANK_LEN), 0);

    SBank locked = customBank();
    EXPECT_FALSE(AddBankEntry(locked.bank, FOOT_BANK_MIDI));
    EXPECT_EQ(locked.used(), 1);
}

TEST(FootMidiBank, DeleteAndRemoveAllFollowEachEditorsRules)
{
    const struct
    {
        const char* name;
        const SFootBankRules* rules;
        bool locked;
        // Whether the click fell on an item. Only the 4-switch rules look at it: beside the items
        // they delete nothing yet still ask for a write, while the extended rules delete the
        // selection either way.
        bool hit;
        bool write;   // refresh and write afterwards
        bool deleted; // the selected entry is gone
        // clang-format off
    } cases[] = {
        {"4-switch, on an item",          &FOOT_CTRL_BANK_RULES,      false, true,  true,  true},
        {"4-switch, beside the items",    &FOOT_CTRL_BANK_RULES,      false, false, true,  false},
        {"4-switch, locked",              &FOOT_CTRL_BANK_RULES,      true,  true,  false, false},
        {"extended, on an item",          &FOOT_CTRL_PLUS_BANK_RULES, false, true,  true,  true},
        {"extended, beside the items",    &FOOT_CTRL_PLUS_BANK_RULES, false, false, true,  true},
        {"extended, locked",              &FOOT_CTRL_PLUS_BANK_RULES, true,  false, true,  true},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SBank b = c.locked ? customBank() : SBank();
        b.set(1, {1, 7, FOOT_MIDI_CC, 7, 7});
        // The selection holds 16 and -1 on purpose: indexes outside the 16 entries must be
        // skipped, not reach memory beside the bank.
        EXPECT_EQ(DeleteBankEntries(b.bank, {1, 16, -1}, c.hit, FOOT_BANK_MIDI, *c.rules), c.write);
        // Read before any refresh, which would move or clear entry 1 and hide what the deletion
        // did.
        EXPECT_EQ(b[1].used == 0, c.deleted);

        SBank r = c.locked ? customBank() : SBank();
        r.set(1, {1, 7, FOOT_MIDI_CC, 7, 7});
        // Removal is refused only when the bank is locked and the rules let the lock guard it, so
        // the extended editor can empty a custom bank.
        const bool removed = !(c.locked && c.rules->boLockGuardsRemoval);
        EXPECT_EQ(RemoveAllBankEntries(r.bank, FOOT_BANK_MIDI, *c.rules), removed);
        EXPECT_EQ(r.used() == 0, removed);
        EXPECT_EQ(r.slot[0], c.locked ? 2 : 0) << "the custom slot stays";
    }
}

TEST(FootMidiBank, EntryDialogShowsStoredBytesWithinItsControls)
{
    SBank b = customBank();
    // Every value lies beyond its control: channel 200 would show as 201 and is held at 16, and
    // data 200 and 128 are held at 127.
    b.set(1, {1, 200, 7, 200, 128});
    const SFootEntryValues v = BankEntryDialogValues(b.bank, b.slot, 1);
    EXPECT_EQ(v.nChannel, 16);
    EXPECT_EQ(v.nTypeIndex, FOOT_MIDI_CUSTOM) << "a type above 3 selects the custom item";
    EXPECT_EQ(v.nData1, 127);
    EXPECT_EQ(v.nData2, 127);
    EXPECT_EQ(v.strCustomText, "F0 F7 ") << "the slot's text, whatever the type";

    const struct
    {
        int type;
        SFootEntryRows rows;
        // clang-format off
    } cases[] = {
        {FOOT_MIDI_PC,       {true,  true,  false, false}},
        {FOOT_MIDI_CC,       {true,  true,  true,  false}},
        {FOOT_MIDI_NOTE_ON,  {true,  true,  true,  false}},
        {FOOT_MIDI_NOTE_OFF, {true,  true,  true,  false}},
        {FOOT_MIDI_CUSTOM,   {false, false, false, true}},
        {7,                  {true,  true,  true,  false}}, // the stored byte, not the combo's item
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        const SFootEntryRows r = FootEntryRowsForType(c.type);
        EXPECT_EQ(r.boChannel, c.rows.boChannel);
        EXPECT_EQ(r.boData1, c.rows.boData1);
        EXPECT_EQ(r.boData2, c.rows.boData2);
        EXPECT_EQ(r.boCustom, c.rows.boCustom);
    }
}

TEST(FootMidiBank, ChoosingCustomForTheThirdEntryLeavesOneCustomLine)
{
    for (const SFootBankRules* rules : BOTH)
    {
        SCOPED_TRACE(rules == &FOOT_CTRL_BANK_RULES ? "4-switch" : "extended");
        SBank b;
        b.set(0, {1, 0, FOOT_MIDI_PC, 1, 0});
        b.set(1, {1, 1, FOOT_MIDI_CC, 2, 3});
        b.set(2, {1, 2, FOOT_MIDI_NOTE_ON, 4, 5});
        // The values carry the channel and data of entry 2. Entry 0 must not take them over, as
        // the check after the refresh shows.
        SFootEntryValues v = BankEntryDialogValues(b.bank, b.slot, 2);
        v.nTypeIndex = FOOT_MIDI_CUSTOM;
        v.strCustomText = "f0 7e 7f\n09 01 f7";
        ASSERT_TRUE(ApplyBankEntryEdit(b.bank, b.slot, 2, v, *rules));
        if (rules->boCustomToEntry0)
        {
            EXPECT_EQ(b[0].type, FOOT_MIDI_CUSTOM) << "entry 0 takes the custom type at once";
            EXPECT_EQ(b[2].type, FOOT_MIDI_NOTE_ON) << "the edited entry keeps its type";
        }
        else
        {
            EXPECT_EQ(b[2].type, FOOT_MIDI_CUSTOM);
        }
        // Both variants meet here. If the edit left the custom type in entry 2, the refresh
        // carries it to entry 0 and clears the other used bytes.
        EXPECT_EQ(RefreshBankLines(b.bank, b.slot), QStringList{"Send:F0 7E 7F 09 01 F7 "});
        EXPECT_TRUE(sameEntry(b[0], {1, 0, FOOT_MIDI_CUSTOM, 1, 0}));
        EXPECT_EQ(b.used(), 1);
        EXPECT_EQ(b.slot[0], 6);

        // Turning the custom line back into a standard entry lifts the lock.
        ASSERT_TRUE(isSysType(b.bank));
        // Reads entry 0 back first, so that only the type differs when it is stored. The lock is
        // derived from the entries, hence changing this one type is enough to lift it.
        SFootEntryValues cc = BankEntryDialogValues(b.bank, b.slot, 0);
        cc.nTypeIndex = FOOT_MIDI_CC;
        ASSERT_TRUE(ApplyBankEntryEdit(b.bank, b.slot, 0, cc, *rules));
        EXPECT_FALSE(isSysType(b.bank));
        EXPECT_TRUE(AddBankEntry(b.bank, FOOT_BANK_MIDI));
    }
}

TEST(FootMidiBank, EntryEditsStoreTheirControlsValues)
{
    SBank b;
    SFootEntryValues v;
    // The dialog counts channels from 1 and the bank from 0, so 16 is stored as 15.
    v.nChannel = 16;
    v.nTypeIndex = FOOT_MIDI_NOTE_OFF;
    v.nData1 = 64;
    v.nData2 = 0;
    ASSERT_TRUE(ApplyBankEntryEdit(b.bank, b.slot, 0, v, FOOT_CTRL_BANK_RULES));
    EXPECT_TRUE(sameEntry(b[0], {1, 15, FOOT_MIDI_NOTE_OFF, 64, 0}));
    // The first index past the bank and the one before it are both refused.
    EXPECT_FALSE(ApplyBankEntryEdit(b.bank, b.slot, 16, v, FOOT_CTRL_BANK_RULES));
    EXPECT_FALSE(ApplyBankEntryEdit(b.bank, b.slot, -1, v, FOOT_CTRL_BANK_RULES));

    SFootInterfaceValues iv;
    iv.nChannel = 3;
    iv.nData = 11;
    iv.nLoosen = 0;
    iv.nStepOn = 127;
    ASSERT_TRUE(ApplyInterfaceEntryEdit(b.bank, 5, iv));
    // Order in the bytes: used, channel 3 - 1 = 2, controller 11, then the loosen and step-on
    // values. The entry stays at index 5, as an edit does not close gaps.
    EXPECT_TRUE(sameEntry(b[5], {1, 2, 11, 0, 127}));
    const SFootInterfaceValues back = InterfaceEntryDialogValues(b.bank, 5);
    EXPECT_EQ(back.nChannel, 3);
    EXPECT_EQ(back.nData, 11);
    EXPECT_EQ(back.nLoosen, 0);
    EXPECT_EQ(back.nStepOn, 127);
    EXPECT_FALSE(ApplyInterfaceEntryEdit(b.bank, 16, iv));
}
