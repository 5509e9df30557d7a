// The MIDI code banks in both foot-controller editors: list lines, what an
// edit writes, the entry dialogs, the custom code and its lock.
#include "UI/FootCtrlCommon/FootEditorFixture.h"

#include <gtest/gtest.h>

namespace
{
// Where the lists' bank A and its custom slot lie, and what an edit of it
// writes: switch A of the 4-switch controller; the extended controller in the
// advanced custom mode, the first group, switch A.
struct SBankSite
{
    CFootEditorTest::EEditor editor;
    // Image offset of sixteen five-byte entries, 80 bytes in total. An entry holds a used flag,
    // the channel counted from 0, the type and two data bytes.
    uint32_t bank;
    // Image offset of the 128-byte custom code: a length byte, then room for up to 127 code bytes.
    uint32_t slot;
    // Offset and length of the transfers one edit causes, in order. The 4-switch editor sends the
    // bank and its slot separately. The extended one sends a single range from 93 to 13436, which
    // is 8 groups of 1668 bytes and so includes both bank 94 and slot 254.
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    // Offset of the interface list's bank, also 80 bytes, which is written by itself and not with
    // the ranges above.
    uint32_t interfaceBank;
};

// clang-format off
const SBankSite SITES[] = {
    {CFootEditorTest::FOOT, 14, 818, {{14, 80}, {818, 128}}, 658},
    {CFootEditorTest::PLUS, 94, 254, {{93, 13344}},          13},
};
// clang-format on

SImageBytes withMode(const SBankSite& s)
{
    // The buffer has the extended controller's size; openWith cuts it to 1858 bytes for the
    // 4-switch one. That loses nothing set here, since the highest range used for that editor, its
    // slot, ends at 818 + 128 = 946.
    SImageBytes img;
    if (s.editor == CFootEditorTest::PLUS)
        img.set(0, {3});
    return img;
}

// Yields n hexadecimal digits that cycle through 0 to f, so 130 digits make 65 pairs, starting 01
// 23 45.
QString digits(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QString::number(i % 16, 16);
    return s;
}
} // namespace

class FootEditorBanks : public CFootEditorTest
{
  protected:
    // SRange is a protected type of the fixture, so the table at namespace scope holds plain pairs
    // and they are converted here, inside a derived class.
    std::vector<SRange> expected(const SBankSite& s) const
    {
        std::vector<SRange> out;
        for (const auto& w : s.writes)
            out.push_back({w.first, w.second});
        return out;
    }
    std::vector<uint8_t> bankOnDevice(const SBankSite& s) const { return deviceBytes(s.bank, 80); }
};

// Uses entries 2, 5 and 9 with gaps between them, so the list rows do not match the stored
// positions until the add writes the packed bank.
TEST_F(FootEditorBanks, UsedEntriesMoveToTheFrontAndAnAddWritesTheBank)
{
    for (const SBankSite& s : SITES)
    {
        SCOPED_TRACE(device_name(s.editor));
        SImageBytes img = withMode(s);
        img.set(s.bank + 2 * 5, {1, 0, 1, 11, 64}).set(s.bank + 5 * 5, {9, 9, 2, 60, 100});
        img.set(s.bank + 9 * 5, {1, 15, 7, 1, 2});
        openWith(s.editor, img.bytes);
        makeEditor(s.editor);
        EXPECT_EQ(lines("m_listBankA"), (QStringList{"[1]  1  CC  11  64", "[2]  10  Note ON  60  100",
                                                     "[3]  16  Note OFF  1  2"}));
        EXPECT_TRUE(writes().empty()) << "showing the bank writes nothing";
        click("m_btnBankAAdd");
        EXPECT_EQ(written(), expected(s));
        std::vector<uint8_t> bank(80, 0);
        // The three used entries now stand at 0 to 2 and the new one, PC on channel 1, at 3. The
        // used flag 9 counts as set and is carried over unchanged. Comparing the whole bank also
        // shows that the old places at 5 and 9 were cleared.
        const std::vector<uint8_t> entries = {1, 0,  1, 11, 64, 9, 9, 2, 60, 100,
                                              1, 15, 7, 1,  2,  1, 0, 0, 0,  0};
        std::copy(entries.begin(), entries.end(), bank.begin());
        EXPECT_EQ(bankOnDevice(s), bank);
        EXPECT_EQ(lines("m_listBankA").size(), 4);
        EXPECT_EQ(lines("m_listBankA").back(), "[4]  1  PC  0  0");

        // A full bank takes no more and writes nothing.
        for (int i = 0; i < 12; ++i)
            click("m_btnBankAAdd");
        // Four entries plus twelve adds make the sixteen that fit. Their writes are dropped from
        // the log so that the next click is judged alone.
        dev->clearLog();
        click("m_btnBankAAdd");
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(lines("m_listBankA").size(), 16);
        // The editor was built on the raw link pointer, so it is destroyed before the next site
        // opens its device.
        editor.reset();
    }
}

