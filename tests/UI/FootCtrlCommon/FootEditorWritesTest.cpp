// What each control of the two foot-controller editors writes to the device:
// the image offset and length of every write, in order, and the bytes that
// end up there. Offsets are the image layouts' numbers, worked out by hand.
#include "UI/FootCtrlCommon/FootEditorFixture.h"

#include <gtest/gtest.h>

namespace
{
// Performs one user action at a time on an editor and compares the ordered log of device writes,
// then the device's bytes, with numbers fixed in advance. The table test gives every row its own
// start image and editor, and holds the action as a function to be run once the editor is up. The
// other tests cover what a single good write does not: changes made during a long write, a refused
// write and a closed link.
struct SWriteCase
{
    const char* name;
    int editor; // CFootEditorTest::EEditor
    // What the device holds before the editor opens. It picks the case: with byte 2 at 255, the
    // channel minus button must write 254, while at 0 it must write nothing.
    SImageBytes image;
    std::function<void(CFootEditorTest&)> action;
    // An empty list means the action must not write at all. Offsets come from the record layout:
    // key D in group 6 starts at 13437 + 5 × 12 + 3 × 3 = 13506, and its second modifier is the
    // next byte, 13507.
    std::vector<std::pair<uint32_t, uint32_t>> ranges; // offset, length
    // Samples only. A write of 13344 bytes may have one entry here; the rest of it is compared
    // with the editor's image at the end of the row.
    std::vector<std::pair<uint32_t, int>> bytes;       // device bytes afterwards
};
} // namespace

// Gives the table's actions, which hold only a fixture reference, a way to click and choose.
class FootEditorWrites : public CFootEditorTest
{
  public:
    // Public doors for the case table's actions.
    void doClick(const char* name) { click(name); }
    void doChoose(const char* name, int index) { choose(name, index); }
};