// Hexadecimal text typed into the entry dialog, per editor: the lengths
// each keeps and the line the bank then shows.
TEST_F(FootEditorBanks, CustomTextThroughTheEntryDialog)
{
    const struct
    {
        const char* name;
        QString text;
        // Expected value of the slot's length byte, counted in whole pairs. ABC gives one pair and
        // drops the odd digit. 130 digits are 65 pairs, of which the 4-switch editor keeps 63; 300
        // digits are 150 pairs, which the extended editor cuts to the 127 that fit behind the
        // length byte.
        int footLength;
        int plusLength;
        // clang-format off
    } cases[] = {
        {"six pairs, lower case, spaces and lines", "f0 7e\n7f 09 01\n f7", 6,  6},
        {"three digits",                            "ABC",                  1,  1},
        {"a pair split by a non-digit",             "A,B",                  0,  0},
        {"130 digits",                              digits(130),            63, 65},
        {"300 digits",                              digits(300),            63, 127},
    };
    // clang-format on
    for (const SBankSite& s : SITES)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(device_name(s.editor)) + ": " + c.name);
            SImageBytes img = withMode(s);
            // One ordinary CC entry gives the list a row to double-click, and with no custom entry
            // stored the bank is not locked.
            img.set(s.bank, {1, 0, 1, 7, 7});
            openWith(s.editor, img.bytes);
            makeEditor(s.editor);
            editEntry("m_listBankA", 0,
                      [&](QDialog& d)
                      {
                          // Index 4 of the type box is the custom type, the same number that is
                          // stored in the entry's third byte.
                          setCombo(d, "m_comboMidiType", 4);
                          setText(d, c.text);
                      });
            EXPECT_EQ(written(), expected(s));
            const int length = s.editor == FOOT ? c.footLength : c.plusLength;
            const std::vector<uint8_t> slot = deviceBytes(s.slot, 128);
            EXPECT_EQ(slot[0], length);
            // The expected line is built from the bytes on the device, not from the typed text, so
            // it checks that list and slot agree. A length of 0 leaves just the prefix.
            QString shown = "Send:";
            for (int i = 1; i <= length; ++i)
                shown += QString::asprintf("%02X ", slot[size_t(i)]);
            EXPECT_EQ(lines("m_listBankA"), QStringList{shown});
            // Only the first case has this length, and both editors must store the same six bytes
            // for it.
            if (c.footLength == 6)
            {
                EXPECT_EQ(std::vector<uint8_t>(slot.begin(), slot.begin() + 7),
                          (std::vector<uint8_t>{6, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
            }
            // What follows the code must be zero up to the end of the slot: with length 63 that is
            // 127 - 63 = 64 bytes.
            EXPECT_EQ(std::vector<uint8_t>(slot.begin() + 1 + length, slot.end()),
                      std::vector<uint8_t>(size_t(127 - length), 0));
            editor.reset();
        }
    }
}

TEST_F(FootEditorBanks, CustomForTheThirdEntryLeavesOneCustomEntry)
{
    for (const SBankSite& s : SITES)
    {
        SCOPED_TRACE(device_name(s.editor));
        SImageBytes img = withMode(s);
        img.set(s.bank, {1, 0, 0, 1, 0, 1, 1, 1, 2, 3, 1, 2, 2, 60, 90});
        openWith(s.editor, img.bytes);
        makeEditor(s.editor);
        // Row 2 is edited, yet the custom entry must end up as entry 0 with the other two gone,
        // because a custom code takes over the whole bank.
        editEntry("m_listBankA", 2,
                  [](QDialog& d)
                  {
                      setCombo(d, "m_comboMidiType", 4);
                      setText(d, "C0 05");
                  });
        EXPECT_EQ(lines("m_listBankA"), QStringList{"Send:C0 05 "});
        const std::vector<uint8_t> bank = bankOnDevice(s);
        EXPECT_EQ(bank[0], 1);
        EXPECT_EQ(bank[2], 4) << "entry 0 is the custom entry";
        // Offsets 5 and 10 are the used flags of entries 1 and 2.
        EXPECT_EQ(bank[5], 0);
        EXPECT_EQ(bank[10], 0);
        editor.reset();
    }
}

TEST_F(FootEditorBanks, TheCustomCodeLockDiffersPerEditor)
{
    for (const SBankSite& s : SITES)
    {
        SCOPED_TRACE(device_name(s.editor));
        SImageBytes img = withMode(s);
        // Type 4 in entry 0 makes the bank a custom one, and the slot holds a length of 2 followed
        // by the code.
        img.set(s.bank, {1, 0, 4, 0, 0}).set(s.slot, {2, 0xC0, 0x01});
        openWith(s.editor, img.bytes);
        makeEditor(s.editor);
        EXPECT_EQ(lines("m_listBankA"), QStringList{"Send:C0 01 "});
        click("m_btnBankAAdd");
        EXPECT_TRUE(writes().empty()) << "Add is locked in both";
        QListWidget* list = widget<QListWidget>("m_listBankA");
        // The row is selected as well as clicked, since the extended editor deletes the selected
        // entry.
        list->setCurrentRow(0);
        rightClick("m_listBankA", list->visualItemRect(list->item(0)).center());
        if (s.editor == FOOT)
        {
            EXPECT_TRUE(writes().empty()) << "right click is locked";
            click("m_btnBankARemoveAll");
            EXPECT_TRUE(writes().empty()) << "remove all is locked";
            // Another type for the custom line lifts the lock.
            editEntry("m_listBankA", 0, [](QDialog& d) { setCombo(d, "m_comboMidiType", 1); });
            EXPECT_EQ(lines("m_listBankA"), QStringList{"[1]  1  CC  0  0"});
            // The edit that lifted the lock wrote the bank too, so the log is emptied before the
            // add is measured.
            dev->clearLog();
            click("m_btnBankAAdd");
            EXPECT_EQ(written(), expected(s));
            EXPECT_EQ(lines("m_listBankA").size(), 2);
        }
        else
        {
            // Deletion is not locked: the custom entry goes.
            EXPECT_EQ(written(), expected(s));
            EXPECT_TRUE(lines("m_listBankA").isEmpty());
            EXPECT_EQ(bankOnDevice(s), std::vector<uint8_t>(80, 0));
        }
        // The slot keeps its bytes.
        EXPECT_EQ(deviceBytes(s.slot, 3), (std::vector<uint8_t>{2, 0xC0, 0x01}));
        editor.reset();
    }
}