// A fresh image and editor for each row keep one row's settings from changing the next row's
// writes. For switch C in advanced group 3 the mode byte is at 93 + 2 × 1668 + 2 × 417 = 4263.
TEST_F(FootEditorWrites, EachControlWritesItsOwnBytes)
{
    constexpr int F = FOOT;
    constexpr int P = PLUS;
    // Builds an action that clicks the named widgets in order. Order matters: a switch has to be
    // selected before its mode or bank button, or the write would go to another switch's record.
    auto clicks = [](std::initializer_list<const char*> names)
    {
        // Copied into a vector because the initializer list's array does not outlive the table's
        // initialisation, while the action runs later.
        std::vector<const char*> list(names);
        return [list](CFootEditorTest& t)
        {
            // The downcast is valid because the actions are only ever run with this test's own
            // fixture object.
            for (const char* n : list)
                static_cast<FootEditorWrites&>(t).doClick(n);
        };
    };
    // Builds an action that picks an entry in a combo box after clicking the names in before. The
    // clicks select the key the combo box belongs to, as with m_custom_keyD ahead of
    // m_customKeyComboB.
    auto choice = [](const char* name, int index, std::initializer_list<const char*> before = {})
    {
        std::vector<const char*> list(before);
        // Captures by value, so the name, index and list live on inside the stored action.
        return [=](CFootEditorTest& t)
        {
            for (const char* n : list)
                static_cast<FootEditorWrites&>(t).doClick(n);
            static_cast<FootEditorWrites&>(t).doChoose(name, index);
        };
    };
    const SImageBytes zero;
    // clang-format off
    const SWriteCase cases[] = {
        // Where both editors agree: one byte per setting.
        {"mode radio",             F, zero, clicks({"m_radioMode8"}),           {{0, 1}},     {{0, 7}}},
        {"mode radio",             P, zero, clicks({"m_radioMode6"}),           {{0, 1}},     {{0, 5}}},
        {"interface type",         F, zero, clicks({"m_radoTrsMidi"}),          {{12, 1}},    {{12, 1}}},
        {"interface type",         P, zero, clicks({"m_radoTrsMidi"}),          {{1, 1}},     {{1, 1}}},
        {"visual C",               F, zero, clicks({"m_visualC"}),              {{7, 1}},     {{7, 1}}},
        {"visual D",               F, zero, clicks({"m_visualD"}),              {{9, 1}},     {{9, 1}}},
        {"visual A",               P, zero, clicks({"m_visualA"}),              {{3, 1}},     {{3, 1}}},
        {"visual D",               P, zero, clicks({"m_visualD"}),              {{9, 1}},     {{9, 1}}},
        {"custom-mode key B",      F, zero, choice("m_customModeB", 64),        {{4, 1}},     {{4, 64}}},
        {"custom-mode key B",      P, zero, choice("m_customModeB", 64),        {{6, 1}},     {{6, 64}}},
        {"custom-mode key I",      F, zero, choice("m_customModeI", 129),       {{10, 1}},    {{10, 129}}},
        {"custom-mode key I",      P, zero, choice("m_customModeI", 129),       {{12, 1}},    {{12, 129}}},
        {"interface bank add",     F, zero, clicks({"m_btnInterfaceAdd"}),      {{658, 80}},  {{658, 1}}},
        {"interface bank add",     P, zero, clicks({"m_btnInterfaceAdd"}),      {{13, 80}},   {{13, 1}}},
        // The 4-switch controller: a switch's record and its custom slots.
        {"keyboard key C",         F, zero, choice("m_customKeyboardC", 33),    {{1850, 1}},  {{1850, 33}}},
        {"switch C's mode",        F, zero, clicks({"m_radioFootSwitchC", "m_radioSwitchMode2"}), {{335, 1}}, {{335, 1}}},
        {"switch C's bank B",      F, zero, clicks({"m_radioFootSwitchC", "m_btnBankBAdd"}), {{416, 80}, {1586, 128}}, {{416, 1}}},
        {"switch D's bank A",      F, zero, clicks({"m_radioFootSwitchD", "m_btnBankAAdd"}), {{497, 80}, {1202, 128}}, {{497, 1}}},
        {"remove all: bank only",  F, SImageBytes().set(14, {1, 0, 1, 7, 9}), clicks({"m_btnBankARemoveAll"}), {{14, 80}}, {{14, 0}}},
        {"choosing a switch",      F, zero, clicks({"m_radioFootSwitchB"}),     {},           {}},
        {"interface pop-up",       F, zero, clicks({"m_btnInterface"}),         {},           {}},
        // The extended controller.
        {"polarity",               P, zero, clicks({"m_polarity"}),             {{23642, 1}}, {{23642, 1}}},
        {"bank MIDI",              P, zero, clicks({"bankMidi"}),               {{23643, 1}}, {{23643, 1}}},
        {"PC display",             P, zero, clicks({"m_pcdisp"}),               {{23644, 1}}, {{23644, 1}}},
        {"channel +",              P, zero, clicks({"m_channelAdd"}),           {{2, 1}},     {{2, 1}}},
        {"channel - at 1",         P, zero, clicks({"m_channelMinus"}),         {},           {}},
        {"channel + at 16",        P, SImageBytes().set(2, {15}), clicks({"m_channelAdd"}), {}, {}},
        {"channel - from 255",     P, SImageBytes().set(2, {255}), clicks({"m_channelMinus"}), {{2, 1}}, {{2, 254}}},
        {"group count, mode 0",    P, zero, choice("m_maxGroupCount31", 3),     {{23637, 1}}, {{23637, 3}}},
        {"group count, mode 1",    P, SImageBytes().set(0, {1}), choice("m_maxGroupCount31", 3), {{23638, 1}}, {{23637, 0}, {23638, 3}}},
        {"group count, mode 2",    P, SImageBytes().set(0, {2}), choice("m_maxGroupCount31", 3), {}, {{23637, 0}, {23638, 0}}},
        {"advanced group count",   P, zero, choice("m_maxGroupCount15", 2),     {{23639, 1}}, {{23639, 2}}},
        {"advanced group",         P, zero, choice("m_advCustomGroup", 2),      {{23640, 1}}, {{23640, 2}}},
        {"advanced switch mode",   P, SImageBytes().set(0, {3}).set(23640, {2}), clicks({"m_radioFootSwitchC", "m_radioSwitchMode3"}),
                                                                                {{4263, 1}},  {{4263, 2}}},
        {"mix pedal's switch mode", P, SImageBytes().set(0, {11}), clicks({"m_mix_key_B", "m_radioSwitchMode2"}),
                                                                                {{13936, 1}}, {{13936, 1}}},
        {"advanced bank add",      P, SImageBytes().set(0, {3}), clicks({"m_btnBankAAdd"}), {{93, 13344}}, {{94, 1}}},
        {"mix bank add",           P, SImageBytes().set(0, {11}), clicks({"m_btnBankBAdd"}), {{13509, 10128}}, {{13595, 1}}},
        {"remove all: 80 bytes",   P, SImageBytes().set(0, {3}).set(94, {1}), clicks({"m_btnBankARemoveAll"}), {{94, 80}}, {{94, 0}}},
        {"custom keyboard group",  P, zero, choice("m_customKeyGroup", 4),      {{23641, 1}}, {{23641, 4}}},
        {"key C's key",            P, zero, choice("m_customKeyComboC", 10, {"m_custom_keyC"}), {{13445, 1}}, {{13445, 10}}},
        {"group 6, key D's modifier 2", P, SImageBytes().set(23641, {5}), choice("m_customKeyComboB", 2, {"m_custom_keyD"}),
                                                                                {{13507, 1}}, {{13507, 64}}},
        {"mix pedal kind",         P, SImageBytes().set(0, {11}), clicks({"m_radoTurner"}), {{13509, 1}}, {{13509, 2}}},
        {"mix turner",             P, SImageBytes().set(0, {11}).set(13509, {2}), choice("m_mixKeyTunerCombo", 7), {{13510, 1}}, {{13510, 7}}},
        {"mix key",                P, SImageBytes().set(0, {11}).set(13509, {1}), choice("m_mixKeyBoardC", 20), {{13513, 1}}, {{13513, 20}}},
        {"mix-key group",          P, zero, choice("m_mixkeyGroup", 3),         {{23645, 1}}, {{23645, 3}}},
        {"choosing a pedal",       P, SImageBytes().set(0, {11}), clicks({"m_mix_key_D"}), {}, {}},
    };
    // clang-format on
    for (const SWriteCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.editor == F ? "4-switch: " : "extended: ") + c.name);
        const EEditor e = EEditor(c.editor);
        openWith(e, c.image.bytes);
        makeEditor(e);
        // Stops here if the image was not read, since the checks below compare the device with the
        // editor's copy.
        ASSERT_TRUE(editor->is_image_read());
        c.action(*this);
        std::vector<SRange> expected;
        for (const auto& r : c.ranges)
            expected.push_back({r.first, r.second});
        // The whole list is compared, so an extra, missing or reordered write fails. For switch
        // C's bank B, the 80 bytes at 416 must come before the 128 at 1586.
        EXPECT_EQ(written(), expected);
        for (const auto& b : c.bytes)
            expectDeviceBytes({b});
        // The device holds what the editor shows.
        for (const SRange& r : written())
        {
            // Every byte of each written range is compared, which covers the bytes the row does
            // not list.
            const std::vector<uint8_t> mine = image();
            EXPECT_EQ(deviceBytes(r.offset, r.length),
                      std::vector<uint8_t>(mine.begin() + r.offset, mine.begin() + r.offset + r.length));
        }
        // An action that works must not raise a message.
        EXPECT_EQ(prompts().messageCount(), 0);
        editor.reset();
    }
}