TEST_F(FootEditorBanks, RightClickRulesPerEditor)
{
    for (const SBankSite& s : SITES)
    {
        SCOPED_TRACE(device_name(s.editor));
        SImageBytes img = withMode(s);
        // Two CC entries in bank A and one entry in the interface list, so a deletion shows up as
        // a shorter list in either place.
        img.set(s.bank, {1, 0, 1, 1, 1, 1, 0, 1, 2, 2}).set(s.interfaceBank, {1, 0, 4, 0, 127});
        openWith(s.editor, img.bytes);
        makeEditor(s.editor);
        // Shown, so that the lists have their size and room below the items.
        editor->show();
        // Lets the pending show and layout events run; the viewport height read below depends on
        // them.
        QCoreApplication::processEvents();
        QListWidget* list = widget<QListWidget>("m_listBankA");
        list->setCurrentRow(1);
        const QPoint blank(5, list->viewport()->height() - 5);
        // Guards the premise of the test: if the point hit an item, the click would no longer be a
        // miss.
        ASSERT_EQ(list->itemAt(blank), nullptr);
        rightClick("m_listBankA", blank);
        // Both write the bank again; only the extended editor deletes the
        // selected entry when the click misses the items.
        EXPECT_EQ(written(), expected(s));
        EXPECT_EQ(lines("m_listBankA").size(), s.editor == FOOT ? 2 : 1);

        // The interface list: no right click in the 4-switch editor.
        dev->clearLog();
        QListWidget* iface = widget<QListWidget>("m_listInterface");
        iface->setCurrentRow(0);
        rightClick("m_listInterface", QPoint(5, iface->viewport()->height() - 5));
        if (s.editor == FOOT)
        {
            EXPECT_TRUE(writes().empty());
            EXPECT_EQ(lines("m_listInterface"), QStringList{"[1]  1  4  0 ~ 127"});
        }
        else
        {
            // The extended editor writes just the 80 bytes of this bank here, not the range of
            // groups that a change in bank A sends.
            EXPECT_EQ(written(), (std::vector<SRange>{{s.interfaceBank, 80}}));
            EXPECT_TRUE(lines("m_listInterface").isEmpty());
        }
        editor.reset();
    }
}

TEST_F(FootEditorBanks, AStoredTypeOfSevenEditsAsCustom)
{
    for (const SBankSite& s : SITES)
    {
        SCOPED_TRACE(device_name(s.editor));
        SImageBytes img = withMode(s);
        // Stored type 7 is listed as Note OFF, although the type box has Note OFF at index 3.
        img.set(s.bank, {1, 3, 7, 10, 20}).set(s.slot, {1, 0xF8});
        openWith(s.editor, img.bytes);
        makeEditor(s.editor);
        EXPECT_EQ(lines("m_listBankA"), QStringList{"[1]  4  Note OFF  10  20"});
        // Both flags start as the opposite of what is expected, so a callback that never ran could
        // not pass the checks.
        bool channelShown = false;
        bool customShown = true;
        QString type;
        editEntry("m_listBankA", 0,
                  [&](QDialog& d)
                  {
                      type = d.findChild<QComboBox*>("m_comboMidiType")->currentText();
                      channelShown = d.findChild<QSpinBox*>("m_spinChannel")->isVisibleTo(&d);
                      customShown = d.findChild<QTextEdit*>("m_txtCustomCode")->isVisibleTo(&d);
                  });
        EXPECT_EQ(type, "Custom MIDI Code");
        EXPECT_TRUE(channelShown);
        EXPECT_FALSE(customShown);
        // Ok stores the custom type; the slot's own text parses back to it.
        EXPECT_EQ(lines("m_listBankA"), QStringList{"Send:F8 "});
        EXPECT_EQ(bankOnDevice(s)[2], 4);
        EXPECT_EQ(deviceBytes(s.slot, 2), (std::vector<uint8_t>{1, 0xF8}));
        editor.reset();
    }
}

// Samples row visibility inside the running dialog, first for the stored type and then after type
// changes, and compares the samples once the dialog has closed.
TEST_F(FootEditorBanks, EntryDialogRowsFollowTheTypeAndCancelChangesNothing)
{
    for (const SBankSite& s : SITES)
    {
        SCOPED_TRACE(device_name(s.editor));
        SImageBytes img = withMode(s);
        img.set(s.bank, {1, 0, 0, 5, 0});
        openWith(s.editor, img.bytes);
        makeEditor(s.editor);
        struct SRows
        {
            bool channel, data1, data2, custom;
        };
        std::vector<SRows> seen;
        editEntry(
            "m_listBankA", 0,
            [&](QDialog& d)
            {
                // isVisibleTo asks whether the row would show within the dialog, so the answer
                // does not depend on the dialog itself being on screen.
                auto rows = [&d]
                {
                    return SRows{d.findChild<QSpinBox*>("m_spinChannel")->isVisibleTo(&d),
                                 d.findChild<QSpinBox*>("m_spinData1")->isVisibleTo(&d),
                                 d.findChild<QSpinBox*>("m_spinData2")->isVisibleTo(&d),
                                 d.findChild<QTextEdit*>("m_txtCustomCode")->isVisibleTo(&d)};
                };
                seen.push_back(rows()); // PC
                // Custom comes between CC and Note OFF, so the channel and data rows must reappear
                // after having been hidden.
                for (int type : {1, 4, 3})
                {
                    setCombo(d, "m_comboMidiType", type);
                    seen.push_back(rows());
                }
                // Gives the cancelled dialog a change to lose: the line must still show channel 1
                // afterwards.
                setSpin(d, "m_spinChannel", 16);
            },
            false);
        // The loop below indexes four samples, so a missing one has to stop the test here.
        ASSERT_EQ(seen.size(), 4u);
        // clang-format off
        const SRows want[] = {
            {true,  true,  false, false}, // PC
            {true,  true,  true,  false}, // CC
            {false, false, false, true},  // custom
            {true,  true,  true,  false}, // Note OFF
        };
        // clang-format on
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(seen[i].channel, want[i].channel) << i;
            EXPECT_EQ(seen[i].data1, want[i].data1) << i;
            EXPECT_EQ(seen[i].data2, want[i].data2) << i;
            EXPECT_EQ(seen[i].custom, want[i].custom) << i;
        }
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(lines("m_listBankA"), QStringList{"[1]  1  PC  5  0"});

        // Ok stores what the controls hold, hidden rows included.
        editEntry("m_listBankA", 0,
                  [](QDialog& d)
                  {
                      setSpin(d, "m_spinChannel", 16);
                      setSpin(d, "m_spinData1", 127);
                      setSpin(d, "m_spinData2", 99);
                  });
        // Channel 16 is stored as 15. The 99 comes from the second data box, which is hidden for
        // PC but is stored all the same.
        EXPECT_EQ(deviceBytes(s.bank, 5), (std::vector<uint8_t>{1, 15, 0, 127, 99}));
        EXPECT_EQ(lines("m_listBankA"), QStringList{"[1]  16  PC  127  99"});
        editor.reset();
    }
}

TEST_F(FootEditorBanks, InterfaceEntries)
{
    for (const SBankSite& s : SITES)
    {
        SCOPED_TRACE(device_name(s.editor));
        openWith(s.editor, withMode(s).bytes);
        makeEditor(s.editor);
        click("m_btnInterfaceAdd");
        editEntry("m_listInterface", 0,
                  [](QDialog& d)
                  {
                      setSpin(d, "m_spinChannel", 3);
                      setSpin(d, "m_spinData", 4); // the custom type's number: no lock here
                      setSpin(d, "m_spinLoosen", 10);
                      setSpin(d, "m_spinStepOn", 110);
                  });
        EXPECT_EQ(lines("m_listInterface"), QStringList{"[1]  3  4  10 ~ 110"});
        // Channel 3 is stored as 2, while the other three values go in as typed, in the order
        // data, loosen, step on.
        EXPECT_EQ(deviceBytes(s.interfaceBank, 5), (std::vector<uint8_t>{1, 2, 4, 10, 110}));
        click("m_btnInterfaceAdd");
        EXPECT_EQ(lines("m_listInterface").size(), 2);
        // The add, the edit and the second add each send the whole bank. They stay three ranges
        // because the fixture joins a write only to one that ends at its start address.
        EXPECT_EQ(written(),
                  (std::vector<SRange>{{s.interfaceBank, 80}, {s.interfaceBank, 80}, {s.interfaceBank, 80}}));
        click("m_btnInterfaceRemoveAll");
        EXPECT_TRUE(lines("m_listInterface").isEmpty());
        EXPECT_EQ(deviceBytes(s.interfaceBank, 80), std::vector<uint8_t>(80, 0));
        editor.reset();
    }
}