// A change that arrives during a long write goes out once afterwards, with
// its last value.
TEST_F(FootEditorWrites, AChangeDuringABankWriteFollowsIt)
{
    // Mode 3 makes the bank button write the whole advanced area, 13344 bytes, which gives the
    // other change a long write to arrive in.
    openWith(PLUS, SImageBytes().set(0, {3}).bytes);
    makeEditor(PLUS);
    // Queued before the bank click, because it can only run once events are processed, and the
    // click is what starts the write.
    QTimer::singleShot(0,
                       [this]
                       {
                           // Three clicks take the polarity from 0 to 1, 0 and 1 again. An even
                           // number would end on the start value and could not show that the last
                           // value went out.
                           click("m_polarity");
                           click("m_polarity");
                           click("m_polarity");
                       });
    click("m_btnBankAAdd");
    // The polarity write goes out after the bank write, so the test waits for a second entry in
    // the log.
    ASSERT_TRUE(WaitFor([this] { return written().size() == 2; }));
    // One polarity entry for three clicks shows that the changes were merged.
    EXPECT_EQ(written(), (std::vector<SRange>{{93, 13344}, {23642, 1}}));
    EXPECT_EQ(deviceBytes(23642, 1)[0], 1);
}

TEST_F(FootEditorWrites, AFailedWriteSaysSoAndKeepsTheValue)
{
    for (EEditor e : {FOOT, PLUS})
    {
        SCOPED_TRACE(device_name(e));
        openWith(e, {});
        makeEditor(e);
        // Cleared after the editor is up, so only messages caused by the click are compared.
        prompts().reset();
        // Injected once the image has been read, and tied to the flash write command, so the fault
        // meets the click's write.
        dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE});
        click("m_visualC");
        EXPECT_EQ(prompts().messages(), QStringList{"Write data failed !"});
        // The editor keeps the new value even though the device refused it.
        EXPECT_EQ(image()[7], 1);
        // Nothing is retried: the next change writes only its own byte.
        click("m_visualD");
        // The refused write is in the log too. Byte 7 appearing once is what shows there was no
        // retry, neither by itself nor along with byte 9.
        EXPECT_EQ(written(), (std::vector<SRange>{{7, 1}, {9, 1}}));
        editor.reset();
    }
}

// A change made while the link is closed cannot reach the device: it is
// said, never dropped without a word.
TEST_F(FootEditorWrites, AChangeWhileTheLinkIsClosedIsSaid)
{
    for (EEditor e : {FOOT, PLUS})
    {
        SCOPED_TRACE(device_name(e));
        openWith(e, {});
        makeEditor(e);
        prompts().reset();
        // Opening the editor has already sent requests; they must go from the log or the empty
        // check below would fail.
        dev->clearLog();
        // Closed only after the editor has read its image, so the click is the first thing to meet
        // the closed link.
        link->close();
        click("m_visualC");
        EXPECT_EQ(prompts().messages(), QStringList{"Write data failed !"});
        EXPECT_TRUE(dev->requests().empty());
        editor.reset();
    }
}
